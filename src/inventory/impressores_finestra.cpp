#include "comu/finestra_modul.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "inventory/impressores.h"
#include "inventory/obridors.h"

namespace vardel {

namespace {

const Impressora* impressora(const LecturaImpressores& l, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= l.printers.size()) return nullptr;
    return &l.printers[static_cast<std::size_t>(i)];
}

std::vector<ValorTargeta> valors_targetes(const LecturaImpressores& l) {
    // A read that failed before listing anything counts nothing: it is not "0 printers".
    if (l.printers.empty() && !l.errors.isEmpty()) {
        const ValorTargeta sense{QStringLiteral("—"), QStringLiteral("lectura no disponible")};
        return {sense, sense, sense, sense};
    }
    const Impressora* predeterminada = nullptr;
    int vigilar = 0;
    int compartides = 0;
    for (const Impressora& p : l.printers) {
        if (p.default_ && predeterminada == nullptr) predeterminada = &p;
        if (p.criterion == QLatin1StringView("VIGILAR")) ++vigilar;
        if (p.shared) ++compartides;
    }
    return {{QString::number(l.printers.size()), QStringLiteral("entrades llegides")},
            predeterminada != nullptr
                ? ValorTargeta{o_guio(predeterminada->name), o_guio(predeterminada->port)}
                : ValorTargeta{QStringLiteral("—"), QStringLiteral("cap predeterminada informada")},
            {QString::number(vigilar), QStringLiteral("fora de línia o amb avís")},
            {QString::number(compartides), QStringLiteral("compartides per Windows")}};
}

std::vector<FilaTaula> files(const LecturaImpressores& l, const QStringList&) {
    std::vector<FilaTaula> sortida;
    sortida.reserve(l.printers.size());
    for (std::size_t i = 0; i < l.printers.size(); ++i) {
        const Impressora& p = l.printers[i];
        FilaTaula f;
        f.valors = {o_guio(p.criterion), o_guio(p.name),   o_guio(p.status_text), o_guio(p.error_text),
                    o_guio(p.port),      o_guio(p.driver), si_no(p.default_),     si_no(p.shared)};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

DetallModul detall_impressora(const Impressora& p) {
    DetallModul dm;
    dm.titol = QStringLiteral("Vardel - Detall impressora");
    dm.capcalera = QStringLiteral("DETALL D'IMPRESSORA — NOMÉS LECTURA");
    dm.mida = {980, 650};
    dm.linies =
        LiniesDetall()
            .criteri(p.criterion)
            .camp(QStringLiteral("NOM"), p.name)
            .camp(QStringLiteral("CONTROLADOR"), p.driver)
            .camp(QStringLiteral("PORT"), p.port)
            .si_no(QStringLiteral("PREDETERMINADA"), p.default_)
            .si_no(QStringLiteral("LOCAL"), p.local)
            .si_no(QStringLiteral("XARXA"), p.network)
            .si_no(QStringLiteral("COMPARTIDA"), p.shared)
            .camp(QStringLiteral("NOM COMPARTIT"), p.share_name)
            .buida()
            .camp(QStringLiteral("ESTAT"), p.status_text)
            .camp(QStringLiteral("INCIDÈNCIA"), p.error_text)
            .si_no(QStringLiteral("WORK OFFLINE"), p.work_offline)
            .camp(QStringLiteral("UBICACIÓ"), p.location)
            .camp(QStringLiteral("COMENTARI"), p.comment)
            .nota(QStringLiteral("Una impressora de xarxa apagada o desconnectada pot sortir A VIGILAR "
                                 "sense que això sigui una avaria de Windows."))
            .tancament(QStringLiteral("Vardel no ha imprès, instal·lat ni modificat res."))
            .linies();
    return dm;
}

}  // namespace

void obrir_impressores_windows(QWidget* parent) {
    DescripcioModul<LecturaImpressores> d;
    d.titol = QStringLiteral("Vardel - Impressores");
    d.capcalera = QStringLiteral("IMPRESSORES — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix impressores, controlador, port i estat que Windows informa. No imprimeix, no "
        "instal·la drivers i no canvia cap impressora.");
    d.mida = {1420, 790};
    d.mida_minima = {1050, 620};
    d.nom_fil = QStringLiteral("VardelImpressores");
    d.text_lectura = QStringLiteral("Llegint impressores de Windows...");
    d.targetes = {QStringLiteral("IMPRESSORES"), QStringLiteral("PREDETERMINADA"),
                  QStringLiteral("A VIGILAR"), QStringLiteral("COMPARTIDES")};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 125, Alineacio::Centre},
                  {QStringLiteral("nom"), QStringLiteral("Impressora"), 310, Alineacio::Esquerra},
                  {QStringLiteral("estat"), QStringLiteral("Estat"), 145, Alineacio::Centre},
                  {QStringLiteral("error"), QStringLiteral("Incidència"), 175, Alineacio::Centre},
                  {QStringLiteral("port"), QStringLiteral("Port"), 200, Alineacio::Esquerra},
                  {QStringLiteral("driver"), QStringLiteral("Controlador"), 300, Alineacio::Esquerra},
                  {QStringLiteral("pred"), QStringLiteral("Pred."), 80, Alineacio::Centre},
                  {QStringLiteral("comp"), QStringLiteral("Compartida"), 100, Alineacio::Centre}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona una impressora per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una impressora.");
    d.llegir = &llegir_impressores_windows;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.no_ha_llegit_res = [](const LecturaImpressores& l) { return l.printers.empty(); };
    d.text_acabat = [](const LecturaImpressores& l) {
        return QStringLiteral("%1 impressora(es).").arg(l.printers.size());
    };
    d.text_seleccio = [](const LecturaImpressores& l, int i) {
        const Impressora* p = impressora(l, i);
        if (p == nullptr) return QString();
        return QStringList{o_guio(p->name), o_guio(p->status_text), o_guio(p->error_text)}.join(
            QStringLiteral(" · "));
    };
    d.detall = [](const LecturaImpressores& l, int i) -> std::optional<DetallModul> {
        const Impressora* p = impressora(l, i);
        if (p == nullptr) return std::nullopt;
        return detall_impressora(*p);
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
