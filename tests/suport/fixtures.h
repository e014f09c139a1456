#pragma once

// The one fixture path helper: the bytes of a file under tests/fixtures/ (VARDEL_FIXTURES),
// `fixture(u"core/defender_actiu.json")`. A fixture that cannot be read fails the test.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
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
inline bool hi_es(const QString& ruta) {
    std::error_code e;
    return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(ruta.toStdWString()), e));
}

}  // namespace vardel::proves
