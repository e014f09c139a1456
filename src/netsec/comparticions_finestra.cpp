#include "comu/finestra_modul.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "netsec/comparticions.h"
#include "netsec/obridors.h"

namespace vardel {

namespace {

// A share hidden only by its "$" is still the user's; saying so keeps it from passing for
// one of Windows' own.
QString amb_oculta(QString text, const ComparticioWindows& c) {
    if (c.hidden && !c.special) text += QStringLiteral(" · oculta ($)");
    return text;
}

QString tipus_columna(const ComparticioWindows& c) {
    if (c.special) return QStringLiteral("Sistema");
    return amb_oculta(_comparticio_es_impressio(c) ? QStringLiteral("Impressió") : QStringLiteral("Usuari"), c);
}

QString tipus_detall(const ComparticioWindows& c) {
    if (c.special) return QStringLiteral("Sistema / especial");
    return amb_oculta(
        _comparticio_es_impressio(c) ? QStringLiteral("Impressió") : QStringLiteral("Compartició creada"), c);
}

bool mostrada(const ComparticioWindows& c, const QString& filtre) {
    if (filtre == u"USUARI") return !c.special;
    if (filtre == u"SISTEMA") return c.special;
    if (filtre == u"AMB USUARIS") return c.current_users > 0;
    return true;
}

// A reading that failed without giving a single row has no count.
bool llegida(const LecturaComparticions& l) {
    return !l.shares.empty() || l.errors.isEmpty();
}

std::vector<ValorTargeta> valors_targetes(const LecturaComparticions& l) {
    if (!llegida(l)) return std::vector<ValorTargeta>(4, targeta_no_llegida());
    long long especials = 0;
    long long usuaris = 0;
    for (const ComparticioWindows& c : l.shares) {
        if (c.special) ++especials;
        usuaris += c.current_users;
    }
    const auto total = static_cast<long long>(l.shares.size());
    return {{QString::number(total), QStringLiteral("recursos compartits")},
            {QString::number(total - especials), QStringLiteral("no són comparticions especials")},
            {QString::number(especials), QStringLiteral("administratives / internes")},
            {QString::number(usuaris), QStringLiteral("sessions informades ara")}};
}

std::vector<FilaTaula> files(const LecturaComparticions& l, const QStringList& triats) {
    const QString filtre = triats.value(0);
    std::vector<FilaTaula> sortida;
    for (std::size_t i = 0; i < l.shares.size(); ++i) {
        const ComparticioWindows& c = l.shares[i];
        if (!mostrada(c, filtre)) continue;
        FilaTaula f;
        f.valors = {o_guio(c.criterion),  o_guio(c.name),      o_guio(c.path),
                    QString::number(c.current_users), tipus_columna(c), o_guio(c.description)};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

}  // namespace

void obrir_comparticions_windows(QWidget* parent) {
    DescripcioModul<LecturaComparticions> d;
    d.titol = QStringLiteral("Vardel - Comparticions");
    d.capcalera = QStringLiteral("CARPETES I RECURSOS COMPARTITS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel mostra què comparteix Windows a la xarxa local. No crea, elimina ni canvia permisos de cap "
        "compartició.");
    d.mida = {1380, 780};
    d.mida_minima = {1000, 620};
    d.nom_fil = QStringLiteral("VardelComparticions");
    d.text_lectura = QStringLiteral("Llegint recursos compartits...");
    d.targetes = {QStringLiteral("COMPARTICIONS"), QStringLiteral("CREADES / USUARI"), QStringLiteral("SISTEMA"),
                  QStringLiteral("USUARIS CONNECTATS")};
    d.controls = {{QStringLiteral("Filtre:"),
                   {QStringLiteral("TOTES"), QStringLiteral("USUARI"), QStringLiteral("SISTEMA"),
                    QStringLiteral("AMB USUARIS")},
                   0}};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, Alineacio::Centre},
                  {QStringLiteral("nom"), QStringLiteral("Nom"), 180, Alineacio::Esquerra},
                  {QStringLiteral("ruta"), QStringLiteral("Ruta"), 430, Alineacio::Esquerra},
                  {QStringLiteral("usuaris"), QStringLiteral("Usuaris ara"), 120, Alineacio::Centre},
                  {QStringLiteral("tipus"), QStringLiteral("Tipus"), 150, Alineacio::Esquerra},
                  {QStringLiteral("descripcio"), QStringLiteral("Descripció"), 430, Alineacio::Esquerra}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona una compartició per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una compartició.");
    d.llegir = &llegir_comparticions_windows;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.llista_llegida = [](const LecturaComparticions& l, const QStringList&) { return llegida(l); };
    d.no_ha_llegit_res = [](const LecturaComparticions& l) { return !llegida(l); };
    d.construir = [](FinestraModul& f) {
        f.etiqueta_controls()->setText(
            QStringLiteral("C$, ADMIN$ i IPC$ són comparticions internes habituals de Windows."));
    };
    d.en_pintat = [](FinestraModul& f) {
        const auto& l = f.resultat<LecturaComparticions>();
        f.etiqueta_controls()->setText(
            QStringLiteral("%1 mostrades de %2 · les comparticions acabades en $ solen ser internes de Windows.")
                .arg(f.taula()->nombre_files())
                .arg(l.shares.size()));
    };
    d.text_acabat = [](const LecturaComparticions& l) {
        return QStringLiteral("%1 compartició(ns).").arg(l.shares.size());
    };
    d.text_seleccio = [](const LecturaComparticions& l, int i) {
        if (i < 0 || static_cast<std::size_t>(i) >= l.shares.size()) return QString();
        const ComparticioWindows& c = l.shares[static_cast<std::size_t>(i)];
        return QStringLiteral("%1 · %2 · %3 usuari(s)")
            .arg(o_guio(c.name), c.path.isEmpty() ? QStringLiteral("sense ruta") : c.path)
            .arg(c.current_users);
    };
    d.detall = [](const LecturaComparticions& l, int i) -> std::optional<DetallModul> {
        if (i < 0 || static_cast<std::size_t>(i) >= l.shares.size()) return std::nullopt;
        const ComparticioWindows& c = l.shares[static_cast<std::size_t>(i)];
        DetallModul dm;
        dm.titol = QStringLiteral("Vardel - Detall compartició");
        dm.capcalera = QStringLiteral("DETALL DE COMPARTICIÓ — NOMÉS LECTURA");
        dm.mida = {900, 560};
        dm.linies = LiniesDetall()
                        .criteri(c.criterion)
                        .camp(QStringLiteral("NOM"), c.name)
                        .camp(QStringLiteral("RUTA"), c.path)
                        .camp(QStringLiteral("TIPUS"), tipus_detall(c))
                        .camp(QStringLiteral("USUARIS CONNECTATS ARA"), QString::number(c.current_users))
                        .camp(QStringLiteral("TIPUS WINDOWS"), c.type)
                        .camp(QStringLiteral("DESCRIPCIÓ"), c.description)
                        .tancament(QStringLiteral(
                            "Vardel no ha creat, eliminat ni modificat permisos de cap compartició."))
                        .linies();
        return dm;
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
