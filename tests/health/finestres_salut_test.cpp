#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "comu/finestra_modul.h"
#include "health/actualitzacions_finestra.h"
#include "health/obridors.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport_salut.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

// Windows with fake data: PowerShell, the console tools and the registry answer from
// fixtures; no box is shown.
struct Entorn {
    EntornFals entorn;
    ProcessosFals processos;
    RellotgeFix rellotge;
    RegistreFals registre;
    UnitatsFalses unitats;
    ShellFals shell;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
    SubstitucioRellotge s3{rellotge};
    plataforma::Substitucio<plataforma::Registre> s4{registre};
    plataforma::Substitucio<plataforma::Unitats> s5{unitats};
    plataforma::Substitucio<plataforma::Shell> s6{shell};
    DialegsGuionats caixes;
    std::string historial = fixture(QStringLiteral("health/historial_wu.json"));
    std::string punts = fixture(QStringLiteral("health/punts_restauracio.json"));

    Entorn() {
        entorn.administrador = true;
        entorn.variables["SystemDrive"] = "C:";
        processos.respondre = [this](const plataforma::PeticioProces& p) {
            if (es_powershell(p)) {
                const std::string s = script_de(p);
                if (s.find("Get-ComputerRestorePoint") != std::string::npos) return acabat(0, punts);
                if (s.find("Microsoft.Update.Session") != std::string::npos) return acabat(0, historial);
                return acabat(0, fixture(QStringLiteral("health/metadades_fitxer.json")));
            }
            if (es_eina(p, "tasklist.exe"))
                return acabat(0, fixture(QStringLiteral("health/tasklist_m.csv")));
            if (es_eina(p, "fsutil.exe"))
                return acabat(0, fixture(QStringLiteral("comu/fsutil_diskfree_en.txt")));
            return acabat(0, fixture(QStringLiteral("comu/vssadmin_shadowstorage_en.txt")));
        };
    }
};

template <class T = QWidget>
T* finestra(const QString& titol) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == titol && w->isVisible()) {
            if (auto* t = dynamic_cast<T*>(w)) return t;
        }
    }
    return nullptr;
}

int quantes(const QString& titol) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->windowTitle() == titol && w->isVisible();
    return n;
}

QPushButton* boto(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

QString text_de(QWidget* w) {
    const auto textos = w->findChildren<QPlainTextEdit*>();
    return textos.isEmpty() ? QString() : textos.front()->toPlainText();
}

void tancar(QWidget* w) {
    QPointer<QWidget> p(w);
    if (p) p->close();
    ASSERT_TRUE(esperar_que([&] { return p.isNull(); }));
}

FinestraModul* obrir_i_esperar(const std::function<void()>& obrir, const QString& titol) {
    obrir();
    FinestraModul* f = finestra<FinestraModul>(titol);
    if (f == nullptr) return nullptr;
    QPointer<FinestraModul> p(f);
    if (!esperar_que([&] { return p && !p->ocupat(); })) return nullptr;
    return f;
}

}  // namespace

TEST(FinestraRestauracio, CartesTaulaIDetall) {
    Entorn e;
    FinestraModul* f = obrir_i_esperar([] { obrir_restauracio_windows(nullptr); },
                                       QStringLiteral("Vardel - Restauració del sistema"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · 4 punt(s) de restauració."));
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("4"));
    EXPECT_EQ(f->targeta(0)->detall()->text(), QStringLiteral("punts locals llegits"));
    EXPECT_EQ(f->targeta(1)->valor()->text(), QStringLiteral("07/12/2026"));
    EXPECT_EQ(f->targeta(1)->detall()->text(), QStringLiteral("fa 7 dies · Installed PowerShell 6-x64"));
    EXPECT_EQ(f->targeta(2)->detall()->text(), QStringLiteral("espai VSS ocupat"));
    ASSERT_EQ(f->taula()->nombre_files(), 4);
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("data")), QStringLiteral("2026-12-07 12:56:45"));
    EXPECT_EQ(f->taula()->valor(1, QStringLiteral("descripcio")), QStringLiteral("(sense descripció)"));
    EXPECT_EQ(f->taula()->etiqueta_color(1), QStringLiteral("vardel_watch"));
    EXPECT_EQ(f->taula()->valor(3, QStringLiteral("data")), QStringLiteral("20261205081537.000000-060"));
    EXPECT_EQ(f->taula()->etiqueta_color(3), QStringLiteral("vardel_info"));

    f->taula()->seleccionar_fila(2);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), QStringLiteral("2026-11-10 09:17:24 · Windows Update"));
    f->boto_detall()->click();
    QWidget* det = finestra(QStringLiteral("Vardel - Detall del punt de restauració"));
    ASSERT_NE(det, nullptr);
    EXPECT_EQ(
        text_de(det),
        QStringLiteral("CRITERI VARDEL: VIGILAR\n\nSEQÜÈNCIA: 4\nDATA: 2026-11-10 09:17:24\nDESCRIPCIÓ: "
                       "Windows Update\nTIPUS: Windows Update\nEVENT: Inici de canvi del sistema\n\n"
                       "IMPORTANT:\nVardel només està llegint aquest punt. No està restaurant Windows "
                       "ni modificant res."));
    tancar(f);
}

TEST(FinestraRestauracio, SenseAdministradorDiuQueCalAdministrador) {
    Entorn e;
    e.entorn.administrador = false;
    e.punts = R"({"Points":[],"Error":null})";
    e.processos.respondre = [&e](const plataforma::PeticioProces& p) {
        if (es_powershell(p)) return acabat(0, e.punts);
        return acabat(1, "", "Error: You don't have the correct permissions to run this command.");
    };
    FinestraModul* f = obrir_i_esperar([] { obrir_restauracio_windows(nullptr); },
                                       QStringLiteral("Vardel - Restauració del sistema"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(f->targeta(0)->detall()->text(), QStringLiteral("INFO INCOMPLETA · cal administrador"));
    EXPECT_EQ(f->targeta(3)->detall()->text(), QStringLiteral("INFO INCOMPLETA · cal administrador"));
    EXPECT_TRUE(f->etiqueta_estat()->text().startsWith(
        QStringLiteral("No s'ha pogut llegir res · INFO INCOMPLETA · cal administrador")));
    EXPECT_FALSE(f->etiqueta_estat()->text().contains(QStringLiteral("cap punt")));
    tancar(f);
}

TEST(FinestraActualitzacions, CartesFiltresIReiniciPendent) {
    Entorn e;
    e.registre.operacions = {"*1\\??\\C:\\Windows\\System32\\gamingservicesproxy_e.dll.0", ""};
    FinestraModul* f = obrir_i_esperar([] { obrir_actualitzacions_windows(nullptr); },
                                       QStringLiteral("Vardel - Actualitzacions Windows"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("5 entrades llegides · només lectura."));
    const QStringList valors = {QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("1"),
                                QStringLiteral("1"), QStringLiteral("SÍ")};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), valors[i]) << i;
    EXPECT_EQ(f->targeta(4)->detall()->text(),
              QStringLiteral("PendingFileRenameOperations · 1 operació(ns)"));
    // 90 days by default: the undated and the 100-day-old entries are not shown.
    EXPECT_EQ(f->control(0)->currentText(), QStringLiteral("90 dies"));
    ASSERT_EQ(f->taula()->nombre_files(), 3);
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("data")), QStringLiteral("2026-12-15 12:00:00"));
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("titol")), QStringLiteral("(sense títol)"));
    EXPECT_EQ(f->taula()->valor(1, QStringLiteral("hresult")), QStringLiteral("0x80240017"));
    EXPECT_EQ(f->taula()->valor(1, QStringLiteral("data")), QStringLiteral("2026-12-14 08:45:10"));
    EXPECT_EQ(f->taula()->etiqueta_color(1), QStringLiteral("vardel_watch"));
    EXPECT_EQ(f->etiqueta_controls()->text(),
              QStringLiteral("3 mostrats de 5 llegits · historial local, sense cerca en línia."));
    f->control(1)->setCurrentText(QStringLiteral("CORRECTES"));
    f->control(0)->setCurrentText(QStringLiteral("7 dies"));
    EXPECT_EQ(f->taula()->nombre_files(), 1);
    f->control(0)->setCurrentText(QStringLiteral("TOT"));
    f->control(1)->setCurrentText(QStringLiteral("FALLADES"));
    EXPECT_EQ(f->taula()->nombre_files(), 1);
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("5"));

    f->taula()->seleccionar_fila(0);
    EXPECT_EQ(f->etiqueta_seleccio()->text(),
              QStringLiteral(
                  "Fallada · Instal·lació · 2026-12 Actualització acumulativa per a Windows 11 Version 24H2 "
                  "per a sistemes basats en x64 (KB5070001)"));
    f->boto_detall()->click();
    QWidget* det = finestra(QStringLiteral("Vardel - Detall d'actualització"));
    ASSERT_NE(det, nullptr);
    EXPECT_TRUE(text_de(det).contains(QStringLiteral("HRESULT: 0x80240017\n")));
    EXPECT_TRUE(
        text_de(det).contains(QStringLiteral("• Session Manager: PendingFileRenameOperations\n• "
                                             "PendingFileRenameOperations conté 1 operació(ns).")));

    // The pending-reboot view from the window's own record; one operation investigates at once.
    ASSERT_TRUE(f->boto(0)->isEnabled());
    f->boto(0)->click();
    QWidget* vista = finestra(QStringLiteral("Vardel - Reinici pendent"));
    ASSERT_NE(vista, nullptr);
    EXPECT_EQ(vista->parentWidget(), f);
    EXPECT_TRUE(text_de(vista).contains(
        QStringLiteral("ORIGEN: C:\\Windows\\System32\\gamingservicesproxy_e.dll.0")));
    // Elevated, the settings page is the desktop's to open, with the user's rights.
    boto(vista, QStringLiteral("Obrir Windows Update"))->click();
    ASSERT_EQ(e.shell.escriptori.size(), 1u);
    EXPECT_EQ(e.shell.escriptori[0].fitxer, "ms-settings:windowsupdate");
    EXPECT_TRUE(e.shell.predeterminats.empty());
    QPushButton* investigar = boto(vista, QStringLiteral("Investigar fitxer"));
    ASSERT_TRUE(investigar->isEnabled());
    investigar->click();
    EXPECT_EQ(quantes(QStringLiteral("Vardel - Tria l'operació pendent")), 0);
    QWidget* inv = finestra(QStringLiteral("Vardel - Investigar fitxer pendent"));
    ASSERT_NE(inv, nullptr);
    QPointer<QWidget> viva(inv);
    ASSERT_TRUE(
        esperar_que([&] { return viva && text_de(viva).startsWith(QStringLiteral("CRITERI VARDEL:")); }));
    EXPECT_TRUE(
        text_de(inv).contains(QStringLiteral("RUTA: C:\\Windows\\System32\\gamingservicesproxy_e.dll.0\n")));
    EXPECT_TRUE(text_de(inv).contains(QStringLiteral("EXISTEIX ARA: NO\n")));
    EXPECT_TRUE(text_de(inv).contains(
        QStringLiteral("• GamingServices.exe · PID 4321 · mòdul carregat (TASKLIST /M)")));
    EXPECT_TRUE(e.caixes.empty());
    tancar(f);
}

TEST(FinestraActualitzacions, LaVistaSObreSolaUnCopIRefrescarDesactivaElBoto) {
    Entorn e;
    e.registre.cbs = true;
    e.registre.wu = true;
    FinestraModul* f = obrir_i_esperar([] { obrir_actualitzacions_windows(nullptr, true); },
                                       QStringLiteral("Vardel - Actualitzacions Windows"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->targeta(4)->detall()->text(), QStringLiteral("2 indicadors detectats"));
    ASSERT_TRUE(esperar_que([] { return quantes(QStringLiteral("Vardel - Reinici pendent")) == 1; }));
    QWidget* vista = finestra(QStringLiteral("Vardel - Reinici pendent"));
    EXPECT_FALSE(boto(vista, QStringLiteral("Investigar fitxer"))->isEnabled());

    QPointer<FinestraModul> p(f);
    f->boto_actualitzar()->click();
    EXPECT_FALSE(f->boto(0)->isEnabled());
    ASSERT_TRUE(esperar_que([&] { return p && !p->ocupat(); }));
    EXPECT_TRUE(f->boto(0)->isEnabled());
    esperar_que([] { return false; }, 400);
    EXPECT_EQ(quantes(QStringLiteral("Vardel - Reinici pendent")), 1);
    tancar(f);
}

TEST(FinestraActualitzacions, UnaLecturaQueFallaNoEsUnHistorialBuit) {
    Entorn e;
    e.historial.clear();
    e.processos.respondre = [](const plataforma::PeticioProces&) {
        return acabat(
            1, "", "Windows Update no ha pogut donar l'historial: El servei no s'ha iniciat. (0x80070422)");
    };
    FinestraModul* f = obrir_i_esperar([] { obrir_actualitzacions_windows(nullptr); },
                                       QStringLiteral("Vardel - Actualitzacions Windows"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(
        f->etiqueta_estat()->text(),
        QStringLiteral(
            "Lectura parcial · Windows Update no ha pogut donar l'historial: El servei no s'ha iniciat. "
            "(0x80070422)"));
    EXPECT_EQ(f->targeta(4)->valor()->text(), QStringLiteral("NO"));
    tancar(f);
}

TEST(VistaReiniciPendent, TriaEntreDiversesOperacions) {
    Entorn e;
    EstatReiniciPendent estat;
    estat.pending = true;
    estat.signals = {QString::fromUtf16(SENYAL_PENDING_FILE_RENAME)};
    QTemporaryDir dir;
    for (const char* nom : {"a.dll", "b.dll", "c.dll"}) {
        estat.pending_file_operations.push_back(
            _classificar_pending_pair(dir.filePath(QString::fromUtf8(nom)), std::optional<QString>()));
    }
    estat.pending_file_operations.push_back(_classificar_pending_pair(QString(), QStringLiteral("C:\\x")));
    QWidget* vista = veure_reinici_pendent(nullptr, [&estat] { return estat; });
    ASSERT_NE(vista, nullptr);
    boto(vista, QStringLiteral("Investigar fitxer"))->click();
    QWidget* tria = finestra(QStringLiteral("Vardel - Tria l'operació pendent"));
    ASSERT_NE(tria, nullptr);
    auto* taula = tria->findChild<TaulaVardel*>();
    ASSERT_EQ(taula->nombre_files(), 3);
    EXPECT_EQ(taula->fila_seleccionada(), 0);
    EXPECT_EQ(taula->valor(2, QStringLiteral("num")), QStringLiteral("3"));
    EXPECT_EQ(taula->valor(2, QStringLiteral("desti")), QStringLiteral("—"));
    taula->seleccionar_fila(1);
    boto(tria, QStringLiteral("Investigar seleccionat"))->click();
    QWidget* inv = finestra(QStringLiteral("Vardel - Investigar fitxer pendent"));
    ASSERT_NE(inv, nullptr);
    QPointer<QWidget> viva(inv);
    ASSERT_TRUE(
        esperar_que([&] { return viva && text_de(viva).startsWith(QStringLiteral("CRITERI VARDEL:")); }));
    EXPECT_TRUE(text_de(inv).contains(QStringLiteral("RUTA: ") + dir.filePath(QStringLiteral("b.dll"))));

    // Nothing investigable: a box and nothing else.
    estat.pending_file_operations.clear();
    EXPECT_EQ(investigar_operacio(vista, [&estat] { return estat; }), nullptr);
    ASSERT_EQ(e.caixes.size(), 1u);
    EXPECT_EQ(e.caixes[0].text, QStringLiteral("No hi ha cap fitxer pendent amb una ruta investigable."));
    tancar(vista);
}
