#include "space/fitxers_avancats_finestra.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <atomic>
#include <thread>

#include "comu/finestra_modul.h"
#include "comu/fitxers.h"
#include "comu/taula_vardel.h"
#include "plataforma/directoris.h"
#include "suport/bloqueig_no_fitxer.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/falsos.h"
#include "suport/lectura_fallida.h"
#include "suport/sense_dret_lectura.h"
#include "suport/torn_ocupat.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

constexpr long long MiB = 1024 * 1024;

// A file of `mida` bytes whose first bytes tell it apart; the rest is a hole.
void fitxer(const QString& ruta, long long mida, const QByteArray& marca, double dies_enrere = 0) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(marca), marca.size());
    ASSERT_TRUE(f.resize(mida));
    if (dies_enrere > 0) {
        const auto segons = static_cast<qint64>(dies_enrere * 86400);
        ASSERT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(-segons), QFileDevice::FileModificationTime));
    }
}

class FinestraAvancats : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dades.isValid() && arbre.isValid());
        entorn.windows = false;
        entorn.variables["LOCALAPPDATA"] = dades.path().toStdString();
        entorn.usuari = arbre.path().toStdString();
        // Fourteen groups of two, the smallest inside AppData; one old file of each kind.
        for (int i = 1; i <= 14; ++i) {
            const QByteArray marca = "grup " + QByteArray::number(i);
            const long long mida = MiB + i * 4096;
            const QString carpeta = i == 1 ? u"AppData/Local/App"_s : u"Documents/g%1"_s.arg(i);
            fitxer(arbre.filePath(carpeta + u"/video.mp4"_s), mida, marca);
            fitxer(arbre.filePath(u"Backup/g%1/video.mp4"_s.arg(i)), mida, marca);
        }
        fitxer(arbre.filePath(u"Documents/vell.iso"_s), 101 * MiB, "vell", 800);
        fitxer(arbre.filePath(u"AppData/vell.cab"_s), 102 * MiB, "app", 800);
        fitxer(arbre.filePath(u"nota.txt"_s), 10, "nota");
    }
    void TearDown() override {
        delete finestra;
        proves::esperar_treballs();
    }

    void analitzar() {
        finestra = new FinestraFitxersAvancats(nullptr);
        finestra->var_arrel->setText(u"  "_s + arbre.path() + u" "_s);
        finestra->var_llindar->setCurrentText(u"1 MB"_s);
        finestra->iniciar();
        ASSERT_TRUE(finestra->ocupat());
        ASSERT_TRUE(
            proves::esperar_que([&] { return !finestra->ocupat() && !finestra->llegint_decisions(); }));
    }
    // The first two groups decided in a window of their own, closed.
    void decidir_dos_grups() {
        analitzar();
        seleccionar(copia(1, 0));
        decidir(DECISIO_CONSERVAR);
        seleccionar(copia(1, 1));
        decidir(DECISIO_SOBRANT);
        seleccionar(copia(2, 0));
        decidir(DECISIO_CONSERVAR);
        delete finestra;
        finestra = nullptr;
    }
    // The rows and cards of the first two groups show the decisions stored above.
    void mostra_les_decisions() const {
        EXPECT_EQ(finestra->arbre_duplicats->topLevelItem(0)->text(3), u"DECISIÓ COMPLETA"_s);
        EXPECT_EQ(copia(1, 0)->text(3), DECISIO_CONSERVAR);
        EXPECT_EQ(copia(1, 1)->text(3), DECISIO_SOBRANT);
        EXPECT_EQ(finestra->arbre_duplicats->topLevelItem(1)->text(3), u"PARCIAL"_s);
        EXPECT_EQ(finestra->targetes[4]->valor()->text(), u"1"_s);
        EXPECT_EQ(finestra->targetes[6]->valor()->text(), u"1"_s);
    }

    // A decision, and its save on the worker waited for.
    void decidir(const QString& decisio) const {
        finestra->decidir(decisio);
        ASSERT_TRUE(proves::esperar_que([&] { return !finestra->desant(); }));
    }
    QString ruta_decisions() const {
        return dades.filePath(u"LurviaVardel/fitxers_avancats/decisions_duplicats.json"_s);
    }

    QTreeWidgetItem* copia(int grup, int index) const {
        return finestra->arbre_duplicats->topLevelItem(grup - 1)->child(index);
    }
    void seleccionar(QTreeWidgetItem* item) const {
        finestra->pestanyes->setCurrentWidget(finestra->arbre_duplicats);
        finestra->arbre_duplicats->clearSelection();
        item->setSelected(true);
    }

    QTemporaryDir dades, arbre;
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> se{entorn};
    FinestraFitxersAvancats* finestra = nullptr;
};

TEST_F(FinestraAvancats, PintaLesQuatreRespostes) {
    analitzar();
    const ResultatFitxersAvancats& r = *finestra->resultat();
    EXPECT_EQ(r.duplicate_groups.size(), 14u);
    EXPECT_EQ(
        finestra->lbl_estat->text(),
        u"Anàlisi acabada · 31 fitxers · 14 grup(s) duplicats reals · 1 antic(s) d'aplicació/sistema apartats."_s);
    EXPECT_EQ(finestra->targetes[0]->valor()->text(), u"31"_s);
    EXPECT_EQ(finestra->targetes[1]->valor()->text(), u"14"_s);
    EXPECT_EQ(finestra->targetes[1]->detall()->text(),
              u"28 fitxers · 13 grup(s) a revisar · 1 no tocar automàticament"_s);
    EXPECT_EQ(finestra->targetes[3]->detall()->text(), u"vell.cab · APLICACIÓ / SISTEMA · NO TOCAR"_s);
    EXPECT_EQ(finestra->targetes[5]->valor()->text(), u"14"_s);
    QTreeWidget* t = finestra->arbre_duplicats;
    ASSERT_EQ(t->topLevelItemCount(), 14);
    EXPECT_TRUE(t->topLevelItem(11)->isExpanded());
    EXPECT_FALSE(t->topLevelItem(12)->isExpanded());
    EXPECT_EQ(t->topLevelItem(0)->text(0), u"GRUP 1 · 2 còpies"_s);
    EXPECT_EQ(t->topLevelItem(0)->text(3), u"SENSE DECIDIR"_s);
    EXPECT_EQ(copia(1, 0)->text(0), u"video.mp4"_s);
    EXPECT_EQ(finestra->taula_grans->nombre_files(), 31);
    EXPECT_EQ(finestra->taula_antics->nombre_files(), 1);
    EXPECT_EQ(finestra->taula_antics->valor(0, u"tipus"_s), u"PERSONAL"_s);
    EXPECT_EQ(finestra->taula_extensions->valor(0, u"extensio"_s), u".cab"_s);
    EXPECT_EQ(finestra->taula_revisio->nombre_files(), 14);
    EXPECT_TRUE(finestra->btn_informe->isEnabled());
    EXPECT_TRUE(finestra->btn_grup_seguent->isEnabled());
    EXPECT_FALSE(finestra->btn_aturar->isEnabled());

    // Looking at it: VARDEL_CAPTURA=<folder> saves each tab and the assistant as pictures.
    if (const QByteArray dir = qgetenv("VARDEL_CAPTURA"); !dir.isEmpty()) {
        finestra->resize(1510, 890);
        finestra->show();
        proves::processar_esdeveniments();
        for (int i = 0; i < finestra->pestanyes->count(); ++i) {
            finestra->pestanyes->setCurrentIndex(i);
            proves::processar_esdeveniments();
            finestra->grab().save(QString::fromLocal8Bit(dir) + u"/pestanya%1.png"_s.arg(i));
        }
        finestra->seleccionar_grup(1);
        finestra->obrir_assistent();
        proves::processar_esdeveniments();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == u"assistent_grup"_s)
                w->grab().save(QString::fromLocal8Bit(dir) + u"/assistent.png"_s);
        }
    }
}

TEST_F(FinestraAvancats, NavegacioISeleccio) {
    analitzar();
    // Nothing selected: both go to group 1; the ends do not wrap.
    finestra->grup_anterior();
    EXPECT_EQ(finestra->grup_actual(), 1);
    finestra->grup_anterior();
    EXPECT_EQ(finestra->grup_actual(), 1);
    finestra->grup_seguent();
    EXPECT_EQ(finestra->grup_actual(), 2);
    EXPECT_EQ(finestra->lbl_navegacio->text(), u"Grup 2 seleccionat."_s);
    finestra->seleccionar_grup(14);
    finestra->grup_seguent();
    EXPECT_EQ(finestra->grup_actual(), 14);

    // A group row: only the assistant; a copy row: the decisions too; another tab: none.
    EXPECT_TRUE(finestra->btn_assistent->isEnabled());
    EXPECT_FALSE(finestra->btn_conservar->isEnabled());
    EXPECT_FALSE(finestra->btn_obrir_carpeta->isEnabled());
    seleccionar(copia(3, 1));
    EXPECT_TRUE(finestra->btn_conservar->isEnabled());
    EXPECT_TRUE(finestra->btn_obrir_carpeta->isEnabled());
    EXPECT_TRUE(finestra->lbl_decisio->text().startsWith(u"Decisió actual: SENSE DECIDIR · "_s));
    finestra->pestanyes->setCurrentIndex(2);
    EXPECT_FALSE(finestra->btn_conservar->isEnabled());
    EXPECT_FALSE(finestra->btn_assistent->isEnabled());
    EXPECT_EQ(finestra->lbl_fitxer->text(), u"Aquesta fila no correspon a un fitxer individual."_s);

    proves::DialegsGuionats guio;
    decidir(DECISIO_CONSERVAR);
    finestra->obrir_assistent();
    ASSERT_EQ(guio.size(), 2u);
    EXPECT_EQ(guio[0].text, u"Selecciona primer una còpia concreta dins d'un grup."_s);
    EXPECT_EQ(guio[1].text, u"Selecciona un grup o una còpia dins del grup."_s);
}

TEST_F(FinestraAvancats, DecisionsGuardadesIRevisioGuiada) {
    analitzar();
    seleccionar(copia(1, 0));
    decidir(DECISIO_CONSERVAR);
    EXPECT_EQ(copia(1, 0)->text(3), u"CONSERVAR"_s);
    EXPECT_EQ(finestra->arbre_duplicats->topLevelItem(0)->text(3), u"PARCIAL"_s);
    EXPECT_TRUE(finestra->lbl_decisio->text().startsWith(u"Guardat: CONSERVAR · "_s));
    seleccionar(copia(1, 1));
    decidir(DECISIO_SOBRANT);
    EXPECT_EQ(finestra->arbre_duplicats->topLevelItem(0)->text(3), u"DECISIÓ COMPLETA"_s);
    EXPECT_EQ(finestra->targetes[4]->valor()->text(), u"1"_s);
    EXPECT_EQ(finestra->targetes[4]->detall()->text(), u"de 14 grups"_s);
    EXPECT_EQ(finestra->targetes[5]->valor()->text(), u"13"_s);
    EXPECT_EQ(finestra->targetes[6]->valor()->text(), u"1"_s);
    // The complete group goes to the end of the review; the file holds both decisions.
    EXPECT_EQ(finestra->taula_revisio->fila(finestra->taula_revisio->nombre_files() - 1).registre, 1);
    const QString fitxer_decisions =
        dades.filePath(u"LurviaVardel/fitxers_avancats/decisions_duplicats.json"_s);
    EXPECT_EQ(carregar_decisions_duplicats_vardel(fitxer_decisions).decisions.size(), 2u);

    // The next pending after the last one wraps to the first pending one.
    finestra->seleccionar_grup(14);
    finestra->seguent_pendent();
    EXPECT_EQ(finestra->grup_actual(), 2);

    // A group not to touch asks first; "No" changes nothing.
    {
        proves::DialegsGuionats guio{false};
        seleccionar(copia(14, 0));
        decidir(DECISIO_SOBRANT);
        ASSERT_EQ(guio.size(), 1u);
        EXPECT_EQ(guio[0].titol, u"Vardel - Marcatge prudent"_s);
        EXPECT_EQ(copia(14, 0)->text(3), u"SENSE DECIDIR"_s);
        EXPECT_EQ(carregar_decisions_duplicats_vardel(fitxer_decisions).decisions.size(), 2u);
    }

    // A window opened now shows the stored decisions.
    FinestraFitxersAvancats segona(nullptr);
    ASSERT_TRUE(proves::esperar_que([&] { return segona.magatzem().llegides(); }));
    EXPECT_EQ(segona.magatzem().decisions().size(), 2u);

    // The report, written on a worker, and the assistant.
    proves::DialegsGuionats guio;
    finestra->guardar_informe();
    EXPECT_FALSE(finestra->btn_informe->isEnabled());
    ASSERT_TRUE(proves::esperar_que([&] { return !finestra->desant_informe(); }));
    EXPECT_TRUE(finestra->btn_informe->isEnabled());
    ASSERT_EQ(guio.size(), 1u);
    EXPECT_TRUE(guio[0].text.startsWith(u"Informe guardat:\n\n"_s));
    EXPECT_TRUE(QFileInfo(guio[0].text.mid(18)).isFile());
    seleccionar(copia(2, 0));
    finestra->obrir_assistent();
    bool trobada = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        trobada = trobada || w->windowTitle().startsWith(u"Vardel - Assistent grup 2"_s);
    EXPECT_TRUE(trobada);
}

TEST_F(FinestraAvancats, CarpetaInexistentIDesamentFallit) {
    finestra = new FinestraFitxersAvancats(nullptr);
    {
        proves::DialegsGuionats guio;
        finestra->var_arrel->setText(arbre.filePath(u"no_hi_es"_s));
        finestra->iniciar();
        EXPECT_FALSE(finestra->ocupat());
        ASSERT_EQ(guio.size(), 1u);
        EXPECT_EQ(guio[0].text, u"La carpeta o unitat seleccionada no existeix."_s);
    }
    delete finestra;
    finestra = nullptr;
    analitzar();
#ifdef _WIN32
    GTEST_SKIP() << "the decisions file that cannot be written: " << proves::MOTIU_SENSE_PERMISOS;
#else
    // A decisions file that cannot be written: the box, and the copy keeps its decision.
    const QString carpeta = dades.filePath(u"LurviaVardel/fitxers_avancats"_s);
    ASSERT_EQ(::chmod(carpeta.toLocal8Bit().constData(), 0555), 0);
    {
        proves::SenseDretLectura sense;
        proves::DialegsGuionats guio;
        seleccionar(copia(1, 0));
        decidir(DECISIO_CONSERVAR);
        ASSERT_EQ(guio.size(), 1u);
        EXPECT_TRUE(guio[0].text.startsWith(u"No s'ha pogut guardar la decisió:\n"_s));
        EXPECT_EQ(copia(1, 0)->text(3), u"SENSE DECIDIR"_s);
        EXPECT_TRUE(finestra->magatzem().decisions().empty());
    }
    ::chmod(carpeta.toLocal8Bit().constData(), 0755);
#endif
}

// Another window or another running copy holds the decisions' turn for a while: after the
// question, the decision waits for it on a worker while the window goes on, and is saved once
// the turn is free.
TEST_F(FinestraAvancats, UnaDecisioEsperaElTornSenseAturarLaFinestra) {
    analitzar();
    proves::DialegsGuionats guio{true};
    seleccionar(copia(14, 0));
    const QString ruta = copia(14, 0)->text(6);
    proves::TornOcupat torn(ruta_decisions(), std::chrono::seconds(5));
    finestra->decidir(DECISIO_SOBRANT);
    ASSERT_EQ(guio.size(), 1u);
    EXPECT_EQ(guio[0].titol, u"Vardel - Marcatge prudent"_s);
    EXPECT_TRUE(finestra->desant());
    for (QPushButton* b : {finestra->btn_conservar, finestra->btn_sobrant, finestra->btn_sense})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(finestra->lbl_decisio->text(), u"Desant: POSSIBLE SOBRANT · "_s + ruta);
    EXPECT_EQ(copia(14, 0)->text(3), u"SENSE DECIDIR"_s);
    EXPECT_EQ(desaments_magatzem_en_curs(), 1);

    // Another copy chosen meanwhile waits too, and no second decision starts; a window opened
    // now reads the file at once.
    seleccionar(copia(2, 0));
    EXPECT_FALSE(finestra->btn_conservar->isEnabled());
    finestra->decidir(DECISIO_CONSERVAR);
    QElapsedTimer rellotge;
    rellotge.start();
    { const FinestraFitxersAvancats segona(nullptr); }
    EXPECT_LT(rellotge.elapsed(), 2500);

    torn.deixar_des_del_bucle(std::chrono::milliseconds(50));
    ASSERT_TRUE(proves::esperar_que([&] { return !finestra->desant(); }));
    EXPECT_TRUE(torn.deixat());
    EXPECT_EQ(guio.size(), 1u);
    EXPECT_EQ(copia(14, 0)->text(3), u"POSSIBLE SOBRANT"_s);
    EXPECT_EQ(copia(2, 0)->text(3), u"SENSE DECIDIR"_s);
    EXPECT_EQ(finestra->arbre_duplicats->topLevelItem(13)->text(3), u"INCOMPLET"_s);
    EXPECT_EQ(finestra->targetes[6]->valor()->text(), u"1"_s);
    EXPECT_EQ(finestra->lbl_decisio->text(), u"Guardat: POSSIBLE SOBRANT · "_s + ruta);
    EXPECT_TRUE(finestra->btn_conservar->isEnabled());
    const DecisionsDuplicats disc = carregar_decisions_duplicats_vardel(ruta_decisions()).decisions;
    ASSERT_EQ(disc.size(), 1u);
    EXPECT_EQ(disc.begin()->second.decision, DECISIO_SOBRANT);
    EXPECT_EQ(disc.begin()->second.path, ruta);
    EXPECT_EQ(desaments_magatzem_en_curs(), 0);
}

#ifndef _WIN32
// A FIFO at the decisions' lock name, or a link to one, would hold for ever the GUI thread's read
// as the window opens: it opens at once, and a decision is refused with the reason.
TEST_F(FinestraAvancats, UnBloqueigQueNoEsUnFitxerNoAturaLaFinestra) {
    analitzar();
    seleccionar(copia(1, 0));
    decidir(DECISIO_CONSERVAR);
    delete finestra;
    finestra = nullptr;
    proves::amb_cada_bloqueig_que_no_es_un_fitxer(
        fitxer_torn_magatzem(ruta_decisions()), dades.path(), "the advanced files", "the decisions' lock",
        std::chrono::seconds(30), [&] {
            QElapsedTimer rellotge;
            rellotge.start();
            {
                const FinestraFitxersAvancats oberta(nullptr);
                ASSERT_TRUE(proves::esperar_que([&] { return oberta.magatzem().llegides(); }, 5000));
                EXPECT_EQ(oberta.magatzem().decisions().size(), 1u);
            }
            EXPECT_LT(rellotge.elapsed(), 1000);
            const MagatzemDecisionsDuplicats::Canvi canvi =
                MagatzemDecisionsDuplicats::desar(ruta_decisions(), u"hash"_s, u"/x"_s, DECISIO_SOBRANT);
            ASSERT_TRUE(canvi.error);
            EXPECT_TRUE(canvi.error->contains(u"(no és un fitxer normal)"_s)) << canvi.error->toStdString();
        });
}
#endif

// The turn not had in time: the error box says so, the copy keeps the decision it had, and the
// file is as it was.
TEST_F(FinestraAvancats, UnTornRefusatEsDiuIConservaLaDecisio) {
    analitzar();
    seleccionar(copia(1, 0));
    decidir(DECISIO_CONSERVAR);
    const auto llegir = [&] {
        QFile f(ruta_decisions());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray abans = llegir();
    ASSERT_FALSE(abans.isEmpty());
    proves::TornOcupat torn(ruta_decisions());
    proves::DialegsGuionats guio;
    decidir(DECISIO_SOBRANT);
    ASSERT_EQ(guio.size(), 1u);
    EXPECT_EQ(guio[0].tipus, TipusDialeg::Error);
    EXPECT_EQ(
        guio[0].text,
        u"No s'ha pogut guardar la decisió:\nUna altra finestra o un altre Vardel obert està desant %1 i no "
        u"l'ha deixat lliure en 1 segon. No s'ha canviat res: torna-ho a provar d'aquí a un moment.\n\nLa "
        u"decisió no s'ha desat; es manté la que hi havia."_s.arg(
            QDir::toNativeSeparators(ruta_decisions())));
    EXPECT_EQ(copia(1, 0)->text(3), u"CONSERVAR"_s);
    EXPECT_EQ(finestra->arbre_duplicats->topLevelItem(0)->text(3), u"PARCIAL"_s);
    EXPECT_EQ(finestra->lbl_decisio->text(), u"Decisió actual: CONSERVAR · "_s + copia(1, 0)->text(6));
    EXPECT_TRUE(finestra->btn_sobrant->isEnabled());
    EXPECT_EQ(finestra->magatzem().decisions().begin()->second.decision, DECISIO_CONSERVAR);
    EXPECT_EQ(llegir(), abans);
}

// Closed while its decision waits for the turn, the window is gone at once; the decision is still
// saved, shown to nobody, and the program leaving waits for it.
TEST_F(FinestraAvancats, TancadaMentreDesaLaDecisioEsGuardaIgualment) {
    analitzar();
    seleccionar(copia(1, 0));
    const QString ruta = copia(1, 0)->text(6);
    proves::TornOcupat torn(ruta_decisions(), std::chrono::seconds(5));
    proves::DialegsGuionats guio;
    finestra->decidir(DECISIO_CONSERVAR);
    finestra->close();
    proves::processar_esdeveniments();
    finestra = nullptr;  // deleted on close
    EXPECT_TRUE(torn.desaments_esperen());
    EXPECT_TRUE(proves::esperar_treballs());
    EXPECT_TRUE(guio.empty());
    const DecisionsDuplicats disc = carregar_decisions_duplicats_vardel(ruta_decisions()).decisions;
    ASSERT_EQ(disc.size(), 1u);
    EXPECT_EQ(disc.begin()->second.decision, DECISIO_CONSERVAR);
    EXPECT_EQ(disc.begin()->second.path, ruta);
}

// Another program holds the decisions for a moment as the window opens (two reads refused, some
// 0.3 s at the pause between reads): read on a worker, they wait it out, and no group reads as
// undecided.
TEST_F(FinestraAvancats, LesDecisionsEsperenUnMomentUnFitxerQueUnAltreProgramaTe) {
    decidir_dos_grups();
    proves::LecturaOcupadaUnMoment ocupada(u"decisions_duplicats.json"_s, 2);
    plataforma::Substitucio<plataforma::Fitxers> sf(ocupada);
    proves::DialegsGuionats guio;
    analitzar();
    EXPECT_EQ(ocupada.refusades, 2);
    mostra_les_decisions();
    EXPECT_TRUE(guio.empty());
}

// Held longer than a read asks again: nothing reads as undecided nor as a count of zero, the
// reason is said once, and the window reads the file again by itself once it can.
TEST_F(FinestraAvancats, DecisionsNoLlegidesNoEsDonenPerNoDecididesIEsTornenALlegir) {
    decidir_dos_grups();
    const proves::CasLecturaFallida& cas = proves::CASOS_LECTURA_FALLIDA[0];
    proves::LecturaFallida ocupada(u"decisions_duplicats.json"_s, cas.estat, cas.error);
    plataforma::Substitucio<plataforma::Fitxers> sf(ocupada);
    proves::DialegsGuionats guio;
    analitzar();
    ASSERT_FALSE(finestra->magatzem().llegides());
    EXPECT_GE(ocupada.refusades, INTENTS_LECTURA_MAGATZEM);
    for (int g = 0; g < finestra->arbre_duplicats->topLevelItemCount(); ++g) {
        QTreeWidgetItem* fila = finestra->arbre_duplicats->topLevelItem(g);
        EXPECT_EQ(fila->text(3), u"—"_s) << g;
        EXPECT_TRUE(fila->text(6).endsWith(u" · decisions desades encara no llegides"_s))
            << fila->text(6).toStdString();
        for (int c = 0; c < fila->childCount(); ++c)
            EXPECT_EQ(fila->child(c)->text(3), u"—"_s) << g << " " << c;
    }
    for (int f = 0; f < finestra->taula_revisio->nombre_files(); ++f)
        EXPECT_EQ(finestra->taula_revisio->fila(f).valors[3], u"—"_s) << f;
    for (std::size_t t = 4; t < 8; ++t) {
        EXPECT_EQ(finestra->targetes[t]->valor()->text(), u"—"_s) << t;
        EXPECT_EQ(finestra->targetes[t]->detall()->text(), u"decisions desades encara no llegides"_s) << t;
    }
    EXPECT_EQ(finestra->lbl_decisio->text(),
              u"Les decisions desades no s'han pogut llegir ara; Vardel ho tornarà a provar."_s);
    seleccionar(copia(1, 0));
    EXPECT_EQ(finestra->lbl_decisio->text(),
              u"Decisió actual: — (decisions desades encara no llegides) · "_s + copia(1, 0)->text(6));
    finestra->seguent_pendent();
    EXPECT_EQ(finestra->lbl_navegacio->text(),
              u"Les decisions desades encara no s'han llegit: no se sap quins grups queden pendents."_s);
    ASSERT_EQ(guio.size(), 1u);
    EXPECT_TRUE(guio[0].text.contains(QString::fromUtf8(cas.motiu))) << guio[0].text.toStdString();

    // The hold ends: the window's next read finds the decisions, and says nothing more.
    ocupada.vegades = 0;
    ASSERT_TRUE(proves::esperar_que([&] { return finestra->magatzem().llegides(); }));
    mostra_les_decisions();
    EXPECT_EQ(finestra->lbl_decisio->text(), u"Decisió actual: CONSERVAR · "_s + copia(1, 0)->text(6));
    EXPECT_EQ(guio.size(), 1u);
}

// A read of the decisions that does not come back (an open stalled in the data folder): the
// window goes on and analyses, says after the store's turn that the decisions were not read, and
// shows them once the read comes back.
TEST_F(FinestraAvancats, UnaLecturaDeDecisionsQueNoTornaNoAturaLaFinestra) {
    decidir_dos_grups();
    const proves::EsperaTornCurta espera(std::chrono::milliseconds(300));
    proves::LecturaRetinguda retinguda(u"decisions_duplicats.json"_s);
    plataforma::Substitucio<plataforma::Fitxers> sf(retinguda);
    finestra = new FinestraFitxersAvancats(nullptr);
    EXPECT_EQ(finestra->lbl_decisio->text(), u"Llegint les decisions desades..."_s);
    const QString sense_resposta =
        u"Les decisions desades no s'han llegit en 1 segon; Vardel ho tornarà a provar quan acabi."_s;
    ASSERT_TRUE(proves::esperar_que([&] { return finestra->lbl_decisio->text() == sense_resposta; }))
        << finestra->lbl_decisio->text().toStdString();
    finestra->var_arrel->setText(arbre.path());
    finestra->var_llindar->setCurrentText(u"1 MB"_s);
    finestra->iniciar();
    ASSERT_TRUE(proves::esperar_que([&] { return !finestra->ocupat(); }));
    EXPECT_EQ(finestra->arbre_duplicats->topLevelItem(0)->text(3), u"—"_s);
    EXPECT_EQ(finestra->targetes[4]->valor()->text(), u"—"_s);
    EXPECT_EQ(finestra->lbl_decisio->text(), sense_resposta);
    EXPECT_EQ(retinguda.retingudes, 1);

    retinguda.deixar();
    ASSERT_TRUE(proves::esperar_que([&] { return finestra->magatzem().llegides(); }));
    mostra_les_decisions();
    EXPECT_EQ(
        finestra->lbl_decisio->text(),
        u"Selecciona una còpia dins d'un grup per marcar-la. Això només guarda una decisió; NO esborra ni mou res."_s);
}

// The first listing waits until the test lets it go; every listing is counted.
class DirectorisRetinguts : public plataforma::Directoris {
public:
    mutable std::atomic<int> llistats{0};
    std::atomic<bool> deixar{false};
    std::uint32_t llistar(const std::string& carpeta, const plataforma::VisitaEntrada& visitar,
                          const plataforma::ControlLlistat& control) const override {
        if (llistats.fetch_add(1) == 0) {
            while (!deixar.load()) std::this_thread::yield();
        }
        return plataforma::Directoris::llistar(carpeta, visitar, control);
    }
};

TEST_F(FinestraAvancats, TancarAturaLAnalisi) {
    DirectorisRetinguts directoris;
    plataforma::Substitucio<plataforma::Directoris> sd{directoris};
    finestra = new FinestraFitxersAvancats(nullptr);
    finestra->var_arrel->setText(arbre.path());
    finestra->iniciar();
    ASSERT_TRUE(proves::esperar_que([&] { return directoris.llistats.load() == 1; }));
    finestra->close();
    proves::processar_esdeveniments();
    finestra = nullptr;  // deleted on close
    directoris.deixar = true;
    ASSERT_TRUE(proves::esperar_treballs());
    // The root was listed; nothing below it was.
    EXPECT_EQ(directoris.llistats.load(), 1);
}

}  // namespace
}  // namespace vardel
