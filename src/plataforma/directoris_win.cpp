#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "plataforma/directoris.h"
#include "plataforma/maneta_win.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

using win::a_utf8;
using win::Maneta;
using win::ruta_extesa;

// WSL's symbolic links carry their own tag; older headers lack it.
constexpr DWORD ETIQUETA_ENLLAC_LX = 0xA000001DL;

std::uint64_t enter_64(DWORD alt, DWORD baix) {
    return (static_cast<std::uint64_t>(alt) << 32) | static_cast<std::uint64_t>(baix);
}

std::atomic<std::uint64_t> carpetes_obertes{0};
std::atomic<std::uint64_t> fitxers_oberts{0};

// FILETIME counts 100 ns steps from 1601-01-01 UTC.
double segons_unix(std::uint64_t v) {
    return (static_cast<double>(v) - 116444736000000000.0) / 1e7;
}

double segons_unix(const FILETIME& t) {
    return segons_unix(enter_64(t.dwHighDateTime, t.dwLowDateTime));
}

// Where an open handle really is, without the "\\?\" prefix; empty on failure.
std::wstring ruta_final(HANDLE h) {
    std::wstring final_(1024, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, final_.data(), static_cast<DWORD>(final_.size()),
                                          FILE_NAME_NORMALIZED);
    if (n >= final_.size()) {
        final_.assign(n + 1, L'\0');
        n = ::GetFinalPathNameByHandleW(h, final_.data(), static_cast<DWORD>(final_.size()),
                                        FILE_NAME_NORMALIZED);
    }
    if (n == 0 || n >= final_.size()) return {};
    final_.resize(n);
    if (final_.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + final_.substr(8);
    if (final_.rfind(L"\\\\?\\", 0) == 0) return final_.substr(4);
    return final_;
}

// Length of the root of an extended path: "\\?\C:\" or "\\?\UNC\server\share\".
std::size_t llargada_arrel(const std::wstring& extesa) {
    if (extesa.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        const auto servidor = extesa.find(L'\\', 8);
        if (servidor == std::wstring::npos) return extesa.size();
        const auto recurs = extesa.find(L'\\', servidor + 1);
        return recurs == std::wstring::npos ? extesa.size() : recurs + 1;
    }
    if (extesa.size() >= 7 && extesa.rfind(L"\\\\?\\", 0) == 0 && extesa[5] == L':') return 7;
    const auto primera = extesa.find(L'\\', 4);
    return primera == std::wstring::npos ? extesa.size() : primera + 1;
}

// A fresh entry named `nom`, its kind told by its attributes and, for a reparse point, the
// tag the listing carries with them; true for a regular file.
bool entrada_de(std::wstring_view nom, DWORD atributs, DWORD etiqueta_llistat, EntradaCarpeta& entrada) {
    entrada = EntradaCarpeta{};
    entrada.nom = a_utf8(nom);
    entrada.atributs = atributs;
    const bool reparse = (atributs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const DWORD etiqueta = reparse ? etiqueta_llistat : 0;
    if (reparse && (etiqueta == IO_REPARSE_TAG_SYMLINK || etiqueta == ETIQUETA_ENLLAC_LX)) {
        entrada.tipus = TipusEntrada::EnllacSimbolic;
        return false;
    }
    if ((atributs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        entrada.tipus = TipusEntrada::Carpeta;
        entrada.unio = reparse && etiqueta == IO_REPARSE_TAG_MOUNT_POINT;
        return false;
    }
    entrada.tipus = TipusEntrada::Fitxer;
    return true;
}

// One entry of a listing as FindFirstFileExW gives it; true for a regular file.
bool omplir_de_cerca(const WIN32_FIND_DATAW& dades, EntradaCarpeta& entrada) {
    if (!entrada_de(dades.cFileName, dades.dwFileAttributes, dades.dwReserved0, entrada)) return false;
    entrada.mida_logica = enter_64(dades.nFileSizeHigh, dades.nFileSizeLow);
    entrada.modificacio = segons_unix(dades.ftLastWriteTime);
    return true;
}

// Lists `carpeta` with one FindFirstFileExW handle; `visitar` gets each entry but "." and "..".
template <class Visita>
std::uint32_t recorrer_cerca(const std::string& carpeta, std::wstring& base, Visita&& visitar) {
    base = ruta_extesa(carpeta);
    if (base.empty() || base.back() != L'\\') base.push_back(L'\\');
    const std::wstring patro = base + L"*";
    WIN32_FIND_DATAW dades{};
    const win::CercaFitxers cerca(::FindFirstFileExW(
        patro.c_str(), FindExInfoBasic, &dades, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!cerca.valida()) {
        const DWORD codi = ::GetLastError();
        // A drive root without any entry has no "." either.
        return codi == ERROR_FILE_NOT_FOUND ? 0u : static_cast<std::uint32_t>(codi);
    }
    do {
        const wchar_t* nom = dades.cFileName;
        if (nom[0] == L'.' && (nom[1] == L'\0' || (nom[1] == L'.' && nom[2] == L'\0'))) continue;
        if (!visitar(dades)) return 0;
    } while (::FindNextFileW(cerca.get(), &dades));
    const DWORD codi = ::GetLastError();
    return codi == ERROR_NO_MORE_FILES ? 0u : static_cast<std::uint32_t>(codi);
}

// One metadata-only open: no access right, every sharing mode, so that nobody holding the
// file is disturbed; AllocationSize and the link count come from one query.
void llegir_assignacio(const std::wstring& ruta, EntradaCarpeta& entrada) {
    fitxers_oberts.fetch_add(1, std::memory_order_relaxed);
    ::SetLastError(0);
    Maneta h(::CreateFileW(ruta.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valida()) {
        entrada.codi_assignacio = ::GetLastError();
        return;
    }
    ::SetLastError(0);
    FILE_STANDARD_INFO info{};
    if (!::GetFileInformationByHandleEx(h.get(), FileStandardInfo, &info, sizeof info)) {
        entrada.codi_assignacio = ::GetLastError();
        return;
    }
    entrada.mida_assignada =
        info.AllocationSize.QuadPart > 0 ? static_cast<std::uint64_t>(info.AllocationSize.QuadPart) : 0u;
    entrada.enllacos = info.NumberOfLinks == 0 ? 1u : static_cast<std::uint32_t>(info.NumberOfLinks);
    if (entrada.enllacos > 1) {
        BY_HANDLE_FILE_INFORMATION id{};
        if (::GetFileInformationByHandle(h.get(), &id)) {
            entrada.dispositiu = id.dwVolumeSerialNumber;
            entrada.identitat = enter_64(id.nFileIndexHigh, id.nFileIndexLow);
        } else {
            entrada.enllacos = 1;  // without an identity it cannot be told apart: count it
        }
    }
}

// The old way, one FindFirstFileExW search and, with `assignacio`, one open per file: for the
// file systems that refuse a listing through the folder's handle.
std::uint32_t llistar_per_cerca(const std::string& carpeta, const VisitaEntrada& visitar, bool assignacio) {
    std::wstring base;
    EntradaCarpeta entrada;
    std::wstring ruta_fill;
    return recorrer_cerca(carpeta, base, [&](const WIN32_FIND_DATAW& dades) {
        if (omplir_de_cerca(dades, entrada) && assignacio) {
            ruta_fill.assign(base);
            ruta_fill.append(dades.cFileName);
            llegir_assignacio(ruta_fill, entrada);
        }
        return visitar(entrada);
    });
}

// One entry of a listing through the folder's handle; true for a file whose identity the
// listing did not give (some file systems leave it 0 or all ones), which one open reads.
bool omplir_de_llistat(const FILE_ID_BOTH_DIR_INFO& info, const std::uint64_t* volum,
                       EntradaCarpeta& entrada) {
    // With the reparse attribute, the EA size holds the tag instead.
    if (!entrada_de(std::wstring_view(info.FileName, info.FileNameLength / sizeof(WCHAR)),
                    info.FileAttributes, info.EaSize, entrada))
        return false;
    entrada.mida_logica = static_cast<std::uint64_t>(std::max<LONGLONG>(0, info.EndOfFile.QuadPart));
    entrada.mida_assignada = static_cast<std::uint64_t>(std::max<LONGLONG>(0, info.AllocationSize.QuadPart));
    entrada.modificacio = segons_unix(static_cast<std::uint64_t>(info.LastWriteTime.QuadPart));
    if (volum == nullptr) return false;
    const auto id = static_cast<std::uint64_t>(info.FileId.QuadPart);
    if (id == 0 || id == ~std::uint64_t{0}) return true;
    // The listing does not give the link count: the identity tells two names of one file.
    entrada.dispositiu = *volum;
    entrada.identitat = id;
    entrada.enllacos = 0;
    return false;
}

constexpr bool llistat_refusat(DWORD codi) {
    return codi == ERROR_INVALID_PARAMETER || codi == ERROR_NOT_SUPPORTED || codi == ERROR_INVALID_FUNCTION ||
           codi == ERROR_INVALID_LEVEL || codi == ERROR_CALL_NOT_IMPLEMENTED;
}

// Lists `carpeta` through its own handle, a buffer of entries with their sizes, attributes and
// identities per call, so that no file is opened. `control` is judged on that handle first;
// `assignacio` false (names only) leaves identities unread.
std::uint32_t llistar_per_maneta(const std::string& carpeta, const VisitaEntrada& visitar,
                                 const ControlLlistat& control, bool assignacio) {
    const std::wstring extesa = ruta_extesa(carpeta);
    carpetes_obertes.fetch_add(1, std::memory_order_relaxed);
    Maneta h(::CreateFileW(extesa.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valida()) {
        const DWORD codi = ::GetLastError();
        // The folder asked for is missing, as a search of it would say.
        return codi == ERROR_FILE_NOT_FOUND ? static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND) : codi;
    }
    std::uint64_t volum = 0;
    if (assignacio || control.dispositiu || control.admetre) {
        BY_HANDLE_FILE_INFORMATION id{};
        if (!::GetFileInformationByHandle(h.get(), &id)) return static_cast<std::uint32_t>(::GetLastError());
        volum = id.dwVolumeSerialNumber;
        if (control.dispositiu && volum != *control.dispositiu) return CODI_ALTRE_VOLUM;
        if (control.admetre && !control.admetre(volum, enter_64(id.nFileIndexHigh, id.nFileIndexLow)))
            return CODI_JA_RECORREGUDA;
    }
    alignas(LARGE_INTEGER) unsigned char buffer[64 * 1024];
    EntradaCarpeta entrada;
    std::wstring ruta_fill;
    for (bool primer = true;; primer = false) {
        if (!::GetFileInformationByHandleEx(h.get(),
                                            primer ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                            buffer, sizeof buffer)) {
            const DWORD codi = ::GetLastError();
            if (codi == ERROR_NO_MORE_FILES || (primer && codi == ERROR_FILE_NOT_FOUND)) return 0;
            if (primer && llistat_refusat(codi)) return llistar_per_cerca(carpeta, visitar, assignacio);
            return static_cast<std::uint32_t>(codi);
        }
        for (std::size_t pos = 0;;) {
            const auto& info = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + pos);
            const wchar_t* nom = info.FileName;
            const std::size_t llargada = info.FileNameLength / sizeof(WCHAR);
            const bool punt =
                (llargada == 1 && nom[0] == L'.') || (llargada == 2 && nom[0] == L'.' && nom[1] == L'.');
            if (!punt) {
                if (omplir_de_llistat(info, assignacio ? &volum : nullptr, entrada)) {
                    ruta_fill.assign(extesa);
                    if (ruta_fill.back() != L'\\') ruta_fill.push_back(L'\\');
                    ruta_fill.append(nom, llargada);
                    llegir_assignacio(ruta_fill, entrada);
                }
                if (!visitar(entrada)) return 0;
            }
            if (info.NextEntryOffset == 0) break;
            pos += info.NextEntryOffset;
        }
    }
}

}  // namespace

OberturesLlistat obertures_llistat() {
    return {carpetes_obertes.load(), fitxers_oberts.load()};
}

char separador_ruta() {
    return '\\';
}

bool rutes_sense_majuscules() {
    return true;
}

std::string text_error_sistema(std::uint32_t codi) {
    return win::text_error(codi);
}

std::string ruta_resolta(const std::string& ruta) {
    if (ruta.empty()) return {};
    std::wstring prefix = ruta_extesa(ruta);
    const std::size_t arrel = llargada_arrel(prefix);
    std::vector<std::wstring> restants;
    std::wstring base;
    for (;;) {
        Maneta h(::CreateFileW(prefix.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (h.valida()) {
            base = ruta_final(h.get());
            if (base.empty()) return {};
            break;
        }
        while (prefix.size() > arrel && prefix.back() == L'\\') prefix.pop_back();
        const auto barra = prefix.rfind(L'\\');
        if (prefix.size() <= arrel || barra == std::wstring::npos || barra + 1 < arrel) return {};
        restants.push_back(prefix.substr(barra + 1));
        prefix.erase(barra + 1 < arrel ? arrel : barra + 1);
    }
    for (auto it = restants.rbegin(); it != restants.rend(); ++it) {
        if (it->empty() || *it == L".") continue;
        if (*it == L"..") {
            while (base.size() > 3 && base.back() == L'\\') base.pop_back();
            const auto barra = base.rfind(L'\\');
            if (barra != std::wstring::npos && barra + 1 < base.size()) base.erase(barra + 1);
            continue;
        }
        if (!base.empty() && base.back() != L'\\') base.push_back(L'\\');
        base += *it;
    }
    return a_utf8(base);
}

std::uint32_t Directoris::llistar(const std::string& carpeta, const VisitaEntrada& visitar,
                                  const ControlLlistat& control) const {
    return llistar_per_maneta(carpeta, visitar, control, true);
}

std::uint32_t Directoris::llistar_noms(const std::string& carpeta, const VisitaEntrada& visitar) const {
    return llistar_per_maneta(carpeta, visitar, {}, false);
}

std::optional<DestiCarpeta> Directoris::desti_carpeta(const std::string& carpeta) const {
    Maneta h(::CreateFileW(ruta_extesa(carpeta).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valida()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION id{};
    if (!::GetFileInformationByHandle(h.get(), &id)) return std::nullopt;
    DestiCarpeta desti;
    desti.dispositiu = id.dwVolumeSerialNumber;
    desti.identitat = enter_64(id.nFileIndexHigh, id.nFileIndexLow);
    const std::wstring final_ = ruta_final(h.get());
    if (final_.empty()) return std::nullopt;
    desti.ruta_real = a_utf8(final_);
    return desti;
}

std::vector<std::string> Directoris::punts_muntatge_dins(const std::string&) const {
    return {};
}

}  // namespace vardel::plataforma
