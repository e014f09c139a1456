// The space analyser on a 1366×768 laptop screen, as a user first sees it after a scan: its
// heading keeps the end of the path, and the cards and the review buttons are in sight beside
// the tables without scrolling anything. Run by the CTest entry core_1366x768; elsewhere it is
// skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>
#include <memory>

#include "comu/finestra_modul.h"
#include "comu/politica_finestres.h"
#include "comu/taula_vardel.h"
#include "comu/text.h"
#include "space/analitzador_espai_finestra.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/pantalla.h"
#include "suport/powershell_fals.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::a_la_vista;
using proves::assentar;
using proves::esperar_que;
using proves::esperar_treballs;
using proves::part_a_la_vista;

int files_a_la_vista(TaulaVardel* taula) {
    QTreeView* vista = taula->vista();
    const QRect r = part_a_la_vista(vista->viewport());
    const int fila = vista->model()->rowCount() > 0 ? vista->sizeHintForRow(0) : 0;
    return fila > 0 ? r.height() / fila : 0;
}

class PantallaPetitaAnalitzador : public proves::ProvaPantallaPetita {
protected:
    void SetUp() override {
        ProvaPantallaPetita::SetUp();
        if (!preparada()) return;
        ps.entorn.windows = false;
    }

    // An analyser over `ruta` after one scan, laid out by the window policy.
    AnalitzadorEspai* analitzat(const QString& ruta) {
        auto* a = new AnalitzadorEspai(pare.get(), ruta);
        a->establir_ruta_historial(temporal.filePath(u"historial.json"_s));
        a->show();
        preparar_finestra_vardel(a);
        a->iniciar();
        EXPECT_TRUE(esperar_que([&] { return !a->ocupat() && !a->desant_historial(); }));
        assentar();
        return a;
    }
};

QLabel* capcalera(AnalitzadorEspai* a) {
    for (QLabel* l : a->findChildren<QLabel*>()) {
        if (l->toolTip().contains(u"ANÀLISI D'ESPAI"_s)) return l;
    }
    return nullptr;
}

// However long the folder's path, the heading names its drive and its last folders, and the
// tooltip holds it whole.
TEST_F(PantallaPetitaAnalitzador, LaCapcaleraGuardaElFinalDeLaRuta) {
    QString ruta = temporal.filePath(u"unitat"_s);
    const QStringList finals{u"Fotos"_s, u"Carpeta de nivell 3 amb un nom llarg"_s,
                             u"Vacances"_s + QString(120, u'x') + u"estiu 2026"_s};
    for (const QString& final : finals) {
        const QString carpeta = ruta + u"/Documents personals/Projectes de l'oficina/"_s + final;
        ASSERT_TRUE(QDir().mkpath(carpeta));
        auto* a = analitzat(carpeta);
        const QPointer<AnalitzadorEspai> viu(a);
        QLabel* titol = capcalera(a);
        ASSERT_NE(titol, nullptr);
        const QString t = titol->text();
        SCOPED_TRACE(t.toStdString());
        // The end of the path is there, after the root.
        EXPECT_TRUE(t.endsWith(a->ruta_actual().right(5))) << a->ruta_actual().toStdString();
        EXPECT_TRUE(t.startsWith(u"ANÀLISI D'ESPAI — "_s + a->ruta_actual().left(1)));
        EXPECT_LE(titol->fontMetrics().horizontalAdvance(t), titol->width());
        QTextDocument consell;
        consell.setHtml(titol->toolTip());
        EXPECT_EQ(consell.toPlainText().replace(QChar::Nbsp, u' '),
                  u"ANÀLISI D'ESPAI — "_s + a->ruta_actual());
        if (viu) viu->close();
        assentar();
    }
}

// After a scan with both tables full: the twelve cards whole, the review buttons and "Veure
// fitxers" in sight, the review summary under its heading, and eight rows of each table, all
// without scrolling.
TEST_F(PantallaPetitaAnalitzador, TargetesIBotonsDeRevisioALaVista) {
    const QString unitat = temporal.filePath(u"unitat"_s);
    for (int i = 0; i < 12; ++i)
        escriure(unitat + u"/Projecte %1/fitxer_de_dades_%1.bin"_s.arg(i), 1000 + 700 * i);
    escriure(unitat + u"/$Recycle.Bin/esborrat.tmp"_s, 300);
    auto* a = analitzat(unitat);
    const QPointer<AnalitzadorEspai> viu(a);
    ASSERT_GE(a->taula_carpetes()->nombre_files(), 12);
    ASSERT_GE(a->taula_grans()->nombre_files(), 12);
    // The longest detail a card shows.
    a->targeta(u"PENDENT DE RECONCILIAR"_s)
        ->establir(u"12.3 GB"_s,
                   u"Ocupat total menys AllocationSize mesurat; inclou fitxers del sistema bloquejats, "
                   u"VSS, reserva i metadades"_s);
    assentar();

    for (const QString& titol : {u"OCUPAT SEGONS WINDOWS"_s, u"MIDA LÒGICA"_s, u"ESPAI FÍSIC DELS FITXERS"_s,
                                 u"PENDENT DE RECONCILIAR"_s, u"MIDA DEL CLÚSTER"_s, u"FITXERS LLEGITS"_s,
                                 u"SOBRECOST D'ASSIGNACIÓ"_s, u"ELEMENTS SENSE ACCÉS"_s, u"RESERVA WINDOWS"_s,
                                 u"VSS USAT"_s, u"VSS ASSIGNAT"_s, u"VSS MÀXIM"_s}) {
        TargetaResum* t = a->targeta(titol);
        ASSERT_NE(t, nullptr) << titol.toStdString();
        EXPECT_TRUE(a_la_vista(t, titol));
        // Its text is not cut by its own frame.
        for (QLabel* l : {t->titol(), t->valor(), t->detall()}) {
            if (!l->text().isEmpty() && (l != t->detall() || !a->detalls_amagats())) {
                EXPECT_TRUE(a_la_vista(l, titol + u" · "_s + l->text()));
            }
        }
        // Its detail is read whole: wrapped at its width, or on one line with the whole text in
        // its tooltip, or, where the room is shorter still, in the card's tooltip.
        QLabel* d = t->detall();
        // The tooltip of `w` holds the detail whole.
        const auto consell_sencer = [&](QWidget* w) {
            const QPoint centre = w->rect().center();
            QHelpEvent consell(QEvent::ToolTip, centre, w->mapToGlobal(centre));
            QApplication::sendEvent(w, &consell);
            EXPECT_TRUE(QToolTip::isVisible()) << titol.toStdString();
            QTextDocument text;
            text.setHtml(QToolTip::text());
            EXPECT_EQ(text.toPlainText().replace(QChar::Nbsp, u' '), d->text()) << titol.toStdString();
            QToolTip::hideText();
        };
        if (a->detalls_amagats()) {
            EXPECT_FALSE(d->isVisible()) << titol.toStdString();
            consell_sencer(t);
        } else if (d->wordWrap()) {
            EXPECT_GE(d->height(), d->heightForWidth(d->width())) << titol.toStdString();
        } else if (d->fontMetrics().horizontalAdvance(d->text()) > d->contentsRect().width()) {
            consell_sencer(d);
        }
    }
    for (const QString& text : {u"Veure paperera"_s, u"Buscar duplicats"_s, u"Veure fitxers grans"_s,
                                u"Abans / després"_s, u"Veure detalls"_s, u"Veure fitxers"_s}) {
        QPushButton* b = a->boto(text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        EXPECT_TRUE(a_la_vista(b, text));
    }
    EXPECT_GE(files_a_la_vista(a->taula_carpetes()), 8);
    EXPECT_GE(files_a_la_vista(a->taula_grans()), 8);
    // What Vardel advises and the before/after line stand in sight under their heading.
    QLabel* capcalera_revisio = nullptr;
    for (QLabel* l : a->findChildren<QLabel*>()) {
        if (l->text() == u"VARDEL — QUÈ CONVÉ REVISAR"_s) capcalera_revisio = l;
    }
    ASSERT_NE(capcalera_revisio, nullptr);
    EXPECT_TRUE(a_la_vista(capcalera_revisio, capcalera_revisio->text()));
    for (const QString& estil : {u"RevisioResum.TLabel"_s, u"AbansDespres.TLabel"_s}) {
        QLabel* resum = nullptr;
        for (QLabel* l : a->findChildren<QLabel*>()) {
            if (l->property("vardelEstil").toString() == estil) resum = l;
        }
        ASSERT_NE(resum, nullptr) << estil.toStdString();
        EXPECT_TRUE(a_la_vista(resum, resum->text()));
        EXPECT_GE(resum->height(), resum->heightForWidth(resum->width())) << resum->text().toStdString();
        EXPECT_GT(resum->mapTo(a, QPoint(0, 0)).y(), capcalera_revisio->mapTo(a, QPoint(0, 0)).y())
            << resum->text().toStdString();
    }
    if (viu) viu->close();
}

}  // namespace
}  // namespace vardel
