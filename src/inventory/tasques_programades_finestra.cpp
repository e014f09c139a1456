#include <QLabel>
#include <algorithm>

#include "comu/finestra_modul.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "inventory/obridors.h"
#include "inventory/tasques_programades.h"

namespace vardel {

namespace {

bool en_marxa(const TascaProgramada& t) {
    return t.state.compare(QLatin1StringView("Running"), Qt::CaseInsensitive) == 0;
}

bool mostrada(const TascaProgramada& t, const QString& filtre) {
    if (filtre == QLatin1StringView("EN MARXA")) return en_marxa(t);
    if (filtre == QLatin1StringView("DESACTIVADES")) return !t.enabled;
    if (filtre == QLatin1StringView("MICROSOFT")) return t.microsoft;
    if (filtre == QLatin1StringView("DE TERCERS")) return !t.microsoft;
    return true;
}

// A reading that failed without giving a single row has no count.
bool llegida(const LecturaTasquesProgramades& l) {
    return !l.tasks.empty() || l.errors.isEmpty();
}

std::vector<ValorTargeta> valors_targetes(const LecturaTasquesProgramades& l) {
    if (!llegida(l)) return std::vector<ValorTargeta>(5, targeta_no_llegida());
    const auto total = static_cast<long long>(l.tasks.size());
    const auto compta = [&](auto pred) {
        return static_cast<long long>(std::count_if(l.tasks.begin(), l.tasks.end(), pred));
    };
    const long long microsoft = compta([](const TascaProgramada& t) { return t.microsoft; });
    return {{QString::number(total), QStringLiteral("tasques llegides")},
            {QString::number(compta(en_marxa)), QStringLiteral("executant-se ara")},
            {QString::number(microsoft), QStringLiteral("ruta Microsoft")},
            {QString::number(total - microsoft), QStringLiteral("fora de Microsoft")},
            {QString::number(compta([](const TascaProgramada& t) { return !t.enabled; })),
             QStringLiteral("no actives")}};
}

std::vector<FilaTaula> files(const LecturaTasquesProgramades& l, const QStringList& triats) {
    const QString filtre = triats.value(0);
    std::vector<FilaTaula> sortida;
    for (std::size_t i = 0; i < l.tasks.size(); ++i) {
        const TascaProgramada& t = l.tasks[i];
        if (!mostrada(t, filtre)) continue;
        FilaTaula f;
        f.valors = {t.criterion,        o_guio(t.name),
                    o_guio(t.path),     _estat_tasca_cat(t.state),
                    text_moment_tasca(t.last), text_moment_tasca(t.next),
                    _resultat_tasca_vardel(t.last_result), o_guio(t.action)};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

const TascaProgramada* tasca(const LecturaTasquesProgramades& l, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= l.tasks.size()) return nullptr;
    return &l.tasks[static_cast<std::size_t>(i)];
}

}  // namespace

void obrir_tasques_programades_windows(QWidget* parent) {
    DescripcioModul<LecturaTasquesProgramades> d;
    d.titol = QStringLiteral("Vardel - Tasques programades");
    d.capcalera = QStringLiteral("TASQUES PROGRAMADES — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel mostra què pot executar Windows automàticament i quan. No activa, desactiva, executa ni "
        "elimina cap tasca.");
    d.mida = {1500, 840};
    d.mida_minima = {1100, 650};
    d.nom_fil = QStringLiteral("VardelTasques");
    d.text_lectura = QStringLiteral("Llegint tasques programades...");
    d.targetes = {QStringLiteral("TASQUES"), QStringLiteral("EN MARXA"), QStringLiteral("MICROSOFT"),
                  QStringLiteral("DE TERCERS"), QStringLiteral("DESACTIVADES")};
    d.controls = {{QStringLiteral("Filtre:"),
                   {QStringLiteral("TOTES"), QStringLiteral("EN MARXA"), QStringLiteral("DESACTIVADES"),
                    QStringLiteral("MICROSOFT"), QStringLiteral("DE TERCERS")}}};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 120, Alineacio::Centre},
                  {QStringLiteral("nom"), QStringLiteral("Nom"), 250, Alineacio::Esquerra},
                  {QStringLiteral("ruta"), QStringLiteral("Ruta"), 280, Alineacio::Esquerra},
                  {QStringLiteral("estat"), QStringLiteral("Estat"), 100, Alineacio::Centre},
                  {QStringLiteral("ultima"), QStringLiteral("Última"), 160, Alineacio::Esquerra},
                  {QStringLiteral("proxima"), QStringLiteral("Pròxima"), 160, Alineacio::Esquerra},
                  {QStringLiteral("resultat"), QStringLiteral("Resultat"), 100, Alineacio::Centre},
                  {QStringLiteral("accio"), QStringLiteral("Acció"), 520, Alineacio::Esquerra}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona una tasca per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una tasca.");
    d.llegir = &llegir_tasques_programades_windows;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.llista_llegida = [](const LecturaTasquesProgramades& l, const QStringList&) { return llegida(l); };
    d.no_ha_llegit_res = [](const LecturaTasquesProgramades& l) { return !llegida(l); };
    d.construir = [](FinestraModul& f) {
        f.etiqueta_controls()->setText(QStringLiteral("Una tasca desactivada no és una avaria."));
    };
    d.en_pintat = [](FinestraModul& f) {
        f.etiqueta_controls()->setText(
            QStringLiteral("%1 mostrades de %2 · desactivada no vol dir avariada.")
                .arg(f.taula()->files_visibles())
                .arg(f.resultat<LecturaTasquesProgramades>().tasks.size()));
    };
    d.text_acabat = [](const LecturaTasquesProgramades& l) {
        return QStringLiteral("%1 tasca(es).").arg(l.tasks.size());
    };
    d.text_seleccio = [](const LecturaTasquesProgramades& l, int i) {
        const TascaProgramada* t = tasca(l, i);
        if (t == nullptr) return QString();
        return ruta_completa_tasca(*t) + QStringLiteral(" · ") + _estat_tasca_cat(t->state) +
               QStringLiteral(" · ") + _resultat_tasca_vardel(t->last_result);
    };
    d.detall = [](const LecturaTasquesProgramades& l, int i) -> std::optional<DetallModul> {
        const TascaProgramada* t = tasca(l, i);
        if (t == nullptr) return std::nullopt;
        DetallModul dm;
        dm.titol = QStringLiteral("Vardel - Detall tasca");
        dm.capcalera = QStringLiteral("DETALL TASCA PROGRAMADA — NOMÉS LECTURA");
        dm.mida = {1000, 650};
        dm.linies = LiniesDetall()
                        .criteri(t->criterion)
                        .camp(QStringLiteral("NOM"), t->name)
                        .camp(QStringLiteral("RUTA"), t->path)
                        .camp(QStringLiteral("ESTAT"), _estat_tasca_cat(t->state))
                        .si_no(QStringLiteral("ACTIVA"), t->enabled)
                        .si_no(QStringLiteral("OCULTA"), t->hidden)
                        .camp(QStringLiteral("AUTOR"), t->author)
                        .buida()
                        .camp(QStringLiteral("ÚLTIMA EXECUCIÓ"), text_moment_tasca(t->last))
                        .camp(QStringLiteral("PRÒXIMA EXECUCIÓ"), text_moment_tasca(t->next))
                        .camp(QStringLiteral("ÚLTIM RESULTAT"), _resultat_tasca_vardel(t->last_result))
                        .camp(QStringLiteral("CODI ORIGINAL"),
                              t->last_result ? QString::number(*t->last_result) : QString())
                        .buida()
                        .camp(QStringLiteral("ACCIÓ"), t->action)
                        .tancament(QStringLiteral(
                            "Vardel no ha executat, activat, desactivat ni eliminat aquesta tasca."))
                        .linies();
        return dm;
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
