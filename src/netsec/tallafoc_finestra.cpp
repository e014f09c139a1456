#include <QLabel>

#include "comu/finestra_modul.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "netsec/obridors.h"
#include "netsec/tallafoc.h"

namespace vardel {

namespace {

bool mostrada(const ReglaTallafoc& r, const QString& filtre) {
    if (filtre == u"TOTES") return true;
    if (filtre == u"ENTRADA") return r.direction == u"Inbound";
    if (filtre == u"SORTIDA") return r.direction == u"Outbound";
    if (filtre == u"PERMETRE") return r.action == u"Allow";
    if (filtre == u"BLOQUEJAR") return r.action == u"Block";
    if (filtre == u"DESACTIVADES") return !r.enabled;
    return r.enabled;
}

// A reading that failed without giving a single row has no count.
bool llegida(const LecturaReglesTallafoc& l) {
    return !l.rules.empty() || l.errors.isEmpty();
}

std::vector<ValorTargeta> valors_targetes(const LecturaReglesTallafoc& l) {
    if (!llegida(l)) return std::vector<ValorTargeta>(4, targeta_no_llegida());
    long long actives = 0;
    long long permeten = 0;
    long long bloquegen = 0;
    for (const ReglaTallafoc& r : l.rules) {
        if (!r.enabled) continue;
        ++actives;
        if (r.action == u"Allow") ++permeten;
        if (r.action == u"Block") ++bloquegen;
    }
    return {{text_recompte_regles(static_cast<long long>(l.rules.size()), l),
             QStringLiteral("carregades de l'ActiveStore")},
            {text_recompte_regles(actives, l), QStringLiteral("habilitades")},
            {text_recompte_regles(permeten, l), QStringLiteral("regles actives que permeten")},
            {text_recompte_regles(bloquegen, l), QStringLiteral("regles actives que bloquegen")}};
}

std::vector<FilaTaula> files(const LecturaReglesTallafoc& l, const QStringList& triats) {
    const QString filtre = triats.value(0);
    std::vector<FilaTaula> sortida;
    for (std::size_t i = 0; i < l.rules.size(); ++i) {
        const ReglaTallafoc& r = l.rules[i];
        if (!mostrada(r, filtre)) continue;
        FilaTaula f;
        f.valors = {o_guio(r.criterion),
                    o_guio(r.name),
                    o_guio(r.group),
                    si_no(r.enabled),
                    _firewall_direction_cat(r.direction),
                    _format_firewall_action(r.action),
                    o_guio(r.profile),
                    o_guio(r.status)};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

}  // namespace

void obrir_regles_tallafoc(QWidget* parent) {
    DescripcioModul<LecturaReglesTallafoc> d;
    d.titol = QStringLiteral("Vardel - Regles tallafoc");
    d.capcalera = QStringLiteral("REGLES DEL TALLAFOC — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel mostra les regles actives que Windows Firewall té carregades. No crea, elimina, habilita ni "
        "bloqueja cap regla.");
    d.mida = {1500, 830};
    d.mida_minima = {1080, 640};
    d.nom_fil = QStringLiteral("VardelReglesTallafoc");
    d.text_lectura = QStringLiteral("Llegint regles del tallafoc...");
    d.targetes = {QStringLiteral("REGLES"), QStringLiteral("ACTIVES"), QStringLiteral("PERMETRE"),
                  QStringLiteral("BLOQUEJAR")};
    d.controls = {{QStringLiteral("Filtre:"),
                   {QStringLiteral("ACTIVES"), QStringLiteral("TOTES"), QStringLiteral("ENTRADA"),
                    QStringLiteral("SORTIDA"), QStringLiteral("PERMETRE"), QStringLiteral("BLOQUEJAR"),
                    QStringLiteral("DESACTIVADES")},
                   0}};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 125, Alineacio::Centre},
                  {QStringLiteral("nom"), QStringLiteral("Regla"), 380, Alineacio::Esquerra},
                  {QStringLiteral("grup"), QStringLiteral("Grup"), 270, Alineacio::Esquerra},
                  {QStringLiteral("activa"), QStringLiteral("Activa"), 90, Alineacio::Centre},
                  {QStringLiteral("direccio"), QStringLiteral("Direcció"), 110, Alineacio::Centre},
                  {QStringLiteral("accio"), QStringLiteral("Acció"), 120, Alineacio::Centre},
                  {QStringLiteral("perfil"), QStringLiteral("Perfil"), 160, Alineacio::Centre},
                  {QStringLiteral("estat"), QStringLiteral("Estat"), 130, Alineacio::Centre}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona una regla per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una regla.");
    d.llegir = &llegir_regles_tallafoc_windows;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.llista_llegida = [](const LecturaReglesTallafoc& l, const QStringList&) { return llegida(l); };
    d.no_ha_llegit_res = [](const LecturaReglesTallafoc& l) { return !llegida(l); };
    d.construir = [](FinestraModul& f) {
        f.etiqueta_controls()->setText(QStringLiteral("Una regla de bloqueig és una protecció, no un error."));
    };
    d.en_pintat = [](FinestraModul& f) {
        const auto& l = f.resultat<LecturaReglesTallafoc>();
        f.etiqueta_controls()->setText(
            QStringLiteral("%1 mostrades de %2 · una regla de bloqueig és una protecció, no una avaria.")
                .arg(f.taula()->nombre_files())
                .arg(text_recompte_regles(static_cast<long long>(l.rules.size()), l)));
    };
    d.text_acabat = [](const LecturaReglesTallafoc& l) {
        return text_recompte_regles(static_cast<long long>(l.rules.size()), l) + QStringLiteral(" regla(es).");
    };
    d.text_seleccio = [](const LecturaReglesTallafoc& l, int i) {
        if (i < 0 || static_cast<std::size_t>(i) >= l.rules.size()) return QString();
        const ReglaTallafoc& r = l.rules[static_cast<std::size_t>(i)];
        return QStringLiteral("%1 · %2 · %3")
            .arg(o_guio(r.name), _firewall_direction_cat(r.direction), _format_firewall_action(r.action));
    };
    d.detall = [](const LecturaReglesTallafoc& l, int i) -> std::optional<DetallModul> {
        if (i < 0 || static_cast<std::size_t>(i) >= l.rules.size()) return std::nullopt;
        const ReglaTallafoc& r = l.rules[static_cast<std::size_t>(i)];
        DetallModul dm;
        dm.titol = QStringLiteral("Vardel - Detall regla tallafoc");
        dm.capcalera = QStringLiteral("DETALL DE REGLA DEL TALLAFOC — NOMÉS LECTURA");
        dm.mida = {980, 620};
        dm.linies = LiniesDetall()
                        .criteri(r.criterion)
                        .camp(QStringLiteral("NOM"), r.name)
                        .camp(QStringLiteral("GRUP"), r.group)
                        .camp(QStringLiteral("ACTIVA"), si_no(r.enabled))
                        .camp(QStringLiteral("DIRECCIÓ"), _firewall_direction_cat(r.direction))
                        .camp(QStringLiteral("ACCIÓ"), _format_firewall_action(r.action))
                        .camp(QStringLiteral("PERFIL"), r.profile)
                        .camp(QStringLiteral("ESTAT"), r.status)
                        .buida()
                        .camp(QStringLiteral("DESCRIPCIÓ"), r.description)
                        .tancament(QStringLiteral("Vardel no ha canviat cap regla del tallafoc."))
                        .linies();
        return dm;
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
