#include "comu/finestra_modul.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "inventory/controladors.h"
#include "inventory/obridors.h"

namespace vardel {

namespace {

const QString NOTA_ANTIC = QStringLiteral("un controlador antic no és automàticament un problema.");

QString nom_dispositiu(const Controlador& c) {
    return c.device_name.isEmpty() ? QStringLiteral("(sense nom)") : c.device_name;
}

QString text_signat(const Controlador& c) {
    return _bool_cat(c.signed_);
}

const Controlador* controlador(const LecturaControladors& l, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= l.drivers.size()) return nullptr;
    return &l.drivers[static_cast<std::size_t>(i)];
}

// A reading that failed without giving a single row has no count.
bool llegida(const LecturaControladors& l) {
    return !l.drivers.empty() || l.errors.isEmpty();
}

std::vector<ValorTargeta> valors_targetes(const LecturaControladors& l) {
    if (!llegida(l)) return std::vector<ValorTargeta>(5, targeta_no_llegida());
    const ResumControladors r = resum_controladors_vardel(l);
    return {{QString::number(r.total), QStringLiteral("entrades de drivers llegides")},
            {QString::number(r.signed_), QStringLiteral("Windows informa signatura")},
            {QString::number(r.unsigned_), QStringLiteral("requereixen revisió")},
            {QString::number(r.third_party), QStringLiteral("proveïdor no Microsoft")},
            {QString::number(r.incomplete), QStringLiteral("falta nom, proveïdor o versió")}};
}

std::vector<FilaTaula> files(const LecturaControladors& l, const QStringList& triats) {
    std::vector<FilaTaula> sortida;
    for (int i : controladors_visibles(l.drivers, triats.value(0), triats.value(1))) {
        const Controlador& c = l.drivers[static_cast<std::size_t>(i)];
        FilaTaula f;
        f.valors = {o_guio(c.criterion),      nom_dispositiu(c),  o_guio(c.device_class),
                    o_guio(c.manufacturer),   o_guio(c.provider), o_guio(c.version),
                    data_controlador_text(c), text_signat(c),     o_guio(c.inf)};
        f.registre = i;
        sortida.push_back(std::move(f));
    }
    return sortida;
}

DetallModul detall_controlador(const Controlador& c) {
    DetallModul dm;
    dm.titol = QStringLiteral("Vardel - Detall del controlador");
    dm.capcalera = QStringLiteral("DETALL DEL CONTROLADOR — NOMÉS LECTURA");
    dm.mida = {1000, 700};
    dm.mida_minima = {760, 520};
    dm.linies =
        LiniesDetall()
            .criteri(c.criterion)
            .camp(QStringLiteral("DISPOSITIU"), c.device_name)
            .camp(QStringLiteral("CLASSE"), c.device_class)
            .camp(QStringLiteral("FABRICANT DEL DISPOSITIU"), c.manufacturer)
            .buida()
            .camp(QStringLiteral("PROVEÏDOR DEL DRIVER"), c.provider)
            .camp(QStringLiteral("VERSIÓ"), c.version)
            .camp(QStringLiteral("DATA"), data_controlador_text(c, true))
            .camp(QStringLiteral("SIGNAT"), text_signat(c))
            .camp(QStringLiteral("SIGNANT"), c.signer)
            .camp(QStringLiteral("FITXER INF"), c.inf)
            .buida()
            .camp(QStringLiteral("DEVICE ID"), c.device_id)
            .nota(QStringLiteral("Vardel NO considera que un driver sigui dolent només perquè sigui antic. "
                                 "Windows conserva dates antigues en molts controladors perfectament "
                                 "normals."),
                  QStringLiteral("CRITERI:"))
            .important(QStringLiteral(
                "Vardel no ha actualitzat, desinstal·lat, reinstal·lat ni modificat aquest controlador."))
            .linies();
    return dm;
}

}  // namespace

void obrir_controladors_windows(QWidget* parent) {
    DescripcioModul<LecturaControladors> d;
    d.titol = QStringLiteral("Vardel - Controladors Windows");
    d.titol_error = QStringLiteral("Vardel - Controladors");
    d.capcalera = QStringLiteral("CONTROLADORS DE WINDOWS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix els controladors que Windows associa als dispositius. No actualitza, no "
        "desinstal·la, no torna enrere cap driver i no modifica dispositius.");
    d.mida = {1500, 840};
    d.mida_minima = {1120, 650};
    d.nom_fil = QStringLiteral("VardelControladorsWindows");
    d.text_lectura = QStringLiteral("Llegint controladors de Windows...");
    d.prefix_parcial = QStringLiteral("Lectura acabada amb informació parcial · ");
    d.targetes = {QStringLiteral("CONTROLADORS"), QStringLiteral("SIGNATS"), QStringLiteral("NO SIGNATS"),
                  QStringLiteral("DE TERCERS"), QStringLiteral("INFO INCOMPLETA")};
    d.controls = {{QStringLiteral("Filtre:"), FILTRES_CONTROLADORS, 0},
                  {QStringLiteral("Ordenar:"), ORDRES_CONTROLADORS, 0}};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 125, Alineacio::Centre},
                  {QStringLiteral("dispositiu"), QStringLiteral("Dispositiu"), 330, Alineacio::Esquerra},
                  {QStringLiteral("classe"), QStringLiteral("Classe"), 150, Alineacio::Esquerra},
                  {QStringLiteral("fabricant"), QStringLiteral("Fabricant"), 220, Alineacio::Esquerra},
                  {QStringLiteral("proveidor"), QStringLiteral("Proveïdor driver"), 230, Alineacio::Esquerra},
                  {QStringLiteral("versio"), QStringLiteral("Versió"), 150, Alineacio::Esquerra},
                  {QStringLiteral("data"), QStringLiteral("Data"), 120, Alineacio::Centre},
                  {QStringLiteral("signat"), QStringLiteral("Signat"), 90, Alineacio::Centre},
                  {QStringLiteral("inf"), QStringLiteral("INF"), 120, Alineacio::Centre}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona un controlador per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer un controlador.");
    d.llegir = &llegir_controladors_windows;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.llista_llegida = [](const LecturaControladors& l, const QStringList&) { return llegida(l); };
    d.no_ha_llegit_res = [](const LecturaControladors& l) { return !llegida(l); };
    d.text_acabat = [](const LecturaControladors& l) {
        return QStringLiteral("%1 controlador(s).").arg(l.drivers.size());
    };
    d.text_seleccio = [](const LecturaControladors& l, int i) {
        const Controlador* c = controlador(l, i);
        if (c == nullptr) return QString();
        return QStringList{nom_dispositiu(*c), o_guio(c->provider), o_guio(c->version)}.join(
            QStringLiteral(" · "));
    };
    d.detall = [](const LecturaControladors& l, int i) -> std::optional<DetallModul> {
        const Controlador* c = controlador(l, i);
        if (c == nullptr) return std::nullopt;
        return detall_controlador(*c);
    };
    d.construir = [](FinestraModul& f) {
        f.etiqueta_controls()->setText(QStringLiteral(
            "Un controlador antic no és automàticament un problema. Vardel només alarma per indicis més "
            "clars, com un driver no signat."));
    };
    d.en_pintat = [](FinestraModul& f) {
        const auto& l = f.resultat<LecturaControladors>();
        f.etiqueta_controls()->setText(
            QStringLiteral("%1 mostrats de %2 · ").arg(f.taula()->nombre_files()).arg(l.drivers.size()) +
            NOTA_ANTIC);
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
