#include "core/sala_moduls.h"
#include "suport/apilament.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/powershell_fals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <stdexcept>

#include "comu/finestra_modul.h"
#include "comu/politica_finestres.h"
#include "core/obridors.h"
#include "health/obridors.h"
#include "inventory/obridors.h"
#include "netsec/obridors.h"
#include "quick/obridors.h"
#include "space/obridors.h"

using namespace Qt::StringLiterals;

namespace vardel {
using vardel::proves::esperar_que;

namespace {

QPushButton* boto_sala(QWidget* sala, int numero) {
    return sala->findChild<QPushButton*>(QStringLiteral("modul_sala_%1").arg(numero));
}

QPushButton* boto_per_text(QWidget* sala, const QString& text) {
    for (QPushButton* b : sala->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

TEST(SalaModuls, TaulaDeBotonsEnOrdreAmbElsSeusObridors) {
    const QStringList textos = {u"Arrencada Windows"_s,
                                u"Salut discos"_s,
                                u"Errors Windows"_s,
                                u"Xarxa"_s,
                                u"Processos / serveis"_s,
                                u"Dispositius / USB"_s,
                                u"Programes"_s,
                                u"Actualitzacions"_s,
                                u"Bateria / energia"_s,
                                u"Seguretat"_s,
                                u"Restauració"_s,
                                u"Controladors"_s,
                                u"Maquinari"_s,
                                u"Tasques"_s,
                                u"Amenaces"_s,
                                u"Usuaris"_s,
                                u"Connexions / ports"_s,
                                u"Comparticions"_s,
                                u"Temporals"_s,
                                u"Impressores"_s,
                                u"Arrencades / apagades"_s,
                                u"Activació Windows"_s,
                                u"Carpetes personals"_s,
                                u"BitLocker / xifrat"_s,
                                u"TPM / Secure Boot"_s,
                                u"Memòria virtual"_s,
                                u"Regles tallafoc"_s,
                                u"DNS / HOSTS"_s,
                                u"Hora / sincronització"_s,
                                u"Integritat Windows"_s,
                                u"Exclusions Defender"_s,
                                u"Accés remot"_s,
                                u"Fitxers avançats"_s,
                                u"Solucions ràpides"_s,
                                u"QUADRE DE COMANDAMENT"_s};
    const auto& moduls = moduls_sala_vardel();
    ASSERT_EQ(moduls.size(), 35u);
    for (int i = 0; i < 35; ++i) EXPECT_EQ(moduls[static_cast<std::size_t>(i)].text, textos[i]) << i + 1;

    // The viewers hosted by the analyser are reached without one; the two openers with a
    // flag go through a wrapper that keeps its default.
    using Obridor = void (*)(QWidget*);
    const std::pair<int, Obridor> directes[] = {
        {1, &veure_arrencada_windows},
        {2, &veure_salut_discos},
        {3, &veure_errors_windows},
        {4, &obrir_xarxa_windows},
        {5, &obrir_processos_serveis},
        {6, &obrir_dispositius_usb},
        {7, &obrir_programes_instal_lats},
        {9, &obrir_bateria_energia},
        {10, &obrir_seguretat_windows},
        {11, &obrir_restauracio_windows},
        {12, &obrir_controladors_windows},
        {13, &obrir_maquinari_windows},
        {14, &obrir_tasques_programades_windows},
        {15, &obrir_amenaces_defender_windows},
        {16, &obrir_usuaris_windows},
        {17, &obrir_connexions_ports},
        {18, &obrir_comparticions_windows},
        {19, &obrir_temporals_vardel},
        {20, &obrir_impressores_windows},
        {21, &obrir_arrencades_apagades},
        {22, &obrir_activacio_windows},
        {23, &obrir_carpetes_personals},
        {25, &obrir_tpm_secureboot},
        {26, &obrir_memoria_virtual},
        {27, &obrir_regles_tallafoc},
        {28, &obrir_dns_hosts},
        {29, &obrir_hora_sincronitzacio},
        {30, &obrir_integritat_windows},
        {31, &obrir_exclusions_defender},
        {32, &obrir_acces_remot_windows},
        {33, &obrir_fitxers_avancats},
        {34, &obrir_solucions_rapides_vardel},
        {35, &obrir_quadre_comandament_vardel},
    };
    for (const auto& [numero, obridor] : directes) {
        EXPECT_EQ(moduls[static_cast<std::size_t>(numero - 1)].obrir, obridor) << numero;
    }
    EXPECT_NE(moduls[7].obrir, nullptr);
    EXPECT_NE(moduls[23].obrir, nullptr);
}

TEST(SalaModuls, GraellaDeCincColumnesISetFilesPlenes) {
    QWidget principal;
    QPointer<QWidget> sala = crear_sala_moduls_vardel(&principal, moduls_sala_vardel());
    EXPECT_EQ(sala->windowTitle(), u"Lurvia Vardel - Sala de diagnosi"_s);
    // At least 1050 x 650, wider when the texts need it so that none is cut.
    EXPECT_GE(sala->minimumWidth(), 1050);
    EXPECT_EQ(sala->minimumHeight(), 650);
    for (QPushButton* b : sala->findChildren<QPushButton*>()) {
        if (b->objectName().startsWith(u"modul_sala_"_s)) {
            EXPECT_GE(sala->minimumWidth() / 5, b->sizeHint().width()) << b->text().toStdString();
        }
    }
    EXPECT_TRUE(sala->isWindow());
    // Not kept in front of the main window.
    EXPECT_EQ(sala->parentWidget(), nullptr);

    int fila = -1, columna = -1, files = 0, columnes = 0;
    auto posicio = [&](int numero) {
        QPushButton* b = boto_sala(sala, numero);
        EXPECT_NE(b, nullptr) << numero;
        if (b == nullptr) return;
        QWidget* cella = b->parentWidget();
        auto* graella = qobject_cast<QGridLayout*>(cella->parentWidget()->layout());
        ASSERT_NE(graella, nullptr);
        int rs = 0, cs = 0;
        graella->getItemPosition(graella->indexOf(cella), &fila, &columna, &rs, &cs);
        files = graella->rowCount();
        columnes = graella->columnCount();
    };
    for (int numero = 1; numero <= 35; ++numero) {
        posicio(numero);
        EXPECT_EQ(fila, (numero - 1) / 5) << numero;
        EXPECT_EQ(columna, (numero - 1) % 5) << numero;
    }
    EXPECT_EQ(files, 7);
    EXPECT_EQ(columnes, 5);
    posicio(19);  // "Temporals": row 4, column 4 counted from 1
    EXPECT_EQ(boto_sala(sala, 19)->text(), u"Temporals"_s);
    EXPECT_EQ(fila + 1, 4);
    EXPECT_EQ(columna + 1, 4);
    posicio(35);
    EXPECT_EQ(boto_sala(sala, 35)->text(), u"QUADRE DE COMANDAMENT"_s);
    EXPECT_EQ(fila + 1, 7);
    EXPECT_EQ(columna + 1, 5);
    sala->close();
    ASSERT_TRUE(esperar_que([&] { return sala.isNull(); }));
}

// Fake openers: each opens a plain window over its parent and remembers that parent.
std::vector<QPointer<QWidget>> finestres_obertes;
std::vector<QWidget*> pares_rebuts;

void obrir_fals(QWidget* parent) {
    pares_rebuts.push_back(parent);
    auto* f = new QWidget(parent, Qt::Window);
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->show();
    finestres_obertes.emplace_back(f);
}

void obrir_que_falla(QWidget* parent) {
    pares_rebuts.push_back(parent);
    throw std::runtime_error("No hi ha prou memòria.");
}

TEST(SalaModuls, BotonsObrenAmbLaSalaComAPropietariaIFallenSenseTancar) {
    finestres_obertes.clear();
    pares_rebuts.clear();
    proves::DialegsGuionats caixes;
    QWidget principal;
    QPointer<QWidget> sala =
        crear_sala_moduls_vardel(&principal, {{u"Fals"_s, &obrir_fals}, {u"Trencat"_s, &obrir_que_falla}});

    // Twice: two independent copies, both owned by the room, so that each shows in front of it.
    boto_per_text(sala, u"Fals"_s)->click();
    boto_per_text(sala, u"Fals"_s)->click();
    ASSERT_EQ(finestres_obertes.size(), 2u);
    EXPECT_NE(finestres_obertes[0], finestres_obertes[1]);
    EXPECT_EQ(pares_rebuts, (std::vector<QWidget*>{sala.data(), sala.data()}));
    EXPECT_TRUE(caixes.empty());

    // A failing opener shows no box: its failure goes to the log and the room stays.
    static QStringList registre;
    registre.clear();
    const QtMessageHandler anterior = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { registre.append(text); });
    boto_per_text(sala, u"Trencat"_s)->click();
    qInstallMessageHandler(anterior);
    EXPECT_TRUE(caixes.empty());
    EXPECT_EQ(registre, QStringList{u"Vardel: Trencat: No hi ha prou memòria."_s});
    EXPECT_EQ(pares_rebuts.back(), sala.data());
    ASSERT_TRUE(sala);
    EXPECT_TRUE(sala->isVisible());
    // Still usable.
    boto_per_text(sala, u"Fals"_s)->click();
    EXPECT_EQ(finestres_obertes.size(), 3u);

    // Escape closes the room and leaves the windows it opened open, in their places, owned by
    // the main window; one the user had closed stays closed.
    finestres_obertes[2]->move(40, 30);
    const QRect lloc = finestres_obertes[2]->geometry();
    finestres_obertes[1]->hide();
    QKeyEvent escapada(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sala, &escapada);
    ASSERT_TRUE(esperar_que([&] { return sala.isNull(); }));
    for (const auto& f : finestres_obertes) {
        ASSERT_TRUE(f);
        EXPECT_EQ(f->parentWidget(), &principal);
        EXPECT_TRUE(f->isWindow());
    }
    EXPECT_TRUE(finestres_obertes[0]->isVisible());
    EXPECT_FALSE(finestres_obertes[1]->isVisible());
    EXPECT_TRUE(finestres_obertes[2]->isVisible());
    EXPECT_EQ(finestres_obertes[2]->geometry(), lloc);
    for (const auto& f : finestres_obertes) delete f.data();
}

// A module opened from the room comes to the front, active, even where the window system
// keeps the clicked room in front of the window it opened.
TEST(SalaModuls, UnModulObertEsLaFinestraActivaDamuntDeLaSala) {
    instal_lar_politica_finestres_vardel();
    proves::PowerShellFals ps;
    proves::DialegsGuionats caixes;
    QWidget principal;
    QPointer<QWidget> sala = crear_sala_moduls_vardel(&principal, moduls_sala_vardel());
    ASSERT_TRUE(esperar_que([&] { return QApplication::activeWindow() == sala; }));
    const QWidgetList abans = QApplication::topLevelWidgets();
    proves::Apilament apilament;
    boto_per_text(sala, u"Impressores"_s)->click();
    sala->raise();
    sala->activateWindow();
    QPointer<QWidget> modul;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!abans.contains(w) && w->isVisible()) modul = w;
    }
    ASSERT_TRUE(modul);
    // Laid out by the policy, its reading ended with its error box answered.
    ASSERT_TRUE(esperar_que([&] { return modul->windowTitle().startsWith(u"Lurvia Vardel"_s); }));
    ASSERT_TRUE(proves::esperar_treballs());
    EXPECT_TRUE(esperar_que([&] { return QApplication::activeWindow() == modul; }, 500));
    EXPECT_EQ(QApplication::activeWindow(), modul.data());
    EXPECT_TRUE(apilament.damunt(modul, sala));
    delete modul.data();
    sala->close();
    ASSERT_TRUE(esperar_que([&] { return sala.isNull(); }));
}

TEST(SalaModuls, TancarIMarxaAmbLaFinestraPrincipal) {
    auto principal = std::make_unique<QWidget>();
    QPointer<QWidget> sala = crear_sala_moduls_vardel(principal.get(), {{u"Fals"_s, &obrir_fals}});
    QPointer<QWidget> altra = crear_sala_moduls_vardel(principal.get(), {{u"Fals"_s, &obrir_fals}});
    boto_per_text(sala, u"Tancar"_s)->click();
    ASSERT_TRUE(esperar_que([&] { return sala.isNull(); }));
    ASSERT_TRUE(altra);
    principal.reset();
    ASSERT_TRUE(esperar_que([&] { return altra.isNull(); }));
}

}  // namespace
}  // namespace vardel
