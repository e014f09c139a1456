#include "comu/dades_espai_windows.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <exception>

#include "comu/executors.h"
#include "comu/nucli_executor.h"
#include "comu/rutes_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

namespace {

QStringList linies_de(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

bool conte_algun(const QString& text, std::initializer_list<const char16_t*> paraules) {
    for (const char16_t* p : paraules) {
        if (text.contains(QStringView(p))) return true;
    }
    return false;
}

// A number as Windows prints it: one "." or "," is the decimal mark (either locale); more
// than one are thousands groups of three digits, possibly ending in the other mark and the
// decimals ("1.234,5" and "1,234.5" are 1234.5). Anything else is no number.
std::optional<double> numero_amb_separadors(const QString& text) {
    QStringList grups;
    QString separadors;
    QString actual;
    for (QChar c : text) {
        if (c == u'.' || c == u',') {
            separadors += c;
            grups << actual;
            actual.clear();
        } else {
            actual += c;
        }
    }
    grups << actual;
    QString numero;
    if (separadors.size() <= 1) {
        numero = grups.join(u'.');
    } else {
        const QChar milers = separadors.front();
        const bool amb_decimals = separadors.back() != milers;
        const qsizetype grups_milers = amb_decimals ? grups.size() - 1 : grups.size();
        if (grups.front().size() > 3) return std::nullopt;
        for (qsizetype i = 1; i < grups_milers; ++i) {
            if (separadors[i - 1] != milers || grups[i].size() != 3) return std::nullopt;
        }
        numero = grups.mid(0, grups_milers).join(QString());
        if (amb_decimals) numero += u'.' + grups.back();
    }
    bool ok = false;
    const double valor = numero.toDouble(&ok);
    if (!ok) return std::nullopt;
    return valor;
}

}  // namespace

std::optional<long long> mida_cluster_windows(const QString& ruta) {
    try {
        const auto mida = plataforma::Unitats::actual().mida_cluster(u8(arrel_unitat(ruta)));
        if (!mida) return std::nullopt;
        return static_cast<long long>(*mida);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString ruta_windows_extesa(const QString& ruta) {
    return ruta_windows_extesa_des_de(ruta, QDir::toNativeSeparators(QDir::currentPath()));
}

plataforma::LecturaAssignacio mida_fisica_fitxer_windows(const QString& ruta) {
    try {
        return plataforma::Unitats::actual().mida_assignada(u8(ruta));
    } catch (const std::exception&) {
        return {std::nullopt, std::nullopt};
    }
}

ResultatConsultaWindows executar_consulta_windows(const QStringList& ordre, double limit_segons) {
    ResultatConsultaWindows r;
    try {
        if (ordre.isEmpty()) {
            r.fallada = ResultatConsultaWindows::Fallada::NoTrobada;
            r.errors = QStringLiteral("No s'ha indicat cap eina.");
            return r;
        }
        OrdreFill peticio;
        peticio.args = ordre;
        peticio.normalitzar_salts = false;  // the parsers and the diagnosis text take them as printed
        peticio.timeout = std::isfinite(limit_segons) && limit_segons > 0 ? limit_segons : 30.0;
        const ResultatFill fill = executar_fill(peticio);
        switch (fill.estat) {
            case ResultatFill::Estat::Acabat:
                break;
            case ResultatFill::Estat::TempsEsgotat:
                r.fallada = ResultatConsultaWindows::Fallada::TempsEsgotat;
                r.errors = QStringLiteral("La consulta ha superat el límit de temps.");
                return r;
            case ResultatFill::Estat::NoTrobat:
                r.fallada = ResultatConsultaWindows::Fallada::NoTrobada;
                r.errors = fill.error;
                return r;
            case ResultatFill::Estat::NoIniciat:
                r.fallada = QFileInfo::exists(qs(fill.programa))
                                ? ResultatConsultaWindows::Fallada::Altra
                                : ResultatConsultaWindows::Fallada::NoTrobada;
                r.errors = fill.error;
                return r;
            case ResultatFill::Estat::SortidaTallada:
                r.fallada = ResultatConsultaWindows::Fallada::Altra;
                r.errors = fill.error;
                return r;
        }
        r.codi = fill.codi;
        r.sortida = fill.sortida;
        r.errors = fill.errors;
    } catch (const std::exception& e) {
        r = ResultatConsultaWindows{};
        r.fallada = ResultatConsultaWindows::Fallada::Altra;
        r.errors = qs(e.what());
    }
    return r;
}

std::optional<long long> extreure_enter_bytes_de_linia(const QString& linia) {
    const qsizetype dos_punts = linia.indexOf(u':');
    if (dos_punts < 0) return std::nullopt;
    QStringView resta = QStringView(linia).mid(dos_punts + 1);
    const qsizetype parentesi = resta.indexOf(u'(');
    if (parentesi >= 0) resta = resta.left(parentesi);
    long long valor = 0;
    bool algun = false;
    for (QChar c : resta) {
        if (c < u'0' || c > u'9') continue;
        const int digit = c.unicode() - u'0';
        if (valor > (9223372036854775807LL - digit) / 10) return std::nullopt;
        valor = valor * 10 + digit;
        algun = true;
    }
    if (!algun) return std::nullopt;
    return valor;
}

QString normalitzar_text_windows(const QString& text) {
    if (text.isEmpty()) return {};
    const QString descompost = text.toLower().normalized(QString::NormalizationForm_KD);
    QString sense_marques;
    sense_marques.reserve(descompost.size());
    for (QChar c : descompost) {
        if (!c.isMark()) sense_marques += c;
    }
    return sense_marques.simplified();
}

std::optional<long long> extreure_mida_humana(const QString& text) {
    // A word boundary before the number, where a GUID's "{" and "-" do not count, so that
    // groups such as "{1234567b-" or "-123b-" of a volume name are never taken for a size;
    // nor does a place in the middle of a number ("5" of "v1.5").
    static const QRegularExpression patro(
        QStringLiteral(R"((?<![\w{\-])(?<!\d[.,])(\d+(?:[.,]\d+)*)\s*(PB|TB|GB|MB|KB|B)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QStringList unitats{QStringLiteral("B"),  QStringLiteral("KB"), QStringLiteral("MB"),
                                     QStringLiteral("GB"), QStringLiteral("TB"), QStringLiteral("PB")};
    for (auto it = patro.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto valor = numero_amb_separadors(m.captured(1));
        if (!valor) continue;
        const double factor = std::pow(1024.0, static_cast<double>(unitats.indexOf(m.captured(2).toUpper())));
        const double bytes = *valor * factor;
        if (!std::isfinite(bytes) || bytes >= 9.2e18) return std::nullopt;
        return static_cast<long long>(bytes);
    }
    return std::nullopt;
}

TripletVss parsejar_vss_shadowstorage(const QString& sortida) {
    TripletVss r;
    std::vector<long long> candidats;
    for (const QString& linia : linies_de(sortida)) {
        // A size stands after the line's label; what comes before the ":" (and lines without
        // one, such as the tail of a wrapped GUID) never holds one.
        const qsizetype dos_punts = linia.indexOf(u':');
        if (dos_punts < 0) continue;
        const auto mida = extreure_mida_humana(linia.mid(dos_punts + 1));
        if (!mida) continue;
        const QString normal = normalitzar_text_windows(linia);
        if (conte_algun(normal, {u"almacenamiento", u"storage", u"instant", u"shadow"}))
            candidats.push_back(*mida);
        if (conte_algun(normal, {u"usado", u"used", u"utilitzat", u"utilizado", u"usat"})) {
            r.vss_used = *mida;
        } else if (conte_algun(normal, {u"asignado", u"allocated", u"assignat"})) {
            r.vss_allocated = *mida;
        } else if (conte_algun(normal, {u"maximo", u"maximum", u"maxim"})) {
            r.vss_max = *mida;
        }
    }
    // Windows lists each association's sizes as used, allocated, maximum: the last ordered
    // run of three is the most trustworthy reading.
    for (size_t fi = candidats.size(); fi >= 3; --fi) {
        const long long a = candidats[fi - 3];
        const long long b = candidats[fi - 2];
        const long long c = candidats[fi - 1];
        if (0 <= a && a <= b && b <= c) {
            r.vss_used = a;
            r.vss_allocated = b;
            r.vss_max = c;
            break;
        }
    }
    return r;
}

std::optional<long long> parsejar_reserva_fsutil(const QString& sortida) {
    std::optional<long long> millor;
    int millor_puntuacio = 0;
    for (const QString& linia : linies_de(sortida)) {
        const QString baixa = linia.toLower();
        if (!baixa.contains(u"reserv")) continue;
        const auto numero = extreure_enter_bytes_de_linia(linia);
        if (!numero) continue;
        int puntuacio = 0;
        if (baixa.contains(u"total")) puntuacio += 10;
        if (baixa.contains(u"no disponible") || baixa.contains(u"unavailable")) puntuacio -= 20;
        if (baixa.contains(u"cuota") || baixa.contains(u"quota")) puntuacio -= 5;
        if (!millor || puntuacio > millor_puntuacio) {
            millor = numero;
            millor_puntuacio = puntuacio;
        }
    }
    return millor;
}

QString descripcio_winerror(std::optional<long long> codi) {
    const long long c = codi.value_or(0);
    switch (c) {
        case 0:
            return QStringLiteral("Sense codi");
        case 5:
            return QStringLiteral("Accés denegat");
        case 32:
            return QStringLiteral("Fitxer en ús / bloquejat");
        case 33:
            return QStringLiteral("Part del fitxer bloquejada");
        default:
            return QStringLiteral("Error Windows %1").arg(c);
    }
}

bool es_fitxer_sistema_bloquejat(const QString& ruta) {
    const qsizetype barra = std::max(ruta.lastIndexOf(u'\\'), ruta.lastIndexOf(u'/'));
    const QString nom = ruta.mid(barra + 1).toLower();
    return nom == u"hiberfil.sys" || nom == u"pagefile.sys" || nom == u"swapfile.sys";
}

std::optional<QString> arrel_unitat_per_eines(const QString& ruta) {
    const QString arrel = arrel_unitat(ruta);
    static const QRegularExpression forma(QStringLiteral(R"(\A[A-Za-z]:\\\z)"));
    if (!forma.match(arrel).hasMatch()) return std::nullopt;
    return arrel.toUpper();
}

QStringList ordre_vssadmin_shadowstorage(const QString& arrel) {
    return {qs(plataforma::ruta_eina_sistema("vssadmin.exe")), QStringLiteral("list"),
            QStringLiteral("shadowstorage"), QStringLiteral("/for=") + arrel};
}

QStringList ordre_fsutil_diskfree(const QString& arrel) {
    return {qs(plataforma::ruta_eina_sistema("fsutil.exe")), QStringLiteral("volume"),
            QStringLiteral("diskfree"), arrel};
}

DadesEspaiWindows consultar_dades_espai_windows(const QString& ruta) {
    DadesEspaiWindows dades;
    try {
        if (!plataforma::Entorn::actual().es_windows()) return dades;
        // Only a drive letter's root reaches the tools' command lines.
        const auto arrel = arrel_unitat_per_eines(ruta);
        if (!arrel) return dades;

        const ResultatConsultaWindows fsutil = executar_consulta_windows(ordre_fsutil_diskfree(*arrel), 30);
        if (fsutil.codi == 0 && !fsutil.sortida.trimmed().isEmpty()) {
            dades.fsutil_ok = true;
            dades.reserved_bytes = parsejar_reserva_fsutil(fsutil.sortida);
        }

        const ResultatConsultaWindows vss =
            executar_consulta_windows(ordre_vssadmin_shadowstorage(*arrel), 30);
        if (vss.codi == 0 && !vss.sortida.trimmed().isEmpty()) {
            dades.vss_ok = true;
            const TripletVss triplet = parsejar_vss_shadowstorage(vss.sortida);
            dades.vss_used = triplet.vss_used;
            dades.vss_allocated = triplet.vss_allocated;
            dades.vss_max = triplet.vss_max;
        }
    } catch (const std::exception&) {
        // What was read stands; the rest keeps its default.
    }
    return dades;
}

}  // namespace vardel
