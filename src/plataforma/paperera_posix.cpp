#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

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

bool crear_carpeta(const std::string& ruta) {
    if (::mkdir(ruta.c_str(), 0700) == 0 || errno == EEXIST) return es_carpeta(ruta);
    return false;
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

ResultatPaperera Paperera::enviar(const std::string& ruta) const {
    if (ruta.empty() || ruta[0] != '/') return fallada(EINVAL);
    if (!te_paperera(ruta)) return {EstatPaperera::SensePaperera, 0, {}};
    const std::string paperera = carpeta_paperera();
    const std::string fitxers = paperera + "/files";
    const std::string info = paperera + "/info";
    // Its parents, the user's data folder among them, are made private (0700) when missing.
    const std::string pare = carpeta_de(paperera);
    if (!es_carpeta(pare)) {
        std::string parcial;
        for (std::size_t i = 1; i <= pare.size(); ++i) {
            if (i == pare.size() || pare[i] == '/') {
                parcial = pare.substr(0, i);
                if (::mkdir(parcial.c_str(), 0700) != 0 && errno != EEXIST) return fallada(errno);
            }
        }
    }
    if (!crear_carpeta(paperera) || !crear_carpeta(fitxers) || !crear_carpeta(info)) return fallada(errno);

    const auto barra = ruta.find_last_of('/');
    const std::string nom = ruta.substr(barra + 1);
    if (nom.empty()) return fallada(EINVAL);

    char data[32];
    const std::time_t ara = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&ara, &local);
    std::strftime(data, sizeof data, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string contingut =
        "[Trash Info]\nPath=" + codificar_ruta(ruta) + "\nDeletionDate=" + data + "\n";

    for (int n = 1; n < 10000; ++n) {
        const std::string candidat = n == 1 ? nom : nom + "." + std::to_string(n);
        const std::string ruta_info = info + "/" + candidat + ".trashinfo";
        const std::string dins = fitxers + "/" + candidat;
        struct stat st {};
        if (::lstat(ruta_info.c_str(), &st) == 0) continue;
        bool existeix = false;
        const std::uint32_t codi = moure_sense_reemplacar(ruta, dins, existeix);
        if (codi != 0) {
            if (existeix) continue;
            // Another device after all: a rename cannot keep it, and a copy is not a recycle.
            if (codi == EXDEV)
                return {EstatPaperera::SensePaperera, codi, std::strerror(static_cast<int>(codi))};
            return fallada(static_cast<int>(codi));
        }
        GanxoPaperera::actual().entre_passos(ruta);
        const int fd = ::open(ruta_info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        bool escrit = fd >= 0;
        int error = fd >= 0 ? 0 : errno;
        if (fd >= 0) {
            escrit = ::write(fd, contingut.data(), contingut.size()) == static_cast<ssize_t>(contingut.size()) &&
                     ::fsync(fd) == 0;
            if (!escrit) error = errno;
            ::close(fd);
            if (!escrit) ::unlink(ruta_info.c_str());
        }
        if (escrit) return {EstatPaperera::Enviat, 0, {}};
        // No info for it: the file goes back where it was, replacing nothing.
        bool ocupat = false;
        if (moure_sense_reemplacar(dins, ruta, ocupat) != 0) {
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
