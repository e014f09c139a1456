#pragma once

// The one fixture path helper: the bytes of a file under tests/fixtures/ (VARDEL_FIXTURES),
// `fixture(u"core/defender_actiu.json")`. A fixture that cannot be read fails the test.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <filesystem>
#include <string>
#include <system_error>

namespace vardel::proves {

inline QString ruta_fixture(QStringView ruta_relativa) {
    return QStringLiteral(VARDEL_FIXTURES "/") + ruta_relativa.toString();
}

inline std::string fixture(QStringView ruta_relativa) {
    QFile f(ruta_fixture(ruta_relativa));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "fixture not found: " << ruta_relativa.toString().toStdString();
        return {};
    }
    const QByteArray dades = f.readAll();
    return std::string(dades.constData(), static_cast<size_t>(dades.size()));
}
inline std::string fixture(const QString& ruta_relativa) {
    return fixture(QStringView(ruta_relativa));
}

// Whether something is at the path, itself: Qt follows a Windows shortcut (.lnk) as a link, so
// QFileInfo::exists says a shortcut with a made-up target is not there.
inline std::filesystem::path ruta_fs(const QString& ruta) {
    return std::filesystem::path(ruta.toStdWString());
}

inline bool hi_es(const QString& ruta) {
    std::error_code e;
    return std::filesystem::exists(std::filesystem::symlink_status(ruta_fs(ruta), e));
}

// A symbolic link itself; Qt's isSymLink also says so of any name ending in ".lnk" on Windows,
// even one where nothing is.
inline bool es_enllac(const QString& ruta) {
    std::error_code e;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(ruta_fs(ruta), e));
}

// Renames the file itself, a shortcut too: QFile::rename follows a ".lnk" to its target.
inline bool renomenar(const QString& origen, const QString& desti) {
    std::error_code e;
    std::filesystem::rename(ruta_fs(origen), ruta_fs(desti), e);
    return !e;
}

// A path in the system's own form ("\\" on Windows), as the program shows and joins paths.
inline QString nativa(const QString& ruta) {
    return QDir::toNativeSeparators(ruta);
}
inline QStringList nativa(QStringList rutes) {
    for (QString& r : rutes) r = nativa(r);
    return rutes;
}

// A path the program asked for, in the "/" form a fake's table is written in. Off Windows a
// "\\" is a character of a name and stays.
inline std::string amb_barres(std::string ruta) {
#ifdef _WIN32
    for (char& c : ruta) {
        if (c == '\\') c = '/';
    }
#endif
    return ruta;
}

// A report's lines: Windows ends each with "\r\n", other systems with "\n".
inline QStringList linies_informe(const QByteArray& dades) {
    const QString text = QString::fromUtf8(dades);
#ifdef _WIN32
    EXPECT_EQ(text.count(u'\n'), text.count(QStringLiteral("\r\n"))) << "a line without its \\r";
    return text.split(QStringLiteral("\r\n"));
#else
    return text.split(u'\n');
#endif
}

// Why a test part is skipped on Windows.
inline const char* const MOTIU_SENSE_ENLLACOS =
    "Wine makes no symbolic links, and QFile::link makes a shell shortcut on Windows; Windows "
    "links are tested in tests/windows";
inline const char* const MOTIU_SENSE_FIFOS = "Windows has no FIFOs in its file system";

// A second name of a file, on every system.
inline bool enllac_dur(const QString& original, const QString& nou) {
    std::error_code e;
    std::filesystem::create_hard_link(ruta_fs(original), ruta_fs(nou), e);
    return !e;
}

// A write time of whole seconds, which every system keeps to the digit: put back after a
// change, the file's facts are as they were.
inline void fixar_temps_escriptura(const QString& ruta, const QDateTime& moment) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << ruta.toStdString();
    ASSERT_TRUE(f.setFileTime(moment, QFileDevice::FileModificationTime)) << ruta.toStdString();
}
inline QDateTime segon_rodo_fa_una_hora() {
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600);
}

}  // namespace vardel::proves
