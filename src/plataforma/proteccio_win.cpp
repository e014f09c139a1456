// Whether only administrators can change a folder, read from its owner and its DACL.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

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

namespace {

// Nobody but administrators may rename or delete a folder above `ruta`.
bool pares_administradors(const std::wstring& ruta) {
    for (std::wstring amunt = win::pare_de(ruta); !amunt.empty(); amunt = win::pare_de(amunt))
        if (!objecte_protegit(amunt, kCanviNom)) return false;
    return true;
}

bool propia_administradors(const std::wstring& ruta);

}  // namespace

bool ProteccioCarpetes::carpeta_administradors(const std::string& carpeta) const {
    const std::wstring ruta = a_utf16(carpeta);
    return !ruta.empty() && pares_administradors(ruta) && propia_administradors(ruta);
}

bool ProteccioCarpetes::carpeta_administradors_presa(const std::string& carpeta) const {
    const std::wstring ruta = a_utf16(carpeta);
    if (ruta.empty() || GetFileAttributesW(ruta.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    return pares_administradors(ruta) && !propia_administradors(ruta);
}

namespace {

// `ruta` itself a folder, no link, and it and what is below it the administrators' alone.
bool propia_administradors(const std::wstring& ruta) {
    const DWORD atributs = GetFileAttributesW(ruta.c_str());
    if (atributs == INVALID_FILE_ATTRIBUTES || !(atributs & FILE_ATTRIBUTE_DIRECTORY) ||
        (atributs & FILE_ATTRIBUTE_REPARSE_POINT) || !objecte_protegit(ruta, kEscriptura))
        return false;
    // The files of its folders are the set-aside copies, each judged by its record's seal when it
    // is put back: one of them nobody recorded never blocks the others.
    return win::recorrer_carpeta(ruta, [&ruta](const std::wstring& r, bool es_carpeta, bool enllac) {
        if (enllac) return false;
        if (!es_carpeta && r.find(L'\\', ruta.size() + 1) != std::wstring::npos) return true;
        return objecte_protegit(r, kEscriptura);
    });
}

}  // namespace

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

namespace win {

DWORD protegir_arribada(HANDLE fitxer, HANDLE carpeta, bool heretada) {
    PACL de_carpeta = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (const DWORD r = GetSecurityInfo(carpeta, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &de_carpeta, nullptr, &sd);
        r != ERROR_SUCCESS)
        return r;
    MemoriaLocal guard(sd);
    // A folder with no list gives everyone everything: nothing to protect the file with.
    if (de_carpeta == nullptr) return ERROR_INVALID_ACL;
    BYTE administradors[SECURITY_MAX_SID_SIZE];
    DWORD mida_sid = sizeof administradors;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administradors, &mida_sid))
        return GetLastError();
    PSID creador = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-3-0", &creador)) return GetLastError();
    MemoriaLocal guard_creador(creador);
    GENERIC_MAPPING generics{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    // What the folder gives the files made in it: its entries that files inherit, generic rights
    // mapped and its creator-owner entry given to the owner, administrators.
    DWORD mida = sizeof(ACL);
    for (DWORD i = 0; i < de_carpeta->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(de_carpeta, i, &ace)) return GetLastError();
        const auto* capcalera = static_cast<const ACE_HEADER*>(ace);
        if ((capcalera->AceFlags & OBJECT_INHERIT_ACE) != 0) mida += capcalera->AceSize + mida_sid;
    }
    std::vector<std::uint64_t> memoria((mida + 7) / 8);
    auto* llista = reinterpret_cast<PACL>(memoria.data());
    if (!InitializeAcl(llista, static_cast<DWORD>(memoria.size() * 8), ACL_REVISION_DS))
        return GetLastError();
    const DWORD marca = heretada ? INHERITED_ACE : 0;
    for (DWORD i = 0; i < de_carpeta->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(de_carpeta, i, &ace)) return GetLastError();
        const auto* capcalera = static_cast<const ACE_HEADER*>(ace);
        if ((capcalera->AceFlags & OBJECT_INHERIT_ACE) == 0) continue;
        const BYTE tipus = capcalera->AceType;
        if (tipus == ACCESS_ALLOWED_ACE_TYPE || tipus == ACCESS_DENIED_ACE_TYPE) {
            // Both kinds lay out their mask and SID the same way.
            const auto* basic = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
            auto sid = reinterpret_cast<PSID>(const_cast<DWORD*>(&basic->SidStart));
            if (EqualSid(sid, creador)) sid = administradors;
            ACCESS_MASK drets = basic->Mask;
            MapGenericMask(&drets, &generics);
            const BOOL ok = tipus == ACCESS_ALLOWED_ACE_TYPE
                                ? AddAccessAllowedAceEx(llista, ACL_REVISION_DS, marca, drets, sid)
                                : AddAccessDeniedAceEx(llista, ACL_REVISION_DS, marca, drets, sid);
            if (!ok) return GetLastError();
            continue;
        }
        // Any other kind as the folder has it, its place in the order kept.
        if (!AddAce(llista, ACL_REVISION_DS, MAXDWORD, ace, capcalera->AceSize)) return GetLastError();
        void* nou = nullptr;
        if (!GetAce(llista, llista->AceCount - 1, &nou)) return GetLastError();
        static_cast<ACE_HEADER*>(nou)->AceFlags = static_cast<BYTE>(marca);
    }
    const SECURITY_INFORMATION quina =
        DACL_SECURITY_INFORMATION |
        (heretada ? UNPROTECTED_DACL_SECURITY_INFORMATION : PROTECTED_DACL_SECURITY_INFORMATION);
    if (SetSecurityInfo(fitxer, SE_FILE_OBJECT, quina | OWNER_SECURITY_INFORMATION, administradors, nullptr,
                        llista, nullptr) == ERROR_SUCCESS)
        return 0;
    // Without the right to name administrators its owner, the list alone; the check judges.
    return SetSecurityInfo(fitxer, SE_FILE_OBJECT, quina, nullptr, nullptr, llista, nullptr);
}

}  // namespace win

}  // namespace vardel::plataforma
