#include <QSet>

#include "comu/finestra_modul.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "netsec/connexions.h"
#include "netsec/obridors.h"

namespace vardel {

namespace {

bool es_mostrada(const ConnexioXarxa& c, const QString& filtre) {
    if (filtre == QLatin1StringView("ESTABLERTES")) return c.status == QLatin1StringView("ESTABLISHED");
    if (filtre == QLatin1StringView("ESCOLTANT")) return c.status == QLatin1StringView("LISTEN");
    if (filtre == QLatin1StringView("REMOTES EXTERNES")) return c.remote_external;
    if (filtre == QLatin1StringView("TCP")) return c.protocol == QLatin1StringView("TCP");
    if (filtre == QLatin1StringView("UDP")) return c.protocol == QLatin1StringView("UDP");
    return true;
}

QString text_pid(long long pid) {
    return pid > 0 ? QString::number(pid) : QStringLiteral("—");
}

QString si_no_majuscules(bool v) {
    return v ? QStringLiteral("SÍ") : QStringLiteral("NO");
}

// A reading that failed without giving a single row has no count.
bool llegida(const LecturaConnexions& l) {
    return !l.connections.empty() || l.errors.isEmpty();
}

std::vector<ValorTargeta> valors_targetes(const LecturaConnexions& l) {
    if (!llegida(l)) return std::vector<ValorTargeta>(5, targeta_no_llegida());
    int establertes = 0, escoltant = 0, externes = 0;
    QSet<long long> processos;
    for (const ConnexioXarxa& c : l.connections) {
        if (c.status == QLatin1StringView("ESTABLISHED")) ++establertes;
        if (c.status == QLatin1StringView("LISTEN")) ++escoltant;
        if (c.remote_external) ++externes;
        if (c.pid > 0) processos.insert(c.pid);
    }
    return {{QString::number(l.connections.size()), QStringLiteral("TCP/UDP llegides")},
            {QString::number(establertes), QStringLiteral("amb connexió activa")},
            {QString::number(escoltant), QStringLiteral("ports TCP en escolta")},
            {QString::number(externes), QStringLiteral("IP remota no local/privada")},
            {QString::number(processos.size()), QStringLiteral("processos amb xarxa")}};
}

std::vector<FilaTaula> files(const LecturaConnexions& l, const QStringList& triats) {
    const QString filtre = triats.value(0);
    std::vector<FilaTaula> sortida;
    for (std::size_t i = 0; i < l.connections.size(); ++i) {
        const ConnexioXarxa& c = l.connections[i];
        if (!es_mostrada(c, filtre)) continue;
        FilaTaula f;
        f.valors = {o_guio(c.criterion), o_guio(c.protocol),          o_guio(c.process), text_pid(c.pid),
                    text_estat_connexio(c.status), o_guio(c.local), o_guio(c.remote), si_no_majuscules(c.remote_external)};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

const ConnexioXarxa* connexio(const LecturaConnexions& l, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= l.connections.size()) return nullptr;
    return &l.connections[static_cast<std::size_t>(i)];
}

}  // namespace

void obrir_connexions_ports(QWidget* parent) {
    DescripcioModul<LecturaConnexions> d;
    d.titol = QStringLiteral("Vardel - Connexions i ports");
    d.capcalera = QStringLiteral("CONNEXIONS I PORTS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel mostra connexions TCP/UDP i ports en escolta del PC. No tanca connexions, no bloqueja ports i no "
        "contacta amb cap servidor.");
    d.mida = {1480, 830};
    d.mida_minima = {1080, 650};
    d.nom_fil = QStringLiteral("VardelConnexionsPorts");
    d.text_lectura = QStringLiteral("Llegint connexions i ports...");
    d.targetes = {QStringLiteral("CONNEXIONS"), QStringLiteral("ESTABLERTES"), QStringLiteral("ESCOLTANT"),
                  QStringLiteral("REMOTES EXTERNES"), QStringLiteral("PROCESSOS")};
    d.controls = {{QStringLiteral("Filtre:"),
                   {QStringLiteral("TOTES"), QStringLiteral("ESTABLERTES"), QStringLiteral("ESCOLTANT"),
                    QStringLiteral("REMOTES EXTERNES"), QStringLiteral("TCP"), QStringLiteral("UDP")},
                   0}};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 125, Alineacio::Centre},
                  {QStringLiteral("protocol"), QStringLiteral("Protocol"), 80, Alineacio::Centre},
                  {QStringLiteral("proces"), QStringLiteral("Procés"), 230, Alineacio::Esquerra},
                  {QStringLiteral("pid"), QStringLiteral("PID"), 80, Alineacio::Centre},
                  {QStringLiteral("estat"), QStringLiteral("Estat"), 130, Alineacio::Centre},
                  {QStringLiteral("local"), QStringLiteral("Local"), 300, Alineacio::Esquerra},
                  {QStringLiteral("remot"), QStringLiteral("Remot"), 330, Alineacio::Esquerra},
                  {QStringLiteral("externa"), QStringLiteral("Externa"), 90, Alineacio::Centre}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona una connexió per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una connexió.");
    d.llegir = &llegir_connexions_vardel;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.llista_llegida = [](const LecturaConnexions& l, const QStringList&) { return llegida(l); };
    d.no_ha_llegit_res = [](const LecturaConnexions& l) { return !llegida(l); };
    d.construir = [](FinestraModul& f) {
        f.etiqueta_controls()->setText(QStringLiteral("Un port en escolta no és automàticament un problema."));
    };
    d.en_pintat = [](FinestraModul& f) {
        f.etiqueta_controls()->setText(
            QStringLiteral("%1 mostrades de %2 · una connexió externa no és, per si sola, una amenaça.")
                .arg(f.taula()->nombre_files())
                .arg(f.resultat<LecturaConnexions>().connections.size()));
    };
    d.text_acabat = [](const LecturaConnexions& l) {
        return QStringLiteral("%1 connexió(ns).").arg(l.connections.size());
    };
    d.text_seleccio = [](const LecturaConnexions& l, int i) {
        const ConnexioXarxa* c = connexio(l, i);
        if (c == nullptr) return QString();
        return QStringLiteral("%1 · %2 · %3 → %4")
            .arg(c->process, text_estat_connexio(c->status), c->local, c->remote);
    };
    d.detall = [](const LecturaConnexions& l, int i) -> std::optional<DetallModul> {
        const ConnexioXarxa* c = connexio(l, i);
        if (c == nullptr) return std::nullopt;
        DetallModul dm;
        dm.titol = QStringLiteral("Vardel - Detall connexió");
        dm.capcalera = QStringLiteral("DETALL DE CONNEXIÓ — NOMÉS LECTURA");
        dm.mida = {940, 600};
        dm.linies = LiniesDetall()
                        .criteri(c->criterion)
                        .camp(QStringLiteral("PROTOCOL"), c->protocol)
                        .camp(QStringLiteral("PROCÉS"), c->process)
                        .camp(QStringLiteral("PID"), c->pid > 0 ? QString::number(c->pid) : QString())
                        .camp(QStringLiteral("ESTAT"), text_estat_connexio(c->status))
                        .camp(QStringLiteral("ADREÇA LOCAL"), c->local)
                        .camp(QStringLiteral("ADREÇA REMOTA"), c->remote)
                        .camp(QStringLiteral("REMOTA EXTERNA"), si_no_majuscules(c->remote_external))
                        .nota(QStringLiteral("Un port en escolta o una connexió a Internet pot ser completament "
                                             "normal. Aquesta pantalla serveix per saber quin procés la manté."))
                        .tancament(QStringLiteral("Vardel no ha tancat, bloquejat ni creat cap connexió."))
                        .linies();
        return dm;
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
