#include <gtest/gtest.h>

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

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

}  // namespace
