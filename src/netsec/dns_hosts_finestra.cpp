#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <set>

#include "comu/finestra_modul.h"
#include "comu/valors.h"
#include "netsec/dns_hosts.h"
#include "netsec/obridors.h"

namespace vardel {

namespace {

// Set once the user (or the first reading) has chosen the table's view.
constexpr const char* FILTRE_TRIAT = "_vardel_filtre_triat";

// A part that failed without giving a single row has no count.
bool servidors_llegits(const LecturaDnsHosts& l) {
    return !l.adapters.empty() || !l.servidors_no_llegits;
}
bool cau_llegida(const LecturaDnsHosts& l) {
    return !l.cache.empty() || !l.cau_no_llegida;
}
bool hosts_llegit(const LecturaDnsHosts& l) {
    return !l.hosts.empty() || !l.hosts_no_llegit;
}

std::vector<ValorTargeta> valors_targetes(const LecturaDnsHosts& l) {
    std::set<QString> servidors;
    std::set<QString> adaptadors;
    for (const ServidorDnsInterficie& s : l.adapters) {
        if (!s.server.isEmpty()) servidors.insert(s.server);
        if (!s.alias.isEmpty()) adaptadors.insert(s.alias);
    }
    QStringList primers;
    for (const QString& s : servidors) {
        if (primers.size() == 3) break;
        primers << s;
    }
    // A part that could not be read has no count: 0 would read as "none".
    const bool amb_servidors = servidors_llegits(l);
    return {amb_servidors ? ValorTargeta{QString::number(servidors.size()),
                                         primers.isEmpty() ? QStringLiteral("cap DNS informat")
                                                           : primers.join(QStringLiteral(" · "))}
                          : targeta_no_llegida(),
            targeta_comptador(amb_servidors, static_cast<long long>(adaptadors.size()),
                              QStringLiteral("amb DNS configurat")),
            targeta_comptador(cau_llegida(l), static_cast<long long>(l.cache.size()),
                              QStringLiteral("fins a 500 entrades locals")),
            targeta_comptador(hosts_llegit(l), static_cast<long long>(l.hosts.size()),
                              QStringLiteral("entrades actives no comentades"))};
}

QString index_text(long long index) {
    return index == 0 ? QStringLiteral("—") : QString::number(index);
}

std::vector<FilaTaula> files(const LecturaDnsHosts& l, const QStringList& triats) {
    const QString vista = triats.value(0);
    std::vector<FilaTaula> sortida;
    const auto afegir = [&](QStringList valors, std::size_t i) {
        for (QString& v : valors) v = o_guio(v);
        FilaTaula f;
        f.valors = std::move(valors);
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    };
    if (vista == u"HOSTS") {
        sortida.reserve(l.hosts.size());
        for (std::size_t i = 0; i < l.hosts.size(); ++i) {
            const EntradaHosts& h = l.hosts[i];
            afegir({h.criterion, QStringLiteral("HOSTS"), h.names, h.ip, QStringLiteral("línia %1").arg(h.line)}, i);
        }
    } else if (vista == u"CACHE") {
        sortida.reserve(l.cache.size());
        for (std::size_t i = 0; i < l.cache.size(); ++i) {
            const EntradaCauDns& c = l.cache[i];
            afegir({c.criterion, QStringLiteral("Cache DNS"), c.entry, c.data,
                    QStringLiteral("Tipus %1 · TTL %2s").arg(o_guio(c.type)).arg(c.ttl)},
                   i);
        }
    } else {
        sortida.reserve(l.adapters.size());
        for (std::size_t i = 0; i < l.adapters.size(); ++i) {
            const ServidorDnsInterficie& s = l.adapters[i];
            afegir({s.criterion, QStringLiteral("DNS configurat"), s.alias, s.server,
                    QStringLiteral("%1 · índex %2").arg(o_guio(s.family), index_text(s.index))},
                   i);
        }
    }
    return sortida;
}

QString text_vista(const QString& vista, int files, const LecturaDnsHosts& l) {
    if (vista == u"HOSTS")
        return QStringLiteral("%1 entrada(es) activa(es) a %2")
            .arg(files)
            .arg(l.hosts_path.isEmpty() ? QStringLiteral("HOSTS") : l.hosts_path);
    if (vista == u"CACHE") return QStringLiteral("%1 entrada(es) de memòria cau mostrades.").arg(files);
    return QStringLiteral("%1 assignació(ns) DNS; no s'ha fet cap consulta exterior.").arg(files);
}

}  // namespace

void obrir_dns_hosts(QWidget* parent) {
    DescripcioModul<LecturaDnsHosts> d;
    d.titol = QStringLiteral("Vardel - DNS i HOSTS");
    d.capcalera = QStringLiteral("DNS I FITXER HOSTS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel mostra DNS configurats, memòria cau DNS local i entrades actives del fitxer HOSTS. No canvia "
        "DNS, no buida la memòria cau i no modifica HOSTS.");
    d.mida = {1450, 810};
    d.mida_minima = {1050, 620};
    d.nom_fil = QStringLiteral("VardelDNSHosts");
    d.text_lectura = QStringLiteral("Llegint DNS, cache local i HOSTS...");
    d.targetes = {QStringLiteral("SERVIDORS DNS"), QStringLiteral("ADAPTADORS"), QStringLiteral("MEMÒRIA CAU DNS"),
                  QStringLiteral("HOSTS PERSONALITZAT")};
    d.controls = {
        {QStringLiteral("Filtre:"), {QStringLiteral("DNS"), QStringLiteral("HOSTS"), QStringLiteral("CACHE")}, 0}};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, Alineacio::Centre},
                  {QStringLiteral("area"), QStringLiteral("Àrea"), 140, Alineacio::Esquerra},
                  {QStringLiteral("element"), QStringLiteral("Element"), 360, Alineacio::Esquerra},
                  {QStringLiteral("valor"), QStringLiteral("Valor"), 350, Alineacio::Esquerra},
                  {QStringLiteral("detall"), QStringLiteral("Detall"), 360, Alineacio::Esquerra}};
    d.llegir = &llegir_dns_hosts_vardel;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.llista_llegida = [](const LecturaDnsHosts& l, const QStringList& triats) {
        const QString vista = triats.value(0);
        if (vista == u"HOSTS") return hosts_llegit(l);
        if (vista == u"CACHE") return cau_llegida(l);
        return servidors_llegits(l);
    };
    d.no_ha_llegit_res = [](const LecturaDnsHosts& l) {
        return l.servidors_no_llegits && l.cau_no_llegida && l.hosts_no_llegit;
    };
    d.construir = [](FinestraModul& f) {
        for (int i = 0; i < 4; ++i) {
            for (QLabel* l : {f.targeta(i)->valor(), f.targeta(i)->detall()}) {
                l->setWordWrap(true);
                l->setMaximumWidth(280);
                l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        f.etiqueta_controls()->setText(
            QStringLiteral("DNS configurat localment; aquesta pantalla no contacta Internet."));
        // Its rows have nothing more to tell than the table shows.
        f.sense_seleccio_ni_detall();
        QObject::connect(f.control(0), &QComboBox::activated, &f,
                         [&f] { f.setProperty(FILTRE_TRIAT, true); });
    };
    // The table opens on what the cards count: after the first reading, a first view that could
    // not be read or is empty gives way to the first that has rows, unless the user chose one.
    d.en_acabat = [](FinestraModul& f) {
        if (f.property(FILTRE_TRIAT).toBool()) return;
        f.setProperty(FILTRE_TRIAT, true);
        if (f.taula()->nombre_files() > 0) return;
        const LecturaDnsHosts& l = f.resultat<LecturaDnsHosts>();
        if (!l.hosts.empty())
            f.control(0)->setCurrentText(QStringLiteral("HOSTS"));
        else if (!l.cache.empty())
            f.control(0)->setCurrentText(QStringLiteral("CACHE"));
    };
    d.en_pintat = [](FinestraModul& f) {
        f.etiqueta_controls()->setText(
            text_vista(f.triats().value(0), f.taula()->nombre_files(), f.resultat<LecturaDnsHosts>()));
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
