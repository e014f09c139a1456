#include <gtest/gtest.h>

#include "plataforma/carpetes_usuari.h"
#include "suport_win.h"

using vardel::plataforma::CarpetaUsuari;
using vardel::plataforma::CarpetesUsuari;

TEST(CarpetesUsuari, RutesDelShell) {
    for (CarpetaUsuari c : {CarpetaUsuari::Escriptori, CarpetaUsuari::Documents, CarpetaUsuari::Descarregues,
                            CarpetaUsuari::Imatges, CarpetaUsuari::Videos, CarpetaUsuari::Musica}) {
        const auto l = CarpetesUsuari::actual().ruta(c);
        EXPECT_TRUE(l.error.empty()) << l.error;
        ASSERT_GT(l.ruta.size(), 3u);
        EXPECT_EQ(l.ruta[1], ':') << l.ruta;
        EXPECT_EQ(l.ruta[2], '\\') << l.ruta;
    }
    const std::string documents = CarpetesUsuari::actual().ruta(CarpetaUsuari::Documents).ruta;
    const std::string musica = CarpetesUsuari::actual().ruta(CarpetaUsuari::Musica).ruta;
    EXPECT_NE(documents, musica);
    EXPECT_NE(documents.find("Documents"), std::string::npos) << documents;
}
