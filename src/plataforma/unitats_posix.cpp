/*
 * Answers questions about mounted volumes and single files from the mount table, statvfs, lstat
 * and sysfs. The questions that need a device or a file system type start from muntatges(), which
 * reads the table afresh at each call, so no state is kept between calls. arrels filters that
 * list, while tipus and etiqueta go through muntatge_de to find the mount that holds a path. Space
 * and cluster size come straight from statvfs, and atributs is a cut of what info_fitxer returns.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "plataforma/muntatge_posix.h"
#include "plataforma/sistema_info_proc.h"
#include "plataforma/unitats.h"

namespace vardel::plataforma {

namespace {

struct Muntatge {
    std::string dispositiu;
    std::string punt;
    std::string tipus;
};

std::vector<Muntatge> muntatges() {
    std::ifstream fitxer("/proc/self/mounts");
    // Read to the end by iterator because files under /proc report a size of 0, so a read sized
    // beforehand would get nothing.
    const std::string text((std::istreambuf_iterator<char>(fitxer)), std::istreambuf_iterator<char>());
    std::vector<Muntatge> resultat;
    for (proc::LiniaMuntatge& m : proc::muntatges(text)) {
        resultat.push_back({std::move(m.dispositiu), std::move(m.punt), std::move(m.tipus)});
    }
    return resultat;
}

bool es_remot(const std::string& tipus) {
    static const std::set<std::string> remots{"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p"};
    return remots.count(tipus) > 0;
}

// The mount whose point is the longest prefix of the path.
std::optional<Muntatge> muntatge_de(const std::string& ruta) {
    std::optional<Muntatge> millor;
    for (const Muntatge& m : muntatges()) {
        // The character after the prefix must be a slash: "/mnt/a" holds "/mnt/a/b" but not
        // "/mnt/ab". "/" has its own test, since in "/home" the character after it is "h".
        const bool prefix =
            ruta == m.punt || m.punt == "/" ||
            (ruta.rfind(m.punt, 0) == 0 && ruta.size() > m.punt.size() && ruta[m.punt.size()] == '/');
        // On equal length the later line wins, because a mount made over the same point hides the
        // earlier one.
        if (prefix && (!millor || m.punt.size() >= millor->punt.size())) millor = m;
    }
    return millor;
}

}  // namespace

std::vector<std::string> Unitats::arrels() const {
    std::vector<std::string> resultat;
    std::set<std::string> dispositius;
    for (const Muntatge& m : muntatges()) {
        const bool de_bloc = m.dispositiu.rfind("/dev/", 0) == 0 && m.dispositiu.rfind("/dev/loop", 0) != 0;
        if (!de_bloc && !es_remot(m.tipus)) continue;
        // Comes before the device is recorded below; otherwise a skipped point would use up its
        // device and hide another mount of it.
        if (m.punt.rfind("/snap/", 0) == 0 || m.punt.rfind("/boot/efi", 0) == 0) continue;
        // One root per device: bind mounts and sub-volumes of the same device repeat it.
        if (!dispositius.insert(m.dispositiu).second) continue;
        resultat.push_back(m.punt);
    }
    return resultat;
}

TipusUnitat Unitats::tipus(const std::string& arrel) const {
    const auto m = muntatge_de(arrel);
    if (!m) return TipusUnitat::SenseArrel;
    if (es_remot(m->tipus)) return TipusUnitat::Remota;
    if (m->tipus == "tmpfs" || m->tipus == "ramfs") return TipusUnitat::Ram;
    // Judged before the device, since a disc's source is also under /dev/ and would end as fixed
    // or removable.
    if (m->tipus == "iso9660" || m->tipus == "udf") return TipusUnitat::CdRom;
    if (m->dispositiu.rfind("/dev/", 0) == 0) {
        std::error_code ec;
        // Device names may be links, as those in /dev/mapper are, and sysfs lists only the
        // kernel's own name.
        const std::filesystem::path real = std::filesystem::canonical(m->dispositiu, ec);
        if (!ec) {
            std::string nom = real.filename().string();
            // /sys/class/block/<partition>/.. is the whole disk, which carries "removable".
            const std::filesystem::path bloc = std::filesystem::path("/sys/class/block") / nom;
            // The first readable flag decides. sda1 has none of its own, so the second path,
            // resolved to the folder of sda, supplies it.
            for (const auto& candidat :
                 {bloc / "removable", std::filesystem::canonical(bloc, ec).parent_path() / "removable"}) {
                std::ifstream f(candidat);
                int valor = 0;
                if (f >> valor) return valor == 1 ? TipusUnitat::Extraible : TipusUnitat::Fixa;
            }
        }
        return TipusUnitat::Fixa;
    }
    return TipusUnitat::Desconegut;
}

std::string Unitats::etiqueta(const std::string& arrel) const {
    const auto m = muntatge_de(arrel);
    if (!m || m->punt != arrel) return {};
    std::error_code ec;
    const auto real = std::filesystem::canonical(m->dispositiu, ec);
    if (ec) return {};
    for (const auto& entrada : std::filesystem::directory_iterator("/dev/disk/by-label", ec)) {
        std::error_code ec2;
        if (std::filesystem::canonical(entrada.path(), ec2) == real && !ec2) {
            return proc::desfer_octals(entrada.path().filename().string());
        }
    }
    return {};
}

std::optional<EspaiUnitat> Unitats::espai(const std::string& arrel) const {
    struct statvfs sv {};
    if (::statvfs(arrel.c_str(), &sv) != 0) return std::nullopt;
    // f_bavail leaves out the blocks reserved for root. Both counts are in f_frsize units: 1000
    // blocks of 4096 give 4096000 bytes.
    return EspaiUnitat{static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize,
                       static_cast<std::uint64_t>(sv.f_blocks) * sv.f_frsize};
}

std::optional<std::uint64_t> Unitats::mida_cluster(const std::string& arrel) const {
    struct statvfs sv {};
    if (::statvfs(arrel.c_str(), &sv) != 0 || sv.f_frsize == 0) return std::nullopt;
    return static_cast<std::uint64_t>(sv.f_frsize);
}

std::optional<InfoFitxer> Unitats::info_fitxer(const std::string& ruta) const {
    struct stat st {};
    if (::lstat(ruta.c_str(), &st) != 0) return std::nullopt;
    InfoFitxer info;
    info.es_carpeta = S_ISDIR(st.st_mode);
    info.es_enllac = S_ISLNK(st.st_mode);
    info.mida_logica = info.es_carpeta ? 0 : static_cast<std::uint64_t>(st.st_size);
    // st_blocks counts units of 512 bytes whatever the block size of the file system: 8 of them
    // give 4096 bytes.
    info.mida_assignada = static_cast<std::uint64_t>(st.st_blocks) * 512u;
    // The values of FILE_ATTRIBUTE_DIRECTORY and FILE_ATTRIBUTE_REPARSE_POINT, the bits the Win32
    // form returns for the same cases.
    info.atributs = (info.es_carpeta ? 0x10u : 0u) | (info.es_enllac ? 0x400u : 0u);
    info.dispositiu = static_cast<std::uint64_t>(st.st_dev);
    info.identitat = static_cast<std::uint64_t>(st.st_ino);
    info.enllacos = static_cast<std::uint32_t>(st.st_nlink);
    info.modificacio = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    // st_ctim is the last change to the inode, not a creation time.
    info.canvi = static_cast<double>(st.st_ctim.tv_sec) + static_cast<double>(st.st_ctim.tv_nsec) / 1e9;
    info.es_enllac_simbolic = info.es_enllac;
    info.es_especial = !info.es_carpeta && !info.es_enllac && !S_ISREG(st.st_mode);
    if (info.es_carpeta) {
        // A mount point is this system's junction: the folder holding it is on another device.
        std::string pare = ruta;
        while (pare.size() > 1 && pare.back() == '/') pare.pop_back();
        // "/a/b/" gives "/a", "/a" gives "/" and "a" gives "."; for "/" the parent equals the path
        // and the check below skips it.
        const auto barra = pare.rfind('/');
        pare = barra == std::string::npos ? std::string(".")
               : barra == 0               ? std::string("/")
                                          : pare.substr(0, barra);
        struct stat st_pare {};
        if (pare != ruta && ::stat(pare.c_str(), &st_pare) == 0) {
            // A bind mount within one file system keeps st_dev, so the mount identifiers are
            // compared too; a 0 on either side decides nothing.
            const std::uint64_t propi = id_muntatge(AT_FDCWD, ruta.c_str(), AT_SYMLINK_NOFOLLOW);
            const std::uint64_t del_pare = id_muntatge(AT_FDCWD, pare.c_str(), 0);
            info.es_unio = st_pare.st_dev != st.st_dev || (propi != 0 && del_pare != 0 && propi != del_pare);
        }
    }
    return info;
}

LecturaAssignacio Unitats::mida_assignada(const std::string& ruta) const {
    struct stat st {};
    if (::lstat(ruta.c_str(), &st) != 0) return {std::nullopt, static_cast<std::uint32_t>(errno)};
    return {static_cast<std::uint64_t>(st.st_blocks) * 512u, 0u};
}

std::optional<std::uint32_t> Unitats::atributs(const std::string& ruta) const {
    const auto info = info_fitxer(ruta);
    if (!info) return std::nullopt;
    return info->atributs;
}

}  // namespace vardel::plataforma
