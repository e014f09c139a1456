#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "comu/text.h"
#include "inventory/suport_controladors.h"
#include "netsec/obridors.h"
#include "netsec/tpm_secureboot.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

namespace {

const std::string MARCA = "Confirm-SecureBootUEFI";

TEST(TpmSecureBoot, Criteris) {
    const std::optional<bool> cap;
    const std::vector<std::tuple<std::optional<bool>, std::optional<bool>, QString>> tpm{
        {true, true, u"BÉ"_s},           {true, false, u"VIGILAR"_s}, {false, false, u"VIGILAR"_s},
        {false, cap, u"VIGILAR"_s},      {cap, true, u"INFO INCOMPLETA"_s},
        {true, cap, u"INFO INCOMPLETA"_s}, {cap, cap, u"INFO INCOMPLETA"_s},
    };
    for (const auto& [present, ready, esperat] : tpm) EXPECT_EQ(_criteri_tpm_vardel(present, ready), esperat);
    EXPECT_EQ(_criteri_secureboot_vardel(true), u"BÉ"_s);
    EXPECT_EQ(_criteri_secureboot_vardel(false), u"VIGILAR"_s);
    EXPECT_EQ(_criteri_secureboot_vardel(cap), u"INFO INCOMPLETA"_s);
}

TEST(TpmSecureBoot, LecturaDesDeWindows) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/tpm_preparat.json");
    LecturaTpmSecureBoot l = llegir_tpm_secureboot_windows();
    EXPECT_TRUE(l.errors.isEmpty());
    EXPECT_EQ(l.tpm.present, true);
    EXPECT_EQ(l.tpm.restart_pending, false);
    EXPECT_EQ(l.tpm.versions_tpm, u"2.0, 0, 1.38"_s);
    EXPECT_EQ(l.tpm.criterion, u"BÉ"_s);
    EXPECT_EQ(l.secure_boot, true);
    EXPECT_FALSE(l.secure_boot_no_disponible);
    // The script is passed whole to the read-only runner, with its own limit.
    ASSERT_EQ(ps.crides(MARCA), 1);
    EXPECT_NE(ps.scripts().back().find("Win32_Tpm"), std::string::npos);

    // Get-Tpm and Confirm-SecureBootUEFI fail while Win32_Tpm answers: a partial reading that
    // says which parts failed.
    ps.respondre_fixture(MARCA, u"netsec/tpm_sense_get_tpm.json");
    l = llegir_tpm_secureboot_windows();
    EXPECT_EQ(l.errors, (QStringList{u"TPM (Get-Tpm): The term 'Get-Tpm' is not recognized as the name of a cmdlet, "
                                     u"function, script file, or operable program. Check the spelling of the name, or "
                                     u"if a path was included, verify that the path is correct and try again."_s,
                                     u"Secure Boot: Variable is currently undefined: 0xC0000100"_s}));
    EXPECT_EQ(SCRIPT_TPM_SECUREBOOT.indexOf(u"catch {}"_s), -1);
    EXPECT_FALSE(l.tpm.present.has_value());
    EXPECT_FALSE(l.tpm.owned.has_value());
    EXPECT_EQ(l.tpm.criterion, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(l.tpm.manufacturer_version, u"1.258.0.0"_s);
    EXPECT_FALSE(l.secure_boot.has_value());
    EXPECT_EQ(criteri_secureboot(l), u"INFO INCOMPLETA"_s);

    // No UEFI: Secure Boot is not available, which is an answer and no failure.
    ps.respondre_fixture(MARCA, u"netsec/tpm_absent_sense_uefi.json");
    l = llegir_tpm_secureboot_windows();
    EXPECT_TRUE(l.errors.isEmpty());
    EXPECT_EQ(l.tpm.criterion, u"VIGILAR"_s);
    EXPECT_TRUE(l.secure_boot_no_disponible);
    EXPECT_EQ(criteri_secureboot(l), u"VIGILAR"_s);
}

TEST(TpmSecureBoot, UnGetTpmSenseTotsElsEstats) {
    // The script keeps a state Get-Tpm did not print as null rather than casting it.
    EXPECT_EQ(SCRIPT_TPM_SECUREBOOT.indexOf(u"[bool]$o."_s), -1);
    EXPECT_NE(SCRIPT_TPM_SECUREBOOT.indexOf(u"$o.PSObject.Properties[$n]"_s), -1);
    EXPECT_NE(SCRIPT_TPM_SECUREBOOT.indexOf(u"-is [bool]"_s), -1);

    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/tpm_get_tpm_antic.json");
    const LecturaTpmSecureBoot l = llegir_tpm_secureboot_windows();
    EXPECT_TRUE(l.errors.isEmpty());
    EXPECT_EQ(l.tpm.present, true);
    EXPECT_EQ(l.tpm.ready, true);
    EXPECT_EQ(l.tpm.criterion, u"BÉ"_s);
    EXPECT_FALSE(l.tpm.enabled.has_value());
    EXPECT_FALSE(l.tpm.activated.has_value());
    EXPECT_FALSE(l.tpm.owned.has_value());
    EXPECT_EQ(l.tpm.restart_pending, false);

    QWidget pare;
    obrir_tpm_secureboot(&pare);
    FinestraModul* f = finestra_modul_llegida(u"TPM i Arrencada segura"_s);
    ASSERT_TRUE(f);
    QStringList valors;
    for (int i = 0; i < f->taula()->nombre_files(); ++i) valors << f->taula()->valor(i, u"valor"_s);
    EXPECT_EQ(valors, (QStringList{u"SÍ"_s, u"SÍ"_s, u"—"_s, u"—"_s, u"—"_s, u"SÍ"_s, u"NO"_s}));
    // Under a state Windows did not give, the description is no finding.
    QStringList detalls;
    for (int i = 0; i < f->taula()->nombre_files(); ++i) detalls << f->taula()->valor(i, u"detall"_s);
    EXPECT_EQ(detalls, (QStringList{u"Mòdul de seguretat detectat per Windows"_s,
                                    u"Preparat per a funcions de seguretat"_s, u"Windows no ho ha informat"_s,
                                    u"Windows no ho ha informat"_s, u"Windows no ho ha informat"_s,
                                    u"Secure Boot UEFI"_s, u"Canvis TPM pendents d'un reinici"_s}));
    EXPECT_EQ(f->targeta(1)->detall()->text(), u"Windows informa TPM preparat"_s);
    tancar_finestres();
}

TEST(TpmSecureBoot, Fallades) {
    PowerShellFals ps;
    const std::vector<std::pair<plataforma::ResultatProces, QString>> casos{
        {acabat(0, "[1,2]"), u"Windows no ha retornat l'estat TPM/Secure Boot."_s},
        {acabat(0, "\"x\""), u"Windows no ha retornat l'estat TPM/Secure Boot."_s},
        {acabat(0, ""), u"Windows no ha retornat l'estat TPM/Secure Boot."_s},
        {temps_esgotat(), u"La consulta ha superat el límit de 25 segons."_s},
    };
    for (const auto& [resposta, text] : casos) {
        ps.respondre(MARCA, resposta);
        const LecturaTpmSecureBoot l = llegir_tpm_secureboot_windows();
        EXPECT_EQ(l.errors, QStringList{text});
        EXPECT_TRUE(l.tpm.criterion.isEmpty());
        EXPECT_FALSE(l.tpm.present.has_value());
        EXPECT_FALSE(l.secure_boot.has_value());
    }
    ps.respondre(MARCA, acabat(1, "", "Get-Tpm : Access denied"));
    EXPECT_EQ(llegir_tpm_secureboot_windows().errors.size(), 1);

    ps.entorn.windows = false;
    const std::size_t abans = ps.processos.peticions.size();
    EXPECT_EQ(llegir_tpm_secureboot_windows().errors,
              QStringList{u"Aquesta funció només està disponible a Windows."_s});
    EXPECT_EQ(ps.processos.peticions.size(), abans);
}

QStringList columna(FinestraModul* f, const QString& id) {
    QStringList c;
    for (int i = 0; i < f->taula()->nombre_files(); ++i) c << f->taula()->valor(i, id);
    return c;
}

TEST(FinestraTpmSecureBoot, SetFilesFixes) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/tpm_preparat.json");
    QWidget pare;
    obrir_tpm_secureboot(&pare);
    FinestraModul* f = finestra_modul_llegida(u"TPM i Arrencada segura"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · només lectura."_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"SÍ"_s);
    EXPECT_EQ(f->targeta(0)->detall()->text(), u"BÉ"_s);
    EXPECT_EQ(f->targeta(2)->detall()->text(), u"BÉ"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"2.0, 0, 1.38"_s);
    EXPECT_EQ(f->targeta(3)->detall()->text(), u"7.2.3.1"_s);
    EXPECT_EQ(columna(f, u"area"_s),
              (QStringList{u"TPM present"_s, u"TPM preparat"_s, u"TPM habilitat"_s, u"TPM activat"_s,
                           u"TPM propietat presa"_s, u"Arrencada segura"_s, u"Reinici pendent TPM"_s}));
    EXPECT_EQ(columna(f, u"criteri"_s),
              (QStringList{u"BÉ"_s, u"BÉ"_s, u"INFORMATIU"_s, u"INFORMATIU"_s, u"INFORMATIU"_s, u"BÉ"_s,
                           u"INFORMATIU"_s}));
    EXPECT_FALSE(f->boto_detall()->isVisible());
    EXPECT_FALSE(f->etiqueta_seleccio()->isVisible());
    capturar(f, "tpm_secureboot");

    // A pending restart is shown and changes no label; no UEFI has its own text.
    ps.respondre(MARCA, acabat(0, "{\"TpmPresent\":true,\"TpmReady\":false,\"TpmEnabled\":true,\"TpmActivated\":"
                                  "true,\"TpmOwned\":false,\"RestartPending\":true,\"SpecVersion\":\"\","
                                  "\"ManufacturerVersion\":\"\",\"SecureBoot\":null,\"SecureBootNotSupported\":true}"));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(columna(f, u"criteri"_s),
              (QStringList{u"VIGILAR"_s, u"VIGILAR"_s, u"INFORMATIU"_s, u"INFORMATIU"_s, u"INFORMATIU"_s,
                           u"VIGILAR"_s, u"INFORMATIU"_s}));
    EXPECT_EQ(f->taula()->valor(6, u"valor"_s), u"SÍ"_s);
    EXPECT_EQ(f->taula()->valor(5, u"valor"_s), u"NO DISPONIBLE"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"—"_s);

    // A failed reading: dashes, Secure Boot incomplete, a line that says nothing was read.
    ps.respondre(MARCA, acabat(0, "[]"));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"No s'ha pogut llegir res · Windows no ha retornat l'estat TPM/Secure Boot."_s);
    EXPECT_EQ(columna(f, u"valor"_s), QStringList(7, u"—"_s));
    EXPECT_EQ(columna(f, u"criteri"_s).mid(0, 2), (QStringList{u"—"_s, u"—"_s}));
    EXPECT_EQ(f->taula()->valor(5, u"criteri"_s), u"INFO INCOMPLETA"_s);
    // Nothing was read: no description under a "—" reads as a finding.
    EXPECT_EQ(columna(f, u"detall"_s), QStringList(7, u"lectura no disponible"_s));
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"—"_s);
    EXPECT_EQ(f->targeta(1)->detall()->text(), u"lectura no disponible"_s);

    // Every query failed inside the script, as without administrator rights: nothing was read.
    ps.respondre(MARCA, acabat(0, "{\"TpmPresent\":null,\"TpmReady\":null,\"TpmEnabled\":null,\"TpmActivated\":null,"
                                  "\"TpmOwned\":null,\"RestartPending\":null,\"SpecVersion\":null,"
                                  "\"ManufacturerVersion\":null,\"SecureBoot\":null,\"SecureBootNotSupported\":false,"
                                  "\"TpmError\":\"Access denied\",\"Win32TpmError\":\"Access denied\","
                                  "\"SecureBootError\":\"Access was denied.\"}"));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_TRUE(f->etiqueta_estat()->text().startsWith(u"No s'ha pogut llegir res · "_s))
        << f->etiqueta_estat()->text().toStdString();
    tancar_finestres();
}

}  // namespace
