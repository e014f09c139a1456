#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "plataforma/hibernacio.h"
#include "suport_win.h"

using namespace vardel::plataforma;
using vardel::proves::a_utf16;

namespace {

// One registry value of the machine as it was, put back when the test ends.
class ValorDesat {
public:
    ValorDesat(const std::wstring& clau, const std::wstring& nom) : clau_(clau), nom_(nom) {
        DWORD mida = sizeof valor_;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, clau_.c_str(), nom_.c_str(), RRF_RT_REG_DWORD, nullptr, &valor_,
                         &mida) == ERROR_SUCCESS)
            hi_era_ = true;
    }
    ~ValorDesat() {
        if (hi_era_) {
            posar(valor_);
        } else {
            esborrar();
        }
    }
    bool posar(DWORD v) const {
        return RegSetKeyValueW(HKEY_LOCAL_MACHINE, clau_.c_str(), nom_.c_str(), REG_DWORD, &v, sizeof v) ==
               ERROR_SUCCESS;
    }
    void esborrar() const { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, clau_.c_str(), nom_.c_str()); }
    void establir(std::optional<DWORD> v) const {
        if (v) {
            EXPECT_TRUE(posar(*v));
        } else {
            esborrar();
        }
    }

private:
    std::wstring clau_, nom_;
    DWORD valor_ = 0;
    bool hi_era_ = false;
};

}  // namespace

// The real registry and file system under Wine, whose prefix is thrown away after the run:
// the values are written with the API, read back through the reader, and put back.
TEST(HibernacioWin, ElRegistreIElFitxerDeLaUnitatDelSistema) {
    const std::wstring power = a_utf16(CLAU_POWER);
    const std::wstring sessio = a_utf16(CLAU_POWER_SESSIO);
    for (const std::wstring& clau : {power, sessio}) {
        HKEY k = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, clau.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                            nullptr) != ERROR_SUCCESS)
            GTEST_SKIP() << "the machine's power keys cannot be written here";
        RegCloseKey(k);
    }
    const ValorDesat hibernate(power, L"HibernateEnabled");
    const ValorDesat per_defecte(power, L"HibernateEnabledDefault");
    const ValorDesat hiberboot(sessio, L"HiberbootEnabled");

    wchar_t arrel[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", arrel, MAX_PATH), 0u);
    const std::wstring fitxer =
        a_utf16(unitat_de_system_root(vardel::proves::a_utf8(arrel))) + L"\\hiberfil.sys";
    const bool fitxer_hi_era = vardel::proves::existeix(fitxer);

    struct Cas {
        std::optional<DWORD> hibernate, per_defecte, hiberboot;
        std::optional<bool> hibernacio, inici_rapid;
    };
    const std::vector<Cas> casos = {
        {0, std::nullopt, 1, false, true},
        {std::nullopt, 1, std::nullopt, true, std::nullopt},
        {2, 0, 0, true, false},
        {std::nullopt, std::nullopt, std::nullopt, fitxer_hi_era ? std::optional(true) : std::nullopt,
         std::nullopt},
    };
    for (const Cas& c : casos) {
        hibernate.establir(c.hibernate);
        per_defecte.establir(c.per_defecte);
        hiberboot.establir(c.hiberboot);
        const EstatHibernacio e = llegir_estat_hibernacio();
        EXPECT_EQ(e.hibernacio, c.hibernacio);
        EXPECT_EQ(e.inici_rapid, c.inici_rapid);
        EXPECT_EQ(e.fitxer_hibernacio, fitxer_hi_era);
    }

    // Both values missing: the hibernation file in the drive's root tells it.
    if (!fitxer_hi_era) {
        ASSERT_TRUE(vardel::proves::escriure_fitxer(fitxer, "x"));
        const EstatHibernacio e = llegir_estat_hibernacio();
        DeleteFileW(fitxer.c_str());
        EXPECT_EQ(e.fitxer_hibernacio, true);
        EXPECT_EQ(e.hibernacio, true);
    }
}
