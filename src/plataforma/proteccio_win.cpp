// Whether only administrators can change a folder, read from its owner and its DACL.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <memory>

#include "plataforma/proteccio.h"
#include "plataforma/maneta_win.h"
#include "plataforma/proteccio_win.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace win {

std::wstring pare_de(const std::wstring& ruta) {
    std::wstring r = ruta;
    while (r.size() > 3 && (r.back() == L'\\' || r.back() == L'/')) r.pop_back();
    if (r.size() <= 3 && r.size() >= 2 && r[1] == L':') return {};
    const auto barra = r.find_last_of(L"\\/");
    if (barra == std::wstring::npos || barra == 0) return {};
    std::wstring pare = r.substr(0, barra);
    if (pare.size() == 2 && pare[1] == L':') pare += L'\\';
    return pare;
}

}  // namespace win

namespace {

using win::a_utf16;
using MemoriaLocal = std::unique_ptr<void, win::AlliberarLocal>;

// Any change of the object's content, of its entries or of who may change them.
constexpr ACCESS_MASK kEscriptura = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                    DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL |
                                    MAXIMUM_ALLOWED;
// What lets someone rename or delete a folder, or an entry of it, or give themselves that
// right: enough to put another folder in place of one below it. Adding new entries is not.
constexpr ACCESS_MASK kCanviNom =
    FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// Administrators, SYSTEM and TrustedInstaller: the only ones that may change what runs
// elevated.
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

// True when only trusted principals own the object and hold any right of `mascara` on it.
bool objecte_protegit(const std::wstring& ruta, ACCESS_MASK mascara) {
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
        if ((permes->Mask & mascara) == 0) continue;
        if (!sid_de_confianca(reinterpret_cast<PSID>(const_cast<DWORD*>(&permes->SidStart)))) return false;
    }
    return true;
}

}  // namespace

bool ProteccioCarpetes::carpeta_protegida(const std::string& carpeta) const {
    const std::wstring ruta = a_utf16(carpeta);
    if (ruta.empty()) return false;
    const DWORD atributs = GetFileAttributesW(ruta.c_str());
    if (atributs == INVALID_FILE_ATTRIBUTES || !(atributs & FILE_ATTRIBUTE_DIRECTORY) ||
        (atributs & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    const std::wstring pare = win::pare_de(ruta);
    if (pare.empty() || !objecte_protegit(pare, kEscriptura) || !objecte_protegit(ruta, kEscriptura)) return false;
    // Whoever may rename a folder above can rebuild the whole path with folders of their own.
    for (std::wstring amunt = win::pare_de(pare); !amunt.empty(); amunt = win::pare_de(amunt))
        if (!objecte_protegit(amunt, kCanviNom)) return false;
    return win::recorrer_carpeta(ruta, [](const std::wstring& r, bool, bool enllac) {
        return !enllac && objecte_protegit(r, kEscriptura);
    });
}

bool ProteccioCarpetes::carpeta_administradors(const std::string& carpeta) const {
    const std::wstring ruta = a_utf16(carpeta);
    if (ruta.empty()) return false;
    const DWORD atributs = GetFileAttributesW(ruta.c_str());
    if (atributs == INVALID_FILE_ATTRIBUTES || !(atributs & FILE_ATTRIBUTE_DIRECTORY) ||
        (atributs & FILE_ATTRIBUTE_REPARSE_POINT) || !objecte_protegit(ruta, kEscriptura))
        return false;
    for (std::wstring amunt = win::pare_de(ruta); !amunt.empty(); amunt = win::pare_de(amunt))
        if (!objecte_protegit(amunt, kCanviNom)) return false;
    return win::recorrer_carpeta(ruta, [](const std::wstring& r, bool, bool enllac) {
        return !enllac && objecte_protegit(r, kEscriptura);
    });
}

std::string ProteccioCarpetes::crear_carpeta_administradors(const std::string& carpeta) const {
    const std::wstring ruta = a_utf16(carpeta);
    if (ruta.empty()) return "la ruta no és vàlida.";
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Owned by administrators, so that no one else may rewrite the list; the list protected, so
    // that nothing of ProgramData's (its users' right to add files) reaches it.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                              SDDL_REVISION_1, &sd, nullptr))
        return win::text_error(GetLastError());
    MemoriaLocal guard(sd);
    SECURITY_ATTRIBUTES seguretat{sizeof seguretat, sd, FALSE};
    if (!CreateDirectoryW(ruta.c_str(), &seguretat)) {
        const DWORD error = GetLastError();
        return error == ERROR_ALREADY_EXISTS ? std::string() : win::text_error(error);
    }
    // Set again on the folder just made, by its handle: a system that took the creation's list
    // for a default one (Wine) still gets ours; Windows already has it.
    const win::Maneta feta(CreateFileW(ruta.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER, 0, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                          nullptr));
    PSID propietari = nullptr;
    PACL dacl = nullptr;
    BOOL per_defecte = FALSE;
    BOOL hi_es = FALSE;
    if (!feta || !GetSecurityDescriptorOwner(sd, &propietari, &per_defecte) ||
        !GetSecurityDescriptorDacl(sd, &hi_es, &dacl, &per_defecte))
        return win::text_error(GetLastError());
    constexpr SECURITY_INFORMATION llista = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    if (SetSecurityInfo(feta.get(), SE_FILE_OBJECT, llista | OWNER_SECURITY_INFORMATION, propietari, nullptr, dacl,
                        nullptr) != ERROR_SUCCESS) {
        // Without the right to name administrators its owner, the list alone; the check judges.
        if (const DWORD error = SetSecurityInfo(feta.get(), SE_FILE_OBJECT, llista, nullptr, nullptr, dacl, nullptr);
            error != ERROR_SUCCESS)
            return win::text_error(error);
    }
    return {};
}

bool ProteccioCarpetes::fitxer_protegit(const std::string& fitxer) const {
    const std::wstring ruta = a_utf16(fitxer);
    const std::wstring pare = win::pare_de(ruta);
    return !pare.empty() && objecte_protegit(ruta, kEscriptura) && objecte_protegit(pare, kEscriptura);
}

}  // namespace vardel::plataforma
