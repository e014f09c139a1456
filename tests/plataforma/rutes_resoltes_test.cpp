#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <ctime>
#include <fstream>

#include "plataforma/directoris.h"
#include "plataforma/unitats.h"

using vardel::plataforma::ruta_resolta;
using vardel::plataforma::Unitats;

namespace {

std::string crear(const std::string& ruta) {
    std::ofstream(ruta) << "x";
    return ruta;
}

}  // namespace

TEST(RutaResolta, SegueixEnllacosIAfegeixElQueNoExisteix) {
    QTemporaryDir dir;
    const std::string arrel = ruta_resolta(dir.path().toStdString());
    ASSERT_FALSE(arrel.empty());
    ASSERT_EQ(::mkdir((arrel + "/real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((arrel + "/real").c_str(), (arrel + "/enllac").c_str()), 0);
    struct Cas {
        std::string entrada, esperat;
    };
    const Cas casos[] = {
        {arrel + "/enllac", arrel + "/real"},
        {arrel + "/enllac/", arrel + "/real"},
        {arrel + "/enllac/nou/fitxer", arrel + "/real/nou/fitxer"},
        {arrel + "/enllac/nou/../altre", arrel + "/real/altre"},
        {arrel + "/no/./hi/es", arrel + "/no/hi/es"},
        {arrel + "//real", arrel + "/real"},
        {"", ""},
    };
    for (const Cas& c : casos) EXPECT_EQ(ruta_resolta(c.entrada), c.esperat) << c.entrada;
    // A relative path starts at the working folder.
    char* actual = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(arrel.c_str()), 0);
    EXPECT_EQ(ruta_resolta("enllac/x"), arrel + "/real/x");
    ASSERT_EQ(::chdir(actual), 0);
    std::free(actual);
}

TEST(RutaResolta, InfoFitxerDiuElTipusDEnllacIElCanvi) {
    QTemporaryDir dir;
    const std::string arrel = dir.path().toStdString();
    crear(arrel + "/f");
    ASSERT_EQ(::symlink((arrel + "/f").c_str(), (arrel + "/l").c_str()), 0);
    const Unitats unitats;
    const auto enllac = unitats.info_fitxer(arrel + "/l");
    ASSERT_TRUE(enllac.has_value());
    EXPECT_TRUE(enllac->es_enllac_simbolic);
    EXPECT_TRUE(enllac->es_enllac);
    const auto fitxer = unitats.info_fitxer(arrel + "/f");
    ASSERT_TRUE(fitxer.has_value());
    EXPECT_FALSE(fitxer->es_enllac_simbolic);
    EXPECT_NEAR(fitxer->canvi, static_cast<double>(std::time(nullptr)), 300.0);
    const auto carpeta = unitats.info_fitxer(arrel);
    ASSERT_TRUE(carpeta.has_value());
    EXPECT_FALSE(carpeta->es_unio);
    // /proc is a mount of its own: this system's junction.
    const auto proc = unitats.info_fitxer("/proc");
    ASSERT_TRUE(proc.has_value());
    EXPECT_TRUE(proc->es_unio);
}
