#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <objbase.h>
#include <psapi.h>
#include <shellapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <vector>

#include "plataforma/entorn.h"
#include "plataforma/maneta_win.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

using win::a_utf16;
using win::a_utf8;

namespace {

struct AlliberarTasca {
    void operator()(wchar_t* p) const { CoTaskMemFree(p); }
};

}  // namespace

bool Entorn::es_windows() const {
    return true;
}

bool Entorn::es_administrador() const {
    HANDLE testimoni = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &testimoni)) return false;
    const win::Maneta propietari(testimoni);
    TOKEN_ELEVATION elevacio{};
    DWORD mida = 0;
    if (!GetTokenInformation(testimoni, TokenElevation, &elevacio, sizeof elevacio, &mida)) return false;
    return elevacio.TokenIsElevated != 0;
}

std::optional<std::string> Entorn::variable(const std::string& nom) const {
    const std::wstring nom_w = a_utf16(nom);
    if (nom_w.empty()) return std::nullopt;
    std::vector<wchar_t> buffer(256);
    // The variable may grow between calls: retry until it fits.
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(nom_w.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < buffer.size()) return a_utf8(std::wstring_view(buffer.data(), n));
        buffer.assign(n, L'\0');
    }
}

namespace {

// A folder's path without its final separators, a drive's root kept whole.
std::string sense_separador_final(std::wstring carpeta) {
    while (carpeta.size() > 3 && (carpeta.back() == L'\\' || carpeta.back() == L'/')) carpeta.pop_back();
    return a_utf8(carpeta);
}

// GetSystemDirectoryW, GetSystemWindowsDirectoryW: the same call shape, retried until it fits.
std::string carpeta_de(UINT(WINAPI* funcio)(LPWSTR, UINT)) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const UINT n = funcio(buffer.data(), static_cast<UINT>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return sense_separador_final(std::wstring(buffer.data(), n));
        buffer.assign(n, L'\0');
    }
}

std::string carpeta_shell(const KNOWNFOLDERID& id, DWORD opcions = KF_FLAG_DEFAULT) {
    wchar_t* ruta = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, opcions, nullptr, &ruta);
    // Owned by us even when the call failed.
    const std::unique_ptr<wchar_t, AlliberarTasca> propietari(ruta);
    if (FAILED(hr) || ruta == nullptr) return {};
    return sense_separador_final(ruta);
}

// The SID of this process's account, as text ("S-1-5-21-..."); empty when it cannot be read.
std::wstring sid_propi() {
    HANDLE testimoni = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &testimoni)) return {};
    const win::Maneta propietari(testimoni);
    DWORD mida = 0;
    GetTokenInformation(testimoni, TokenUser, nullptr, 0, &mida);
    if (mida == 0) return {};
    std::vector<unsigned char> dades(mida);
    if (!GetTokenInformation(testimoni, TokenUser, dades.data(), mida, &mida)) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(dades.data())->User.Sid, &text)) return {};
    std::wstring r = text;
    LocalFree(text);
    return r;
}

// A ProfileImagePath as the machine wrote it, with only %SystemDrive% and %SystemRoot% taken
// from `windows`: any other reference, or a path that is not a whole local one, gives empty.
std::wstring expandir_perfil(const std::wstring& valor, const std::wstring& windows) {
    std::wstring r;
    for (std::size_t i = 0; i < valor.size();) {
        if (valor[i] != L'%') {
            r += valor[i++];
            continue;
        }
        const std::size_t tanca = valor.find(L'%', i + 1);
        if (tanca == std::wstring::npos) return {};
        const std::wstring nom = valor.substr(i + 1, tanca - i - 1);
        if (_wcsicmp(nom.c_str(), L"SystemDrive") == 0 && windows.size() >= 2) {
            r += windows.substr(0, 2);
        } else if (_wcsicmp(nom.c_str(), L"SystemRoot") == 0 && !windows.empty()) {
            r += windows;
        } else {
            return {};
        }
        i = tanca + 1;
    }
    if (r.size() < 3 || r[1] != L':' || (r[2] != L'\\' && r[2] != L'/')) return {};
    return r;
}

}  // namespace

std::string Entorn::carpeta_sistema() const {
    return carpeta_de(&GetSystemDirectoryW);
}

std::string Entorn::carpeta_perfil_maquina() const {
    const std::wstring sid = sid_propi();
    if (sid.empty()) return {};
    const std::wstring clau = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid;
    DWORD mida = 0;
    const DWORD opcions = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND | RRF_SUBKEY_WOW6464KEY;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, clau.c_str(), L"ProfileImagePath", opcions, nullptr, nullptr, &mida) !=
            ERROR_SUCCESS ||
        mida == 0)
        return {};
    std::vector<wchar_t> valor(mida / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, clau.c_str(), L"ProfileImagePath", opcions, nullptr, valor.data(),
                     &mida) != ERROR_SUCCESS)
        return {};
    const std::wstring windows = win::a_utf16(carpeta_de(&GetSystemWindowsDirectoryW));
    const std::wstring perfil = expandir_perfil(valor.data(), windows);
    return perfil.empty() ? std::string() : sense_separador_final(perfil);
}

std::string Entorn::carpeta_usuari() const {
    // The profile the machine keeps for the account: nothing of the user's names it.
    if (es_administrador())
        if (std::string perfil = carpeta_perfil_maquina(); !perfil.empty()) return perfil;
    // USERPROFILE is the user's to set: an elevated copy would take another folder for theirs.
    if (std::string perfil = carpeta_shell(FOLDERID_Profile); !perfil.empty()) return perfil;
    if (auto perfil = variable("USERPROFILE"); perfil && !perfil->empty()) return *perfil;
    return {};
}

std::string Entorn::carpeta_coneguda(CarpetaConeguda carpeta) const {
    switch (carpeta) {
        case CarpetaConeguda::Windows:
            return carpeta_de(&GetSystemWindowsDirectoryW);
        case CarpetaConeguda::Programes:
            return carpeta_shell(FOLDERID_ProgramFiles);
        case CarpetaConeguda::DadesPrograma:
            return carpeta_shell(FOLDERID_ProgramData);
        case CarpetaConeguda::DadesLocals:
        case CarpetaConeguda::DadesItinerants: {
            const bool local = carpeta == CarpetaConeguda::DadesLocals;
            // Where the user's own shell folders say: any program of theirs can set them, so an
            // elevated copy, which writes and deletes there, takes the default place instead.
            if (!es_administrador())
                return carpeta_shell(local ? FOLDERID_LocalAppData : FOLDERID_RoamingAppData);
            const std::string perfil = carpeta_perfil_maquina();
            if (perfil.empty()) return {};
            return perfil + (local ? "\\AppData\\Local" : "\\AppData\\Roaming");
        }
        case CarpetaConeguda::ProgramesX86:
            return carpeta_shell(FOLDERID_ProgramFilesX86);
        case CarpetaConeguda::ProgramesComuns:
            return carpeta_shell(FOLDERID_ProgramFilesCommon);
        case CarpetaConeguda::ProgramesComunsX86:
            return carpeta_shell(FOLDERID_ProgramFilesCommonX86);
    }
    return {};
}

std::optional<std::string> Entorn::carpeta_redirigida(CarpetaConeguda carpeta) const {
    if (carpeta != CarpetaConeguda::DadesLocals && carpeta != CarpetaConeguda::DadesItinerants) return std::nullopt;
    if (!es_administrador()) return std::nullopt;
    const std::string usada = carpeta_coneguda(carpeta);
    // Not verified: a folder on a drive that does not answer is only named.
    const std::string shell = carpeta_shell(
        carpeta == CarpetaConeguda::DadesLocals ? FOLDERID_LocalAppData : FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY);
    if (shell.empty() || CompareStringOrdinal(win::a_utf16(shell).c_str(), -1, win::a_utf16(usada).c_str(), -1,
                                              TRUE) == CSTR_EQUAL)
        return std::nullopt;
    return shell;
}

void Entorn::treure_variable(const std::string& nom) {
    const std::wstring nom_w = a_utf16(nom);
    if (nom_w.empty()) return;
    // The C runtime keeps a copy of its own, which is what getenv (and Qt) read.
    _wputenv_s(nom_w.c_str(), L"");
    SetEnvironmentVariableW(nom_w.c_str(), nullptr);
}

void Entorn::substituir_entorn(const std::vector<std::pair<std::string, std::string>>& variables) {
    // The C runtime's own copy first: _wputenv_s also writes the system's block, and the wide
    // copy exists only once something asked for it.
    _wgetenv(L"PATH");
    std::vector<std::wstring> noms;
    if (_wenviron != nullptr) {
        for (wchar_t** e = _wenviron; *e != nullptr; ++e) {
            const std::wstring entrada = *e;
            const auto igual = entrada.find(L'=', 1);
            if (igual != std::wstring::npos) noms.push_back(entrada.substr(0, igual));
        }
    }
    for (const std::wstring& nom : noms) _wputenv_s(nom.c_str(), L"");
    // The system's block, the hidden per-drive folders ("=C:") included: a name begins after
    // its first character, which may be "=".
    noms.clear();
    if (wchar_t* bloc = GetEnvironmentStringsW(); bloc != nullptr) {
        for (const wchar_t* p = bloc; *p != L'\0'; p += wcslen(p) + 1) {
            const std::wstring entrada = p;
            const auto igual = entrada.find(L'=', 1);
            noms.push_back(entrada.substr(0, igual));
        }
        FreeEnvironmentStringsW(bloc);
    }
    for (const std::wstring& nom : noms) SetEnvironmentVariableW(nom.c_str(), nullptr);
    for (const auto& [nom, valor] : variables) {
        const std::wstring nom_w = a_utf16(nom);
        const std::wstring valor_w = a_utf16(valor);
        if (nom_w.empty() || valor_w.empty()) continue;
        _wputenv_s(nom_w.c_str(), valor_w.c_str());
        SetEnvironmentVariableW(nom_w.c_str(), valor_w.c_str());
    }
}

std::vector<std::pair<std::string, std::string>> Entorn::variables_wine() const {
    std::vector<std::pair<std::string, std::string>> r;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return r;
    if (wchar_t* bloc = GetEnvironmentStringsW(); bloc != nullptr) {
        for (const wchar_t* p = bloc; *p != L'\0'; p += wcslen(p) + 1) {
            const std::wstring entrada = p;
            const auto igual = entrada.find(L'=', 1);
            if (igual == std::wstring::npos || _wcsnicmp(entrada.c_str(), L"WINE", 4) != 0) continue;
            r.emplace_back(a_utf8(entrada.substr(0, igual)), a_utf8(entrada.substr(igual + 1)));
        }
        FreeEnvironmentStringsW(bloc);
    }
    return r;
}

std::string Entorn::nom_usuari() const {
    std::vector<wchar_t> buffer(257);
    DWORD mida = static_cast<DWORD>(buffer.size());
    if (!GetUserNameW(buffer.data(), &mida)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        buffer.assign(mida, L'\0');
        if (!GetUserNameW(buffer.data(), &mida)) return {};
    }
    // The size counts the final NUL.
    return a_utf8(std::wstring_view(buffer.data(), mida > 0 ? mida - 1 : 0));
}

std::string Entorn::executable_propi() const {
    // Long paths go up to 32767 characters; GetModuleFileNameW truncates silently otherwise.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return a_utf8(std::wstring_view(buffer.data(), n));
        if (buffer.size() >= 32768) return {};
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

namespace {

// A handle's final path in the given form, without a final NUL; empty on failure.
std::wstring ruta_final_de(HANDLE h, DWORD forma) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), forma);
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.assign(n + 1, L'\0');
    }
}

// FileFsDeviceInformation, as ntdll gives it.
struct InfoDispositiu {
    ULONG tipus;
    ULONG caracteristiques;
};
struct EstatEs {
    LONG estat;
    ULONG_PTR informacio;
};
using FnVolum = LONG(WINAPI*)(HANDLE, EstatEs*, void*, ULONG, int);
// A disk, or the file system on one (Wine's answer); a network file system or a CD is neither.
constexpr ULONG DISPOSITIU_DISC = 0x07;
constexpr ULONG SISTEMA_FITXERS_DISC = 0x08;
constexpr ULONG MITJA_EXTRAIBLE = 0x01;
constexpr ULONG DISPOSITIU_REMOT = 0x10;
constexpr ULONG VOLUM_VIRTUAL = 0x40;
constexpr int CLASSE_DISPOSITIU = 4;

// True when the volume the handle is on is a fixed local disk, read from the handle itself.
bool volum_fix_local(HANDLE h) {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto consulta = reinterpret_cast<FnVolum>(
        reinterpret_cast<void*>(ntdll != nullptr ? GetProcAddress(ntdll, "NtQueryVolumeInformationFile") : nullptr));
    if (consulta == nullptr) return false;
    InfoDispositiu info{};
    EstatEs es{};
    if (consulta(h, &es, &info, sizeof info, CLASSE_DISPOSITIU) < 0) return false;
    return (info.tipus == DISPOSITIU_DISC || info.tipus == SISTEMA_FITXERS_DISC) &&
           (info.caracteristiques & (MITJA_EXTRAIBLE | DISPOSITIU_REMOT | VOLUM_VIRTUAL)) == 0;
}

bool mateix_fitxer(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x{};
    BY_HANDLE_FILE_INFORMATION y{};
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

HANDLE obrir_per_mirar(const std::wstring& ruta) {
    return CreateFileW(ruta.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// What the elevated copy's path cannot be, each with its way forward.
constexpr const char* TORNA_A_OBRIR = " Tanca Vardel i torna'l a obrir des del menú Inici.";
constexpr const char* INSTAL_LA_AQUI =
    " Per fer servir les funcions d'administrador, instal·la Vardel en aquest ordinador amb el fitxer .msi i "
    "obre'l des del menú Inici.";

std::string text_unitat_no_local(const std::string& ruta) {
    return "Vardel s'està executant des d'una unitat de xarxa o extraïble (" + ruta +
           "). Una còpia com a administrador s'obre en una altra sessió de Windows, on aquesta unitat pot no "
           "ser-hi o portar a un altre lloc, i per això Vardel no es torna a obrir com a administrador des "
           "d'aquí." +
           INSTAL_LA_AQUI;
}

std::string text_sense_lletra(const std::string& ruta) {
    return "El volum des d'on s'executa Vardel (" + ruta +
           ") no té cap lletra d'unitat que Windows doni a tots els usuaris, i una còpia com a "
           "administrador, "
           "que s'obre en una altra sessió de Windows, no el trobaria." +
           INSTAL_LA_AQUI;
}

std::string text_unitat_substituida(const std::string& ruta) {
    return "Vardel s'està executant des d'una unitat substituïda (" + ruta +
           "): la seva lletra només existeix en aquesta sessió de Windows (l'ha creada subst o un programa), "
           "i una còpia com a administrador, que s'obre en una altra sessió, no la veuria o hi trobaria una "
           "altra cosa." +
           INSTAL_LA_AQUI;
}

std::string text_ja_no_es_el_programa(const std::string& ruta) {
    return "El fitxer " + ruta +
           " ja no és el programa que s'està executant: s'ha mogut, canviat o substituït després que Vardel "
           "s'obrís, i una còpia com a administrador obriria un altre programa." +
           TORNA_A_OBRIR;
}

}  // namespace

Entorn::RutaExecutable Entorn::executable_final() const {
    const std::string propi = executable_propi();
    if (propi.empty())
        return {{},
                std::string(
                    "Windows no diu des d'on s'executa Vardel, i sense saber-ho no en pot obrir una còpia "
                    "com a administrador.") +
                    TORNA_A_OBRIR};
    const win::Maneta fitxer(obrir_per_mirar(a_utf16(propi)));
    if (!fitxer)
        return {{},
                "Vardel no ha pogut obrir el seu propi fitxer (" + propi +
                    ") per comprovar-lo: " + win::text_error(GetLastError()) + TORNA_A_OBRIR};
    // The file at that path now must be the image this process runs.
    std::vector<wchar_t> imatge(32768);
    const DWORD n = GetMappedFileNameW(GetCurrentProcess(), GetModuleHandleW(nullptr), imatge.data(),
                                       static_cast<DWORD>(imatge.size()));
    // Windows names the mapped image by its volume's device, Wine by its drive ("\\??\\C:\\...").
    const std::wstring mapada(imatge.data(), n);
    const bool per_unitat = mapada.starts_with(L"\\??\\");
    const std::wstring final_image =
        ruta_final_de(fitxer.get(), FILE_NAME_NORMALIZED | (per_unitat ? VOLUME_NAME_DOS : VOLUME_NAME_NT));
    const std::wstring esperada = per_unitat ? L"\\\\?\\" + mapada.substr(4) : mapada;
    if (n == 0 || final_image.empty() ||
        CompareStringOrdinal(esperada.c_str(), -1, final_image.c_str(), -1, TRUE) != CSTR_EQUAL)
        return {{}, text_ja_no_es_el_programa(propi)};
    if (!volum_fix_local(fitxer.get())) return {{}, text_unitat_no_local(propi)};
    // The volume by its GUID, then the letter the mount manager gave it: neither is a name of
    // this session's.
    const std::wstring guid = ruta_final_de(fitxer.get(), FILE_NAME_NORMALIZED | VOLUME_NAME_GUID);
    const auto fi_volum = guid.rfind(L"}\\", std::wstring::npos);
    if (!guid.starts_with(L"\\\\?\\Volume{") || fi_volum == std::wstring::npos)
        return {{}, text_sense_lletra(propi)};
    const std::wstring volum = guid.substr(0, fi_volum + 2);
    std::vector<wchar_t> noms(1024);
    DWORD mida = 0;
    if (!GetVolumePathNamesForVolumeNameW(volum.c_str(), noms.data(), static_cast<DWORD>(noms.size()), &mida))
        return {{}, text_sense_lletra(propi)};
    std::wstring lletra;
    for (const wchar_t* p = noms.data(); *p != L'\0'; p += wcslen(p) + 1)
        if (wcslen(p) == 3 && p[1] == L':' && p[2] == L'\\') {
            lletra = p;
            break;
        }
    if (lletra.empty()) return {{}, text_sense_lletra(propi)};
    const std::wstring ruta = lletra + guid.substr(fi_volum + 2);
    // A letter of this session's (subst) names another: the program's own path keeps its letter.
    std::wstring escrit = a_utf16(propi);
    if (escrit.starts_with(L"\\\\?\\")) escrit.erase(0, 4);
    if (escrit.size() < 2 || escrit[1] != L':' || towupper(escrit[0]) != towupper(lletra[0]))
        return {{}, text_unitat_substituida(propi)};
    // And here it leads to the same file, so that what is checked is what will run.
    const win::Maneta aqui(obrir_per_mirar(ruta));
    if (!aqui || !mateix_fitxer(aqui.get(), fitxer.get())) return {{}, text_ja_no_es_el_programa(propi)};
    return {a_utf8(ruta), {}};
}

std::vector<std::string> Entorn::arguments_propis() const {
    std::vector<std::string> arguments;
    int n = 0;
    wchar_t** parts = CommandLineToArgvW(GetCommandLineW(), &n);
    if (parts == nullptr) return arguments;
    // The first part is the program's name.
    for (int i = 1; i < n; ++i) arguments.push_back(a_utf8(parts[i]));
    LocalFree(parts);
    return arguments;
}

void desar_arguments_originals(int, const char* const*) {}

}  // namespace vardel::plataforma

namespace vardel::plataforma {

void endurir_proces() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool hi_ha_pantalla() {
    return true;
}

}  // namespace vardel::plataforma
