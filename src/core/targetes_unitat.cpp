#include "core/targetes_unitat.h"

#include <QDesktopServices>
#include <QUrl>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "comu/ajudants_windows.h"
#include "comu/format.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/unitats.h"

namespace vardel {

namespace {

bool valid(std::optional<double> v) {
    return v.has_value() && std::isfinite(*v);
}

QString percentatge_enter(double valor) {
    // Ties to even, as every number of the program; to_chars never follows the process locale.
    std::array<char, 512> buffer{};
    const auto r =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), valor, std::chars_format::fixed, 0);
    if (r.ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buffer.data(), r.ptr - buffer.data());
}

}  // namespace

std::pair<QString, QString> estat_espai_unitat_vardel(std::optional<double> lliure,
                                                      std::optional<double> total,
                                                      std::optional<double> percentatge) {
    if (!valid(lliure) || !valid(total) || !valid(percentatge) || *total <= 0) {
        return {QStringLiteral("INFO"), QStringLiteral("SENSE DADES")};
    }
    const double percent_lliure = *lliure / *total * 100.0;
    const bool gran = *total >= static_cast<double>(UNITAT_GRAN_BYTES);
    if (percent_lliure < 7 || (gran && *lliure < static_cast<double>(LLIURE_MINIM_ATENCIO))) {
        return {QStringLiteral("ATENCIO"), QStringLiteral("MOLT PLE")};
    }
    if (percent_lliure < 15 || (gran && *lliure < static_cast<double>(LLIURE_MINIM_VIGILAR))) {
        return {QStringLiteral("VIGILAR"), QStringLiteral("VIGILAR ESPAI")};
    }
    return {QStringLiteral("OK"), QStringLiteral("BÉ")};
}

QString text_capcalera_unitat_vardel(const QString& punt_muntatge, const QString& tipus) {
    return punt_muntatge + QStringLiteral(u"  ·  ") + tipus;
}

QString text_metadades_unitat_vardel(const QString& sistema_fitxers, const QString& etiqueta) {
    QStringList parts;
    if (!sistema_fitxers.isEmpty()) parts << sistema_fitxers;
    if (!etiqueta.isEmpty()) parts << etiqueta;
    if (parts.isEmpty()) return QStringLiteral(u"Sistema de fitxers: —");
    return parts.join(QStringLiteral(u" · "));
}

QString text_us_unitat_vardel(const DadesUnitatVardel& u) {
    if (u.no_respon) return QStringLiteral("La unitat no respon.");
    const double usat = valid(u.usat) ? *u.usat : 0.0;
    // A percentage that could not be read is shown as missing, never as 0%.
    QString p = QStringLiteral(u"—");
    if (valid(u.percentatge)) {
        p = (usat > 0 && *u.percentatge < 1) ? QStringLiteral("<1%")
                                             : percentatge_enter(*u.percentatge) + u'%';
    }
    auto mida = [](std::optional<double> v) { return valid(v) ? bytes_humans(*v) : QStringLiteral(u"—"); };
    return p + QStringLiteral(u" ocupat  ·  ") + mida(u.usat) + QStringLiteral(u" utilitzats  ·  ") +
           mida(u.lliure) + QStringLiteral(u" lliures  ·  Total ") + mida(u.total);
}

int valor_barra_unitat_vardel(std::optional<double> percentatge) {
    if (!valid(percentatge)) return 0;
    return static_cast<int>(std::lround(std::clamp(*percentatge, 0.0, 100.0)));
}

bool es_unitat_sistema_vardel(const QString& punt_muntatge) {
    return punt_muntatge.compare(arrel_sistema_vardel(), Qt::CaseInsensitive) == 0;
}

QString tipus_unitat_vardel(const QString& punt_muntatge) {
    const QString per_defecte =
        es_unitat_sistema_vardel(punt_muntatge) ? QStringLiteral("SISTEMA") : QStringLiteral("UNITAT");
    try {
        if (!plataforma::Entorn::actual().es_windows()) return per_defecte;
        switch (plataforma::Unitats::actual().tipus(u8(punt_muntatge))) {
            case plataforma::TipusUnitat::Extraible:
                return QStringLiteral(u"USB / EXTRAÏBLE");
            case plataforma::TipusUnitat::Fixa:
                return es_unitat_sistema_vardel(punt_muntatge) ? QStringLiteral("SISTEMA")
                                                               : QStringLiteral("DISC LOCAL");
            case plataforma::TipusUnitat::Remota:
                return QStringLiteral("XARXA");
            case plataforma::TipusUnitat::CdRom:
                return QStringLiteral("CD / DVD");
            case plataforma::TipusUnitat::Ram:
                return QStringLiteral("RAMDISK");
            default:
                return per_defecte;
        }
    } catch (...) {
        return per_defecte;
    }
}

QString nom_volum_vardel(const QString& punt_muntatge) {
    try {
        if (!plataforma::Entorn::actual().es_windows()) return {};
        return qs(plataforma::Unitats::actual().etiqueta(u8(punt_muntatge))).trimmed();
    } catch (...) {
        return {};
    }
}

std::optional<QString> obrir_unitat_sense_avis_vardel(const QString& punt_muntatge) {
    try {
        if (plataforma::Entorn::actual().es_windows()) {
            const auto [ok, text] = obrir_carpeta_fitxer_windows(punt_muntatge);
            if (ok) return std::nullopt;
            return text.value_or(QStringLiteral("Error desconegut"));
        }
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(punt_muntatge))) return std::nullopt;
        return QStringLiteral("L'escriptori no ha pogut obrir la carpeta.");
    } catch (const std::exception& e) {
        return qs(e.what());
    } catch (...) {
        return QStringLiteral("Error desconegut");
    }
}

void obrir_unitat_vardel(const QString& punt_muntatge, QWidget* parent) {
    const auto error = obrir_unitat_sense_avis_vardel(punt_muntatge);
    if (!error) return;
    avisar_obertura_fallida_vardel(parent, QStringLiteral("Lurvia Vardel"),
                                   QStringLiteral("No s'ha pogut obrir la unitat"), error);
}

}  // namespace vardel
