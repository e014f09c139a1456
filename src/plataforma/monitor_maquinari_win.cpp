// The hardware-monitor facility on Windows: the folder checks, the removal of the
// downloaded-file marks, and the commands to the shim run by the .NET runtime host.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <memory>

#include "plataforma/entorn.h"
#include "plataforma/maneta_win.h"
#include "plataforma/monitor_maquinari.h"
#include "plataforma/pont_clr.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

using win::a_utf16;

using MemoriaLocal = std::unique_ptr<void, win::AlliberarLocal>;

// Administrators, SYSTEM and TrustedInstaller: the only ones that may change what runs
// in-process.
bool sid_de_confianca(PSID sid) {
    if (sid == nullptr || !IsValidSid(sid)) return false;
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid))
        return true;
    PSID instal_lador = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                &instal_lador))
        return false;
    MemoriaLocal guard(instal_lador);
    return EqualSid(sid, instal_lador) != FALSE;
}

bool objecte_protegit(const std::wstring& ruta) {
    PSID propietari = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD r = GetNamedSecurityInfoW(ruta.c_str(), SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &propietari,
                                          nullptr, &dacl, nullptr, &descriptor);
    if (r != ERROR_SUCCESS) return false;
    MemoriaLocal guard(descriptor);
    // No DACL grants everyone everything; an untrusted owner may rewrite the DACL.
    if (dacl == nullptr || !sid_de_confianca(propietari)) return false;
    constexpr ACCESS_MASK escriptura = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                       FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                       GENERIC_ALL | MAXIMUM_ALLOWED;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace) || ace == nullptr) return false;
        const auto* capcalera = static_cast<const ACE_HEADER*>(ace);
        if (capcalera->AceFlags & INHERIT_ONLY_ACE) continue;
        const BYTE tipus = capcalera->AceType;
        if (tipus == ACCESS_DENIED_ACE_TYPE || tipus == ACCESS_DENIED_OBJECT_ACE_TYPE ||
            tipus == ACCESS_DENIED_CALLBACK_ACE_TYPE || tipus == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE)
            continue;
        // A conditional or object grant cannot be judged here: it may let anyone write.
        if (tipus != ACCESS_ALLOWED_ACE_TYPE) return false;
        const auto* permes = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        if ((permes->Mask & escriptura) == 0) continue;
        if (!sid_de_confianca(reinterpret_cast<PSID>(const_cast<DWORD*>(&permes->SidStart)))) return false;
    }
    return true;
}

// Calls `visita` on every file and folder below `carpeta`; false when a listing fails.
template <class F>
bool recorre(const std::wstring& carpeta, F&& visita, int profunditat = 0) {
    if (profunditat > 16) return false;
    WIN32_FIND_DATAW dades{};
    const std::wstring patro = carpeta + L"\\*";
    const win::CercaFitxers cerca(
        FindFirstFileExW(patro.c_str(), FindExInfoBasic, &dades, FindExSearchNameMatch, nullptr, 0));
    if (!cerca.valida()) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do {
        const std::wstring nom = dades.cFileName;
        if (nom == L"." || nom == L"..") continue;
        const std::wstring ruta = carpeta + L"\\" + nom;
        const bool es_carpeta = (dades.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool es_enllac = (dades.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (!visita(ruta, es_carpeta, es_enllac)) ok = false;
        if (es_carpeta && !es_enllac && !recorre(ruta, visita, profunditat + 1)) ok = false;
    } while (FindNextFileW(cerca.get(), &dades));
    return ok;
}

std::wstring pare_de(const std::wstring& ruta) {
    const auto barra = ruta.find_last_of(L"\\/");
    if (barra == std::wstring::npos || barra == 0) return {};
    return ruta.substr(0, barra);
}

// The shim beside the executable; empty when the executable is not known.
std::string ruta_pont() {
    const std::wstring executable = a_utf16(Entorn::actual().executable_propi());
    const std::wstring carpeta = pare_de(executable);
    if (carpeta.empty()) return {};
    return win::a_utf8(carpeta + L"\\" + a_utf16(NOM_PONT_MONITOR));
}

}  // namespace

bool MonitorMaquinari::pont_disponible() const {
    return true;
}

bool MonitorMaquinari::carpeta_protegida(const std::string& carpeta) const {
    const std::wstring ruta = a_utf16(carpeta);
    if (ruta.empty()) return false;
    const DWORD atributs = GetFileAttributesW(ruta.c_str());
    if (atributs == INVALID_FILE_ATTRIBUTES || !(atributs & FILE_ATTRIBUTE_DIRECTORY) ||
        (atributs & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    const std::wstring pare = pare_de(ruta);
    if (pare.empty() || !objecte_protegit(pare) || !objecte_protegit(ruta)) return false;
    return recorre(ruta,
                   [](const std::wstring& r, bool, bool enllac) { return !enllac && objecte_protegit(r); });
}

void MonitorMaquinari::treure_marques_descarrega(const std::string& carpeta) {
    const std::wstring ruta = a_utf16(carpeta);
    if (ruta.empty()) return;
    recorre(ruta, [](const std::wstring& r, bool es_carpeta, bool enllac) {
        if (!es_carpeta && !enllac) DeleteFileW((r + L":Zone.Identifier").c_str());
        return true;
    });
}

ResultatOberturaMonitor MonitorMaquinari::obrir(const std::string& carpeta) {
    const std::wstring fitxer = a_utf16(carpeta) + L"\\LibreHardwareMonitorLib.dll";
    const DWORD atributs = GetFileAttributesW(fitxer.c_str());
    if (atributs == INVALID_FILE_ATTRIBUTES || (atributs & FILE_ATTRIBUTE_DIRECTORY))
        return {EstatOberturaMonitor::sense_fitxer, {}};
    if (!carpeta_protegida(carpeta)) return {EstatOberturaMonitor::carpeta_insegura, {}};
    const std::string pont = ruta_pont();
    const std::wstring pont16 = a_utf16(pont);
    const DWORD atributs_pont = pont16.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(pont16.c_str());
    if (atributs_pont == INVALID_FILE_ATTRIBUTES || (atributs_pont & FILE_ATTRIBUTE_DIRECTORY))
        return {EstatOberturaMonitor::sense_pont, {}};
    if (!objecte_protegit(pont16) || !objecte_protegit(pare_de(pont16)))
        return {EstatOberturaMonitor::carpeta_insegura, {}};
    const auto resposta = executar_pont_clr(pont, "obrir", win::a_utf8(fitxer));
    if (!resposta.ok) return {EstatOberturaMonitor::error, resposta.text};
    return {EstatOberturaMonitor::oberta, {}};
}

// One pass; the shim skips an item whose Update() fails, and a pass on a closed shim
// does nothing, so there is nothing to report.
void MonitorMaquinari::actualitzar() {
    executar_pont_clr(ruta_pont(), "actualitzar");
}

LecturaSensorsMonitor MonitorMaquinari::sensors() {
    return sensors_de_resposta(executar_pont_clr(ruta_pont(), "llegir"));
}

void MonitorMaquinari::tancar() {
    executar_pont_clr(ruta_pont(), "tancar");
}

}  // namespace vardel::plataforma
