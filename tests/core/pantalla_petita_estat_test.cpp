// Every window of the module room on a 1366×768 laptop screen after Windows refused each of its
// readings: what the cards and the status line say then. A card never shows a count of 0 that
// reads as "none found", and the status line still says why once the error box is closed. Run
// by the CTest entry core_1366x768; elsewhere skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/taula_vardel.h"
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

// A status line that says a reading was partial and nothing more: the markers alone, no reason.
bool parcial_sense_motiu(const QString& linia) {
    if (!linia.contains(u"parcial"_s, Qt::CaseInsensitive)) return false;
    static const QRegularExpression marques(
        u"Lectura acabada amb informació parcial|Lectura parcial|Anàlisi parcial|lectura parcial|"
        u"INFO INCOMPLETA|[·.:\\s]"_s);
    QString resta = linia;
    return resta.remove(marques).isEmpty();
}

// Texts that state a finding, wrong when nothing was read.
const QStringList TROBALLES = {
    u"No s'han trobat esdeveniments"_s,
    u"Windows informa TPM preparat"_s,
    u"Mòdul de seguretat detectat per Windows"_s,
    u"Windows ha inicialitzat el TPM"_s,
};

// Every text a window shows: labels, table cells and text areas.
QStringList textos(QWidget* finestra) {
    QStringList t;
    for (QLabel* l : finestra->findChildren<QLabel*>()) t << l->text();
    for (TaulaVardel* taula : finestra->findChildren<TaulaVardel*>()) {
        for (int i = 0; i < taula->nombre_files(); ++i) t << taula->fila(i).valors;
    }
    for (QPlainTextEdit* e : finestra->findChildren<QPlainTextEdit*>()) t << e->toPlainText();
    return t;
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
        // The Windows folder as the system names it too: under Wine the prefix's own would be read.
        ps.entorn.conegudes[plataforma::CarpetaConeguda::Windows] = u8(QDir::toNativeSeparators(windows));
        ASSERT_TRUE(QDir().mkpath(windows + u"/System32/drivers/etc/hosts"_s));
    }

    proves::ProcessosServeisFals sistema{false};
    plataforma::Substitucio<plataforma::SistemaInfo> amb_sistema{sistema};
};

TEST_F(PantallaPetitaEstat, DespresDUnaLecturaFallidaCapTargetaDiuZeroIElMotiuEsQueda) {
    int amb_targetes = 0;
    int amb_caixa = 0;
    int amb_recompte = 0;
    int amb_vista = 0;
    // What a window that failed to read says besides its cards: the reason on a partial status
    // line, no count of a list not read, no finding under a value not read.
    const auto comprovar_textos = [&](QWidget* w, const QString& nom, const QStringList& linies) {
        for (const QString& l : linies)
            EXPECT_FALSE(parcial_sense_motiu(l))
                << nom.toStdString() << ": the status line «" << l.toStdString() << "» gives no reason";
        const auto sense_troballes = [&](QWidget* finestra) {
            for (const QString& t : textos(finestra)) {
                for (const QString& troballa : TROBALLES)
                    EXPECT_FALSE(t.contains(troballa))
                        << nom.toStdString() << " · " << finestra->windowTitle().toStdString() << ": «"
                        << t.toStdString() << "»";
            }
        };
        sense_troballes(w);
        auto* f = dynamic_cast<FinestraModul*>(w);
        if (f == nullptr) return;
        for (int p = 0; p < f->nombre_taules(); ++p) {
            const QLabel* recompte = f->etiqueta_controls(p);
            if (recompte == nullptr || recompte->text().isEmpty()) continue;
            ++amb_recompte;
            static const QRegularExpression xifra(u"^\\s*\\d"_s);
            EXPECT_FALSE(xifra.match(recompte->text()).hasMatch())
                << nom.toStdString() << ": the count line says «" << recompte->text().toStdString()
                << "» after a reading Windows refused";
        }
        // A secondary view of the reading (BitLocker's events).
        for (QPushButton* b : f->findChildren<QPushButton*>()) {
            if (!b->text().startsWith(u"Esdeveniments"_s)) continue;
            const std::vector<QWidget*> vistes = finestres_noves([b] { b->click(); });
            for (QWidget* v : vistes) {
                ++amb_vista;
                sense_troballes(v);
            }
            tancar_totes(vistes);
        }
    };
    for (const ModulSala& m : moduls_sala_vardel()) {
        SCOPED_TRACE(m.text.toStdString());
        caixes.oblidar();
        const std::vector<QWidget*> noves = finestres_noves([&] { m.obrir(pare.get()); }, true);
        for (QWidget* w : noves) {
            const QString nom = m.text + u" · "_s + w->windowTitle();
            const QStringList linies = estats(w);
            // What the window read well (the sockets, the folders of this machine) may be none.
            static const QRegularExpression fallida(
                u"Lectura parcial|Anàlisi parcial|informació parcial|No s'ha(n)? pogut|aturat amb un error|"
                u"només està disponible"_s);
            bool ha_fallat = false;
            for (const QString& l : linies) ha_fallat = ha_fallat || fallida.match(l).hasMatch();
            if (ha_fallat) comprovar_textos(w, nom, linies);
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
    EXPECT_GE(amb_recompte, 11);
    EXPECT_GE(amb_vista, 1);
}

}  // namespace
}  // namespace vardel
