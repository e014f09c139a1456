/*
 * Carries out acts on a user's file so that they reach the object checked earlier and not whatever
 * has taken its name since. Each act makes its own CamiRetingut, has retenir_comprovat hold the
 * folders and compare identities, and acts through that same held path. The folders are let go
 * when the local object ends, after the act. The platform header chosen below supplies the data
 * behind d_ and the deletion step.
 */
#include "plataforma/cami_retingut.h"

#if defined(_WIN32)
#include "plataforma/cami_retingut_win.h"
#else
#include "plataforma/cami_retingut_posix.h"
#endif

namespace vardel::plataforma {

CamiRetingut::CamiRetingut() : d_(std::make_unique<Dades>()) {}
// Defaulted here and not in the header, because unique_ptr needs the complete Dades to destroy it.
CamiRetingut::~CamiRetingut() = default;
// The source is left with a null d_: retingut() then answers false, but the other accessors must
// not be called on it.
CamiRetingut::CamiRetingut(CamiRetingut&&) noexcept = default;
CamiRetingut& CamiRetingut::operator=(CamiRetingut&&) noexcept = default;

// Both parts are required: a path counts as held once its folders are open and its last name is
// stored. A new object has neither, and a moved-from one stops at the null test.
bool CamiRetingut::retingut() const {
    return d_ && !d_->nom.empty() && !d_->carpetes.empty();
}

// A reference into d_, so copy the text if it must outlive this object or a later obrir.
const std::string& CamiRetingut::ruta() const {
    return d_->ruta;
}

const std::string& CamiRetingut::carpeta() const {
    return d_->carpeta;
}

const std::string& CamiRetingut::nom() const {
    return d_->nom;
}

const CamiRetingut::Dades& CamiRetingut::dades() const {
    return *d_;
}

std::string text_cami_amb_enllac(const std::string& ruta, const std::string& enllac) {
    return "La carpeta " + enllac + ", del camí de " + ruta +
           ", és un enllaç, una unió o un punt de muntatge que porta a un altre lloc. Vardel no hi actua, "
           "perquè qualsevol programa del teu usuari pot fer-la apuntar a una carpeta que només poden tocar "
           "els administradors.";
}

std::string text_objecte_canviat() {
    return "El fitxer ja no és el que Vardel ha comprovat: continua al seu lloc.";
}

std::string text_enviat_un_altre(const std::string& carpeta, const std::string& nom) {
    return "Un altre fitxer havia pres el nom del fitxer comprovat i és el que ha anat a la Paperera; el "
           "comprovat continua a " +
           carpeta + " amb el nom " + nom + ".";
}

// The three hooks do nothing unless overridden; retenir_comprovat calls them in this order.
void ActesFitxers::abans_de_retenir(const std::string&) const {}
void ActesFitxers::abans_de_comprovar(const std::string&) const {}
void ActesFitxers::abans_de_l_acte(const std::string&) const {}

namespace {

ErrorCami error_canviat() {
    ErrorCami e;
    e.canviat = true;
    e.text = text_objecte_canviat();
    return e;
}

}  // namespace

std::optional<ErrorCami> ActesFitxers::reanomenar(const std::string& ruta, const std::string& nou,
                                                  const IdentitatObjecte& comprovada, bool& existeix) const {
    existeix = false;
    // Both separators are refused on every platform, so "a/b" and "a\b" fail alike, before the
    // path is touched. The rename therefore stays within the held folder.
    if (nou.empty() || nou == "." || nou == ".." || nou.find_first_of("/\\") != std::string::npos) {
        ErrorCami e;
        e.text = "el nom nou no és un nom de fitxer: " + nou;
        return e;
    }
    CamiRetingut cami;
    if (auto e = retenir_comprovat(ruta, comprovada, cami, true)) return e;
    return cami.reanomenar_objecte(nou, comprovada, existeix);
}

// The order matters: folders first, then identity, then comparison. An identity read before the
// folders were held could belong to an object reached through another folder. `cami` belongs to
// the caller, so what is held outlasts this call and covers the act.
std::optional<ErrorCami> ActesFitxers::retenir_comprovat(const std::string& ruta,
                                                         const IdentitatObjecte& comprovada,
                                                         CamiRetingut& cami, bool retenir) const {
    abans_de_retenir(ruta);
    if (auto e = cami.obrir(ruta)) return e;
    abans_de_comprovar(ruta);
    ErrorCami error;
    const auto ara = retenir ? cami.retenir_objecte(error) : cami.identitat(error);
    if (!ara) return error;
    // Volume and file number must both match; the same name with a new file number counts as
    // another object.
    if (*ara != comprovada) return error_canviat();
    abans_de_l_acte(ruta);
    return std::nullopt;
}

ResultatPaperera ActesFitxers::enviar_a_paperera(const std::string& ruta,
                                                 const IdentitatObjecte& comprovada) const {
    const Paperera& paperera = Paperera::actual();
    if (!paperera.te_paperera(ruta)) return {EstatPaperera::SensePaperera, 0, {}};
    CamiRetingut cami;
    // Held from here (on Windows) until the shell takes the item: what is checked is what goes.
    if (auto e = retenir_comprovat(ruta, comprovada, cami, true))
        return {EstatPaperera::Fallat, e->codi, e->text};
    ResultatPaperera r = paperera.enviar(cami, comprovada);
    // Let go whatever the result, and before the folder is examined below.
    cami.deixar_objecte();
    // The shell parses the path again once the file is let go of: what it sent must not be
    // another file put at the name while the checked one was renamed aside in the folder.
    if (r.estat == EstatPaperera::Enviat) {
        // With "a.txt" checked, finding its identity under "b.txt" means the bin received
        // something else, so the success is turned into a failure naming "b.txt".
        if (const auto on = cami.nom_a_la_carpeta(comprovada); on && *on != cami.nom())
            return {EstatPaperera::Fallat, 0, text_enviat_un_altre(cami.carpeta(), *on)};
    }
    // Judged in the folder still held, never by the path again.
    if (r.estat == EstatPaperera::Enviat && cami.hi_ha_res()) {
        ErrorCami ara_error;
        const auto despres = cami.identitat(ara_error);
        // An identity that cannot be read counts as still there, so doubt is reported as
        // remaining. A different object now at the name gives false.
        r.roman = !despres || *despres == comprovada;
    }
    return r;
}

std::optional<ErrorCami> ActesFitxers::esborrar_fitxer(const std::string& ruta,
                                                       const IdentitatObjecte& comprovada) const {
    CamiRetingut cami;
    if (auto e = retenir_comprovat(ruta, comprovada, cami, false)) {
        // identitat also sets `canviat` for an object that is neither file nor folder, with a text
        // of its own; both cases end with this one message.
        if (e->canviat) e->text = "El fitxer ja no és el que Vardel ha comprovat: continua al seu lloc.";
        return e;
    }
    return esborrar_nom_retingut(cami, comprovada);
}

}  // namespace vardel::plataforma
