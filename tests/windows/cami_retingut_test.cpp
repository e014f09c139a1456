#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "plataforma/cami_retingut.h"
#include "plataforma/maneta_win.h"
#include "plataforma/paperera.h"
#include "plataforma/substitucio.h"
#include "plataforma/unitats.h"
#include "suport_win.h"

namespace {

using namespace vardel::plataforma;
using vardel::plataforma::Substitucio;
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
        // Nor renamed.
        bool pres = false;
        EXPECT_TRUE(ActesFitxers::actual()
                        .reanomenar(vardel::proves::a_utf8(f), "f.duplicat.bin", identitat_de(admin), pres)
                        .has_value());
        EXPECT_TRUE(existeix(carpeta / L"admin\\f.bin"));
        EXPECT_FALSE(existeix(carpeta / L"admin\\f.duplicat.bin"));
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

// What another program of the user's tries between the check and the send.
class ActesAmbIntent : public ActesFitxers {
public:
    std::function<void()> intent;

protected:
    void abans_de_l_acte(const std::string&) const override {
        if (intent) intent();
    }
};

// The bin's side stands in for the shell: it sees what the held path leads to when the send
// starts, and lets go of the file as the shell's own item begins.
class PapereraQueMira : public Paperera {
public:
    mutable bool retingut_en_enviar = false;
    mutable std::string contingut;
    std::wstring fitxer;

    bool te_paperera(const std::string&) const override { return true; }
    ResultatPaperera enviar(const CamiRetingut& cami, const IdentitatObjecte&) const override {
        retingut_en_enviar = cami.objecte_retingut();
        // Read as a program that shares everything would: what the shell would find there.
        const vardel::plataforma::win::Maneta h(
            CreateFileW(fitxer.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        char dades[64] = {};
        DWORD llegits = 0;
        if (h.valida() && ReadFile(h.get(), dades, sizeof dades, &llegits, nullptr))
            contingut.assign(dades, llegits);
        cami.deixar_objecte();
        return {EstatPaperera::Fallat, 0, "prova"};
    }
};

// Between the identity's check and the shell's send, the file itself is held: another program
// can neither rename it away, remove it, nor put another file at its name.
TEST(ActesFitxers, ElFitxerComprovatEsRetenFinsALEnviament) {
    CarpetaTemporal carpeta;
    const std::wstring f = carpeta / L"f.bin";
    const std::wstring altre = carpeta / L"altre.bin";
    ASSERT_TRUE(escriure_fitxer(f, "comprovat"));
    ASSERT_TRUE(escriure_fitxer(altre, "un altre"));
    struct Cas {
        const char* nom;
        std::function<BOOL()> fer;
        // A rename over an open file is refused as access denied on Windows, not for sharing.
        bool comparticio;
    };
    const Cas casos[] = {
        {"renamed away", [&] { return MoveFileExW(f.c_str(), (carpeta / L"apartat.bin").c_str(), 0); }, true},
        {"removed", [&] { return DeleteFileW(f.c_str()); }, true},
        {"replaced", [&] { return MoveFileExW(altre.c_str(), f.c_str(), MOVEFILE_REPLACE_EXISTING); }, false},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        ActesAmbIntent actes;
        BOOL fet = TRUE;
        DWORD codi = 0;
        actes.intent = [&] {
            fet = cas.fer();
            codi = GetLastError();
        };
        PapereraQueMira paperera;
        paperera.fitxer = f;
        const Substitucio<ActesFitxers> sa(actes);
        const Substitucio<Paperera> sp(paperera);
        const ResultatPaperera r = ActesFitxers::actual().enviar_a_paperera(
            carpeta.utf8(L"f.bin"), identitat_de(carpeta.utf8(L"f.bin")));
        EXPECT_EQ(r.error, "prova");
        EXPECT_FALSE(fet);
        if (cas.comparticio) {
            EXPECT_EQ(codi, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
        std::printf("[ info ] %s: codi %lu\n", cas.nom, static_cast<unsigned long>(codi));
        EXPECT_TRUE(paperera.retingut_en_enviar);
        EXPECT_EQ(paperera.contingut, "comprovat") << "the send would have met another file";
        EXPECT_TRUE(existeix(altre));
    }
    // Let go of once the act has ended, even when the bin did not.
    ActesAmbIntent actes;
    const Substitucio<ActesFitxers> sa(actes);
    (void)ActesFitxers::actual().enviar_a_paperera(carpeta.utf8(L"f.bin"),
                                                   identitat_de(carpeta.utf8(L"f.bin")));
    EXPECT_TRUE(MoveFileExW(f.c_str(), (carpeta / L"apartat.bin").c_str(), 0)) << GetLastError();
}

// A bin that parses the path again, as the shell does, once the file is let go of: by then
// another program has renamed the checked file aside in its folder and put another at its name,
// and that one is what goes. Never reported as the checked file sent.
class PapereraQueTornaALlegirElCami : public Paperera {
public:
    std::wstring carpeta, paperera;
    bool te_paperera(const std::string&) const override { return true; }
    ResultatPaperera enviar(const CamiRetingut& cami, const IdentitatObjecte&) const override {
        cami.deixar_objecte();
        if (!MoveFileW((carpeta + L"\\f.bin").c_str(), (carpeta + L"\\apartat.bin").c_str()) ||
            !MoveFileW((carpeta + L"\\altre.bin").c_str(), (carpeta + L"\\f.bin").c_str()) ||
            !MoveFileW((carpeta + L"\\f.bin").c_str(), (paperera + L"\\f.bin").c_str()))
            return {EstatPaperera::Fallat, GetLastError(), "the swap could not be made"};
        return {EstatPaperera::Enviat, 0, {}};
    }
};

TEST(ActesFitxers, UnAltreFitxerEnviatEnLlocDelComprovatNoEsDiuEnviat) {
    CarpetaTemporal arrel;
    PapereraQueTornaALlegirElCami paperera;
    paperera.carpeta = arrel / L"carpeta";
    paperera.paperera = arrel / L"paperera";
    ASSERT_TRUE(CreateDirectoryW(paperera.carpeta.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(paperera.paperera.c_str(), nullptr));
    ASSERT_TRUE(escriure_fitxer(paperera.carpeta + L"\\f.bin", "comprovat"));
    ASSERT_TRUE(escriure_fitxer(paperera.carpeta + L"\\altre.bin", "altre"));
    const std::string f = arrel.utf8(L"carpeta\\f.bin");
    const IdentitatObjecte comprovada = identitat_de(f);
    const Substitucio<Paperera> sp(paperera);
    const ResultatPaperera r = ActesFitxers::actual().enviar_a_paperera(f, comprovada);
    EXPECT_EQ(r.estat, EstatPaperera::Fallat) << r.error;
    EXPECT_NE(r.error.find("amb el nom apartat.bin"), std::string::npos) << r.error;
    EXPECT_EQ(identitat_de(arrel.utf8(L"carpeta\\apartat.bin")), comprovada);
}

// A rename aside: once the path is held, another file cannot be put at the name, and the file
// renamed is the one checked; a name taken is never replaced.
TEST(ActesFitxers, UnReanomenamentNomesMouLObjecteComprovat) {
    CarpetaTemporal carpeta;
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"pack").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((carpeta / L"admin").c_str(), nullptr));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"pack\\copia.lnk", "nostre"));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"pack\\altre.lnk", "altre"));
    ASSERT_TRUE(escriure_fitxer(carpeta / L"admin\\copia.lnk", "seu"));
    const std::string nostre = carpeta.utf8(L"pack\\copia.lnk");
    const IdentitatObjecte comprovada = identitat_de(nostre);
    {
        ActesAmbIntent actes;
        BOOL fet = TRUE;
        actes.intent = [&] {
            fet = MoveFileExW((carpeta / L"pack\\altre.lnk").c_str(), (carpeta / L"pack\\copia.lnk").c_str(),
                              MOVEFILE_REPLACE_EXISTING);
        };
        const Substitucio<ActesFitxers> sa(actes);
        bool pres_ja = true;
        const auto error =
            ActesFitxers::actual().reanomenar(nostre, "copia.duplicat.lnk", comprovada, pres_ja);
        EXPECT_EQ(error, std::nullopt) << error->text;
        EXPECT_FALSE(fet);
        EXPECT_FALSE(pres_ja);
        EXPECT_EQ(vardel::proves::llegir_fitxer(carpeta / L"pack\\copia.duplicat.lnk"), "nostre");
        EXPECT_EQ(identitat_de(carpeta.utf8(L"pack\\copia.duplicat.lnk")), comprovada);
    }
    // A name taken is never replaced.
    bool pres_ja = false;
    const std::string altre = carpeta.utf8(L"pack\\altre.lnk");
    const auto pres =
        ActesFitxers::actual().reanomenar(altre, "copia.duplicat.lnk", identitat_de(altre), pres_ja);
    ASSERT_TRUE(pres.has_value());
    EXPECT_TRUE(pres_ja) << pres->text;
    EXPECT_EQ(vardel::proves::llegir_fitxer(carpeta / L"pack\\copia.duplicat.lnk"), "nostre");
}

// A program that writes the file and does not share its deletion: the shell could not move it
// either, and the refusal carries the system's words, the file in place.
TEST(ActesFitxers, UnFitxerObertSenseCompartirLEsborratNoSEnvia) {
    CarpetaTemporal carpeta;
    const std::wstring f = carpeta / L"obert.bin";
    ASSERT_TRUE(escriure_fitxer(f, "obert"));
    const IdentitatObjecte id = identitat_de(carpeta.utf8(L"obert.bin"));
    vardel::plataforma::win::Maneta obert(CreateFileW(f.c_str(), GENERIC_WRITE,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(obert.valida());
    const ResultatPaperera r = ActesFitxers::actual().enviar_a_paperera(carpeta.utf8(L"obert.bin"), id);
    EXPECT_EQ(r.estat, EstatPaperera::Fallat);
    EXPECT_EQ(r.codi, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(existeix(f));
}

}  // namespace
