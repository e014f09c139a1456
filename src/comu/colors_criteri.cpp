#include "comu/colors_criteri.h"

#include <initializer_list>

namespace vardel {

namespace {

// Fast path for the plain ASCII labels that fill most tables; the rest goes through NFKD.
QString normalitzar_text(const QString& valor) {
    bool ascii = true;
    for (QChar c : valor) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    const QString base = ascii ? valor.toUpper() : valor.toUpper().normalized(QString::NormalizationForm_KD);
    QString sortida;
    sortida.reserve(base.size());
    bool blanc_pendent = false;
    for (QChar c : base) {
        if (!ascii && c.isMark()) continue;
        if (c.isSpace()) {
            blanc_pendent = !sortida.isEmpty();
            continue;
        }
        if (blanc_pendent) {
            sortida.append(QLatin1Char(' '));
            blanc_pendent = false;
        }
        sortida.append(c);
    }
    return sortida;
}

bool es_un_de(const QString& valor, std::initializer_list<const char*> opcions) {
    for (const char* opcio : opcions) {
        if (valor == QLatin1StringView(opcio)) return true;
    }
    return false;
}

bool conte_un_de(const QString& valor, std::initializer_list<const char*> opcions) {
    for (const char* opcio : opcions) {
        if (valor.contains(QLatin1StringView(opcio))) return true;
    }
    return false;
}

QString tag(const char* nom) {
    return QString::fromLatin1(nom);
}

}  // namespace

QString _normalitzar_criteri_color(const QString& valor) {
    return normalitzar_text(valor);
}

QString _normalitzar_criteri_color(const QVariant& valor) {
    if (!valor.isValid() || valor.isNull()) return {};
    switch (valor.typeId()) {
        case QMetaType::Bool:
            if (!valor.toBool()) return {};
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Double:
        case QMetaType::Float:
            if (valor.toDouble() == 0.0) return {};
            break;
        default:
            break;
    }
    return normalitzar_text(valor.toString());
}

ReglaColorsVardel::ReglaColorsVardel(const QStringList& columns) {
    QStringList ids;
    ids.reserve(columns.size());
    for (const QString& c : columns) ids.append(c.trimmed().toLower());
    auto index = [&](const char* nom) { return static_cast<int>(ids.indexOf(QLatin1StringView(nom))); };
    auto te = [&](std::initializer_list<const char*> noms) {
        for (const char* nom : noms) {
            if (index(nom) < 0) return false;
        }
        return true;
    };
    criteri_ = index("criteri");
    criterion_ = index("criterion");
    nivell_ = index("nivell");
    origen_ = index("origen");
    repetida_ = index("repetida");
    estat_ = index("estat");
    status_ = index("status");

    if (te({"id", "resum", "ultim", "nivell", "origen", "criteri", "vegades", "registre"})) {
        taula_ = Taula::ErrorsWindows;
    } else if (te({"criteri", "tipus", "origen", "nom", "ordre", "usuari"})) {
        taula_ = Taula::Arrencada;
    } else if ((te({"criteri", "familia", "nom"}) && (index("present") >= 0 || index("problema") >= 0)) ||
               (te({"criteri", "nom"}) && (index("salut") >= 0 || index("operatiu") >= 0)) ||
               te({"criteri", "area", "estat", "detall"}) ||
               te({"criteri", "dispositiu", "classe", "proveidor", "versio", "signat", "inf"}) ||
               te({"criteri", "estat", "producte", "descripcio", "clau", "gracia"})) {
        taula_ = Taula::EstatActual;
    }
}

QString ReglaColorsVardel::valor(const QStringList& values, int columna) const {
    if (columna < 0 || columna >= values.size()) return {};
    return normalitzar_text(values.at(columna));
}

QString ReglaColorsVardel::etiqueta(const QStringList& values) const {
    QString criteri = valor(values, criteri_);
    if (criteri.isEmpty()) criteri = valor(values, criterion_);

    if (taula_ == Taula::ErrorsWindows) {
        const QString nivell = valor(values, nivell_);
        // The level as Windows names it in the reading's language (LevelDisplayName is
        // translated: "Critical", "Crític", "Crítico").
        if (es_un_de(nivell, {"CRITICAL", "CRITIC", "CRITICO"})) {
            return tag(VARDEL_TAG_ERROR);
        }
        const QString origen = valor(values, origen_);
        if (conte_un_de(origen, {"WHEA", "DISK", "NTFS", "STORPORT", "STORNVME"}))
            return tag(VARDEL_TAG_ERROR);
        if (criteri.startsWith(QLatin1StringView("REVISAR"))) return tag(VARDEL_TAG_WATCH);
        if (criteri == QLatin1StringView("VIGILAR")) return tag(VARDEL_TAG_WATCH);
        if (criteri == QLatin1StringView("BAIXA PRIORITAT")) return tag(VARDEL_TAG_NOTE);
        return {};
    }
    if (taula_ == Taula::Arrencada) {
        if (criteri.startsWith(QLatin1StringView("REVISAR"))) return tag(VARDEL_TAG_WATCH);
        if (criteri == QLatin1StringView("OPCIONAL")) return tag(VARDEL_TAG_NOTE);
        if (criteri == QLatin1StringView("VIGILAR")) return tag(VARDEL_TAG_WATCH);
        return {};
    }
    if (taula_ == Taula::EstatActual) {
        if (criteri.startsWith(QLatin1StringView("REVISAR"))) return tag(VARDEL_TAG_ERROR);
        if (criteri == QLatin1StringView("VIGILAR")) return tag(VARDEL_TAG_WATCH);
        if (criteri == QLatin1StringView("INFO INCOMPLETA")) return tag(VARDEL_TAG_INFO);
        if (criteri == QLatin1StringView("NO PRESENT")) return tag(VARDEL_TAG_NOTE);
    }

    if (es_un_de(criteri, {"ERROR", "CRITIC", "CRITICAL", "REVISAR CARREGA"})) return tag(VARDEL_TAG_ERROR);
    if (criteri == QLatin1StringView("REVISAR")) return tag(VARDEL_TAG_WATCH);
    if (criteri.startsWith(QLatin1StringView("REVISAR "))) return tag(VARDEL_TAG_WATCH);
    if (es_un_de(criteri, {"VIGILAR", "ALT ARA"})) return tag(VARDEL_TAG_WATCH);
    if (conte_un_de(criteri, {"NO TOCAR AUTOMATICAMENT", "PRECAUCIO", "ABANS DE TOCAR"})) {
        return tag(VARDEL_TAG_WATCH);
    }
    if (es_un_de(criteri, {"INFO INCOMPLETA", "MITJA ARA", "BE AMB AVIS"})) return tag(VARDEL_TAG_INFO);
    if (es_un_de(criteri, {"BAIXA PRIORITAT", "OPCIONAL", "NO PRESENT", "SISTEMA / VIRTUAL", "SISTEMA",
                           "IMPRESSIO", "INFORMATIU", "CPU LLIURE"})) {
        return tag(VARDEL_TAG_NOTE);
    }
    if (es_un_de(valor(values, repetida_), {"SI", "YES", "TRUE", "1"})) return tag(VARDEL_TAG_NOTE);
    if (criteri.isEmpty()) {
        QString estat = valor(values, estat_);
        if (estat.isEmpty()) estat = valor(values, status_);
        if (es_un_de(estat, {"ERROR", "CRITIC", "CRITICAL"})) return tag(VARDEL_TAG_ERROR);
        if (estat == QLatin1StringView("DEGRADED")) return tag(VARDEL_TAG_WATCH);
    }
    return {};
}

QString _vardel_color_tag_for_values(const QStringList& columns, const QStringList& values) {
    return ReglaColorsVardel(columns).etiqueta(values);
}

bool colors_etiqueta_vardel(const QString& etiqueta, ColorsEtiquetaVardel& colors) {
    struct Entrada {
        const char* nom;
        const char* primer_pla;
        const char* fons;
    };
    static constexpr Entrada taula[] = {
        {VARDEL_TAG_ERROR, VARDEL_COLOR_ERROR, VARDEL_BG_ERROR},
        {VARDEL_TAG_WATCH, VARDEL_COLOR_WATCH, VARDEL_BG_WATCH},
        {VARDEL_TAG_INFO, VARDEL_COLOR_INFO, VARDEL_BG_INFO},
        {VARDEL_TAG_NOTE, VARDEL_COLOR_NOTE, VARDEL_BG_NOTE},
    };
    for (const Entrada& e : taula) {
        if (etiqueta == QLatin1StringView(e.nom)) {
            colors.primer_pla = QColor(QLatin1StringView(e.primer_pla));
            colors.fons = QColor(QLatin1StringView(e.fons));
            return true;
        }
    }
    return false;
}

QString color_text_etiqueta_vardel(const QString& etiqueta) {
    ColorsEtiquetaVardel colors;
    if (colors_etiqueta_vardel(etiqueta, colors)) return colors.primer_pla.name();
    return QString::fromLatin1(VARDEL_COLOR_SENSE_TAG);
}

}  // namespace vardel
