#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "comu/taula_vardel.h"
#include "plataforma/cami_retingut.h"
#include "plataforma/paperera.h"
#include "space/analitzador_espai.h"
#include "space/duplicats_finestra.h"
#include "space/obridors.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"
#include "suport/powershell_fals.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using proves::DialegsGuionats;
using proves::esperar_que;
using proves::esperar_treballs;

QString escriure(const QTemporaryDir& d, const QString& rel, long long mida, char c) {
    const QString r = proves::nativa(d.path() + u'/' + rel);  // as the window shows it
    QDir().mkpath(QFileInfo(r).path());
    QFile f(r);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(static_cast<qsizetype>(mida), c));
    return r;
}

// The bin of the tests: takes the file away as the real one would.
class PapereraQueTreu : public plataforma::Paperera {
public:
    mutable std::vector<std::string> enviats;
    bool te_paperera(const std::string&) const override { return true; }
    plataforma::ResultatPaperera enviar(const plataforma::CamiRetingut& cami,
                                        const plataforma::IdentitatObjecte&) const override {
        const std::string& ruta = cami.ruta();
        enviats.push_back(ruta);
        // As the shell's progress sink does when the item begins: the file checked is let go of.
        cami.deixar_objecte();
        QFile::remove(QString::fromStdString(ruta));
        return {plataforma::EstatPaperera::Enviat, 0, {}};
    }
};

FinestraDuplicats* cercar(const QString& ruta, const QString& minima = u"1 MB"_s) {
    auto* w = new FinestraDuplicats(nullptr, ruta);
    w->combo->setCurrentText(minima);
    w->show();
    w->iniciar_cerca();
    EXPECT_TRUE(esperar_que([w] { return !w->cercant() && w->fase_actual() == u"idle"; }));
    return w;
}

QTreeWidgetItem* fila_grup(FinestraDuplicats* w, int i) {
    return w->tree->topLevelItem(i);
}

void triar_copia(RevisioGrupDuplicats* r, const QString& ruta) {
    for (int i = 0; i < r->taula->nombre_files(); ++i) {
        if (r->taula->valor(i, u"ruta"_s) == ruta) r->taula->seleccionar_fila(i);
    }
}

TEST(FinestraDuplicats, ArbreDeGrupsResumIRevisioAmbEnviament) {
    QTemporaryDir d;
    const long long MiB = 1024 * 1024;
    const QString a1 = escriure(d, u"a/1.bin"_s, 2 * MiB, 'a');
    escriure(d, u"a/2.bin"_s, 2 * MiB, 'a');
    escriure(d, u"a/3.bin"_s, 2 * MiB, 'a');
    escriure(d, u"b/1.bin"_s, MiB + 5, 'b');
    escriure(d, u"b/2.bin"_s, MiB + 5, 'b');
    PapereraQueTreu paperera;
    plataforma::Substitucio<plataforma::Paperera> sp(paperera);

    QPointer<FinestraDuplicats> w = cercar(d.path());
    ASSERT_EQ(w->tree->topLevelItemCount(), 2);
    EXPECT_EQ(fila_grup(w, 0)->text(0), u"Grup 1"_s);
    EXPECT_EQ(fila_grup(w, 0)->text(2), u"3"_s);
    EXPECT_EQ(fila_grup(w, 0)->text(3), u"4.0 MB"_s);
    EXPECT_EQ(fila_grup(w, 0)->child(0)->text(0), u"Còpia 1"_s);
    EXPECT_EQ(fila_grup(w, 0)->child(0)->text(5), a1);
    EXPECT_TRUE(fila_grup(w, 0)->isExpanded());
    EXPECT_EQ(w->lbl_estat->text(), u"CERCA COMPLETA — acabada."_s);
    EXPECT_TRUE(
        w->lbl_resum->text().startsWith(u"RESULTAT COMPLET · 5 fitxers examinats · 5 candidats per mida · 5 "
                                        u"candidats verificats · 2 grups duplicats "
                                        "exactes · 5 còpies verificades dins dels grups"_s));

    // Review of the 3-copy group, one copy sent: the review stays with 2.
    fila_grup(w, 0)->child(1)->setSelected(true);
    w->revisar_grup_seleccionat();
    QPointer<RevisioGrupDuplicats> r = w->revisio();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->taula->nombre_files(), 3);
    EXPECT_TRUE(r->lbl_resum->text().endsWith(u" · PENDENT"_s));
    {
        DialegsGuionats guio{true};
        triar_copia(r, a1);
        r->enviar_paperera_rev();
        ASSERT_TRUE(esperar_que([&] { return !w->enviant(); }));
        ASSERT_EQ(guio.size(), 2u);
        EXPECT_EQ(guio[0].titol, u"Vardel - Confirmar Paperera"_s);
        EXPECT_TRUE(guio[0].text.contains(u"CÒPIA QUE ANIRÀ A PAPERERA:\n"_s + a1));
        EXPECT_EQ(guio[1].titol, u"Vardel - Paperera"_s);
        EXPECT_EQ(guio[1].text,
                  u"Còpia enviada a la Paperera i comprovada.\n\nQueden 2 còpies disponibles d'aquest "
                  "fitxer."_s);
    }
    EXPECT_FALSE(QFile::exists(a1));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->taula->nombre_files(), 2);
    EXPECT_TRUE(r->btn_enviar->isEnabled());
    EXPECT_TRUE(
        w->lbl_resum->text().startsWith(u"DESPRÉS DE REVISAR · 2 grups duplicats exactes · 4 còpies"_s));

    // The other copies of the group: one more send leaves the last one, which is never sent.
    const QString a2 = r->taula->valor(0, u"ruta"_s);
    const QString a3 = r->taula->valor(1, u"ruta"_s);
    {
        DialegsGuionats guio{true};
        triar_copia(r, a2);
        r->enviar_paperera_rev();
        ASSERT_TRUE(esperar_que([&] { return !w->enviant(); }));
        ASSERT_EQ(guio.size(), 2u);
        EXPECT_TRUE(guio[1].text.endsWith(u"Queden 1 còpies disponibles d'aquest fitxer."_s));
    }
    EXPECT_TRUE(esperar_que([&] { return r.isNull(); }));  // closed: fewer than 2 copies
    EXPECT_TRUE(QFile::exists(a3));
    ASSERT_EQ(w->tree->topLevelItemCount(), 1);
    EXPECT_EQ(paperera.enviats.size(), 2u);
    w->close();
    EXPECT_TRUE(esperar_treballs());
}

// A bin that refuses, with the system's reason.
class PapereraQueRefusa : public plataforma::Paperera {
public:
    bool te_paperera(const std::string&) const override { return true; }
    plataforma::ResultatPaperera enviar(const plataforma::CamiRetingut&,
                                        const plataforma::IdentitatObjecte&) const override {
        return {plataforma::EstatPaperera::Fallat, 5, "Accés denegat al fitxer de prova 4417."};
    }
};

// A send that fails says why in its box, and the status line still says it once the box is closed.
TEST(FinestraDuplicats, UnEnviamentFallitDeixaElMotiuALEstat) {
    QTemporaryDir d;
    const long long MiB = 1024 * 1024;
    const QString a1 = escriure(d, u"a/1.bin"_s, 2 * MiB, 'a');
    escriure(d, u"a/2.bin"_s, 2 * MiB, 'a');
    PapereraQueRefusa paperera;
    plataforma::Substitucio<plataforma::Paperera> sp(paperera);
    QPointer<FinestraDuplicats> w = cercar(d.path());
    ASSERT_EQ(w->tree->topLevelItemCount(), 1);
    fila_grup(w, 0)->child(0)->setSelected(true);
    w->revisar_grup_seleccionat();
    QPointer<RevisioGrupDuplicats> r = w->revisio();
    ASSERT_TRUE(r);
    {
        DialegsGuionats guio{true};
        triar_copia(r, a1);
        r->enviar_paperera_rev();
        ASSERT_TRUE(esperar_que([&] { return !w->enviant(); }));
        ASSERT_EQ(guio.size(), 2u);
        EXPECT_EQ(guio[1].titol, u"Vardel - Paperera"_s);
        EXPECT_TRUE(guio[1].text.contains(u"Accés denegat al fitxer de prova 4417."_s))
            << guio[1].text.toStdString();
    }
    EXPECT_TRUE(QFile::exists(a1));
    EXPECT_TRUE(w->lbl_estat->text().startsWith(u"No s'ha pogut enviar el fitxer a la Paperera"_s))
        << w->lbl_estat->text().toStdString();
    EXPECT_TRUE(w->lbl_estat->text().contains(u"Accés denegat al fitxer de prova 4417."_s))
        << w->lbl_estat->text().toStdString();
    delete w.data();
}

TEST(FinestraDuplicats, ProteccionsAbansDEnviar) {
    QTemporaryDir d;
    const long long MiB = 1024 * 1024;
    const QString s1 = escriure(d, u"x/pagefile.sys"_s, MiB, 's');
    escriure(d, u"y/pagefile.sys"_s, MiB, 's');
    const QString c1 = escriure(d, u"c1.bin"_s, 2 * MiB, 'c');
    const QString c2 = escriure(d, u"c2.bin"_s, 2 * MiB, 'c');
    PapereraQueTreu paperera;
    plataforma::Substitucio<plataforma::Paperera> sp(paperera);
    QPointer<FinestraDuplicats> w = cercar(d.path());
    ASSERT_EQ(w->tree->topLevelItemCount(), 2);

    {  // "Sistema" before anything else
        DialegsGuionats guio;
        fila_grup(w, 1)->setSelected(true);
        w->revisar_grup_seleccionat();
        triar_copia(w->revisio(), s1);
        w->revisio()->enviar_paperera_rev();
        ASSERT_EQ(guio.size(), 1u);
        EXPECT_EQ(guio[0].titol, u"Vardel - Protecció"_s);
        EXPECT_TRUE(guio[0].text.startsWith(u"Aquest fitxer està classificat com a SISTEMA."_s));
        w->revisio()->close();
        esperar_que([&] { return w->revisio() == nullptr; });
    }
    w->tree->clearSelection();
    fila_grup(w, 0)->setSelected(true);
    {  // changed since the search: same size, new content and time
        DialegsGuionats guio;
        w->revisar_grup_seleccionat();
        QFile f(c1);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("Z");
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        f.close();
        triar_copia(w->revisio(), c1);
        w->revisio()->enviar_paperera_rev();
        ASSERT_EQ(guio.size(), 1u);
        EXPECT_EQ(guio[0].titol, u"Vardel - Ha canviat"_s);
    }
    {  // its twin gone: no other copy
        DialegsGuionats guio;
        ASSERT_TRUE(QFile::remove(c1));
        triar_copia(w->revisio(), c2);
        w->revisio()->enviar_paperera_rev();
        ASSERT_EQ(guio.size(), 1u);
        EXPECT_EQ(guio[0].titol, u"Vardel - Protecció"_s);
        EXPECT_TRUE(
            guio[0].text.startsWith(u"Vardel no troba cap altra còpia disponible amb la mateixa mida."_s));
    }
    {  // "No" sends nothing
        DialegsGuionats guio;
        w->revisio()->close();
        esperar_que([&] { return w->revisio() == nullptr; });
    }
    EXPECT_TRUE(paperera.enviats.empty());
    EXPECT_TRUE(QFile::exists(c2));
    w->close();
    EXPECT_TRUE(esperar_treballs());
}

// New bytes of the same size, with the write time `moment` put back.
void canviar_amb_el_temps_de_sempre(const QString& ruta, char c, const QDateTime& moment) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(QByteArray(1, c));
    f.close();
    proves::fixar_temps_escriptura(ruta, moment);
}

TEST(FinestraDuplicats, LaCopiaQueQuedaAmbUnAltreContingutIElMateixTempsNoDeixaEnviar) {
    QTemporaryDir d;
    const long long MiB = 1024 * 1024;
    const QString c1 = escriure(d, u"c1.bin"_s, 2 * MiB, 'c');
    const QString c2 = escriure(d, u"c2.bin"_s, 2 * MiB, 'c');
    const QDateTime moment = proves::segon_rodo_fa_una_hora();
    proves::fixar_temps_escriptura(c2, moment);
    PapereraQueTreu paperera;
    plataforma::Substitucio<plataforma::Paperera> sp(paperera);
    QPointer<FinestraDuplicats> w = cercar(d.path());
    ASSERT_EQ(w->tree->topLevelItemCount(), 1);
    fila_grup(w, 0)->setSelected(true);
    w->revisar_grup_seleccionat();
    // The copy that would stay now holds other bytes: c1 is the only copy of its content.
    canviar_amb_el_temps_de_sempre(c2, 'Z', moment);
    {
        DialegsGuionats guio{true};
        triar_copia(w->revisio(), c1);
        w->revisio()->enviar_paperera_rev();
        ASSERT_TRUE(esperar_que([&] { return !w->enviant(); }));
        ASSERT_EQ(guio.size(), 2u);
        EXPECT_TRUE(guio[0].text.contains(u"ALMENYS UNA CÒPIA QUE QUEDARÀ:\n"_s + c2));
        EXPECT_EQ(guio[1].titol, u"Vardel - Ha canviat"_s);
        EXPECT_EQ(guio[1].text,
                  u"La còpia que ha de quedar ja no té el mateix contingut que aquesta.\n\nNo es farà cap "
                  "operació. Torna a executar la cerca de duplicats."_s);
    }
    EXPECT_TRUE(paperera.enviats.empty());
    EXPECT_TRUE(QFile::exists(c1));
    w->close();
    EXPECT_TRUE(esperar_treballs());
}

TEST(FinestraDuplicats, RevisatISeguentIGrupsPendents) {
    QTemporaryDir d;
    const long long MiB = 1024 * 1024;
    for (int g = 0; g < 12; ++g) {
        escriure(d, u"g%1/a"_s.arg(g), MiB + g, static_cast<char>('a' + g));
        escriure(d, u"g%1/b"_s.arg(g), MiB + g, static_cast<char>('a' + g));
    }
    QPointer<FinestraDuplicats> w = new FinestraDuplicats(nullptr, d.path());
    {
        DialegsGuionats guio;
        w->obrir_seguent_pendent();  // before any search
        ASSERT_EQ(guio.size(), 1u);
        EXPECT_EQ(guio[0].text, u"No queda cap grup pendent en aquesta cerca."_s);
    }
    w->combo->setCurrentText(u"1 MB"_s);
    w->iniciar_cerca();
    ASSERT_TRUE(esperar_que([&] { return w->fase_actual() == u"idle"; }));
    ASSERT_EQ(w->tree->topLevelItemCount(), 12);
    EXPECT_TRUE(fila_grup(w, 9)->isExpanded());
    EXPECT_FALSE(fila_grup(w, 10)->isExpanded());

    fila_grup(w, 0)->setSelected(true);
    w->revisar_grup_seleccionat();
    w->revisio()->marcar_revisat_i_seguent();
    EXPECT_EQ(fila_grup(w, 0)->text(0), u"✓ Grup 1 · REVISAT"_s);
    EXPECT_FALSE(fila_grup(w, 0)->isExpanded());
    ASSERT_TRUE(w->revisio());
    EXPECT_EQ(w->revisio()->grup()->size, w->grups()[1]->size);
    for (int i = 1; i < 11; ++i) w->revisio()->marcar_revisat_i_seguent();
    {
        DialegsGuionats guio;
        w->revisio()->marcar_revisat_i_seguent();  // the last one
        ASSERT_EQ(guio.size(), 1u);
        EXPECT_EQ(guio[0].text, u"No queda cap grup pendent en aquesta cerca."_s);
    }
    EXPECT_EQ(w->grups_revisats().size(), 12u);
    w->iniciar_cerca();  // a new search forgets every mark
    ASSERT_TRUE(esperar_que([&] { return w->fase_actual() == u"idle"; }));
    EXPECT_TRUE(w->grups_revisats().empty());
    EXPECT_EQ(fila_grup(w, 0)->text(0), u"Grup 1"_s);
    w->close();
    EXPECT_TRUE(esperar_treballs());
}

TEST(FinestraDuplicats, ObrirSobreUnaRutaQueNoEsCarpeta) {
    DialegsGuionats guio;
    obrir_duplicats_analitzador(nullptr, u"/no/hi/es"_s);
    ASSERT_EQ(guio.size(), 1u);
    EXPECT_EQ(guio[0].text, u"La ruta no existeix o no és una carpeta:\n\n/no/hi/es"_s);
}

TEST(FinestraDuplicats, TancarDurantLaCercaLAcaba) {
    QTemporaryDir d;
    for (int i = 0; i < 20; ++i) escriure(d, u"f%1"_s.arg(i), 2 * 1024 * 1024, 'q');
    auto* w = new FinestraDuplicats(nullptr, d.path());
    w->combo->setCurrentText(u"1 MB"_s);
    w->iniciar_cerca();
    w->close();
    EXPECT_TRUE(esperar_treballs());
}

// ---- The big-files window and the recycle-bin viewer -------------------------------------

QWidget* finestra_oberta(const QString& nom) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == nom && w->isVisible()) return w;
    }
    return nullptr;
}

TEST(FitxersGransFinestra, ResumICategories) {
    {
        DialegsGuionats guio;
        obrir_fitxers_grans_analitzador(nullptr, {});
        ASSERT_EQ(guio.size(), 1u);
        EXPECT_EQ(guio[0].text, u"No hi ha fitxers d'1 GB o més entre els 50 més grans."_s);
    }
    const long long GiB = 1073741824LL;
    obrir_fitxers_grans_analitzador(nullptr, {{2 * GiB, 0, u"C:\\pagefile.sys"_s},
                                              {3 * GiB, 3 * GiB, u"D:\\Users\\anna\\Videos\\v.mkv"_s},
                                              {GiB, GiB, u"D:\\Users\\anna\\Videos\\w.mkv"_s}});
    QWidget* w = finestra_oberta(u"fitxers_grans"_s);
    ASSERT_NE(w, nullptr);
    auto* resum = w->findChild<QLabel*>(u"resum"_s);
    EXPECT_EQ(resum->text(),
              u"3 fitxers d'1 GB o més · 6.0 GB de mida lògica · Fitxer personal: 2 · Sistema: 1"_s);
    auto* taula = w->findChild<TaulaVardel*>(u"taula"_s);
    ASSERT_EQ(taula->nombre_files(), 3);
    EXPECT_EQ(taula->valor(0, u"fitxer"_s), u"D:\\Users\\anna\\Videos\\v.mkv"_s);
    EXPECT_EQ(taula->valor(1, u"disc"_s), u"—"_s);
    EXPECT_EQ(taula->valor(1, u"criteri"_s), u"NO TOCAR AUTOMÀTICAMENT"_s);
    {
        DialegsGuionats guio;
        w->findChild<QPushButton*>(u"obrir_carpeta"_s)->click();
        ASSERT_EQ(guio.size(), 1u);
        EXPECT_EQ(guio[0].text, u"Selecciona primer un fitxer de la llista."_s);
    }
    w->close();
}

TEST(PapereraFinestra, FilesIComparacioAmbLEscaneig) {
    {
        DialegsGuionats guio;
        obrir_paperera_analitzador(nullptr, u"C:\\"_s, QString(), 0);
        ASSERT_EQ(guio.size(), 1u);
        EXPECT_EQ(guio[0].text, u"No s'ha detectat la Paperera en aquesta ruta."_s);
    }
    QTemporaryDir d;
    escriure(d, u"$R1/a"_s, 1000, 'a');
    escriure(d, u"$R1/b/c"_s, 500, 'c');
    const QString carpeta = QDir::toNativeSeparators(d.path() + u"/$R1"_s);
    proves::PowerShellFals ps;
    ps.respondre(
        "Namespace(0xA)",
        proves::acabat(
            0,
            QStringLiteral(
                R"([{"Name":"carpeta","Path":"%1","Size":0,"Modified":"15/12/2026 10:00","IsFolder":true},)"
                R"({"Name":"","Path":"/no/hi/es/$Rperdut.iso","Size":2097152,"Modified":"","IsFolder":false}])")
                .arg(QString(carpeta).replace(u'\\', u"\\\\"_s))  // as JSON writes a "\\"
                .toStdString()));
    obrir_paperera_analitzador(nullptr, u"/"_s, u"C:\\$Recycle.Bin"_s, 5000000);
    QWidget* w = finestra_oberta(u"paperera"_s);
    ASSERT_NE(w, nullptr);
    auto* estat = w->findChild<QLabel*>(u"estat"_s);
    ASSERT_TRUE(esperar_que([&] { return estat->text().contains(u"elements · "_s); }));
    auto* taula = w->findChild<TaulaVardel*>(u"taula"_s);
    ASSERT_EQ(taula->nombre_files(), 2);
    EXPECT_EQ(taula->valor(0, u"nom"_s), u"Sense nom"_s);
    EXPECT_EQ(taula->valor(0, u"calculada"_s), u"2.0 MB"_s);
    EXPECT_EQ(taula->valor(1, u"calculada"_s), u"1.5 KB"_s);
    EXPECT_EQ(taula->valor(1, u"tipus"_s), u"Carpeta"_s);
    EXPECT_EQ(estat->text(),
              u"2 elements · Shell: 2.0 MB · Calculat incloent carpetes: 2.0 MB · $Recycle.Bin complet: "
              "4.8 MB · Diferència amb l'escaneig directe: 2.8 MB · errors de lectura: 1"_s);
    w->close();
    EXPECT_TRUE(esperar_treballs());
}

}  // namespace
}  // namespace vardel
