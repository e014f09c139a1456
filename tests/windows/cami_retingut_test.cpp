#include <gtest/gtest.h>

#include <string>

#include "plataforma/cami_retingut.h"
#include "plataforma/substitucio.h"
#include "plataforma/unitats.h"
#include "suport_win.h"

namespace {

using namespace vardel::plataforma;
using vardel::proves::CarpetaTemporal;
using vardel::proves::escriure_fitxer;
using vardel::proves::existeix;

IdentitatObjecte identitat_de(const std::string& ruta) {
    const auto info = Unitats::actual().info_fitxer(ruta);
    return info ? IdentitatObjecte{info->dispositiu, info->identitat} : IdentitatObjecte{};
}

TEST(CamiRetingut, TeElCamiIIdentificaElFitxer) {
    CarpetaTemporal carpeta;
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"a").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"a\\b").c_str(), nullptr));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"a\\b\\f.bin", "f"));
    const std::string f = carpeta.utf8(L"a\\b\\f.bin");
    CamiRetingut cami;
    ASSERT_EQ(cami.obrir(f), std::nullopt);
    ErrorCami error;
    const auto id = cami.identitat(error);
    ASSERT_TRUE(id) << error.text;
    EXPECT_EQ(*id, identitat_de(f));
    EXPECT_TRUE(cami.hi_ha_res());
    // Held without sharing their deletion: no folder of the path can be renamed meanwhile.
    for (const wchar_t* n : {L"a", L"a\\b"}) {
        const std::wstring nivell = n;
        EXPECT_FALSE(MoveFileW((carpeta / nivell).c_str(), (carpeta / (nivell + L".mogut")).c_str()))
            << vardel::proves::a_utf8(nivell);
    }
    cami = CamiRetingut();
    EXPECT_TRUE(MoveFileW((carpeta / L"a\\b").c_str(), (carpeta / L"a\\b.mogut").c_str())) << "let go of";
}

TEST(CamiRetingut, RefusaUnaUnioACadaNivell) {
    CarpetaTemporal carpeta;
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"admin").c_str(), nullptr));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"admin\\f.bin", "de l'administrador"));
    // a\b\c\f.bin, with the junction in place of a, of b and of c in turn.
    int fetes = 0;
    for (int nivell = 0; nivell < 3; ++nivell) {
        SCOPED_TRACE(nivell);
        const std::wstring arrel = carpeta / (L"n" + std::to_wstring(nivell));
        ASSERT_TRUE(CreateDirectoryW(arrel.c_str(), nullptr));
        std::wstring ruta = arrel;
        bool feta = true;
        for (int i = 0; i < 3; ++i) {
            ruta += std::wstring(L"\\") + static_cast<wchar_t>(L'a' + i);
            if (i == nivell) {
                feta = vardel::proves::fer_unio(ruta, carpeta / L"admin");
                break;
            }
            ASSERT_TRUE(CreateDirectoryW(ruta.c_str(), nullptr));
        }
        if (!feta) continue;
        ++fetes;
        std::wstring f = arrel + L"\\a\\b\\c\\f.bin";
        if (nivell == 0) f = arrel + L"\\a\\f.bin";
        if (nivell == 1) f = arrel + L"\\a\\b\\f.bin";
        CamiRetingut cami;
        const auto error = cami.obrir(vardel::proves::a_utf8(f));
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->enllac) << error->text;
        EXPECT_NE(error->text.find("La carpeta " + vardel::proves::a_utf8(ruta) + ", del camí de"),
                  std::string::npos)
            << error->text;
        // Nothing is made through it either.
        EXPECT_TRUE(
            ActesFitxers::actual().crear_carpetes(vardel::proves::a_utf8(ruta + L"\\nova")).has_value());
        EXPECT_FALSE(existeix(carpeta / L"admin\\nova"));
        // Nor sent.
        const std::string admin = carpeta.utf8(L"admin\\f.bin");
        EXPECT_NE(
            ActesFitxers::actual().enviar_a_paperera(vardel::proves::a_utf8(f), identitat_de(admin)).estat,
            EstatPaperera::Enviat);
        EXPECT_TRUE(existeix(carpeta / L"admin\\f.bin"));
    }
    std::printf("[ info ] unions fetes: %d de 3\n", fetes);
    if (fetes == 0) GTEST_SKIP() << "this system makes no junctions";
}

// A delete for good by the path checked: a junction in place of a folder of the path before it
// is held refuses it; once held, no folder of it can be swapped, and what goes is the file
// checked; another file at the name stays.
TEST(ActesFitxers, LEsborratNoSegueixCapUnioIEsborraNomesLObjecteComprovat) {
    CarpetaTemporal carpeta;
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"admin").c_str(), nullptr));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"admin\\f.tmp", "igual"));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"Startup").c_str(), nullptr));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"Startup\\f.tmp", "igual"));
    const std::string nostre = carpeta.utf8(L"Startup\\f.tmp");
    const IdentitatObjecte comprovada = identitat_de(nostre);
    const IdentitatObjecte de_l_administrador = identitat_de(carpeta.utf8(L"admin\\f.tmp"));

    class Actes : public ActesFitxers {
    public:
        explicit Actes(const CarpetaTemporal& c) : c_(c) {}
        mutable bool unio = false;
        mutable BOOL moguda = FALSE;
        mutable bool abans = true;

    protected:
        void abans_de_retenir(const std::string&) const override {
            if (abans) canviar();
        }
        void abans_de_l_acte(const std::string&) const override {
            if (!abans) canviar();
        }

    private:
        void canviar() const {
            moguda = MoveFileW((c_ / L"Startup").c_str(), (c_ / L"Startup aparcada").c_str());
            if (moguda) unio = vardel::proves::fer_unio(c_ / L"Startup", c_ / L"admin");
        }
        const CarpetaTemporal& c_;
    } actes(carpeta);
    // Made while the checked one exists, so never under its identity.
    ASSERT_TRUE(escriure_fitxer(carpeta / L"Startup\\g.tmp", "un altre"));
    {
        // Held: no folder of the path can be swapped, and the file checked goes.
        const Substitucio<ActesFitxers> s(actes);
        actes.abans = false;
        EXPECT_EQ(ActesFitxers::actual().esborrar_fitxer(nostre, comprovada), std::nullopt);
        EXPECT_FALSE(actes.moguda) << "a held folder was renamed";
        EXPECT_FALSE(existeix(carpeta / L"Startup\\f.tmp"));
        EXPECT_EQ(identitat_de(carpeta.utf8(L"admin\\f.tmp")), de_l_administrador);
    }
    // Another file at the name: it stays.
    ASSERT_TRUE(MoveFileW((carpeta / L"Startup\\g.tmp").c_str(), (carpeta / L"Startup\\f.tmp").c_str()));
    const auto altre = ActesFitxers::actual().esborrar_fitxer(nostre, comprovada);
    ASSERT_TRUE(altre.has_value());
    EXPECT_TRUE(altre->canviat) << altre->text;
    EXPECT_TRUE(existeix(carpeta / L"Startup\\f.tmp"));

    // Swapped for a junction to the administrators' folder before the path is held: refused.
    const Substitucio<ActesFitxers> s(actes);
    actes.abans = true;
    const auto error = ActesFitxers::actual().esborrar_fitxer(nostre, identitat_de(nostre));
    ASSERT_TRUE(actes.moguda);
    if (!actes.unio) GTEST_SKIP() << "this system makes no junctions";
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->enllac) << error->text;
    EXPECT_EQ(identitat_de(carpeta.utf8(L"admin\\f.tmp")), de_l_administrador);
}

TEST(ActesFitxers, FaLesCarpetesQueFalten) {
    CarpetaTemporal carpeta;
    const std::string nova = carpeta.utf8(L"x\\y\\z");
    EXPECT_EQ(ActesFitxers::actual().crear_carpetes(nova), std::nullopt);
    EXPECT_TRUE(existeix(carpeta / L"x\\y\\z"));
    EXPECT_EQ(ActesFitxers::actual().crear_carpetes(nova), std::nullopt) << "all there already";
    ASSERT_TRUE(escriure_fitxer(carpeta / L"fitxer", "x"));
    const auto error = ActesFitxers::actual().crear_carpetes(carpeta.utf8(L"fitxer\\sota"));
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->text.find("una part del camí és un fitxer"), std::string::npos) << error->text;
}

TEST(ActesFitxers, UnaAltraIdentitatNoSEnvia) {
    CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"f.bin", "f"));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"g.bin", "g"));
    const ResultatPaperera r = ActesFitxers::actual().enviar_a_paperera(carpeta.utf8(L"f.bin"),
                                                                        identitat_de(carpeta.utf8(L"g.bin")));
    EXPECT_EQ(r.estat, EstatPaperera::Fallat);
    EXPECT_NE(r.error.find("ja no és el que Vardel ha comprovat"), std::string::npos) << r.error;
    EXPECT_TRUE(existeix(carpeta / L"f.bin"));
}

}  // namespace
