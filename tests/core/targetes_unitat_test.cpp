#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <map>

#include "comu/text.h"
#include "core/targetes_unitat.h"
#include "plataforma/unitats.h"
#include "suport/falsos.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

constexpr double G = 1024.0 * 1024 * 1024;

TEST(TargetesUnitat, EstatDEspaiPerTaula) {
    struct Cas {
        const char* nom;
        std::optional<double> lliure, total, percent;
        const char* nivell;
        const char16_t* text;
    };
    const std::vector<Cas> casos{
        {"2 TiB, 120 GiB free (under 6 %)", 120 * G, 2048 * G, 94.1, "ATENCIO", u"MOLT PLE"},
        {"100 GiB, 9 GiB free: below 10 GiB", 9 * G, 100 * G, 91.0, "ATENCIO", u"MOLT PLE"},
        {"100 GiB, 20 GiB free: below 25 GiB", 20 * G, 100 * G, 80.0, "VIGILAR", u"VIGILAR ESPAI"},
        {"1 TiB, 200 GiB free", 200 * G, 1024 * G, 80.5, "OK", u"BÉ"},
        {"exactly 7 % free, well above 10 GiB", 0.07 * 2048 * G, 2048 * G, 93.0, "VIGILAR", u"VIGILAR ESPAI"},
        {"exactly 15 % free, well above 25 GiB", 0.15 * 2048 * G, 2048 * G, 85.0, "OK", u"BÉ"},
        {"500 GiB, 9.9 GiB free", 9.9 * G, 500 * G, 98.0, "ATENCIO", u"MOLT PLE"},
        {"500 GiB, 24 GiB free", 24 * G, 500 * G, 95.2, "ATENCIO", u"MOLT PLE"},
        {"1 TiB, 24 GiB free: only the floor", 24 * G, 1024 * G, 97.7, "ATENCIO", u"MOLT PLE"},
        {"1 TiB, 100 GiB free: under 15 %", 100 * G, 1024 * G, 90.2, "VIGILAR", u"VIGILAR ESPAI"},
        // Small drives are judged by their percentage alone.
        {"empty 8 GB stick", 7.4 * G, 7.45 * G, 0.7, "OK", u"BÉ"},
        {"8 GB stick, 5 % free", 0.37 * G, 7.45 * G, 95.0, "ATENCIO", u"MOLT PLE"},
        {"64 GB, 8 GB free (12.5 %)", 8 * G, 64 * G, 87.5, "VIGILAR", u"VIGILAR ESPAI"},
        {"64 GB, 20 GB free", 20 * G, 64 * G, 68.8, "OK", u"BÉ"},
        {"no free value", std::nullopt, 100 * G, 50.0, "INFO", u"SENSE DADES"},
        {"no total", 10 * G, std::nullopt, 50.0, "INFO", u"SENSE DADES"},
        {"no percentage", 10 * G, 100 * G, std::nullopt, "INFO", u"SENSE DADES"},
        {"total 0", 0.0, 0.0, 0.0, "INFO", u"SENSE DADES"},
        {"not a number", std::nan(""), 100 * G, 50.0, "INFO", u"SENSE DADES"},
    };
    for (const Cas& c : casos) {
        const auto [nivell, text] = estat_espai_unitat_vardel(c.lliure, c.total, c.percent);
        EXPECT_EQ(nivell, QLatin1StringView(c.nivell)) << c.nom;
        EXPECT_EQ(text, QString::fromUtf16(c.text)) << c.nom;
    }
}

TEST(TargetesUnitat, TextsDeLaTargeta) {
    EXPECT_EQ(text_capcalera_unitat_vardel(u"C:\\"_s, u"SISTEMA"_s), u"C:\\  ·  SISTEMA"_s);
    EXPECT_EQ(text_metadades_unitat_vardel(u"NTFS"_s, u"Dades"_s), u"NTFS · Dades"_s);
    EXPECT_EQ(text_metadades_unitat_vardel(u"exFAT"_s, {}), u"exFAT"_s);
    EXPECT_EQ(text_metadades_unitat_vardel({}, u"USB"_s), u"USB"_s);
    EXPECT_EQ(text_metadades_unitat_vardel({}, {}), u"Sistema de fitxers: —"_s);

    DadesUnitatVardel buida{u"E:\\"_s, u"UNITAT"_s, {}, {}, 8 * G, 0.0, 8 * G, 0.0};
    EXPECT_EQ(text_us_unitat_vardel(buida),
              u"0% ocupat  ·  0.0 B utilitzats  ·  8.0 GB lliures  ·  Total 8.0 GB"_s);
    DadesUnitatVardel quasi = buida;
    quasi.usat = 4096;
    quasi.lliure = 8 * G - 4096;
    quasi.percentatge = 0.00005;
    EXPECT_TRUE(text_us_unitat_vardel(quasi).startsWith(u"<1% ocupat  ·  4.0 KB utilitzats"_s));
    DadesUnitatVardel mig{u"C:\\"_s, u"SISTEMA"_s, u"NTFS"_s, {}, 100 * G, 42.5 * G, 57.5 * G, 42.5};
    EXPECT_EQ(text_us_unitat_vardel(mig),
              u"42% ocupat  ·  42.5 GB utilitzats  ·  57.5 GB lliures  ·  Total 100.0 GB"_s);
    DadesUnitatVardel sense_dades{u"G:\\"_s, u"CD / DVD"_s, {}, {}, {}, {}, {}, {}};
    EXPECT_EQ(text_us_unitat_vardel(sense_dades), u"— ocupat  ·  — utilitzats  ·  — lliures  ·  Total —"_s);
    EXPECT_EQ(valor_barra_unitat_vardel(42.5), 43);
    EXPECT_EQ(valor_barra_unitat_vardel(std::nullopt), 0);
    EXPECT_EQ(valor_barra_unitat_vardel(140.0), 100);
}

class UnitatsFalses : public plataforma::Unitats {
public:
    std::map<std::string, plataforma::TipusUnitat> tipus_per_arrel;
    std::map<std::string, std::string> etiquetes;
    plataforma::TipusUnitat tipus(const std::string& arrel) const override {
        const auto it = tipus_per_arrel.find(arrel);
        return it == tipus_per_arrel.end() ? plataforma::TipusUnitat::Desconegut : it->second;
    }
    std::string etiqueta(const std::string& arrel) const override {
        const auto it = etiquetes.find(arrel);
        return it == etiquetes.end() ? std::string() : it->second;
    }
};

TEST(TargetesUnitat, TipusIEtiquetaDeLaUnitat) {
    proves::EntornFals entorn;
    entorn.variables["SystemDrive"] = "C:";
    UnitatsFalses unitats;
    using T = plataforma::TipusUnitat;
    unitats.tipus_per_arrel = {{"c:\\", T::Fixa},      {"D:\\", T::Fixa},  {"E:\\", T::Extraible},
                               {"F:\\", T::Remota},    {"G:\\", T::CdRom}, {"R:\\", T::Ram},
                               {"X:\\", T::SenseArrel}};
    unitats.etiquetes = {{"D:\\", "  Dades  "}};
    plataforma::Substitucio<plataforma::Entorn> amb_entorn(entorn);
    plataforma::Substitucio<plataforma::Unitats> amb_unitats(unitats);

    EXPECT_EQ(tipus_unitat_vardel(u"c:\\"_s), u"SISTEMA"_s);
    EXPECT_EQ(tipus_unitat_vardel(u"D:\\"_s), u"DISC LOCAL"_s);
    EXPECT_EQ(tipus_unitat_vardel(u"E:\\"_s), u"USB / EXTRAÏBLE"_s);
    EXPECT_EQ(tipus_unitat_vardel(u"F:\\"_s), u"XARXA"_s);
    EXPECT_EQ(tipus_unitat_vardel(u"G:\\"_s), u"CD / DVD"_s);
    EXPECT_EQ(tipus_unitat_vardel(u"R:\\"_s), u"RAMDISK"_s);
    EXPECT_EQ(tipus_unitat_vardel(u"X:\\"_s), u"UNITAT"_s);
    EXPECT_EQ(nom_volum_vardel(u"D:\\"_s), u"Dades"_s);
    EXPECT_EQ(nom_volum_vardel(u"E:\\"_s), u""_s);

    entorn.variables.erase("SystemDrive");
    unitats.tipus_per_arrel["C:\\"] = T::Desconegut;
    EXPECT_EQ(tipus_unitat_vardel(u"C:\\"_s), u"SISTEMA"_s)
        << "C: is the system drive when SystemDrive is unset";
    entorn.variables["SystemDrive"] = "D:";
    EXPECT_EQ(tipus_unitat_vardel(u"d:\\"_s), u"SISTEMA"_s);

    // Elsewhere the system drive is the root file system.
    entorn.windows = false;
    EXPECT_EQ(tipus_unitat_vardel(u"E:\\"_s), u"UNITAT"_s);
    EXPECT_EQ(tipus_unitat_vardel(u"D:\\"_s), u"UNITAT"_s);
    EXPECT_EQ(tipus_unitat_vardel(u"/"_s), u"SISTEMA"_s);
    EXPECT_EQ(nom_volum_vardel(u"D:\\"_s), u""_s);
}

TEST(TargetesUnitat, ObrirUnaUnitatPassaPerLExploradorSobreLArrel) {
    QTemporaryDir arrel;
    proves::EntornFals entorn;
    proves::ShellFals shell;
    plataforma::Substitucio<plataforma::Entorn> amb_entorn(entorn);
    plataforma::Substitucio<plataforma::Shell> amb_shell(shell);
    EXPECT_FALSE(obrir_unitat_sense_avis_vardel(arrel.path()).has_value());
    ASSERT_EQ(shell.crides.size(), 1u);
    EXPECT_EQ(shell.crides[0].verb, "open");
    EXPECT_EQ(shell.crides[0].fitxer, "C:\\Windows\\explorer.exe");
    EXPECT_EQ(shell.crides[0].parametres, "\"" + u8(QDir::toNativeSeparators(arrel.path())) + "\"");
    EXPECT_TRUE(shell.predeterminats.empty()) << "never the drive's own verb";

    shell.codi = 2;
    const auto error = obrir_unitat_sense_avis_vardel(arrel.path());
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(u"Explorador"_s)) << error->toStdString();
}

}  // namespace
}  // namespace vardel
