/*
 * Checks the search without its window, from its text rules up to whole searches. Tables of names,
 * queries and counts go through the functions that normalise, match and word them. Whole searches
 * go through one helper, which calls the worker, sorts its messages by kind and keeps the final
 * summary it returns. They run on temporary folders, on a private mount, or on a fake listing that
 * replaces the platform's and can raise the stop flag at a chosen entry. Several are repeated with
 * one and with more threads and must give the same results.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <set>

#include "plataforma/directoris.h"
#include "space/cercador_fitxers.h"
#include "suport/espai_muntatge.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"
#include "suport/sense_dret_lectura.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

using plataforma::EntradaCarpeta;
using plataforma::TipusEntrada;

// Normalising folds case, drops accents, expands ß and ligatures, and turns full-width characters
// into plain ones. Runs of anything else become one blank, trimmed at both ends: "写真.jpg" leaves
// just "jpg", and a name with no Latin letters or digits leaves nothing.
TEST(NormalitzarNomCerca, TaulaDeCasos) {
    const std::vector<std::pair<QString, QString>> casos = {
        {u"Factura_Març-23.PDF"_s, u"factura marc 23 pdf"_s},
        {u"  Crème   brûlée!! "_s, u"creme brulee"_s},
        {u"niño\taño\nnou"_s, u"nino ano nou"_s},
        {u"Straße"_s, u"strasse"_s},
        {u"GROẞ"_s, u"gross"_s},
        {u"ﬁnal ﬂor ﬀ"_s, u"final flor ff"_s},
        {u"ＦＡＣＴＵＲＡ２０２４"_s, u"factura2024"_s},
        {u"İstanbul"_s, u"istanbul"_s},
        {u"Фото"_s, QString()},
        {u"写真.jpg"_s, u"jpg"_s},
        {u"--__..  "_s, QString()},
        {QString(), QString()},
    };
    for (const auto& [entrada, esperat] : casos)
        EXPECT_EQ(_normalitzar_nom_cerca_vardel(entrada), esperat) << entrada.toStdString();
}

TEST(NomCoincideixCerca, TaulaDeCasos) {
    struct Cas {
        QString nom, consulta;
        bool coincideix;
    };
    // Every word of the query must occur somewhere in the normalised name, in any order. "factura
    // 24" fails on "factura marc 23 pdf" because "24" is missing, while "facturamarc" fits once
    // the blanks are taken out. A side that normalises to nothing does not match, so an empty
    // query does not list everything.
    const std::vector<Cas> casos = {
        {u"Factura_març-23.pdf"_s, u"23 factura"_s, true},
        {u"Factura_març-23.pdf"_s, u"facturamarc"_s, true},
        {u"Factura_març-23.pdf"_s, u"FACTURA MARÇ"_s, true},
        {u"Factura_març-23.pdf"_s, u"factura 24"_s, false},
        {u"abc def.txt"_s, u"cd"_s, true},  // only through the blank-free form
        {u"informe-final.doc"_s, u"me fi"_s, true},
        {u"Strasse.txt"_s, u"straße"_s, true},
        {u"Straße.txt"_s, u"STRASSE"_s, true},
        {u"ﬁchier.txt"_s, u"fichier"_s, true},
        {u"ＦＯＴＯ_platja.png"_s, u"foto"_s, true},
        {u"Фото.jpg"_s, u"Фото"_s, false},  // nothing left of either side
        {u"Фото.jpg"_s, u"jpg"_s, true},
        {QString(), u"ab"_s, false},
        {u"abc"_s, QString(), false},
        {u"contracte"_s, u"--"_s, false},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(_nom_coincideix_cerca_vardel(c.nom, c.consulta), c.coincideix)
            << c.nom.toStdString() << " / " << c.consulta.toStdString();
    }
}

TEST(ConsultaCerca, MenysDeDosCaractersSignificatius) {
    for (const QString& curta : {u"é"_s, u"a-"_s, u"--"_s, u" _ "_s, u"Фото"_s}) {
        EXPECT_TRUE(ConsultaCerca(curta).massa_curta()) << curta.toStdString();
    }
    // The length is taken after normalising and without blanks: "a b" counts as two, and the
    // single letter "ß" passes because it becomes "ss".
    for (const QString& bona : {u"ab"_s, u"a b"_s, u"ß"_s}) EXPECT_FALSE(ConsultaCerca(bona).massa_curta());
}

TEST(AvisObrirFitxer, ExtensionsQuePodenExecutarOrdres) {
    // Case is ignored, and so is a dot or blank at the end. Windows drops those from a name, so
    // "truc.exe." would still run as truc.exe.
    for (const QString& r : {u"C:\\x\\script.PS1"_s, u"a.exe"_s, u"Drecera.lnk"_s, u"web.url"_s, u"f.hta"_s,
                             u"m.xlsm"_s, u"doc.docm"_s, u"app.appref-ms"_s, u"s.settingcontent-ms"_s,
                             u"p.jar"_s, u"pack.msi"_s, u"truc.exe."_s, u"truc.exe "_s, u"/tmp/x.vbs"_s}) {
        EXPECT_TRUE(cal_avis_obrir_fitxer_vardel(r)) << r.toStdString();
    }
    // Only the last part of the path counts, with the backslash taken as a separator on any
    // system. A folder called dir.exe raises no warning, nor does a file named just "exe".
    for (const QString& r :
         {u"foto.jpg"_s, u"doc.docx"_s, u"exe"_s, u"C:\\dir.exe\\informe.txt"_s, u"sense_punt"_s}) {
        EXPECT_FALSE(cal_avis_obrir_fitxer_vardel(r)) << r.toStdString();
    }
    // The list keeps the original fifteen and the added ones once each.
    const QStringList& llista = extensions_avis_cerca_vardel();
    // A set drops repeated values, so equal sizes prove that no extension is listed twice. Adding
    // one to the list means raising the total below.
    EXPECT_EQ(QSet<QString>(llista.begin(), llista.end()).size(), llista.size());
    EXPECT_EQ(llista.size(), 33);
}

// The type is what follows the last dot, in lower case. With no dot, or with only a leading one,
// it is "fitxer".
TEST(TipusFitxerCerca, Extensio) {
    EXPECT_EQ(tipus_fitxer_cerca_vardel(u"informe.final"_s), u"final"_s);
    EXPECT_EQ(tipus_fitxer_cerca_vardel(u"Foto.JPG"_s), u"jpg"_s);
    EXPECT_EQ(tipus_fitxer_cerca_vardel(u"LLEGEIX"_s), u"fitxer"_s);
    EXPECT_EQ(tipus_fitxer_cerca_vardel(u".bashrc"_s), u"fitxer"_s);
}

// One summary is changed step by step to show which text wins. Reaching the limit comes before
// being stopped: both flags start as true and the limit text appears. With both off, zero results
// get their own text with a hint.
TEST(TextsCerca, FinalIProgres) {
    FinalCerca f{1234567, 2000, 3, true, true};
    // Every count with the program's one thousands separator.
    EXPECT_EQ(
        text_final_cerca_vardel(f),
        u"He trobat 2.000 resultats. He parat a 2.000 perquè n'hi havia massa. Escriu una paraula més concreta "
        "per afinar la cerca."_s);
    f.limit = false;
    f.trobats = 12;
    EXPECT_EQ(text_final_cerca_vardel(f),
              u"Cerca aturada · 1.234.567 elements mirats · 12 trobats · 3 sense accés."_s);
    f.sense_acces = 4500;
    EXPECT_EQ(text_final_cerca_vardel(f),
              u"Cerca aturada · 1.234.567 elements mirats · 12 trobats · 4.500 sense accés."_s);
    f.sense_acces = 3;
    f.aturada = false;
    EXPECT_EQ(text_final_cerca_vardel(f),
              u"Cerca acabada · 1.234.567 elements mirats · 12 trobats · 3 sense accés."_s);
    f.trobats = 0;
    f.examinats = 999;
    EXPECT_EQ(text_final_cerca_vardel(f),
              u"No he trobat cap coincidència · 999 elements mirats · 3 sense accés. Prova amb una part més "
              u"curta del "
              "nom."_s);
    // The folder being searched travels with the progress message but is not part of this text.
    EXPECT_EQ(text_progres_cerca_vardel({1500, 4, 0, u"/x"_s}),
              u"Buscant... 1.500 elements mirats · 4 trobats · 0 sense accés"_s);
}

// ---- The search on a real tree ----------------------------------------------------------

void escriure(const QString& ruta, qint64 mida) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(mida, 'x'));
}

// What one search delivered, split by kind of message. rutes() uses forward slashes so that
// expectations read the same on each system, and as a set it hides repeats, so compare its size
// with that of resultats to notice a file found twice.
struct Cercada {
    std::vector<ResultatCerca> resultats;
    std::vector<ProgresCerca> progressos;
    std::vector<FinalCerca> finals;
    std::set<QString> rutes() const {
        std::set<QString> r;
        for (const ResultatCerca& x : resultats) r.insert(QDir::fromNativeSeparators(x.ruta));
        return r;
    }
};

// Runs a whole search and returns when the worker does. Without a stop flag from the caller it
// uses its own, which stays false. The vectors have no lock, so this relies on the worker
// delivering messages one at a time, whatever the number of threads.
Cercada cercar(const QString& arrel, const QString& consulta, bool carpetes, int fils,
               std::atomic<bool>* stop = nullptr) {
    std::atomic<bool> propi{false};
    Cercada c;
    c.finals.push_back(_worker_cerca(
        arrel, consulta, carpetes, stop ? *stop : propi,
        [&](MissatgeCerca m) {
            if (auto* r = std::get_if<ResultatCerca>(&m)) c.resultats.push_back(std::move(*r));
            if (auto* p = std::get_if<ProgresCerca>(&m)) c.progressos.push_back(std::move(*p));
        },
        fils));
    return c;
}

class ArbreCerca : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        a = dir.path();
        QDir(a).mkpath(u"docs"_s);
        QDir(a).mkpath(u"Fotos/Factures velles"_s);
        QDir(a).mkpath(u"tancada"_s);
        escriure(a + u"/Factura_Març-23.PDF"_s, 1500);
        escriure(a + u"/docs/factura-2024.txt"_s, 10);
        escriure(a + u"/docs/notes.md"_s, 10);
        escriure(a + u"/Fotos/platja.jpg"_s, 10);
        escriure(a + u"/tancada/factura_secreta.txt"_s, 10);
#ifndef _WIN32
        // The target is relative, so it resolves from the folder that holds the link. Both link
        // names fit queries used below, so a link listed by mistake would show up in the results.
        ASSERT_EQ(::symlink("docs", QFile::encodeName(a + u"/enllac_factures"_s).constData()), 0);
        ASSERT_EQ(
            ::symlink("Factura_Març-23.PDF", QFile::encodeName(a + u"/factura_enllac.pdf"_s).constData()), 0);
        ::chmod(QFile::encodeName(a + u"/tancada"_s).constData(), 0);
#endif
    }
#ifndef _WIN32
    // Gives the folder its rights back before the members are destroyed, because QTemporaryDir
    // could not empty it otherwise.
    void TearDown() override { ::chmod(QFile::encodeName(a + u"/tancada"_s).constData(), 0755); }
#endif

    QTemporaryDir dir;
    QString a;
};

TEST_F(ArbreCerca, FitxersTrobatsSenseSeguirEnllacosIComptantElQueNoEsPotLlegir) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_ENLLACOS << "; " << proves::MOTIU_SENSE_PERMISOS;
#else
    for (int fils : {1, 4}) {
        // Root can normally list a folder of mode 0, so the one entry expected in sense_acces
        // depends on the search running without that right.
        proves::SenseDretLectura sense_dret;
        const Cercada c = cercar(a, u"factura"_s, false, fils);
        EXPECT_EQ(c.rutes(),
                  (std::set<QString>{a + u"/Factura_Març-23.PDF"_s, a + u"/docs/factura-2024.txt"_s}));
        ASSERT_EQ(c.finals.size(), 1u);
        const FinalCerca& f = c.finals[0];
        // Root 6 entries, docs 2, Fotos 2, Factures velles 0; "tancada" cannot be listed.
        EXPECT_EQ(f.examinats, 10);
        EXPECT_EQ(f.trobats, 2);
        EXPECT_EQ(f.sense_acces, 1);
        EXPECT_FALSE(f.aturada);
        EXPECT_FALSE(f.limit);
        for (const ResultatCerca& r : c.resultats) {
            if (r.nom == u"Factura_Març-23.PDF"_s) {
                EXPECT_EQ(r.mida, 1500);
                // The time depends on when the test runs, so only its shape is checked, as in
                // 05/03/2024 09:07.
                EXPECT_TRUE(QRegularExpression(u"^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$"_s)
                                .match(r.modificat)
                                .hasMatch())
                    << r.modificat.toStdString();
            }
        }
    }
#endif
}

// "factures" also fits the link enllac_factures, yet only the real folder is expected. Folders
// carry no size but do carry a modification time.
TEST_F(ArbreCerca, ModeCarpeta) {
    const Cercada c = cercar(a, u"factures"_s, true, 2);
    EXPECT_EQ(c.rutes(), std::set<QString>{a + u"/Fotos/Factures velles"_s});
    EXPECT_FALSE(c.resultats[0].mida.has_value());
    EXPECT_NE(c.resultats[0].modificat, u"—"_s);
    EXPECT_TRUE(cercar(a, u"enllac"_s, true, 2).resultats.empty());  // a link to a folder is never listed
}

// Three folders of 800 files make 2,400 matches, well above the limit of 2,000. The total has to
// be exactly 2,000 with four threads too, so they must share one count.
TEST(CercaFitxers, ParaAlLimitDe2000) {
    QTemporaryDir dir;
    for (int c = 0; c < 3; ++c) {
        const QString carpeta = dir.path() + u"/c%1"_s.arg(c);
        QDir().mkpath(carpeta);
        for (int i = 0; i < 800; ++i) escriure(carpeta + u"/factura_%1.txt"_s.arg(i), 0);
    }
    for (int fils : {1, 4}) {
        const Cercada c = cercar(dir.path(), u"factura"_s, false, fils);
        EXPECT_EQ(c.resultats.size(), 2000u);
        EXPECT_EQ(c.rutes().size(), 2000u);
        ASSERT_EQ(c.finals.size(), 1u);
        EXPECT_TRUE(c.finals[0].limit);
        EXPECT_EQ(c.finals[0].trobats, 2000);
        // The tree holds 2,403 entries: 2,400 files and 3 folders. Fewer looked at means the
        // search stopped early instead of just hiding the surplus.
        EXPECT_LT(c.finals[0].examinats, 2403);
        EXPECT_FALSE(c.progressos.empty());
        for (const ProgresCerca& p : c.progressos) EXPECT_FALSE(p.carpeta.isEmpty());
    }
}

// Lists a fixed tree, and notes what was listed; can raise the stop flag
// once it has handed out a number of entries.
class DirectorisFals : public plataforma::Directoris {
public:
    // Keyed by full path with forward slashes. A path missing here lists as an empty folder
    // without error, and a code in errors is returned before any entry is handed out.
    std::map<std::string, std::vector<EntradaCarpeta>> arbre;
    std::map<std::string, std::uint32_t> errors;
    // Filled without a lock, so searches on this fake run with one thread, which also makes the
    // order predictable.
    mutable std::vector<std::string> llistades;
    std::atomic<bool>* aturar = nullptr;
    // Entries still to hand out before the flag goes up, counted across folders. At 10, the first
    // ten entries see 10 down to 1 and the eleventh sees 0, so the flag is raised just before that
    // one is visited. The initial -1 only moves away from 0, so it does not trigger.
    mutable int abans_d_aturar = -1;

    std::uint32_t llistar_noms(const std::string& carpeta,
                               const plataforma::VisitaEntrada& visitar) const override {
        const std::string clau = proves::amb_barres(carpeta);
        llistades.push_back(clau);
        if (auto e = errors.find(clau); e != errors.end()) return e->second;
        const auto it = arbre.find(clau);
        if (it == arbre.end()) return 0;
        for (const EntradaCarpeta& e : it->second) {
            if (aturar != nullptr && abans_d_aturar-- == 0) aturar->store(true);
            // A visitor that returns false ends the listing early, which still counts as success.
            if (!visitar(e)) break;
        }
        return 0;
    }
};

EntradaCarpeta entrada(const std::string& nom, TipusEntrada tipus, bool unio = false) {
    EntradaCarpeta e;
    e.nom = nom;
    e.tipus = tipus;
    e.unio = unio;
    return e;
}

// A junction is reported as a folder but not entered, and a symbolic link is not reported at all.
// llistades proves the first point, since "/U/Factures" is missing from it. Three entries in "/U"
// and two below make the five looked at.
TEST(CercaFitxers, UnaUnioEsLlistadaPeroNoRecorreguda) {
    DirectorisFals fals;
    fals.arbre["/U"] = {entrada("Factures", TipusEntrada::Carpeta, true),
                        entrada("Factures reals", TipusEntrada::Carpeta),
                        entrada("Factures enllac", TipusEntrada::EnllacSimbolic)};
    fals.arbre["/U/Factures reals"] = {entrada("factura.pdf", TipusEntrada::Fitxer)};
    EntradaCarpeta il_legible = entrada("misteri", TipusEntrada::Altre);
    // An entry that could not be read still counts as looked at, and adds one to sense_acces.
    il_legible.llegida = false;
    fals.arbre["/U/Factures reals"].push_back(il_legible);
    plataforma::Substitucio<plataforma::Directoris> s(fals);

    const Cercada c = cercar(u"/U"_s, u"factures"_s, true, 1);
    EXPECT_EQ(c.rutes(), (std::set<QString>{u"/U/Factures"_s, u"/U/Factures reals"_s}));
    EXPECT_EQ(fals.llistades, (std::vector<std::string>{"/U", "/U/Factures reals"}));
    EXPECT_EQ(c.finals[0].examinats, 5);
    EXPECT_EQ(c.finals[0].sense_acces, 1);
    // In file mode the same junction is still not entered.
    fals.llistades.clear();
    EXPECT_EQ(cercar(u"/U"_s, u"factura"_s, false, 1).rutes(),
              std::set<QString>{u"/U/Factures reals/factura.pdf"_s});
    EXPECT_EQ(fals.llistades, (std::vector<std::string>{"/U", "/U/Factures reals"}));
}

TEST(CercaFitxers, UnPuntDeMuntatgeEsUnaFullaIUnFitxerEsTrobaUnCop) {
    QTemporaryDir dir;
    const QString a = dir.path();
    QDir(a).mkpath(u"dades"_s);
    QDir(a).mkpath(u"vista"_s);
    escriure(a + u"/dades/factura.pdf"_s, 10);
    // The steps inside report by return code, which is checked once outside: 11 or 13 means the
    // file search failed with one or three threads, 20 that the folder was not found by name, and
    // 0 that all went well.
    const int codi = proves::en_espai_de_muntatge_privat([&] {
        // "vista" shows "dades" again: same device, another mount.
        if (!proves::muntar_enllac((a + u"/dades"_s).toStdString(), (a + u"/vista"_s).toStdString()))
            return proves::SENSE_MUNTATGE;
        for (int fils : {1, 3}) {
            const Cercada c = cercar(a, u"factura"_s, false, fils);
            // Entering the mount would add a second path, vista/factura.pdf, for the same file.
            if (c.rutes() != std::set<QString>{a + u"/dades/factura.pdf"_s}) return 10 + fils;
        }
        // The folder itself is still found by name.
        if (cercar(a, u"vista"_s, true, 1).rutes() != std::set<QString>{a + u"/vista"_s}) return 20;
        return 0;
    });
    // A system that does not allow the mount skips the test instead of failing it.
    if (codi == proves::SENSE_MUNTATGE) GTEST_SKIP() << proves::MOTIU_SENSE_MUNTATGE;
    EXPECT_EQ(codi, 0);
}

TEST(CercaFitxers, AturadaDonaElsComptesFinsAra) {
    DirectorisFals fals;
    for (int i = 0; i < 50; ++i)
        fals.arbre["/U"].push_back(entrada("factura" + std::to_string(i), TipusEntrada::Fitxer));
    std::atomic<bool> stop{false};
    fals.aturar = &stop;
    // The flag goes up before the eleventh of fifty entries is visited. That entry must be neither
    // counted nor reported, which leaves ten looked at and ten found.
    fals.abans_d_aturar = 10;
    plataforma::Substitucio<plataforma::Directoris> s(fals);
    const Cercada c = cercar(u"/U"_s, u"factura"_s, false, 1, &stop);
    ASSERT_EQ(c.finals.size(), 1u);
    EXPECT_TRUE(c.finals[0].aturada);
    EXPECT_FALSE(c.finals[0].limit);
    EXPECT_EQ(c.finals[0].examinats, 10);
    EXPECT_EQ(c.resultats.size(), 10u);
    EXPECT_EQ(text_final_cerca_vardel(c.finals[0]).left(14), u"Cerca aturada "_s);
}

TEST(UnitatsDisponiblesCerca, SenseRepeticionsNiInexistents) {
    QTemporaryDir dir;
    const QString ruta = dir.path() + u"/sub"_s;
    QDir().mkpath(ruta);
    // A Linux host: the preferred path, its root "/" (it has no drive part, so the path itself),
    // then the mounted partitions, "/" not again.
    const QStringList llocs = _unitats_disponibles_cerca_vardel(ruta + u"/"_s);
    ASSERT_GE(llocs.size(), 1);
    EXPECT_EQ(llocs[0], proves::nativa(ruta + u"/"_s));
    QSet<QString> claus;
    // Places are compared without case and without trailing slashes, so "/tmp/sub/" and "/TMP/sub"
    // would count as a repeat.
    for (QString l : llocs) {
        EXPECT_TRUE(QFileInfo(l).isDir()) << l.toStdString();
        l = l.toCaseFolded();
        while (l.endsWith(u'/')) l.chop(1);
        EXPECT_FALSE(claus.contains(l)) << l.toStdString();
        claus.insert(l);
    }
    // A blank preferred path adds no place of its own, so the list cannot be longer than the one
    // above.
    EXPECT_TRUE(_unitats_disponibles_cerca_vardel(u"   "_s).size() <= llocs.size());
}

}  // namespace
}  // namespace vardel
