#include <windows.h>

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

// FILETIME counts 100 ns steps from 1601-01-01 UTC.
double segons_unix(const FILETIME& t) {
    const std::uint64_t v = enter_64(t.dwHighDateTime, t.dwLowDateTime);
    return (static_cast<double>(v) - 116444736000000000.0) / 1e7;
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

// One entry of a listing as FindFirstFileExW gives it; true for a regular file.
bool omplir_de_cerca(const WIN32_FIND_DATAW& dades, EntradaCarpeta& entrada) {
    entrada = EntradaCarpeta{};
    entrada.nom = a_utf8(dades.cFileName);
    const DWORD atributs = dades.dwFileAttributes;
    const bool reparse = (atributs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const DWORD etiqueta = reparse ? dades.dwReserved0 : 0;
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

}  // namespace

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
    if (control.dispositiu || control.admetre) {
        // The folder itself, where the name leads now: its volume and file id decide.
        Maneta h(::CreateFileW(ruta_extesa(carpeta).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!h.valida()) return static_cast<std::uint32_t>(::GetLastError());
        BY_HANDLE_FILE_INFORMATION id{};
        if (!::GetFileInformationByHandle(h.get(), &id)) return static_cast<std::uint32_t>(::GetLastError());
        const std::uint64_t volum = id.dwVolumeSerialNumber;
        if (control.dispositiu && volum != *control.dispositiu) return CODI_ALTRE_VOLUM;
        if (control.admetre && !control.admetre(volum, enter_64(id.nFileIndexHigh, id.nFileIndexLow)))
            return CODI_JA_RECORREGUDA;
    }
    std::wstring base;
    EntradaCarpeta entrada;
    std::wstring ruta_fill;
    return recorrer_cerca(carpeta, base, [&](const WIN32_FIND_DATAW& dades) {
        if (omplir_de_cerca(dades, entrada)) {
            ruta_fill.assign(base);
            ruta_fill.append(dades.cFileName);
            llegir_assignacio(ruta_fill, entrada);
        }
        return visitar(entrada);
    });
}

std::uint32_t Directoris::llistar_noms(const std::string& carpeta, const VisitaEntrada& visitar) const {
    std::wstring base;
    EntradaCarpeta entrada;
    return recorrer_cerca(carpeta, base, [&](const WIN32_FIND_DATAW& dades) {
        omplir_de_cerca(dades, entrada);
        return visitar(entrada);
    });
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
