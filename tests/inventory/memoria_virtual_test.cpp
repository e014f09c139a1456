#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <map>

#include "comu/format.h"
#include "comu/json.h"
#include "comu/lector_windows.h"
#include "comu/nucli_executor.h"
#include "inventory/memoria_virtual.h"
#include "inventory/obridors.h"
#include "plataforma/hibernacio.h"
#include "plataforma/registre.h"
#include "plataforma/sistema_info.h"
#include "plataforma/unitats.h"
#include "suport/powershell_fals.h"
#include "suport_controladors.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using namespace vardel::proves;

namespace {

const std::string MARCA = "Win32_PageFileUsage";
const std::string POWER = plataforma::CLAU_POWER;
const std::string SESSIO = plataforma::CLAU_POWER_SESSIO;

// The power values present, by key and name; anything else is missing.
class RegistrePower : public plataforma::Registre {
public:
    std::map<std::pair<std::string, std::string>, plataforma::ValorRegistre> valors;
    std::string sense_registre;

    void dword(const std::string& clau, const std::string& nom, std::uint64_t v) {
        plataforma::ValorRegistre r;
        r.tipus = plataforma::REG_TIPUS_DWORD;
        r.numero = v;
        valors[{clau, nom}] = r;
    }
    std::string no_disponible() const override { return sense_registre; }
    plataforma::ResultatRegistre<plataforma::ValorRegistre> llegir_valor(
        plataforma::ArrelRegistre arrel, const std::string& ruta, const std::string& nom) const override {
        EXPECT_EQ(arrel, plataforma::ArrelRegistre::LocalMachine);
        const auto it = valors.find({ruta, nom});
        if (it == valors.end()) return {std::nullopt, plataforma::ErrorRegistre{2, "no hi és", false}};
        return {it->second, std::nullopt};
    }
};

// The files that exist, by path, with their attributes.
class UnitatsPower : public plataforma::Unitats {
public:
    std::map<std::string, std::uint32_t> fitxers;
    mutable std::vector<std::string> preguntes;
    std::optional<std::uint32_t> atributs(const std::string& ruta) const override {
        preguntes.push_back(ruta);
        const auto it = fitxers.find(ruta);
        if (it == fitxers.end()) return std::nullopt;
        return it->second;
    }
};

class SistemaPower : public plataforma::SistemaInfo {
public:
    bool hi_es = true;
    plataforma::LecturaSistema<plataforma::Intercanvi> lectura;
    bool disponible() const override { return hi_es; }
    plataforma::LecturaSistema<plataforma::Intercanvi> intercanvi() const override { return lectura; }
};

struct Maquina {
    PowerShellFals ps;
    RegistrePower registre;
    UnitatsPower unitats;
    SistemaPower sistema;
    plataforma::Substitucio<plataforma::Registre> s1{registre};
    plataforma::Substitucio<plataforma::Unitats> s2{unitats};
    plataforma::Substitucio<plataforma::SistemaInfo> s3{sistema};

    Maquina() {
        ps.entorn.variables["SystemRoot"] = "C:\\Windows";
        sistema.lectura.valor = plataforma::Intercanvi{8ull << 30, 1ull << 30, 7ull << 30, 12.4};
        ps.respondre_fixture(MARCA, u"inventory/fitxers_paginacio.json");
    }
};

}  // namespace

TEST(MemoriaVirtual, HibernacioIIniciRapidDelRegistre) {
    struct Cas {
        const char* nom;
        std::optional<std::uint64_t> hibernate, per_defecte, hiberboot;
        bool fitxer;
        std::optional<bool> hibernacio, inici_rapid;
    };
    const Cas casos[] = {
        {"off amb fitxer", 0, std::nullopt, 1, true, false, true},
        {"per defecte", std::nullopt, 1, std::nullopt, false, true, std::nullopt},
        {"per defecte off", std::nullopt, 0, 0, true, false, false},
        {"pel fitxer", std::nullopt, std::nullopt, std::nullopt, true, true, std::nullopt},
        {"res", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {"on", 1, 0, 1, false, true, true},
    };
    for (const Cas& c : casos) {
        Maquina m;
        if (c.hibernate) m.registre.dword(POWER, "HibernateEnabled", *c.hibernate);
        if (c.per_defecte) m.registre.dword(POWER, "HibernateEnabledDefault", *c.per_defecte);
        if (c.hiberboot) m.registre.dword(SESSIO, "HiberbootEnabled", *c.hiberboot);
        if (c.fitxer) m.unitats.fitxers["C:\\hiberfil.sys"] = 0x26;  // hidden, system, archive
        const EnergiaVardel e = _llegir_registre_power_vardel();
        EXPECT_EQ(e.hibernate_enabled, c.hibernacio) << c.nom;
        EXPECT_EQ(e.fast_startup, c.inici_rapid) << c.nom;
        EXPECT_EQ(e.hiberfile_present, c.fitxer) << c.nom;
    }
}

TEST(MemoriaVirtual, LaUnitatDelSistemaIElRegistreQueNoHiEs) {
    Maquina m;
    m.ps.entorn.variables["SystemRoot"] = "D:\\Windows";
    m.unitats.fitxers["D:\\hiberfil.sys"] = 0x26;
    m.unitats.fitxers["C:\\hiberfil.sys"] = 0x10;  // a folder is no hibernation file
    EXPECT_EQ(_llegir_registre_power_vardel().hiberfile_present, true);
    EXPECT_EQ(m.unitats.preguntes.back(), "D:\\hiberfil.sys");
    m.ps.entorn.variables.erase("SystemRoot");
    EXPECT_EQ(_llegir_registre_power_vardel().hiberfile_present, false);
    EXPECT_EQ(m.unitats.preguntes.back(), "C:\\hiberfil.sys");
    EXPECT_EQ(plataforma::unitat_de_system_root(std::string("\\Windows")), "C:");
    EXPECT_EQ(plataforma::unitat_de_system_root(std::string("e:\\WINDOWS")), "e:");

    // With no registry only the file is told.
    m.registre.sense_registre = "sense registre";
    m.registre.dword(POWER, "HibernateEnabled", 1);
    m.unitats.fitxers["C:\\hiberfil.sys"] = 0x26;
    const EnergiaVardel e = _llegir_registre_power_vardel();
    EXPECT_EQ(e.hiberfile_present, true);
    EXPECT_EQ(e.hibernate_enabled, std::nullopt);
    EXPECT_EQ(e.fast_startup, std::nullopt);

    m.ps.entorn.windows = false;
    const EnergiaVardel fora = _llegir_registre_power_vardel();
    EXPECT_EQ(fora.hiberfile_present, std::nullopt);
    EXPECT_EQ(fora.hibernate_enabled, std::nullopt);
}

TEST(MemoriaVirtual, LIniciRapidDepenDeLaHibernacio) {
    struct Cas {
        std::optional<bool> hibernacio, configurat, actiu;
        bool amb_motiu;
    };
    const Cas casos[] = {
        {false, true, false, true},        {false, std::nullopt, false, true},
        {false, false, false, true},       {true, true, true, false},
        {std::nullopt, true, true, false}, {true, std::nullopt, std::nullopt, false},
    };
    for (const Cas& c : casos) {
        const EnergiaVardel e{c.hibernacio, c.configurat, std::nullopt};
        EXPECT_EQ(inici_rapid_actiu(e), c.actiu);
        EXPECT_EQ(!motiu_inici_rapid(e).isEmpty(), c.amb_motiu);
    }
}

TEST(MemoriaVirtual, LecturaSencerIFallades) {
    Maquina m;
    m.registre.dword(POWER, "HibernateEnabled", 1);
    LecturaMemoriaVirtual l = llegir_memoria_virtual_vardel();
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    ASSERT_EQ(l.pagefiles.size(), 2u);
    EXPECT_EQ(l.pagefiles[0].name, QStringLiteral("C:\\pagefile.sys"));
    EXPECT_EQ(l.pagefiles[0].allocated_mb, 4864);
    EXPECT_EQ(l.pagefiles[0].used_mb, 312);
    EXPECT_EQ(l.pagefiles[0].peak_mb, 1045);
    EXPECT_FALSE(l.pagefiles[0].temporary);
    EXPECT_TRUE(l.pagefiles[1].temporary);
    EXPECT_EQ(l.pagefiles[1].criterion, QStringLiteral("BÉ"));
    ASSERT_TRUE(l.swap.has_value());
    EXPECT_EQ(l.swap->total, 8ull << 30);
    EXPECT_EQ(l.power.hibernate_enabled, true);

    m.ps.respondre_fixture(MARCA, u"inventory/fitxer_paginacio_sol.json");
    EXPECT_EQ(llegir_memoria_virtual_vardel().pagefiles.size(), 1u);
    // No page file configured: Windows lists none, and that is a clean reading.
    m.ps.respondre(MARCA, acabat(0, "{\"PageFiles\":[],\"Error\":null}"));
    l = llegir_memoria_virtual_vardel();
    EXPECT_TRUE(l.pagefiles.empty());
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    // Any other answer is not what the script prints, a bare list included.
    for (const char* resposta : {"\"x\"", "42", "{\"PageFiles\":\"x\",\"Error\":null}",
                                 "[{\"Name\":\"C:\\\\pagefile.sys\",\"AllocatedBaseSize\":4864}]"}) {
        m.ps.respondre(MARCA, acabat(0, resposta));
        l = llegir_memoria_virtual_vardel();
        EXPECT_TRUE(l.pagefiles.empty()) << resposta;
        EXPECT_EQ(l.errors,
                  QStringList{u"Windows ha retornat un format de fitxers de paginació inesperat."_s})
            << resposta;
    }
    // The query's failure is told with the part it belongs to, beside the files it listed.
    m.ps.respondre(MARCA,
                   acabat(0,
                          "{\"PageFiles\":[{\"Name\":\"C:\\\\pagefile.sys\",\"AllocatedBaseSize\":4864,"
                          "\"CurrentUsage\":312,\"PeakUsage\":1045,\"TempPageFile\":false}],"
                          "\"Error\":\"Acceso denegado. \"}"));
    l = llegir_memoria_virtual_vardel();
    EXPECT_EQ(l.pagefiles.size(), 1u);
    EXPECT_EQ(l.errors, QStringList{u"Fitxers de paginació: Acceso denegado."_s});

    // A failed part says so; the others are still there.
    m.ps.respondre(MARCA, temps_esgotat());
    m.sistema.lectura = {std::nullopt, "GlobalMemoryStatusEx: accés denegat"};
    l = llegir_memoria_virtual_vardel();
    EXPECT_EQ(l.errors, (QStringList{u"Memòria virtual: GlobalMemoryStatusEx: accés denegat"_s,
                                     u"La consulta ha superat el límit de 20 segons."_s}));
    EXPECT_FALSE(l.swap.has_value());
    EXPECT_EQ(l.power.hibernate_enabled, true);

    // Without the facility: no figures and no error.
    m.sistema.hi_es = false;
    m.ps.respondre(MARCA, acabat(0, "{\"PageFiles\":[],\"Error\":null}"));
    l = llegir_memoria_virtual_vardel();
    EXPECT_TRUE(l.errors.isEmpty());
    EXPECT_FALSE(l.swap.has_value());

    m.ps.entorn.windows = false;
    const size_t abans = m.ps.processos.peticions.size();
    // Off Windows the reading says it is Windows-only, never a clean one with nothing configured.
    EXPECT_EQ(llegir_memoria_virtual_vardel().errors, QStringList{NOMES_WINDOWS});
    EXPECT_EQ(m.ps.processos.peticions.size(), abans);
}

TEST(FinestraMemoriaVirtual, TargetesITaula) {
    Maquina m;
    m.registre.dword(POWER, "HibernateEnabled", 0);
    m.registre.dword(SESSIO, "HiberbootEnabled", 1);
    QWidget pare;
    obrir_memoria_virtual(&pare);
    FinestraModul* f = finestra_modul_llegida(QStringLiteral("Memòria virtual"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · només lectura."));
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("8.0 GB"));
    EXPECT_EQ(f->targeta(1)->valor()->text(), QStringLiteral("1.0 GB · 12%"));
    EXPECT_EQ(f->targeta(2)->valor()->text(), QStringLiteral("NO"));
    // Configured on, but it cannot act without hibernation.
    EXPECT_EQ(f->targeta(3)->valor()->text(), QStringLiteral("NO"));
    EXPECT_EQ(f->targeta(3)->detall()->text(),
              QStringLiteral("activat a la configuració, però sense hibernació no pot actuar"));
    ASSERT_EQ(f->taula()->nombre_files(), 2);
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("assignat")), QStringLiteral("4864 MB"));
    EXPECT_EQ(f->taula()->valor(1, QStringLiteral("temporal")), QStringLiteral("SÍ"));
    EXPECT_EQ(f->taula()->etiqueta_color(0), QString());
    EXPECT_FALSE(f->boto_detall()->isVisible());
    EXPECT_FALSE(f->etiqueta_seleccio()->isVisible());

    capturar(f, "memoria_virtual");
    // A script that printed nothing read no page file: the status line says so.
    m.ps.respondre(MARCA, acabat(0, ""));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura parcial · "_s + TEXT_POWERSHELL_SENSE_RESPOSTA);
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("8.0 GB"));

    // No page file and no facility: an empty table, dashes, a finished read.
    m.ps.respondre(MARCA, acabat(0, "{\"PageFiles\":[],\"Error\":null}"));
    m.sistema.hi_es = false;
    m.registre.dword(POWER, "HibernateEnabled", 1);
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · només lectura."));
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(f->targeta(1)->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(f->targeta(2)->valor()->text(), QStringLiteral("SÍ"));
    EXPECT_EQ(f->targeta(3)->valor()->text(), QStringLiteral("SÍ"));
    EXPECT_EQ(f->targeta(3)->detall()->text(), QString());
    tancar_finestres();
}

// No figure, no page file and no power setting: the status line says nothing was read, and why.
TEST(FinestraMemoriaVirtual, CapFontRespon) {
    Maquina m;
    m.sistema.lectura = {std::nullopt, "GlobalMemoryStatusEx: accés denegat"};
    m.ps.respondre(MARCA, acabat(0, ""));
    QWidget pare;
    obrir_memoria_virtual(&pare);
    FinestraModul* f = finestra_modul_llegida(QStringLiteral("Memòria virtual"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(), PREFIX_RES_LLEGIT + u"Memòria virtual: GlobalMemoryStatusEx: accés denegat · "_s +
                                               TEXT_POWERSHELL_SENSE_RESPOSTA);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), u"—"_s) << i;
    // A power setting read is a part read.
    m.registre.dword(POWER, "HibernateEnabled", 0);
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_TRUE(f->etiqueta_estat()->text().startsWith(u"Lectura parcial · "_s)) << f->etiqueta_estat()->text().toStdString();
    tancar_finestres();
}
