#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "plataforma/programes_registrats.h"

using namespace vardel::plataforma;

namespace {

const wchar_t* const DESINSTAL_LACIO = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// One uninstall entry written straight with the API in the view asked for.
void escriure(HKEY arrel, REGSAM vista, const wchar_t* clau, const wchar_t* nom, DWORD mida_kb) {
    const std::wstring ruta = std::wstring(DESINSTAL_LACIO) + L"\\" + clau;
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(arrel, ruta.c_str(), 0, nullptr, 0, KEY_WRITE | vista, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(nom),
                   static_cast<DWORD>((wcslen(nom) + 1) * sizeof(wchar_t)));
    RegSetValueExW(k, L"EstimatedSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mida_kb), sizeof mida_kb);
    RegCloseKey(k);
}

void esborrar(HKEY arrel, REGSAM vista, const wchar_t* clau) {
    const std::wstring ruta = std::wstring(DESINSTAL_LACIO) + L"\\" + clau;
    RegDeleteKeyExW(arrel, ruta.c_str(), vista, 0);
}

int comptar(const LecturaDesinstal_lacio& l, const std::string& origen, const std::string& clau) {
    int n = 0;
    for (const auto& e : l.entrades) n += (e.origen == origen && e.clau == clau) ? 1 : 0;
    return n;
}

}  // namespace

TEST(ProgramesRegistrats, CadaVistaLlegidaUnaVegadaAmbElsSeusValors) {
    escriure(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"VardelProva64", L"Prova 64 bits", 2048);
    escriure(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"VardelProva32", L"Prova 32 bits", 10);
    escriure(HKEY_CURRENT_USER, 0, L"VardelProvaUsuari", L"Prova d'usuari", 0);

    ASSERT_TRUE(Registre::actual().vistes_separades());
    const LecturaDesinstal_lacio l = llegir_entrades_desinstal_lacio();
    EXPECT_TRUE(l.error.empty()) << l.error;
    // Each key only in the view it was written to: the 32-bit view is Wow6432Node, not the
    // 64-bit key read a second time.
    EXPECT_EQ(comptar(l, "HKLM 64", "VardelProva64"), 1);
    EXPECT_EQ(comptar(l, "HKLM 32", "VardelProva64"), 0);
    EXPECT_EQ(comptar(l, "HKLM 32", "VardelProva32"), 1);
    EXPECT_EQ(comptar(l, "HKLM 64", "VardelProva32"), 0);
    EXPECT_EQ(comptar(l, "HKCU", "VardelProvaUsuari"), 1);
    // The areas come in order: machine 64, machine 32, user.
    std::string anterior;
    for (const auto& e : l.entrades) {
        if (e.origen != anterior) {
            EXPECT_TRUE((anterior.empty() && e.origen == "HKLM 64") || (anterior == "HKLM 64" && e.origen == "HKLM 32") ||
                        (anterior == "HKLM 32" && e.origen == "HKCU"))
                << anterior << " → " << e.origen;
            anterior = e.origen;
        }
    }
    for (const auto& e : l.entrades) {
        if (e.clau != "VardelProva32") continue;
        ASSERT_EQ(e.valors.size(), 2u);
        EXPECT_EQ(e.valors[0].nom, "DisplayName");
        EXPECT_EQ(e.valors[0].valor.text, "Prova 32 bits");
        EXPECT_EQ(e.valors[1].valor.numero, 10u);
    }

    esborrar(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"VardelProva64");
    esborrar(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"VardelProva32");
    esborrar(HKEY_CURRENT_USER, 0, L"VardelProvaUsuari");
}

TEST(ProgramesRegistrats, UnValorLlargEsLlegeixSencer) {
    std::wstring llarg(5000, L'x');
    escriure(HKEY_CURRENT_USER, 0, L"VardelProvaLlarga", llarg.c_str(), 1);
    const LecturaDesinstal_lacio l = llegir_entrades_desinstal_lacio();
    bool trobada = false;
    for (const auto& e : l.entrades) {
        if (e.clau != "VardelProvaLlarga") continue;
        trobada = true;
        EXPECT_EQ(e.valors[0].valor.text, std::string(5000, 'x'));
    }
    EXPECT_TRUE(trobada);
    esborrar(HKEY_CURRENT_USER, 0, L"VardelProvaLlarga");
}
