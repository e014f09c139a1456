#include <QPushButton>

#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/missatges.h"
#include "comu/valors.h"
#include "health/obridors.h"
#include "health/salut_discos.h"

namespace vardel {

namespace {

const QString TITOL_MODUL = QStringLiteral("Vardel - Salut discos");

struct FilaSalut {
    SalutDisc disc;
    CriteriSalutDisc criteri;
};

struct ResultatSalut {
    std::vector<FilaSalut> files;
    std::optional<QString> error;
};

// Worker: the PowerShell reading, then one direct query per disk, then the judgement.
ResultatSalut llegir_i_jutjar() {
    ResultatSalut r;
    const auto lectura = llegir_salut_discos_amb_temperatures();
    r.error = lectura.error;
    if (lectura.error) return r;
    for (const SalutDisc& d : lectura.dades) r.files.push_back({d, criteri_salut_disc(d)});
    return r;
}

// "—" for no value, else the value followed by its unit.
template <class T>
QString amb_unitat(const std::optional<T>& valor, const QString& unitat = QString()) {
    if (!valor) return QStringLiteral("—");
    return QString::number(*valor) + unitat;
}

QString temperatura(const std::optional<double>& t) {
    if (!t) return QStringLiteral("—");
    return QString::number(static_cast<long long>(std::llround(*t))) + QStringLiteral(" °C");
}

QString nom_disc(const SalutDisc& d) {
    return d.friendly_name.isEmpty() ? QStringLiteral("(sense nom)") : d.friendly_name;
}

bool salut_desconeguda(const SalutDisc& d) {
    const QString s = d.health_status.trimmed();
    return s.isEmpty() || s.compare(QLatin1StringView("Unknown"), Qt::CaseInsensitive) == 0;
}

}  // namespace

void veure_salut_discos(QWidget* parent) {
    DescripcioModul<ResultatSalut> d;
    d.titol = QStringLiteral("Vardel - Salut dels discos");
    d.titol_error = TITOL_MODUL;
    d.capcalera = QStringLiteral("SALUT DELS DISCOS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel contrasta dues lectures de Windows i descarta llindars invàlids o no disponibles. No repara, "
        "no "
        "inicialitza i no modifica cap disc.");
    d.mida = {1220, 650};
    d.mida_minima = {900, 520};
    d.nom_fil = QStringLiteral("VardelSalutDiscos");
    d.text_lectura = QStringLiteral("Llegint discos físics...");
    const auto c = Alineacio::Centre;
    const auto e = Alineacio::Esquerra;
    const auto dr = Alineacio::Dreta;
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, c},
                  {QStringLiteral("nom"), QStringLiteral("Disc"), 220, e},
                  {QStringLiteral("tipus"), QStringLiteral("Tipus"), 90, c},
                  {QStringLiteral("bus"), QStringLiteral("Bus"), 85, c},
                  {QStringLiteral("mida"), QStringLiteral("Mida"), 105, dr},
                  {QStringLiteral("salut"), QStringLiteral("Salut Windows"), 115, c},
                  {QStringLiteral("operatiu"), QStringLiteral("Estat operatiu"), 145, c},
                  {QStringLiteral("temp"), QStringLiteral("Temp."), 75, c},
                  {QStringLiteral("font_temp"), QStringLiteral("Font temp."), 180, c},
                  {QStringLiteral("avis_temp"), QStringLiteral("Avís"), 75, c},
                  {QStringLiteral("critic_temp"), QStringLiteral("Crític"), 75, c},
                  {QStringLiteral("hores"), QStringLiteral("Hores"), 90, dr},
                  {QStringLiteral("errors_r"), QStringLiteral("Errors lectura"), 115, dr},
                  {QStringLiteral("errors_w"), QStringLiteral("Errors escriptura"), 130, dr},
                  {QStringLiteral("desgast"), QStringLiteral("Desgast"), 85, c}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona un disc per veure l'explicació de Vardel.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer un disc.");
    d.llegir = &llegir_i_jutjar;
    d.files = [](const ResultatSalut& r, const QStringList&) {
        std::vector<FilaTaula> files;
        for (std::size_t i = 0; i < r.files.size(); ++i) {
            const SalutDisc& s = r.files[i].disc;
            FilaTaula fila;
            fila.valors = {r.files[i].criteri.criteri,
                           nom_disc(s),
                           o_guio(s.media_type),
                           o_guio(s.bus_type),
                           s.size > 0 ? bytes_humans(static_cast<double>(s.size)) : QStringLiteral("—"),
                           salut_desconeguda(s) ? SALUT_DESCONEGUDA : s.health_status,
                           o_guio(s.operational_status),
                           temperatura(s.temperature),
                           o_guio(s.temperature_source),
                           amb_unitat(s.temperature_warning, QStringLiteral(" °C")),
                           amb_unitat(s.temperature_critical, QStringLiteral(" °C")),
                           amb_unitat(s.power_on_hours),
                           amb_unitat(s.read_errors_total),
                           amb_unitat(s.write_errors_total),
                           amb_unitat(s.wear)};
            fila.crus = {QVariant(), QVariant(), QVariant(), QVariant(), QVariant::fromValue(s.size)};
            fila.registre = static_cast<int>(i);
            files.push_back(std::move(fila));
        }
        return files;
    };
    d.estat_final = [](const ResultatSalut& r) {
        if (r.error) return QStringLiteral("No s'ha pogut llegir la salut dels discos.");
        if (r.files.empty()) return QStringLiteral("Windows no ha retornat cap disc físic.");
        int be = 0, vigilar = 0, revisar = 0, incomplet = 0;
        for (const FilaSalut& f : r.files) {
            const QString& c = f.criteri.criteri;
            be += c == QStringLiteral("BÉ") ? 1 : 0;
            vigilar += c == QLatin1StringView("VIGILAR") ? 1 : 0;
            revisar += c == QLatin1StringView("REVISAR") ? 1 : 0;
            incomplet += c == CRITERI_INFO_INCOMPLETA ? 1 : 0;
        }
        QString text = QStringLiteral("%1 discos físics detectats · BÉ: %2 · VIGILAR: %3 · REVISAR: %4")
                           .arg(r.files.size())
                           .arg(be)
                           .arg(vigilar)
                           .arg(revisar);
        if (incomplet > 0) text += QStringLiteral(" · INFO INCOMPLETA: %1").arg(incomplet);
        return text;
    };
    d.text_seleccio = [](const ResultatSalut& r, int i) {
        if (i < 0 || i >= static_cast<int>(r.files.size())) return QString();
        const FilaSalut& f = r.files[static_cast<std::size_t>(i)];
        QString text = QStringLiteral("%1 · %2 · %3 · Temp: %4")
                           .arg(nom_disc(f.disc), f.criteri.criteri, f.criteri.explicacio,
                                f.disc.temperature_source.isEmpty() ? QStringLiteral("sense font")
                                                                    : f.disc.temperature_source);
        if (!f.disc.temperature_note.isEmpty()) text += QStringLiteral(" · ") + f.disc.temperature_note;
        if (!f.disc.reliability_error.isEmpty()) {
            text += QStringLiteral(" · Windows no ha pogut donar comptadors de fiabilitat: ") +
                    f.disc.reliability_error;
        }
        return text;
    };
    d.construir = [](FinestraModul& f) { f.boto_detall()->hide(); };
    d.error_lectura = [](const ResultatSalut& r) { return r.error; };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
