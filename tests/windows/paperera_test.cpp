#include <gtest/gtest.h>

#include <string>

#include "plataforma/cami_retingut.h"
#include "plataforma/paperera.h"
#include "plataforma/unitats.h"
#include "suport_win.h"

namespace {

using namespace vardel::plataforma;
using vardel::proves::CarpetaTemporal;
using vardel::proves::escriure_fitxer;
using vardel::proves::existeix;

// What the bin is asked for: the file by its path, held from the root, as it is now.
ResultatPaperera enviar(const std::string& ruta) {
    const auto info = Unitats::actual().info_fitxer(ruta);
    const IdentitatObjecte id =
        info ? IdentitatObjecte{info->dispositiu, info->identitat} : IdentitatObjecte{};
    return ActesFitxers::actual().enviar_a_paperera(ruta, id);
}

// A drive letter that names no drive.
std::string unitat_inexistent() {
    const DWORD unitats = GetLogicalDrives();
    for (int i = 25; i >= 3; --i) {
        if ((unitats & (1u << i)) == 0) return std::string(1, static_cast<char>('A' + i)) + ":\\x\\f.bin";
    }
    return {};
}

TEST(Paperera, NomesUnaUnitatFixaTePaperera) {
    CarpetaTemporal carpeta;
    EXPECT_TRUE(Paperera::actual().te_paperera(carpeta.utf8(L"f.bin")));
    const std::string sense = unitat_inexistent();
    ASSERT_FALSE(sense.empty());
    EXPECT_FALSE(Paperera::actual().te_paperera(sense));
    // Refused before the shell is asked: nothing there is touched.
    EXPECT_EQ(enviar(sense).estat, EstatPaperera::SensePaperera);
}

// Wine's shell does not implement the file operation (E_NOTIMPL at the time of writing), so
// the recycling itself, the progress sink and the refusal of a permanent delete run only on
// Windows. What must hold here too: "sent" means the file left its place, and any other
// answer leaves it where it was, with the system's code.
TEST(Paperera, UnEnviamentDiuElQueHaPassat) {
    CarpetaTemporal carpeta;
    const std::wstring f = carpeta / L"enviar.bin";
    ASSERT_TRUE(escriure_fitxer(f, "contingut"));
    const ResultatPaperera r = enviar(carpeta.utf8(L"enviar.bin"));
    if (r.estat == EstatPaperera::Enviat) {
        EXPECT_FALSE(existeix(f));
    } else if (r.estat == EstatPaperera::SensePaperera) {
        EXPECT_TRUE(existeix(f));
    } else {
        EXPECT_TRUE(r.codi != 0 || !r.error.empty());
        EXPECT_TRUE(existeix(f));
    }
    std::printf("[ info ] enviament sota Wine: estat %d, codi 0x%08x, %s, fitxer %s\n",
                static_cast<int>(r.estat), r.codi, r.error.c_str(),
                existeix(f) ? "al seu lloc" : "desaparegut");
}

// "informe." sent never takes "informe" with it: Windows would strip the dot of a path it parses.
TEST(Paperera, UnNomAcabatEnPuntNoEnviaElFitxerSensePunt) {
    CarpetaTemporal carpeta;
    ASSERT_TRUE(escriure_fitxer(carpeta / L"informe", "sense punt"));
    if (!escriure_fitxer(L"\\\\?\\" + (carpeta / L"informe."), "amb punt"))
        GTEST_SKIP() << "this system does not keep a name that ends in a dot";
    const ResultatPaperera r = enviar(carpeta.utf8(L"informe."));
    EXPECT_EQ(vardel::proves::llegir_fitxer(carpeta / L"informe"), "sense punt");
    if (r.estat == EstatPaperera::Enviat) {
        EXPECT_FALSE(existeix(L"\\\\?\\" + (carpeta / L"informe.")));
    }
}

}  // namespace
