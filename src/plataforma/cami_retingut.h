#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "plataforma/paperera.h"
#include "plataforma/substitucio.h"

namespace vardel::plataforma {

// What tells one file or folder from every other: its volume (Windows' volume serial, st_dev
// elsewhere) and its number there (file id, inode), as Unitats::info_fitxer gives them.
struct IdentitatObjecte {
    std::uint64_t volum = 0;
    std::uint64_t fitxer = 0;
    bool operator==(const IdentitatObjecte&) const = default;
};

// Why a held path or an act on it failed, in Catalan with the system's words.
struct ErrorCami {
    std::string text;
    std::uint32_t codi = 0;
    bool enllac = false;    // a folder of the path is a link, junction or mount point: refused
    bool no_hi_es = false;  // the object, or a folder of its path, is not there
    bool canviat = false;   // the object is not the one checked
};

// Every folder of a path, from its volume's root down to the one that holds its last name,
// opened without following a link and held until this ends: on Windows each by the handle of
// the one above (NtCreateFile, FILE_OPEN_REPARSE_POINT) without sharing its deletion, so that
// none of them can be renamed, replaced or removed meanwhile; elsewhere each by `openat` with
// O_NOFOLLOW | O_DIRECTORY below the one before, from "/", and every act is made relative to
// the last. A folder that is a symbolic link, junction or mount point (on Windows, a reparse
// point that names another place) refuses the whole path with its reason; a system's own
// mount elsewhere than Windows is crossed, since no user can make one. The last name itself is
// never opened here. One thread at a time.
class CamiRetingut {
public:
    CamiRetingut();
    ~CamiRetingut();
    CamiRetingut(CamiRetingut&&) noexcept;
    CamiRetingut& operator=(CamiRetingut&&) noexcept;
    CamiRetingut(const CamiRetingut&) = delete;
    CamiRetingut& operator=(const CamiRetingut&) = delete;

    // `ruta`: a whole path with no "." or ".." in it. No value once held.
    std::optional<ErrorCami> obrir(const std::string& ruta);
    bool retingut() const;
    const std::string& ruta() const;
    // The folder that holds the last name, and that name.
    const std::string& carpeta() const;
    const std::string& nom() const;

    // What the last name holds now, read on a handle opened without following it.
    std::optional<IdentitatObjecte> identitat(ErrorCami& error) const;
    // Whether anything stands at the last name now (a link itself counts).
    bool hi_ha_res() const;

    // The object at the last name, held from now until `deixar_objecte` (or this ends), and its
    // identity read on the handle that holds it. On Windows it is opened without following it
    // and without sharing its deletion, so that nobody can rename, remove or replace it
    // meanwhile (an open that does not share its own deletion with ours, a program writing it,
    // refuses it: the system's words say so). Elsewhere no open keeps a name from changing:
    // only its identity is read, as `identitat`, and each act checks what it reached.
    std::optional<IdentitatObjecte> retenir_objecte(ErrorCami& error) const;
    // Lets go of it: from here the shell's own operation may open it for deletion.
    void deixar_objecte() const;
    bool objecte_retingut() const;
    // The name under which `objecte` stands now in the folder held, if it does (read by listing
    // that folder, so also after another program has renamed it there).
    std::optional<std::string> nom_a_la_carpeta(const IdentitatObjecte& objecte) const;
    // The object held (`retenir_objecte`), which must be `comprovada`, renamed to `nou` in the
    // folder held, never over anything there (`existeix`). On Windows by the handle that holds
    // it; elsewhere by its name, and what reached `nou` must be `comprovada`, else it goes back.
    std::optional<ErrorCami> reanomenar_objecte(const std::string& nou, const IdentitatObjecte& comprovada,
                                                bool& existeix) const;

    struct Dades;
    const Dades& dades() const;

private:
    std::unique_ptr<Dades> d_;
};

// The acts on a user's file or folder, each by the object checked: the path held by a
// `CamiRetingut` from before the object's identity is read (on a handle opened without
// following it) until the act has ended. Every window that removes, moves, creates or writes
// by a path it checked earlier goes through these. A facility, so that tests reach the moment
// between the check and the act. Any thread but the GUI thread.
class ActesFitxers : public Facilitat<ActesFitxers> {
public:
    // `ruta` sent to the recycle bin (Paperera::enviar, with the path held) only when it is
    // still the regular file `comprovada`, held itself from that check until the shell takes
    // the item (`retenir_objecte`); afterwards nothing may be at the held name. A link
    // on the way, or another object there, is `Fallat` with its reason, the file left in place.
    ResultatPaperera enviar_a_paperera(const std::string& ruta, const IdentitatObjecte& comprovada) const;

    // `ruta` renamed to `nou` (a name in the same folder) only while it is still `comprovada`,
    // never over anything at `nou` (`existeix`). A link on the way, or another object there, is
    // refused with its reason, the file left where it was. No value once renamed.
    std::optional<ErrorCami> reanomenar(const std::string& ruta, const std::string& nou,
                                        const IdentitatObjecte& comprovada, bool& existeix) const;

    // Every missing folder of `ruta` made, each inside the folder above it held open, so that
    // none is made through a link. No value once all are there.
    std::optional<ErrorCami> crear_carpetes(const std::string& ruta) const;

    // `ruta` deleted for good only when it is still the regular file `comprovada`, judged on
    // what the held folder has at its name (on Windows, on the very handle that deletes it). A
    // link on the way, or another object there, is refused with its reason, nothing deleted.
    // No value once it is gone.
    std::optional<ErrorCami> esborrar_fitxer(const std::string& ruta,
                                             const IdentitatObjecte& comprovada) const;

protected:
    // Seams for tests: the act asked, its path not yet held (where a check the caller made a
    // moment ago no longer holds);
    virtual void abans_de_retenir(const std::string& ruta) const;
    // the path held and the object's identity not yet read;
    virtual void abans_de_comprovar(const std::string& ruta) const;
    // the identity read and found right, the act not yet made.
    virtual void abans_de_l_acte(const std::string& ruta) const;

private:
    // Every act's way up to it: `ruta`'s chain held in `cami`, then what stands at its name
    // (held itself when `retenir`) found to be `comprovada`. No value when the act may go on.
    std::optional<ErrorCami> retenir_comprovat(const std::string& ruta, const IdentitatObjecte& comprovada,
                                               CamiRetingut& cami, bool retenir) const;
};

// What a refused path says: `motiu` (the link's reason) for `ruta`.
std::string text_cami_amb_enllac(const std::string& ruta, const std::string& enllac);
// What an act says when the object at the path is no longer the one checked, left in place.
std::string text_objecte_canviat();
// What a send says when the bin got another file put at the checked one's name, which stands
// in `carpeta` as `nom`.
std::string text_enviat_un_altre(const std::string& carpeta, const std::string& nom);

}  // namespace vardel::plataforma
