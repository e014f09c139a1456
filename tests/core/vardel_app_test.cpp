#include <gtest/gtest.h>

#include <QPointer>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "comu/taula_vardel.h"
#include "comu/text.h"
#include "comu/treball.h"
#include "core/acces_vardel.h"
#include "core/finestres_imatge.h"
#include "core/inici_vardel.h"
#include "core/login_vardel.h"
#include "core/vardel_app.h"
#include "health/arrencada_windows.h"
#include "plataforma/fitxers.h"
#include "plataforma/processos.h"
#include "plataforma/registre.h"
#include "suport/dialegs.h"
#include "suport/disc_ple.h"
#include "suport/espera.h"
#include "suport/falsos.h"
#include "suport/lectura_fallida.h"
#include "suport/torn_ocupat.h"

using namespace Qt::StringLiterals;

namespace vardel {
using vardel::proves::esperar_que;

namespace {

void esperar(int ms) {
    esperar_que([] { return false; }, ms);
}

// Every box the start-up shows, in order; questions get the standing answer.
struct Caixes : proves::DialegsGuionats {
    Caixes() { respondre_sempre(false); }
};

class EntornAmbExecutable : public proves::EntornFals {
public:
    std::string exe = "C:\\Program Files\\Lurvia Vardel\\lurvia_vardel.exe";
    std::string executable_propi() const override { return exe; }
};

class Arrencada : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporal.isValid());
        entorn.variables["LOCALAPPDATA"] = u8(temporal.path());
        // A program folder without its pictures, unless a test copies them there.
        entorn.exe = u8(temporal.filePath(u"programa/lurvia_vardel.exe"_s));
        QDir().mkpath(temporal.filePath(u"programa"_s));
    }

    void copiar_imatges() {
        QDir().mkpath(temporal.filePath(u"programa/assets"_s));
        for (const QString& nom :
             {u"vardel_entrada.png"_s, u"vardel_final.png"_s, u"vardel_final_small.png"_s}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(VARDEL_TESTS_DIR) + u"/../assets/"_s + nom,
                                    temporal.filePath(u"programa/assets/"_s + nom)));
        }
    }

    std::unique_ptr<VardelApp> app(bool iniciar = false) { return std::make_unique<VardelApp>(iniciar); }

    // From the presentation to an open login.
    void al_login(VardelApp& a) {
        a._preparar_arrencada_vardel();
        ASSERT_EQ(a.estat(), EstatVardel::Presentacio);
        a._anar_al_login();
        ASSERT_EQ(a.estat(), EstatVardel::Login);
        ASSERT_NE(a._login_win, nullptr);
    }

    // With a stored password "k", from the start to the main screen.
    void a_la_principal(VardelApp& a) {
        ASSERT_FALSE(guardar_contrasenya_vardel(u"k"_s).error);
        ASSERT_NO_FATAL_FAILURE(al_login(a));
        ASSERT_NO_FATAL_FAILURE(escriure_i_entrar(*a._login_win, u"k"_s));
        ASSERT_TRUE(esperar_que([&] { return a.estat() == EstatVardel::Principal; }));
    }

    void escriure_i_entrar(FinestraAccesVardel& login, const QString& una, const QString& dues = {}) {
        login.camp_contrasenya->setText(una);
        if (login.camp_repeticio != nullptr) login.camp_repeticio->setText(dues.isNull() ? una : dues);
        // Access granted deletes the login window while we wait.
        const QPointer<FinestraAccesVardel> vigilat(&login);
        login.boto_entrar->click();
        ASSERT_TRUE(esperar_que([&] { return vigilat.isNull() || !vigilat->ocupada(); }));
    }

    QTemporaryDir temporal;
    EntornAmbExecutable entorn;
    proves::ShellFals shell;
    proves::ProteccioFals proteccio;
    plataforma::Substitucio<plataforma::Entorn> amb_entorn{entorn};
    plataforma::Substitucio<plataforma::Shell> amb_shell{shell};
    plataforma::Substitucio<plataforma::ProteccioCarpetes> amb_proteccio{proteccio};
    Caixes caixes;
};

TEST_F(Arrencada, ElevatNoPreguntaIPresentaAls120ms) {
    entorn.administrador = true;
    auto a = app(true);
    EXPECT_TRUE(a->es_admin);
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(a->boto_reobrir_admin, nullptr) << "an elevated start offers no re-launch";
    esperar(60);
    EXPECT_EQ(a->estat(), EstatVardel::Amagada);
    ASSERT_TRUE(esperar_que([&] { return a->estat() == EstatVardel::Presentacio; }, 1000));
    EXPECT_TRUE(caixes.vistes().empty());
    ASSERT_NE(a->_presentacio_win, nullptr);
    EXPECT_EQ(a->_presentacio_win->windowTitle(), u"Lurvia Vardel"_s);
    EXPECT_FALSE(a->isVisible());
}

TEST_F(Arrencada, SenseElevacioIRespostaNoSegueixSenseElevar) {
    caixes.respondre_sempre(false);
    auto a = app();
    ASSERT_NE(a->boto_reobrir_admin, nullptr);
    a->_preparar_arrencada_vardel();
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Pregunta);
    EXPECT_EQ(caixes.vistes()[0].titol, u"Lurvia Vardel · Administrador"_s);
    EXPECT_EQ(
        caixes.vistes()[0].text,
        u"Vardel no està obert com administrador.\n\nPer fer l'anàlisi completa i llegir correctament alguns "
        u"sensors, com la temperatura de la CPU, convé obrir-lo com administrador.\n\nVols obrir Vardel com "
        u"administrador?"_s);
    EXPECT_TRUE(shell.crides.empty());
    EXPECT_EQ(a->estat(), EstatVardel::Presentacio);
    EXPECT_FALSE(a->es_admin);
}

TEST_F(Arrencada, ElevacioCancel_ladaAvisaISegueix) {
    caixes.respondre_sempre(true);
    shell.codi = 5;  // SE_ERR_ACCESSDENIED: the prompt was cancelled
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_EQ(shell.crides.size(), 1u);
    EXPECT_EQ(shell.crides[0].verb, "runas");
    EXPECT_EQ(shell.crides[0].fitxer, entorn.exe);
    ASSERT_EQ(caixes.vistes().size(), 2u);
    EXPECT_EQ(caixes.vistes()[1].tipus, TipusDialeg::Avis);
    EXPECT_EQ(caixes.vistes()[1].titol, u"Lurvia Vardel · Administrador"_s);
    EXPECT_EQ(
        caixes.vistes()[1].text,
        u"Windows no ha pogut reobrir Vardel com administrador o s'ha cancel·lat l'autorització.\n\nVardel "
        u"continuarà sense elevació."_s);
    EXPECT_EQ(a->estat(), EstatVardel::Presentacio);
}

// From a folder that any program of the user's can change, the elevated copy would load
// their DLLs: the start says so once and goes on, and no way of relaunching reaches Windows.
TEST_F(Arrencada, DesDUnaCarpetaQueElTeuUsuariPotCanviarNoSElevaISExplica) {
    const std::string carpeta = u8(temporal.filePath(u"programa"_s));
    proteccio.no_protegides = {carpeta};
    entorn.conegudes[plataforma::CarpetaConeguda::Programes] = "C:\\Program Files";
    caixes.respondre_sempre(true);
    auto a = app();
    a->_preparar_arrencada_vardel();
    EXPECT_EQ(proteccio.preguntades, std::vector<std::string>{carpeta});
    EXPECT_TRUE(shell.crides.empty());
    const QString text =
        u"Vardel continuarà sense permisos d'administrador.\n\nQualsevol programa del teu usuari pot canviar la "
        u"carpeta des d'on s'obre Vardel ("_s +
        qs(carpeta) +
        u"), i així podria fer que Vardel executés el seu codi amb permisos d'administrador.\n\nPer fer servir "
        u"les funcions d'administrador, instal·la Vardel amb el fitxer .msi, que el posa dins de C:\\Program "
        u"Files, i obre'l des del menú Inici."_s;
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Info);
    EXPECT_EQ(caixes.vistes()[0].titol, u"Lurvia Vardel · Administrador"_s);
    EXPECT_EQ(caixes.vistes()[0].text, text);
    EXPECT_EQ(a->estat(), EstatVardel::Presentacio);
    EXPECT_FALSE(a->es_admin);

    // The admin bar says the same instead of asking; a direct call is refused as well.
    a->reobrir_com_admin();
    ASSERT_EQ(caixes.vistes().size(), 2u);
    EXPECT_EQ(caixes.vistes()[1].tipus, TipusDialeg::Info);
    EXPECT_EQ(caixes.vistes()[1].text, text);
    EXPECT_FALSE(reobrir_programa_com_administrador({}));
    EXPECT_FALSE(reobrir_programa_com_administrador());
    EXPECT_TRUE(shell.crides.empty());
    EXPECT_NE(a->estat(), EstatVardel::Acabat);

    // Moved under a protected folder, the question comes back and the relaunch is asked.
    proteccio.no_protegides.clear();
    auto b = app();
    b->_preparar_arrencada_vardel();
    ASSERT_EQ(caixes.vistes().size(), 3u);
    EXPECT_EQ(caixes.vistes()[2].tipus, TipusDialeg::Pregunta);
    ASSERT_EQ(shell.crides.size(), 1u);
    EXPECT_EQ(shell.crides[0].verb, "runas");
    EXPECT_EQ(shell.crides[0].carpeta, carpeta);
}

// The folder the installer wrote under HKLM, as Windows stores it (a final backslash).
class RegistreInstal_lacio : public plataforma::Registre {
public:
    std::string carpeta;
    std::uint32_t tipus = plataforma::REG_TIPUS_SZ;
    std::string no_disponible() const override { return {}; }
    plataforma::ResultatRegistre<plataforma::ValorRegistre> llegir_valor(
        plataforma::ArrelRegistre arrel, const std::string& ruta, const std::string& nom) const override {
        if (carpeta.empty() || arrel != plataforma::ArrelRegistre::LocalMachine ||
            ruta != "Software\\Lurvia\\Lurvia Vardel" || nom != "Carpeta")
            return {std::nullopt, plataforma::ErrorRegistre{2, "no", false}};
        plataforma::ValorRegistre v;
        v.tipus = tipus;
        v.text = carpeta;
        return {v, std::nullopt};
    }
};

// Installed with the .msi, its folder's protection loosened since: the start says so and how to
// repair it, not to install; a copy elsewhere, or a value that is not the folder's, still asks
// to install. Elevated by hand, the same repair.
TEST_F(Arrencada, UnaCopiaInstal_ladaAmbLaCarpetaDesprotegidaDiuComReparar_la) {
    const std::string carpeta = u8(QDir::toNativeSeparators(temporal.filePath(u"programa"_s)));
    entorn.exe = carpeta + "\\lurvia_vardel.exe";
    proteccio.no_protegides = {carpeta};
    RegistreInstal_lacio registre;
    plataforma::Substitucio<plataforma::Registre> amb_registre(registre);
    const struct {
        std::string instal_lada;
        std::uint32_t tipus;
        bool reparar;
    } casos[] = {
        {QString::fromStdString(carpeta).toUpper().toStdString() + "\\", plataforma::REG_TIPUS_SZ, true},
        {carpeta, plataforma::REG_TIPUS_SZ, true},
        {carpeta + "\\altre", plataforma::REG_TIPUS_SZ, false},
        {carpeta, plataforma::REG_TIPUS_EXPAND_SZ, false},
        {"", plataforma::REG_TIPUS_SZ, false},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.instal_lada);
        registre.carpeta = cas.instal_lada;
        registre.tipus = cas.tipus;
        const QString motiu = motiu_sense_reobertura_vardel();
        EXPECT_TRUE(motiu.startsWith(u"Vardel continuarà sense permisos d'administrador.\n\n"_s))
            << motiu.toStdString();
        EXPECT_EQ(motiu.contains(u"Vardel està instal·lat a "_s + qs(carpeta) +
                                 u", però la protecció d'aquesta carpeta s'ha canviat"_s),
                  cas.reparar)
            << motiu.toStdString();
        EXPECT_EQ(motiu.contains(u"icacls \""_s + qs(carpeta) + u"\" /reset /t /c"_s), cas.reparar);
        EXPECT_EQ(motiu.contains(u"instal·la Vardel amb el fitxer .msi, que el posa"_s), !cas.reparar);
    }
    registre.carpeta = carpeta + "\\";
    registre.tipus = plataforma::REG_TIPUS_SZ;
    entorn.administrador = true;
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Avis);
    const QString avis = caixes.vistes()[0].text;
    EXPECT_TRUE(
        avis.startsWith(u"Vardel s'ha obert com a administrador des de la carpeta on està instal·lat ("_s +
                        qs(carpeta) + u"), però la protecció d'aquesta carpeta s'ha canviat"_s))
        << avis.toStdString();
    EXPECT_TRUE(avis.contains(u"/reset /t /c"_s));
    EXPECT_FALSE(avis.contains(u"Instal·la Vardel amb l'instal·lador .msi"_s));
    EXPECT_TRUE(avis.endsWith(u"Ara Vardel continua."_s));
}

BackupArrencada registre_arrencada(const QString& id, bool actiu) {
    BackupArrencada b;
    b.id = id;
    b.active = actiu;
    b.kind = u"startup_file"_s;
    b.name = id;
    b.location = u"Startup"_s;
    if (!actiu) b.restored_at = u"2026-01-02T03:04:05"_s;
    return b;
}

// Startup entries kept disabled are counted at every start, said over the presentation when
// the count arrives: an uninstall would leave them so. A restored one is not counted; with
// none, nothing is said.
TEST_F(Arrencada, LesEntradesDIniciDesactivadesEsDiuenSobreLaPresentacio) {
    entorn.administrador = true;
    const auto registre = registre_arrencada;
    const struct {
        std::vector<BackupArrencada> registres;
        QString inici;
    } casos[] = {
        {{registre(u"a"_s, true), registre(u"b"_s, false), registre(u"c"_s, true)},
         u"Vardel té 2 entrades d'inici de Windows desactivades (programes que abans s'obrien en iniciar la "
         u"sessió). Si desinstal·les Vardel, continuaran desactivades.\n\n"_s},
        {{registre(u"a"_s, true), registre(u"b"_s, false)},
         u"Vardel té una entrada d'inici de Windows desactivada (un programa que abans s'obria en iniciar la "
         u"sessió). Si desinstal·les Vardel, continuarà desactivada.\n\n"_s},
        {{registre(u"b"_s, false)}, {}},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.inici.toStdString());
        ASSERT_NO_THROW(guardar_backup_arrencada(cas.registres));
        const std::size_t abans = caixes.vistes().size();
        auto a = app();
        a->_preparar_arrencada_vardel();
        EXPECT_EQ(a->estat(), EstatVardel::Presentacio);
        ASSERT_TRUE(proves::esperar_treballs());
        if (cas.inici.isEmpty()) {
            EXPECT_EQ(caixes.vistes().size(), abans);
            continue;
        }
        ASSERT_EQ(caixes.vistes().size(), abans + 1);
        const auto& vista = caixes.vistes().back();
        EXPECT_EQ(vista.tipus, TipusDialeg::Info);
        EXPECT_EQ(vista.pare.data(), static_cast<QWidget*>(a->_presentacio_win.data()));
        EXPECT_TRUE(vista.text.startsWith(cas.inici)) << vista.text.toStdString();
        EXPECT_TRUE(vista.text.contains(u"«Restaurar desactivats»"_s));
    }
    // Off Windows there are no Startup entries to speak of.
    ASSERT_NO_THROW(guardar_backup_arrencada({registre(u"a"_s, true)}));
    entorn.windows = false;
    const std::size_t abans = caixes.vistes().size();
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_TRUE(proves::esperar_treballs());
    EXPECT_EQ(caixes.vistes().size(), abans);
}

// The backup's read held up (another program holding the file, a slow disk): every read of
// it waits until let go.
class LecturaRetinguda : public plataforma::Fitxers {
public:
    plataforma::LecturaFitxer llegir_regular(const std::string& ruta, std::uint64_t limit) const override {
        if (QFileInfo(QString::fromStdString(ruta)).fileName() == u"arrencada_desactivada.json"_s) esperar();
        return plataforma::Fitxers::llegir_regular(ruta, limit);
    }
    plataforma::LecturaFitxer llegir_a_carpeta(const plataforma::CarpetaDades& carpeta,
                                               const std::string& fitxer,
                                               std::uint64_t limit) const override {
        if (fitxer == "arrencada_desactivada.json") esperar();
        return plataforma::Fitxers::llegir_a_carpeta(carpeta, fitxer, limit);
    }
    void deixar() {
        {
            const std::lock_guard bloc(mutex_);
            deixada_ = true;
        }
        cv_.notify_all();
    }
    std::atomic<int> retingudes{0};

private:
    void esperar() const {
        ++const_cast<LecturaRetinguda*>(this)->retingudes;
        std::unique_lock bloc(mutex_);
        cv_.wait(bloc, [this] { return deixada_; });
    }
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool deixada_ = false;
};

// A read of the backup that waits keeps neither the presentation nor its keys waiting: the
// notice comes over it once the read ends.
TEST_F(Arrencada, LAvisDEntradesDIniciNoAturaLaPresentacio) {
    entorn.administrador = true;
    ASSERT_NO_THROW(guardar_backup_arrencada({registre_arrencada(u"a"_s, true)}));
    LecturaRetinguda fitxers;
    const plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_EQ(a->estat(), EstatVardel::Presentacio);
    ASSERT_NE(a->_presentacio_win, nullptr);
    ASSERT_TRUE(esperar_que([&] { return fitxers.retingudes.load() > 0; }));
    EXPECT_TRUE(caixes.vistes().empty());
    // The user goes on meanwhile; the notice comes over the window then in front.
    a->_anar_al_login();
    ASSERT_NE(a->_login_win, nullptr);
    fitxers.deixar();
    ASSERT_TRUE(esperar_que([&] { return !caixes.vistes().empty(); }));
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].titol, u"Lurvia Vardel · Entrades d'inici"_s);
    EXPECT_EQ(caixes.vistes()[0].pare.data(), static_cast<QWidget*>(a->_login_win.data()));
}

// The program's end waits for a read still held: what it reads lives no longer than the program.
TEST_F(Arrencada, LaFiEsperaLaLecturaDeLAvis) {
    entorn.administrador = true;
    ASSERT_NO_THROW(guardar_backup_arrencada({registre_arrencada(u"a"_s, true)}));
    LecturaRetinguda fitxers;
    const plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_TRUE(esperar_que([&] { return fitxers.retingudes.load() > 0; }));
    std::atomic<bool> deixada{false};
    std::thread deixar([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        deixada = true;
        fitxers.deixar();
    });
    a.reset();
    EXPECT_TRUE(deixada.load());
    deixar.join();
    EXPECT_TRUE(esperar_que([] { return treballadors_vius() == 0; }));
    EXPECT_TRUE(caixes.vistes().empty());
}

TEST_F(Arrencada, ElevacioAcceptadaAcabaAquestaInstancia) {
    caixes.respondre_sempre(true);
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_EQ(shell.crides.size(), 1u);
    EXPECT_EQ(a->estat(), EstatVardel::Acabat);
    EXPECT_EQ(a->_presentacio_win, nullptr);
    EXPECT_EQ(a->_login_win, nullptr);
    // Nothing starts after the end.
    a->mostrar_presentacio_inicial();
    EXPECT_EQ(a->_presentacio_win, nullptr);
}

// Elsewhere there is no elevation: nothing offers it, neither the start, nor the admin bar,
// nor a call of the re-launch.
TEST_F(Arrencada, ForaDeWindowsNoSOfereixLElevacio) {
    entorn.windows = false;
    caixes.respondre_sempre(true);
    auto a = app();
    a->_preparar_arrencada_vardel();
    EXPECT_TRUE(shell.crides.empty());
    EXPECT_TRUE(caixes.vistes().empty());
    EXPECT_EQ(a->estat(), EstatVardel::Presentacio);
    EXPECT_EQ(a->boto_reobrir_admin, nullptr);
    a->reobrir_com_admin();
    EXPECT_TRUE(shell.crides.empty());
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Info);
    EXPECT_EQ(caixes.vistes()[0].text,
              u"Aquest sistema no és Windows · Vardel només es pot obrir com administrador a Windows."_s);
}

TEST(Reobertura, ElsArgumentsArribenIntactsALaCopiaElevada) {
    EntornAmbExecutable entorn;
    proves::ShellFals shell;
    proves::ProteccioFals proteccio;
    plataforma::Substitucio<plataforma::Entorn> amb_entorn(entorn);
    plataforma::Substitucio<plataforma::Shell> amb_shell(shell);
    plataforma::Substitucio<plataforma::ProteccioCarpetes> amb_proteccio(proteccio);
    EXPECT_TRUE(
        reobrir_programa_com_administrador({"simple", "amb espai", "cometa\"dins", "barra\\", "", "àèò"}));
    ASSERT_EQ(shell.crides.size(), 1u);
    EXPECT_EQ(shell.crides[0].parametres, "simple \"amb espai\" \"cometa\\\"dins\" barra\\ \"\" àèò");
    EXPECT_EQ(shell.crides[0].parametres, plataforma::linia_ordres_windows(
                                              {"simple", "amb espai", "cometa\"dins", "barra\\", "", "àèò"}));
    // The elevated copy works in the executable's folder, a drive root kept whole.
    EXPECT_EQ(shell.crides[0].carpeta, "C:\\Program Files\\Lurvia Vardel");
    entorn.exe = "D:\\lurvia_vardel.exe";
    EXPECT_TRUE(reobrir_programa_com_administrador({}));
    EXPECT_EQ(shell.crides[1].parametres, "");
    EXPECT_EQ(shell.crides[1].fitxer, "D:\\lurvia_vardel.exe");
    EXPECT_EQ(shell.crides[1].carpeta, "D:\\");
    // Without a list given: every argument the process was started with, also those the
    // toolkit takes for itself, but none through which Qt would load code from a folder.
    entorn.arguments = {"-platform", "offscreen", "C:\\dir amb\\", "-reverse", "--platformpluginpath",
                        "C:\\Users\\prova\\x", "a\\\"b", "-platformpluginpath", "D:\\y z", ""};
    EXPECT_TRUE(reobrir_programa_com_administrador());
    EXPECT_EQ(shell.crides[2].parametres, "\"C:\\dir amb\\\\\" -reverse \"a\\\\\\\"b\" \"\"");
    shell.codi = 32;
    EXPECT_FALSE(reobrir_programa_com_administrador({}));
    shell.cridat = false;
    shell.codi = 42;
    EXPECT_FALSE(reobrir_programa_com_administrador({}));
}

// The elevated copy runs in another logon session: it is checked at and started from the final
// path of the running image, never the path as this session's letters name it.
TEST(Reobertura, LaCopiaElevadaSObreDesDeLaRutaFinal) {
    EntornAmbExecutable entorn;
    entorn.exe = "X:\\lurvia_vardel.exe";
    entorn.executable_definitiu =
        plataforma::Entorn::RutaExecutable{"C:\\Program Files\\Lurvia Vardel\\lurvia_vardel.exe", {}};
    proves::ShellFals shell;
    proves::ProteccioFals proteccio;
    proteccio.no_protegides = {"X:\\"};
    plataforma::Substitucio<plataforma::Entorn> amb_entorn(entorn);
    plataforma::Substitucio<plataforma::Shell> amb_shell(shell);
    plataforma::Substitucio<plataforma::ProteccioCarpetes> amb_proteccio(proteccio);
    EXPECT_TRUE(motiu_sense_reobertura_vardel().isEmpty());
    EXPECT_TRUE(reobrir_programa_com_administrador({}));
    ASSERT_EQ(shell.crides.size(), 1u);
    EXPECT_EQ(shell.crides[0].fitxer, "C:\\Program Files\\Lurvia Vardel\\lurvia_vardel.exe");
    EXPECT_EQ(shell.crides[0].carpeta, "C:\\Program Files\\Lurvia Vardel");
    EXPECT_EQ(std::count(proteccio.preguntades.begin(), proteccio.preguntades.end(), "X:\\"), 0);

    // A network, removable or substituted drive: no relaunch, and the reason is the system's.
    entorn.executable_definitiu = plataforma::Entorn::RutaExecutable{{}, "Vardel s'està executant des d'una unitat de xarxa."};
    EXPECT_FALSE(reobrir_programa_com_administrador({}));
    EXPECT_EQ(shell.crides.size(), 1u);
    EXPECT_EQ(motiu_sense_reobertura_vardel(),
              u"Vardel continuarà sense permisos d'administrador.\n\nVardel s'està executant des d'una unitat de "
              u"xarxa."_s);
}

TEST_F(Arrencada, DesDUnaUnitatDeXarxaNoSElevaIHoDiuUnCop) {
    entorn.executable_definitiu = plataforma::Entorn::RutaExecutable{{}, "Vardel s'està executant des d'una unitat de xarxa."};
    caixes.respondre_sempre(true);
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Info);
    EXPECT_TRUE(caixes.vistes()[0].text.contains(u"unitat de xarxa"_s));
    EXPECT_TRUE(shell.crides.empty());
    EXPECT_EQ(a->estat(), EstatVardel::Presentacio);
}

// Started "as administrator" by hand from a folder anyone could change: said once, and on it goes.
TEST_F(Arrencada, ElevatDesDUnaCarpetaDesprotegidaHoDiuUnCopISegueix) {
    entorn.administrador = true;
    const std::string carpeta = u8(temporal.filePath(u"programa"_s));
    proteccio.no_protegides = {carpeta};
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Avis);
    EXPECT_EQ(caixes.vistes()[0].titol, u"Lurvia Vardel · Administrador"_s);
    EXPECT_TRUE(caixes.vistes()[0].text.startsWith(
        u"Vardel s'ha obert com a administrador des d'una carpeta que qualsevol programa del teu usuari pot "
        u"canviar ("_s + qs(carpeta) + u")."_s))
        << caixes.vistes()[0].text.toStdString();
    EXPECT_TRUE(caixes.vistes()[0].text.contains(u"Instal·la Vardel amb l'instal·lador .msi"_s));
    EXPECT_EQ(a->estat(), EstatVardel::Presentacio);
    EXPECT_TRUE(a->es_admin);
    EXPECT_TRUE(shell.crides.empty());
    // From a protected folder, nothing is said.
    proteccio.no_protegides.clear();
    auto b = app();
    b->_preparar_arrencada_vardel();
    EXPECT_EQ(caixes.vistes().size(), 1u);
}

// The user's shell folders redirect AppData: the elevated copy keeps its data in the default place
// and says where, naming where the user's settings lead.
TEST_F(Arrencada, ElevatAmbLesDadesRedirigidesDiuOnLesGuarda) {
    entorn.administrador = true;
    entorn.redirigides[plataforma::CarpetaConeguda::DadesLocals] = "C:\\Windows\\System32";
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Info);
    EXPECT_TRUE(caixes.vistes()[0].text.startsWith(
        u"Vardel s'ha obert com a administrador i guarda les seves dades a:\n· "_s + temporal.path() +
        u", en lloc de C:\\Windows\\System32\n"_s))
        << caixes.vistes()[0].text.toStdString();
    EXPECT_EQ(a->estat(), EstatVardel::Presentacio);
}

// The protection read for real: a folder this test made is its user's to change, so Windows is
// never asked (under Wine, its real ACL; elsewhere nothing is ever protected).
TEST(Reobertura, DesDUnaCarpetaDelTeuUsuariWindowsNoEsDemanaMai) {
    QTemporaryDir temporal;
    ASSERT_TRUE(temporal.isValid());
    ASSERT_TRUE(QDir().mkpath(temporal.filePath(u"Vardel"_s)));
    EntornAmbExecutable entorn;
    entorn.exe = u8(QDir::toNativeSeparators(temporal.filePath(u"Vardel/lurvia_vardel.exe"_s)));
    proves::ShellFals shell;
    plataforma::Substitucio<plataforma::Entorn> amb_entorn(entorn);
    plataforma::Substitucio<plataforma::Shell> amb_shell(shell);
    EXPECT_FALSE(reobrir_programa_com_administrador({}));
    EXPECT_TRUE(shell.crides.empty());
    EXPECT_FALSE(motiu_sense_reobertura_vardel().isEmpty());
}

TEST_F(Arrencada, PrimeraEntradaCreaLaClauIObreLaFinestraPrincipal) {
    auto a = app();
    int actualitzacions = 0;
    QObject::connect(a.get(), &VardelApp::actualitzacio_demanada, a.get(), [&] { ++actualitzacions; });
    al_login(*a);
    FinestraAccesVardel& login = *a->_login_win;
    EXPECT_TRUE(login.primera_entrada());
    EXPECT_EQ(login.windowTitle(), u"Lurvia Vardel - Accés"_s);
    EXPECT_EQ(login.boto_entrar->text(), u"Guardar i entrar"_s);
    EXPECT_EQ(login.boto_restablir, nullptr);
    EXPECT_EQ(login.camp_contrasenya->echoMode(), QLineEdit::Password);

    escriure_i_entrar(login, u""_s);
    EXPECT_EQ(login.lbl_estat->text(), u"Escriu una contrasenya."_s);
    escriure_i_entrar(login, u"una"_s, u"altra"_s);
    EXPECT_EQ(login.lbl_estat->text(), u"Les dues contrasenyes no coincideixen."_s);
    EXPECT_EQ(login.camp_contrasenya->text(), u"una"_s);
    EXPECT_EQ(login.camp_repeticio->text(), u"altra"_s);
    EXPECT_FALSE(existeix_contrasenya_vardel());

    login.check_mostrar->setChecked(true);
    EXPECT_EQ(login.camp_contrasenya->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(login.camp_repeticio->echoMode(), QLineEdit::Normal);
    login.check_mostrar->setChecked(false);
    EXPECT_EQ(login.camp_repeticio->echoMode(), QLineEdit::Password);

    escriure_i_entrar(login, u"Clau àèò ·"_s);
    ASSERT_TRUE(esperar_que([&] { return a->estat() == EstatVardel::Principal; }));
    EXPECT_TRUE(a->acces_concedit());
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(existeix_contrasenya_vardel());
    EXPECT_TRUE(comprovar_contrasenya_vardel(u"Clau àèò ·"_s));
    EXPECT_TRUE(esperar_que([&] { return a->_login_win.isNull(); }));
    EXPECT_EQ(actualitzacions, 0) << "the first refresh waits 300 ms";
    ASSERT_TRUE(esperar_que([&] { return actualitzacions == 1; }, 1000));
    // Once in, neither the presentation nor the login opens again.
    a->mostrar_login_vardel();
    EXPECT_EQ(a->_login_win, nullptr);
    EXPECT_EQ(a->estat(), EstatVardel::Principal);
}

TEST_F(Arrencada, EntradaNormalRebutjaIBuidaCadaIntentErroni) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u"bona"_s).error);
    auto a = app();
    al_login(*a);
    FinestraAccesVardel& login = *a->_login_win;
    EXPECT_FALSE(login.primera_entrada());
    EXPECT_EQ(login.boto_entrar->text(), u"Entrar"_s);
    EXPECT_EQ(login.camp_repeticio, nullptr);
    ASSERT_NE(login.boto_restablir, nullptr);
    for (int intent = 0; intent < 10; ++intent) {
        escriure_i_entrar(login, u"dolenta"_s);
        EXPECT_EQ(login.lbl_estat->text(), u"Contrasenya incorrecta."_s);
        EXPECT_EQ(login.camp_contrasenya->text(), u""_s);
        EXPECT_EQ(a->estat(), EstatVardel::Login);
    }
    escriure_i_entrar(login, u"bona"_s);
    EXPECT_TRUE(esperar_que([&] { return a->estat() == EstatVardel::Principal; }));
}

// An access file that cannot be read is not a wrong password: the box gives the system's
// words and the password stays for another try.
TEST_F(Arrencada, UnFitxerDAccesQueNoEsPotLlegirNoEsUnaContrasenyaIncorrecta) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u"bona"_s).error);
    auto a = app();
    al_login(*a);
    FinestraAccesVardel& login = *a->_login_win;
    {
        proves::LecturaFallida fitxers(u"acces_vardel.json"_s, plataforma::EstatObertura::Error,
                                       "Error d'E/S del dispositiu.");
        const plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);
        escriure_i_entrar(login, u"bona"_s);
    }
    EXPECT_EQ(login.lbl_estat->text(), u"No s'ha pogut llegir el fitxer d'accés."_s);
    ASSERT_EQ(caixes.vistes().back().tipus, TipusDialeg::Error);
    EXPECT_EQ(caixes.vistes().back().text,
              u"No s'ha pogut llegir el fitxer d'accés (el sistema diu: Error d'E/S del dispositiu.): "_s +
                  QDir::toNativeSeparators(fitxer_acces_vardel()));
    EXPECT_EQ(login.camp_contrasenya->text(), u"bona"_s);
    EXPECT_EQ(a->estat(), EstatVardel::Login);
    login.boto_entrar->click();
    EXPECT_TRUE(esperar_que([&] { return a->estat() == EstatVardel::Principal; }));
}

// The first-run window of a copy whose password another copy created meanwhile: it is told,
// nothing is written, and the login opens to enter that password.
TEST_F(Arrencada, UnaPrimeraEntradaQueUnAltreVardelHaAvancatPassaAlLogin) {
    auto a = app();
    al_login(*a);
    ASSERT_TRUE(a->_login_win->primera_entrada());
    ASSERT_FALSE(guardar_contrasenya_vardel(u"primera"_s).error);
    escriure_i_entrar(*a->_login_win, u"segona"_s);
    ASSERT_EQ(caixes.vistes().back().tipus, TipusDialeg::Avis);
    EXPECT_EQ(caixes.vistes().back().text,
              u"Mentrestant s'ha creat una contrasenya en un altre Vardel obert, i aquesta no s'ha desat. Entra "
              u"amb la contrasenya que s'hi ha creat."_s);
    ASSERT_TRUE(
        esperar_que([&] { return a->_login_win != nullptr && !a->_login_win->primera_entrada(); }, 1000));
    EXPECT_FALSE(comprovar_contrasenya_vardel(u"segona"_s));
    escriure_i_entrar(*a->_login_win, u"primera"_s);
    EXPECT_TRUE(esperar_que([&] { return a->estat() == EstatVardel::Principal; }));
}

TEST_F(Arrencada, RestablimentNomesAmbDretsIConfirmat) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u"vella"_s).error);
    auto a = app();
    al_login(*a);
    a->_login_win->reset();
    ASSERT_EQ(caixes.vistes().back().tipus, TipusDialeg::Info);
    EXPECT_EQ(caixes.vistes().back().text,
              u"Per restablir la contrasenya cal executar Vardel com administrador."_s);
    EXPECT_TRUE(existeix_contrasenya_vardel());
    // Elsewhere no elevation is possible: the box says what the reset needs there.
    entorn.windows = false;
    a->_login_win->reset();
    ASSERT_EQ(caixes.vistes().back().tipus, TipusDialeg::Info);
    EXPECT_EQ(caixes.vistes().back().text,
              u"Vardel només es pot obrir com administrador a Windows. En aquest sistema, per restablir la "
              u"contrasenya cal esborrar el fitxer d'accés de Vardel:\n"_s +
                  QDir::toNativeSeparators(fitxer_acces_vardel()));
    EXPECT_TRUE(existeix_contrasenya_vardel());
    entorn.windows = true;

    a->es_admin = true;
    caixes.respondre_sempre(false);
    a->_login_win->reset();
    EXPECT_EQ(caixes.vistes().back().titol, u"Vardel - Restablir contrasenya"_s);
    EXPECT_EQ(caixes.vistes().back().text,
              u"Això elimina NOMÉS la clau d'accés de Vardel.\nNo toca Windows ni cap dada.\n\nContinuar?"_s);
    EXPECT_TRUE(existeix_contrasenya_vardel());

    caixes.respondre_sempre(true);
    a->_login_win->reset();
    ASSERT_TRUE(
        esperar_que([&] { return a->_login_win != nullptr && a->_login_win->primera_entrada(); }, 5000));
    EXPECT_FALSE(existeix_contrasenya_vardel());
    EXPECT_FALSE(comprovar_contrasenya_vardel(u"vella"_s));
}

// A full data disk leaves no room for the reset's lock file: the reset, which needs none, is
// made. One that cannot be made says why after the sentence that says it failed.
TEST_F(Arrencada, ElRestablimentAmbElDiscPleEsFaIUnDeFallitDiuPerQue) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u"vella"_s).error);
    auto a = app();
    al_login(*a);
    a->es_admin = true;
    caixes.respondre_sempre(true);
    {
        proves::TornOcupat altra(fitxer_acces_vardel());
        a->_login_win->reset();
        ASSERT_TRUE(esperar_que([&] { return !a->_login_win->ocupada(); }, 5000));
    }
    ASSERT_EQ(caixes.vistes().back().tipus, TipusDialeg::Error);
    EXPECT_EQ(caixes.vistes().back().text,
              u"No s'ha pogut restablir la contrasenya.\nUna altra finestra o un altre Vardel obert està desant %1 i "
              u"no l'ha deixat lliure en 1 segon. No s'ha canviat res: torna-ho a provar d'aquí a un moment."_s.arg(
                  QDir::toNativeSeparators(fitxer_acces_vardel())));
    EXPECT_TRUE(existeix_contrasenya_vardel());

    const proves::DiscPle ple(proves::TEXTOS_DISC_PLE[1]);
    a->_login_win->reset();
    ASSERT_TRUE(
        esperar_que([&] { return a->_login_win != nullptr && a->_login_win->primera_entrada(); }, 5000));
    EXPECT_FALSE(existeix_contrasenya_vardel());
}

TEST_F(Arrencada, ComiatIPortesDeSortida) {
    auto a = app();
    ASSERT_NO_FATAL_FAILURE(a_la_principal(*a));
    a->mostrar_pantalla_final();
    EXPECT_EQ(a->estat(), EstatVardel::Comiat);
    EXPECT_FALSE(a->isVisible());
    ASSERT_NE(a->_final_win, nullptr);
    EXPECT_EQ(a->_final_win->windowTitle(), u"Lurvia Vardel - Comiat"_s);
    // Without the pictures the button still stands, on the window itself.
    EXPECT_FALSE(a->_final_win->te_imatge());
    auto* tancar = a->_final_win->findChild<QPushButton*>();
    ASSERT_NE(tancar, nullptr);
    EXPECT_EQ(tancar->text(), u"TANCAR"_s);
    tancar->click();
    EXPECT_EQ(a->estat(), EstatVardel::Acabat);
}

TEST_F(Arrencada, AmbLesImatgesLaPresentacioILaFinestraDeComiatLesMostren) {
    copiar_imatges();
    ASSERT_FALSE(guardar_contrasenya_vardel(u"k"_s).error);
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_NE(a->_presentacio_win, nullptr);
    EXPECT_TRUE(a->_presentacio_win->te_imatge());
    a->_anar_al_login();
    escriure_i_entrar(*a->_login_win, u"k"_s);
    ASSERT_TRUE(esperar_que([&] { return a->estat() == EstatVardel::Principal; }));
    a->mostrar_pantalla_final();
    ASSERT_NE(a->_final_win, nullptr);
    EXPECT_TRUE(a->_final_win->te_imatge());
    // The offscreen screen is smaller than 1500 x 850: the small picture.
    EXPECT_EQ(a->_final_win->area_imatge().width(), std::min(1100, a->_final_win->width()));
}

TEST_F(Arrencada, LaCreuDeLaFinestraPrincipalAcabaSenseComiat) {
    auto a = app();
    ASSERT_NO_FATAL_FAILURE(a_la_principal(*a));
    a->close();
    EXPECT_EQ(a->estat(), EstatVardel::Acabat);
    EXPECT_EQ(a->_final_win, nullptr);
}

TEST_F(Arrencada, SortirDeLaPresentacioIDelLoginAcaba) {
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_NE(a->_presentacio_win, nullptr);
    a->_presentacio_win->close();
    EXPECT_EQ(a->estat(), EstatVardel::Acabat);

    auto b = app();
    al_login(*b);
    b->_login_win->boto_sortir->click();
    EXPECT_EQ(b->estat(), EstatVardel::Acabat);
}

// The shortcut of `tecla` on a window, triggered as the key would.
bool premer(QWidget* finestra, Qt::Key tecla) {
    for (QShortcut* s : finestra->findChildren<QShortcut*>()) {
        if (s->key() == QKeySequence(tecla)) {
            Q_EMIT s->activated();
            return true;
        }
    }
    return false;
}

TEST_F(Arrencada, TeclesDeLaPresentacioIDelComiat) {
    ASSERT_FALSE(guardar_contrasenya_vardel(u"k"_s).error);
    auto a = app();
    a->_preparar_arrencada_vardel();
    ASSERT_TRUE(premer(a->_presentacio_win, Qt::Key_Return));
    EXPECT_EQ(a->estat(), EstatVardel::Login);
    ASSERT_TRUE(premer(a->_login_win, Qt::Key_Return));
    EXPECT_EQ(a->_login_win->lbl_estat->text(), u"Escriu una contrasenya."_s);
    a->_login_win->camp_contrasenya->setText(u"k"_s);
    ASSERT_TRUE(premer(a->_login_win, Qt::Key_Return));
    ASSERT_TRUE(esperar_que([&] { return a->estat() == EstatVardel::Principal; }));
    a->mostrar_pantalla_final();
    ASSERT_TRUE(premer(a->_final_win, Qt::Key_Escape));
    EXPECT_EQ(a->estat(), EstatVardel::Acabat);

    auto b = app();
    b->_preparar_arrencada_vardel();
    ASSERT_TRUE(premer(b->_presentacio_win, Qt::Key_Escape));
    EXPECT_EQ(b->estat(), EstatVardel::Acabat);
    auto c = app();
    al_login(*c);
    ASSERT_TRUE(premer(c->_login_win, Qt::Key_Escape));
    EXPECT_EQ(c->estat(), EstatVardel::Acabat);
}

TEST_F(Arrencada, ReobrirComAdministradorDesDeLaBarra) {
    auto a = app();
    caixes.respondre_sempre(false);
    a->reobrir_com_admin();
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].titol, u"Vardel - Reobrir com administrador"_s);
    EXPECT_EQ(caixes.vistes()[0].text,
              u"Windows mostrarà la finestra de Control de comptes d'usuari (UAC).\n\nVardel es tancarà i es "
              u"tornarà a "
              u"obrir amb permisos d'administrador.\nNo es modificarà ni s'esborrarà res.\n\nContinuar?"_s);
    EXPECT_TRUE(shell.crides.empty());

    caixes.respondre_sempre(true);
    shell.codi = 5;
    a->reobrir_com_admin();
    EXPECT_EQ(caixes.vistes().back().tipus, TipusDialeg::Error);
    EXPECT_EQ(caixes.vistes().back().text,
              u"Windows no ha pogut reobrir Vardel com administrador o s'ha cancel·lat l'autorització."_s);
    EXPECT_NE(a->estat(), EstatVardel::Acabat);

    shell.codi = 42;
    a->reobrir_com_admin();
    EXPECT_EQ(a->estat(), EstatVardel::Acabat);

    a->es_admin = true;
    a->reobrir_com_admin();
    EXPECT_EQ(caixes.vistes().back().text, u"Vardel ja està funcionant com administrador."_s);
}

TEST(Comiat, LImatgeSegonsLaPantalla) {
    EXPECT_EQ(imatge_comiat_vardel({1440, 900}), u"vardel_final_small.png"_s);
    EXPECT_EQ(imatge_comiat_vardel({1920, 1080}), u"vardel_final.png"_s);
    EXPECT_EQ(imatge_comiat_vardel({1600, 800}), u"vardel_final_small.png"_s);
    EXPECT_EQ(imatge_comiat_vardel({1500, 850}), u"vardel_final.png"_s);
    EXPECT_EQ(imatge_comiat_vardel(PANTALLA_COMIAT_PER_DEFECTE), u"vardel_final.png"_s);
}

TEST(Comiat, ColLocacioDelsControlsSobreLaImatge) {
    EXPECT_EQ(rectangle_boto_comiat(QRect(100, 50, 1400, 800)),
              QRect(100 + 1271 - 84, 50 + 751 - 25, 168, 51));
    // The strip keeps its 490 x 90 and stays inside the window.
    EXPECT_EQ(rectangle_tira_presentacio({1600, 1000}), QRect(555, 910, 490, 90));
    EXPECT_EQ(rectangle_tira_presentacio({1600, 1200}), QRect(555, 1105, 490, 90));
    EXPECT_EQ(rectangle_tira_presentacio({1600, 900}).bottom(), 899);
    EXPECT_EQ(rectangle_imatge_vardel({1200, 700}, {1600, 900}), QRect(200, 100, 1200, 700));
    EXPECT_EQ(rectangle_imatge_vardel({1200, 700}, {600, 700}).size(), QSize(600, 350));
}

TEST(RecursVardel, ALaCarpetaDeLExecutable) {
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> amb_entorn(entorn);
    const QString ruta = ruta_recurs_vardel({u"assets"_s, u"vardel_entrada.png"_s});
    EXPECT_EQ(ruta, QCoreApplication::applicationDirPath() + u"/assets/vardel_entrada.png"_s);
}

class FinestraPrincipal : public Arrencada {};

TEST_F(FinestraPrincipal, TargetesRapidesIResum) {
    auto a = app();
    EXPECT_EQ(a->windowTitle(), u"Lurvia Vardel - Quelt"_s);
    EXPECT_EQ(a->minimumSize(), QSize(1180, 700));
    EXPECT_EQ(claus_targetes_rapides(),
              (QStringList{u"battery"_s, u"network"_s, u"security"_s, u"time"_s, u"updates"_s, u"bitlocker"_s,
                           u"integrity"_s, u"devices"_s}));
    EXPECT_EQ(a->quick_cards.at(u"time"_s).title->text(), u"HORA / SINCRONITZACIÓ"_s);
    EXPECT_EQ(a->quick_cards.at(u"battery"_s).value->text(), u"—"_s);
    EXPECT_EQ(a->lbl_quick_summary->text(), u"ESTAT VARDEL: comprovant..."_s);

    for (const QString& clau : claus_targetes_rapides())
        a->_pintar_quick_card(clau, u"BÉ"_s, u"d"_s, u"OK"_s);
    a->_actualitzar_resum_quick();
    EXPECT_EQ(a->lbl_quick_summary->text(), u"ESTAT VARDEL: 8 BÉ · 0 VIGILAR · 0 ATENCIÓ"_s);
    EXPECT_EQ(a->lbl_quick_summary->property("vardelNivell").toString(), u"OK"_s);

    a->_pintar_quick_card(u"devices"_s, u"INCOMPLET"_s, u"no s'ha pogut llegir"_s);
    a->_actualitzar_resum_quick();
    EXPECT_EQ(a->lbl_quick_summary->text(), u"ESTAT VARDEL: 7 BÉ · 0 VIGILAR · 0 ATENCIÓ · 1 INCOMPLET"_s);
    EXPECT_EQ(a->lbl_quick_summary->property("vardelNivell").toString(), u"INFO"_s);
    EXPECT_EQ(a->quick_cards.at(u"devices"_s).value->property("vardelNivell").toString(), u"INFO"_s);

    a->_pintar_quick_card(u"network"_s, u"SENSE XARXA"_s, u""_s, u"VIGILAR"_s);
    a->_pintar_quick_card(u"security"_s, u"RISC"_s, u""_s, u"ATENCIO"_s);
    a->_actualitzar_resum_quick();
    EXPECT_EQ(a->lbl_quick_summary->property("vardelNivell").toString(), u"ATENCIO"_s);
    EXPECT_EQ(a->quick_cards.at(u"security"_s).value->text(), u"RISC"_s);

    a->_pintar_quick_card(u"inexistent"_s, u"X"_s, u"Y"_s, u"OK"_s);
    EXPECT_EQ(a->quick_cards.size(), 8u);
}

TEST_F(FinestraPrincipal, UnTextLlargNoEixamplaLaSevaColumna) {
    auto a = app();
    a->_pintar_quick_card(
        u"time"_s, u"VIGILAR"_s,
        u"Desfasament de 3,2 s respecte del servidor time.windows.com i cap altra font d'hora"_s,
        u"VIGILAR"_s);
    VardelApp::pintar_targeta(
        a->sys_card, u"Windows 11 Pro"_s,
        u"10.0.22631 · En marxa 12 d 4 h 31 min · Arrencada ràpida activada i sense reinici"_s);
    a->resize(1360, 840);
    a->show();
    QApplication::processEvents();
    const int quick = a->quick_cards.at(u"battery"_s).box->width();
    for (const auto& [clau, t] : a->quick_cards) EXPECT_NEAR(t.box->width(), quick, 1) << clau.toStdString();
    for (const TargetaPrincipal* t : {&a->ram_card, &a->disc_card, &a->sys_card})
        EXPECT_NEAR(t->box->width(), a->cpu_card.box->width(), 1);
    a->hide();
}

TEST(ResumRapid, PerTaula) {
    using V = std::vector<QString>;
    const V vuit_ok(8, u"OK"_s);
    EXPECT_EQ(resum_targetes_rapides(vuit_ok),
              std::make_pair(u"ESTAT VARDEL: 8 BÉ · 0 VIGILAR · 0 ATENCIÓ"_s, u"OK"_s));
    const V vigilar{u"OK"_s, u"VIGILAR"_s, u"INFO"_s};
    EXPECT_EQ(resum_targetes_rapides(vigilar),
              std::make_pair(u"ESTAT VARDEL: 1 BÉ · 1 VIGILAR · 0 ATENCIÓ · 1 INCOMPLET"_s, u"VIGILAR"_s));
    const V info(8, u"INFO"_s);
    EXPECT_EQ(resum_targetes_rapides(info).first,
              u"ESTAT VARDEL: 0 BÉ · 0 VIGILAR · 0 ATENCIÓ · 8 INCOMPLET"_s);
}

TEST_F(FinestraPrincipal, UnitatsProcessosIPeu) {
    auto a = app();
    a->obrir_analitzador();
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].text, u"Encara no hi ha cap unitat disponible."_s);
    // By name, without a drive, as the quick solutions' bridges call it.
    ASSERT_TRUE(QMetaObject::invokeMethod(a.get(), "obrir_analitzador"));
    ASSERT_EQ(caixes.vistes().size(), 2u);
    EXPECT_EQ(caixes.vistes()[1].text, u"Encara no hi ha cap unitat disponible."_s);

    const double G = 1024.0 * 1024 * 1024;
    a->establir_unitats({{u"C:\\"_s, u"SISTEMA"_s, u"NTFS"_s, u"Windows"_s, 100 * G, 95 * G, 5 * G, 95.0}});
    EXPECT_EQ(a->unitats, QStringList{u"C:\\"_s});
    EXPECT_EQ(a->lbl_unitats->text(), u"1 unitat"_s);
    const auto etiquetes = a->discs_container->findChildren<QLabel*>();
    auto te_text = [&](const QString& text) {
        return std::any_of(etiquetes.begin(), etiquetes.end(), [&](QLabel* l) { return l->text() == text; });
    };
    EXPECT_TRUE(te_text(u"C:\\  ·  SISTEMA"_s));
    EXPECT_TRUE(te_text(u"MOLT PLE"_s));
    EXPECT_TRUE(te_text(u"NTFS · Windows"_s));

    a->establir_unitats({});
    EXPECT_TRUE(a->unitats.isEmpty());
    EXPECT_EQ(a->lbl_unitats->text(), u"0 unitats"_s);
    QApplication::processEvents();
    const auto buides = a->discs_container->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(buides.begin(), buides.end(), [](QLabel* l) {
        return l->text() == u"No s'han trobat unitats accessibles."_s;
    }));

    a->establir_processos(
        {{u"firefox"_s, 42, 512.0 * 1024 * 1024}, {u"Sense nom"_s, 7, 0}, {u"System"_s, 4, std::nullopt}});
    ASSERT_EQ(a->proc_tree->nombre_files(), 3);
    EXPECT_EQ(a->proc_tree->valor(0, u"ram"_s), u"512.0 MB"_s);
    EXPECT_EQ(a->proc_tree->valor(1, u"pid"_s), u"7"_s);
    EXPECT_EQ(a->proc_tree->valor(1, u"ram"_s), u"0.0 B"_s);
    EXPECT_EQ(a->proc_tree->valor(2, u"ram"_s), u"—"_s);
    EXPECT_EQ(a->proc_tree->etiqueta_color(0), u""_s);

    VardelApp::pintar_targeta(a->cpu_card, u"12 %"_s, u"8 processadors lògics"_s);
    EXPECT_EQ(a->cpu_card.value->text(), u"12 %"_s);
    a->establir_pc(u"QUELT"_s);
    a->establir_xarxa(u"No disponible"_s);
    EXPECT_EQ(a->lbl_pc->text(), u"PC: QUELT"_s);
    EXPECT_EQ(a->lbl_xarxa->text(), u"Xarxa: No disponible"_s);
    EXPECT_EQ(a->lbl_actualitzat->text(), u"Sense analitzar"_s);
}

}  // namespace
}  // namespace vardel
