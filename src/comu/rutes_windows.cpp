#include "comu/rutes_windows.h"

#include <QDir>
#include <QFileInfo>

namespace vardel {

namespace {

bool es_separador(QChar c) { return c == u'\\' || c == u'/'; }

bool es_lletra(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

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

}  // namespace vardel
