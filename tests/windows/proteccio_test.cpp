#include <gtest/gtest.h>

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <psapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

#include "plataforma/proteccio.h"
#include "suport_win.h"

namespace {

using vardel::plataforma::ProteccioCarpetes;
using vardel::proves::CarpetaTemporal;
using vardel::proves::escriure_fitxer;

// A folder born with a DACL of administrators and SYSTEM alone, inheriting nothing.
bool carpeta_d_administradors(const std::wstring& ruta) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                              SDDL_REVISION_1, &sd, nullptr))
        return false;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    const bool ok = CreateDirectoryW(ruta.c_str(), &sa) != FALSE;
    LocalFree(sd);
    return ok;
}

// The program's folder as the user's own copy leaves it (Downloads, the Desktop): refused on
// its real ACL, with the DLLs and plugin folders beside the executable or without them.
TEST(Proteccio, UnaCarpetaQueElTeuUsuariPotCanviarNoEsProtegida) {
    const CarpetaTemporal carpeta;
    const ProteccioCarpetes& proteccio = ProteccioCarpetes::actual();
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"Vardel").c_str(), nullptr));
    EXPECT_FALSE(proteccio.carpeta_protegida(carpeta.utf8(L"Vardel")));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"Vardel\\lurvia_vardel.exe", "MZ"));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"Vardel\\platforms").c_str(), nullptr));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"Vardel\\platforms\\qwindows.dll", "MZ"));
    EXPECT_FALSE(proteccio.carpeta_protegida(carpeta.utf8(L"Vardel")));
    EXPECT_FALSE(proteccio.fitxer_protegit(carpeta.utf8(L"Vardel\\lurvia_vardel.exe")));
    // A folder of administrators alone is not enough where the folder that holds it is the
    // user's: they can rename it away and put one of their own under its name.
    ASSERT_TRUE(carpeta_d_administradors(carpeta / L"Administradors"));
    EXPECT_FALSE(proteccio.carpeta_protegida(carpeta.utf8(L"Administradors")));
    EXPECT_FALSE(proteccio.carpeta_protegida(carpeta.utf8(L"no hi és")));
    EXPECT_FALSE(proteccio.carpeta_protegida(""));
    EXPECT_FALSE(proteccio.carpeta_protegida(carpeta.utf8(L"Vardel\\lurvia_vardel.exe")));
}

// The folder an elevated copy keeps the all-users entries' copies in, made for real: its own
// list, administrators and SYSTEM alone, nothing inherited; refused where the folder above it is
// the user's, or when a folder of anyone's stood at its name first.
TEST(Proteccio, LaCarpetaDelsAdministradorsEsCreaAmbLaSevaLlistaIEsJutja) {
    const CarpetaTemporal carpeta;
    const ProteccioCarpetes& proteccio = ProteccioCarpetes::actual();
    const std::string admins = carpeta.utf8(L"LurviaVardel");
    ASSERT_EQ(proteccio.crear_carpeta_administradors(admins), "");
    PACL dacl = nullptr;
    PSID propietari = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW((carpeta / L"LurviaVardel").c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &propietari, nullptr,
                                    &dacl, nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::wstring sddl = text;
    LocalFree(text);
    LocalFree(sd);
    const bool guardada = sddl.find(L"BA") != std::wstring::npos || sddl.find(L"D:P") != std::wstring::npos;
    if (guardada) {
        EXPECT_EQ(sddl, L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    } else {
        // Wine keeps no DACL of ours: it shows one made of the Unix owner, which the check refuses.
        std::wprintf(L"[ NOTE     ] this system did not keep the folder's DACL: %ls\n", sddl.c_str());
    }
    // Made again, it is left as it is.
    EXPECT_EQ(proteccio.crear_carpeta_administradors(admins), "");
    EXPECT_NE(proteccio.crear_carpeta_administradors(carpeta.utf8(L"no\\hi\\es")), "");
    // The user's own folder holds it: they could rename it away, and so anything put in its
    // place, which is why it is not to be taken back either.
    EXPECT_FALSE(proteccio.carpeta_administradors(admins));
    EXPECT_FALSE(proteccio.carpeta_administradors_presa(admins));
    EXPECT_FALSE(proteccio.carpeta_administradors_presa(carpeta.utf8(L"no hi és")));
    // Inside a folder of administrators alone whose parents let no one else rename it: the same
    // list judged, a file below it of anyone's refusing it.
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"Usuari").c_str(), nullptr));
    EXPECT_EQ(proteccio.crear_carpeta_administradors(carpeta.utf8(L"Usuari")), "");
    EXPECT_FALSE(proteccio.carpeta_administradors(carpeta.utf8(L"Usuari")));
    EXPECT_FALSE(proteccio.carpeta_administradors(carpeta.utf8(L"no hi és")));
    EXPECT_FALSE(proteccio.carpeta_administradors(""));
}

}  // namespace
