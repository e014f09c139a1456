#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/linies_detall.h"
#include "comu/missatges.h"
#include "comu/valors.h"
#include "netsec/obridors.h"
#include "netsec/prova_connexio_finestra.h"
#include "netsec/xarxa.h"

namespace vardel {

namespace {

using LecturaXarxa = ParellLectura<std::vector<AdaptadorXarxa>>;

// What a failed refresh leaves as it was: the cards and lines of the last good reading.
struct EstatXarxa {
    std::optional<AdaptadorXarxa> principal;
    std::vector<ValorTargeta> targetes;
    QString info = QStringLiteral("Selecciona un adaptador per veure l'explicació de Vardel.");
    bool llegida = false;
    QLabel* etiqueta_info = nullptr;
};

bool fallida(const LecturaXarxa& l) {
    return l.error.has_value() && l.dades.empty();
}

QString text_tipus(const AdaptadorXarxa& a) {
    if (es_adaptador_virtual_xarxa(a)) return QStringLiteral("Virtual / sistema");
    if (!a.physical_media_type.isEmpty()) return a.physical_media_type;
    if (!a.media_type.isEmpty()) return a.media_type;
    return QStringLiteral("Físic");
}

std::vector<ValorTargeta> targetes_de(const ResumXarxa& r) {
    std::vector<ValorTargeta> v;
    v.push_back({QString::number(r.actius),
                 QStringLiteral("%1 adaptadors detectats · %2 físics").arg(r.total).arg(r.fisics)});
    if (!r.principal) {
        v.push_back({QStringLiteral("—"), QStringLiteral("Vardel no veu cap adaptador físic actiu amb passarel·la.")});
        v.push_back({QStringLiteral("—"), QString()});
        v.push_back({QStringLiteral("—"), QString()});
        return v;
    }
    const AdaptadorXarxa& p = *r.principal;
    v.push_back({o_guio(p.name), !p.profile.isEmpty() ? p.profile : p.description});
    v.push_back({o_guio(p.ipv4), QStringLiteral("DNS: ") + o_guio(p.dns)});
    v.push_back({o_guio(p.gateway), QStringLiteral("Velocitat: ") + o_guio(p.link_speed)});
    return v;
}

// Up first; among them and among the rest, physical before virtual; then by name.
std::vector<std::size_t> ordre_files(const std::vector<AdaptadorXarxa>& a) {
    std::vector<std::size_t> ordre(a.size());
    for (std::size_t i = 0; i < ordre.size(); ++i) ordre[i] = i;
    std::stable_sort(ordre.begin(), ordre.end(), [&](std::size_t x, std::size_t y) {
        const bool ux = es_adaptador_actiu(a[x]), uy = es_adaptador_actiu(a[y]);
        if (ux != uy) return ux;
        const bool vx = es_adaptador_virtual_xarxa(a[x]), vy = es_adaptador_virtual_xarxa(a[y]);
        if (vx != vy) return !vx;
        return a[x].name.toLower() < a[y].name.toLower();
    });
    return ordre;
}

const AdaptadorXarxa* adaptador(const LecturaXarxa& l, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= l.dades.size()) return nullptr;
    return &l.dades[static_cast<std::size_t>(i)];
}

DetallModul detall_adaptador(const AdaptadorXarxa& a) {
    const auto [label, explicacio] = criteri_xarxa_vardel(a);
    DetallModul dm;
    dm.titol = QStringLiteral("Vardel - Detall de xarxa");
    dm.capcalera = QStringLiteral("DETALL DE XARXA — NOMÉS LECTURA");
    dm.mida = {850, 590};
    dm.mida_minima = {650, 450};
    dm.linies = LiniesDetall()
                    .camp(QStringLiteral("CRITERI VARDEL"), label)
                    .camp(QStringLiteral("EXPLICACIÓ"), explicacio)
                    .buida()
                    .camp(QStringLiteral("ADAPTADOR"), a.name)
                    .camp(QStringLiteral("DESCRIPCIÓ"), a.description)
                    .camp(QStringLiteral("ESTAT"), a.status)
                    .camp(QStringLiteral("FÍSIC"), a.hardware ? QStringLiteral("Sí") : QStringLiteral("No"))
                    .camp(QStringLiteral("TIPUS"), text_tipus(a))
                    .camp(QStringLiteral("VELOCITAT D'ENLLAÇ"), a.link_speed)
                    .camp(QStringLiteral("MAC"), a.mac)
                    .camp(QStringLiteral("ÍNDEX"), a.if_index != 0 ? QString::number(a.if_index) : QString())
                    .buida()
                    .camp(QStringLiteral("IPv4"), a.ipv4)
                    .camp(QStringLiteral("IPv6"), a.ipv6)
                    .camp(QStringLiteral("PASSAREL·LA IPv4"), a.gateway)
                    .camp(QStringLiteral("DNS IPv4"), a.dns)
                    .buida()
                    .camp(QStringLiteral("PERFIL"), a.profile)
                    .camp(QStringLiteral("CATEGORIA"), a.category)
                    .camp(QStringLiteral("CONNECTIVITAT IPv4 SEGONS WINDOWS"), a.ipv4_connectivity)
                    .camp(QStringLiteral("CONNECTIVITAT IPv6 SEGONS WINDOWS"), a.ipv6_connectivity)
                    .tancament(QStringLiteral(
                        "Vardel pot fer una prova de connexió separada (PC → router → DNS → Internet), però des "
                        "d’aquest detall no canvia DNS, no reinicia adaptadors i no modifica la xarxa."))
                    .linies();
    return dm;
}

}  // namespace

void obrir_xarxa_windows(QWidget* parent) {
    auto estat = std::make_shared<EstatXarxa>();
    DescripcioModul<LecturaXarxa> d;
    d.titol = QStringLiteral("Vardel - Xarxa i connexions");
    d.titol_error = QStringLiteral("Vardel - Xarxa");
    d.capcalera = QStringLiteral("XARXA I CONNEXIONS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix adaptadors, IPv4, passarel·la, DNS, perfil i velocitat d'enllaç. En aquesta pantalla no "
        "prova ni modifica cap connexió.");
    d.mida = {1320, 760};
    d.mida_minima = {1000, 600};
    d.nom_fil = QStringLiteral("VardelXarxa");
    d.text_lectura = QStringLiteral("Llegint la configuració de xarxa de Windows...");
    d.targetes = {QStringLiteral("ADAPTADORS ACTIUS"), QStringLiteral("CONNEXIÓ PRINCIPAL"),
                  QStringLiteral("IPv4 PRINCIPAL"), QStringLiteral("PASSAREL·LA")};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 125, Alineacio::Centre},
                  {QStringLiteral("nom"), QStringLiteral("Adaptador"), 200, Alineacio::Esquerra},
                  {QStringLiteral("estat"), QStringLiteral("Estat"), 80, Alineacio::Centre},
                  {QStringLiteral("tipus"), QStringLiteral("Tipus"), 135, Alineacio::Centre},
                  {QStringLiteral("velocitat"), QStringLiteral("Velocitat"), 110, Alineacio::Centre},
                  {QStringLiteral("ipv4"), QStringLiteral("IPv4"), 150, Alineacio::Esquerra},
                  {QStringLiteral("gateway"), QStringLiteral("Passarel·la"), 130, Alineacio::Esquerra},
                  {QStringLiteral("dns"), QStringLiteral("DNS"), 190, Alineacio::Esquerra},
                  {QStringLiteral("perfil"), QStringLiteral("Perfil"), 160, Alineacio::Esquerra},
                  {QStringLiteral("categoria"), QStringLiteral("Categoria"), 100, Alineacio::Centre}};
    d.text_seleccio_inicial = QStringLiteral("Vardel encara no ha llegit la xarxa.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer un adaptador.");
    d.botons = {{QStringLiteral("Prova de connexió"),
                 [estat](FinestraModul& f) { obrir_prova_connexio_vardel(&f, estat->principal); }}};
    d.llegir = &llegir_xarxa_windows;
    d.construir = [estat](FinestraModul& f) {
        estat->etiqueta_info = etiqueta_vardel(estat->info, QStringLiteral("CardSmall.TLabel"), &f);
        estat->etiqueta_info->setObjectName(QStringLiteral("info_xarxa"));
        estat->etiqueta_info->setWordWrap(true);
        f.zona_extra()->addWidget(estat->etiqueta_info);
    };
    d.valors_targetes = [estat](const LecturaXarxa& l) {
        if (fallida(l)) {
            estat->principal.reset();
            return estat->targetes;
        }
        const ResumXarxa r = resum_xarxa_vardel(l.dades);
        estat->principal = r.principal;
        estat->targetes = targetes_de(r);
        estat->llegida = true;
        if (r.principal) {
            const auto [label, explicacio] = criteri_xarxa_vardel(*r.principal);
            estat->info = QStringLiteral("Connexió principal: %1 · %2 · %3").arg(r.principal->name, label, explicacio);
        } else {
            estat->info = QStringLiteral("Vardel no ha trobat una connexió física principal amb IPv4 i passarel·la.");
        }
        return estat->targetes;
    };
    d.files = [](const LecturaXarxa& l, const QStringList&) {
        std::vector<FilaTaula> sortida;
        for (const std::size_t i : ordre_files(l.dades)) {
            const AdaptadorXarxa& a = l.dades[i];
            FilaTaula f;
            f.valors = {criteri_xarxa_vardel(a).first, o_guio(a.name),     o_guio(a.status),
                        text_tipus(a),                 o_guio(a.link_speed), o_guio(a.ipv4),
                        o_guio(a.gateway),             o_guio(a.dns),      o_guio(a.profile),
                        o_guio(a.category)};
            f.registre = static_cast<int>(i);
            sortida.push_back(std::move(f));
        }
        return sortida;
    };
    d.en_pintat = [estat](FinestraModul& f) {
        if (estat->etiqueta_info) estat->etiqueta_info->setText(estat->info);
        // Under an empty table the line says what the status line says, not "not read yet".
        if (fallida(f.resultat<LecturaXarxa>()))
            f.etiqueta_seleccio()->setText(QStringLiteral("No s'ha pogut llegir la xarxa; el motiu és a la línia d'estat."));
        else if (estat->llegida)
            f.etiqueta_seleccio()->setText(QStringLiteral("Selecciona una línia per veure què significa."));
    };
    d.estat_final = [](const LecturaXarxa& l) {
        if (fallida(l)) return QStringLiteral("No s'ha pogut llegir la xarxa.");
        const ResumXarxa r = resum_xarxa_vardel(l.dades);
        QString text = QStringLiteral("%1 adaptadors detectats · %2 actius · només lectura.").arg(r.total).arg(r.actius);
        if (l.error) text += QStringLiteral(" ") + *l.error;
        return text;
    };
    d.error_lectura = [](const LecturaXarxa& l) { return fallida(l) ? l.error : std::nullopt; };
    d.text_seleccio = [](const LecturaXarxa& l, int i) {
        const AdaptadorXarxa* a = adaptador(l, i);
        if (a == nullptr) return QString();
        const auto [label, explicacio] = criteri_xarxa_vardel(*a);
        return QStringLiteral("%1 · %2 · %3").arg(a->name, label, explicacio);
    };
    d.detall = [](const LecturaXarxa& l, int i) -> std::optional<DetallModul> {
        const AdaptadorXarxa* a = adaptador(l, i);
        if (a == nullptr) return std::nullopt;
        return detall_adaptador(*a);
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
