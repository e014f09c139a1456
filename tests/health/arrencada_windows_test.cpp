#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif

#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "comu/rellotge.h"
#include "health/arrencada_windows.h"
#include "plataforma/cami_retingut.h"
#include "plataforma/fitxers.h"
#include "plataforma/processos_vius.h"
#include "suport/lectura_fallida.h"
#include "suport/espai_muntatge.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"
#include "suport/sense_dret_lectura.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

using proves::acabat;
using proves::fixture;

EntradaArrencada entrada(const char* nom, const char* ordre, const char* ubicacio, const char* usuari = "") {
    return {QString::fromUtf8(nom), QString::fromUtf8(ordre), QString::fromUtf8(ubicacio),
            QString::fromUtf8(usuari)};
}

TEST(OrigenArrencada, PerUbicacio) {
    struct Cas {
        const char* ubicacio;
        const QString& origen;
    };
    const Cas casos[] = {
        {"Startup", ORIGEN_CARPETA_ARRENCADA},
        {"Common Startup", ORIGEN_COMMON_STARTUP},
        {"  COMMON STARTUP ", ORIGEN_COMMON_STARTUP},
        {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", ORIGEN_REGISTRE_RUN},
        {"HKU\\S-1-5-21-1\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", ORIGEN_REGISTRE_RUN},
        {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Runner", ORIGEN_REGISTRE_RUN},
        {"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", ORIGEN_ALTRES},
        {"", ORIGEN_ALTRES},
    };
    for (const Cas& c : casos) {
        const EntradaArrencada e = entrada("x", "", c.ubicacio);
        EXPECT_EQ(origen_arrencada(e), c.origen) << c.ubicacio;
        EXPECT_EQ(entrada_arrencada_suportada(e),
                  c.origen == ORIGEN_CARPETA_ARRENCADA || c.origen == ORIGEN_COMMON_STARTUP);
    }
}

TEST(ClassificacioArrencada, TaulaDeCasos) {
    const char* run = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    const char* run_once = "HKU\\S-1-5-21-1\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    struct Cas {
        EntradaArrencada e;
        const char* tipus;
        const QString& criteri;
        const char* explicacio_comenca;
    };
    const Cas casos[] = {
        {entrada("SecurityHealth", "%windir%\\system32\\SecurityHealthSystray.exe", run),
         "Sistema / seguretat", CRITERI_MANTENIR, "Forma part de la seguretat"},
        {entrada("RTHDVCPL", "\"C:\\Program Files\\Realtek\\Audio\\HDA\\RtkNGUI64.exe\" -s", run),
         "Controlador / maquinari", CRITERI_MANTENIR, "Pot formar part de l'àudio"},
        {entrada("WavesSvc", "C:\\Windows\\System32\\DriverStore\\WavesSvc64.exe", run),
         "Controlador / maquinari", CRITERI_MANTENIR, "Pot formar part"},
        // A setup command in RunOnce: row 3 comes before the sync row 4.
        {entrada("OneDriveSetup", "C:\\Windows\\SysWOW64\\OneDriveSetup.exe /thfirstsetup", run_once),
         "Configuració", CRITERI_REVISAR, "És una ordre de configuració"},
        {entrada("OneDrive", "\"C:\\Users\\a\\OneDrive.exe\" /background", run), "Sincronització",
         CRITERI_OPCIONAL, "Només cal a l'arrencada"},
        // A chat program in the Startup folder.
        {entrada("Discord", "C:\\Users\\a\\Discord\\Update.exe", "Startup"), "Aplicació", CRITERI_OPCIONAL,
         "Pot funcionar igual"},
        // Teams comes before msedge.exe.
        {entrada("Microsoft Teams", "C:\\x\\msedge.exe --app", run), "Aplicació", CRITERI_OPCIONAL,
         "Pot funcionar igual"},
        {entrada("MicrosoftEdgeAutoLaunch_1", "\"C:\\Program Files\\Edge\\msedge.exe\" --win-session-start",
                 run),
         "Aplicació", CRITERI_OPCIONAL, "No és imprescindible"},
        // An entry of the all-users folder.
        {entrada("Adobe Acrobat Synchronizer", "C:\\PROGRA~2\\Adobe\\AdobeCollabSync.exe", "Common Startup"),
         "Aplicació auxiliar", CRITERI_REVISAR, "És una utilitat auxiliar"},
        {entrada("SPOTIFY", "C:\\X\\SPOTIFY.EXE", "Startup"), "Aplicació", CRITERI_OPCIONAL, "Pot funcionar"},
        {entrada("Bluetooth", "C:\\PROGRA~1\\WIDCOMM\\BLUETO~1\\BTTray.exe", "Common Startup"), "Altres",
         CRITERI_REVISAR, "Vardel encara no la reconeix"},
    };
    for (const Cas& c : casos) {
        const ClassificacioArrencada r = classificar_arrencada(c.e);
        EXPECT_EQ(r.tipus, QString::fromUtf8(c.tipus)) << c.e.name.toStdString();
        EXPECT_EQ(r.criteri, c.criteri) << c.e.name.toStdString();
        EXPECT_TRUE(r.explicacio.startsWith(QString::fromUtf8(c.explicacio_comenca)))
            << r.explicacio.toStdString();
    }
}

// ---- Reader ----------------------------------------------------------------------------

class LectorArrencada : public ::testing::Test {
protected:
    proves::EntornFals entorn;
    proves::ProcessosFals processos;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
};

TEST_F(LectorArrencada, CapturaSencera) {
    const std::string dades = fixture(QStringLiteral("health/arrencada_en.json"));
    ASSERT_FALSE(dades.empty());
    processos.respondre = [&](const plataforma::PeticioProces&) { return acabat(0, dades); };
    const auto r = llegir_arrencada_windows();
    ASSERT_FALSE(r.error) << r.error->toStdString();
    ASSERT_EQ(r.dades.size(), 8u);
    // Sorted by name ignoring case.
    QStringList noms;
    for (const auto& e : r.dades) noms << e.name;
    EXPECT_EQ(noms,
              (QStringList{u"Bluetooth"_s, u"Càrrega ràpida"_s, u"Delete Cached Update Binary"_s,
                           u"Discord"_s, u"OneDrive"_s, u"RTHDVCPL"_s, u"SecurityHealth"_s, u"Snagit 12"_s}));
    EXPECT_EQ(r.dades[0].command, QStringLiteral("C:\\PROGRA~1\\WIDCOMM\\BLUETO~1\\BTTray.exe"));  // trimmed
    EXPECT_EQ(r.dades[0].user, QStringLiteral("Public"));
    EXPECT_EQ(origen_arrencada(r.dades[2]), ORIGEN_REGISTRE_RUN);  // RunOnce
    EXPECT_EQ(r.dades[4].user, QStringLiteral("DESKTOP-7AAMJLF\\tobwe"));

    ASSERT_EQ(processos.peticions.size(), 1u);
    const auto& args = processos.peticions[0].args;
    EXPECT_EQ(args.front(), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    const QString script = QString::fromStdString(args.back());
    EXPECT_TRUE(script.startsWith(QStringLiteral("[Console]::OutputEncoding")));
    EXPECT_TRUE(script.contains(QStringLiteral("Get-CimInstance Win32_StartupCommand")));
    EXPECT_TRUE(script.contains(QStringLiteral("$ErrorActionPreference = 'Stop'")));
    EXPECT_EQ(processos.peticions[0].limit, std::chrono::milliseconds(30000));
}

TEST_F(LectorArrencada, FormesIErrors) {
    struct Cas {
        plataforma::ResultatProces resposta;
        std::size_t entrades;
        std::optional<QString> error;
    };
    const Cas casos[] = {
        {acabat(0, fixture(QStringLiteral("health/arrencada_una.json"))), 1, std::nullopt},
        {acabat(0, R"({"Entries":[],"Error":null})"), 0, std::nullopt},
        {acabat(0, ""), 0, TEXT_POWERSHELL_SENSE_RESPOSTA},
        {acabat(0, R"({"Entries":[],"Error":"Acceso denegado."})"), 0, u"Acceso denegado."_s},
        {acabat(1, "", "Get-CimInstance : Acceso denegado.\r\n"), 0, u"Get-CimInstance : Acceso denegado."_s},
        {acabat(1, ""), 0, u"PowerShell ha retornat el codi 1."_s},
        // A warning line PowerShell printed before the envelope is not part of the answer.
        {acabat(0, "AVÍS: algo\n{\"Entries\":[],\"Error\":null}"), 0, std::nullopt},
        {acabat(0, "\"text\""), 0, u"Windows ha retornat un format d'arrencada inesperat."_s},
        {proves::temps_esgotat(), 0, u"Windows ha trigat massa a respondre."_s},
        // A non-zero exit is a failure even with output.
        {acabat(1, fixture(QStringLiteral("health/arrencada_una.json")),
                "Get-CimInstance : Error genèric.\r\n"),
         0, u"Get-CimInstance : Error genèric."_s},
        {acabat(2, "[]\r\n"), 0, u"PowerShell ha retornat el codi 2."_s},
    };
    for (const Cas& c : casos) {
        processos.respondre = [&](const plataforma::PeticioProces&) { return c.resposta; };
        const auto r = llegir_arrencada_windows();
        EXPECT_EQ(r.dades.size(), c.entrades);
        EXPECT_EQ(r.error, c.error);
    }
    entorn.windows = false;
    const auto r = llegir_arrencada_windows();
    EXPECT_TRUE(r.dades.empty());
    EXPECT_EQ(r.error, QStringLiteral("Aquesta funció només està disponible a Windows."));
}

// ---- Disabling and restoring on a real folder tree ---------------------------------------

class RellotgeFix : public Rellotge {
public:
    QDateTime ara() const override { return QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7)); }
};

// Fails every move, as a file in use would.
class MovimentFallit : public plataforma::MovimentFitxers {
public:
    std::string moure(const std::string&, const std::string&, plataforma::CarpetesDirectes,
                      const plataforma::SegellMoviment*) const override {
        return "El fitxer està en ús.";
    }
};

const QString CAP_CARPETA = QStringLiteral(
    "La còpia desactivada no és a la carpeta de Vardel. Vardel només restaura els fitxers que ell mateix "
    "ha apartat.");
const QString CAP_STARTUP = QStringLiteral(
    "La ubicació original no és cap carpeta d'arrencada. Vardel només torna fitxers a les carpetes "
    "d'arrencada.");

// A record changed by hand, and the refusal it must meet.
struct CasBackup {
    const char* descripcio;
    std::function<void(json&)> canvi;
    QString missatge;
};

// A pid no process has (Windows pids are multiples of four).
constexpr std::uint32_t PID_MORT = 999999999;

// The environment of a user whose folders are all under `arrel`.
std::map<std::string, std::string> variables_arbre(const QString& arrel) {
    const auto sota = [&](const char* relativa) {
        return (arrel + u'/' + QLatin1StringView(relativa)).toStdString();
    };
    return {{"APPDATA", sota("AppData/Roaming")},    {"PROGRAMDATA", sota("ProgramData")},
            {"LOCALAPPDATA", sota("AppData/Local")}, {"USERNAME", "tobwe"},
            {"USERDOMAIN", "DESKTOP-7AAMJLF"},       {"COMPUTERNAME", "DESKTOP-7AAMJLF"}};
}

const EntradaArrencada ENTRADA_FOO{QStringLiteral("Foo"), QStringLiteral("Foo.lnk"),
                                   QStringLiteral("Startup"), QStringLiteral("tobwe")};
const EntradaArrencada ENTRADA_SNAGIT{QStringLiteral("Snagit 12"),
                                      QStringLiteral("C:\\PROGRA~2\\Snagit32.exe"),
                                      QStringLiteral("Common Startup"), QStringLiteral("Public")};

class ArbreArrencada : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        entorn.variables = variables_arbre(tmp.path());
        usuari = QDir(tmp.filePath(
                          QStringLiteral("AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup")))
                     .absolutePath();
        comuna =
            QDir(tmp.filePath(QStringLiteral("ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp")))
                .absolutePath();
        ASSERT_TRUE(QDir().mkpath(usuari));
        ASSERT_TRUE(QDir().mkpath(comuna));
    }
    std::string u8(const QString& relativa) { return tmp.filePath(relativa).toStdString(); }

    static void escriure(const QString& ruta, const QByteArray& dades) {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dades);
    }
    static QByteArray llegir(const QString& ruta) {
        QFile f(ruta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString backup() const {
        return tmp.filePath(QStringLiteral("AppData/Local/LurviaVardel/arrencada_desactivada.json"));
    }
    QString desactivades() const {
        return tmp.filePath(QStringLiteral("AppData/Local/LurviaVardel/startup_disabled"));
    }

    // Disables a fresh file and gives its record.
    BackupArrencada desactivar_un(const QString& nom = QStringLiteral("Foo.lnk")) {
        escriure(usuari + u'/' + nom, "enllaç");
        const auto r =
            desactivar_entrada_arrencada({QFileInfo(nom).completeBaseName(), nom, QStringLiteral("Startup"),
                                          QStringLiteral("DESKTOP-7AAMJLF\\tobwe")});
        EXPECT_TRUE(r.ok) << r.missatge.toStdString();
        return r.registre.value_or(BackupArrencada{});
    }

    void reescriure_backup(const std::function<void(json&)>& canvi) {
        auto valor = analitzar_json(llegir(backup()));
        ASSERT_TRUE(valor);
        canvi(*valor);
        escriure(backup(), QByteArray::fromStdString(valor->dump()));
    }

    QTemporaryDir tmp;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    RellotgeFix rellotge;
    SubstitucioRellotge s2{rellotge};
    QString usuari, comuna;
};

TEST_F(ArbreArrencada, DesactivarIRestaurar) {
    escriure(usuari + QStringLiteral("/Foo.lnk"), "enllaç");
    const auto r =
        desactivar_entrada_arrencada({QStringLiteral("Foo"), QStringLiteral("Foo.lnk"),
                                      QStringLiteral("Startup"), QStringLiteral("desktop-7aamjlf\\TOBWE")});
    ASSERT_TRUE(r.ok) << r.missatge.toStdString();
    EXPECT_EQ(r.missatge, QStringLiteral("Entrada de carpeta d'arrencada desactivada i guardada."));
    ASSERT_TRUE(r.registre);
    const BackupArrencada& b = *r.registre;
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(b.id)
                    .hasMatch())
        << b.id.toStdString();
    EXPECT_FALSE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk")));
    const QString moguda = desactivades() + u'/' + b.id + QStringLiteral(".lnk");
    EXPECT_EQ(llegir(moguda), QByteArray("enllaç"));
    EXPECT_EQ(QDir::fromNativeSeparators(b.disabled_path), moguda);

    // The file on disk: one active record, keys in order, two-space indentation.
    const QByteArray text = llegir(backup());
    EXPECT_TRUE(text.startsWith("[\n  {\n    \"id\": "));
    const auto valor = analitzar_json(text);
    ASSERT_TRUE(valor && valor->is_array() && valor->size() == 1);
    std::vector<std::string> claus;
    for (auto it = (*valor)[0].begin(); it != (*valor)[0].end(); ++it) claus.push_back(it.key());
    // nlohmann::json sorts keys when parsing: compare the set, and the order in the text.
    EXPECT_EQ(claus.size(), 13u);
    EXPECT_LT(text.indexOf("\"timestamp\""), text.indexOf("\"active\""));
    EXPECT_LT(text.indexOf("\"origin\""), text.indexOf("\"kind\""));
    EXPECT_LT(text.indexOf("\"original_path\""), text.indexOf("\"disabled_path\""));
    EXPECT_EQ((*valor)[0]["timestamp"], "2026-03-04 09:05:07");
    EXPECT_EQ((*valor)[0]["active"], true);
    EXPECT_EQ((*valor)[0]["kind"], "startup_file");
    EXPECT_EQ((*valor)[0]["origin"], "Carpeta Arrencada");
    EXPECT_EQ((*valor)[0]["criterion"], "REVISAR");

    const auto rest = restaurar_entrada_arrencada(b.id);
    EXPECT_TRUE(rest.ok) << rest.missatge.toStdString();
    EXPECT_EQ(rest.missatge, QStringLiteral("Entrada restaurada correctament."));
    EXPECT_EQ(llegir(usuari + QStringLiteral("/Foo.lnk")), QByteArray("enllaç"));
    EXPECT_FALSE(proves::hi_es(moguda));
    const auto registres = carregar_backup_arrencada();
    ASSERT_EQ(registres.size(), 1u);
    EXPECT_FALSE(registres[0].active);
    EXPECT_EQ(registres[0].restored_at, QStringLiteral("2026-03-04 09:05:07"));

    const auto segona = restaurar_entrada_arrencada(b.id);
    EXPECT_FALSE(segona.ok);
    EXPECT_EQ(segona.missatge, QStringLiteral("No s'ha trobat aquesta còpia de seguretat activa."));

    // Disabling again writes a new record.
    const BackupArrencada b2 = desactivar_un();
    EXPECT_NE(b2.id, b.id);
    EXPECT_EQ(carregar_backup_arrencada().size(), 2u);
}

TEST_F(ArbreArrencada, TrobarFitxer) {
    escriure(usuari + QStringLiteral("/Foo.bat"), "x");
    // No candidate matches: the stem comparison finds Foo.bat.
    auto f = trobar_fitxer_startup(
        {QStringLiteral("foo"), QStringLiteral("C:\\Eines\\foo.exe"), QStringLiteral("Startup"), {}});
    ASSERT_TRUE(f);
    EXPECT_EQ(QDir::fromNativeSeparators(*f), usuari + QStringLiteral("/Foo.bat"));
    // An exact name wins over a stem match listed earlier.
    escriure(usuari + QStringLiteral("/Foo.lnk"), "y");
    f = trobar_fitxer_startup(
        {QStringLiteral("Foo"), QStringLiteral("C:\\Eines\\foo.exe"), QStringLiteral("Startup"), {}});
    ASSERT_TRUE(f);
    EXPECT_EQ(QDir::fromNativeSeparators(*f), usuari + QStringLiteral("/Foo.lnk"));
    // The command's last component, quotes stripped, in the all-users folder.
    escriure(comuna + QStringLiteral("/BTTray.exe"), "z");
    f = trobar_fitxer_startup({QStringLiteral("Bluetooth"),
                               QStringLiteral("\"C:\\PROGRA~1\\WIDCOMM\\BTTray.exe\""),
                               QStringLiteral("Common Startup"), QStringLiteral("Public")});
    ASSERT_TRUE(f);
    EXPECT_EQ(QDir::fromNativeSeparators(*f), comuna + QStringLiteral("/BTTray.exe"));
    // A name that climbs out of the folder is no candidate; registry entries have no file.
    escriure(tmp.filePath(QStringLiteral("AppData/Roaming/Microsoft/Windows/Start Menu/Programs/fora.lnk")),
             "w");
    EXPECT_FALSE(
        trobar_fitxer_startup({QStringLiteral(".."), QStringLiteral(".."), QStringLiteral("Startup"), {}}));
    EXPECT_FALSE(
        trobar_fitxer_startup({QStringLiteral("Foo"),
                               QStringLiteral("Foo.lnk"),
                               QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
                               {}}));
    EXPECT_FALSE(trobar_fitxer_startup({QString(), QString(), QStringLiteral("Startup"), {}}));
}

TEST_F(ArbreArrencada, RefusosNoEscriuenRes) {
    escriure(usuari + QStringLiteral("/Foo.lnk"), "x");
    escriure(usuari + QStringLiteral("/SecurityHealth.lnk"), "x");
    struct Cas {
        EntradaArrencada e;
        QString missatge;
    };
    const Cas casos[] = {
        {{QStringLiteral("Foo"),
          QStringLiteral("Foo.lnk"),
          QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
          {}},
         QStringLiteral("Aquest origen encara no es pot desactivar amb seguretat des de Vardel.")},
        {{QStringLiteral("SecurityHealth"), QStringLiteral("SecurityHealth.lnk"), QStringLiteral("Startup"),
          QStringLiteral("DESKTOP-7AAMJLF\\tobwe")},
         QStringLiteral("Aquesta entrada està marcada MANTENIR i Vardel la protegeix.")},
        // Another account's Startup entry would otherwise take this account's Foo.lnk.
        {{QStringLiteral("Foo"), QStringLiteral("Foo.lnk"), QStringLiteral("Startup"),
          QStringLiteral("DESKTOP-7AAMJLF\\anna")},
         QStringLiteral(
             "Aquesta entrada pertany a un altre usuari (DESKTOP-7AAMJLF\\anna). Vardel només canvia les "
             "entrades del compte actual.")},
        {{QStringLiteral("Foo"), QStringLiteral("Foo.lnk"), QStringLiteral("Startup"),
          QStringLiteral("ALTRE-PC\\tobwe")},
         QStringLiteral(
             "Aquesta entrada pertany a un altre usuari (ALTRE-PC\\tobwe). Vardel només canvia les entrades "
             "del compte actual.")},
        {{QStringLiteral("Res"), QStringLiteral("Res.lnk"), QStringLiteral("Startup"),
          QStringLiteral("tobwe")},
         QStringLiteral("No s'ha pogut localitzar el fitxer real de la carpeta d'arrencada.")},
    };
    for (const Cas& c : casos) {
        const auto r = desactivar_entrada_arrencada(c.e);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.missatge, c.missatge);
        EXPECT_FALSE(r.registre);
    }
    EXPECT_FALSE(proves::hi_es(backup()));
    EXPECT_TRUE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk")));

    // The all-users folder belongs to no one account, and its copy goes where only
    // administrators write: not from an ordinary copy.
    escriure(comuna + QStringLiteral("/Snagit 12.lnk"), "s");
    const auto r = desactivar_entrada_arrencada(ENTRADA_SNAGIT);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(
        r.missatge.contains(QStringLiteral("Només es pot desactivar amb Vardel obert com a administrador")))
        << r.missatge.toStdString();
    EXPECT_TRUE(proves::hi_es(comuna + QStringLiteral("/Snagit 12.lnk")));
    EXPECT_FALSE(proves::hi_es(backup()));
}

TEST_F(ArbreArrencada, MovimentFallitDeixaTotComEra) {
    const BackupArrencada primer = desactivar_un(QStringLiteral("Primer.lnk"));
    const QByteArray abans = llegir(backup());
    escriure(usuari + QStringLiteral("/Foo.lnk"), "x");
    MovimentFallit fallit;
    plataforma::Substitucio<plataforma::MovimentFitxers> s(fallit);
    const auto r = desactivar_entrada_arrencada({QStringLiteral("Foo"), QStringLiteral("Foo.lnk"),
                                                 QStringLiteral("Startup"), QStringLiteral("tobwe")});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.missatge, QStringLiteral("El fitxer està en ús."));
    EXPECT_EQ(llegir(backup()), abans);
    // Hidden and system files counted too: Qt on Windows takes a .lnk for a shortcut and lists
    // it only among system files, and a left-behind copy would be hidden.
    EXPECT_EQ(QDir(desactivades()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{primer.id + QStringLiteral(".lnk")});
    EXPECT_TRUE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk")));

    // A failed move back leaves the record active.
    const auto rest = restaurar_entrada_arrencada(primer.id);
    EXPECT_FALSE(rest.ok);
    EXPECT_EQ(rest.missatge, QStringLiteral("El fitxer està en ús."));
    EXPECT_TRUE(carregar_backup_arrencada().at(0).active);
}

TEST_F(ArbreArrencada, RestaurarSobreUnFitxerExistentEsRefusa) {
    const BackupArrencada b = desactivar_un();
    escriure(usuari + QStringLiteral("/Foo.lnk"), "nou");
    const auto r = restaurar_entrada_arrencada(b.id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.missatge,
              QStringLiteral("Ja existeix un fitxer a la ubicació original. Vardel no el sobreescriurà."));
    EXPECT_EQ(llegir(usuari + QStringLiteral("/Foo.lnk")), QByteArray("nou"));
    EXPECT_TRUE(carregar_backup_arrencada().at(0).active);
    EXPECT_TRUE(proves::hi_es(QDir::fromNativeSeparators(b.disabled_path)));
}

TEST_F(ArbreArrencada, BackupManipulatEsRefusa) {
    const BackupArrencada b = desactivar_un();
    const QString secret = tmp.filePath(QStringLiteral("secret.txt"));
    escriure(secret, "dades");
    const QString fora = tmp.filePath(QStringLiteral("Windows/System32/evil.lnk"));
    const QString desactivat = QDir::fromNativeSeparators(b.disabled_path);
    const std::vector<CasBackup> casos = {
        {"source outside our folder", [&](json& j) { j[0]["disabled_path"] = secret.toStdString(); },
         CAP_CARPETA},
        {"climbing out of our folder",
         [&](json& j) {
             j[0]["disabled_path"] =
                 (desactivades() + QStringLiteral("/../../../../secret.txt")).toStdString();
         },
         CAP_CARPETA},
        {"a name that is not the id",
         [&](json& j) {
             j[0]["disabled_path"] = (desactivades() + QStringLiteral("/altre.lnk")).toStdString();
         },
         CAP_CARPETA},
        {"target outside the Startup folders", [&](json& j) { j[0]["original_path"] = fora.toStdString(); },
         CAP_STARTUP},
        {"target in a subfolder",
         [&](json& j) { j[0]["original_path"] = (usuari + QStringLiteral("/sub/Foo.lnk")).toStdString(); },
         CAP_STARTUP},
        {"target climbing out",
         [&](json& j) { j[0]["original_path"] = (usuari + QStringLiteral("/../../evil.lnk")).toStdString(); },
         CAP_STARTUP},
        {"another extension",
         [&](json& j) { j[0]["original_path"] = (usuari + QStringLiteral("/Foo.exe")).toStdString(); },
         CAP_STARTUP},
        {"another account", [&](json& j) { j[0]["user"] = "DESKTOP-7AAMJLF\\anna"; },
         QStringLiteral(
             "Aquesta còpia pertany a un altre usuari (DESKTOP-7AAMJLF\\anna). Vardel només canvia les "
             "entrades del compte actual.")},
        {"older registry kind", [&](json& j) { j[0]["kind"] = "registry"; },
         QStringLiteral(
             "Aquesta còpia prové d'una versió antiga que podia escriure al Registre. La Quelt no restaura "
             "ni "
             "modifica cap valor del Registre. Fes el canvi des d'Aplicacions d'arrencada de Windows.")},
        {"unknown kind", [&](json& j) { j[0]["kind"] = "service"; },
         QStringLiteral("Tipus de còpia de seguretat desconegut.")},
        {"empty path", [&](json& j) { j[0]["original_path"] = ""; },
         QStringLiteral("La còpia del fitxer d'arrencada no és vàlida.")},
    };
    const QByteArray original = llegir(backup());
    for (const CasBackup& c : casos) {
        escriure(backup(), original);
        reescriure_backup(c.canvi);
        const auto r = restaurar_entrada_arrencada(b.id);
        EXPECT_FALSE(r.ok) << c.descripcio;
        EXPECT_EQ(r.missatge, c.missatge) << c.descripcio;
        EXPECT_EQ(llegir(secret), QByteArray("dades")) << c.descripcio;
        EXPECT_TRUE(proves::hi_es(desactivat)) << c.descripcio;
        EXPECT_FALSE(proves::hi_es(fora)) << c.descripcio;
        EXPECT_FALSE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk"))) << c.descripcio;
    }
    // The untouched record still restores.
    escriure(backup(), original);
    EXPECT_TRUE(restaurar_entrada_arrencada(b.id).ok);
}

// Records tampered with links and "..": judged on where the move would really go.
TEST_F(ArbreArrencada, BackupAmbEnllacosIPujadesEsJutjaResolt) {
#ifdef _WIN32
    GTEST_SKIP() << "QFile::link makes a shell shortcut on Windows, which no path goes through; "
                    "Windows links are tested in tests/windows";
#endif
    const BackupArrencada b = desactivar_un();
    const QString desactivat = QDir::fromNativeSeparators(b.disabled_path);
    const QString fora = tmp.filePath(QStringLiteral("fora"));
    ASSERT_TRUE(QDir().mkpath(fora + QStringLiteral("/dins")));
    // "sub" in the Startup folder leads outside: "sub/.." is the outside folder.
    ASSERT_TRUE(QFile::link(fora + QStringLiteral("/dins"), usuari + QStringLiteral("/sub")));
    // "l" in the set-aside folder leads outside, where a file with the record's name waits.
    ASSERT_TRUE(QFile::link(fora + QStringLiteral("/dins"), desactivades() + QStringLiteral("/l")));
    const QString plantat = fora + u'/' + b.id + QStringLiteral(".lnk");
    escriure(plantat, "de fora");
    const std::vector<CasBackup> casos = {
        {"target through a link and up",
         [&](json& j) { j[0]["original_path"] = (usuari + QStringLiteral("/sub/../Foo.lnk")).toStdString(); },
         CAP_STARTUP},
        {"source through a link and up",
         [&](json& j) {
             j[0]["disabled_path"] =
                 (desactivades() + QStringLiteral("/l/../") + b.id + QStringLiteral(".lnk")).toStdString();
         },
         CAP_CARPETA},
    };
    const QByteArray original = llegir(backup());
    for (const CasBackup& c : casos) {
        escriure(backup(), original);
        reescriure_backup(c.canvi);
        const auto r = restaurar_entrada_arrencada(b.id);
        EXPECT_FALSE(r.ok) << c.descripcio;
        EXPECT_EQ(r.missatge, c.missatge) << c.descripcio;
        EXPECT_EQ(llegir(desactivat), QByteArray("enllaç")) << c.descripcio;
        EXPECT_EQ(llegir(plantat), QByteArray("de fora")) << c.descripcio;
        EXPECT_FALSE(proves::hi_es(fora + QStringLiteral("/Foo.lnk"))) << c.descripcio;
        EXPECT_FALSE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk"))) << c.descripcio;
    }

    // The set-aside file swapped for a link to an outside file: refused, never moved.
    escriure(backup(), original);
    ASSERT_TRUE(proves::renomenar(desactivat, tmp.filePath(QStringLiteral("apartat.lnk"))));
    ASSERT_TRUE(QFile::link(plantat, desactivat));
    const auto r = restaurar_entrada_arrencada(b.id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.missatge, QStringLiteral("La còpia desactivada no és un fitxer normal. Vardel no la mourà."));
    EXPECT_FALSE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk")));
    EXPECT_TRUE(proves::es_enllac(desactivat));
    EXPECT_TRUE(carregar_backup_arrencada().at(0).active);

    // The real file back: a record written through a link that leads into the Startup folder
    // names another folder, as written; only the record's own path restores.
    ASSERT_TRUE(QFile::remove(desactivat));
    ASSERT_TRUE(proves::renomenar(tmp.filePath(QStringLiteral("apartat.lnk")), desactivat));
    ASSERT_TRUE(QFile::link(usuari, tmp.filePath(QStringLiteral("drecera"))));
    reescriure_backup([&](json& j) {
        j[0]["original_path"] = tmp.filePath(QStringLiteral("drecera/Foo.lnk")).toStdString();
    });
    const auto per_enllac = restaurar_entrada_arrencada(b.id);
    EXPECT_FALSE(per_enllac.ok);
    EXPECT_EQ(per_enllac.missatge, CAP_STARTUP);
    EXPECT_FALSE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk")));
    escriure(backup(), original);
    const auto bona = restaurar_entrada_arrencada(b.id);
    EXPECT_TRUE(bona.ok) << bona.missatge.toStdString();
    EXPECT_EQ(llegir(usuari + QStringLiteral("/Foo.lnk")), QByteArray("enllaç"));
}

TEST_F(ArbreArrencada, UnaCarpetaDArrencadaQueEsUnEnllacNoEsToca) {
#ifdef _WIN32
    GTEST_SKIP() << "QFile::link makes a shell shortcut on Windows, which no path goes through; "
                    "Windows junctions are tested in tests/windows";
#endif
    entorn.usuari = tmp.path().toStdString();  // the profile that holds AppData
    const BackupArrencada b = desactivar_un();
    // A folder only administrators may write in, standing for System32 and Program Files.
    const QString sistema = tmp.filePath(QStringLiteral("Windows/System32"));
    const QString programes = tmp.filePath(QStringLiteral("Program Files/Programa"));
    ASSERT_TRUE(QDir().mkpath(sistema));
    ASSERT_TRUE(QDir().mkpath(programes));
    escriure(programes + QStringLiteral("/Victima.lnk"), "de l'administrador");
    const QString aparcada = tmp.filePath(QStringLiteral("Startup aparcada"));
    const QString programs =
        tmp.filePath(QStringLiteral("AppData/Roaming/Microsoft/Windows/Start Menu/Programs"));
    const auto motiu_enllac = [](const QString& carpeta) {
        return QStringLiteral("La carpeta %1 és un enllaç, una unió o un punt de muntatge").arg(carpeta);
    };

    // Startup itself leads to System32: the restore leaves everything where it is.
    ASSERT_TRUE(proves::renomenar(usuari, aparcada));
    ASSERT_TRUE(QFile::link(sistema, usuari));
    auto r = restaurar_entrada_arrencada(b.id);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.missatge.startsWith(motiu_enllac(QDir::toNativeSeparators(usuari))))
        << r.missatge.toStdString();
    EXPECT_TRUE(QDir(sistema).isEmpty());
    EXPECT_EQ(llegir(QDir::fromNativeSeparators(b.disabled_path)), QByteArray("enllaç"));
    EXPECT_TRUE(carregar_backup_arrencada().at(0).active);

    // Startup leads to a program's folder: nothing of it is disabled.
    ASSERT_TRUE(QFile::remove(usuari));
    ASSERT_TRUE(QFile::link(programes, usuari));
    const auto d =
        desactivar_entrada_arrencada({QStringLiteral("Victima"), QStringLiteral("Victima.lnk"),
                                      QStringLiteral("Startup"), QStringLiteral("DESKTOP-7AAMJLF\\tobwe")});
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.missatge.startsWith(motiu_enllac(QDir::toNativeSeparators(usuari))))
        << d.missatge.toStdString();
    EXPECT_TRUE(d.missatge.endsWith(QStringLiteral("L'entrada no s'ha desactivat.")))
        << d.missatge.toStdString();
    EXPECT_EQ(llegir(programes + QStringLiteral("/Victima.lnk")), QByteArray("de l'administrador"));
    EXPECT_EQ(carregar_backup_arrencada().size(), 1u);

    // "Programs" above it leads to Program Files, where no Startup is: none is made there.
    ASSERT_TRUE(QFile::remove(usuari));
    ASSERT_TRUE(proves::renomenar(programs, tmp.filePath(QStringLiteral("Programs aparcada"))));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("Program Files")), programs));
    r = restaurar_entrada_arrencada(b.id);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.missatge.startsWith(motiu_enllac(QDir::toNativeSeparators(programs))))
        << r.missatge.toStdString();
    EXPECT_FALSE(proves::hi_es(tmp.filePath(QStringLiteral("Program Files/Startup"))));
    EXPECT_TRUE(carregar_backup_arrencada().at(0).active);

    // The real folders back: the same restore goes through.
    ASSERT_TRUE(QFile::remove(programs));
    ASSERT_TRUE(proves::renomenar(tmp.filePath(QStringLiteral("Programs aparcada")), programs));
    ASSERT_TRUE(proves::renomenar(aparcada, usuari));
    r = restaurar_entrada_arrencada(b.id);
    EXPECT_TRUE(r.ok) << r.missatge.toStdString();
    EXPECT_EQ(llegir(usuari + QStringLiteral("/Foo.lnk")), QByteArray("enllaç"));
}

TEST_F(ArbreArrencada, BackupMalmesEsGuardaAPart) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(backup()).absolutePath()));
    escriure(backup(), "[{\"id\": \"trencat\"");
    EXPECT_TRUE(carregar_backup_arrencada().empty());
    EXPECT_TRUE(carregar_backup_arrencada_detall().malmes);

    escriure(usuari + QStringLiteral("/Foo.lnk"), "x");
    const auto r = desactivar_entrada_arrencada({QStringLiteral("Foo"), QStringLiteral("Foo.lnk"),
                                                 QStringLiteral("Startup"), QStringLiteral("tobwe")});
    ASSERT_TRUE(r.ok) << r.missatge.toStdString();
    EXPECT_EQ(llegir(backup() + QStringLiteral(".bad")), QByteArray("[{\"id\": \"trencat\""));
    EXPECT_TRUE(r.avis.contains(QStringLiteral("arrencada_desactivada.json.bad"))) << r.avis.toStdString();
    EXPECT_EQ(carregar_backup_arrencada().size(), 1u);

    // Not a list, a list of something else, or a record nested deeper than any this program
    // writes (100,000 levels, 200 KB), is as unreadable.
    const QByteArray profund =
        "[{\"id\": \"a\", \"nota\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}]";
    for (const QByteArray& dolent : {QByteArray("{\"id\": 1}"), QByteArray("[1, 2]"), profund}) {
        escriure(backup(), dolent);
        EXPECT_TRUE(carregar_backup_arrencada_detall().malmes) << dolent.left(40).toStdString();
    }
    escriure(usuari + QStringLiteral("/Bar.lnk"), "x");
    const auto r2 = desactivar_entrada_arrencada({QStringLiteral("Bar"), QStringLiteral("Bar.lnk"),
                                                  QStringLiteral("Startup"), QStringLiteral("tobwe")});
    ASSERT_TRUE(r2.ok) << r2.missatge.toStdString();
    EXPECT_EQ(llegir(backup() + QStringLiteral(".bad.1")), profund);
}

#ifndef _WIN32
// A FIFO where the backup file goes is never opened for reading (that would wait for a writer
// for ever): it is unreadable, and the disable that follows sets it aside, unopened, as it does
// any unreadable backup file.
TEST_F(ArbreArrencada, BackupQueNoEsUnFitxerNormalNoBloqueja) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(backup()).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(backup()).constData(), 0600), 0);
    EXPECT_TRUE(carregar_backup_arrencada_detall().malmes);
    EXPECT_TRUE(carregar_backup_arrencada().empty());
    escriure(usuari + QStringLiteral("/Foo.lnk"), "x");
    const auto r = desactivar_entrada_arrencada({QStringLiteral("Foo"), QStringLiteral("Foo.lnk"),
                                                 QStringLiteral("Startup"), QStringLiteral("tobwe")});
    ASSERT_TRUE(r.ok) << r.missatge.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(backup() + QStringLiteral(".bad")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(carregar_backup_arrencada().size(), 1u);
}
#endif

// Another program puts a link to one of its files in place of the set-aside file after the
// restore checked it: before the move starts, or inside it, between its check and the rename.
class MovimentAmbEnllac : public plataforma::MovimentFitxers {
public:
    MovimentAmbEnllac(bool dins, QString apartat, QString fora)
        : dins_(dins), apartat_(std::move(apartat)), fora_(std::move(fora)) {}
    // Another change made at the same moments.
    MovimentAmbEnllac(bool dins, std::function<void(const QString&)> canvi) : dins_(dins), canvi_(std::move(canvi)) {}
    std::string moure(const std::string& origen, const std::string& desti,
                      plataforma::CarpetesDirectes directes,
                      const plataforma::SegellMoviment* segell) const override {
        if (!dins_) canviar(origen);
        return plataforma::MovimentFitxers::moure(origen, desti, directes, segell);
    }

protected:
    void abans_de_moure(const std::string& origen, const std::string&) const override {
        if (dins_) canviar(origen);
    }

private:
    void canviar(const std::string& origen) const {
        if (canvi_) {
            canvi_(QString::fromStdString(origen));
            return;
        }
        proves::renomenar(QString::fromStdString(origen), apartat_);
        QFile::link(fora_, QString::fromStdString(origen));
    }
    bool dins_;
    QString apartat_;
    QString fora_;
    std::function<void(const QString&)> canvi_;
};

TEST_F(ArbreArrencada, UnEnllacPosatDurantLaRestauracioNoArribaAStartup) {
#ifdef _WIN32
    GTEST_SKIP() << "QFile::link makes a shell shortcut on Windows; the swap is tested in tests/windows";
#endif
    const QString secret = tmp.filePath(QStringLiteral("secret.txt"));
    escriure(secret, "dades d'un altre");
    for (const bool dins : {false, true}) {
        const BackupArrencada b = desactivar_un();
        const QString desactivat = QDir::fromNativeSeparators(b.disabled_path);
        const QString apartat = tmp.filePath(QStringLiteral("apartat.lnk"));
        QFile::remove(apartat);
        MovimentAmbEnllac moviment(dins, apartat, secret);
        plataforma::Substitucio<plataforma::MovimentFitxers> s(moviment);
        const auto r = restaurar_entrada_arrencada(b.id);
        EXPECT_FALSE(r.ok) << dins;
        EXPECT_NE(r.missatge, QStringLiteral("Entrada restaurada correctament.")) << dins;
        EXPECT_TRUE(r.missatge.contains(QDir::toNativeSeparators(desactivat))) << r.missatge.toStdString();
        EXPECT_FALSE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk"))) << dins;
        EXPECT_EQ(llegir(secret), QByteArray("dades d'un altre"));
        const auto registres = carregar_backup_arrencada();
        EXPECT_TRUE(std::any_of(registres.begin(), registres.end(), [&](const BackupArrencada& x) {
            return x.id == b.id && x.active;
        })) << dins;
        // The file itself back in its place: the same record still restores.
        ASSERT_TRUE(QFile::remove(desactivat));
        ASSERT_TRUE(proves::renomenar(apartat, desactivat));
    }
}

// Another program turns the Startup folder, or "Programs" above it, into a link to a folder
// only administrators may write in: after the window's check and before the move starts, or
// inside the move, once its folders are open and just before the rename.
class MovimentAmbCarpetaCanviada : public plataforma::MovimentFitxers {
public:
    MovimentAmbCarpetaCanviada(bool dins, QString carpeta, QString aparcada, QString fora)
        : dins_(dins), carpeta_(std::move(carpeta)), aparcada_(std::move(aparcada)), fora_(std::move(fora)) {}
    std::string moure(const std::string& origen, const std::string& desti,
                      plataforma::CarpetesDirectes directes,
                      const plataforma::SegellMoviment* segell) const override {
        if (!dins_) canviar();
        return plataforma::MovimentFitxers::moure(origen, desti, directes, segell);
    }
    void desfer() const {
        QFile::remove(carpeta_);
        proves::renomenar(aparcada_, carpeta_);
    }

protected:
    void abans_de_moure(const std::string&, const std::string&) const override {
        if (dins_) canviar();
    }

private:
    void canviar() const {
        proves::renomenar(carpeta_, aparcada_);
        QFile::link(fora_, carpeta_);
    }
    bool dins_;
    QString carpeta_;
    QString aparcada_;
    QString fora_;
};

TEST_F(ArbreArrencada, UnaCarpetaDArrencadaCanviadaDurantElMovimentNoPortaResAUnAltreLloc) {
#ifdef _WIN32
    GTEST_SKIP()
        << "QFile::link makes a shell shortcut on Windows; the folder handle is tested in tests/windows";
#endif
    entorn.usuari = tmp.path().toStdString();
    // Folders only administrators may write in: the all-users Startup folder's stand-in, with
    // a Startup folder of its own, and a program's folder holding a file named as the entry.
    const QString comuna_admin = tmp.filePath(QStringLiteral("Tots els usuaris/Programs"));
    const QString programes = tmp.filePath(QStringLiteral("Program Files/Programa"));
    ASSERT_TRUE(QDir().mkpath(comuna_admin + QStringLiteral("/Startup")));
    ASSERT_TRUE(QDir().mkpath(programes));
    escriure(programes + QStringLiteral("/Foo.lnk"), "de l'administrador");
    const QString programs = QFileInfo(usuari).absolutePath();
    struct Cas {
        const char* que;
        bool restaurar;
        bool dins;
        QString carpeta;  // the folder swapped
        QString fora;     // where the link leads
        QString on_arribaria;
    };
    const Cas casos[] = {
        {"restore, Startup before the move", true, false, usuari, comuna_admin + QStringLiteral("/Startup"),
         comuna_admin + QStringLiteral("/Startup/Foo.lnk")},
        {"restore, Startup inside the move", true, true, usuari, comuna_admin + QStringLiteral("/Startup"),
         comuna_admin + QStringLiteral("/Startup/Foo.lnk")},
        {"restore, Programs inside the move", true, true, programs, comuna_admin,
         comuna_admin + QStringLiteral("/Startup/Foo.lnk")},
        {"disable, Startup before the move", false, false, usuari, programes, QString()},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.que);
        const BackupArrencada b = desactivar_un();
        const QString desactivat = QDir::fromNativeSeparators(b.disabled_path);
        const QString aparcada = c.carpeta + QStringLiteral(" aparcada");
        MovimentAmbCarpetaCanviada moviment(c.dins, c.carpeta, aparcada, c.fora);
        QString missatge;
        bool ok = true;
        {
            plataforma::Substitucio<plataforma::MovimentFitxers> s(moviment);
            if (c.restaurar) {
                const auto r = restaurar_entrada_arrencada(b.id);
                ok = r.ok;
                missatge = r.missatge;
            } else {
                // The entry's own file is back in its folder first, so that a disable has one to take.
                ASSERT_TRUE(proves::renomenar(desactivat, usuari + QStringLiteral("/Foo.lnk")));
                const auto r = desactivar_entrada_arrencada(ENTRADA_FOO);
                ok = r.ok;
                missatge = r.missatge;
            }
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(missatge, QStringLiteral("Entrada restaurada correctament."));
        EXPECT_TRUE(missatge.contains(QStringLiteral("és un enllaç, una unió o un punt de muntatge")))
            << missatge.toStdString();
        // Nothing in the administrators' folders, nothing taken from them.
        if (!c.on_arribaria.isEmpty()) {
            EXPECT_FALSE(proves::hi_es(c.on_arribaria));
        }
        EXPECT_EQ(llegir(programes + QStringLiteral("/Foo.lnk")), QByteArray("de l'administrador"));
        moviment.desfer();
        if (c.restaurar) {
            // Where it was, and said so; the record still active.
            EXPECT_TRUE(missatge.contains(QDir::toNativeSeparators(desactivat))) << missatge.toStdString();
            EXPECT_EQ(llegir(desactivat), QByteArray("enllaç"));
            EXPECT_FALSE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk")));
            const auto registres = carregar_backup_arrencada();
            EXPECT_TRUE(std::any_of(registres.begin(), registres.end(),
                                    [&](const BackupArrencada& x) { return x.id == b.id && x.active; }));
            // The real folders back: the same record restores.
            const auto r = restaurar_entrada_arrencada(b.id);
            EXPECT_TRUE(r.ok) << r.missatge.toStdString();
        } else {
            EXPECT_EQ(llegir(usuari + QStringLiteral("/Foo.lnk")), QByteArray("enllaç"));
        }
        ASSERT_TRUE(QFile::remove(usuari + QStringLiteral("/Foo.lnk")));
    }
}

// The moves that matter go across volumes: the set-aside folder on a small file system of its
// own, in a private mount namespace of a child.
#ifndef _WIN32
class MovimentMatat : public plataforma::MovimentFitxers {
protected:
    void en_copiar(EtapaCopia, std::uint64_t) const override { ::kill(::getpid(), SIGKILL); }
};
#endif

TEST_F(ArbreArrencada, UnaMortDuranUnaCopiaEntreVolumsNoDeixaRastreFals) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_MUNTATGE;
#else
    const QString foo = usuari + QStringLiteral("/Foo.lnk");
    QByteArray dades(300 * 1024, 'l');
    for (qsizetype i = 0; i < dades.size(); i += 1000) dades[i] = static_cast<char>('a' + (i / 1000) % 26);
    ASSERT_TRUE(QDir().mkpath(desactivades()));
    const EntradaArrencada e{QStringLiteral("Foo"), QStringLiteral("Foo.lnk"), QStringLiteral("Startup"),
                             QStringLiteral("tobwe")};
    // A child that runs `feina` with every move killed in the middle of its copy.
    const auto matat = [](const std::function<void()>& feina) {
        const pid_t fill = ::fork();
        if (fill == 0) {
            MovimentMatat moviment;
            plataforma::Substitucio<plataforma::MovimentFitxers> s(moviment);
            feina();
            ::_exit(0);
        }
        int estat = 0;
        return ::waitpid(fill, &estat, 0) == fill && WIFSIGNALED(estat);
    };
    const auto noms = [](const QString& carpeta) {
        return QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const int codi = proves::en_espai_de_muntatge_privat([&] {
        if (::mount("vardel", desactivades().toUtf8().constData(), "tmpfs", 0, "size=4m") != 0)
            return proves::SENSE_MUNTATGE;
        escriure(foo, dades);
        // Disabling: the entry stays whole in the Startup folder and, once loaded, no record
        // says it moved.
        if (!matat([&] { desactivar_entrada_arrencada(e); })) return 10;
        if (llegir(foo) != dades) return 11;
        if (!reconciliar_backup_arrencada().registres.empty()) return 12;
        const auto r = desactivar_entrada_arrencada(e);
        if (!r.ok || !r.registre) return 13;
        if (noms(desactivades()) != QStringList{r.registre->id + QStringLiteral(".lnk")}) return 14;
        // Restoring: nothing half-written under the entry's name, the record still active,
        // and the next restore goes through.
        if (!matat([&] { restaurar_entrada_arrencada(r.registre->id); })) return 20;
        if (proves::hi_es(foo)) return 21;
        if (carregar_backup_arrencada().size() != 1 || !carregar_backup_arrencada()[0].active) return 22;
        const auto rest = restaurar_entrada_arrencada(r.registre->id);
        if (!rest.ok) return 23;
        if (llegir(foo) != dades) return 24;
        if (noms(usuari) != QStringList{QStringLiteral("Foo.lnk")}) return 25;
        // Someone else's file under a dead copy's name, in the Startup folder: moves across
        // volumes out of it and back into it leave it be.
        const QString alie =
            usuari + u'/' + QString::fromStdString(plataforma::nom_temporal("Foo.lnk", PID_MORT, 1));
        escriure(alie, "no és meu");
        const auto altra = desactivar_entrada_arrencada(e);
        if (!altra.ok || !altra.registre || !restaurar_entrada_arrencada(altra.registre->id).ok) return 26;
        if (llegir(alie) != QByteArray("no és meu") || llegir(foo) != dades) return 27;
        QFile::remove(alie);

        // A set-aside folder too small for the file: the message says where the entry is.
        const QByteArray gran(5 * 1024 * 1024, 'g');
        escriure(foo, gran);
        const auto ple = desactivar_entrada_arrencada(e);
        if (ple.ok || !ple.missatge.contains(QDir::toNativeSeparators(foo))) return 30;
        if (llegir(foo) != gran || carregar_backup_arrencada().size() != 2) return 31;
        return 0;
    });
    if (codi == proves::SENSE_MUNTATGE) GTEST_SKIP() << proves::MOTIU_SENSE_MUNTATGE;
    EXPECT_EQ(codi, 0);
#endif
}

// ---- What a kill leaves, and the load that settles it ------------------------------------

// A process that runs from the moment it is built until its end, waiting for its input to
// close: by default another copy of this program (this test executable again, on a test that
// only waits), or the program given.
class ProcesQueEspera {
public:
    ProcesQueEspera()
        : ProcesQueEspera(
              QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=CopiaQueEspera.DISABLED_FinsQueEsTanquiLEntrada")}) {}
    ProcesQueEspera(const QString& programa, const QStringList& arguments) {
        fill_.start(programa, arguments);
        fill_.waitForStarted(60000);
    }
    // A program that is not this one: it reads its input until it closes.
    static std::unique_ptr<ProcesQueEspera> altre_programa() {
#ifdef _WIN32
        return std::make_unique<ProcesQueEspera>(qEnvironmentVariable("ComSpec"), QStringList{});
#else
        return std::make_unique<ProcesQueEspera>(QStringLiteral("/bin/cat"), QStringList{});
#endif
    }
    ~ProcesQueEspera() {
        fill_.closeWriteChannel();
        if (!fill_.waitForFinished(20000)) {
            fill_.kill();
            fill_.waitForFinished(20000);
        }
    }
    ProcesQueEspera(const ProcesQueEspera&) = delete;
    ProcesQueEspera& operator=(const ProcesQueEspera&) = delete;
    std::uint32_t pid() const {
        return fill_.state() == QProcess::Running ? static_cast<std::uint32_t>(fill_.processId()) : 0u;
    }

private:
    QProcess fill_;
};

// The child of ProcesQueEspera. Run only by it.
TEST(CopiaQueEspera, DISABLED_FinsQueEsTanquiLEntrada) {
    while (std::fgetc(stdin) != EOF) {
    }
}

// A move's `since`, as a writer records it: by the system's clock.
QString moment_del_sistema(const QDateTime& t = QDateTime::currentDateTime()) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Sees the backup file as it is when the file starts to move.
class MovimentQueMiraElRegistre : public plataforma::MovimentFitxers {
public:
    mutable std::vector<BackupArrencada> vist;

protected:
    void abans_de_moure(const std::string&, const std::string&) const override {
        vist = carregar_backup_arrencada();
    }
};

TEST_F(ArbreArrencada, ElRegistreDelMovimentEsGuardaAbansDeMoure) {
    MovimentQueMiraElRegistre moviment;
    plataforma::Substitucio<plataforma::MovimentFitxers> s(moviment);
    const BackupArrencada b = desactivar_un();
    ASSERT_EQ(moviment.vist.size(), 1u);
    EXPECT_EQ(moviment.vist[0].id, b.id);
    EXPECT_FALSE(moviment.vist[0].active);
    ASSERT_TRUE(moviment.vist[0].pendent);
    EXPECT_EQ(moviment.vist[0].pendent->accio, MOVIMENT_DESACTIVAR);
    EXPECT_EQ(moviment.vist[0].pendent->pid, plataforma::pid_propi());
    // Once moved, the record is active and says nothing of a move.
    ASSERT_EQ(carregar_backup_arrencada().size(), 1u);
    EXPECT_TRUE(carregar_backup_arrencada()[0].active);
    EXPECT_FALSE(carregar_backup_arrencada()[0].pendent);
    EXPECT_FALSE(llegir(backup()).contains("pending"));

    ASSERT_TRUE(restaurar_entrada_arrencada(b.id).ok);
    ASSERT_EQ(moviment.vist.size(), 1u);
    EXPECT_TRUE(moviment.vist[0].active);
    ASSERT_TRUE(moviment.vist[0].pendent);
    EXPECT_EQ(moviment.vist[0].pendent->accio, MOVIMENT_RESTAURAR);
    EXPECT_FALSE(carregar_backup_arrencada()[0].active);
    EXPECT_FALSE(carregar_backup_arrencada()[0].pendent);
}

// Every state a kill can leave, written by hand, and what the next load makes of it.
TEST_F(ArbreArrencada, LaCarregaAcabaODesfaElQueUnaMortVaDeixar) {
    const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const QString foo = usuari + QStringLiteral("/Foo.lnk");
    const QString apartat = desactivades() + u'/' + id + QStringLiteral(".lnk");
    const QString duplicat = desactivades() + u'/' + id + QStringLiteral(".duplicat.lnk");
    struct Cas {
        const char* descripcio;
        const QString* accio;  // the move in flight, or none
        bool actiu;
        const char* a_lloc;  // the bytes in the Startup folder, or none
        const char* a_part;  // the bytes in our folder, or none
        // After the load: the record still there, active, restored; what each place holds,
        // and what was renamed aside.
        bool queda;
        bool actiu_despres;
        bool restaurat;
        const char* a_lloc_despres;
        const char* a_part_despres;
        const char* duplicat_despres;
    };
    const Cas casos[] = {
        {"disable killed before the move", &MOVIMENT_DESACTIVAR, false, "e", nullptr, false, false, false,
         "e", nullptr, nullptr},
        {"disable killed after the move", &MOVIMENT_DESACTIVAR, false, nullptr, "e", true, true, false,
         nullptr, "e", nullptr},
        {"disable killed between the copy and removing the original", &MOVIMENT_DESACTIVAR, false, "e", "e",
         false, false, false, "e", nullptr, "e"},
        {"disable whose file is nowhere", &MOVIMENT_DESACTIVAR, false, nullptr, nullptr, false, false, false,
         nullptr, nullptr, nullptr},
        {"disable killed after the move, its program made the shortcut anew", &MOVIMENT_DESACTIVAR, false,
         "nou", "e", true, true, false, "nou", "e", nullptr},
        {"restore killed before the move", &MOVIMENT_RESTAURAR, true, nullptr, "e", true, true, false,
         nullptr, "e", nullptr},
        {"restore killed after the move", &MOVIMENT_RESTAURAR, true, "e", nullptr, true, false, true, "e",
         nullptr, nullptr},
        {"restore killed between the copy and removing the original", &MOVIMENT_RESTAURAR, true, "e", "e",
         true, false, true, "e", nullptr, "e"},
        {"restore killed before the move, another file put in its place", &MOVIMENT_RESTAURAR, true, "nou",
         "e", true, true, false, "nou", "e", nullptr},
        {"an older version's restore killed after the move", nullptr, true, "e", nullptr, true, false, true,
         "e", nullptr, nullptr},
        {"an older version's restore killed after the copy", nullptr, true, "e", "e", true, false, true, "e",
         nullptr, "e"},
        {"an active record with another file in its place", nullptr, true, "nou", "e", true, true, false,
         "nou", "e", nullptr},
        {"a restored record", nullptr, false, "e", nullptr, true, false, false, "e", nullptr, nullptr},
    };
    const auto posar = [](const QString& ruta, const char* dades) {
        QFile::remove(ruta);
        if (dades != nullptr) escriure(ruta, dades);
    };
    const auto te = [](const QString& ruta, const char* dades) {
        return dades == nullptr ? !proves::hi_es(ruta) : llegir(ruta) == QByteArray(dades);
    };
    ASSERT_TRUE(QDir().mkpath(desactivades()));
    for (const Cas& c : casos) {
        posar(foo, c.a_lloc);
        posar(apartat, c.a_part);
        QFile::remove(duplicat);
        BackupArrencada b;
        b.id = id;
        b.timestamp = QStringLiteral("2026-03-04 09:05:07");
        b.active = c.actiu;
        b.name = QStringLiteral("Foo");
        b.command = QStringLiteral("Foo.lnk");
        b.location = QStringLiteral("Startup");
        b.user = QStringLiteral("tobwe");
        b.kind = QStringLiteral("startup_file");
        b.original_path = QDir::toNativeSeparators(foo);
        b.disabled_path = QDir::toNativeSeparators(apartat);
        if (c.accio != nullptr) b.pendent = MovimentPendent{*c.accio, PID_MORT, b.timestamp};
        guardar_backup_arrencada({b});

        const CarregaBackupArrencada vista = reconciliar_backup_arrencada();
        const auto desat = carregar_backup_arrencada();
        EXPECT_EQ(desat.size(), vista.registres.size()) << c.descripcio;
        ASSERT_EQ(desat.size(), c.queda ? 1u : 0u) << c.descripcio;
        if (c.queda) {
            EXPECT_FALSE(desat[0].pendent) << c.descripcio;
            EXPECT_EQ(desat[0].active, c.actiu_despres) << c.descripcio;
            EXPECT_EQ(vista.registres[0].active, c.actiu_despres) << c.descripcio;
            EXPECT_EQ(desat[0].restored_at.has_value(), c.restaurat) << c.descripcio;
        }
        EXPECT_TRUE(te(foo, c.a_lloc_despres)) << c.descripcio;
        EXPECT_TRUE(te(apartat, c.a_part_despres)) << c.descripcio;
        EXPECT_TRUE(te(duplicat, c.duplicat_despres)) << c.descripcio;
    }

    // A move still pending under the turn is nobody's in progress, since each move holds the
    // turn from its record to its outcome: one written by a copy that still runs and sits idle
    // (it moved the file back, then could not note it), by a killed writer whose pid the system
    // gave to a later process or to another program, or under a pid that is no process's, is
    // settled from the disk; and the restore goes through.
    posar(foo, nullptr);
    posar(apartat, "e");
    BackupArrencada b = carregar_backup_arrencada().at(0);
    b.active = true;
    b.restored_at.reset();
    b.original_path = QDir::toNativeSeparators(foo);
    b.disabled_path = QDir::toNativeSeparators(apartat);
    const QString abans_de_la_copia = moment_del_sistema(QDateTime::currentDateTime().addSecs(-10));
    const ProcesQueEspera copia;
    ASSERT_NE(copia.pid(), 0u);
    const auto altre = ProcesQueEspera::altre_programa();
    ASSERT_NE(altre->pid(), 0u);
    const std::pair<std::uint32_t, QString> escriptors[] = {{copia.pid(), moment_del_sistema()},
                                                            {copia.pid(), abans_de_la_copia},
                                                            {altre->pid(), moment_del_sistema()}};
    for (const auto& [pid, des_de] : escriptors) {
        b.pendent = MovimentPendent{MOVIMENT_RESTAURAR, pid, des_de};
        guardar_backup_arrencada({b});
        const CarregaBackupArrencada c = reconciliar_backup_arrencada();
        ASSERT_EQ(c.registres.size(), 1u) << pid;
        EXPECT_FALSE(c.registres[0].pendent) << pid;
        EXPECT_TRUE(c.registres[0].active) << pid;
        EXPECT_FALSE(carregar_backup_arrencada().at(0).pendent) << pid;
    }
    // The idle copy's restore, written again: the restore settles it in its own turn.
    b.pendent = MovimentPendent{MOVIMENT_RESTAURAR, copia.pid(), moment_del_sistema()};
    guardar_backup_arrencada({b});
    const auto restaurat = restaurar_entrada_arrencada(id);
    EXPECT_TRUE(restaurat.ok) << restaurat.missatge.toStdString();
    EXPECT_TRUE(te(foo, "e"));
}

// A restore killed mid-move whose file cannot be looked for now (its folder refused): the
// record stays pending, and a new restore says what cannot be read rather than blaming another
// copy; once it can be read, the restore goes through.
TEST_F(ArbreArrencada, UnMovimentQueNoEsPotComprovarDiuPerQue) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    const BackupArrencada b = desactivar_un();
    ASSERT_FALSE(b.id.isEmpty());
    reescriure_backup([&](json& j) {
        j[0]["pending"] = {{"action", "restore"}, {"pid", 1}, {"since", "2026-03-04 09:05:07"}};
    });
    ResultatRestauracio r;
    ASSERT_EQ(::chmod(QFile::encodeName(desactivades()).constData(), 0), 0);
    {
        const proves::SenseDretLectura sense_dret;
        r = restaurar_entrada_arrencada(b.id);
    }
    ::chmod(QFile::encodeName(desactivades()).constData(), 0755);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.missatge.contains(u"no es pot comprovar si el fitxer és a "_s + b.disabled_path))
        << r.missatge.toStdString();
    EXPECT_FALSE(r.missatge.contains(u"Un altre Vardel"_s)) << r.missatge.toStdString();
    EXPECT_FALSE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk")));
    const auto desat = carregar_backup_arrencada();
    ASSERT_EQ(desat.size(), 1u);
    EXPECT_TRUE(desat[0].pendent);
    EXPECT_TRUE(desat[0].active);

    const auto despres = restaurar_entrada_arrencada(b.id);
    EXPECT_TRUE(despres.ok) << despres.missatge.toStdString();
    EXPECT_EQ(llegir(usuari + QStringLiteral("/Foo.lnk")), QByteArray("enllaç"));
#endif
}

// A pending move whose pid is not a process's (hand-edited, or another program's file): the
// record is read all the same and its move settled from the disk, so that every entry stays
// listed for restoring.
TEST_F(ArbreArrencada, UnPidQueNoEsDeCapProcesNoAmagaElRegistre) {
    const QString foo = usuari + QStringLiteral("/Foo.lnk");
    escriure(foo, "e");
    const auto d = desactivar_entrada_arrencada(ENTRADA_FOO);
    ASSERT_TRUE(d.ok && d.registre) << d.missatge.toStdString();
    const json pids[] = {0, -5, 1099511627776LL, nullptr, "dotze", 1.5};
    for (const json& pid : pids) {
        SCOPED_TRACE(pid.dump());
        for (const bool amb_clau : {true, false}) {
            reescriure_backup([&](json& j) {
                // A disable whose file had moved before its record was noted.
                j[0]["active"] = false;
                j[0]["pending"] = {{"action", "disable"}, {"since", "2026-03-04 09:05:07"}};
                if (amb_clau) j[0]["pending"]["pid"] = pid;
            });
            const std::vector<BackupArrencada> llegits = carregar_backup_arrencada();
            ASSERT_EQ(llegits.size(), 1u);
            ASSERT_TRUE(llegits[0].pendent);
            EXPECT_EQ(llegits[0].pendent->pid, 0u);
            const CarregaBackupArrencada c = reconciliar_backup_arrencada();
            ASSERT_EQ(c.registres.size(), 1u);
            EXPECT_TRUE(c.registres[0].active);
            EXPECT_FALSE(c.registres[0].pendent);
            if (!amb_clau) break;
        }
    }
    // pid 1 is a process's (the system's first), never this program's.
    reescriure_backup([&](json& j) {
        j[0]["active"] = false;
        j[0]["pending"] = {{"action", "disable"}, {"pid", 1}, {"since", "2026-03-04 09:05:07"}};
    });
    const CarregaBackupArrencada c = reconciliar_backup_arrencada();
    ASSERT_EQ(c.registres.size(), 1u);
    EXPECT_TRUE(c.registres[0].active);
    const auto r = restaurar_entrada_arrencada(d.registre->id);
    EXPECT_TRUE(r.ok) << r.missatge.toStdString();
    EXPECT_EQ(llegir(foo), QByteArray("e"));
}

// The partial copies a killed move left: removed only when dead, named after a record's file
// and holding the start of what that record moves.
TEST_F(ArbreArrencada, LaCarregaTreuNomesLesCopiesATallDelsMovimentsMorts) {
    const BackupArrencada b = desactivar_un();
    const QByteArray contingut = llegir(QDir::fromNativeSeparators(b.disabled_path));
    ASSERT_FALSE(contingut.isEmpty());
    const auto temporal = [](const QString& carpeta, const QString& nom, std::uint32_t pid) {
        return carpeta + u'/' +
               QString::fromStdString(
                   plataforma::nom_temporal(nom.toStdString(), pid, 0x0123456789abcdefull));
    };
    const QString nom_apartat = QFileInfo(QDir::fromNativeSeparators(b.disabled_path)).fileName();
    const auto altre = ProcesQueEspera::altre_programa();
    ASSERT_NE(altre->pid(), 0u);
    const ProcesQueEspera copia;
    ASSERT_NE(copia.pid(), 0u);
    struct Cas {
        const char* descripcio;
        QString ruta;
        QByteArray dades;
        bool treta;
    };
    const std::vector<Cas> casos = {
        {"a restore's partial copy", temporal(usuari, QStringLiteral("Foo.lnk"), PID_MORT), contingut.left(3),
         true},
        {"a restore's whole copy not yet named", temporal(usuari, QStringLiteral("Foo.lnk"), PID_MORT - 1),
         contingut, true},
        {"other bytes under a copy's name", temporal(usuari, QStringLiteral("Foo.lnk"), PID_MORT - 2),
         QByteArray("no és meu"), false},
        {"longer than what the record moves", temporal(usuari, QStringLiteral("Foo.lnk"), PID_MORT - 3),
         contingut + "x", false},
        {"a copy of this process, still writing",
         temporal(usuari, QStringLiteral("Foo.lnk"), plataforma::pid_propi()), contingut.left(2), false},
        // A live process that started before the copy was written may be its writer, whatever
        // it is called: the copy waits for the day's bound.
        {"a partial copy whose pid another running program has",
         temporal(usuari, QStringLiteral("Foo.lnk"), altre->pid()), contingut.left(3), false},
        {"a partial copy of another running copy, started before it wrote it",
         temporal(usuari, QStringLiteral("Foo.lnk"), copia.pid()), contingut.left(3), false},
        {"the name of no record's file", temporal(usuari, QStringLiteral("Bar.lnk"), PID_MORT),
         contingut.left(2), false},
        {"a user's file of a like name", usuari + QStringLiteral("/Foo.lnk.vardel-1-x.tmp"),
         contingut.left(2), false},
    };
    // This process's own copy still being written is known to it as such.
    plataforma::TemporalViu escrivint;
    escrivint.posar(QFileInfo(casos[4].ruta).fileName().toStdString());
    for (const Cas& c : casos) escriure(c.ruta, c.dades);
    reconciliar_backup_arrencada();
    for (const Cas& c : casos) {
        EXPECT_EQ(proves::hi_es(c.ruta), !c.treta) << c.descripcio;
        if (!c.treta) {
            EXPECT_EQ(llegir(c.ruta), c.dades) << c.descripcio;
        }
    }
    EXPECT_TRUE(carregar_backup_arrencada().at(0).active);
    EXPECT_EQ(llegir(QDir::fromNativeSeparators(b.disabled_path)), contingut);

    // A dead restore's partial copy under the pid this very copy was given later, as a
    // program started again may be (none of its writers holds it): gone by its name and bytes,
    // and only those.
    escrivint.posar(std::string());
    {
        const QString del_mort = temporal(usuari, QStringLiteral("Foo.lnk"), plataforma::pid_propi());
        const QString alie = temporal(usuari, QStringLiteral("Foo.lnk"), plataforma::pid_propi() + 4);
        escriure(del_mort, contingut.left(2));
        escriure(alie, "no és meu");
        reconciliar_backup_arrencada();
        EXPECT_FALSE(proves::hi_es(del_mort));
        EXPECT_EQ(llegir(alie), QByteArray("no és meu"));
        QFile::remove(alie);
    }

    // A disable killed in the middle of its copy: the partial copy in our folder holds the
    // start of the file still in the Startup folder.
    ASSERT_TRUE(
        proves::renomenar(QDir::fromNativeSeparators(b.disabled_path), usuari + QStringLiteral("/Foo.lnk")));
    reescriure_backup([&](json& j) {
        j[0]["active"] = false;
        j[0]["pending"] = {{"action", "disable"}, {"pid", PID_MORT}, {"since", "2026-03-04 09:05:07"}};
    });
    const QString del_desactivar = temporal(desactivades(), nom_apartat, PID_MORT);
    const QString alie = temporal(desactivades(), nom_apartat, PID_MORT - 1);
    escriure(del_desactivar, contingut.left(4));
    escriure(alie, "res a veure");
    EXPECT_TRUE(reconciliar_backup_arrencada().registres.empty());
    EXPECT_FALSE(proves::hi_es(del_desactivar));
    EXPECT_EQ(llegir(alie), QByteArray("res a veure"));
    EXPECT_EQ(llegir(usuari + QStringLiteral("/Foo.lnk")), contingut);
}

// Disables the entry when no id is given, else restores that record.
void un_moviment(const QString& id) {
    if (id.isEmpty()) {
        desactivar_entrada_arrencada(ENTRADA_FOO);
    } else {
        restaurar_entrada_arrencada(id);
    }
}

// What the child prints once it is ready (Windows ends the line with "\r\n"); it then waits for
// one byte on its standard input before it acts.
const QByteArray FILL_LLEST = QByteArrayLiteral("vardel: a punt de moure");

// Disables and restores one entry again and again, each time in a child killed after a random
// number of microseconds (up to a little more than a whole action takes), and after each one
// loads the backup file as the windows do and checks what that leaves: the entry whole in its
// Startup folder and no record active, or set aside with exactly one active record; never
// both, never neither; no move left in flight, no partial copy anywhere, nothing in our
// folder but the set-aside file and whole duplicates. 0, or the number of the check that
// failed, its reason on standard error.
class MortsAMitjaAccio {
public:
    MortsAMitjaAccio(QString arrel, QString usuari, QString desactivades, QByteArray dades)
        : arrel_(std::move(arrel)),
          usuari_(std::move(usuari)),
          desactivades_(std::move(desactivades)),
          dades_(std::move(dades)) {}

    int executar(int voltes) {
        QFile f(foo());
        if (!f.open(QIODevice::WriteOnly) || f.write(dades_) != dades_.size())
            return fallada(1, "no s'ha escrit");
        f.close();
        // The delays span a typical action: the median of a few whole ones (a loaded machine
        // makes some far slower).
        std::vector<long long> durades;
        for (int i = 0; i < 5; ++i) {
            durades.push_back(accio(-1).first);
            if (const int codi = comprovar()) return codi;
        }
        std::nth_element(durades.begin(), durades.begin() + 2, durades.end());
        const long long durada = durades[2];
        std::uniform_int_distribution<long long> retard(0, durada + durada / 5);
        int morts = 0;
        // A loaded machine finishes more actions before their kill: more rounds then, up to three
        // times as many, until enough were cut.
        for (volta_ = 0; volta_ < voltes || (morts < voltes / 4 && volta_ < 3 * voltes); ++volta_) {
            morts += accio(retard(atzar_)).second ? 1 : 0;
            if (const int codi = comprovar()) return codi;
        }
        // Every action finished before its kill would have shown nothing.
        if (morts < voltes / 4) return fallada(2, "massa poques accions tallades: " + std::to_string(morts));
        return 0;
    }

private:
    QString foo() const { return usuari_ + QStringLiteral("/Foo.lnk"); }

    static QStringList noms(const QString& carpeta) {
        return QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    static QByteArray llegir(const QString& ruta) {
        QFile f(ruta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    int fallada(int codi, const std::string& motiu) const {
        std::fprintf(stderr, "volta %d (llavor %llu): %s\n", volta_, static_cast<unsigned long long>(llavor_),
                     motiu.c_str());
        return codi;
    }

    // What the state calls for, in a child killed after `retard` µs (never, when negative): how
    // long it ran and whether the kill ended it.
    std::pair<long long, bool> accio(long long retard) {
        QString id;
        if (!proves::hi_es(foo())) {
            for (const BackupArrencada& b : carregar_backup_arrencada()) {
                if (b.active) id = b.id;
            }
        }
#ifdef _WIN32
        // Windows cannot fork: the child is this program again, running only the action. It
        // acts only when told to, so that the clock starts with the action even when a loaded
        // machine hands this process its turn late.
        QProcess fill;
        QProcessEnvironment entorn = QProcessEnvironment::systemEnvironment();
        entorn.insert(QStringLiteral("VARDEL_FILL_ARREL"), arrel_);
        entorn.insert(QStringLiteral("VARDEL_FILL_ID"), id);
        fill.setProcessEnvironment(entorn);
        fill.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_also_run_disabled_tests"),
                    QStringLiteral("--gtest_filter=FillArrencada.DISABLED_UnaAccio")});
        QByteArray dit;
        while (!dit.contains(FILL_LLEST) && fill.waitForReadyRead(60000)) dit += fill.readAllStandardOutput();
        fill.write("g");
        fill.waitForBytesWritten(60000);
        const auto inici = std::chrono::steady_clock::now();
        if (retard >= 0) {
            while (std::chrono::steady_clock::now() - inici < std::chrono::microseconds(retard)) {
            }
        }
        const bool matat = retard >= 0 && fill.state() != QProcess::NotRunning;
        if (matat) fill.kill();
        fill.waitForFinished(60000);
        const bool tallat = matat && fill.exitStatus() == QProcess::CrashExit;
#else
        const auto inici = std::chrono::steady_clock::now();
        const pid_t fill = ::fork();
        if (fill == 0) {
            un_moviment(id);
            ::_exit(0);
        }
        if (retard >= 0) {
            ::usleep(static_cast<useconds_t>(retard));
            ::kill(fill, SIGKILL);
        }
        int estat = 0;
        ::waitpid(fill, &estat, 0);
        const bool tallat = WIFSIGNALED(estat);
#endif
        const auto durada =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inici)
                .count();
        return {durada, tallat};
    }

    int comprovar() const {
        const CarregaBackupArrencada vista = reconciliar_backup_arrencada();
        if (vista.malmes) return fallada(10, "el fitxer de còpies no es pot llegir");
        const std::vector<BackupArrencada> desat = carregar_backup_arrencada();
        if (desat.size() != vista.registres.size()) return fallada(11, "la càrrega no s'ha desat");
        std::vector<BackupArrencada> actius;
        for (const auto* llista : {&vista.registres, &desat}) {
            for (const BackupArrencada& b : *llista) {
                if (b.pendent) return fallada(12, "un moviment pendent: " + b.id.toStdString());
            }
        }
        for (const BackupArrencada& b : vista.registres) {
            if (b.active) actius.push_back(b);
        }
        const bool a_lloc = proves::hi_es(foo());
        QString apartat;
        if (a_lloc) {
            if (llegir(foo()) != dades_) return fallada(13, "l'entrada no és sencera al seu lloc");
            if (!actius.empty()) return fallada(14, "a lloc i amb un registre actiu");
        } else {
            if (actius.size() != 1)
                return fallada(
                    15, "ni a lloc ni apartada amb un registre actiu: " + std::to_string(actius.size()));
            apartat = QFileInfo(QDir::fromNativeSeparators(actius[0].disabled_path)).fileName();
            if (llegir(desactivades_ + u'/' + apartat) != dades_)
                return fallada(16, "la còpia apartada no és sencera");
        }
        const QStringList startup = noms(usuari_);
        if (startup != (a_lloc ? QStringList{QStringLiteral("Foo.lnk")} : QStringList{}))
            return fallada(17, "a la carpeta d'arrencada: " + startup.join(u' ').toStdString());
        for (const QString& n : noms(desactivades_)) {
            if (n == apartat) continue;
            if (!n.contains(QLatin1StringView(".duplicat")))
                return fallada(18, "a la carpeta de Vardel: " + n.toStdString());
            if (llegir(desactivades_ + u'/' + n) != dades_)
                return fallada(19, "un duplicat a mitges: " + n.toStdString());
        }
        return 0;
    }

    QString arrel_;
    QString usuari_;
    QString desactivades_;
    QByteArray dades_;
    std::uint64_t llavor_ = std::random_device{}();
    std::mt19937_64 atzar_{llavor_};
    int volta_ = -1;
};

#ifdef _WIN32
// The child of the kill test: one disable, or the restore of VARDEL_FILL_ID, in the folders under
// VARDEL_FILL_ARREL, once it has said it is ready and been told to go. Run only by that test.
TEST(FillArrencada, DISABLED_UnaAccio) {
    const QString arrel = qEnvironmentVariable("VARDEL_FILL_ARREL");
    ASSERT_FALSE(arrel.isEmpty());
    proves::EntornFals entorn;
    entorn.variables = variables_arbre(arrel);
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    RellotgeFix rellotge;
    SubstitucioRellotge s2{rellotge};
    std::printf("%s\n", FILL_LLEST.constData());
    std::fflush(stdout);
    ASSERT_NE(std::fgetc(stdin), EOF);
    un_moviment(qEnvironmentVariable("VARDEL_FILL_ID"));
}
#endif

TEST_F(ArbreArrencada, UnaMortEnQualsevolMomentDeixaUnEstatQueLaCarregaAcaba) {
    ASSERT_TRUE(QDir().mkpath(desactivades()));
    MortsAMitjaAccio morts(tmp.path(), usuari, desactivades(), QByteArray(4096, 'e'));
    EXPECT_EQ(morts.executar(120), 0);
}

TEST_F(ArbreArrencada, UnaMortEnQualsevolMomentEntreVolumsDeixaUnEstatQueLaCarregaAcaba) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_MUNTATGE;
#else
    ASSERT_TRUE(QDir().mkpath(desactivades()));
    // Several blocks, so that kills land inside the copies.
    QByteArray dades(300 * 1024, 'l');
    for (qsizetype i = 0; i < dades.size(); i += 1000) dades[i] = static_cast<char>('a' + (i / 1000) % 26);
    const int codi = proves::en_espai_de_muntatge_privat([&] {
        if (::mount("vardel", desactivades().toUtf8().constData(), "tmpfs", 0, "size=16m") != 0)
            return proves::SENSE_MUNTATGE;
        MortsAMitjaAccio morts(tmp.path(), usuari, desactivades(), dades);
        return morts.executar(120);
    });
    if (codi == proves::SENSE_MUNTATGE) GTEST_SKIP() << proves::MOTIU_SENSE_MUNTATGE;
    EXPECT_EQ(codi, 0);
#endif
}

TEST_F(ArbreArrencada, ClausDesconegudesEsConserven) {
    const BackupArrencada b = desactivar_un();
    reescriure_backup([](json& j) { j[0]["nota_antiga"] = "conservar"; });
    ASSERT_TRUE(restaurar_entrada_arrencada(b.id).ok);
    const auto valor = analitzar_json(llegir(backup()));
    ASSERT_TRUE(valor);
    EXPECT_EQ((*valor)[0]["nota_antiga"], "conservar");
    EXPECT_EQ((*valor)[0]["restored_at"], "2026-03-04 09:05:07");
}

// ---- An elevated copy and the all-users folder ----------------------------------------

// Elevated, with the administrators' folder under ProgramData judged by `proteccio`.
class ArbreElevat : public ArbreArrencada {
protected:
    void SetUp() override {
        ArbreArrencada::SetUp();
        entorn.administrador = true;
        entorn.usuari = tmp.path().toStdString();
        // As the system names it, so that the folders below it are named one way.
        entorn.variables["PROGRAMDATA"] =
            QDir::toNativeSeparators(tmp.filePath(QStringLiteral("ProgramData"))).toStdString();
    }
    QString admins() const { return tmp.filePath(QStringLiteral("ProgramData/LurviaVardel")); }
    QString backup_admins() const { return admins() + QStringLiteral("/arrencada_desactivada.json"); }

    proves::ProteccioFals proteccio;
    plataforma::Substitucio<plataforma::ProteccioCarpetes> s3{proteccio};
};

TEST_F(ArbreElevat, UnaEntradaDeTotsElsUsuarisVaIVeDeLaCarpetaDelsAdministradors) {
    escriure(comuna + QStringLiteral("/Snagit 12.lnk"), "de l'administrador");
    const auto d = desactivar_entrada_arrencada(ENTRADA_SNAGIT);
    ASSERT_TRUE(d.ok) << d.missatge.toStdString();
    ASSERT_TRUE(d.registre);
    const BackupArrencada& b = *d.registre;
    const QString copia = admins() + QStringLiteral("/startup_disabled/") + b.id + QStringLiteral(".lnk");
    EXPECT_EQ(QDir::fromNativeSeparators(b.disabled_path), copia);
    EXPECT_EQ(llegir(copia), QByteArray("de l'administrador"));
    EXPECT_FALSE(proves::hi_es(comuna + QStringLiteral("/Snagit 12.lnk")));
    // Made with its own list and judged before it was used; nothing in the user's store.
    EXPECT_EQ(proteccio.creades, std::vector<std::string>{QDir::toNativeSeparators(admins()).toStdString()});
    EXPECT_NE(std::find(proteccio.preguntades.begin(), proteccio.preguntades.end(),
                        QDir::toNativeSeparators(admins()).toStdString()),
              proteccio.preguntades.end());
    EXPECT_FALSE(proves::hi_es(backup()));
    const auto valor = analitzar_json(llegir(backup_admins()));
    ASSERT_TRUE(valor && valor->is_array() && valor->size() == 1);
    // SHA-256 of "de l'administrador".
    EXPECT_EQ(
        (*valor)[0]["disabled_sha256"],
        QCryptographicHash::hash("de l'administrador", QCryptographicHash::Sha256).toHex().toStdString());
    EXPECT_FALSE((*valor)[0]["disabled_file_id"].get<std::string>().empty());

    // Listed for the restore window, and put back.
    const auto carrega = reconciliar_backup_arrencada();
    ASSERT_EQ(carrega.registres.size(), 1u);
    EXPECT_TRUE(carrega.registres[0].de_maquina);
    EXPECT_FALSE(motiu_no_restaurable_arrencada(carrega.registres[0]));
    const auto r = restaurar_entrada_arrencada(b.id);
    EXPECT_TRUE(r.ok) << r.missatge.toStdString();
    EXPECT_EQ(llegir(comuna + QStringLiteral("/Snagit 12.lnk")), QByteArray("de l'administrador"));
    EXPECT_FALSE(proves::hi_es(copia));
}

TEST_F(ArbreElevat, UnaCopiaCanviadaALaCarpetaDelsAdministradorsNoEsRestaura) {
    struct Cas {
        const char* que;
        std::function<void(const QString& copia)> canvi;
    };
    const Cas casos[] = {
        {"other bytes in the same file",
         [](const QString& copia) {
             QFile f(copia);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("una altra cosa");
         }},
        {"another file with the same bytes",
         [](const QString& copia) {
             // Made while the first one still exists, so never under its identity.
             escriure(copia + QStringLiteral(".nou"), llegir(copia));
             ASSERT_TRUE(QFile::remove(copia));
             ASSERT_TRUE(QFile::rename(copia + QStringLiteral(".nou"), copia));
         }},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.que);
        escriure(comuna + QStringLiteral("/Snagit 12.lnk"), "de l'administrador");
        const auto d = desactivar_entrada_arrencada(ENTRADA_SNAGIT);
        ASSERT_TRUE(d.ok) << d.missatge.toStdString();
        const QString copia = QDir::fromNativeSeparators(d.registre->disabled_path);
        c.canvi(copia);
        const auto r = restaurar_entrada_arrencada(d.registre->id);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.missatge.contains(QStringLiteral("no és el fitxer que Vardel va desactivar")))
            << r.missatge.toStdString();
        EXPECT_FALSE(proves::hi_es(comuna + QStringLiteral("/Snagit 12.lnk")));
        ASSERT_TRUE(QFile::remove(copia));
    }
}

// Another file put in the set-aside copy's place once the restore has checked its seal: before
// the move starts, or inside it, once its folders are open.
TEST_F(ArbreElevat, LaCopiaCanviadaEntreElSegellIElMovimentNoEsRestaura) {
    for (const bool dins : {false, true}) {
        SCOPED_TRACE(dins);
        escriure(comuna + QStringLiteral("/Snagit 12.lnk"), "de l'administrador");
        const auto d = desactivar_entrada_arrencada(ENTRADA_SNAGIT);
        ASSERT_TRUE(d.ok) << d.missatge.toStdString();
        MovimentAmbEnllac moviment(dins, [](const QString& copia) {
            escriure(copia + QStringLiteral(".nou"), "d'un programa de l'usuari");
            QFile::remove(copia);
            proves::renomenar(copia + QStringLiteral(".nou"), copia);
        });
        plataforma::Substitucio<plataforma::MovimentFitxers> s(moviment);
        const auto r = restaurar_entrada_arrencada(d.registre->id);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.missatge, QStringLiteral("Entrada restaurada correctament."));
        if (!dins) {
            EXPECT_TRUE(r.missatge.contains(QStringLiteral("no és el fitxer que Vardel va desactivar")))
                << r.missatge.toStdString();
        }
        EXPECT_FALSE(proves::hi_es(comuna + QStringLiteral("/Snagit 12.lnk")));
        ASSERT_TRUE(QFile::remove(QDir::fromNativeSeparators(d.registre->disabled_path)));
    }
}

TEST_F(ArbreElevat, UnRegistreDeTotsElsUsuarisAlMagatzemDeLUsuariNoEsRestaura) {
    // A genuine record of the user's, as an older version wrote one, and forged ones: the
    // all-users folder named as the original, whatever the record calls its origin.
    const BackupArrencada b = desactivar_un();
    const QString copia = QDir::fromNativeSeparators(b.disabled_path);
    const QString objectiu = comuna + QStringLiteral("/Foo.lnk");
    const QByteArray original = llegir(backup());
    const std::vector<CasBackup> casos = {
        {"forged: the all-users folder as the original",
         [&](json& j) { j[0]["original_path"] = QDir::toNativeSeparators(objectiu).toStdString(); },
         {}},
        {"genuine of an older version, its copy replaced",
         [&](json& j) {
             j[0]["original_path"] = QDir::toNativeSeparators(objectiu).toStdString();
             j[0]["origin"] = "Common Startup";
             j[0]["location"] = "Common Startup";
             j[0]["user"] = "Public";
             escriure(copia, "del programa de l'usuari");
         },
         {}},
        {"forged origin alone", [&](json& j) { j[0]["origin"] = "Common Startup"; }, {}},
    };
    for (const CasBackup& c : casos) {
        SCOPED_TRACE(c.descripcio);
        escriure(backup(), original);
        reescriure_backup(c.canvi);
        const auto carrega = reconciliar_backup_arrencada();
        ASSERT_EQ(carrega.registres.size(), 1u);
        const auto motiu = motiu_no_restaurable_arrencada(carrega.registres[0]);
        ASSERT_TRUE(motiu);
        EXPECT_TRUE(motiu->contains(QStringLiteral("és de tots els usuaris"))) << motiu->toStdString();
        const auto r = restaurar_entrada_arrencada(b.id);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.missatge, *motiu);
        EXPECT_FALSE(proves::hi_es(objectiu));
        EXPECT_FALSE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk")));
        EXPECT_TRUE(proves::hi_es(copia));
    }
    EXPECT_EQ(QDir(comuna).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

// The administrators' store read a moment too late: the user's record of the same id never
// stands in for the one it could not read.
TEST_F(ArbreElevat, UnMagatzemDelsAdministradorsIllegibleNoDonaPasAlDeLUsuari) {
    escriure(comuna + QStringLiteral("/Snagit 12.lnk"), "de l'administrador");
    const auto d = desactivar_entrada_arrencada(ENTRADA_SNAGIT);
    ASSERT_TRUE(d.ok && d.registre) << d.missatge.toStdString();
    const QString id = d.registre->id;
    desactivar_un();
    reescriure_backup([&](json& j) { j[0]["id"] = id.toStdString(); });

    proves::LecturaFallida fitxers(QStringLiteral("arrencada_desactivada.json"),
                                   plataforma::EstatObertura::Error, "Error d'E/S del dispositiu.");
    fitxers.vegades = 1;
    plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);
    const auto r = restaurar_entrada_arrencada(id);
    EXPECT_EQ(fitxers.refusades, 1);
    EXPECT_TRUE(r.ok) << r.missatge.toStdString();
    EXPECT_EQ(llegir(comuna + QStringLiteral("/Snagit 12.lnk")), QByteArray("de l'administrador"));
    EXPECT_FALSE(proves::hi_es(usuari + QStringLiteral("/Foo.lnk")));
}

TEST_F(ArbreElevat, UnaCarpetaDelsAdministradorsQueNoHoEsNoEsFaServir) {
    escriure(comuna + QStringLiteral("/Snagit 12.lnk"), "s");
    // Made by a user first under that name, or not made at all.
    proteccio.no_protegides = {QDir::toNativeSeparators(admins()).toStdString()};
    auto r = desactivar_entrada_arrencada(ENTRADA_SNAGIT);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.missatge.contains(QStringLiteral("no és només dels administradors")))
        << r.missatge.toStdString();
    EXPECT_TRUE(r.missatge.contains(QDir::toNativeSeparators(admins()))) << r.missatge.toStdString();
    proteccio.no_protegides.clear();
    proteccio.error_creacio = "Accés denegat.";
    r = desactivar_entrada_arrencada(ENTRADA_SNAGIT);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.missatge.contains(QStringLiteral("Accés denegat."))) << r.missatge.toStdString();
    EXPECT_EQ(llegir(comuna + QStringLiteral("/Snagit 12.lnk")), QByteArray("s"));
    EXPECT_FALSE(proves::hi_es(backup()));
    EXPECT_FALSE(proves::hi_es(backup_admins()));
}

#ifndef _WIN32
// ---- The administrators' folder judged for real (root standing for the administrators) ----

// Elevated, with the administrators' folder judged by the system's own owners and modes.
class ArbreElevatReal : public ArbreArrencada {
protected:
    void SetUp() override {
        ArbreArrencada::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "only root stands for the administrators here";
        entorn.administrador = true;
        entorn.usuari = tmp.path().toStdString();
        entorn.variables["PROGRAMDATA"] =
            QDir::toNativeSeparators(tmp.filePath(QStringLiteral("ProgramData"))).toStdString();
    }
    QString admins() const { return tmp.filePath(QStringLiteral("ProgramData/LurviaVardel")); }
    static struct stat estat(const QString& ruta) {
        struct stat st {};
        ::lstat(QFile::encodeName(ruta).constData(), &st);
        return st;
    }
    static bool de_root(const QString& ruta) {
        const struct stat st = estat(ruta);
        return st.st_uid == 0 && (st.st_mode & 022) == 0;
    }
    // What a user's program leaves: a file of another account, writable by everyone.
    static void del_usuari(const QString& ruta) {
        ASSERT_EQ(::chown(QFile::encodeName(ruta).constData(), 1000, 1000), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), 0666), 0);
    }
    EntradaArrencada comuna_de(const QString& nom) const {
        return {nom, nom + QStringLiteral(".lnk"), QStringLiteral("Common Startup"),
                QStringLiteral("Public")};
    }
    // The folders put aside beside it.
    QStringList apartades() const {
        return QDir(tmp.filePath(QStringLiteral("ProgramData")))
            .entryList({QStringLiteral("LurviaVardel (no és de Vardel*")},
                       QDir::AllEntries | QDir::System | QDir::Hidden);
    }
};

// A shortcut cut from a user's Desktop and pasted into the all-users Startup keeps that user as
// its owner: set aside, it becomes the administrators' at once, so that the next disable and
// both restores find the folder theirs alone; one file nobody recorded there blocks nothing.
TEST_F(ArbreElevatReal, UnFitxerDUnUsuariNoEnverinaLaCarpetaDelsAdministradors) {
    escriure(comuna + QStringLiteral("/Snagit 12.lnk"), "de l'escriptori d'un usuari");
    del_usuari(comuna + QStringLiteral("/Snagit 12.lnk"));
    const auto primer = desactivar_entrada_arrencada(ENTRADA_SNAGIT);
    ASSERT_TRUE(primer.ok) << primer.missatge.toStdString();
    const QString copia = QDir::fromNativeSeparators(primer.registre->disabled_path);
    EXPECT_TRUE(copia.startsWith(admins())) << copia.toStdString();
    EXPECT_TRUE(de_root(copia)) << estat(copia).st_uid << " " << std::oct << estat(copia).st_mode;
    EXPECT_TRUE(de_root(admins()));

    // Something an administrator dropped there by hand, not Vardel's.
    escriure(admins() + QStringLiteral("/startup_disabled/estrany.lnk"), "?");
    del_usuari(admins() + QStringLiteral("/startup_disabled/estrany.lnk"));
    escriure(comuna + QStringLiteral("/Altre.lnk"), "de l'administrador");
    const auto segon = desactivar_entrada_arrencada(comuna_de(QStringLiteral("Altre")));
    ASSERT_TRUE(segon.ok) << segon.missatge.toStdString();
    EXPECT_TRUE(segon.avis.isEmpty()) << segon.avis.toStdString();
    EXPECT_TRUE(apartades().isEmpty()) << apartades().join(u',').toStdString();

    for (const auto* d : {&primer, &segon}) {
        const auto r = restaurar_entrada_arrencada(d->registre->id);
        EXPECT_TRUE(r.ok) << r.missatge.toStdString();
    }
    EXPECT_EQ(llegir(comuna + QStringLiteral("/Snagit 12.lnk")), QByteArray("de l'escriptori d'un usuari"));
    EXPECT_EQ(llegir(comuna + QStringLiteral("/Altre.lnk")), QByteArray("de l'administrador"));
    EXPECT_TRUE(de_root(comuna + QStringLiteral("/Snagit 12.lnk")));
    EXPECT_EQ(llegir(admins() + QStringLiteral("/startup_disabled/estrany.lnk")), QByteArray("?"));
}

// Any user's program makes the folder's name first, in each of its four forms: an elevated copy
// moves it aside whole (never following it), makes its own, says so once, and goes on.
TEST_F(ArbreElevatReal, LaCarpetaPresaPerUnAltreProgramaEsRecupera) {
    const QString fora = tmp.filePath(QStringLiteral("fora"));
    ASSERT_TRUE(QDir().mkpath(fora));
    escriure(fora + QStringLiteral("/de_fora.txt"), "no es toca");
    struct Cas {
        const char* que;
        std::function<void(const QString&)> prendre;
    };
    const Cas casos[] = {
        {"a folder of the user's own",
         [](const QString& c) {
             ASSERT_TRUE(QDir().mkpath(c));
             escriure(c + QStringLiteral("/arrencada_desactivada.json"), "[]");
             ASSERT_EQ(::chown(QFile::encodeName(c).constData(), 1000, 1000), 0);
         }},
        {"a folder anyone may change",
         [](const QString& c) {
             ASSERT_TRUE(QDir().mkpath(c + QStringLiteral("/startup_disabled")));
             ASSERT_EQ(::chmod(QFile::encodeName(c).constData(), 0777), 0);
         }},
        {"a file", [](const QString& c) { escriure(c, "un fitxer"); }},
        {"a link", [&fora](const QString& c) { ASSERT_TRUE(QFile::link(fora, c)); }},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.que);
        c.prendre(admins());
        // Listing for the restore window changes nothing, and says why and what a disable does.
        const auto llista = reconciliar_backup_arrencada();
        EXPECT_TRUE(llista.avis.contains(QStringLiteral("Quan desactivis una entrada de tots els usuaris")))
            << llista.avis.toStdString();
        EXPECT_TRUE(apartades().isEmpty());
        escriure(comuna + QStringLiteral("/Snagit 12.lnk"), "de l'administrador");
        const auto d = desactivar_entrada_arrencada(ENTRADA_SNAGIT);
        ASSERT_TRUE(d.ok) << d.missatge.toStdString();
        EXPECT_TRUE(d.avis.contains(QStringLiteral("Vardel l'ha apartat, sense esborrar-ne res")))
            << d.avis.toStdString();
        const QStringList apartada = apartades();
        ASSERT_EQ(apartada.size(), 1) << apartada.join(u',').toStdString();
        EXPECT_TRUE(d.avis.contains(apartada[0])) << d.avis.toStdString();
        const QFileInfo nova(admins());
        EXPECT_TRUE(nova.isDir() && !nova.isSymLink());
        EXPECT_TRUE(de_root(admins()));
        EXPECT_TRUE(QDir::fromNativeSeparators(d.registre->disabled_path).startsWith(admins()));
        // Where the link led, nothing came or went.
        EXPECT_EQ(QDir(fora).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("de_fora.txt")});

        // Said once: the next use finds the folder its own.
        EXPECT_TRUE(reconciliar_backup_arrencada().avis.isEmpty());
        const auto r = restaurar_entrada_arrencada(d.registre->id);
        EXPECT_TRUE(r.ok) << r.missatge.toStdString();
        EXPECT_EQ(llegir(comuna + QStringLiteral("/Snagit 12.lnk")), QByteArray("de l'administrador"));
        ASSERT_TRUE(QFile::remove(comuna + QStringLiteral("/Snagit 12.lnk")));
        // Clean for the next form.
        const QString ruta_apartada = tmp.filePath(QStringLiteral("ProgramData/") + apartada[0]);
        if (QFileInfo(ruta_apartada).isSymLink() || QFileInfo(ruta_apartada).isFile()) {
            ASSERT_TRUE(QFile::remove(ruta_apartada));
        } else {
            ASSERT_TRUE(QDir(ruta_apartada).removeRecursively());
        }
        ASSERT_TRUE(QDir(admins()).removeRecursively());
    }
}

// The folder above lets someone else rename what it holds: nothing is moved aside, since a folder
// of the administrators' there would be no safer, and the reason says so.
TEST_F(ArbreElevatReal, UnaCarpetaPresaSotaUnaCarpetaQueEsPotCanviarNoEsMou) {
    ASSERT_TRUE(QDir().mkpath(admins()));
    ASSERT_EQ(::chown(QFile::encodeName(admins()).constData(), 1000, 1000), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.filePath(QStringLiteral("ProgramData"))).constData(), 0777), 0);
    escriure(comuna + QStringLiteral("/Snagit 12.lnk"), "s");
    const auto d = desactivar_entrada_arrencada(ENTRADA_SNAGIT);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.missatge.contains(QStringLiteral("Tampoc no la pot recuperar")))
        << d.missatge.toStdString();
    EXPECT_TRUE(apartades().isEmpty());
    EXPECT_EQ(estat(admins()).st_uid, 1000u);
    EXPECT_EQ(llegir(comuna + QStringLiteral("/Snagit 12.lnk")), QByteArray("s"));
}
#endif

// A dead move's partial copy in the Startup folder is deleted in the folder that was checked:
// that folder, or one above it, swapped for a link once its name was judged, takes nothing from
// where the link leads.
TEST_F(ArbreArrencada, UnaCopiaMortaEsTreuSenseSeguirUnaCarpetaCanviada) {
#ifdef _WIN32
    GTEST_SKIP() << "QFile::link makes a shell shortcut on Windows; junctions are tested in tests/windows";
#endif
    const BackupArrencada b = desactivar_un();
    const QByteArray contingut = llegir(QDir::fromNativeSeparators(b.disabled_path));
    const QString nom =
        QString::fromStdString(plataforma::nom_temporal("Foo.lnk", PID_MORT, 0x0123456789abcdefull));
    const QString fora = tmp.filePath(QStringLiteral("Sistema/Startup"));
    ASSERT_TRUE(QDir().mkpath(fora));
    const QString programs = QFileInfo(usuari).path();
    // The Startup folder itself, or the folder above it, swapped.
    for (const QString& canviada : {usuari, programs}) {
        SCOPED_TRACE(canviada.toStdString());
        escriure(usuari + u'/' + nom, contingut.left(3));
        escriure(fora + u'/' + nom, contingut.left(3));
        const QString aparcada = canviada + QStringLiteral(" aparcada");
        struct Actes : plataforma::ActesFitxers {
            std::function<void()> canvi;
            void abans_de_comprovar(const std::string&) const override {
                if (canvi) canvi();
            }
        } actes;
        actes.canvi = [&] {
            ASSERT_TRUE(proves::renomenar(canviada, aparcada));
            ASSERT_TRUE(QFile::link(canviada == usuari ? fora : QFileInfo(fora).path(), canviada));
        };
        {
            plataforma::Substitucio<plataforma::ActesFitxers> sa(actes);
            reconciliar_backup_arrencada();
        }
        EXPECT_EQ(llegir(fora + u'/' + nom), contingut.left(3)) << "deleted through the link";
        // The checked one went, from the folder it was checked in.
        const QString on_era = canviada == usuari ? aparcada : aparcada + QStringLiteral("/Startup");
        EXPECT_FALSE(proves::hi_es(on_era + u'/' + nom));
        ASSERT_TRUE(QFile::remove(canviada));
        ASSERT_TRUE(proves::renomenar(aparcada, canviada));
        ASSERT_TRUE(QFile::remove(fora + u'/' + nom));
    }
    EXPECT_TRUE(carregar_backup_arrencada().at(0).active);
}

// A set-aside copy that is also back in its Startup folder is renamed aside in the folder it
// was found in: that folder swapped for a link once the copy was looked at renames nothing where
// the link leads.
TEST_F(ArbreArrencada, UnDuplicatSApartaSenseSeguirUnaCarpetaCanviada) {
#ifdef _WIN32
    GTEST_SKIP() << "QFile::link makes a shell shortcut on Windows; junctions are tested in tests/windows";
#endif
    const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const QString foo = usuari + QStringLiteral("/Foo.lnk");
    const QString apartat = desactivades() + u'/' + id + QStringLiteral(".lnk");
    ASSERT_TRUE(QDir().mkpath(desactivades()));
    escriure(foo, "e");
    escriure(apartat, "e");
    const QString fora = tmp.filePath(QStringLiteral("Sistema/apartades"));
    ASSERT_TRUE(QDir().mkpath(fora));
    escriure(fora + u'/' + id + QStringLiteral(".lnk"), "e");
    BackupArrencada b;
    b.id = id;
    b.timestamp = QStringLiteral("2026-03-04 09:05:07");
    b.name = QStringLiteral("Foo");
    b.command = QStringLiteral("Foo.lnk");
    b.location = QStringLiteral("Startup");
    b.user = QStringLiteral("tobwe");
    b.kind = QStringLiteral("startup_file");
    b.original_path = QDir::toNativeSeparators(foo);
    b.disabled_path = QDir::toNativeSeparators(apartat);
    b.pendent = MovimentPendent{MOVIMENT_DESACTIVAR, PID_MORT, b.timestamp};
    guardar_backup_arrencada({b});

    const QString aparcada = desactivades() + QStringLiteral(" aparcada");
    struct Actes : plataforma::ActesFitxers {
        mutable int vegades = 0;
        std::function<void()> canvi;
        void abans_de_comprovar(const std::string&) const override {
            if (vegades++ == 0 && canvi) canvi();
        }
    } actes;
    actes.canvi = [&] {
        ASSERT_TRUE(proves::renomenar(desactivades(), aparcada));
        ASSERT_TRUE(QFile::link(fora, desactivades()));
    };
    {
        plataforma::Substitucio<plataforma::ActesFitxers> sa(actes);
        reconciliar_backup_arrencada();
    }
    EXPECT_GT(actes.vegades, 0) << "the copy was renamed aside by its path";
    EXPECT_EQ(QDir(fora).entryList(QDir::Files), QStringList{id + QStringLiteral(".lnk")})
        << "renamed through the link";
    // The checked one was renamed, in the folder it was checked in, and the disable settled.
    EXPECT_EQ(llegir(aparcada + u'/' + id + QStringLiteral(".duplicat.lnk")), QByteArray("e"));
    EXPECT_FALSE(proves::hi_es(aparcada + u'/' + id + QStringLiteral(".lnk")));
    EXPECT_TRUE(carregar_backup_arrencada().empty());
    EXPECT_EQ(llegir(foo), QByteArray("e"));
    ASSERT_TRUE(QFile::remove(desactivades()));
    ASSERT_TRUE(proves::renomenar(aparcada, desactivades()));
}

}  // namespace
}  // namespace vardel
