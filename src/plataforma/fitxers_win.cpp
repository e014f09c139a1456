#include <windows.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plataforma/cami_retingut_win.h"
#include "plataforma/elevacio.h"
#include "plataforma/fitxers.h"
#include "plataforma/maneta_win.h"
#include "plataforma/nt_relatiu_win.h"
#include "plataforma/processos_vius.h"
#include "plataforma/proteccio_win.h"
#include "plataforma/reanomenar_win.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

using win::Maneta;
using win::ruta_extesa;

// A path's folder (extended form, with its trailing backslash) and its last name.
struct Parts {
    std::wstring prefix;
    std::wstring nom;
};

Parts separar(const std::wstring& ruta) {
    const std::size_t barra = ruta.find_last_of(L'\\');
    if (barra == std::wstring::npos) return {std::wstring(), ruta};
    return {ruta.substr(0, barra + 1), ruta.substr(barra + 1)};
}

bool ja_existeix(DWORD codi) {
    return codi == ERROR_ALREADY_EXISTS || codi == ERROR_FILE_EXISTS;
}

// A new temporary file for `p.nom` beside it, known to `viu` as this process's from before it
// exists: CREATE_NEW fails on any name that exists, and with the reparse-point flag a link that
// appeared meanwhile is never followed.
Maneta crear_temporal(const Parts& p, std::wstring& temporal, DWORD atributs, TemporalViu& viu,
                      DWORD acces = GENERIC_WRITE) {
    const std::string nom = win::a_utf8(p.nom);
    for (int intent = 0; intent < 16; ++intent) {
        const std::string nou = nom_temporal(nom, pid_propi(), testimoni_temporal());
        viu.posar(nou);
        temporal = p.prefix + win::a_utf16(nou);
        Maneta h(::CreateFileW(temporal.c_str(), acces, 0, nullptr, CREATE_NEW,
                               atributs | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (h.valida() || !ja_existeix(::GetLastError())) return h;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return Maneta();
}

std::uint64_t a_enter(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Milliseconds since 1970-01-01 UTC; FILETIME counts 100 ns steps from 1601.
std::int64_t ms_unix(const FILETIME& t) {
    return static_cast<std::int64_t>(a_enter(t) / 10000u) - 11644473600000ll;
}

}  // namespace

std::string reemplacar_fitxer(const std::string& origen, const std::string& desti) {
    if (!MoveFileExW(ruta_extesa(origen).c_str(), ruta_extesa(desti).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return win::text_error(GetLastError());
    }
    return {};
}

std::uint32_t pid_propi() {
    return ::GetCurrentProcessId();
}

bool proces_existeix(std::uint32_t pid) {
    if (pid == 0) return false;
    const Maneta h(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    // A process this user may not open still exists; only an unknown pid is gone.
    if (!h.valida()) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
}

std::uint32_t moure_sense_reemplacar(const std::string& origen, const std::string& desti, bool& existeix) {
    existeix = false;
    if (::MoveFileExW(ruta_extesa(origen).c_str(), ruta_extesa(desti).c_str(), 0)) return 0;
    const DWORD codi = ::GetLastError();
    existeix = codi == ERROR_ALREADY_EXISTS || codi == ERROR_FILE_EXISTS;
    return codi;
}

bool es_carpeta(const std::string& ruta) {
    const DWORD atributs = ::GetFileAttributesW(ruta_extesa(ruta).c_str());
    return atributs != INVALID_FILE_ATTRIBUTES && (atributs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

struct FitxerLectura::Dades {
    Maneta h;
    std::uint64_t mida = 0;
    std::string error;
    std::uint32_t codi = 0;
};

FitxerLectura::FitxerLectura() : d_(std::make_unique<Dades>()) {}
FitxerLectura::~FitxerLectura() = default;
FitxerLectura::FitxerLectura(FitxerLectura&&) noexcept = default;
FitxerLectura& FitxerLectura::operator=(FitxerLectura&&) noexcept = default;

EstatObertura FitxerLectura::obrir(const std::string& ruta, bool compartir_escriptura) {
    d_->h.reiniciar();
    d_->error.clear();
    d_->codi = 0;
    const std::wstring nom = ruta_extesa(ruta);
    // Shared for reading only: a program writing the file right now makes this a sharing
    // violation (retried by the caller) instead of a half-written read.
    const DWORD compartir =
        compartir_escriptura ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
    Maneta h(::CreateFileW(nom.c_str(), GENERIC_READ, compartir, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valida()) {
        const DWORD codi = ::GetLastError();
        d_->codi = codi;
        d_->error = win::text_error(codi);
        if (codi == ERROR_FILE_NOT_FOUND || codi == ERROR_PATH_NOT_FOUND) return EstatObertura::NoExisteix;
        if (codi == ERROR_SHARING_VIOLATION || codi == ERROR_LOCK_VIOLATION) return EstatObertura::Ocupat;
        if (codi == ERROR_ACCESS_DENIED) {
            // A folder cannot be opened as a file at all.
            const DWORD atributs = ::GetFileAttributesW(nom.c_str());
            if (atributs != INVALID_FILE_ATTRIBUTES && (atributs & FILE_ATTRIBUTE_DIRECTORY) != 0)
                return EstatObertura::NoRegular;
        }
        return EstatObertura::Error;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        d_->error = "no és un fitxer normal";
        return EstatObertura::NoRegular;
    }
    LARGE_INTEGER mida{};
    if (!::GetFileSizeEx(h.get(), &mida)) {
        d_->codi = ::GetLastError();
        d_->error = win::text_error(d_->codi);
        return EstatObertura::Error;
    }
    d_->mida = mida.QuadPart > 0 ? static_cast<std::uint64_t>(mida.QuadPart) : 0u;
    d_->h = std::move(h);
    return EstatObertura::Obert;
}

bool FitxerLectura::obert() const {
    return d_->h.valida();
}

std::uint64_t FitxerLectura::mida() const {
    return d_->mida;
}

std::optional<FitxerLectura::Versio> FitxerLectura::versio() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!d_->h.valida() || !::GetFileInformationByHandle(d_->h.get(), &info)) return std::nullopt;
    const auto escriptura =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    return Versio{(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, escriptura};
}

long long FitxerLectura::llegir(char* desti, std::size_t n) {
    if (!d_->h.valida()) return -1;
    const DWORD tros = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    DWORD llegits = 0;
    if (!::ReadFile(d_->h.get(), desti, tros, &llegits, nullptr)) {
        d_->codi = ::GetLastError();
        d_->error = win::text_error(d_->codi);
        return -1;
    }
    return static_cast<long long>(llegits);
}

const std::string& FitxerLectura::error() const {
    return d_->error;
}

std::uint32_t FitxerLectura::codi() const {
    return d_->codi;
}

namespace win {

DWORD reanomenar_a_carpeta(HANDLE fitxer, HANDLE carpeta, const std::wstring& nom, bool reemplacar) {
    using FnSet = LONG(NTAPI*)(HANDLE, void*, void*, ULONG, int);
    using FnError = ULONG(NTAPI*)(LONG);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto set = reinterpret_cast<FnSet>(reinterpret_cast<void*>(
        ntdll != nullptr ? ::GetProcAddress(ntdll, "NtSetInformationFile") : nullptr));
    const auto a_error = reinterpret_cast<FnError>(reinterpret_cast<void*>(
        ntdll != nullptr ? ::GetProcAddress(ntdll, "RtlNtStatusToDosError") : nullptr));
    if (set == nullptr || a_error == nullptr) return ERROR_PROC_NOT_FOUND;
    // A whole path is the kernel's: "\??\C:\..." for "\\?\C:\...".
    std::wstring nom_nt = nom;
    if (carpeta == nullptr && nom_nt.rfind(L"\\\\?\\", 0) == 0) nom_nt.replace(0, 4, L"\\??\\");
    // FILE_RENAME_INFORMATION as the kernel lays it out, its name after it.
    struct Reanomenar {
        BOOLEAN reemplacar;
        HANDLE carpeta;
        ULONG mida_nom;
        WCHAR nom[1];
    };
    const std::size_t bytes_nom = nom_nt.size() * sizeof(wchar_t);
    std::vector<std::uint64_t> memoria((offsetof(Reanomenar, nom) + bytes_nom + sizeof(wchar_t) + 7) / 8);
    auto* info = reinterpret_cast<Reanomenar*>(memoria.data());
    info->reemplacar = reemplacar ? TRUE : FALSE;
    info->carpeta = carpeta;
    info->mida_nom = static_cast<ULONG>(bytes_nom);
    std::memcpy(info->nom, nom_nt.data(), bytes_nom);
    struct {
        LONG estat;
        ULONG_PTR informacio;
    } io{};
    constexpr int FILE_RENAME_INFORMATION_CLASSE = 10;
    const LONG estat =
        set(fitxer, &io, info, static_cast<ULONG>(memoria.size() * 8), FILE_RENAME_INFORMATION_CLASSE);
    return estat >= 0 ? 0 : a_error(estat);
}

std::wstring ruta_final(HANDLE h) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h, text.data(), static_cast<DWORD>(text.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < text.size()) {
            text.resize(n);
            return text;
        }
        text.assign(n, L'\0');
    }
}

std::wstring sense_prefix(const std::wstring& ruta) {
    if (ruta.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + ruta.substr(8);
    if (ruta.rfind(L"\\\\?\\", 0) == 0) return ruta.substr(4);
    return ruta;
}

}  // namespace win

namespace {

const char* const NO_NORMAL = "no és un fitxer normal";
const char* const CANVIAT = "el fitxer ha canviat mentre es movia";

// What a name holds itself (a link is not followed): its identity and kind.
struct Identitat {
    BY_HANDLE_FILE_INFORMATION info{};
    bool disc = false;
    bool normal() const {
        return disc &&
               (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    }
    bool mateix(const Identitat& altra) const {
        return info.dwVolumeSerialNumber == altra.info.dwVolumeSerialNumber &&
               info.nFileIndexHigh == altra.info.nFileIndexHigh &&
               info.nFileIndexLow == altra.info.nFileIndexLow;
    }
};

bool identitat_maneta(HANDLE h, Identitat& id) {
    id.disc = ::GetFileType(h) == FILE_TYPE_DISK;
    return ::GetFileInformationByHandle(h, &id.info) != 0;
}

// 0, or the system's code.
DWORD identitat(const std::wstring& ruta, Identitat& id) {
    const Maneta h(::CreateFileW(
        ruta.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valida() || !identitat_maneta(h.get(), id)) return ::GetLastError();
    return 0;
}

// The folder of a path as written: "C:\a" for "C:\a\b.lnk", a root with its backslash.
std::string carpeta_de(const std::string& ruta) {
    const std::size_t barra = ruta.find_last_of("\\/");
    if (barra == std::string::npos) return ".";
    const std::string carpeta = ruta.substr(0, barra);
    return carpeta.empty() || carpeta.back() == ':' ? ruta.substr(0, barra + 1) : carpeta;
}

bool iguals_sense_majuscules(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                          static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Where what is open as `h` must be when `carpeta` is the folder its path names, with `nom`
// below it (none: the folder itself): its base's final path and the names below the base as
// written. A link, junction or mount point on the way gives the handle another final path.
// Empty, with the reason or the system's code, when that cannot be told.
std::wstring final_esperat(const std::string& carpeta, const std::wstring& nom, std::string& motiu,
                           DWORD& error) {
    const auto cami = cami_des_de_base(carpeta);
    if (!cami) {
        motiu = motiu_carpeta_amb_enllac(carpeta).value_or(motiu_carpeta_desviada(carpeta, carpeta));
        return {};
    }
    const Maneta base(::CreateFileW(ruta_extesa(cami->base).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring esperat = base.valida() ? win::ruta_final(base.get()) : std::wstring();
    if (esperat.empty()) {
        error = ::GetLastError();
        return {};
    }
    while (!esperat.empty() && esperat.back() == L'\\') esperat.pop_back();
    for (const std::string& n : cami->noms) esperat += L'\\' + win::a_utf16(n);
    if (!nom.empty()) esperat += L'\\' + nom;
    return esperat;
}

// True when `h` is open on `carpeta` itself (with `nom` below it), reached with no link on the
// way; else the reason, or the system's code.
bool es_directa(HANDLE h, const std::string& carpeta, const std::wstring& nom, std::string& motiu,
                DWORD& error) {
    const std::wstring esperat = final_esperat(carpeta, nom, motiu, error);
    if (esperat.empty()) return false;
    const std::wstring real = win::ruta_final(h);
    if (real.empty()) {
        error = ::GetLastError();
        return false;
    }
    if (iguals_sense_majuscules(real, esperat)) return true;
    motiu = motiu_carpeta_desviada(carpeta, carpeta);
    return false;
}

// A folder of a move, opened: its handle; else why it leads elsewhere, or the system's code.
struct CarpetaOberta {
    Maneta h;
    std::string motiu;
    DWORD error = 0;
    // `retenir`: every folder of its path from the volume's root, held until the move has ended.
    std::vector<Maneta> cadena;
};

// Every folder of `carpeta` from its volume's root held into `r.cadena` (CamiRetingut's hold),
// none of them a link; false with the reason or the code.
bool retenir_cadena(const std::string& carpeta, CarpetaOberta& r) {
    if (auto e = obrir_carpetes_retingudes(carpeta, false, r.cadena)) {
        if (e->enllac) {
            r.motiu = motiu_enllac_retingut(carpeta, e->text);
        } else {
            r.error = e->codi != 0 ? e->codi : ERROR_GEN_FAILURE;
        }
        r.cadena.clear();
        return false;
    }
    return true;
}

// `carpeta` opened for a move into it, not sharing its deletion, so that nobody takes its name
// from it while it is open. Direct: its own name not followed, and checked once open; with
// `retenir`, every folder above it held first, so that none can be renamed or replaced until the
// move has ended. `llista`: its access list is read too.
CarpetaOberta obrir_carpeta(const std::string& carpeta, bool directa, bool llista = false,
                            bool retenir = false) {
    CarpetaOberta r;
    if (directa && retenir && !retenir_cadena(carpeta, r)) return r;
    r.h = Maneta(
        ::CreateFileW(ruta_extesa(carpeta).c_str(),
                      FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE | (llista ? READ_CONTROL : 0),
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | (directa ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
    if (!r.h.valida()) {
        r.error = ::GetLastError();
        return r;
    }
    if (!directa) return r;
    Identitat id;
    bool directe = false;
    if (!identitat_maneta(r.h.get(), id)) {
        r.error = ::GetLastError();
    } else if ((id.info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        r.motiu = motiu_carpeta_desviada(carpeta, carpeta);
    } else if ((id.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // A file where the folder should be: the system's own word for it.
        r.error = ERROR_DIRECTORY;
    } else {
        directe = es_directa(r.h.get(), carpeta, std::wstring(), r.motiu, r.error);
        // With its folders held, the name can lead only to the last of them.
        Identitat retinguda;
        if (directe && !r.cadena.empty() &&
            (!identitat_maneta(r.cadena.back().get(), retinguda) || !retinguda.mateix(id))) {
            directe = false;
            r.motiu = motiu_carpeta_desviada(carpeta, carpeta);
        }
    }
    // A check that failed without a word is still no folder checked.
    if (!directe && r.motiu.empty() && r.error == 0) r.error = ERROR_GEN_FAILURE;
    if (!directe) r.h.reiniciar();
    return r;
}

// Whether the path `carpeta` still leads directly to the folder open as `h`.
bool segueix_sent(const std::string& carpeta, HANDLE h) {
    const CarpetaOberta ara = obrir_carpeta(carpeta, true);
    Identitat a;
    Identitat b;
    return ara.h.valida() && identitat_maneta(ara.h.get(), a) && identitat_maneta(h, b) && a.mateix(b);
}

bool esborrar_per_maneta(HANDLE h) {
    FILE_DISPOSITION_INFO esborrar{TRUE};
    return ::SetFileInformationByHandle(h, FileDispositionInfo, &esborrar, sizeof esborrar) != 0;
}

// Through the handle checked, never by the path again; times of zero are left as they are.
bool posar_atributs_per_maneta(HANDLE h, DWORD atributs) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = atributs == 0 ? FILE_ATTRIBUTE_NORMAL : atributs;
    return ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Across volumes: the checked file is copied to a temporary name in the folder open as
// `carpeta` (its final path `final_carpeta` when direct), flushed, renamed to its name there
// without replacing, and only then, while `desviada` has nothing to say, is the original
// removed through the very handle the copy was read from.
std::string copiar_i_treure(const std::wstring& o, const std::wstring& d, const std::string& origen,
                            const std::string& desti, const Identitat& info, HANDLE carpeta,
                            const std::wstring& final_carpeta, const std::function<std::string()>& desviada,
                            const std::function<void(MovimentFitxers::EtapaCopia, std::uint64_t)>& en_copiar,
                            ProteccioArribada proteccio) {
    // No write sharing: nobody changes it while it is copied.
    Maneta entrada(::CreateFileW(o.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!entrada.valida()) return text_moviment_fallit(win::text_error(::GetLastError()), origen);
    Identitat oberta;
    if (!identitat_maneta(entrada.get(), oberta) || !oberta.normal() || !oberta.mateix(info))
        return text_moviment_fallit(CANVIAT, origen);
    // The folder is not ours alone (a Startup folder): a dead copy's leftovers there are removed
    // by whoever knows what they held, never here by their name.
    const Parts p = separar(d);
    std::wstring temporal;
    TemporalViu viu;
    // Hidden while it is incomplete, so that nobody takes it for the file itself.
    const DWORD drets_llista =
        proteccio != ProteccioArribada::Igual ? READ_CONTROL | WRITE_DAC | WRITE_OWNER : 0;
    Maneta sortida =
        crear_temporal(p, temporal, FILE_ATTRIBUTE_HIDDEN, viu, GENERIC_WRITE | DELETE | drets_llista);
    if (!sortida.valida()) return text_moviment_fallit(win::text_error(::GetLastError()), origen);
    // Made by its path: in the folder opened, or gone at once.
    if (!final_carpeta.empty() && !iguals_sense_majuscules(win::ruta_final(sortida.get()),
                                                           final_carpeta + L'\\' + separar(temporal).nom)) {
        esborrar_per_maneta(sortida.get());
        return text_carpeta_desviada(motiu_carpeta_desviada(carpeta_de(desti), carpeta_de(desti)), origen);
    }
    DWORD error = 0;
    std::string memoria(65536, '\0');
    std::uint64_t copiats = 0;
    for (;;) {
        DWORD llegits = 0;
        if (!::ReadFile(entrada.get(), memoria.data(), static_cast<DWORD>(memoria.size()), &llegits,
                        nullptr)) {
            error = ::GetLastError();
            break;
        }
        if (llegits == 0) break;
        DWORD escrits = 0;
        if (!::WriteFile(sortida.get(), memoria.data(), llegits, &escrits, nullptr) || escrits != llegits) {
            error = ::GetLastError();
            if (error == 0) error = ERROR_WRITE_FAULT;
            break;
        }
        copiats += llegits;
        en_copiar(MovimentFitxers::EtapaCopia::Bloc, copiats);
    }
    if (error == 0) {
        ::SetFileTime(sortida.get(), &info.info.ftCreationTime, &info.info.ftLastAccessTime,
                      &info.info.ftLastWriteTime);
        if (!::FlushFileBuffers(sortida.get())) error = ::GetLastError();
    }
    const DWORD atributs = info.info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (error == 0 && !posar_atributs_per_maneta(sortida.get(), atributs)) error = ::GetLastError();
    // Protected before it has its final name.
    if (error == 0 && proteccio != ProteccioArribada::Igual)
        error = win::protegir_arribada(sortida.get(), carpeta, proteccio == ProteccioArribada::Heretada);
    if (error == 0) error = win::reanomenar_a_carpeta(sortida.get(), carpeta, p.nom);
    if (error != 0) {
        if (!esborrar_per_maneta(sortida.get()))
            return text_moviment_fallit(win::text_error(error), origen) + " Queda una còpia incompleta a " +
                   win::a_utf8(temporal) + ".";
        return text_moviment_fallit(win::text_error(error), origen);
    }
    en_copiar(MovimentFitxers::EtapaCopia::Anomenada, copiats);
    // The copy arrived in a folder its path no longer names: it goes, the original stays.
    if (const std::string motiu = desviada(); !motiu.empty()) {
        if (!esborrar_per_maneta(sortida.get())) return text_copia_desviada(carpeta_de(desti), origen);
        return text_carpeta_desviada(motiu, origen);
    }
    if (!esborrar_per_maneta(entrada.get())) {
        error = ::GetLastError();
        entrada.reiniciar();
        if (!esborrar_per_maneta(sortida.get())) return text_fitxer_a_dos_llocs(origen, desti);
        return text_moviment_fallit(win::text_error(error), origen);
    }
    entrada.reiniciar();
    if ((info.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        posar_atributs_per_maneta(sortida.get(), info.info.dwFileAttributes);
    return {};
}

}  // namespace

std::string MovimentFitxers::moure(const std::string& origen, const std::string& desti,
                                   CarpetesDirectes directes, const SegellMoviment* segell) const {
    const std::wstring o = win::ruta_extesa(origen);
    const std::wstring d = win::ruta_extesa(desti);
    Identitat info;
    if (const DWORD codi = identitat(o, info); codi != 0)
        return text_moviment_fallit(win::text_error(codi), origen);
    if (!info.normal()) return text_moviment_fallit(NO_NORMAL, origen);
    const std::string carpeta_desti = carpeta_de(desti);
    const bool protegir = directes.proteccio != ProteccioArribada::Igual;
    const CarpetaOberta carpeta = obrir_carpeta(carpeta_desti, directes.desti, protegir, true);
    if (!carpeta.motiu.empty()) return text_carpeta_desviada(carpeta.motiu, origen);
    if (!carpeta.h.valida()) return text_moviment_fallit(win::text_error(carpeta.error), origen);
    // The folders of the file's own path held too, so that the name opened below is the one
    // checked in the folder its path names.
    CarpetaOberta de_origen;
    if (directes.origen && !retenir_cadena(carpeta_de(origen), de_origen))
        return de_origen.motiu.empty() ? text_moviment_fallit(win::text_error(de_origen.error), origen)
                                       : text_carpeta_desviada(de_origen.motiu, origen);
    abans_de_moure(origen, desti);
    // The file itself, by handle: what moves is what this handle holds, which must be the file
    // checked, in the folder its path names when that is asked.
    // With a seal, its bytes are read on this handle, which then shares neither writing nor
    // renaming: what was read is what moves.
    Maneta fitxer(::CreateFileW(
        o.c_str(),
        DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE | (segell != nullptr ? FILE_READ_DATA : 0) |
            (protegir ? READ_CONTROL | WRITE_DAC | WRITE_OWNER : 0),
        segell != nullptr ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!fitxer.valida()) return text_moviment_fallit(win::text_error(::GetLastError()), origen);
    Identitat obert;
    if (!identitat_maneta(fitxer.get(), obert) || !obert.normal() || !obert.mateix(info))
        return text_moviment_fallit(CANVIAT, origen);
    if (segell != nullptr) {
        const std::uint64_t numero =
            (static_cast<std::uint64_t>(obert.info.nFileIndexHigh) << 32) | obert.info.nFileIndexLow;
        if (obert.info.dwVolumeSerialNumber != segell->volum || numero != segell->fitxer)
            return segell->contingut ? segell->contingut([](char*, std::size_t) -> long long { return -1; })
                                     : text_moviment_fallit(CANVIAT, origen);
        if (segell->contingut) {
            const std::string motiu =
                segell->contingut([&fitxer](char* desti_bytes, std::size_t n) -> long long {
                    DWORD llegits = 0;
                    const DWORD tros = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
                    if (!::ReadFile(fitxer.get(), desti_bytes, tros, &llegits, nullptr)) return -1;
                    return llegits;
                });
            if (!motiu.empty()) return motiu;
        }
    }
    if (directes.origen) {
        std::string motiu;
        DWORD error = 0;
        if (!es_directa(fitxer.get(), carpeta_de(origen), separar(o).nom, motiu, error))
            return motiu.empty() ? text_moviment_fallit(win::text_error(error), origen)
                                 : text_carpeta_desviada(motiu, origen);
    }
    const auto desviada = [&]() -> std::string {
        if (!directes.desti || segueix_sent(carpeta_desti, carpeta.h.get())) return {};
        return motiu_carpeta_desviada(carpeta_desti, carpeta_desti);
    };
    // No replacing: an existing target makes the move fail.
    const DWORD codi = win::reanomenar_a_carpeta(fitxer.get(), carpeta.h.get(), separar(d).nom);
    if (codi == ERROR_NOT_SAME_DEVICE) {
        fitxer.reiniciar();
        return copiar_i_treure(
            o, d, origen, desti, info, carpeta.h.get(),
            directes.desti ? win::ruta_final(carpeta.h.get()) : std::wstring(), desviada,
            [this](EtapaCopia etapa, std::uint64_t n) { en_copiar(etapa, n); }, directes.proteccio);
    }
    if (codi != 0) return text_moviment_fallit(win::text_error(codi), origen);
    const std::string motiu = desviada();
    if (motiu.empty()) {
        // A rename keeps the file's owner and list: who may change it here is set on the handle
        // that moved it, or it goes back.
        if (!protegir) return {};
        const DWORD error = win::protegir_arribada(fitxer.get(), carpeta.h.get(),
                                                   directes.proteccio == ProteccioArribada::Heretada);
        if (error == 0) return {};
        if (win::reanomenar_a_carpeta(fitxer.get(), nullptr, o) == 0)
            return text_sense_proteccio(win::text_error(error), origen);
        return "No s'ha pogut fer que només els administradors puguin canviar el fitxer, ni tornar-lo al seu "
               "lloc: ara és a " +
               desti + ".";
    }
    // It arrived in a folder its path no longer leads to: back where it was.
    if (win::reanomenar_a_carpeta(fitxer.get(), nullptr, o) == 0) return text_carpeta_desviada(motiu, origen);
    return text_desviat_sense_tornar(motiu, origen);
}

TipusNom tipus_nom(const std::string& ruta, std::string* error) {
    const DWORD atributs = ::GetFileAttributesW(ruta_extesa(ruta).c_str());
    if (atributs == INVALID_FILE_ATTRIBUTES) {
        const DWORD codi = ::GetLastError();
        if (codi == ERROR_FILE_NOT_FOUND || codi == ERROR_PATH_NOT_FOUND) return TipusNom::Res;
        if (error != nullptr) *error = win::text_error(codi);
        return TipusNom::Error;
    }
    const DWORD altres = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return (atributs & altres) != 0 ? TipusNom::Altre : TipusNom::Fitxer;
}

namespace {

using win::ObertRelatiu;
using win::obrir_relatiu;
using namespace win::nt;

// A user's disk quota spent (ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack).
constexpr DWORD ERROR_QUOTA_DEL_DISC = 1295;

ErrorCarpeta error_carpeta(DWORD codi) {
    ErrorCarpeta r;
    r.codi = codi;
    r.text = win::text_error(codi);
    r.sense_espai = codi == ERROR_DISK_FULL || codi == ERROR_HANDLE_DISK_FULL || codi == ERROR_QUOTA_DEL_DISC;
    r.nomes_lectura = codi == ERROR_WRITE_PROTECT;
    r.sense_permis = codi == ERROR_ACCESS_DENIED;
    r.no_carpeta = codi == ERROR_DIRECTORY;
    return r;
}

ErrorCarpeta error_no_normal() {
    ErrorCarpeta r;
    r.text = NO_NORMAL;
    r.no_normal = true;
    return r;
}

bool escriure_maneta(HANDLE h, std::string_view dades, DWORD& error) {
    const char* q = dades.data();
    std::size_t resta = dades.size();
    while (resta > 0) {
        const DWORD tros = resta > 0x40000000u ? 0x40000000u : static_cast<DWORD>(resta);
        DWORD escrits = 0;
        if (!::WriteFile(h, q, tros, &escrits, nullptr) || escrits == 0) {
            error = ::GetLastError();
            if (error == 0) error = ERROR_WRITE_FAULT;
            return false;
        }
        q += escrits;
        resta -= escrits;
    }
    return true;
}

// A file whose first bytes tell its holder: at most this is read.
constexpr DWORD MIDA_MAXIMA_BLOQUEIG = 4096;

std::string llegir_petit(HANDLE h) {
    std::string r(MIDA_MAXIMA_BLOQUEIG, '\0');
    DWORD llegits = 0;
    if (!::ReadFile(h, r.data(), static_cast<DWORD>(r.size()), &llegits, nullptr)) llegits = 0;
    r.resize(llegits);
    return r;
}

// A name of the folder that nobody holds open without sharing its deletion, opened to be
// removed: a live writer's temporary and a held lock refuse it (`ocupat`).
struct ObertPerTreure {
    ObertRelatiu o;
    Identitat id;
    bool ocupat = false;
    bool normal = false;
};

ObertPerTreure obrir_per_treure(HANDLE carpeta, const std::wstring& nom) {
    ObertPerTreure r;
    r.o = obrir_relatiu(carpeta, nom, DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OBERT_SI_HI_ES);
    r.ocupat = r.o.estat == COMPARTICIO || r.o.estat == ESBORRAT_PENDENT;
    r.normal = r.o.h.valida() && identitat_maneta(r.o.h.get(), r.id) && r.id.normal();
    return r;
}

}  // namespace

struct CarpetaDades::Dades {
    Maneta h;
    std::string ruta;
    bool vinculada = false;
    const BloqueigCarpeta* bloqueig = nullptr;
};

struct BloqueigCarpeta::Dades {
    Maneta h;
    Maneta carpeta;
    std::wstring nom;
    ~Dades() {
        // Removed by the handle that holds it: only this very file goes.
        if (h.valida()) esborrar_per_maneta(h.get());
    }
};

CarpetaDades::CarpetaDades() : d_(std::make_unique<Dades>()) {}
CarpetaDades::~CarpetaDades() = default;
CarpetaDades::CarpetaDades(CarpetaDades&&) noexcept = default;
CarpetaDades& CarpetaDades::operator=(CarpetaDades&&) noexcept = default;

std::optional<ErrorCarpeta> CarpetaDades::obrir(const std::string& carpeta) {
    d_ = std::make_unique<Dades>();
    // Elevated, nothing of the user's on the way is followed; otherwise the user's own links
    // lead only where the user may write, and are taken as they lead now.
    CarpetaOberta c = obrir_carpeta(carpeta, copia_elevada());
    if (!c.motiu.empty()) {
        ErrorCarpeta e;
        e.text = e.motiu = c.motiu;
        return e;
    }
    if (!c.h.valida()) {
        // Windows says only that the path is not found when a part of it is a file.
        if (c.error == ERROR_PATH_NOT_FOUND || c.error == ERROR_FILE_NOT_FOUND) {
            for (std::string part = carpeta_de(carpeta); part.size() > 3 && part != ".";
                 part = carpeta_de(part)) {
                const DWORD atributs = ::GetFileAttributesW(ruta_extesa(part).c_str());
                if (atributs == INVALID_FILE_ATTRIBUTES) continue;
                if ((atributs & FILE_ATTRIBUTE_DIRECTORY) == 0) return error_carpeta(ERROR_DIRECTORY);
                break;
            }
        }
        return error_carpeta(c.error != 0 ? c.error : ERROR_GEN_FAILURE);
    }
    Identitat id;
    if (!identitat_maneta(c.h.get(), id)) return error_carpeta(::GetLastError());
    if ((id.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return error_carpeta(ERROR_DIRECTORY);
    d_->h = std::move(c.h);
    d_->ruta = carpeta;
    return std::nullopt;
}

bool CarpetaDades::oberta() const {
    return d_ && d_->h.valida();
}

const std::string& CarpetaDades::ruta() const {
    return d_->ruta;
}

std::optional<IdentitatCarpeta> CarpetaDades::identitat() const {
    Identitat id;
    if (!oberta() || !identitat_maneta(d_->h.get(), id)) return std::nullopt;
    return IdentitatCarpeta{
        id.info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(id.info.nFileIndexHigh) << 32) | id.info.nFileIndexLow};
}

bool CarpetaDades::esborrada() const {
    FILE_STANDARD_INFO info{};
    return oberta() && ::GetFileInformationByHandleEx(d_->h.get(), FileStandardInfo, &info, sizeof info) &&
           (info.DeletePending || info.NumberOfLinks == 0);
}

std::string CarpetaDades::on_es() const {
    if (!oberta() || esborrada()) return {};
    const std::wstring ruta = win::ruta_final(d_->h.get());
    return ruta.empty() ? std::string() : win::a_utf8(win::sense_prefix(ruta));
}

bool CarpetaDades::segueix_a_la_ruta() const {
    if (!oberta()) return false;
    if (copia_elevada()) return segueix_sent(d_->ruta, d_->h.get());
    const Maneta ara(::CreateFileW(ruta_extesa(d_->ruta).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    Identitat a;
    Identitat b;
    return ara.valida() && identitat_maneta(ara.get(), a) && identitat_maneta(d_->h.get(), b) && a.mateix(b);
}

CarpetaDades CarpetaDades::testimoni() const {
    CarpetaDades c;
    if (!oberta()) return c;
    // The folder itself, by its own handle: an empty name below it. It shares everything.
    ObertRelatiu o =
        obrir_relatiu(d_->h.get(), std::wstring(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OBERT_SI_HI_ES, true);
    Identitat a;
    Identitat b;
    if (!o.h.valida() || !identitat_maneta(o.h.get(), a) || !identitat_maneta(d_->h.get(), b) ||
        !a.mateix(b)) {
        // Else by where it is now, and only when that is the same folder.
        const std::wstring final = win::ruta_final(d_->h.get());
        o.h = Maneta(final.empty()
                         ? INVALID_HANDLE_VALUE
                         : ::CreateFileW(final.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!o.h.valida() || !identitat_maneta(o.h.get(), a) || !a.mateix(b)) return c;
    }
    c.d_->h = std::move(o.h);
    c.d_->ruta = d_->ruta;
    return c;
}

void CarpetaDades::vincular(const BloqueigCarpeta* bloqueig) {
    d_->vinculada = true;
    d_->bloqueig = bloqueig;
}

TipusNom CarpetaDades::tipus(const std::string& nom) const {
    if (!oberta()) return TipusNom::Error;
    const ObertRelatiu o =
        obrir_relatiu(d_->h.get(), win::a_utf16(nom), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OBERT_SI_HI_ES, true);
    if (o.estat == NO_HI_ES) return TipusNom::Res;
    // Being removed by its holder this instant: a file still.
    if (o.estat == ESBORRAT_PENDENT) return TipusNom::Fitxer;
    Identitat id;
    if (!o.h.valida() || !identitat_maneta(o.h.get(), id)) return TipusNom::Error;
    return id.normal() ? TipusNom::Fitxer : TipusNom::Altre;
}

bool BloqueigCarpeta::segueix_al_seu_nom() const {
    if (!pres() || !d_->carpeta.valida()) return false;
    const ObertRelatiu o =
        obrir_relatiu(d_->carpeta.get(), d_->nom, FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OBERT_SI_HI_ES);
    Identitat a;
    Identitat b;
    return o.h.valida() && identitat_maneta(o.h.get(), a) && identitat_maneta(d_->h.get(), b) && a.mateix(b);
}

EstatObertura FitxerLectura::obrir_a(const CarpetaDades& carpeta, const std::string& nom) {
    d_->h.reiniciar();
    d_->error.clear();
    d_->codi = 0;
    if (!carpeta.oberta()) {
        d_->codi = ERROR_INVALID_HANDLE;
        d_->error = win::text_error(d_->codi);
        return EstatObertura::Error;
    }
    // Shared for reading only, as `obrir`; a link or junction at the name is not followed.
    ObertRelatiu o =
        obrir_relatiu(carpeta.d_->h.get(), win::a_utf16(nom), GENERIC_READ, FILE_SHARE_READ, OBERT_SI_HI_ES);
    if (!o.h.valida()) {
        d_->codi = o.error;
        d_->error = win::text_error(o.error);
        if (o.estat == NO_HI_ES || o.error == ERROR_FILE_NOT_FOUND || o.error == ERROR_PATH_NOT_FOUND)
            return EstatObertura::NoExisteix;
        if (o.estat == COMPARTICIO || o.error == ERROR_SHARING_VIOLATION || o.error == ERROR_LOCK_VIOLATION)
            return EstatObertura::Ocupat;
        if (o.estat == ES_CARPETA) {
            d_->error = NO_NORMAL;
            return EstatObertura::NoRegular;
        }
        return EstatObertura::Error;
    }
    Identitat id;
    if (!identitat_maneta(o.h.get(), id) || !id.normal()) {
        d_->error = NO_NORMAL;
        return EstatObertura::NoRegular;
    }
    LARGE_INTEGER mida{};
    if (!::GetFileSizeEx(o.h.get(), &mida)) {
        d_->codi = ::GetLastError();
        d_->error = win::text_error(d_->codi);
        return EstatObertura::Error;
    }
    d_->mida = mida.QuadPart > 0 ? static_cast<std::uint64_t>(mida.QuadPart) : 0u;
    d_->h = std::move(o.h);
    return EstatObertura::Obert;
}

std::optional<ErrorCarpeta> CarpetaDades::comprovar_vincle() const {
    if (!d_->vinculada) return std::nullopt;
    ErrorCarpeta e;
    if (d_->bloqueig != nullptr && d_->bloqueig->pres() && !d_->bloqueig->segueix_al_seu_nom()) {
        e.text = e.motiu = text_bloqueig_substituit(d_->ruta + "\\" + win::a_utf8(d_->bloqueig->d_->nom));
        return e;
    }
    if (!segueix_a_la_ruta()) {
        e.text = e.motiu = text_carpeta_canviada(d_->ruta, on_es());
        return e;
    }
    return std::nullopt;
}

std::optional<ErrorCarpeta> CarpetaDades::escriure(const std::string& nom, std::string_view dades,
                                                   bool reemplacar, bool& existeix) const {
    existeix = false;
    if (!oberta()) return error_carpeta(ERROR_INVALID_HANDLE);
    const HANDLE carpeta = d_->h.get();
    const PassosCarpetaDades& passos = PassosCarpetaDades::actual();
    passos.abans_de(PasCarpeta::Temporal, d_->ruta);
    TemporalViu viu;
    // Shared with nobody until it has its name: a live writer's file, whatever its times say.
    ObertRelatiu t;
    for (int intent = 0; intent < 16; ++intent) {
        const std::string temporal = nom_temporal(nom, pid_propi(), testimoni_temporal());
        viu.posar(temporal);
        t = obrir_relatiu(carpeta, win::a_utf16(temporal), GENERIC_WRITE | DELETE, 0, CREAT_NOU);
        if (t.estat != NOM_PRES) break;
    }
    if (!t.h.valida()) return error_carpeta(t.error);
    passos.abans_de(PasCarpeta::Escriptura, d_->ruta);
    DWORD error = 0;
    if (escriure_maneta(t.h.get(), dades, error) && !::FlushFileBuffers(t.h.get())) error = ::GetLastError();
    if (error == 0) {
        passos.abans_de(PasCarpeta::Reemplacament, d_->ruta);
        if (auto refus = comprovar_vincle()) {
            esborrar_per_maneta(t.h.get());
            return refus;
        }
        // Retried for a moment while another program (another copy reading the store) holds the
        // target without sharing its deletion.
        for (int intent = 0;; ++intent) {
            error = win::reanomenar_a_carpeta(t.h.get(), carpeta, win::a_utf16(nom), reemplacar);
            const bool ocupat = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                                error == ERROR_ACCESS_DENIED;
            if (!reemplacar || !ocupat || intent >= 100) break;
            ::Sleep(10);
        }
    }
    if (error != 0) {
        esborrar_per_maneta(t.h.get());
        existeix = !reemplacar && ja_existeix(error);
        return error_carpeta(error);
    }
    t.h.reiniciar();
    netejar_orfes();
    if (d_->vinculada && !segueix_a_la_ruta()) {
        ErrorCarpeta e;
        e.text = e.motiu = text_desat_fora_de_la_ruta(d_->ruta, nom, on_es());
        return e;
    }
    return std::nullopt;
}

std::optional<ErrorCarpeta> CarpetaDades::moure_sense_reemplacar(const std::string& nom,
                                                                 const std::string& nou,
                                                                 bool& existeix) const {
    existeix = false;
    if (!oberta()) return error_carpeta(ERROR_INVALID_HANDLE);
    PassosCarpetaDades::actual().abans_de(PasCarpeta::Apartament, d_->ruta);
    // What stands at the name moves as it is: a link or a junction is not followed, a folder
    // moves too.
    ObertRelatiu o =
        obrir_relatiu(d_->h.get(), win::a_utf16(nom), DELETE | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OBERT_SI_HI_ES, true);
    if (!o.h.valida()) return error_carpeta(o.error);
    const DWORD codi = win::reanomenar_a_carpeta(o.h.get(), d_->h.get(), win::a_utf16(nou), false);
    if (codi == 0) return std::nullopt;
    existeix = ja_existeix(codi);
    return error_carpeta(codi);
}

std::optional<ErrorCarpeta> CarpetaDades::esborrar(const std::string& nom) const {
    if (!oberta()) return error_carpeta(ERROR_INVALID_HANDLE);
    PassosCarpetaDades::actual().abans_de(PasCarpeta::Esborrament, d_->ruta);
    const ObertRelatiu o =
        obrir_relatiu(d_->h.get(), win::a_utf16(nom), DELETE | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OBERT_SI_HI_ES);
    if (o.estat == NO_HI_ES || o.estat == ESBORRAT_PENDENT) return std::nullopt;
    if (o.estat == ES_CARPETA) return error_no_normal();
    if (!o.h.valida()) return error_carpeta(o.error);
    if (!esborrar_per_maneta(o.h.get())) return error_carpeta(::GetLastError());
    return std::nullopt;
}

void CarpetaDades::netejar_orfes() const {
    if (!oberta()) return;
    PassosCarpetaDades::actual().abans_de(PasCarpeta::Neteja, d_->ruta);
    const HANDLE carpeta = d_->h.get();
    const std::int64_t ara = RellotgeFitxers::actual().ara_ms();
    std::vector<std::uint64_t> memoria(8192);
    for (bool primer = true;; primer = false) {
        if (!::GetFileInformationByHandleEx(carpeta,
                                            primer ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo,
                                            memoria.data(), static_cast<DWORD>(memoria.size() * 8)))
            return;
        const auto* p = reinterpret_cast<const unsigned char*>(memoria.data());
        for (;;) {
            const auto* e = reinterpret_cast<const FILE_FULL_DIR_INFO*>(p);
            const std::wstring nom(e->FileName, e->FileNameLength / sizeof(wchar_t));
            if ((e->FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
                const std::string nom8 = win::a_utf8(nom);
                const std::uint32_t pid = pid_de_temporal(nom8, std::string());
                if (pid != 0) {
                    // Its writer holds it unshared from its creation until it has its name.
                    const ObertPerTreure f = obrir_per_treure(carpeta, nom);
                    if (f.normal && temporal_orfe(nom8, pid, ms_unix(f.id.info.ftLastWriteTime), ara))
                        esborrar_per_maneta(f.o.h.get());
                }
            }
            if (e->NextEntryOffset == 0) break;
            p += e->NextEntryOffset;
        }
    }
}

CarpetaDades::EstatBloqueig CarpetaDades::prendre_bloqueig(const std::string& nom, BloqueigCarpeta& bloqueig,
                                                           ErrorCarpeta& error) const {
    bloqueig.deixar();
    if (!oberta()) {
        error = error_carpeta(ERROR_INVALID_HANDLE);
        return EstatBloqueig::NoEsPotCrear;
    }
    const HANDLE carpeta = d_->h.get();
    PassosCarpetaDades::actual().abans_de(PasCarpeta::Bloqueig, d_->ruta);
    // Readable by the other copies, deletable by none while it is held.
    ObertRelatiu nou = obrir_relatiu(carpeta, win::a_utf16(nom), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ, CREAT_NOU);
    if (nou.h.valida()) {
        DWORD e = 0;
        if (!escriure_maneta(
                nou.h.get(),
                contingut_bloqueig(pid_propi(), ProcessosVius::actual().consultar(pid_propi()).inici_ms),
                e)) {
            esborrar_per_maneta(nou.h.get());
            error = error_carpeta(e);
            return EstatBloqueig::NoEsPotCrear;
        }
        bloqueig.d_->h = std::move(nou.h);
        HANDLE copia = nullptr;
        if (::DuplicateHandle(::GetCurrentProcess(), carpeta, ::GetCurrentProcess(), &copia, 0, FALSE,
                              DUPLICATE_SAME_ACCESS))
            bloqueig.d_->carpeta.reiniciar(copia);
        bloqueig.d_->nom = win::a_utf16(nom);
        // An older version's removal of a stale lock left its own lock files behind.
        for (const char* sufix : {".rmlock", ".rmlock.rmlock"}) {
            const std::string resta = nom + sufix;
            const ObertPerTreure f = obrir_per_treure(carpeta, win::a_utf16(resta));
            if (!f.normal || f.id.info.nFileSizeHigh != 0 || f.id.info.nFileSizeLow > MIDA_MAXIMA_BLOQUEIG)
                continue;
            if (resta_bloqueig_orfe(resta, llegir_petit(f.o.h.get()), ms_unix(f.id.info.ftLastWriteTime),
                                    RellotgeFitxers::actual().ara_ms()))
                esborrar_per_maneta(f.o.h.get());
        }
        return EstatBloqueig::Pres;
    }
    // Being removed by another copy this instant.
    if (nou.estat == ESBORRAT_PENDENT) return EstatBloqueig::Ocupat;
    if (nou.estat == ES_CARPETA) {
        error = error_no_normal();
        return EstatBloqueig::NoEsPotTreure;
    }
    if (nou.estat != NOM_PRES) {
        error = error_carpeta(nou.error);
        return EstatBloqueig::NoEsPotCrear;
    }
    const ObertPerTreure altre = obrir_per_treure(carpeta, win::a_utf16(nom));
    if (altre.ocupat) {
        // Its holder shares its reading: who it says it is.
        const ObertRelatiu llegit =
            obrir_relatiu(carpeta, win::a_utf16(nom), FILE_READ_DATA,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OBERT_SI_HI_ES);
        if (llegit.h.valida()) {
            error.titular_viu = titular_de_bloqueig_viu(llegir_petit(llegit.h.get()));
        }
        return EstatBloqueig::Ocupat;
    }
    if (altre.o.estat == NO_HI_ES) return EstatBloqueig::Tret;
    if (altre.o.estat == ES_CARPETA || (altre.o.h.valida() && !altre.normal)) {
        error = error_no_normal();
        return EstatBloqueig::NoEsPotTreure;
    }
    if (!altre.o.h.valida()) {
        error = error_carpeta(altre.o.error);
        return EstatBloqueig::NoEsPotTreure;
    }
    // Its holder keeps it open without sharing its deletion: opened so, it is no holder's.
    if (!esborrar_per_maneta(altre.o.h.get())) {
        error = error_carpeta(::GetLastError());
        return EstatBloqueig::NoEsPotTreure;
    }
    return EstatBloqueig::Tret;
}

BloqueigCarpeta::BloqueigCarpeta() : d_(std::make_unique<Dades>()) {}
BloqueigCarpeta::~BloqueigCarpeta() = default;
BloqueigCarpeta::BloqueigCarpeta(BloqueigCarpeta&&) noexcept = default;
BloqueigCarpeta& BloqueigCarpeta::operator=(BloqueigCarpeta&&) noexcept = default;

bool BloqueigCarpeta::pres() const {
    return d_ && d_->h.valida();
}

void BloqueigCarpeta::deixar() {
    d_ = std::make_unique<Dades>();
}

ErrorCarpeta error_carpeta_del_sistema(std::uint32_t codi) {
    return error_carpeta(static_cast<DWORD>(codi));
}

}  // namespace vardel::plataforma
