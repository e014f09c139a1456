#include "comu/finestra_modul.h"
#include "comu/linies_detall.h"
#include "comu/parts_lectura.h"
#include "comu/valors.h"
#include "netsec/activacio_windows.h"
#include "netsec/informe_modul.h"
#include "netsec/obridors.h"

namespace vardel {

namespace {

const ActivacioWindows* principal(const LecturaActivacio& l) {
    for (const ActivacioWindows& a : l.products) {
        if (a.status == 1) return &a;
    }
    return l.products.empty() ? nullptr : &l.products.front();
}

const ActivacioWindows* registre(const LecturaActivacio& l, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= l.products.size()) return nullptr;
    return &l.products[static_cast<std::size_t>(i)];
}

// An answer Vardel could not read is no finished reading: the status line says what is missing,
// as it does for a question that failed. A reason both questions share is said once.
QStringList errors_lectura(const LecturaActivacio& l) {
    static const PartsLectura parts{{{QStringLiteral("slmgr /xpr"), QStringLiteral("la caducitat (slmgr /xpr)")},
                                     {QStringLiteral("slmgr /dli"), QStringLiteral("la llicència (slmgr /dli)")}},
                                    {}};
    QStringList errors;
    for (const QString& e : l.errors) {
        if (!e.trimmed().isEmpty()) errors << e;
    }
    errors = motius_per_parts(errors, parts);
    const ActivacioWindows* a = principal(l);
    if (errors.isEmpty() && a != nullptr && !a->status)
        errors << (a->raw.trimmed().isEmpty()
                       ? QStringLiteral("Windows no ha retornat cap estat d'activació.")
                       : QStringLiteral("Vardel no ha pogut interpretar l'estat d'activació que ha retornat Windows."));
    return errors;
}

std::vector<ValorTargeta> valors_targetes(const LecturaActivacio& l) {
    const ActivacioWindows* a = principal(l);
    if (a == nullptr)
        return {{QStringLiteral("—"), QStringLiteral("cap producte llegit")}, {QStringLiteral("—"), {}},
                {QStringLiteral("—"), {}}};
    return {{o_guio(a->status_text), a->criterion},
            {o_guio(a->name), a->description},
            {a->partial_key.isEmpty() ? QStringLiteral("—") : QStringLiteral("•••••-") + a->partial_key,
             QStringLiteral("només els últims 5 caràcters")}};
}

std::vector<FilaTaula> files(const LecturaActivacio& l, const QStringList&) {
    std::vector<FilaTaula> sortida;
    for (const ActivacioWindows& a : l.products) {
        FilaTaula f;
        f.valors = {o_guio(a.criterion), o_guio(a.status_text),  o_guio(a.name),
                    o_guio(a.description), o_guio(a.partial_key), QStringLiteral("—")};
        sortida.push_back(std::move(f));
    }
    return sortida;
}

std::optional<DetallModul> detall(const LecturaActivacio& l, int i) {
    const ActivacioWindows* a = registre(l, i);
    if (a == nullptr) return std::nullopt;
    DetallModul d;
    d.titol = QStringLiteral("Vardel - Detall activació");
    d.capcalera = QStringLiteral("DETALL D'ACTIVACIÓ — NOMÉS LECTURA");
    d.mida = {920, 580};
    LiniesDetall linies;
    linies.camp(QStringLiteral("CRITERI VARDEL"), a->criterion)
        .camp(QStringLiteral("ESTAT"), a->status_text)
        .buida()
        .camp(QStringLiteral("SISTEMA INSTAL·LAT"), a->name)
        .camp(QStringLiteral("DESCRIPCIÓ"), a->description)
        .camp(QStringLiteral("ETIQUETA INTERNA DE WINDOWS"),
              a->registry_product_name.isEmpty() ? a->name : a->registry_product_name)
        .camp(QStringLiteral("CLAU PARCIAL"), a->partial_key)
        .camp(QStringLiteral("PERÍODE DE GRÀCIA"), QString())
        .camp(QStringLiteral("ID DE LLICÈNCIA"), QString())
        .buida()
        .linia(QStringLiteral("FONT DE LA LECTURA: slmgr.vbs /xpr + /dli i registre local de Windows."))
        .buida()
        .linia(QStringLiteral("RESPOSTA DE WINDOWS:"));
    if (a->raw.isEmpty()) {
        linies.linia(QStringLiteral("(Windows no ha retornat text; Vardel no inventa l'estat.)"));
    } else {
        for (const QString& linia : a->raw.split(u'\n')) linies.linia(linia);
    }
    linies.tancament(
        QStringLiteral("Vardel només ha llegit la informació local de llicència. No ha activat ni canviat cap clau."));
    d.linies = linies.linies();
    return d;
}

}  // namespace

void obrir_activacio_windows(QWidget* parent) {
    DescripcioModul<LecturaActivacio> d;
    d.titol = QStringLiteral("Vardel - Activació Windows");
    d.capcalera = QStringLiteral("ACTIVACIÓ DE WINDOWS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix l'estat de llicència que Windows informa. No activa Windows, no canvia claus i només "
        "mostra els últims 5 caràcters de la clau parcial.");
    d.mida = {1280, 720};
    d.mida_minima = {900, 560};
    d.nom_fil = QStringLiteral("VardelActivacioWindows");
    d.text_lectura = QStringLiteral("Llegint l'estat d'activació...");
    d.targetes = {QStringLiteral("ESTAT"), QStringLiteral("WINDOWS"), QStringLiteral("CLAU PARCIAL")};
    // These six identifiers are how the colour rule knows an activation table.
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 125, Alineacio::Centre},
                  {QStringLiteral("estat"), QStringLiteral("Estat"), 160, Alineacio::Centre},
                  {QStringLiteral("producte"), QStringLiteral("Producte"), 300, Alineacio::Esquerra},
                  {QStringLiteral("descripcio"), QStringLiteral("Descripció"), 420, Alineacio::Esquerra},
                  {QStringLiteral("clau"), QStringLiteral("Clau parcial"), 120, Alineacio::Centre},
                  {QStringLiteral("gracia"), QStringLiteral("Gràcia"), 120, Alineacio::Centre}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona una entrada de llicència per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una entrada.");
    d.llegir = &llegir_activacio_windows;
    d.valors_targetes = &valors_targetes;
    d.errors = &errors_lectura;
    // slmgr answered neither question and the registry named no edition.
    d.no_ha_llegit_res = [](const LecturaActivacio& l) {
        const ActivacioWindows* a = principal(l);
        return a == nullptr || (!a->status && a->raw.trimmed().isEmpty() && a->registry_product_name.isEmpty());
    };
    d.files = &files;
    d.text_seleccio = [](const LecturaActivacio& l, int i) {
        const ActivacioWindows* a = registre(l, i);
        if (a == nullptr) return QString();
        return o_guio(a->status_text) + QStringLiteral(" · ") + o_guio(a->name);
    };
    d.detall = &detall;
    d.construir = [](FinestraModul& f) { limitar_textos_targetes(f, 340, true); };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
