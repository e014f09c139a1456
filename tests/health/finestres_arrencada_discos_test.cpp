#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <deque>
#include <utility>

#include "comu/dialegs.h"
#include "comu/emmascarament.h"
#include "comu/finestra_modul.h"
#include "health/arrencada_windows.h"
#include "health/obridors.h"
#include "plataforma/temperatura_disc.h"
#include "suport/espera.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"
#include "suport/formes_clau.h"
#include "suport/textos_finestra.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;
using proves::acabat;
using proves::esperar_que;

struct Caixa {
    TipusDialeg tipus;
    QString titol;
    QString text;
};

struct Resposta {
    QString titol, text;
    bool vista = false;
};

// Records every message box; answers each question with the next queued answer.
struct Caixes {
    std::vector<Caixa> vistes;
    std::deque<std::pair<bool, std::shared_ptr<Resposta>>> preguntes;
    void respondre(bool si, std::shared_ptr<Resposta> r) { preguntes.emplace_back(si, std::move(r)); }
    SubstitucioDialegs substitucio{[this](const PeticioDialeg& p) {
        if (p.tipus != TipusDialeg::Pregunta) {
            vistes.push_back({p.tipus, p.titol, p.text});
            return false;
        }
        if (preguntes.empty()) {
            ADD_FAILURE() << "pregunta sense resposta: " << p.titol.toStdString();
            return false;
        }
        auto [si, r] = preguntes.front();
        preguntes.pop_front();
        r->titol = p.titol;
        r->text = p.text;
        r->vista = true;
        return si;
    }};
};

FinestraModul* finestra_titulada(const QString& titol) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == titol && w->isVisible()) {
            if (auto* f = qobject_cast<FinestraModul*>(w)) return f;
        }
    }
    return nullptr;
}

QPushButton* boto(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

// The restore window "Restaurar desactivats" opens from `f`, once it has come up; null when it
// did not.
QWidget* obrir_restauracio(FinestraModul* f) {
    const auto trobar = [] {
        QWidget* trobada = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowTitle() == u"Vardel - Restaurar arrencada"_s) trobada = w;
        }
        return trobada;
    };
    boto(f, u"Restaurar desactivats"_s)->click();
    QWidget* rest = nullptr;
    esperar_que([&] { return (rest = trobar()) != nullptr; });
    return rest;
}

int fila_amb(const TaulaVardel* t, const QString& id, const QString& valor) {
    for (int i = 0; i < t->nombre_files(); ++i) {
        if (t->valor(i, id) == valor) return i;
    }
    return -1;
}

class FinestraArrencada : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        entorn.variables = {{"APPDATA", tmp.filePath(u"Roaming"_s).toStdString()},
                            {"PROGRAMDATA", tmp.filePath(u"ProgramData"_s).toStdString()},
                            {"LOCALAPPDATA", tmp.filePath(u"Local"_s).toStdString()},
                            {"USERNAME", "tobwe"},
                            {"USERDOMAIN", "DESKTOP-7AAMJLF"}};
        startup = tmp.filePath(u"Roaming/Microsoft/Windows/Start Menu/Programs/Startup"_s);
        ASSERT_TRUE(QDir().mkpath(startup));
        // Windows lists the Discord shortcut while it is in the folder.
        processos.respondre = [this](const plataforma::PeticioProces&) {
            std::string text = proves::fixture(u"health/arrencada_en.json"_s);
            if (!proves::hi_es(startup + u"/Discord.lnk"_s)) {
                const auto i = text.find("{\"Name\":\"Discord\"");
                const auto f = text.find('}', i);
                text.erase(i, f - i + 2);
            }
            return fallar ? acabat(1, "", "Acceso denegado.") : acabat(0, text);
        };
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        esperar_que([] { return QApplication::topLevelWidgets().isEmpty(); }, 2000);
    }

    FinestraModul* obrir() {
        veure_arrencada_windows(nullptr);
        FinestraModul* f = finestra_titulada(u"Vardel - Arrencada de Windows"_s);
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            EXPECT_TRUE(esperar_que([f] { return !f->ocupat(); }));
        }
        return f;
    }

    QTemporaryDir tmp;
    QString startup;
    bool fallar = false;
    proves::EntornFals entorn;
    proves::ProcessosFals processos;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
    Caixes caixes;
};

TEST_F(FinestraArrencada, ClassificacioIProteccions) {
    FinestraModul* f = obrir();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"7 entrades detectades · MANTENIR: 2 · OPCIONAL: 1 · REVISAR: 4"_s);
    TaulaVardel* t = f->taula();
    EXPECT_EQ(t->identificadors(),
              (QStringList{u"criteri"_s, u"tipus"_s, u"origen"_s, u"nom"_s, u"usuari"_s, u"ordre"_s}));
    ASSERT_EQ(t->nombre_files(), 7);
    EXPECT_FALSE(f->boto_detall()->isVisible());
    const int realtek = fila_amb(t, u"nom"_s, u"RTHDVCPL"_s);
    ASSERT_GE(realtek, 0);
    EXPECT_EQ(t->valor(realtek, u"criteri"_s), u"MANTENIR"_s);
    // Rows are coloured by the startup table's rule: REVISAR orange, MANTENIR plain.
    EXPECT_EQ(t->etiqueta_color(fila_amb(t, u"nom"_s, u"Bluetooth"_s)), u"vardel_watch"_s);
    EXPECT_EQ(t->etiqueta_color(realtek), QString());

    // Nothing selected.
    boto(f, u"Desactivar entrada"_s)->click();
    ASSERT_EQ(caixes.vistes.size(), 1u);
    EXPECT_EQ(caixes.vistes[0].text, u"Selecciona primer una entrada d'arrencada."_s);

    // MANTENIR: the protection warning and nothing else.
    t->seleccionar_fila(realtek);
    EXPECT_TRUE(f->etiqueta_seleccio()->text().startsWith(
        u"RTHDVCPL · MANTENIR · Controlador / maquinari · Registre Run · "_s));
    boto(f, u"Desactivar entrada"_s)->click();
    ASSERT_EQ(caixes.vistes.size(), 2u);
    EXPECT_EQ(caixes.vistes[1].titol, u"Vardel - Protecció"_s);
    EXPECT_EQ(
        caixes.vistes[1].text,
        u"Aquesta entrada està marcada MANTENIR.\n\nVardel no permet desactivar-la des d'aquesta pantalla."_s);

    // A registry entry never reaches the engine: the settings question, and "No" changes nothing.
    t->seleccionar_fila(fila_amb(t, u"nom"_s, u"OneDrive"_s));
    auto r = std::make_shared<Resposta>();
    caixes.respondre(false, r);
    boto(f, u"Desactivar entrada"_s)->click();
    EXPECT_TRUE(r->vista);
    EXPECT_EQ(r->titol, u"Vardel - Registre només lectura"_s);
    EXPECT_TRUE(r->text.startsWith(
        u"Aquesta entrada d'arrencada està guardada al Registre de Windows.\n\nNORMA VARDEL:"_s));
    EXPECT_EQ(caixes.vistes.size(), 2u);
    EXPECT_FALSE(proves::hi_es(tmp.filePath(u"Local/LurviaVardel/arrencada_desactivada.json"_s)));
}

TEST_F(FinestraArrencada, DesactivarIRestaurar) {
    QFile fitxer(startup + u"/Discord.lnk"_s);
    ASSERT_TRUE(fitxer.open(QIODevice::WriteOnly));
    fitxer.write("lnk");
    fitxer.close();
    FinestraModul* f = obrir();
    ASSERT_NE(f, nullptr);
    TaulaVardel* t = f->taula();
    const int discord = fila_amb(t, u"nom"_s, u"Discord"_s);
    ASSERT_GE(discord, 0);
    t->seleccionar_fila(discord);

    // Declining changes nothing.
    auto r = std::make_shared<Resposta>();
    caixes.respondre(false, r);
    boto(f, u"Desactivar entrada"_s)->click();
    EXPECT_EQ(r->titol, u"Vardel - Desactivar arrencada"_s);
    EXPECT_TRUE(r->text.startsWith(
        u"Vols DESACTIVAR aquesta entrada d'arrencada?\n\nNOM:\nDiscord\n\nCRITERI VARDEL:\nOPCIONAL\n\n"
        "TIPUS:\nAplicació\n\nORIGEN:\nCarpeta Arrencada\n\nUBICACIÓ:\nStartup\n\nORDRE:\n"_s))
        << r->text.toStdString();
    EXPECT_TRUE(r->text.endsWith(
        u"\n\nVardel guardarà una còpia exacta abans de fer el canvi.\nDesprés la podràs restaurar des "
        "de «Restaurar desactivats»."_s));
    EXPECT_TRUE(proves::hi_es(startup + u"/Discord.lnk"_s));

    caixes.respondre(true, r);
    boto(f, u"Desactivar entrada"_s)->click();
    ASSERT_TRUE(esperar_que([&] { return !caixes.vistes.empty(); }));
    EXPECT_EQ(caixes.vistes[0].titol, u"Vardel - Arrencada Windows"_s);
    EXPECT_EQ(caixes.vistes[0].text,
              u"Entrada desactivada.\n\nLa còpia de seguretat ha quedat guardada i es pot restaurar."_s);
    EXPECT_FALSE(proves::hi_es(startup + u"/Discord.lnk"_s));
    // Read again: Windows no longer lists it.
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat() && f->taula()->nombre_files() == 7; }));
    EXPECT_EQ(fila_amb(f->taula(), u"nom"_s, u"Discord"_s), -1);

    QWidget* rest = obrir_restauracio(f);
    ASSERT_NE(rest, nullptr);
    auto* taula = rest->findChild<TaulaVardel*>(u"taula_restaurar"_s);
    ASSERT_NE(taula, nullptr);
    ASSERT_EQ(taula->nombre_files(), 1);
    EXPECT_EQ(taula->valor(0, u"nom"_s), u"Discord"_s);
    EXPECT_EQ(taula->valor(0, u"ubicacio"_s), u"Startup"_s);
    bool subtitol = false;
    for (QLabel* l : rest->findChildren<QLabel*>())
        subtitol |= l->text() == u"1 entrades desactivades per Vardel."_s;
    EXPECT_TRUE(subtitol);
    taula->seleccionar_fila(0);
    QPointer<QWidget> prest(rest);
    caixes.respondre(true, r);
    boto(rest, u"Restaurar seleccionada"_s)->click();
    EXPECT_EQ(r->titol, u"Vardel - Restaurar arrencada"_s);
    EXPECT_EQ(
        r->text,
        u"Vols RESTAURAR aquesta entrada?\n\nDiscord\n\nVardel intentarà tornar-la exactament al seu lloc original."_s);
    ASSERT_TRUE(esperar_que([&] { return caixes.vistes.size() == 2; }));
    EXPECT_EQ(caixes.vistes[1].titol, u"Vardel - Restaurar"_s);
    EXPECT_EQ(caixes.vistes[1].text, u"Entrada restaurada correctament."_s);
    EXPECT_TRUE(proves::hi_es(startup + u"/Discord.lnk"_s));
    EXPECT_TRUE(esperar_que([&] { return prest.isNull(); }));
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat() && f->taula()->nombre_files() == 8; }));

    // Nothing left to restore.
    rest = obrir_restauracio(f);
    ASSERT_NE(rest, nullptr);
    EXPECT_FALSE(boto(rest, u"Restaurar seleccionada"_s)->isEnabled());
}

// A disable killed after its move, and the shortcut made anew in the Startup folder by its
// program before the window was opened: the entry the user disabled is still there to restore.
TEST_F(FinestraArrencada, UnaDesactivacioMortaAmbLEntradaRefetaEsPotRestaurar) {
    const QString id = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;
    const QString desactivades = tmp.filePath(u"Local/LurviaVardel/startup_disabled"_s);
    ASSERT_TRUE(QDir().mkpath(desactivades));
    for (const auto& [ruta, dades] : {std::pair(desactivades + u'/' + id + u".lnk"_s, QByteArray("lnk")),
                                      std::pair(startup + u"/Discord.lnk"_s, QByteArray("lnk nou"))}) {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dades);
    }
    BackupArrencada b;
    b.id = id;
    b.timestamp = u"2026-03-04 09:05:07"_s;
    b.name = u"Discord"_s;
    b.command = u"Discord.lnk"_s;
    b.location = u"Startup"_s;
    b.user = u"DESKTOP-7AAMJLF\\tobwe"_s;
    b.kind = u"startup_file"_s;
    b.original_path = QDir::toNativeSeparators(startup + u"/Discord.lnk"_s);
    b.disabled_path = QDir::toNativeSeparators(desactivades + u'/' + id + u".lnk"_s);
    // A pid no process has (Windows pids are multiples of four).
    b.pendent = MovimentPendent{MOVIMENT_DESACTIVAR, 999999999, b.timestamp};
    guardar_backup_arrencada({b});

    FinestraModul* f = obrir();
    ASSERT_NE(f, nullptr);
    QWidget* rest = obrir_restauracio(f);
    ASSERT_NE(rest, nullptr);
    auto* taula = rest->findChild<TaulaVardel*>(u"taula_restaurar"_s);
    ASSERT_NE(taula, nullptr);
    ASSERT_EQ(taula->nombre_files(), 1);
    EXPECT_EQ(taula->valor(0, u"nom"_s), u"Discord"_s);
    // Neither file was touched.
    EXPECT_TRUE(proves::hi_es(desactivades + u'/' + id + u".lnk"_s));
    QFile nou(startup + u"/Discord.lnk"_s);
    ASSERT_TRUE(nou.open(QIODevice::ReadOnly));
    EXPECT_EQ(nou.readAll(), QByteArray("lnk nou"));
    const auto desat = carregar_backup_arrencada();
    ASSERT_EQ(desat.size(), 1u);
    EXPECT_TRUE(desat[0].active);
    EXPECT_FALSE(desat[0].pendent);
}

// An all-users entry whose record and copy are in the user's data folder: listed, said why, and
// never asked about nor restored.
TEST_F(FinestraArrencada, UnaEntradaDeTotsElsUsuarisDeLaCarpetaDeLUsuariEsMostraIDiuPerQue) {
    entorn.administrador = true;
    entorn.usuari = tmp.path().toStdString();
    const QString id = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;
    const QString desactivades = tmp.filePath(u"Local/LurviaVardel/startup_disabled"_s);
    const QString comuna = tmp.filePath(u"ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp"_s);
    ASSERT_TRUE(QDir().mkpath(desactivades));
    ASSERT_TRUE(QDir().mkpath(comuna));
    {
        QFile f(desactivades + u'/' + id + u".bat"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("del programa de l'usuari");
    }
    BackupArrencada b;
    b.id = id;
    b.timestamp = u"2026-03-04 09:05:07"_s;
    b.active = true;
    b.name = u"Actualitzador"_s;
    b.location = u"Common Startup"_s;
    b.origin = ORIGEN_COMMON_STARTUP;
    b.kind = u"startup_file"_s;
    b.original_path = QDir::toNativeSeparators(comuna + u"/Actualitzador.bat"_s);
    b.disabled_path = QDir::toNativeSeparators(desactivades + u'/' + id + u".bat"_s);
    guardar_backup_arrencada({b});

    FinestraModul* f = obrir();
    ASSERT_NE(f, nullptr);
    QWidget* rest = obrir_restauracio(f);
    ASSERT_NE(rest, nullptr);
    auto* taula = rest->findChild<TaulaVardel*>(u"taula_restaurar"_s);
    ASSERT_NE(taula, nullptr);
    ASSERT_EQ(taula->nombre_files(), 1);
    bool explicat = false;
    for (QLabel* l : rest->findChildren<QLabel*>())
        explicat = explicat || l->text().contains(u"1 són de tots els usuaris"_s);
    EXPECT_TRUE(explicat);
    taula->seleccionar_fila(0);
    boto(rest, u"Restaurar seleccionada"_s)->click();
    ASSERT_FALSE(caixes.vistes.empty());
    EXPECT_EQ(caixes.vistes.back().tipus, TipusDialeg::Avis);
    EXPECT_TRUE(caixes.vistes.back().text.contains(u"és de tots els usuaris de l'ordinador"_s))
        << caixes.vistes.back().text.toStdString();
    EXPECT_FALSE(proves::hi_es(comuna + u"/Actualitzador.bat"_s));
    EXPECT_TRUE(carregar_backup_arrencada().at(0).active);
}

TEST_F(FinestraArrencada, OrigenAltresNoEsDesactiva) {
    processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(
            0,
            R"({"Entries":[{"Name":"Shell","Command":"explorer.exe","Location":"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon","User":"Public"}],"Error":null})");
    };
    FinestraModul* f = obrir();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->taula()->nombre_files(), 1);
    EXPECT_EQ(f->taula()->valor(0, u"origen"_s), u"Altres"_s);
    f->taula()->seleccionar_fila(0);
    boto(f, u"Desactivar entrada"_s)->click();
    ASSERT_EQ(caixes.vistes.size(), 1u);
    EXPECT_EQ(caixes.vistes[0].titol, u"Vardel"_s);
    EXPECT_EQ(caixes.vistes[0].text,
              u"Aquest origen encara no està suportat per a desactivació segura.\n\nNo es farà cap canvi."_s);
    EXPECT_FALSE(proves::hi_es(tmp.filePath(u"Local/LurviaVardel/arrencada_desactivada.json"_s)));
}

TEST_F(FinestraArrencada, ErrorDeLectura) {
    fallar = true;
    FinestraModul* f = obrir();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"No s'ha pogut llegir l'arrencada. · Acceso denegado."_s);
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    ASSERT_EQ(caixes.vistes.size(), 1u);
    EXPECT_EQ(caixes.vistes[0].tipus, TipusDialeg::Error);
    EXPECT_EQ(caixes.vistes[0].titol, u"Vardel - Arrencada Windows"_s);
    EXPECT_EQ(caixes.vistes[0].text, u"Acceso denegado."_s);
    EXPECT_TRUE(f->boto_actualitzar()->isEnabled());
}

// A startup entry that unlocks a data drive carries its recovery password in its command: the
// table, its tooltips, the selection line and the question before disabling it show none of it.
TEST_F(FinestraArrencada, UnaOrdreQueDesbloquejaNoMostraLaClau) {
    processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(0, proves::fixture(u"health/arrencada_desbloqueig.json"_s));
    };
    FinestraModul* f = obrir();
    ASSERT_NE(f, nullptr);
    TaulaVardel* t = f->taula();
    ASSERT_EQ(t->nombre_files(), 2);
    const int d = fila_amb(t, u"nom"_s, u"Desbloqueja D"_s);
    ASSERT_GE(d, 0);
    EXPECT_EQ(t->valor(d, u"ordre"_s),
              u"C:\\Windows\\System32\\manage-bde.exe -unlock D: -rp "_s + CLAU_OCULTA);
    for (int i = 0; i < t->nombre_files(); ++i) t->seleccionar_fila(i);
    t->seleccionar_fila(d);
    auto r = std::make_shared<Resposta>();
    caixes.respondre(false, r);
    boto(f, u"Desactivar entrada"_s)->click();
    ASSERT_TRUE(r->vista);
    EXPECT_TRUE(
        r->text.contains(u"ORDRE:\nC:\\Windows\\System32\\manage-bde.exe -unlock D: -rp "_s + CLAU_OCULTA))
        << r->text.toStdString();
    QStringList textos = proves::textos_mostrats(f);
    textos << r->titol << r->text;
    for (const Caixa& c : caixes.vistes) textos << c.titol << c.text;
    EXPECT_EQ(proves::textos_amb_grups(textos), QStringList());
}

// Windows' failure may quote the password, in the envelope or in PowerShell's error stream: the
// status line and the error box say what failed without it, in words rather than XML.
TEST_F(FinestraArrencada, UnaFalladaQueCitaLaClauNoLaMostra) {
    const QString grups_xml = proves::CLAU_PROVA.split(u'-').join(u"&#x2D;"_s);
    const std::vector<std::pair<const char*, plataforma::ResultatProces>> casos = {
        {"error del sobre",
         acabat(0, R"({"Entries":[],"Error":"Access denied while running manage-bde -unlock D: -rp )" +
                       proves::CLAU_PROVA.toStdString() + R"(."})")},
        {"flux d'error CLIXML",
         acabat(1, "",
                proves::flux_error_clixml(
                    {u"Get-CimInstance : Unlock-BitLocker -RecoveryPassword "_s + grups_xml,
                     u"At line:1 char:1"_s})
                    .toStdString())},
    };
    for (const auto& [nom, resposta] : casos) {
        SCOPED_TRACE(nom);
        caixes.vistes.clear();
        processos.respondre = [resposta](const plataforma::PeticioProces&) { return resposta; };
        FinestraModul* f = obrir();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(caixes.vistes.size(), 1u);
        EXPECT_EQ(caixes.vistes[0].tipus, TipusDialeg::Error);
        QStringList textos = proves::textos_mostrats(f);
        textos << caixes.vistes[0].titol << caixes.vistes[0].text;
        EXPECT_EQ(proves::textos_amb_grups(textos), QStringList());
        EXPECT_TRUE(caixes.vistes[0].text.contains(CLAU_OCULTA)) << caixes.vistes[0].text.toStdString();
        EXPECT_FALSE(caixes.vistes[0].text.contains(u"<Objs"_s) ||
                     caixes.vistes[0].text.contains(u"_x000D_"_s))
            << caixes.vistes[0].text.toStdString();
        EXPECT_TRUE(f->etiqueta_estat()->text().startsWith(u"No s'ha pogut llegir l'arrencada. · "_s));
        QPointer<FinestraModul> pf(f);
        f->close();
        ASSERT_TRUE(esperar_que([&] { return pf.isNull(); }));
    }
}

// The restore window lists what Vardel kept of each entry as Windows named it: a shortcut named
// after the command it runs shows none of its password, in the table or the question.
TEST_F(FinestraArrencada, LaRestauracioNoMostraCapClau) {
    BackupArrencada b;
    b.id = u"20261215080003_1"_s;
    b.timestamp = u"2026-12-15 08:00:03"_s;
    b.active = true;
    b.name = u"manage-bde -unlock D -rp "_s + proves::CLAU_PROVA;
    b.command = u"C:\\Windows\\System32\\manage-bde.exe -unlock D: -rp "_s + proves::CLAU_PROVA;
    b.location = u"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s;
    b.user = u"Public"_s;
    b.type = u"Aplicació"_s;
    b.criterion = CRITERI_REVISAR;
    b.origin = ORIGEN_REGISTRE_RUN;
    b.kind = u"registry"_s;
    guardar_backup_arrencada({b});
    FinestraModul* f = obrir();
    ASSERT_NE(f, nullptr);
    QWidget* rest = obrir_restauracio(f);
    ASSERT_NE(rest, nullptr);
    auto* taula = rest->findChild<TaulaVardel*>(u"taula_restaurar"_s);
    ASSERT_NE(taula, nullptr);
    ASSERT_EQ(taula->nombre_files(), 1);
    EXPECT_EQ(taula->valor(0, u"nom"_s), u"manage-bde -unlock D -rp "_s + CLAU_OCULTA);
    taula->seleccionar_fila(0);
    auto r = std::make_shared<Resposta>();
    caixes.respondre(false, r);
    boto(rest, u"Restaurar seleccionada"_s)->click();
    ASSERT_TRUE(r->vista);
    QStringList textos = proves::textos_mostrats(rest);
    textos << r->titol << r->text;
    EXPECT_EQ(proves::textos_amb_grups(textos), QStringList());
}

class TemperaturaFixa : public plataforma::TemperaturaDisc {
public:
    plataforma::ConsultaTemperaturaDisc consultar(unsigned n, std::chrono::milliseconds) const override {
        plataforma::ConsultaTemperaturaDisc r;
        if (n != 1) {
            r.estat = plataforma::ConsultaTemperaturaDisc::Estat::NoSuportat;
            r.codi = 50;
            return r;
        }
        r.estat = plataforma::ConsultaTemperaturaDisc::Estat::Respost;
        r.dades.assign(40, 0);
        r.dades[8] = 70;   // critical
        r.dades[10] = 60;  // warning
        r.dades[12] = 1;
        r.dades[26] = 55;
        return r;
    }
};

TEST(FinestraSalutDiscos, DiscsIJudici) {
    proves::EntornFals entorn;
    proves::ProcessosFals processos;
    TemperaturaFixa temperatura;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
    plataforma::Substitucio<plataforma::TemperaturaDisc> s3{temperatura};
    Caixes caixes;
    bool fallar = false;
    processos.respondre = [&](const plataforma::PeticioProces&) {
        return fallar ? proves::temps_esgotat()
                      : acabat(0, proves::fixture(u"health/salut_discos_es.json"_s));
    };
    veure_salut_discos(nullptr);
    FinestraModul* f = finestra_titulada(u"Vardel - Salut dels discos"_s);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), u"2 discos físics detectats · BÉ: 2 · VIGILAR: 0 · REVISAR: 0"_s);
    TaulaVardel* t = f->taula();
    ASSERT_EQ(t->nombre_files(), 2);
    EXPECT_EQ(t->identificadors().size(), 15);
    // The HDD (disk 1): the direct reading, 55 °C, is below the drive's own warning of 60 °C.
    const int hdd = fila_amb(t, u"nom"_s, u"ST1000LM035-1RK172"_s);
    ASSERT_GE(hdd, 0);
    EXPECT_EQ(t->valor(hdd, u"temp"_s), u"55 °C"_s);
    EXPECT_EQ(t->valor(hdd, u"font_temp"_s), u"Consulta directa Windows"_s);
    EXPECT_EQ(t->valor(hdd, u"avis_temp"_s), u"60 °C"_s);
    EXPECT_EQ(t->valor(hdd, u"critic_temp"_s), u"70 °C"_s);
    EXPECT_EQ(t->valor(hdd, u"errors_r"_s), u"0"_s);
    EXPECT_EQ(t->valor(hdd, u"errors_w"_s), u"—"_s);
    EXPECT_EQ(t->valor(hdd, u"hores"_s), u"13460"_s);
    EXPECT_EQ(t->valor(hdd, u"mida"_s), u"931.5 GB"_s);
    EXPECT_EQ(t->valor(hdd, u"criteri"_s), u"BÉ"_s);
    const int nvme = fila_amb(t, u"nom"_s, u"ADATA SX6000LNP"_s);
    EXPECT_EQ(t->valor(nvme, u"temp"_s), u"42 °C"_s);
    EXPECT_EQ(t->valor(nvme, u"font_temp"_s), u"Comptador Windows"_s);
    EXPECT_EQ(t->valor(nvme, u"avis_temp"_s), u"—"_s);
    EXPECT_EQ(t->valor(nvme, u"criteri"_s), u"BÉ"_s);
    t->seleccionar_fila(nvme);
    EXPECT_EQ(f->etiqueta_seleccio()->text(),
              u"ADATA SX6000LNP · BÉ · Windows informa que el disc està saludable. La temperatura es mostra, "
              u"però no s'usa "
              "sola per generar alarma perquè no tenim els llindars del dispositiu. · Temp: Comptador "
              "Windows · Consulta "
              "directa no suportada. WinError 50."_s);
    EXPECT_TRUE(caixes.vistes.empty());

    fallar = true;
    f->actualitzar();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"No s'ha pogut llegir la salut dels discos. · Windows ha trigat massa a respondre."_s);
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    ASSERT_EQ(caixes.vistes.size(), 1u);
    EXPECT_EQ(caixes.vistes[0].titol, u"Vardel - Salut discos"_s);
    EXPECT_EQ(caixes.vistes[0].text, u"Windows ha trigat massa a respondre."_s);
    f->close();
    esperar_que([] { return QApplication::topLevelWidgets().isEmpty(); }, 2000);
}

}  // namespace
}  // namespace vardel
