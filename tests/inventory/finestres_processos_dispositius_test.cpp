#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "comu/finestra_modul.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "inventory/dispositius_usb.h"
#include "inventory/obridors.h"
#include "suport/dialegs.h"
#include "suport/dispositius_recordats.h"
#include "suport/espera.h"
#include "suport/powershell_fals.h"
#include "suport/sistema_info_fals.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::Literals::StringLiterals;

namespace {

FinestraModul* modul(const QString& titol) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* f = dynamic_cast<FinestraModul*>(w);
        if (f != nullptr && f->aparenca().titol == titol && !f->property("vardel_vista").toBool()) return f;
    }
    return nullptr;
}

QWidget* finestra(const QString& titol) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && (w->windowTitle() == titol || w->windowTitle().endsWith(titol.mid(9)))) return w;
    }
    return nullptr;
}

void tancar_tot() {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    esperar_treballs();
    processar_esdeveniments();
}

QStringList columna(TaulaVardel* t, const QString& id) {
    QStringList v;
    for (int i = 0; i < t->nombre_files(); ++i) v << t->valor(i, id);
    return v;
}

FinestraModul* obrir_i_esperar(void (*obrir)(QWidget*), const QString& titol) {
    obrir(nullptr);
    FinestraModul* f = modul(titol);
    if (f == nullptr) return nullptr;
    f->setProperty("vardel_vista", true);
    EXPECT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    return f;
}

// A machine of a few processes: the idle one, ours, a busy application, two of equal CPU.
void omplir_processos(ProcessosServeisFals& fals) {
    fals.logics = 4;
    fals.afegir(0, "System Idle Process", 0, segona(4 * 0.35 * 0.8, 8192));
    auto propi = segona(0.0, 300ULL << 20);
    fals.afegir(static_cast<std::uint32_t>(QCoreApplication::applicationPid()), "lurvia_vardel.exe", 0, propi);
    auto render = segona(0.7 * 0.35 * 4, 3ULL << 30);  // 70 %
    render.executable = "C:\\Users\\anna\\render.exe";
    render.usuari = "PC\\anna";
    render.arguments = std::vector<std::string>{"render.exe", "--password", "hunter2"};
    fals.afegir(700, "render.exe", 0, render);
    auto a = segona(0.1 * 0.35 * 4, 100ULL << 20);
    a.executable = "D:\\Eines\\a.exe";
    fals.afegir(701, "a.exe", 0, a);
    auto b = segona(0.1 * 0.35 * 4, 200ULL << 20);
    b.executable = "C:\\Windows\\System32\\B.exe";
    fals.afegir(702, "B.exe", 0, b);
    fals.serveis_llista = serveis_de_fixture(u"inventory/serveis_scm.json");
}

}  // namespace

TEST(FinestraProcessos, TargetesTaulesFiltresIDetall) {
    ProcessosServeisFals fals;
    omplir_processos(fals);
    DialegsGuionats caixes;
    FinestraModul* f = obrir_i_esperar(&obrir_processos_serveis, u"Vardel - Processos i serveis"_s);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->pestanyes());
    EXPECT_EQ(f->pestanyes()->tabText(0), u"Processos"_s);
    EXPECT_EQ(f->pestanyes()->tabText(1), u"Serveis Windows"_s);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"5 processos · 6 serveis · només lectura."_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"5"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"70.0 %"_s);
    EXPECT_EQ(f->targeta(1)->detall()->text(), u"render.exe"_s);
    EXPECT_EQ(f->targeta(2)->detall()->text(), u"render.exe"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"3 / 6"_s);

    TaulaVardel* t = f->taula(0);
    // CPU order: highest first, equals by memory, the idle process last.
    EXPECT_EQ(columna(t, u"nom"_s),
              (QStringList{u"render.exe"_s, u"B.exe"_s, u"a.exe"_s, u"lurvia_vardel.exe"_s, u"System Idle Process"_s}));
    EXPECT_EQ(t->valor(4, u"cpu"_s), u"80.0 % lliure"_s);
    EXPECT_EQ(t->valor(4, u"criteri"_s), u"CPU LLIURE"_s);
    EXPECT_EQ(t->valor(4, u"pid"_s), u"0"_s);
    EXPECT_EQ(t->valor(0, u"criteri"_s), u"ALT ARA"_s);
    EXPECT_EQ(t->etiqueta_color(0), u"vardel_watch"_s);
    EXPECT_EQ(t->etiqueta_color(4), u"vardel_note"_s);
    EXPECT_EQ(t->valor(1, u"usuari"_s), u"—"_s);
    EXPECT_EQ(f->etiqueta_controls(0)->text(),
              u"5 processos mostrats de 5 · CPU normalitzada 0-100%. System Idle = CPU lliure."_s);
    // The command line is in no column.
    for (int i = 0; i < t->nombre_files(); ++i)
        for (const QString& v : t->fila(i).valors) EXPECT_FALSE(v.contains(u"hunter2"_s));

    f->control(0, 1)->setCurrentText(u"NOM"_s);
    EXPECT_EQ(columna(t, u"nom"_s),
              (QStringList{u"a.exe"_s, u"B.exe"_s, u"lurvia_vardel.exe"_s, u"render.exe"_s, u"System Idle Process"_s}));
    f->control(0, 1)->setCurrentText(u"RAM"_s);
    EXPECT_EQ(t->valor(0, u"nom"_s), u"render.exe"_s);
    f->control(0, 0)->setCurrentText(u"APLICACIONS"_s);
    EXPECT_EQ(columna(t, u"nom"_s), (QStringList{u"render.exe"_s, u"a.exe"_s}));
    f->control(0, 0)->setCurrentText(u"SISTEMA WINDOWS"_s);
    EXPECT_EQ(columna(t, u"nom"_s), (QStringList{u"B.exe"_s, u"System Idle Process"_s}));
    f->control(0, 0)->setCurrentText(u"CONSUM ALT ARA"_s);
    EXPECT_EQ(columna(t, u"nom"_s), QStringList{u"render.exe"_s});
    EXPECT_TRUE(f->etiqueta_controls(0)->text().startsWith(u"1 processos mostrats de 5"_s));
    // Repainting one tab leaves the other's selection alone.
    f->taula(1)->seleccionar_fila(0);
    const QString seleccio_serveis = f->etiqueta_seleccio(1)->text();
    f->control(0, 0)->setCurrentText(u"TOTS"_s);
    EXPECT_EQ(f->etiqueta_seleccio(1)->text(), seleccio_serveis);

    f->control(0, 1)->setCurrentText(u"CPU"_s);
    t->seleccionar_fila(0);
    EXPECT_EQ(f->etiqueta_seleccio(0)->text(), u"render.exe · APLICACIÓ · ALT ARA · CPU 70.0% · RAM 3.0 GB"_s);
    f->obrir_detall(0);
    QWidget* det = finestra(u"Vardel - Detall de procés"_s);
    ASSERT_TRUE(det);
    const QString text = det->findChild<QPlainTextEdit*>()->toPlainText();
    EXPECT_TRUE(text.contains(u"PROCÉS: render.exe\nPID: 700\nTIPUS VARDEL: APLICACIÓ\nCONSUM VARDEL: ALT ARA\n\nCPU ARA: 70.0 %\n"
                              u"CPU BRUTA SistemaInfo: 280.0 %\n"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"ORDRE DE LLANÇAMENT:\nrender.exe --password hunter2\n"_s));
    EXPECT_TRUE(text.contains(u"FILS: —\nPROCÉS PARE (PPID): —\nINICIAT: "_s));
    EXPECT_TRUE(text.endsWith(u"\n\nEn aquesta pantalla Vardel NO pot finalitzar el procés."_s));
    det->close();

    t->seleccionar_fila(4);
    EXPECT_EQ(f->etiqueta_seleccio(0)->text(), u"System Idle Process · CPU LLIURE · 80.0% de CPU lliure aproximada."_s);

    // Services: running first, then by display name; a pid of 0 is a dash.
    TaulaVardel* s = f->taula(1);
    EXPECT_EQ(columna(s, u"servei"_s), (QStringList{u"AdobeARMservice"_s, u"BITS"_s, u"WinDefend"_s, u"gupdate"_s,
                                                    u"Spooler"_s, u"wuauserv"_s}));
    EXPECT_EQ(s->valor(3, u"pid"_s), u"—"_s);
    EXPECT_EQ(s->etiqueta_color(0), QString());
    f->control(1, 0)->setCurrentText(u"APLICACIONS"_s);
    EXPECT_EQ(columna(s, u"servei"_s), QStringList{u"AdobeARMservice"_s});
    f->control(1, 0)->setCurrentText(u"AUTOMÀTICS"_s);
    EXPECT_EQ(columna(s, u"servei"_s), (QStringList{u"AdobeARMservice"_s, u"WinDefend"_s, u"gupdate"_s}));
    f->control(1, 0)->setCurrentText(u"ATURATS"_s);
    EXPECT_EQ(columna(s, u"servei"_s), QStringList{u"wuauserv"_s});
    EXPECT_EQ(f->etiqueta_controls(1)->text(), u"1 serveis mostrats de 6 · ATURAT no vol dir avaria."_s);
    s->seleccionar_fila(0);
    EXPECT_EQ(f->etiqueta_seleccio(1)->text(), u"Windows Update · SISTEMA WINDOWS · ATURAT · inici manual"_s);
    f->obrir_detall(1);
    det = finestra(u"Vardel - Detall de servei"_s);
    ASSERT_TRUE(det);
    EXPECT_TRUE(det->findChild<QPlainTextEdit*>()->toPlainText().startsWith(
        u"NOM VISIBLE: Windows Update\nNOM DEL SERVEI: wuauserv\nTIPUS VARDEL: SISTEMA WINDOWS\nESTAT: ATURAT\n"
        u"TIPUS D'INICI: manual\nPID: —\n\nUSUARI DEL SERVEI: —\nEXECUTABLE / ORDRE: —\n\nDESCRIPCIÓ:\n—\n"_s));
    tancar_tot();
}

// A pid taken by a new process between the two samples: its own memory and account, its CPU a
// dash, below the measured ones.
TEST(FinestraProcessos, PidReutilitzatSenseCpu) {
    ProcessosServeisFals fals;
    fals.logics = 4;
    fals.afegir(700, "a.exe", 0, segona(0.0, 1ULL << 20));
    auto nou = segona(90.0, 2ULL << 30);
    nou.inici = 1700000000.0 + 701 + 0.2;
    nou.nom = "nou.exe";
    nou.usuari = "PC\\anna";
    nou.executable = "D:\\Eines\\nou.exe";
    fals.afegir(701, "vell.exe", 0, nou);
    DialegsGuionats caixes;
    FinestraModul* f = obrir_i_esperar(&obrir_processos_serveis, u"Vardel - Processos i serveis"_s);
    ASSERT_TRUE(f);
    TaulaVardel* t = f->taula(0);
    EXPECT_EQ(columna(t, u"nom"_s), (QStringList{u"a.exe"_s, u"nou.exe"_s}));
    EXPECT_EQ(t->valor(1, u"cpu"_s), u"—"_s);
    EXPECT_EQ(t->valor(1, u"ram"_s), u"2.0 GB"_s);
    EXPECT_EQ(t->valor(1, u"usuari"_s), u"PC\\anna"_s);
    EXPECT_EQ(t->valor(0, u"cpu"_s), u"0.0 %"_s);
    t->seleccionar_fila(1);
    EXPECT_EQ(f->etiqueta_seleccio(0)->text(), u"nou.exe · APLICACIÓ / ALTRE · ALT ARA · CPU — · RAM 2.0 GB"_s);
    f->obrir_detall(0);
    QWidget* det = finestra(u"Vardel - Detall de procés"_s);
    ASSERT_TRUE(det);
    const QString text = det->findChild<QPlainTextEdit*>()->toPlainText();
    EXPECT_TRUE(text.contains(u"\n\nCPU ARA: —\nCPU BRUTA SistemaInfo: —\nRAM ARA: 2.0 GB\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nEXECUTABLE: D:\\Eines\\nou.exe\n"_s)) << text.toStdString();
    tancar_tot();
}

TEST(FinestraProcessos, LectorsQueFallen) {
    ProcessosServeisFals fals;
    fals.error_mostra = "sense llista";
    fals.amb_serveis = false;
    DialegsGuionats caixes;
    FinestraModul* f = obrir_i_esperar(&obrir_processos_serveis, u"Vardel - Processos i serveis"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"No s'ha pogut llegir res · Els processos: sense llista · Els serveis: La lectura de serveis d'aquesta "
              u"pantalla és només per Windows."_s);
    // Neither list was read: no counts.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), u"—"_s);
    EXPECT_EQ(f->taula(0)->nombre_files(), 0);
    EXPECT_EQ(f->taula(1)->nombre_files(), 0);
    f->obrir_detall(0);
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].text, u"Selecciona primer un procés."_s);
    tancar_tot();
}

namespace {

// The devices window with both scripts answered from fixtures.
FinestraModul* obrir_dispositius(PowerShellFals& ps, QStringView pnp) {
    ps.respondre_fixture(u8(SCRIPT_DISPOSITIUS_PNP), pnp);
    ps.respondre_fixture(u8(SCRIPT_DISCS_USB), u"inventory/discs_usb.json");
    return obrir_i_esperar(&obrir_dispositius_usb, u"Vardel - Dispositius i USB"_s);
}

}  // namespace

TEST(FinestraDispositius, FiltresResumIGrups) {
    PowerShellFals ps;
    DialegsGuionats caixes;
    FinestraModul* f = obrir_dispositius(ps, u"inventory/dispositius.json");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"7 presents · 2 per revisar · 1 a vigilar · 3 discos USB · només lectura."_s);
    EXPECT_EQ(f->targeta(0)->detall()->text(), u"9 coneguts per Windows"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"2"_s);
    EXPECT_EQ(f->targeta(4)->valor()->text(), u"3"_s);

    TaulaVardel* t = f->taula(0);
    EXPECT_EQ(t->nombre_files(), 7);  // present ones only
    EXPECT_EQ(columna(t, u"criteri"_s).first(), u"REVISAR"_s);
    EXPECT_EQ(t->etiqueta_color(0), u"vardel_error"_s);  // the devices screen's own rule
    EXPECT_EQ(f->etiqueta_controls(0)->text(), u"7 dispositius mostrats de 9."_s);
    auto filtre = [&](const QString& v) {
        f->control(0, 0)->setCurrentText(v);
        return columna(t, u"nom"_s);
    };
    EXPECT_EQ(filtre(u"TOTS"_s).size(), 9);
    EXPECT_EQ(filtre(u"USB"_s), (QStringList{u"Intel(R) Wireless Bluetooth(R)"_s, u"Integrated Camera"_s}));
    EXPECT_EQ(filtre(u"PER REVISAR"_s).size(), 2);
    // Both not present now, the stick's code 45 notwithstanding: sorted by family.
    EXPECT_EQ(filtre(u"NO PRESENTS"_s), (QStringList{u"HID-compliant mouse"_s, u"SanDisk Cruzer Blade USB Device"_s}));
    EXPECT_EQ(t->valor(1, u"present"_s), u"No"_s);
    EXPECT_EQ(filtre(u"ENTRADA"_s), QStringList());  // the mouse is not present
    filtre(u"TOTS"_s);
    const int monitor = static_cast<int>(columna(t, u"nom"_s).indexOf(u"Generic Monitor (PHL 243V7)"_s));
    EXPECT_EQ(t->valor(monitor, u"problema"_s), u"—"_s);
    EXPECT_EQ(t->valor(monitor, u"familia"_s), u"MONITOR"_s);
    t->seleccionar_fila(monitor);
    f->obrir_detall(0);
    QWidget* det = finestra(u"Vardel - Detall de dispositiu"_s);
    ASSERT_TRUE(det);
    const QString text = det->findChild<QPlainTextEdit*>()->toPlainText();
    EXPECT_TRUE(text.startsWith(u"CRITERI VARDEL: BÉ\nEXPLICACIÓ: Windows el detecta present i sense codi de problema.\n\n"_s));
    EXPECT_TRUE(text.contains(u"CODI DE PROBLEMA: 0\n"_s));
    EXPECT_TRUE(text.contains(u"INSTANCE ID:\nDISPLAY\\PHLC0D1\\5&2B3C4D&0&UID4352\n"_s));
    det->close();

    EXPECT_EQ(f->taula(1)->nombre_files(), 3);
    EXPECT_EQ(f->etiqueta_controls(1)->text(), u"3 discos físics USB detectats."_s);
    EXPECT_EQ(f->taula(1)->valor(2, u"mida"_s), u"0.0 B"_s);
    EXPECT_EQ(f->taula(1)->valor(2, u"serial"_s), u"—"_s);
    EXPECT_FALSE(f->boto_detall(1));

    f->boto_pestanya(0, 0)->click();
    QWidget* resum = finestra(u"Vardel - Resum d'avisos de dispositius"_s);
    ASSERT_TRUE(resum);
    auto* grups = resum->findChild<TaulaVardel*>();
    ASSERT_EQ(grups->nombre_files(), 3);
    EXPECT_EQ(grups->valor(2, u"criteri"_s), u"VIGILAR"_s);
    EXPECT_EQ(grups->valor(2, u"codis"_s), u"—"_s);
    QPushButton* veure = nullptr;
    for (QPushButton* b : resum->findChildren<QPushButton*>())
        if (b->text() == u"Veure elements"_s) veure = b;
    ASSERT_TRUE(veure);
    veure->click();
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].text, u"Selecciona primer un grup."_s);
    grups->seleccionar_fila(2);
    veure->click();
    QWidget* g = finestra(u"Vardel - Elements del grup"_s);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->findChild<QPlainTextEdit*>()->toPlainText(),
              u"ESTAT WINDOWS: Degraded\nELEMENTS AGRUPATS: 1\nCODIS DE PROBLEMA: cap\n\nELEMENTS:\n\n"
              u"• Realtek PCIe GbE Family Controller\n\nCRITERI VARDEL:\nNo hi ha codi de problema. Vardel no ho "
              u"considera una avaria clara; ho deixa a VIGILAR."_s);
    tancar_tot();
}

// A PC in use: 60 devices there now, 14 remembered from before (code 45, not connected).
// Those are listed as not present, and nothing is to be checked; a present device with
// code 28 is.
TEST(FinestraDispositius, RecordatsNoPresentsNoSonAvisos) {
    PowerShellFals ps;
    ps.respondre(u8(SCRIPT_DISCS_USB), acabat(0, R"({"Disks":[],"BusError":null})"));
    struct Cas {
        const char* nom;
        std::vector<long long> codis;
        QString estat;
        int revisar;
    } casos[] = {
        {"només recordats", {}, u"60 presents · 0 per revisar · 0 a vigilar · 0 discos USB · només lectura."_s, 0},
        {"un present amb codi 28", {0, 28},
         u"60 presents · 1 per revisar · 0 a vigilar · 0 discos USB · només lectura."_s, 1},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        ps.respondre(u8(SCRIPT_DISPOSITIUS_PNP),
                     acabat(0, sortida_dispositius(pc_amb_dispositius_recordats(60, 14, c.codis))));
        FinestraModul* f = obrir_i_esperar(&obrir_dispositius_usb, u"Vardel - Dispositius i USB"_s);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->etiqueta_estat()->text(), c.estat);
        EXPECT_EQ(f->targeta(0)->detall()->text(), u"74 coneguts per Windows"_s);
        EXPECT_EQ(f->targeta(2)->valor()->text(), QString::number(c.revisar));
        TaulaVardel* t = f->taula(0);
        f->control(0, 0)->setCurrentText(u"NO PRESENTS"_s);
        EXPECT_EQ(columna(t, u"criteri"_s), QStringList(14, u"NO PRESENT"_s));
        EXPECT_EQ(t->etiqueta_color(0), u"vardel_note"_s);
        f->control(0, 0)->setCurrentText(u"PER REVISAR"_s);
        EXPECT_EQ(t->nombre_files(), c.revisar);
        f->boto_pestanya(0, 0)->click();
        QWidget* resum = finestra(u"Vardel - Resum d'avisos de dispositius"_s);
        ASSERT_TRUE(resum);
        EXPECT_EQ(resum->findChild<TaulaVardel*>()->nombre_files(), c.revisar);
        tancar_tot();
    }
}

// The devices were listed but not their problem codes: the window says the reading is partial,
// counts those to review as a lower bound and shows no code as 0.
TEST(FinestraDispositius, SenseCodisDeProblemaLaLecturaEsParcial) {
    PowerShellFals ps;
    DialegsGuionats caixes;
    FinestraModul* f = obrir_dispositius(ps, u"inventory/dispositius_sense_entitats.json");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"Lectura parcial · Els dispositius: Avís de lectura: no s'han pogut llegir el fabricant, el servei ni el codi de "
              u"problema dels dispositius (Win32_PnPEntity): Initialization failure"_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"2"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"1+"_s);
    TaulaVardel* t = f->taula(0);
    EXPECT_EQ(columna(t, u"criteri"_s), (QStringList{u"REVISAR"_s, u"INFO INCOMPLETA"_s}));
    EXPECT_EQ(t->etiqueta_color(1), u"vardel_info"_s);
    t->seleccionar_fila(1);
    f->obrir_detall(0);
    QWidget* det = finestra(u"Vardel - Detall de dispositiu"_s);
    ASSERT_TRUE(det);
    EXPECT_TRUE(det->findChild<QPlainTextEdit*>()->toPlainText().contains(u"CODI DE PROBLEMA: no llegit\n"_s));
    tancar_tot();
}

TEST(FinestraDispositius, AmbdosLectorsFallen) {
    PowerShellFals ps;
    ps.respondre(u8(SCRIPT_DISPOSITIUS_PNP), temps_esgotat());
    ps.respondre(u8(SCRIPT_DISCS_USB), acabat(1, "", "Access denied"));
    DialegsGuionats caixes;
    FinestraModul* f = obrir_i_esperar(&obrir_dispositius_usb, u"Vardel - Dispositius i USB"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"No s'ha pogut llegir res · Els dispositius: Windows ha trigat massa a llegir els dispositius. · "
              u"Els discos USB: Access denied"_s);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), u"—"_s);
    EXPECT_EQ(f->targeta(0)->detall()->text(), u"lectura no disponible"_s);
    EXPECT_EQ(f->taula(0)->nombre_files(), 0);
    EXPECT_EQ(f->taula(1)->nombre_files(), 0);
    f->boto_pestanya(0, 0)->click();
    QWidget* resum = finestra(u"Vardel - Resum d'avisos de dispositius"_s);
    ASSERT_TRUE(resum);
    bool buit = false;
    // Nothing could be read, which is not "no warnings".
    for (QLabel* l : resum->findChildren<QLabel*>())
        buit |= l->text() == u"Vardel no ha pogut llegir els dispositius: Windows ha trigat massa a llegir els "
                             u"dispositius."_s;
    EXPECT_TRUE(buit);
    tancar_tot();

    // The same reason for both is said once, after both parts, never under their keys.
    ps.respondre(u8(SCRIPT_DISPOSITIUS_PNP), acabat(0, ""));
    ps.respondre(u8(SCRIPT_DISCS_USB), acabat(0, ""));
    f = obrir_i_esperar(&obrir_dispositius_usb, u"Vardel - Dispositius i USB"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"No s'ha pogut llegir res · Els dispositius i els discos USB: "_s + TEXT_POWERSHELL_SENSE_RESPOSTA);
    tancar_tot();
}
