#include "comu/rutes_windows.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace vardel {

namespace {

bool es_separador(QChar c) {
    return c == u'\\' || c == u'/';
}

bool es_lletra(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Start of the rest of a path after an optional \\?\ or \\.\ prefix, and whether
// that prefix is followed by UNC\.
qsizetype despres_prefix(const QString& r, bool& unc_llarg) {
    unc_llarg = false;
    if (r.size() >= 4 && es_separador(r[0]) && es_separador(r[1]) && (r[2] == u'?' || r[2] == u'.') &&
        es_separador(r[3])) {
        if (r.size() >= 8 && r.mid(4, 3).compare(u"UNC", Qt::CaseInsensitive) == 0 && es_separador(r[7])) {
            unc_llarg = true;
            return 8;
        }
        return 4;
    }
    return 0;
}

// "\\server\share" from the position where "server" starts; empty when incomplete.
QString unc_des_de(const QString& r, qsizetype inici) {
    qsizetype i = inici;
    while (i < r.size() && !es_separador(r[i])) ++i;
    if (i == inici || i >= r.size()) return {};
    const QString servidor = r.mid(inici, i - inici);
    ++i;
    const qsizetype inici_recurs = i;
    while (i < r.size() && !es_separador(r[i])) ++i;
    if (i == inici_recurs) return {};
    return QStringLiteral("\\\\") + servidor + u'\\' + r.mid(inici_recurs, i - inici_recurs);
}

// Drive part and the components after it, with "." and ".." resolved.
QString netejar_absoluta(const QString& unitat, const QString& resta) {
    QStringList components;
    for (const QString& c : resta.split(u'\\', Qt::SkipEmptyParts)) {
        if (c == u".") continue;
        if (c == u"..") {
            if (!components.isEmpty()) components.removeLast();
            continue;
        }
        components << c;
    }
    return unitat + u'\\' + components.join(u'\\');
}

}  // namespace

QString part_unitat_windows(const QString& ruta) {
    bool unc_llarg = false;
    const qsizetype inici = despres_prefix(ruta, unc_llarg);
    if (unc_llarg) return unc_des_de(ruta, inici);
    if (inici == 0 && ruta.size() >= 2 && es_separador(ruta[0]) && es_separador(ruta[1])) {
        return unc_des_de(ruta, 2);
    }
    if (ruta.size() >= inici + 2 && es_lletra(ruta[inici]) && ruta[inici + 1] == u':') {
        return ruta.mid(inici, 1).toUpper() + u':';
    }
    return {};
}

bool es_ruta_absoluta_windows(const QString& ruta) {
    const QString unitat = part_unitat_windows(ruta);
    if (unitat.isEmpty()) return false;
    if (unitat.startsWith(u'\\')) return true;
    bool unc_llarg = false;
    const qsizetype inici = despres_prefix(ruta, unc_llarg);
    return inici > 0 || (ruta.size() > 2 && es_separador(ruta[2]));
}

QString arrel_unitat(const QString& ruta) {
    QString unitat = part_unitat_windows(ruta);
    if (unitat.isEmpty()) {
        // No Windows drive syntax: the host's rules make it absolute, and on Windows
        // that brings the current drive.
        const QString absoluta = QDir::toNativeSeparators(QFileInfo(ruta).absoluteFilePath());
        unitat = part_unitat_windows(absoluta);
        if (unitat.isEmpty()) return absoluta;
    }
    return unitat + u'\\';
}

bool mateixa_ruta_windows(const QString& a, const QString& b) {
    auto normal = [](QString r) {
        r.replace(u'/', u'\\');
        while (r.size() > 1 && r.endsWith(u'\\')) r.chop(1);
        return r;
    };
    return normal(a).compare(normal(b), Qt::CaseInsensitive) == 0;
}

QString ruta_windows_extesa_des_de(const QString& ruta, const QString& carpeta_actual) {
    if (ruta.startsWith(QStringLiteral("\\\\?\\"))) return ruta;
    QString r = ruta;
    r.replace(u'/', u'\\');
    if (r.startsWith(QStringLiteral("\\\\.\\"))) return r;  // the device namespace has its own rules

    QString base = carpeta_actual;
    base.replace(u'/', u'\\');
    const QString unitat_base = part_unitat_windows(base);
    // Two separators without a whole server and share name no file.
    if (r.size() >= 2 && es_separador(r[0]) && es_separador(r[1]) && part_unitat_windows(r).isEmpty())
        return {};
    QString absoluta;
    if (es_ruta_absoluta_windows(r)) {
        absoluta = r;
    } else if (r.startsWith(u'\\')) {
        absoluta = unitat_base + r;
    } else if (r.size() >= 2 && es_lletra(r[0]) && r[1] == u':') {
        // "C:dades" is relative to the current folder of drive C, known only when it is ours.
        const QString unitat = r.left(2).toUpper();
        absoluta = unitat_base.compare(unitat, Qt::CaseInsensitive) == 0 ? base + u'\\' + r.mid(2)
                                                                         : unitat + u'\\' + r.mid(2);
    } else {
        absoluta = base + u'\\' + r;
    }

    const QString unitat = part_unitat_windows(absoluta);
    const QString resta = absoluta.mid(unitat.size());
    if (unitat.startsWith(u'\\')) {
        // The prefix hands "." and ".." to the server as names: "\\srv\..\Windows" would
        // reach a share called "..". Such a server or share names nothing.
        const QStringList parts = unitat.mid(2).split(u'\\');
        for (const QString& part : parts) {
            if (part == u"." || part == u"..") return {};
        }
        return QStringLiteral("\\\\?\\UNC\\") + netejar_absoluta(unitat.mid(2), resta);
    }
    if (unitat.isEmpty()) return QStringLiteral("\\\\?\\") + absoluta;
    return QStringLiteral("\\\\?\\") + netejar_absoluta(unitat, resta);
}

}  // namespace vardel
