#include <QDateTime>
#include <QPointer>
#include <QVariant>
#include <algorithm>
#include <optional>

#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/linies_detall.h"
#include "comu/rellotge.h"
#include "comu/valors.h"
#include "space/obridors.h"
#include "space/temporals.h"

namespace vardel {

namespace {

QString mida(long long bytes) {
    return bytes_humans(static_cast<double>(bytes));
}

QString data_local(double segons) {
    const QDateTime t =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(segons * 1000.0), Rellotge::actual().zona());
    if (!t.isValid() || segons <= 0) return QStringLiteral("—");
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::vector<ValorTargeta> targetes(const LecturaTemporals& r) {
    long long existents = 0;
    long long fitxers = 0;
    long long bytes = 0;
    long long antics = 0;
    for (const LlocTemporal& l : r.locations) {
        existents += l.exists ? 1 : 0;
        fitxers += l.files;
        bytes += l.bytes;
        antics += l.old30_bytes;
    }
    // With a location not read, a total of none is no finding: it is shown as missing.
    bool incomplet = !r.errors.isEmpty();
    for (const LlocTemporal& l : r.locations) incomplet = incomplet || (l.exists && !l.readable);
    const auto o_falta = [&](long long valor, const QString& text) {
        return incomplet && valor == 0 ? QStringLiteral("—") : text;
    };
    return {
        {o_falta(existents, QString::number(existents)),
         QStringLiteral("%1 ubicacions conegudes").arg(r.locations.size())},
        {o_falta(fitxers, numero_humans(static_cast<double>(fitxers))),
         fitxers == 1 ? QStringLiteral("fitxer llegit") : QStringLiteral("fitxers llegits")},
        {o_falta(bytes, mida(bytes)), QStringLiteral("temporals detectats")},
        {o_falta(antics, mida(antics)), QStringLiteral("candidats antics, no esborrats")},
    };
}

std::vector<FilaTaula> files(const LecturaTemporals& r, const QStringList&) {
    std::vector<FilaTaula> sortida;
    for (std::size_t i = 0; i < r.locations.size(); ++i) {
        const LlocTemporal& l = r.locations[i];
        FilaTaula f;
        // A location that could not be read has no figures: its zeros were never counted.
        const QString guio = QStringLiteral("—");
        f.valors = {o_guio(l.criterion),
                    o_guio(l.name),
                    o_guio(l.path),
                    l.readable ? numero_humans(static_cast<double>(l.files)) : guio,
                    l.readable ? mida(l.bytes) : guio,
                    l.readable ? mida(l.old30_bytes) : guio,
                    numero_humans(static_cast<double>(l.errors))};
        f.crus = {l.criterion,
                  l.name,
                  l.path,
                  l.readable ? QVariant(l.files) : QVariant(),
                  l.readable ? QVariant(l.bytes) : QVariant(),
                  l.readable ? QVariant(l.old30_bytes) : QVariant(),
                  l.errors};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

std::optional<DetallModul> detall(const LecturaTemporals& r, int i) {
    if (i < 0 || i >= static_cast<int>(r.locations.size())) return std::nullopt;
    const LlocTemporal& l = r.locations[static_cast<std::size_t>(i)];
    DetallModul d;
    d.titol = QStringLiteral("Vardel - Detall temporals");
    d.capcalera = QStringLiteral("DETALL DE TEMPORALS — NOMÉS LECTURA");
    d.mida = {1050, 700};
    // Nothing read gives no figure, and a folder out of reach may or may not be there.
    const auto xifra = [&l](const QString& text) { return l.readable ? std::optional(text) : std::nullopt; };
    LiniesDetall ld;
    ld.criteri(l.criterion)
        .camp(QStringLiteral("LLOC"), l.name)
        .camp(QStringLiteral("RUTA"), l.path)
        .si_no(QStringLiteral("EXISTEIX"), l.exists || l.readable ? std::optional(l.exists) : std::nullopt)
        .camp(QStringLiteral("FITXERS"), xifra(numero_humans(static_cast<double>(l.files))))
        .camp(QStringLiteral("MIDA TOTAL"), xifra(mida(l.bytes)))
        .camp(QStringLiteral("MÉS DE 7 DIES"), xifra(mida(l.old7_bytes)))
        .camp(QStringLiteral("MÉS DE 30 DIES"), xifra(mida(l.old30_bytes)))
        .camp(QStringLiteral("ERRORS DE LECTURA"), QString::number(l.errors));
    if (!l.incomplete.isEmpty()) ld.camp(QStringLiteral("INFORMACIÓ INCOMPLETA"), l.incomplete);
    ld.buida().linia(capcalera_fitxers_mes_grans(static_cast<long long>(l.top.size())));
    if (l.top.empty()) ld.linia(QStringLiteral("Cap fitxer llegit."));
    for (const FitxerTemporal& f : l.top)
        ld.linia(QStringLiteral("• %1 · %2 · %3").arg(mida(f.size), data_local(f.mtime), f.path));
    ld.important(QStringLiteral(
                     "Aquesta mida NO és una promesa d'espai recuperable. Alguns temporals poden estar en "
                     "ús o ser necessaris fins que un programa acabi."))
        .linia(QStringLiteral(
            "Aquesta finestra de detall és només lectura. La neteja, si es fa, només surt del botó "
            "controlat de la pantalla principal."));
    d.linies = ld.linies();
    return d;
}

}  // namespace

void obrir_temporals_vardel(QWidget* parent) {
    DescripcioModul<LecturaTemporals, ProgresMesura> d;
    d.titol = QStringLiteral("Vardel - Temporals");
    d.capcalera = QStringLiteral("TEMPORALS I RASTRES — DIAGNOSI I NETEJA CONTROLADA");
    d.subtitol = QStringLiteral(
        "Vardel mesura carpetes temporals conegudes i separa el que fa més de 30 dies. L'anàlisi no modifica "
        "res. La "
        "neteja només s'executa des del botó controlat, sobre ubicacions autoritzades i després d'una "
        "confirmació "
        "explícita.");
    d.mida = {1450, 800};
    d.mida_minima = {1050, 630};
    d.nom_fil = QStringLiteral("VardelTemporals");
    d.text_lectura = QStringLiteral("Analitzant temporals coneguts...");
    d.com_analisi();
    // A large temporary folder takes minutes: a live count and a stop.
    d.amb_aturar = true;
    d.text_aturant = QStringLiteral("Aturant la mesura...");
    d.targetes = {QStringLiteral("UBICACIONS"), QStringLiteral("FITXERS"), QStringLiteral("MIDA TOTAL"),
                  QStringLiteral("MÉS DE 30 DIES")};
    d.columnes = {
        {QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 125, Alineacio::Centre},
        {QStringLiteral("lloc"), QStringLiteral("Lloc"), 180, Alineacio::Esquerra},
        {QStringLiteral("ruta"), QStringLiteral("Ruta"), 560, Alineacio::Esquerra},
        {QStringLiteral("fitxers"), QStringLiteral("Fitxers"), 100, Alineacio::Centre},
        {QStringLiteral("mida"), QStringLiteral("Mida"), 120, Alineacio::Centre},
        {QStringLiteral("dies30"), QStringLiteral(">30 dies"), 120, Alineacio::Centre},
        {QStringLiteral("errors"), QStringLiteral("Errors lectura"), 110, Alineacio::Centre},
    };
    d.text_seleccio_inicial = QStringLiteral("Selecciona una ubicació per veure els fitxers més grans.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una ubicació.");
    d.botons = {{QStringLiteral("NETEJA CONTROLADA >30 DIES"), [](FinestraModul& f) {
                     // The measures are read again after each cleanup; a scan under way is left to end.
                     QPointer<FinestraModul> finestra(&f);
                     obrir_neteja_temporals_controlada(&f, [finestra] {
                         if (finestra) finestra->actualitzar();
                     });
                 }}};
    d.llegir_amb_progres = [](CanalTreball<ProgresMesura>& canal) {
        return llegir_temporals_vardel([&canal](const ProgresMesura& p) { canal.progres(p); },
                                       [&canal] { return canal.aturat(); });
    };
    d.en_progres = [](FinestraModul& f, const ProgresMesura& p) { f.establir_estat(text_progres_mesura(p)); };
    d.valors_targetes = &targetes;
    d.files = &files;
    d.text_seleccio = [](const LecturaTemporals& r, int i) {
        if (i < 0 || i >= static_cast<int>(r.locations.size())) return QString();
        const LlocTemporal& l = r.locations[static_cast<std::size_t>(i)];
        if (!l.readable) return QStringLiteral("%1 · %2").arg(l.name, l.incomplete);
        return QStringLiteral("%1 · %2 · %3")
            .arg(l.name, mida(l.bytes), compte_humans(l.files, QStringLiteral("fitxer"), QStringLiteral("fitxers")));
    };
    d.detall = &detall;
    // A location that exists but cannot be listed makes the reading partial, never clean.
    d.no_ha_llegit_res = [](const LecturaTemporals& r) {
        return std::none_of(r.locations.begin(), r.locations.end(), [](const LlocTemporal& l) { return l.readable; });
    };
    d.errors = [](const LecturaTemporals& r) {
        QStringList errors = r.errors;
        for (const LlocTemporal& l : r.locations) {
            if (!l.readable) errors << QStringLiteral("%1: %2").arg(l.name, l.incomplete);
        }
        return errors;
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
