#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "comu/finestra_modul.h"
#include "comu/nucli_executor.h"
#include "netsec/connexions.h"
#include "netsec/obridors.h"
#include "netsec/prova_connexio_finestra.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;
using vardel::plataforma::LecturaSistema;

namespace {

const std::string MARCA = "Get-NetAdapter -IncludeHidden";

template <class T = QWidget>
T* finestra(const QString& titol) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == titol && w->isVisible()) {
            if (auto* t = dynamic_cast<T*>(w)) return t;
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

void tancar(QWidget* w) {
    QPointer<QWidget> p(w);
    if (p) p->close();
    ASSERT_TRUE(esperar_que([&] { return p.isNull(); }));
}

FinestraModul* esperar_modul(const QString& titol) {
    FinestraModul* f = finestra<FinestraModul>(titol);
    if (f == nullptr) return nullptr;
    QPointer<FinestraModul> p(f);
    if (!esperar_que([&] { return p && !p->ocupat(); })) return nullptr;
    return f;
}

QLabel* etiqueta(QWidget* w, const QString& nom) {
    return w->findChild<QLabel*>(nom);
}

}  // namespace

TEST(FinestraXarxa, LecturaCartesOrdreIDetall) {
    PowerShellFals ps;
    DialegsGuionats caixes;
    ps.respondre_fixture(MARCA, u"netsec/xarxa_adaptadors.json");
    obrir_xarxa_windows(nullptr);
    FinestraModul* f = esperar_modul(u"Vardel - Xarxa i connexions"_s);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(caixes.empty());
    EXPECT_EQ(f->etiqueta_estat()->text(), u"4 adaptadors detectats · 2 actius · només lectura."_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"2"_s);
    EXPECT_EQ(f->targeta(0)->detall()->text(), u"4 adaptadors detectats · 2 físics"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"Wi-Fi"_s);
    EXPECT_EQ(f->targeta(1)->detall()->text(), u"WLAN_4E28PA 2"_s);
    EXPECT_EQ(f->targeta(2)->detall()->text(), u"DNS: 192.168.1.1, 8.8.8.8"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"192.168.1.1"_s);
    EXPECT_EQ(f->targeta(3)->detall()->text(), u"Velocitat: 150 Mbps"_s);
    EXPECT_EQ(etiqueta(f, u"info_xarxa"_s)->text(),
              u"Connexió principal: Wi-Fi · BÉ · Adaptador físic actiu amb IPv4, passarel·la i DNS."_s);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"Selecciona una línia per veure què significa."_s);

    // Up and physical, up and virtual, then the rest with physical first.
    ASSERT_EQ(f->taula()->nombre_files(), 4);
    QStringList noms, tipus;
    for (int i = 0; i < 4; ++i) {
        noms << f->taula()->valor(i, u"nom"_s);
        tipus << f->taula()->valor(i, u"tipus"_s);
    }
    EXPECT_EQ(noms, QStringList({u"Wi-Fi"_s, u"Ethernet 5"_s, u"Ethernet"_s, u"Conexión de red Bluetooth"_s}));
    EXPECT_EQ(tipus, QStringList({u"Native 802.11"_s, u"Virtual / sistema"_s, u"802.3"_s, u"Virtual / sistema"_s}));
    EXPECT_EQ(f->taula()->valor(2, u"criteri"_s), u"DESCONNECTAT"_s);
    EXPECT_EQ(f->taula()->valor(2, u"gateway"_s), u"—"_s);
    EXPECT_EQ(f->taula()->etiqueta_color(1), u"vardel_note"_s);

    f->boto_detall()->click();
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].text, u"Selecciona primer un adaptador."_s);
    f->taula()->seleccionar_fila(2);
    EXPECT_EQ(f->etiqueta_seleccio()->text(),
              u"Ethernet · DESCONNECTAT · Adaptador físic no actiu. Només és un problema si esperaves estar-lo "
              u"utilitzant."_s);
    f->boto_detall()->click();
    QWidget* det = finestra(u"Vardel - Detall de xarxa"_s);
    ASSERT_NE(det, nullptr);
    const QString text = det->findChild<QPlainTextEdit*>()->toPlainText();
    EXPECT_TRUE(text.startsWith(u"CRITERI VARDEL: DESCONNECTAT\nEXPLICACIÓ: Adaptador físic no actiu."_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\n\nADAPTADOR: Ethernet\nDESCRIPCIÓ: Realtek PCIe GBE Family Controller\nESTAT: "
                              u"Disconnected\nFÍSIC: Sí\nTIPUS: 802.3\nVELOCITAT D'ENLLAÇ: 0 bps\nMAC: "
                              u"2C-56-DC-04-61-7A\nÍNDEX: 12\n\nIPv4: —\n"_s));
    EXPECT_TRUE(text.endsWith(u"no modifica la xarxa."_s));
    EXPECT_FALSE(text.contains(u"NOTA VARDEL"_s));
    tancar(f);
}

TEST(FinestraXarxa, UnaLecturaFallidaBuidaLaTaulaIConservaLesCartes) {
    PowerShellFals ps;
    DialegsGuionats caixes;
    ps.respondre(MARCA, {acabat(0, fixture(u"netsec/xarxa_adaptadors.json")), acabat(1, "", "Accés denegat.")});
    obrir_xarxa_windows(nullptr);
    FinestraModul* f = esperar_modul(u"Vardel - Xarxa i connexions"_s);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->taula()->nombre_files(), 4);
    f->actualitzar();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    // The reason stays on the status line once its box is closed.
    EXPECT_EQ(f->etiqueta_estat()->text(), u"No s'ha pogut llegir la xarxa. · Accés denegat."_s);
    // No line to choose from the earlier reading's rows, which are gone.
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"No s'ha pogut llegir la xarxa; el motiu és a la línia d'estat."_s);
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].titol, u"Vardel - Xarxa"_s);
    EXPECT_EQ(caixes[0].text, u"Accés denegat."_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"Wi-Fi"_s);
    EXPECT_TRUE(etiqueta(f, u"info_xarxa"_s)->text().startsWith(u"Connexió principal: Wi-Fi"_s));
    EXPECT_TRUE(f->boto_actualitzar()->isEnabled());

    // The test then has no principal connection: one step, no probe.
    boto(f, u"Prova de connexió"_s)->click();
    QWidget* prova = finestra(u"Vardel - Prova de connexió"_s);
    ASSERT_NE(prova, nullptr);
    ASSERT_TRUE(esperar_treballs());
    EXPECT_EQ(etiqueta(prova, u"conclusio"_s)->text(),
              u"REVISAR · Vardel no veu una connexió principal preparada per sortir a la xarxa."_s);
    tancar(prova);
    tancar(f);
}

TEST(FinestraXarxa, ErrorEnObrirICapAdaptador) {
    PowerShellFals ps;
    DialegsGuionats caixes;
    ps.respondre(MARCA, temps_esgotat());
    obrir_xarxa_windows(nullptr);
    FinestraModul* f = esperar_modul(u"Vardel - Xarxa i connexions"_s);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), u"—"_s);
    // Under the empty table, what the status line says, not "not read yet".
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"No s'ha pogut llegir la xarxa; el motiu és a la línia d'estat."_s);
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].text, u"Windows ha trigat massa a llegir la configuració de xarxa."_s);

    // A PowerShell that answered nothing read nothing.
    ps.respondre(MARCA, acabat(0, ""));
    f->actualitzar();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_TRUE(f->etiqueta_estat()->text().contains(TEXT_POWERSHELL_SENSE_RESPOSTA))
        << f->etiqueta_estat()->text().toStdString();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), u"—"_s);
    ASSERT_EQ(caixes.size(), 2u);

    ps.respondre(MARCA, acabat(0, R"({"Adapters":[],"Errors":[]})"));
    f->actualitzar();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), u"0 adaptadors detectats · 0 actius · només lectura."_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"0"_s);
    EXPECT_EQ(f->targeta(0)->detall()->text(), u"0 adaptadors detectats · 0 físics"_s);
    EXPECT_EQ(f->targeta(1)->detall()->text(), u"Vardel no veu cap adaptador físic actiu amb passarel·la."_s);
    EXPECT_EQ(etiqueta(f, u"info_xarxa"_s)->text(),
              u"Vardel no ha trobat una connexió física principal amb IPv4 i passarel·la."_s);
    tancar(f);
}

TEST(FinestraProvaConnexio, ElsPassosApareixenITornarAProvarRepeteix) {
    DialegsGuionats caixes;
    std::atomic<int> pings = 0;
    SondesConnexio sondes{[&](const QString& ip) {
                              ++pings;
                              return RespostaSonda{false, ip + u" no ha respost al ping."_s};
                          },
                          [](const QString& n) { return RespostaSonda{true, n + u" resol a 13.107.4.52."_s}; },
                          [] { return RespostaSonda{true, u"Connexió TCP exterior correcta amb 8.8.8.8:443."_s}; }};
    AdaptadorXarxa a;
    a.name = u"Ethernet"_s;
    a.ipv4 = u"10.0.0.23"_s;
    a.gateway = u"10.0.0.1"_s;
    QWidget* w = obrir_prova_connexio_vardel(nullptr, a, sondes);
    ASSERT_TRUE(esperar_treballs());
    EXPECT_EQ(etiqueta(w, u"conclusio"_s)->text(),
              u"BÉ AMB AVÍS · Internet funciona. El router no respon al ping, però això no impedeix la connexió."_s);
    auto* taula = w->findChild<TaulaVardel*>();
    ASSERT_EQ(taula->nombre_files(), 4);
    EXPECT_EQ(taula->valor(1, u"estat"_s), u"NO RESPON"_s);
    EXPECT_EQ(taula->etiqueta_color(1), QString());
    QPushButton* tornar = boto(w, u"Tornar a provar"_s);
    ASSERT_TRUE(tornar->isEnabled());
    tornar->click();
    EXPECT_FALSE(tornar->isEnabled());
    tornar->click();  // ignored while the test runs
    ASSERT_TRUE(esperar_treballs());
    EXPECT_TRUE(tornar->isEnabled());
    EXPECT_EQ(pings.load(), 2);
    EXPECT_EQ(taula->nombre_files(), 4);
    EXPECT_TRUE(caixes.empty());
    tancar(w);
}

TEST(FinestraConnexions, CartesFiltreIDetall) {
    class InfoFalsa : public plataforma::SistemaInfo {
    public:
        LecturaSistema<std::vector<plataforma::SocketXarxa>> sockets_xarxa() const override {
            LecturaSistema<std::vector<plataforma::SocketXarxa>> r;
            std::vector<plataforma::SocketXarxa> v(3);
            v[0].local = {"0.0.0.0", 135};
            v[0].estat = "LISTEN";
            v[0].pid = 1200;
            v[1].local = {"192.168.1.30", 50200};
            v[1].remot = plataforma::ExtremSocket{"142.250.184.4", 443};
            v[1].estat = "ESTABLISHED";
            v[1].pid = 912;
            v[2].tcp = false;
            v[2].local = {"::", 5353};
            v[2].estat = "NONE";
            v[2].pid = 912;
            r.valor = v;
            return r;
        }
        LecturaSistema<std::string> nom_proces(std::uint32_t pid) const override {
            LecturaSistema<std::string> r;
            r.valor = pid == 912 ? "chrome.exe" : "svchost.exe";
            return r;
        }
    } info;
    plataforma::Substitucio<plataforma::SistemaInfo> s(info);
    DialegsGuionats caixes;
    obrir_connexions_ports(nullptr);
    FinestraModul* f = esperar_modul(u"Vardel - Connexions i ports"_s);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · 3 connexió(ns)."_s);
    QStringList cartes;
    for (int i = 0; i < 5; ++i) cartes << f->targeta(i)->valor()->text();
    EXPECT_EQ(cartes, QStringList({u"3"_s, u"1"_s, u"1"_s, u"1"_s, u"2"_s}));
    EXPECT_EQ(f->etiqueta_controls()->text(),
              u"3 mostrades de 3 · una connexió externa no és, per si sola, una amenaça."_s);
    EXPECT_EQ(f->taula()->valor(0, u"estat"_s), u"Establerta"_s);
    EXPECT_EQ(f->taula()->valor(0, u"externa"_s), u"SÍ"_s);
    f->control(0)->setCurrentText(u"UDP"_s);
    ASSERT_EQ(f->taula()->nombre_files(), 1);
    EXPECT_EQ(f->taula()->valor(0, u"local"_s), u"[::]:5353"_s);
    EXPECT_EQ(f->taula()->valor(0, u"estat"_s), u"—"_s);
    EXPECT_EQ(f->etiqueta_controls()->text(),
              u"1 mostrades de 3 · una connexió externa no és, per si sola, una amenaça."_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"3"_s);
    f->taula()->seleccionar_fila(0);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"chrome.exe · — · [::]:5353 → —"_s);
    f->boto_detall()->click();
    QWidget* det = finestra(u"Vardel - Detall connexió"_s);
    ASSERT_NE(det, nullptr);
    EXPECT_EQ(det->findChild<QPlainTextEdit*>()->toPlainText(),
              u"CRITERI VARDEL: BÉ\n\nPROTOCOL: UDP\nPROCÉS: chrome.exe\nPID: 912\nESTAT: —\nADREÇA LOCAL: "
              u"[::]:5353\nADREÇA REMOTA: —\nREMOTA EXTERNA: NO\n\nNOTA VARDEL:\nUn port en escolta o una connexió "
              u"a Internet pot ser completament normal. Aquesta pantalla serveix per saber quin procés la manté.\n\n"
              u"Vardel no ha tancat, bloquejat ni creat cap connexió."_s);
    EXPECT_TRUE(caixes.empty());
    tancar(f);
}
