// Every window of the module room on a 1366×768 laptop screen after Windows refused each of its
// readings: what the cards and the status line say then. A card never shows a count of 0 that
// reads as "none found", and the status line still says why once the error box is closed. Run
// by the CTest entry core_1366x768; elsewhere skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/text.h"
#include "core/sala_moduls.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/pantalla.h"
#include "suport/powershell_fals.h"
#include "suport/sistema_info_fals.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::assentar;
using proves::esperar_treballs;
using proves::finestres_noves;
using proves::tancar_totes;

// What Windows answers every script and tool with: a refusal with a reason of its own.
const QString MOTIU = u"Accés denegat a la lectura de prova 7731."_s;

// A card's value that reads as a count of none: "0", "0.0 B", "0 / 4", "0 adaptadors".
bool es_zero(const QString& valor) {
    static const QRegularExpression zero(u"^0([.,]0+)?([^0-9.,]|$)"_s);
    return zero.match(valor.trimmed()).hasMatch();
}

// The texts a window's status lines hold, whole.
QStringList estats(QWidget* finestra) {
    QStringList t;
    if (auto* f = dynamic_cast<FinestraModul*>(finestra)) t << f->etiqueta_estat()->text();
    for (QLabel* l : finestra->findChildren<QLabel*>()) {
        if (dynamic_cast<EtiquetaEstat*>(l) != nullptr && l->window() == finestra && l->isVisibleTo(finestra))
            t << l->text();
    }
    return t;
}

class PantallaPetitaEstat : public proves::ProvaPantallaPetita {
protected:
    void SetUp() override {
        ProvaPantallaPetita::SetUp();
        if (!preparada()) return;
        ps.sense_resposta = proves::acabat(1, "", u8(MOTIU));
        // The system information and the hosts file refuse too: nothing of this machine is read.
        sistema.hi_es = false;
        const QString windows = temporal.filePath(u"Windows"_s);
        ps.entorn.variables["SystemRoot"] = u8(windows);
        ASSERT_TRUE(QDir().mkpath(windows + u"/System32/drivers/etc/hosts"_s));
    }

    proves::ProcessosServeisFals sistema{false};
    plataforma::Substitucio<plataforma::SistemaInfo> amb_sistema{sistema};
};

TEST_F(PantallaPetitaEstat, DespresDUnaLecturaFallidaCapTargetaDiuZeroIElMotiuEsQueda) {
    int amb_targetes = 0;
    int amb_caixa = 0;
    for (const ModulSala& m : moduls_sala_vardel()) {
        SCOPED_TRACE(m.text.toStdString());
        caixes.oblidar();
        const std::vector<QWidget*> noves = finestres_noves([&] { m.obrir(pare.get()); }, true);
        for (QWidget* w : noves) {
            const QString nom = m.text + u" · "_s + w->windowTitle();
            const QStringList linies = estats(w);
            // What the window read well (the sockets, the folders of this machine) may be none.
            static const QRegularExpression fallida(
                u"Lectura parcial|Anàlisi parcial|No s'ha(n)? pogut|aturat amb un error|només està disponible"_s);
            bool ha_fallat = false;
            for (const QString& l : linies) ha_fallat = ha_fallat || fallida.match(l).hasMatch();
            // A card has no meta-object of its own: found among the frames.
            for (QFrame* marc : w->findChildren<QFrame*>()) {
                auto* t = dynamic_cast<TargetaResum*>(marc);
                if (t == nullptr || t->window() != w || !t->isVisibleTo(w) || !ha_fallat) continue;
                ++amb_targetes;
                EXPECT_FALSE(es_zero(t->valor()->text()))
                    << nom.toStdString() << ": the card «" << t->titol()->text().toStdString() << "» shows «"
                    << t->valor()->text().toStdString() << "» · «" << t->detall()->text().toStdString()
                    << "» after a reading Windows refused";
            }
            // Each error box about this window's reading: once it is closed, its reason is still
            // on the window's status line.
            for (const auto& caixa : caixes.vistes()) {
                if (caixa.tipus != TipusDialeg::Error || caixa.pare.isNull() || caixa.pare->window() != w) continue;
                ++amb_caixa;
                const QString motiu = caixa.text.trimmed();
                bool hi_es = false;
                for (const QString& l : linies) hi_es = hi_es || l.contains(motiu);
                EXPECT_TRUE(hi_es) << nom.toStdString() << ": the box said «" << motiu.toStdString()
                                   << "», the status line says «" << linies.join(u" | "_s).toStdString() << "»";
            }
        }
        tancar_totes(noves);
    }
    EXPECT_GT(amb_targetes, 40);
    EXPECT_GE(amb_caixa, 3);
}

}  // namespace
}  // namespace vardel
