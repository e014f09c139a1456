#include "comu/finestra_modul.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/formes_clau.h"
#include "suport/textos_finestra.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "comu/executors.h"
#include "comu/ginys.h"
#include "comu/linies_detall.h"
#include "comu/missatges.h"

namespace vardel {
using vardel::proves::esperar_que;
using namespace Qt::StringLiterals;

namespace {

struct Registre {
    QString criteri;
    QString nom;
    qint64 mida = 0;
};

struct ResultatProva : LecturaAmbErrors {
    std::vector<Registre> registres;
};

// Holds a reader until the test lets it go.
struct Porta {
    std::mutex m;
    std::condition_variable cv;
    bool oberta = false;
    void obrir() {
        {
            std::lock_guard l(m);
            oberta = true;
        }
        cv.notify_all();
    }
    void esperar() {
        std::unique_lock l(m);
        cv.wait(l, [this] { return oberta; });
    }
};

using Caixes = proves::DialegsGuionats;

ResultatProva resultat_normal() {
    ResultatProva r;
    r.registres = {{QStringLiteral("VIGILAR"), QStringLiteral("alfa"), 2048},
                   {QStringLiteral("BÉ"), QStringLiteral("beta"), 10},
                   {QStringLiteral("ERROR"), QStringLiteral("gamma"), 999}};
    return r;
}

DescripcioModul<ResultatProva> descripcio(std::function<ResultatProva()> lector) {
    DescripcioModul<ResultatProva> d;
    d.titol = QStringLiteral("Vardel - Prova llarga");
    d.titol_error = QStringLiteral("Vardel - Prova");
    d.capcalera = QStringLiteral("PROVA — NOMÉS LECTURA");
    d.subtitol = QStringLiteral("Vardel llegeix dades de prova. No canvia res.");
    d.nom_fil = QStringLiteral("VardelProvaDeFinestra");
    d.text_lectura = QStringLiteral("Llegint la prova...");
    d.targetes = {QStringLiteral("ELEMENTS"), QStringLiteral("A REVISAR"), QStringLiteral("MIDA")};
    d.controls = {{QStringLiteral("Filtre:"), {QStringLiteral("Tots"), QStringLiteral("Amb criteri")}, 0}};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, Alineacio::Centre},
                  {QStringLiteral("nom"), QStringLiteral("Nom"), 300, Alineacio::Esquerra},
                  {QStringLiteral("mida"), QStringLiteral("Mida"), 100, Alineacio::Centre}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona un element per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer un element.");
    d.llegir = std::move(lector);
    d.valors_targetes = [](const ResultatProva& r) {
        return std::vector<ValorTargeta>{
            {QString::number(r.registres.size()), QStringLiteral("elements llegits")},
            {QStringLiteral("1"), QString()},
            {QStringLiteral("—"), QStringLiteral("sense mida")}};
    };
    d.files = [](const ResultatProva& r, const QStringList& triats) {
        std::vector<FilaTaula> files;
        for (std::size_t i = 0; i < r.registres.size(); ++i) {
            const Registre& e = r.registres[i];
            if (triats.value(0) == QStringLiteral("Amb criteri") && e.criteri == QStringLiteral("BÉ"))
                continue;
            FilaTaula f;
            f.valors = {e.criteri, e.nom, QString::number(e.mida)};
            f.crus = {QVariant(), QVariant(), QVariant(e.mida)};
            f.registre = static_cast<int>(i);
            files.push_back(std::move(f));
        }
        return files;
    };
    d.text_acabat = [](const ResultatProva& r) {
        return QStringLiteral("%1 element(s).").arg(r.registres.size());
    };
    d.text_seleccio = [](const ResultatProva& r, int i) {
        const Registre& e = r.registres.at(static_cast<std::size_t>(i));
        return e.nom + QStringLiteral(" · ") + e.criteri;
    };
    d.detall = [](const ResultatProva& r, int i) {
        const Registre& e = r.registres.at(static_cast<std::size_t>(i));
        DetallModul det;
        det.titol = QStringLiteral("Vardel - Detall de l'element");
        det.capcalera = QStringLiteral("DETALL DE L'ELEMENT — NOMÉS LECTURA");
        det.linies = LiniesDetall().criteri(e.criteri).camp(QStringLiteral("NOM"), e.nom).linies();
        return std::optional<DetallModul>(det);
    };
    return d;
}

std::vector<QWidget*> finestres_detall() {
    std::vector<QWidget*> v;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (dynamic_cast<FinestraDetall*>(w) != nullptr && w->isVisible()) v.push_back(w);
    }
    return v;
}

void tancar_i_esperar(QPointer<FinestraModul> f) {
    if (f) f->close();
    ASSERT_TRUE(esperar_que([&] { return f.isNull(); }));
}

TEST(FinestraModul, ObreLlegeixIPintaAmbElMarc) {
    Caixes caixes;
    auto d = descripcio([] { return resultat_normal(); });
    QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, d);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Vardel - Prova llarga"));
    EXPECT_TRUE(f->ocupat());
    EXPECT_FALSE(f->boto_actualitzar()->isEnabled());
    EXPECT_EQ(f->etiqueta_seleccio()->text(), QStringLiteral("Selecciona un element per veure el detall."));
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("—"));

    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_TRUE(f->boto_actualitzar()->isEnabled());
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · 3 element(s)."));
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("3"));
    EXPECT_EQ(f->targeta(0)->detall()->text(), QStringLiteral("elements llegits"));
    ASSERT_EQ(f->taula()->nombre_files(), 3);
    EXPECT_EQ(f->taula()->etiqueta_color(0), QStringLiteral("vardel_watch"));
    EXPECT_EQ(f->taula()->etiqueta_color(2), QStringLiteral("vardel_error"));

    // Selecting fills the selection line from the record; the detail opens with its lines.
    f->taula()->seleccionar_fila(2);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), QStringLiteral("gamma · ERROR"));
    f->boto_detall()->click();
    auto detalls = finestres_detall();
    ASSERT_EQ(detalls.size(), 1u);
    auto* det = static_cast<FinestraDetall*>(detalls.front());
    EXPECT_EQ(det->windowTitle(), QStringLiteral("Vardel - Detall de l'element"));
    EXPECT_EQ(det->text()->toPlainText(), QStringLiteral("CRITERI VARDEL: ERROR\n\nNOM: gamma"));
    EXPECT_TRUE(det->text()->isReadOnly());
    EXPECT_EQ(det->parentWidget(), f.data());

    // A control repaints from the stored result and keeps the records behind the rows.
    f->control(0)->setCurrentIndex(1);
    ASSERT_EQ(f->taula()->nombre_files(), 2);
    f->taula()->seleccionar_fila(1);
    EXPECT_EQ(f->registre_seleccionat(), 2);
    EXPECT_FALSE(f->ocupat());
    EXPECT_TRUE(caixes.vistes().empty());
    tancar_i_esperar(f);
}

TEST(FinestraModul, DuesPulsacionsRapidesLlegeixenUnCop) {
    Caixes caixes;
    auto porta = std::make_shared<Porta>();
    auto lectures = std::make_shared<std::atomic<int>>(0);
    QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, descripcio([porta, lectures] {
                                                                        ++*lectures;
                                                                        porta->esperar();
                                                                        return resultat_normal();
                                                                    }));
    f->actualitzar();
    f->boto_actualitzar()->click();
    porta->obrir();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(lectures->load(), 1);
    // Idle again, a refresh reads once more.
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(lectures->load(), 2);
    tancar_i_esperar(f);
}

TEST(FinestraModul, DosErrorsDonenLecturaParcialAmbDades) {
    Caixes caixes;
    QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(
        nullptr, descripcio([] {
            ResultatProva r = resultat_normal();
            r.errors = {QStringLiteral("Primer error."), QStringLiteral("Segon error.")};
            return r;
        }));
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura parcial · Primer error. · Segon error."));
    EXPECT_EQ(f->taula()->nombre_files(), 3);
    EXPECT_TRUE(caixes.vistes().empty());
    tancar_i_esperar(f);
}

// A reading that got nothing says it read nothing, then why: never a partial reading's line, nor
// the module's own final line, which would claim a part was read. With a part read it is partial.
TEST(FinestraModul, UnaLecturaQueNoHaLlegitResHoDiu) {
    Caixes caixes;
    struct Cas {
        const char* nom;
        bool amb_estat_final;
        bool analisi;
        bool amb_files;
        QString esperat;
    };
    const Cas casos[] = {
        {"sense files", false, false, false, u"No s'ha pogut llegir res · Primer error. · Segon error."_s},
        {"amb l'estat propi del mòdul", true, false, false, u"No s'ha pogut llegir res · Primer error. · Segon error."_s},
        {"anàlisi", false, true, false, u"No s'ha pogut analitzar res · Primer error. · Segon error."_s},
        {"amb files", false, false, true, u"Lectura parcial · Primer error. · Segon error."_s},
        {"amb files i l'estat propi", true, false, true, u"Propi"_s},
    };
    for (const Cas& c : casos) {
        DescripcioModul<ResultatProva> d = descripcio([files = c.amb_files] {
            ResultatProva r = files ? resultat_normal() : ResultatProva{};
            r.errors = {u"Primer error."_s, u"Segon error."_s};
            return r;
        });
        d.prefix_parcial = u"Lectura parcial · "_s;
        if (c.analisi) d.com_analisi();
        if (c.amb_estat_final) d.estat_final = [](const ResultatProva&) { return u"Propi"_s; };
        d.no_ha_llegit_res = [](const ResultatProva& r) { return r.registres.empty(); };
        QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, d);
        ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); })) << c.nom;
        EXPECT_EQ(f->etiqueta_estat()->text(), c.esperat) << c.nom;
        tancar_i_esperar(f);
    }
    // Nothing read and no reason: no line of its own, the module's final line stands.
    DescripcioModul<ResultatProva> d = descripcio([] { return ResultatProva{}; });
    d.no_ha_llegit_res = [](const ResultatProva& r) { return r.registres.empty(); };
    QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, d);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_FALSE(f->etiqueta_estat()->text().startsWith(PREFIX_RES_LLEGIT)) << f->etiqueta_estat()->text().toStdString();
    tancar_i_esperar(f);
    EXPECT_TRUE(caixes.vistes().empty());
}

TEST(FinestraModul, ParellLecturaIPrefixosDAnalisi) {
    Caixes caixes;
    DescripcioModul<ParellLectura<int>> d;
    d.titol = QStringLiteral("Vardel - Parell");
    d.com_analisi();
    d.llegir = [] { return ParellLectura<int>{7, QStringLiteral("No s'ha pogut mesurar.")}; };
    QPointer<FinestraModul> f = obrir_finestra_modul<ParellLectura<int>>(nullptr, d);
    EXPECT_EQ(f->boto_actualitzar()->text(), QStringLiteral("Analitzar"));
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Anàlisi parcial · No s'ha pogut mesurar."));
    EXPECT_EQ(f->resultat<ParellLectura<int>>().dades, 7);
    tancar_i_esperar(f);

    d.llegir = [] { return ParellLectura<int>{1, std::nullopt}; };
    f = obrir_finestra_modul<ParellLectura<int>>(nullptr, d);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Anàlisi acabada · només lectura."));
    tancar_i_esperar(f);
}

TEST(FinestraModul, TancarMentreLlegeixDescartaElResultat) {
    Caixes caixes;
    auto porta = std::make_shared<Porta>();
    auto acabat = std::make_shared<std::atomic<bool>>(false);
    QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, descripcio([porta, acabat] {
                                                                        porta->esperar();
                                                                        ResultatProva r = resultat_normal();
                                                                        acabat->store(true);
                                                                        return r;
                                                                    }));
    f->boto_tancar()->click();
    ASSERT_TRUE(esperar_que([&] { return f.isNull(); }));
    porta->obrir();
    ASSERT_TRUE(esperar_que([&] { return acabat->load(); }));
    // Once the worker has ended and no hand-off waits, nothing more can come.
    ASSERT_TRUE(proves::esperar_treballs());
    EXPECT_TRUE(caixes.vistes().empty());
    EXPECT_TRUE(finestres_detall().empty());
}

TEST(FinestraModul, VeureDetallSenseSeleccioNomesMostraLaCaixa) {
    Caixes caixes;
    QPointer<FinestraModul> f =
        obrir_finestra_modul<ResultatProva>(nullptr, descripcio([] { return resultat_normal(); }));
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    const QString estat = f->etiqueta_estat()->text();
    f->boto_detall()->click();
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Info);
    EXPECT_EQ(caixes.vistes()[0].titol, QStringLiteral("Vardel"));
    EXPECT_EQ(caixes.vistes()[0].text, QStringLiteral("Selecciona primer un element."));
    EXPECT_TRUE(finestres_detall().empty());
    EXPECT_EQ(f->etiqueta_estat()->text(), estat);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), QStringLiteral("Selecciona un element per veure el detall."));
    tancar_i_esperar(f);
}

TEST(FinestraModul, TreballadorQueFallaTornaARepos) {
    struct Cas {
        std::function<ResultatProva()> lector;
        QString caixa;
    };
    const Cas casos[] = {
        {[]() -> ResultatProva { throw std::runtime_error(""); }, QStringLiteral("Error desconegut")},
        {[]() -> ResultatProva { throw 42; }, QStringLiteral("Error desconegut")},
        {[]() -> ResultatProva { throw std::runtime_error("Accés denegat."); },
         QStringLiteral("Accés denegat.")},
    };
    for (const Cas& cas : casos) {
        Caixes caixes;
        QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, descripcio(cas.lector));
        ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
        // The reason stays on the status line once the box is closed.
        EXPECT_EQ(f->etiqueta_estat()->text(),
                  QStringLiteral("La lectura s'ha aturat amb un error. · ") + cas.caixa);
        EXPECT_TRUE(f->boto_actualitzar()->isEnabled());
        ASSERT_EQ(caixes.vistes().size(), 1u);
        EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Error);
        EXPECT_EQ(caixes.vistes()[0].titol, QStringLiteral("Vardel - Prova"));
        EXPECT_EQ(caixes.vistes()[0].text, cas.caixa);
        tancar_i_esperar(f);
    }
}

TEST(FinestraModul, UnaFuncioDelModulQueFallaEnPintarTambeAcaba) {
    Caixes caixes;
    auto d = descripcio([] { return resultat_normal(); });
    d.files = [](const ResultatProva&, const QStringList&) -> std::vector<FilaTaula> {
        throw std::runtime_error("Fila impossible.");
    };
    QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, d);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(),
              QStringLiteral("La lectura s'ha aturat amb un error. · Fila impossible."));
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].text, QStringLiteral("Fila impossible."));
    tancar_i_esperar(f);
}

// A reading that failed as a whole: the module's own status line, then its reason, which stays
// once the box is closed. A reason as long as a whole error output is cut to a few lines on
// screen, whole in the label's text and tooltip.
TEST(FinestraModul, ElMotiuDUnaLecturaFallidaEsQuedaALaLiniaDEstat) {
    const QString llarg = QStringLiteral("Get-CimInstance : Accés denegat.\n") +
                          QStringList(200, QStringLiteral("CategoryInfo: PermissionDenied")).join(u' ');
    for (const QString& motiu : {QStringLiteral("Accés denegat."), llarg}) {
        Caixes caixes;
        auto d = descripcio([&] {
            ResultatProva r;
            r.errors = {motiu};
            return r;
        });
        d.estat_final = [](const ResultatProva&) { return QStringLiteral("No s'ha pogut llegir la prova."); };
        d.error_lectura = [](const ResultatProva& r) { return std::optional<QString>(r.errors.value(0)); };
        QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, d);
        ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
        ASSERT_EQ(caixes.vistes().size(), 1u);
        EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Error);
        EXPECT_EQ(caixes.vistes()[0].titol, QStringLiteral("Vardel - Prova"));
        EXPECT_EQ(caixes.vistes()[0].text, motiu);
        EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("No s'ha pogut llegir la prova. · ") + motiu);
        auto* estat = dynamic_cast<EtiquetaEstat*>(f->etiqueta_estat());
        ASSERT_NE(estat, nullptr);
        const int linia = estat->fontMetrics().lineSpacing();
        EXPECT_LE(estat->heightForWidth(estat->width()), (LINIES_ESTAT + 1) * linia);
        if (motiu == llarg) {
            EXPECT_TRUE(estat->text_mostrat().endsWith(u'…')) << estat->text_mostrat().toStdString();
            EXPECT_TRUE(estat->text_mostrat().startsWith(
                QStringLiteral("No s'ha pogut llegir la prova. · Get-CimInstance")));
        }
        tancar_i_esperar(f);
    }
}

// An opener that fails while its window is built leaves no half-built window behind and
// hands the failure to its caller's handler.
TEST(FinestraModul, UnObridorQueFallaEnConstruirNoDeixaFinestra) {
    Caixes caixes;
    auto lectures = std::make_shared<std::atomic<int>>(0);
    auto d = descripcio([lectures] {
        ++*lectures;
        return resultat_normal();
    });
    d.construir = [](FinestraModul&) { throw std::runtime_error("Sense memòria."); };
    QWidget pare;
    EXPECT_THROW(obrir_finestra_modul<ResultatProva>(&pare, d), std::runtime_error);
    EXPECT_TRUE(pare.findChildren<FinestraModul*>().isEmpty());
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<FinestraModul*>(w), nullptr);
    EXPECT_EQ(lectures->load(), 0);
    EXPECT_TRUE(caixes.vistes().empty());
}

TEST(FinestraModul, DuesCopiesLlegeixenPerSeparat) {
    Caixes caixes;
    auto porta_a = std::make_shared<Porta>();
    auto porta_b = std::make_shared<Porta>();
    auto lector = [](std::shared_ptr<Porta> porta, const char* nom) {
        return [porta, nom] {
            porta->esperar();
            ResultatProva r;
            r.registres = {{QStringLiteral("BÉ"), QString::fromUtf8(nom), 1}};
            return r;
        };
    };
    QPointer<FinestraModul> a =
        obrir_finestra_modul<ResultatProva>(nullptr, descripcio(lector(porta_a, "de la A")));
    QPointer<FinestraModul> b =
        obrir_finestra_modul<ResultatProva>(nullptr, descripcio(lector(porta_b, "de la B")));
    porta_b->obrir();
    ASSERT_TRUE(esperar_que([&] { return !b->ocupat(); }));
    EXPECT_TRUE(a->ocupat());
    EXPECT_EQ(b->taula()->valor(0, QStringLiteral("nom")), QStringLiteral("de la B"));
    porta_a->obrir();
    ASSERT_TRUE(esperar_que([&] { return !a->ocupat(); }));
    EXPECT_EQ(a->taula()->valor(0, QStringLiteral("nom")), QStringLiteral("de la A"));
    EXPECT_EQ(b->taula()->valor(0, QStringLiteral("nom")), QStringLiteral("de la B"));
    tancar_i_esperar(a);
    tancar_i_esperar(b);
}

// A reader's status line reaches the status line while it reads, on the worker named by the
// module.
TEST(FinestraModul, LiniesDEstatINomDelFil) {
    Caixes caixes;
    auto d = descripcio({});
    auto vista = std::make_shared<std::atomic<bool>>(false);
    d.llegir_amb_estat = [vista](const std::function<void(const QString&)>& estat) {
        QString nom = QStringLiteral("sense nom");
#if defined(__linux__)
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        nom = QString::fromUtf8(buffer);
#endif
        estat(nom);
        // The reading goes on once the window has shown the line.
        for (int i = 0; i < 15000 && !*vista; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return resultat_normal();
    };
    QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, d);
#if defined(__linux__)
    // The kernel keeps 15 bytes of "VardelProvaDeFinestra".
    const QString esperat = QStringLiteral("VardelProvaDeFi");
#else
    const QString esperat = QStringLiteral("sense nom");
#endif
    ASSERT_TRUE(esperar_que([&] {
        if (f->etiqueta_estat()->text() == esperat) *vista = true;
        return vista->load();
    }));
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · 3 element(s)."));
    tancar_i_esperar(f);
}

// A module's own typed progress: in order, on the window's thread, before the end; the
// reader's status first.
TEST(FinestraModul, ProgresTipatDelModul) {
    Caixes caixes;
    struct Pas {
        int fet = 0;
        int total = 0;
    };
    const DescripcioModul<ResultatProva> base = descripcio({});
    DescripcioModul<ResultatProva, Pas> d;
    static_cast<AparencaModul&>(d) = base;
    d.files = base.files;
    d.llegir_amb_progres = [](CanalTreball<Pas>& canal) {
        for (int i = 1; i <= 3; ++i) canal.progres(Pas{i, 3});
        return resultat_normal();
    };
    QStringList vistos;
    d.en_progres = [&vistos](FinestraModul& f, const Pas& p) {
        vistos.append(f.etiqueta_estat()->text() + QStringLiteral(" %1/%2").arg(p.fet).arg(p.total));
    };
    QPointer<FinestraModul> f = obrir_finestra_modul(nullptr, d);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(vistos, (QStringList{QStringLiteral("Llegint la prova... 1/3"),
                                   QStringLiteral("Llegint la prova... 2/3"),
                                   QStringLiteral("Llegint la prova... 3/3")}));
    EXPECT_EQ(f->taula()->nombre_files(), 3);
    EXPECT_TRUE(caixes.empty());
    tancar_i_esperar(f);
}

TEST(FinestraModul, UnBotoDelModulQueFallaNoTancaLaFinestra) {
    Caixes caixes;
    auto d = descripcio([] { return resultat_normal(); });
    int cops = 0;
    d.botons = {
        {QStringLiteral("Exportar"), [&cops](FinestraModul&) { ++cops; }},
        {QStringLiteral("Trencar"), [](FinestraModul&) { throw std::runtime_error("Botó trencat."); }}};
    QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, d);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    f->boto(1)->click();
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Avis);
    EXPECT_TRUE(caixes.vistes()[0].text.endsWith(QStringLiteral("Botó trencat.")));
    ASSERT_TRUE(f);
    f->boto(0)->click();
    EXPECT_EQ(cops, 1);
    // From the right edge: refresh, the first module button, the second, then "Tancar".
    EXPECT_GT(f->boto_actualitzar()->x(), f->boto(0)->x());
    EXPECT_GT(f->boto(0)->x(), f->boto(1)->x());
    EXPECT_GT(f->boto(1)->x(), f->boto_tancar()->x());
    tancar_i_esperar(f);
}

TEST(FinestraModul, UnMissatgeTardaDUnaLecturaNoArribaALaSeguent) {
    Caixes caixes;
    auto lectura = std::make_shared<std::atomic<int>>(0);
    const DescripcioModul<ResultatProva> base = descripcio({});
    DescripcioModul<ResultatProva, int> d;
    static_cast<AparencaModul&>(d) = base;
    d.files = base.files;
    d.text_acabat = base.text_acabat;
    // The first reading posts its progress and then fails.
    d.llegir_amb_progres = [lectura](CanalTreball<int>& canal) {
        ResultatProva r;
        const int n = ++*lectura;
        canal.progres(n);
        r.registres = {{QStringLiteral("BÉ"), QStringLiteral("lectura %1").arg(n), 1}};
        if (n == 1) throw std::runtime_error("Primer error.");
        return r;
    };
    std::vector<int> vistos;
    d.en_progres = [&vistos](FinestraModul&, const int& n) { vistos.push_back(n); };
    QPointer<FinestraModul> f = obrir_finestra_modul(nullptr, d);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_TRUE(caixes.vistes()[0].text.contains(QStringLiteral("Primer error.")));
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    f->actualitzar();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("nom")), QStringLiteral("lectura 2"));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · 1 element(s)."));
    EXPECT_EQ(vistos, (std::vector<int>{1, 2}));
    tancar_i_esperar(f);
}

TEST(FinestraModul, HooksDAcabarIDePintarSenseRepintarDinsDUnRepintat) {
    Caixes caixes;
    auto d = descripcio([] { return resultat_normal(); });
    int pintats = 0;
    QString estat_en_acabar;
    d.en_pintat = [&pintats](FinestraModul& f) {
        ++pintats;
        f.control(0)->setCurrentIndex(1 - f.control(0)->currentIndex());
    };
    d.en_acabat = [&estat_en_acabar](FinestraModul& f) {
        EXPECT_FALSE(f.ocupat());
        estat_en_acabar = f.etiqueta_estat()->text();
    };
    QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, d);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(pintats, 1);
    EXPECT_EQ(estat_en_acabar, QStringLiteral("Lectura acabada · 3 element(s)."));
    tancar_i_esperar(f);
}

TEST(FinestraModul, TasquesDelModulTornenAlFilDeLaFinestra) {
    Caixes caixes;
    QPointer<FinestraModul> f =
        obrir_finestra_modul<ResultatProva>(nullptr, descripcio([] { return resultat_normal(); }));
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));

    int rebut = 0;
    Qt::HANDLE fil_rebut = nullptr;
    f->executar_tasca<int>(
        QStringLiteral("VardelProvaTasca"), [] { return 41 + 1; },
        [&](int v) {
            rebut = v;
            fil_rebut = QThread::currentThreadId();
        });
    EXPECT_TRUE(f->tasques_en_curs());
    ASSERT_TRUE(esperar_que([&] { return !f->tasques_en_curs(); }));
    EXPECT_EQ(rebut, 42);
    EXPECT_EQ(fil_rebut, QThread::currentThreadId());
    EXPECT_FALSE(f->ocupat());

    f->executar_tasca<int>(QStringLiteral("VardelProvaTasca"), []() -> int { throw std::runtime_error(""); },
                           {});
    ASSERT_TRUE(esperar_que([&] { return !f->tasques_en_curs(); }));
    ASSERT_EQ(caixes.vistes().size(), 1u);
    EXPECT_EQ(caixes.vistes()[0].tipus, TipusDialeg::Error);
    EXPECT_EQ(caixes.vistes()[0].titol, QStringLiteral("Vardel - Prova"));
    EXPECT_EQ(caixes.vistes()[0].text, QStringLiteral("Error desconegut"));

    // A task still running when the window closes delivers nothing.
    auto porta = std::make_shared<Porta>();
    auto acabada = std::make_shared<std::atomic<bool>>(false);
    bool cridat = false;
    f->executar_tasca<int>(
        QStringLiteral("VardelProvaTasca"),
        [porta, acabada] {
            porta->esperar();
            acabada->store(true);
            return 1;
        },
        [&cridat](int) { cridat = true; });
    f->close();
    ASSERT_TRUE(esperar_que([&] { return f.isNull(); }));
    porta->obrir();
    ASSERT_TRUE(esperar_que([&] { return acabada->load(); }));
    ASSERT_TRUE(proves::esperar_treballs());
    EXPECT_FALSE(cridat);
}

// A module window of records named by `textos`, each of them also on a card, among the errors
// of the status line and the error box, and wherever the module writes by itself: a label, a
// plain text and a table of its own for each, after a repaint, and a box after its button;
// read, each row selected and its detail open.
QPointer<FinestraModul> finestra_de_textos(const QStringList& textos) {
    ResultatProva r;
    for (const QString& t : textos) r.registres.push_back({QStringLiteral("INFORMATIU"), t, 0});
    r.errors = textos;
    auto d = descripcio([r] { return r; });
    d.valors_targetes = [](const ResultatProva& r) {
        std::vector<ValorTargeta> v;
        for (std::size_t i = 0; i < 3; ++i) {
            const QString t = r.registres[i % r.registres.size()].nom;
            v.push_back({t, t});
        }
        return v;
    };
    d.error_lectura = [](const ResultatProva& r) { return std::optional(r.errors.value(0)); };
    d.construir = [](FinestraModul& f) {
        f.zona_extra()->addWidget(new TaulaVardel({{QStringLiteral("nom"), QStringLiteral("Nom"), 300}}, &f));
    };
    d.en_pintat = [](FinestraModul& f) {
        const std::vector<Registre>& registres = f.resultat<ResultatProva>().registres;
        for (std::size_t i = 0; i < registres.size(); ++i) {
            const QString nom = QStringLiteral("propi_%1").arg(i);
            auto* etiqueta = new QLabel(&f);
            etiqueta->setObjectName(nom);
            etiqueta->setText(registres[i].nom);
            etiqueta->setToolTip(registres[i].nom);
            auto* text = new QPlainTextEdit(&f);
            text->setObjectName(nom);
            text->setPlainText(registres[i].nom);
            f.zona_extra()->addWidget(etiqueta);
            f.zona_extra()->addWidget(text);
        }
        f.etiqueta_controls()->setText(registres.front().nom);
        for (TaulaVardel* t : f.findChildren<TaulaVardel*>()) {
            if (t == f.taula()) continue;
            for (const Registre& e : registres) {
                FilaTaula fila;
                fila.valors = {e.nom};
                t->afegir_fila(std::move(fila));
            }
        }
    };
    d.botons = {{QStringLiteral("Copiar"), [](FinestraModul& f) {
                     const std::vector<Registre>& registres = f.resultat<ResultatProva>().registres;
                     f.etiqueta_seleccio()->setText(registres.back().nom);
                     for (const Registre& e : registres) missatge_info(&f, QStringLiteral("Vardel"), e.nom);
                 }}};
    QPointer<FinestraModul> f = obrir_finestra_modul<ResultatProva>(nullptr, d);
    if (!f || !esperar_que([&] { return !f->ocupat(); })) return nullptr;
    for (int i = 0; i < f->taula()->nombre_files(); ++i) {
        f->taula()->seleccionar_fila(i);
        f->obrir_detall();
    }
    f->boto(0)->click();
    return f;
}

// Whatever a module gives the frame, and whatever it writes into its window by itself, reaches
// the user through the one mask: no shape Windows gives a recovery password in shows a group.
TEST(FinestraModul, CapTextDeLaFinestraMostraUnGrupDUnaClau) {
    using proves::CLAU_PROVA;
    const QStringList grups = CLAU_PROVA.split(u'-');
    const QStringList textos{
        QStringLiteral("manage-bde -unlock D: -rp ") + CLAU_PROVA,
        QStringLiteral("Unlock-BitLocker -RecoveryPassword ") + grups.join(QStringLiteral("_x000D__x000A_")),
        grups.join(QStringLiteral("&#45;")),
        grups.join(QStringLiteral("&#x2D;")),
        grups.join(QStringLiteral("&#8209;")),
        QStringLiteral("manage-bde -unlock D: -rp 111122-33"),
        proves::flux_error_clixml(
            {QStringLiteral("Get-ScheduledTask : -rp ") + grups.join(QStringLiteral("&#45;")),
             QStringLiteral("At line:1 char:1")}),
    };
    Caixes caixes;
    QPointer<FinestraModul> f = finestra_de_textos(textos);
    ASSERT_TRUE(f);
    QStringList vists = proves::textos_mostrats(f);
    ASSERT_GE(caixes.size(), 2u);
    for (const auto& c : caixes.vistes()) vists << c.titol << c.text;
    EXPECT_EQ(proves::textos_amb_grups(vists).join(QStringLiteral("\n----\n")).toStdString(), "");
    for (const QString& t : vists) EXPECT_FALSE(t.contains(QStringLiteral("<Objs"))) << t.toStdString();
    tancar_i_esperar(f);
}

// A password that the detail's lines part (before a dash, or inside a group, as a message
// wrapped at the console's width leaves it) is still one password: none of its groups is shown.
TEST(FinestraModul, UnaClauQueLesLiniesDelDetallParteixen) {
    using proves::CLAU_PROVA;
    for (qsizetype i = 1; i < CLAU_PROVA.size(); ++i) {
        DetallModul detall;
        detall.titol = QStringLiteral("Vardel - Detall");
        detall.capcalera = QStringLiteral("DETALL");
        detall.linies = {QStringLiteral("MISSATGE DE WINDOWS:"),
                         QStringLiteral("Unlock-BitLocker : The recovery password of the drive is ") +
                             CLAU_PROVA.left(i),
                         CLAU_PROVA.mid(i),
                         QStringLiteral("was backed up.")};
        FinestraDetall d(nullptr, detall);
        const QString text = d.text()->toPlainText();
        EXPECT_TRUE(proves::sense_digits_de_clau(text)) << i << ": " << text.toStdString();
        EXPECT_TRUE(text.startsWith(
            QStringLiteral("MISSATGE DE WINDOWS:\nUnlock-BitLocker : The recovery password of the drive is ")))
            << i;
        EXPECT_TRUE(text.endsWith(QStringLiteral("\nwas backed up."))) << i << ": " << text.toStdString();
    }
}

// The figures Windows prints everywhere stay readable in every part of the window.
TEST(FinestraModul, LesXifresCorrentsEsVeuenTalQualSon) {
    const QStringList xifres = proves::nombres_corrents();
    Caixes caixes;
    QPointer<FinestraModul> f = finestra_de_textos(xifres);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->taula()->nombre_files(), xifres.size());
    for (int i = 0; i < xifres.size(); ++i) {
        SCOPED_TRACE(xifres[i].toStdString());
        EXPECT_EQ(f->taula()->valor(i, QStringLiteral("nom")), xifres[i]);
        EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("propi_%1").arg(i))->text(), xifres[i]);
        EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("propi_%1").arg(i))->toolTip(), xifres[i]);
        EXPECT_EQ(
            f->findChild<QPlainTextEdit*>(QStringLiteral("propi_%1").arg(i))->toPlainText().remove(u'\r'),
            QString(xifres[i]).remove(u'\r'));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), xifres[i]);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), xifres.back());
    EXPECT_EQ(f->etiqueta_controls()->text(), TEXT_LLISTA_NO_LLEGIDA);
    ASSERT_EQ(caixes.size(), 1u + static_cast<std::size_t>(xifres.size()));
    EXPECT_EQ(caixes[0].text, xifres[0]);
    for (int i = 0; i < xifres.size(); ++i)
        EXPECT_EQ(caixes[1 + static_cast<std::size_t>(i)].text, xifres[i]);
    tancar_i_esperar(f);
}

}  // namespace
}  // namespace vardel
