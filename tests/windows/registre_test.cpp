#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "plataforma/registre.h"

using namespace vardel::plataforma;

namespace {

const wchar_t* const CLAU = L"Software\\VardelProves\\Registre";
const std::string CLAU8 = "Software\\VardelProves\\Registre";

// The values the reader meets, written straight with the API (REG_MULTI_SZ with empty
// strings cannot be typed on reg.exe's command line).
class Valors : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        HKEY clau = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, CLAU, 0, nullptr, 0, KEY_WRITE, nullptr, &clau, nullptr),
                  ERROR_SUCCESS);
        const auto posar = [&](const wchar_t* nom, DWORD tipus, const void* dades, DWORD mida) {
            ASSERT_EQ(RegSetValueExW(clau, nom, 0, tipus, static_cast<const BYTE*>(dades), mida),
                      ERROR_SUCCESS);
        };
        const wchar_t text[] = L"Protecció On";
        posar(L"Text", REG_SZ, text, sizeof text);
        const wchar_t expandir[] = L"%SystemRoot%\\x";
        posar(L"Expandir", REG_EXPAND_SZ, expandir, sizeof expandir);
        const DWORD d = 0x12345678;
        posar(L"Dword", REG_DWORD, &d, sizeof d);
        const ULONGLONG q = 0x8000000000000001ULL;
        posar(L"Qword", REG_QWORD, &q, sizeof q);
        const unsigned char b[] = {1, 2, 3};
        posar(L"Binari", REG_BINARY, b, sizeof b);
        const wchar_t multi[] = L"*1\\??\\C:\\a.dll\0\0\\??\\C:\\b.dll\0!\\??\\C:\\c.dll\0";
        posar(L"PendingFileRenameOperations", REG_MULTI_SZ, multi, sizeof multi);
        RegCloseKey(clau);
        HKEY fill = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\VardelProves\\Registre\\Fill", 0, nullptr, 0,
                        KEY_WRITE, nullptr, &fill, nullptr);
        if (fill != nullptr) RegCloseKey(fill);
    }
};

}  // namespace

TEST_F(Valors, CadaTipus) {
    const Registre& r = Registre::actual();
    EXPECT_TRUE(r.no_disponible().empty());
    auto v = r.llegir_valor(ArrelRegistre::CurrentUser, CLAU8, "Text");
    ASSERT_TRUE(v.valor.has_value()) << (v.error ? v.error->text : "");
    EXPECT_EQ(v.valor->tipus, REG_TIPUS_SZ);
    EXPECT_EQ(v.valor->text, "Protecció On");
    EXPECT_EQ(r.llegir_valor(ArrelRegistre::CurrentUser, CLAU8, "Expandir").valor->text, "%SystemRoot%\\x");
    EXPECT_EQ(r.llegir_valor(ArrelRegistre::CurrentUser, CLAU8, "Dword").valor->numero, 0x12345678u);
    EXPECT_EQ(r.llegir_valor(ArrelRegistre::CurrentUser, CLAU8, "Qword").valor->numero,
              0x8000000000000001ULL);
    EXPECT_EQ(r.llegir_valor(ArrelRegistre::CurrentUser, CLAU8, "Binari").valor->dades,
              (std::vector<std::uint8_t>{1, 2, 3}));
    v = r.llegir_valor(ArrelRegistre::CurrentUser, CLAU8, "PendingFileRenameOperations");
    ASSERT_TRUE(v.valor.has_value());
    EXPECT_EQ(v.valor->tipus, REG_TIPUS_MULTI_SZ);
    EXPECT_EQ(v.valor->textos,
              (std::vector<std::string>{"*1\\??\\C:\\a.dll", "", "\\??\\C:\\b.dll", "!\\??\\C:\\c.dll"}));
}

TEST_F(Valors, ClausQueFaltenIErrors) {
    const Registre& r = Registre::actual();
    EXPECT_EQ(r.existeix_clau(ArrelRegistre::CurrentUser, CLAU8).valor, true);
    EXPECT_EQ(r.existeix_clau(ArrelRegistre::CurrentUser, CLAU8 + "\\NoHiEs").valor, false);
    auto v = r.llegir_valor(ArrelRegistre::CurrentUser, CLAU8, "NoHiEs");
    ASSERT_TRUE(v.error.has_value());
    EXPECT_TRUE(v.error->no_existeix());
    EXPECT_FALSE(v.error->obrint_clau);
    v = r.llegir_valor(ArrelRegistre::CurrentUser, CLAU8 + "\\NoHiEs", "x");
    ASSERT_TRUE(v.error.has_value());
    EXPECT_TRUE(v.error->no_existeix());
    EXPECT_TRUE(v.error->obrint_clau);
    EXPECT_FALSE(v.error->text.empty());
    const auto fills = r.subclaus(ArrelRegistre::CurrentUser, CLAU8);
    ASSERT_TRUE(fills.valor.has_value());
    EXPECT_EQ(*fills.valor, (std::vector<std::string>{"Fill"}));
    // The 64-bit view of the machine's own keys.
    EXPECT_EQ(
        r.existeix_clau(ArrelRegistre::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Session Manager")
            .valor,
        true);
}

TEST(RegistreWin, ValorEscritPerRegExe) {
    const std::string reg = ruta_eina_sistema("reg.exe");
    ASSERT_FALSE(reg.empty());
    PeticioProces p;
    p.args = {reg,
              "add",
              "HKCU\\Software\\VardelProves\\Reg",
              "/v",
              "Nom amb espais",
              "/t",
              "REG_SZ",
              "/d",
              "C:\\Program Files\\x",
              "/f"};
    p.limit = std::chrono::milliseconds(30000);
    const ResultatProces rp = Processos::actual().executar(p);
    ASSERT_EQ(rp.estat, ResultatProces::Estat::Acabat) << rp.error_inici;
    ASSERT_EQ(rp.codi, 0) << rp.sortida << rp.errors;
    const auto v = Registre::actual().llegir_valor(ArrelRegistre::CurrentUser, "Software\\VardelProves\\Reg",
                                                   "Nom amb espais");
    ASSERT_TRUE(v.valor.has_value());
    EXPECT_EQ(v.valor->text, "C:\\Program Files\\x");
}
