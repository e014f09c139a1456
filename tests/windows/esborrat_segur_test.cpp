#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "plataforma/directoris.h"
#include "plataforma/esborrat_segur.h"
#include "suport_win.h"

namespace {

using namespace vardel::plataforma;
using vardel::proves::a_utf16;
using vardel::proves::a_utf8;
using vardel::proves::CarpetaTemporal;
using vardel::proves::escriure_fitxer;
using vardel::proves::existeix;

// Both the creation and the last write `dies` days back (negative: ahead).
bool datar(const std::wstring& ruta, double dies) {
    HANDLE h = CreateFileW(ruta.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const double segons = static_cast<double>(std::time(nullptr)) - dies * 86400.0;
    const auto t = static_cast<unsigned long long>(segons * 1e7 + 116444736000000000.0);
    FILETIME ft{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
    const bool ok = SetFileTime(h, &ft, &ft, &ft);
    CloseHandle(h);
    return ok;
}

// Whether the file system kept the creation of a file just created as new (Wine on Linux
// reports the last write instead).
bool creat_de_nou(const std::wstring& ruta) {
    WIN32_FILE_ATTRIBUTE_DATA dades{};
    if (!GetFileAttributesExW(ruta.c_str(), GetFileExInfoStandard, &dades)) return false;
    const auto t = (static_cast<unsigned long long>(dades.ftCreationTime.dwHighDateTime) << 32) |
                   dades.ftCreationTime.dwLowDateTime;
    const double segons = (static_cast<double>(t) - 116444736000000000.0) / 1e7;
    return segons > static_cast<double>(std::time(nullptr)) - 86400.0;
}

bool fitxer_vell(const std::wstring& ruta, double dies = 60) {
    return escriure_fitxer(ruta, "temporal") && datar(ruta, dies);
}

struct Registre {
    std::vector<FetNeteja> fets;
    std::vector<std::string> de(TipusFetNeteja t) const {
        std::vector<std::string> r;
        for (const FetNeteja& f : fets) {
            if (f.tipus == t) r.push_back(f.ruta);
        }
        return r;
    }
    std::uint32_t codi(const std::string& ruta) const {
        for (const FetNeteja& f : fets) {
            if (f.tipus == TipusFetNeteja::NoEsborrat && f.ruta == ruta) return f.codi;
        }
        return 0xFFFFFFFFu;
    }
};

class GanxoProva : public GanxoEsborrat {
public:
    std::function<void(const std::string&)> accio;
    void abans_desvincular(const std::string& ruta) const override {
        if (accio) accio(ruta);
    }
};

class EsborratSegurWin : public ::testing::Test {
protected:
    void SetUp() override {
        arrel = carpeta / L"Temp";
        fora = carpeta / L"Documents";
        ASSERT_TRUE(CreateDirectoryW(arrel.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(fora.c_str(), nullptr));
        canari = fora + L"\\canari.txt";
        ASSERT_TRUE(fitxer_vell(canari, 400));
    }

    ResultatNetejaArbre netejar(Registre& reg, bool esborrar = true) {
        PeticioNeteja p;
        p.arrel = a_utf8(arrel);
        p.arrel_real = ruta_resolta(p.arrel);
        if (esborrar) p.tall_esborrat = static_cast<double>(std::time(nullptr)) - 30 * 86400.0;
        p.informar = [&reg](const FetNeteja& f) { reg.fets.push_back(f); };
        return netejar_arbre(p);
    }

    CarpetaTemporal carpeta;
    std::wstring arrel, fora, canari;
};

TEST_F(EsborratSegurWin, EsborraPerLaMateixaManetaNomesElQueEsVellINoEsForcaRes) {
    ASSERT_TRUE(fitxer_vell(arrel + L"\\vell.tmp"));
    ASSERT_TRUE(CreateDirectoryW((arrel + L"\\sub").c_str(), nullptr));
    ASSERT_TRUE(fitxer_vell(arrel + L"\\sub\\vell2.tmp"));
    // Written long ago by its date, created just now (extracted): not old.
    ASSERT_TRUE(escriure_fitxer(arrel + L"\\extret.tmp", "x"));
    {
        HANDLE h = CreateFileW((arrel + L"\\extret.tmp").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const double segons = static_cast<double>(std::time(nullptr)) - 90 * 86400.0;
        const auto t = static_cast<unsigned long long>(segons * 1e7 + 116444736000000000.0);
        FILETIME ft{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
        ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
        CloseHandle(h);
    }
    ASSERT_TRUE(fitxer_vell(arrel + L"\\nomes_lectura.tmp"));
    ASSERT_TRUE(SetFileAttributesW((arrel + L"\\nomes_lectura.tmp").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(fitxer_vell(arrel + L"\\sistema.tmp"));
    ASSERT_TRUE(SetFileAttributesW((arrel + L"\\sistema.tmp").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(fitxer_vell(arrel + L"\\obert.tmp"));
    // Held by another program that shares it with nobody.
    HANDLE obert =
        CreateFileW((arrel + L"\\obert.tmp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(obert, INVALID_HANDLE_VALUE);

    const bool creacio = creat_de_nou(arrel + L"\\extret.tmp");

    Registre reg;
    const ResultatNetejaArbre r = netejar(reg);
    CloseHandle(obert);
    EXPECT_EQ(r.codi_arrel, 0u);
    const std::string base = a_utf8(arrel);
    std::vector<std::string> esborrats{base + "\\sub\\vell2.tmp", base + "\\vell.tmp"};
    if (!creacio) esborrats.insert(esborrats.begin(), base + "\\extret.tmp");
    EXPECT_EQ(reg.de(TipusFetNeteja::Esborrat), esborrats);
    EXPECT_FALSE(existeix(arrel + L"\\vell.tmp"));
    EXPECT_FALSE(existeix(arrel + L"\\sub\\vell2.tmp"));
    EXPECT_TRUE(existeix(arrel + L"\\sub")) << "folders are never deleted";
    if (creacio) {
        EXPECT_TRUE(existeix(arrel + L"\\extret.tmp"));
    } else {
        std::printf(
            "This file system does not keep a creation time apart from the last write (Wine on "
            "Linux): the age by creation is tested on the other system.\n");
    }
    EXPECT_EQ(reg.codi(base + "\\nomes_lectura.tmp"), CODI_NETEJA_NOMES_LECTURA);
    EXPECT_EQ(reg.codi(base + "\\sistema.tmp"), CODI_NETEJA_SISTEMA);
    EXPECT_EQ(reg.codi(base + "\\obert.tmp"), CODI_NETEJA_EN_US);
    EXPECT_TRUE(existeix(arrel + L"\\nomes_lectura.tmp"));
    EXPECT_TRUE(existeix(arrel + L"\\sistema.tmp"));
    EXPECT_TRUE(existeix(arrel + L"\\obert.tmp"));
    EXPECT_TRUE(existeix(canari));
    SetFileAttributesW((arrel + L"\\nomes_lectura.tmp").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW((arrel + L"\\sistema.tmp").c_str(), FILE_ATTRIBUTE_NORMAL);

    // Reading only: facts, no deletion.
    Registre lectura;
    EXPECT_EQ(netejar(lectura, false).codi_arrel, 0u);
    EXPECT_EQ(lectura.de(TipusFetNeteja::Fitxer).size(), creacio ? 4u : 3u);
    EXPECT_TRUE(lectura.de(TipusFetNeteja::Esborrat).empty());
}

TEST_F(EsborratSegurWin, UnaCarpetaQueEsMouForaEntreLaComprovacioILEsborratNoEnviaLEsborratFora) {
    ASSERT_TRUE(CreateDirectoryW((arrel + L"\\sub").c_str(), nullptr));
    ASSERT_TRUE(fitxer_vell(arrel + L"\\sub\\victima.tmp"));
    const std::wstring moguda = fora + L"\\sub";
    bool mogut = false;
    GanxoProva ganxo;
    ganxo.accio = [&](const std::string&) {
        // Windows refuses to move a folder holding a file open for deletion; where it allows it,
        // the handle then leads outside and the deletion must not happen.
        mogut = MoveFileExW((arrel + L"\\sub").c_str(), moguda.c_str(), 0) != 0;
    };
    Substitucio<GanxoEsborrat> s(ganxo);
    Registre reg;
    netejar(reg);
    if (mogut) {
        // Wine lets the folder move and then names the handle by the path it was opened with, so
        // it deletes the old name, which is no longer there: the file outside stays all the same.
        EXPECT_TRUE(existeix(moguda + L"\\victima.tmp"));
    } else {
        EXPECT_FALSE(existeix(arrel + L"\\sub\\victima.tmp"));
    }
    EXPECT_TRUE(existeix(canari));
}

TEST_F(EsborratSegurWin, UnEnllacOUnaUnioEsUnaFullaIElCanariDarrereSobreviu) {
    ASSERT_TRUE(fitxer_vell(arrel + L"\\vell.tmp"));
    const std::wstring enllac = arrel + L"\\enllac";
    const bool simbolic =
        CreateSymbolicLinkW(enllac.c_str(), fora.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    const DWORD atributs = GetFileAttributesW(enllac.c_str());
    if (!simbolic || atributs == INVALID_FILE_ATTRIBUTES || (atributs & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        RemoveDirectoryW(enllac.c_str());
        GTEST_SKIP() << "this system makes no reparse points (Wine 8 has none): the link case is "
                        "covered by the tests of the other system";
    }
    Registre reg;
    netejar(reg);
    EXPECT_EQ(reg.de(TipusFetNeteja::Enllac), std::vector<std::string>{a_utf8(enllac)});
    EXPECT_FALSE(existeix(arrel + L"\\vell.tmp"));
    EXPECT_TRUE(existeix(canari));
    RemoveDirectoryW(enllac.c_str());
}

TEST_F(EsborratSegurWin, UnaArrelQueNoEsLaComprovadaNoEsRecorre) {
    ASSERT_TRUE(fitxer_vell(fora + L"\\vell.tmp"));
    PeticioNeteja p;
    p.arrel = a_utf8(fora);
    p.arrel_real = ruta_resolta(a_utf8(arrel));
    p.tall_esborrat = static_cast<double>(std::time(nullptr));
    Registre reg;
    p.informar = [&reg](const FetNeteja& f) { reg.fets.push_back(f); };
    EXPECT_EQ(netejar_arbre(p).codi_arrel, CODI_NETEJA_ARREL_DIFERENT);
    EXPECT_TRUE(reg.fets.empty());
    EXPECT_TRUE(existeix(fora + L"\\vell.tmp"));

    // The same folder named in another letter case is the same folder.
    std::string majuscules = ruta_resolta(a_utf8(arrel));
    for (char& c : majuscules) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    p.arrel = a_utf8(arrel);
    p.arrel_real = majuscules;
    EXPECT_EQ(netejar_arbre(p).codi_arrel, 0u);
}

TEST(TempUsuariWin, LaCarpetaQueDonaElSistema) {
    const LecturaTempUsuari l = TempUsuari::actual().ruta();
    ASSERT_TRUE(l.error.empty()) << l.error;
    ASSERT_FALSE(l.ruta.empty());
    EXPECT_NE(l.ruta.back(), '\\');
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    std::wstring esperada = temp;
    esperada.pop_back();
    EXPECT_EQ(a_utf16(l.ruta), esperada);
    EXPECT_TRUE(existeix(a_utf16(l.ruta)));
}

}  // namespace
