#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "plataforma/cami_retingut_posix.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"
#include "plataforma/paperera.h"

namespace vardel::plataforma {

namespace {

std::string carpeta_paperera() {
    const Entorn& entorn = Entorn::actual();
    if (auto dades = entorn.variable("XDG_DATA_HOME"); dades && !dades->empty() && (*dades)[0] == '/')
        return *dades + "/Trash";
    const std::string home = entorn.carpeta_usuari();
    if (home.empty()) return {};
    return home + "/.local/share/Trash";
}

// The device of `ruta`, or of the nearest folder above it that exists.
bool dispositiu_de(std::string ruta, dev_t& dispositiu) {
    for (;;) {
        struct stat st {};
        if (::stat(ruta.c_str(), &st) == 0) {
            dispositiu = st.st_dev;
            return true;
        }
        const auto barra = ruta.find_last_of('/');
        if (barra == std::string::npos || ruta == "/") return false;
        ruta = barra == 0 ? std::string("/") : ruta.substr(0, barra);
    }
}

std::string carpeta_de(const std::string& ruta) {
    const auto barra = ruta.find_last_of('/');
    if (barra == std::string::npos) return ".";
    return barra == 0 ? std::string("/") : ruta.substr(0, barra);
}

// The path as a .trashinfo holds it: every byte outside the unreserved set and "/"
// percent-encoded.
std::string codificar_ruta(const std::string& ruta) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string sortida;
    for (const unsigned char c : ruta) {
        const bool pla = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (pla) {
            sortida.push_back(static_cast<char>(c));
        } else {
            sortida.push_back('%');
            sortida.push_back(HEX[c >> 4]);
            sortida.push_back(HEX[c & 0x0F]);
        }
    }
    return sortida;
}

ResultatPaperera fallada(int codi) {
    ResultatPaperera r;
    r.estat = EstatPaperera::Fallat;
    r.codi = static_cast<std::uint32_t>(codi);
    r.error = std::strerror(codi);
    return r;
}

}  // namespace

bool Paperera::te_paperera(const std::string& ruta) const {
    const std::string paperera = carpeta_paperera();
    if (paperera.empty() || ruta.empty()) return false;
    dev_t del_fitxer{};
    dev_t de_la_paperera{};
    return dispositiu_de(carpeta_de(ruta), del_fitxer) && dispositiu_de(paperera, de_la_paperera) &&
           del_fitxer == de_la_paperera;
}

ResultatPaperera Paperera::enviar(const CamiRetingut& cami, const IdentitatObjecte& comprovada) const {
    const std::string& ruta = cami.ruta();
    if (!cami.retingut()) return fallada(EINVAL);
    if (!te_paperera(ruta)) return {EstatPaperera::SensePaperera, 0, {}};
    const std::string paperera = carpeta_paperera();
    // Its folders, the user's data folder among them, are made private (0700) when missing,
    // each inside the one above held open, and held until the send ends.
    std::vector<Descriptor> fitxers;
    std::vector<Descriptor> info;
    if (auto e = obrir_carpetes_retingudes(paperera + "/files", true, 0700, fitxers))
        return {EstatPaperera::Fallat, e->codi, e->text};
    if (auto e = obrir_carpetes_retingudes(paperera + "/info", true, 0700, info))
        return {EstatPaperera::Fallat, e->codi, e->text};
    const int de = cami.dades().fd();
    const int a = fitxers.back().get();
    const int a_info = info.back().get();
    const std::string& nom = cami.nom();

    char data[32];
    const std::time_t ara = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&ara, &local);
    std::strftime(data, sizeof data, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string contingut =
        "[Trash Info]\nPath=" + codificar_ruta(ruta) + "\nDeletionDate=" + data + "\n";

    for (int n = 1; n < 10000; ++n) {
        const std::string candidat = n == 1 ? nom : nom + "." + std::to_string(n);
        const std::string nom_info = candidat + ".trashinfo";
        const std::string dins = paperera + "/files/" + candidat;
        struct stat st {};
        if (::fstatat(a_info, nom_info.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        const int codi = reanomenar_dins(de, nom, a, candidat);
        if (codi != 0) {
            if (codi == EEXIST) continue;
            // Another device after all: a rename cannot keep it, and a copy is not a recycle.
            if (codi == EXDEV)
                return {EstatPaperera::SensePaperera, static_cast<std::uint32_t>(codi), std::strerror(codi)};
            return fallada(codi);
        }
        // A rename moves whatever has the name now: only the file checked stays in the bin.
        struct stat arribat {};
        if (::fstatat(a, candidat.c_str(), &arribat, AT_SYMLINK_NOFOLLOW) != 0 ||
            IdentitatObjecte{static_cast<std::uint64_t>(arribat.st_dev),
                             static_cast<std::uint64_t>(arribat.st_ino)} != comprovada) {
            if (reanomenar_dins(a, candidat, de, nom) != 0)
                return {EstatPaperera::Fallat, 0,
                        "S'ha mogut a la Paperera un fitxer que no era el comprovat i no s'ha pogut tornar "
                        "al seu lloc: ara és a " +
                            dins + "."};
            return {EstatPaperera::Fallat, 0, text_objecte_canviat()};
        }
        GanxoPaperera::actual().entre_passos(ruta);
        const int fd =
            ::openat(a_info, nom_info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        bool escrit = fd >= 0;
        int error = fd >= 0 ? 0 : errno;
        if (fd >= 0) {
            escrit =
                ::write(fd, contingut.data(), contingut.size()) == static_cast<ssize_t>(contingut.size()) &&
                ::fsync(fd) == 0;
            if (!escrit) error = errno;
            ::close(fd);
            if (!escrit) ::unlinkat(a_info, nom_info.c_str(), 0);
        }
        if (escrit) return {EstatPaperera::Enviat, 0, {}};
        // No info for it: the file goes back where it was, replacing nothing.
        if (reanomenar_dins(a, candidat, de, nom) != 0) {
            ResultatPaperera r = fallada(error);
            r.error += " (el fitxer és ara a " + dins + ")";
            return r;
        }
        // Another program took that name's info in between.
        if (error == EEXIST) continue;
        return fallada(error);
    }
    return fallada(EEXIST);
}

}  // namespace vardel::plataforma
