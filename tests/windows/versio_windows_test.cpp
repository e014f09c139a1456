#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "plataforma/versio_windows.h"

using namespace vardel::plataforma;

namespace {

const wchar_t* const VERSIO = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::string a_utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The value as the API gives it, or "" when it is missing.
std::string directe(const wchar_t* nom) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, VERSIO, 0, KEY_READ | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS) return {};
    wchar_t buffer[512] = {};
    DWORD mida = sizeof buffer - sizeof(wchar_t);
    DWORD tipus = 0;
    const LSTATUS r = RegQueryValueExW(k, nom, nullptr, &tipus, reinterpret_cast<BYTE*>(buffer), &mida);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS || tipus != REG_SZ) return {};
    return a_utf8(buffer);
}

void escriure(HKEY k, const wchar_t* nom, const std::wstring& valor) {
    RegSetValueExW(k, nom, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                   static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

TEST(VersioWindows, LlegeixLaClauDelSistema) {
    const VersioWindows v = llegir_versio_windows();
    const std::string nom = directe(L"ProductName");
    ASSERT_FALSE(nom.empty()) << "Wine's registry holds a ProductName";
    EXPECT_EQ(v.registry_product_name, nom);
    EXPECT_EQ(v.build, directe(L"CurrentBuildNumber"));
    EXPECT_EQ(v.product_name, nom_windows_per_build(nom, v.build));
}

TEST(VersioWindows, ElNomDeWindows11PerLaBuild) {
    // The prefix is thrown away after the run; the values are put back anyway.
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, VERSIO, 0, KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, &k), ERROR_SUCCESS);
    const std::string nom = directe(L"ProductName");
    const std::string build = directe(L"CurrentBuildNumber");
    const std::string edicio = directe(L"EditionID");
    escriure(k, L"ProductName", L"  Windows 10 Pro  ");
    escriure(k, L"CurrentBuildNumber", L"22631");
    escriure(k, L"EditionID", L"Professional");
    const VersioWindows v = llegir_versio_windows();
    EXPECT_EQ(v.product_name, "Windows 11 Pro");
    EXPECT_EQ(v.registry_product_name, "Windows 10 Pro");
    EXPECT_EQ(v.edition, "Professional");
    EXPECT_EQ(v.build, "22631");
    const auto tornar = [&](const wchar_t* n, const std::string& valor) {
        if (valor.empty()) {
            RegDeleteValueW(k, n);
            return;
        }
        const int mida = MultiByteToWideChar(CP_UTF8, 0, valor.data(), static_cast<int>(valor.size()), nullptr, 0);
        std::wstring w(static_cast<std::size_t>(mida), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, valor.data(), static_cast<int>(valor.size()), w.data(), mida);
        escriure(k, n, w);
    };
    tornar(L"ProductName", nom);
    tornar(L"CurrentBuildNumber", build);
    tornar(L"EditionID", edicio);
    RegCloseKey(k);
}
