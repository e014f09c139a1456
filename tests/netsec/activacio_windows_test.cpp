/*
 * Checks how the Windows activation state is read and shown, with cscript, PowerShell and the
 * registry replaced by fakes. The first tests cover the two parsers of slmgr's text, and the
 * others the whole reading and its window. Those start from a `Maquina` whose answers describe an
 * activated Windows, and replace just the answers they are about. A new answer counts from the
 * next reading, so window tests set it, press the refresh button and wait until the window is
 * idle. Throughout, a failed question must end up among the errors and not pass for a licence
 * state.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "inventory/suport_controladors.h"
#include "netsec/activacio_windows.h"
#include "netsec/eina_per_argument.h"
#include "netsec/obridors.h"
#include "netsec/suport_netsec.h"
#include "plataforma/registre.h"
#include "suport/dialegs.h"
#include "suport/formes_clau.h"
#include "suport/inventari_fals.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using namespace vardel::proves;

namespace {

// The version key of a Windows 11 that still calls itself Windows 10.
class RegistreVersioFals : public plataforma::Registre {
public:
    // Build 22631 belongs to Windows 11, whose builds start at 22000, while ProductName says 10.
    // The reading is expected to correct the name and to keep the registry's own wording apart.
    std::vector<plataforma::ValorAmbNom> valors{{"ProductName", valor_sz("Windows 10 Pro")},
                                                {"EditionID", valor_sz("Professional")},
                                                {"DisplayVersion", valor_sz("23H2")},
                                                {"CurrentBuildNumber", valor_sz("22631")}};
    std::string no_disponible() const override { return {}; }
    plataforma::ResultatRegistre<std::vector<plataforma::ValorAmbNom>> valors_clau(
        plataforma::ArrelRegistre, const std::string& ruta, plataforma::VistaRegistre) const override {
        // Any other key fails with error 2, Windows' code for something not found. A result
        // carries either values or an error, with the other half empty.
        if (ruta != plataforma::CLAU_VERSIO_WINDOWS) return {std::nullopt, plataforma::ErrorRegistre{2, "no", true}};
        return {valors, std::nullopt};
    }
};

// A machine where every question has a good answer. Member order matters: `eines` is built on `ps`
// and `s` on `registre`, so each must come after what it refers to. Destruction runs the other way
// round, and the substitution ends before the registry it points to.
struct Maquina {
    PowerShellFals ps;
    EinaPerArgument eines{ps};
    RegistreVersioFals registre;
    plataforma::Substitucio<plataforma::Registre> s{registre};
    Maquina() {
        // Both questions run the same program, so the answer is picked by the argument: /xpr asks
        // for the expiry, /dli for the licence details.
        eines.respondre("cscript.exe", "/xpr", acabat(0, fixture(u"netsec/slmgr_xpr_en.txt")));
        eines.respondre("cscript.exe", "/dli", acabat(0, fixture(u"netsec/slmgr_dli_en.txt")));
        // The licensing class lists no Windows product with a key: slmgr's words are read.
        ps.respondre("SoftwareLicensingProduct", acabat(0, R"({"Products":[],"Error":null})"));
    }
};

}  // namespace

TEST(ActivacioWindows, InterpretacioPerOrdre) {
    struct Cas {
        const char* text;
        // No value means that no state could be read; 0 is a real state, unlicensed.
        std::optional<int> estat;
        const char* criteri;
    };
    // Several cases hold two signs at once to fix which one wins. "Permanently activated" beats an
    // Unlicensed status line and gives 1. A Notification status beats an expiry date and gives 5.
    // A licensed status beats a 171-day limit and gives 1. A time limit alone gives 2. Negative
    // wording must not be taken for "activated", in capitals either, and an error code gives no
    // state.
    const Cas casos[] = {
        {"The machine is permanently activated.\nLicense Status: Unlicensed", 1, "BÉ"},
        {"License Status: Unlicensed", 0, "REVISAR"},
        {"Windows no está activado.", 0, "REVISAR"},
        {"LA MÁQUINA NO ESTÁ ACTIVADO", 0, "REVISAR"},
        {"License Status: Notification\nVolume activation will expire 5/1/2024", 5, "REVISAR"},
        {"Timebased activation expiration: 43200 minute(s) (30 day(s))", 2, "VIGILAR"},
        {"Estado de la licencia: con licencia\nExpiración de la activación con límite de tiempo: 171 día(s)", 1, "BÉ"},
        {"Estat de la llicència: amb llicència", 1, "BÉ"},
        {"", std::nullopt, "INFO INCOMPLETA"},
        {"Error: 0xC004F012", std::nullopt, "INFO INCOMPLETA"},
    };
    for (const Cas& c : casos) {
        // The cases are UTF-8 bytes, so fromUtf8 is needed for the accented words to match.
        const InterpretacioSlmgr i = _interpretar_slmgr_activacio(QString::fromUtf8(c.text));
        EXPECT_EQ(i.status, c.estat) << c.text;
        EXPECT_EQ(i.criterion, QString::fromUtf8(c.criteri)) << c.text;
    }
}

TEST(ActivacioWindows, ClauParcialPerLesSevesParaules) {
    struct Cas {
        const char* text;
        const char* clau;
    };
    // A key counts only as exactly five letters or digits after a partial key label, and comes
    // back trimmed and in capitals: "3v66t  " gives "3V66T". "3V-6T" has five characters but one
    // is a hyphen, and "3V66TX" has six, so both give an empty text, as does a text with no such
    // label.
    const Cas casos[] = {
        {"Partial Product Key: 3v66t  ", "3V66T"},
        // "Product Key Channel" is not the key, whatever its last five letters.
        {"Product Key Channel: Retail\nPartial Product Key: 8HVX7", "8HVX7"},
        {"Product Key Channel: Retail", ""},
        {"Clave de producto parcial: W269N", "W269N"},
        {"Clau de producte parcial: K7Q2M", "K7Q2M"},
        {"Partial Product Key: 3V-6T", ""},
        {"Name: Windows(R), Professional edition", ""},
        // Other languages: a label that keeps the English "Product Key", a Portuguese
        // "parcial", each beside its channel line, whose value is never five letters alone.
        {"Product Key-Kanal: Retail\r\nTeilweiser Product Key: 3V66T\r\n", "3V66T"},
        {"Canal da Chave do Produto: OEM:DM\r\nChave Parcial do Produto: 8hvx7", "8HVX7"},
        {"Canale Product Key: Volume:GVLK\nProduct Key parziale: W269N", "W269N"},
        {"Canal de clave de producto: Retail\nClave de producto parcial: W269N", "W269N"},
        {"Product Key Channel: OEM:DM", ""},
        {"Partial Product Key: 3V66TX", ""},
    };
    for (const Cas& c : casos)
        EXPECT_EQ(_extreure_clau_parcial_slmgr(QString::fromUtf8(c.text)), QString::fromUtf8(c.clau)) << c.text;
}

TEST(ActivacioWindows, LecturaSencera) {
    Maquina m;
    LecturaActivacio l = llegir_activacio_windows();
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    ASSERT_EQ(l.products.size(), 1u);
    // Refers into `l`, so it must not be used once `l` is read again further down.
    const ActivacioWindows& a = l.products[0];
    EXPECT_EQ(a.name, u"Windows 11 Pro"_s);
    EXPECT_EQ(a.registry_product_name, u"Windows 10 Pro"_s);
    EXPECT_EQ(a.description, u"Professional · versió 23H2 · build 22631"_s);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.partial_key, u"3V66T"_s);
    // The raw text starts with the /xpr answer, its indentation kept.
    EXPECT_TRUE(a.raw.startsWith(u"Windows(R), Professional edition:\n    The machine is permanently activated."_s));
    // cscript and slmgr.vbs both from the folder the system names, never from SystemRoot.
    m.ps.entorn.variables["SystemRoot"] = "D:\\Fals";
    l = llegir_activacio_windows();
    // The fake keeps the requests of both readings in one list, in the order they were made.
    std::vector<std::vector<std::string>> ordres;
    for (const auto& p : m.ps.processos.peticions) ordres.push_back(p.args);
    ASSERT_EQ(ordres.size(), 6u);  // slmgr twice and the licensing query, each reading
    // Index 3 is the first request of the second reading, made after SystemRoot was changed. The
    // order is /xpr, /dli and then the licensing query, so index 4 is /dli. //Nologo keeps the
    // script host's banner out of the answer.
    EXPECT_EQ(ordres[3], (std::vector<std::string>{"C:\\Windows\\System32\\cscript.exe", "//Nologo",
                                                   "C:\\Windows\\System32\\slmgr.vbs", "/xpr"}));
    EXPECT_EQ(ordres[4].back(), "/dli");

    // A Spanish Windows writes in its OEM code page.
    m.eines.respondre("cscript.exe", "/xpr", acabat(0, fixture(u"netsec/slmgr_xpr_es_cp850.txt")));
    m.eines.respondre("cscript.exe", "/dli", acabat(0, fixture(u"netsec/slmgr_dli_es_cp850.txt")));
    l = llegir_activacio_windows();
    // In code page 850 "á" is the single byte A0, which is not valid UTF-8 by itself, so these
    // accents survive only if the answer is decoded with the right code page.
    EXPECT_TRUE(l.products[0].raw.contains(u"La máquina está activada de forma permanente."_s));
    EXPECT_TRUE(l.products[0].raw.contains(u"Descripción: Windows(R)"_s));
    EXPECT_EQ(l.products[0].status_text, u"Activat"_s);
    EXPECT_EQ(l.products[0].partial_key, u"W269N"_s);
}

// slmgr's answer is shown as it came, save a recovery password in whatever shape it is printed.
TEST(ActivacioWindows, RespostaSenseClauDeRecuperacio) {
    Maquina m;
    // With /dli silent, the raw text can come only from the /xpr answer under test.
    m.eines.respondre("cscript.exe", "/dli", acabat(0, ""));
    // Each shape goes through twice: as a normal answer, which lands in the raw text, and as the
    // error text of a failed run, which lands among the errors.
    for (const FormaClau& f : formes_clau(false)) {
        m.eines.respondre("cscript.exe", "/xpr", acabat(0, u8(f.text)));
        LecturaActivacio l = llegir_activacio_windows();
        ASSERT_EQ(l.products.size(), 1u);
        // Checked first because an answer dropped altogether would also pass the digit check.
        EXPECT_FALSE(l.products[0].raw.isEmpty()) << u8(f.nom);
        EXPECT_TRUE(sense_digits_de_clau(l.products[0].raw)) << u8(f.nom) << ":\n" << u8(l.products[0].raw);
        // A failing slmgr's text is its error.
        m.eines.respondre("cscript.exe", "/xpr", acabat(1, "", u8(f.text)));
        l = llegir_activacio_windows();
        // The message's own "el codi 1" holds a digit that is not from the key, so it is taken out
        // of a copy before looking for digits.
        for (const QString& t : l.errors + QStringList{l.products[0].raw})
            EXPECT_TRUE(sense_digits_de_clau(QString(t).remove(u"el codi 1"_s))) << u8(f.nom) << ":\n"
                                                                                 << u8(t);
    }
}

TEST(ActivacioWindows, FalladesDeLesPreguntes) {
    Maquina m;
    m.eines.respondre("cscript.exe", "/xpr", temps_esgotat());
    // One question times out and the other answers: the state and the key still come from /dli,
    // and the timeout is the only error.
    m.eines.respondre("cscript.exe", "/dli", acabat(0, fixture(u"netsec/slmgr_dli_sense_llicencia_en.txt")));
    LecturaActivacio l = llegir_activacio_windows();
    EXPECT_EQ(l.errors, QStringList{u"slmgr /xpr ha superat 12 segons; Vardel l'ha aturat."_s});
    ASSERT_EQ(l.products.size(), 1u);
    EXPECT_EQ(l.products[0].status_text, u"No activat"_s);
    EXPECT_EQ(l.products[0].partial_key, u"8HVX7"_s);

    // A non-zero code with text is an answer; without text, an error; one that does not start, its text.
    m.eines.respondre("cscript.exe", "/xpr", acabat(1, "", ""));
    m.eines.respondre("cscript.exe", "/dli", no_iniciat("El sistema no pot trobar el fitxer especificat."));
    l = llegir_activacio_windows();
    // Each question reports its own failure, /xpr before /dli.
    EXPECT_EQ(l.errors, (QStringList{u"slmgr /xpr ha retornat el codi 1."_s,
                                     u"No s'ha pogut iniciar cscript.exe: El sistema no pot trobar el fitxer especificat."_s}));
    // A product remains even when both questions fail, with no state and an empty raw text. That
    // keeps "Windows is here but its state is unknown" apart from having no product at all.
    ASSERT_EQ(l.products.size(), 1u);
    EXPECT_EQ(l.products[0].status, std::nullopt);
    EXPECT_EQ(l.products[0].criterion, u"INFO INCOMPLETA"_s);
    EXPECT_TRUE(l.products[0].raw.isEmpty());

    // A non-zero code with slmgr's own words is a failure that gives them as its reason.
    m.eines.respondre("cscript.exe", "/xpr", acabat(-1073418222, "Error: 0xC004F012 \r\n\r\n"));
    // The exit code -1073418222 is 0xC004F012 read as a signed 32-bit number. The reason loses its
    // trailing space and line ends, and the second error is /dli, which still does not start.
    l = llegir_activacio_windows();
    ASSERT_EQ(l.errors.size(), 2);
    EXPECT_EQ(l.errors[0], u"slmgr /xpr: Error: 0xC004F012"_s);
    EXPECT_TRUE(l.products[0].raw.isEmpty());

    // Outside Windows there is nothing to ask: one error and no product, unlike the failures
    // above, which keep one.
    m.ps.entorn.windows = false;
    l = llegir_activacio_windows();
    EXPECT_EQ(l.errors, QStringList{u"Aquesta funció només està disponible a Windows."_s});
    EXPECT_TRUE(l.products.empty());
}

TEST(FinestraActivacio, TargetesTaulaIDetall) {
    Maquina m;
    QWidget pare;
    obrir_activacio_windows(&pare);
    // A QPointer becomes null if the window is destroyed, so the check below cannot pass on a
    // dangling pointer.
    QPointer<FinestraModul> f = finestra_modul_llegida(u"Activació Windows"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · només lectura."_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"Activat"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"Windows 11 Pro"_s);
    // The card puts a masked group before the partial key, while the table cell below holds just
    // the five characters.
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"•••••-3V66T"_s);
    ASSERT_EQ(f->taula()->nombre_files(), 1);
    EXPECT_EQ(f->taula()->valor(0, u"clau"_s), u"3V66T"_s);
    EXPECT_EQ(f->taula()->valor(0, u"gracia"_s), u"—"_s);
    {
        // The recorder lives only in this block, around the one step that must show a box: asking
        // for the detail with no row selected.
        DialegsGuionats caixes;
        f->obrir_detall();
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_EQ(caixes[0].text, u"Selecciona primer una entrada."_s);
    }
    f->taula()->seleccionar_fila(0);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"Activat · Windows 11 Pro"_s);
    FinestraDetall* detall = obrir_detall_de(*f);
    ASSERT_NE(detall, nullptr);
    // The first two lines and the last are checked by position and the rest by content. value()
    // gives an empty text for a missing line, so a short detail fails the comparison instead of
    // reading out of range.
    const QStringList linies = detall->text()->toPlainText().split(u'\n');
    EXPECT_EQ(linies.value(0), u"CRITERI VARDEL: BÉ"_s);
    EXPECT_EQ(linies.value(1), u"ESTAT: Activat"_s);
    EXPECT_TRUE(linies.contains(u"ETIQUETA INTERNA DE WINDOWS: Windows 10 Pro"_s));
    EXPECT_TRUE(linies.contains(u"PERÍODE DE GRÀCIA: —"_s));
    // The answer keeps slmgr's lower case and trailing spaces here, although the key taken from it
    // is shown in capitals.
    EXPECT_TRUE(linies.contains(u"Partial Product Key: 3v66t  "_s));
    EXPECT_EQ(linies.last(),
              u"Vardel només ha llegit la informació local de llicència. No ha activat ni canviat cap clau."_s);
    // Does nothing unless VARDEL_CAPTURES is set.
    capturar(f, "activacio_windows");

    // Nothing from either question: "—" for the key, and the sentence for an empty answer.
    m.eines.respondre("cscript.exe", "/xpr", acabat(0, ""));
    m.eines.respondre("cscript.exe", "/dli", acabat(0, ""));
    f->boto_actualitzar()->click();
    // The wait relies on the click having marked the window as busy before it returns; otherwise
    // it would end at once and the checks would see the previous reading.
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    // Empty answers still leave one product in the table, so the card says the state could not be
    // interpreted. The dash is kept for having no product, as checked further down.
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"No s'ha pogut interpretar"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"—"_s);
    EXPECT_EQ(f->taula()->etiqueta_color(0), u"vardel_info"_s);
    // No state read is no finished reading: the line says what is missing.
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura parcial · Windows no ha retornat cap estat d'activació."_s);
    f->taula()->seleccionar_fila(0);
    detall = obrir_detall_de(*f);
    ASSERT_NE(detall, nullptr);
    EXPECT_TRUE(detall->text()->toPlainText().contains(
        u"RESPOSTA DE WINDOWS:\n(Windows no ha retornat text; Vardel no inventa l'estat.)"_s));

    m.ps.entorn.windows = false;
    // The same window goes from one product to none. With nothing read the status line says so,
    // instead of calling the reading partial.
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"—"_s);
    EXPECT_EQ(f->targeta(0)->detall()->text(), u"cap producte llegit"_s);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"No s'ha pogut llegir res · Aquesta funció només està disponible a Windows."_s);
    // Closing and draining the jobs here matters because `m` and its fakes are destroyed when the
    // test returns.
    tancar_finestres();
}

// A full product key in what Windows answered, or in an error, keeps only its last group in
// every text of the window, as the partial key does.
TEST(FinestraActivacio, CapClauDeProducteSencera) {
    Maquina m;
    // Its last group equals the partial key in the /dli answer, so the one group that may stay
    // visible is the one Windows already shows by itself.
    const std::string clau = "VK7JG-NPHTM-C97JM-9MPGT-3V66T";
    m.eines.respondre("cscript.exe", "/xpr",
                      acabat(-1073418160, "",
                             "Error: 0xC004F050 The Software Licensing Service reported that the product key " + clau +
                                 " is invalid.\r\n"));
    m.eines.respondre("cscript.exe", "/dli",
                      acabat(0, "Name: Windows(R), Professional edition\r\nDescription: Windows(R) Operating System, "
                                "RETAIL channel\r\nProduct Key: " +
                                    clau + "\r\nPartial Product Key: 3V66T\r\nLicense Status: Licensed\r\n"));
    // The expected mask keeps the shape of the key: four hidden groups and the last one readable.
    const QString oculta = u"•••••-•••••-•••••-•••••-3V66T"_s;
    // The reading is checked by itself before the window: the key must already be masked in the
    // errors and the raw text, before anything displays them.
    const LecturaActivacio l = llegir_activacio_windows();
    ASSERT_EQ(l.products.size(), 1u);
    EXPECT_EQ(l.errors,
              QStringList{u"slmgr /xpr: Error: 0xC004F050 The Software Licensing Service reported that the "
                          u"product key "_s +
                          oculta + u" is invalid."_s});
    // The raw text starts with the /dli answer because the failed /xpr text went to the errors.
    // Its "\r\n" line ends have become "\n".
    EXPECT_TRUE(l.products[0].raw.startsWith(u"Name: Windows(R), Professional edition\n"_s))
        << u8(l.products[0].raw);
    EXPECT_TRUE(l.products[0].raw.contains(u"\nProduct Key: "_s + oculta + u"\n"_s)) << u8(l.products[0].raw);
    // Masking must not disturb the parsing: the partial key and the licensed state are still found
    // in the same answer.
    EXPECT_EQ(l.products[0].partial_key, u"3V66T"_s);
    EXPECT_EQ(l.products[0].status, 1);

    QWidget pare;
    obrir_activacio_windows(&pare);
    QPointer<FinestraModul> f = finestra_modul_llegida(u"Activació Windows"_s);
    ASSERT_TRUE(f);
    f->taula()->seleccionar_fila(0);
    FinestraDetall* detall = obrir_detall_de(*f);
    ASSERT_NE(detall, nullptr);
    const QStringList linies = detall->text()->toPlainText().split(u'\n');
    EXPECT_TRUE(linies.contains(u"Product Key: "_s + oculta)) << u8(detall->text()->toPlainText());
    // Texts are gathered here and again after the refresh, then searched together at the end, so
    // both states of the window are covered.
    QStringList textos{detall->text()->toPlainText(), f->etiqueta_estat()->text(), f->etiqueta_seleccio()->text()};
    detall->close();

    // An error naming the key, in the status line after the tool it could not start.
    m.eines.respondre("cscript.exe", "/dli", no_iniciat("No s'ha pogut executar amb la clau " + clau + "."));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    // The two failures are worded differently. One that slmgr explained is introduced by the name
    // of its question, while one that did not start gives its own message. " · " separates them,
    // and the key is masked in both.
    EXPECT_EQ(
        f->etiqueta_estat()->text(),
        u"Lectura parcial · La caducitat (slmgr /xpr): Error: 0xC004F050 The Software Licensing Service reported that the "
        u"product key "_s +
            oculta +
            u" is invalid. · No s'ha pogut iniciar cscript.exe: No s'ha pogut executar amb la clau "_s +
            oculta + u"."_s);
    textos << f->etiqueta_estat()->text();
    for (int i = 0; i < 3; ++i) textos << f->targeta(i)->valor()->text() << f->targeta(i)->detall()->text();
    textos << f->taula()->fila(0).valors;
    for (const QString& t : textos) {
        // The groups are searched one by one, so a key that is only partly masked, or split
        // between texts, is also caught. The last group is left out because it may be shown.
        for (const char* grup : {"VK7JG", "NPHTM", "C97JM", "9MPGT"}) EXPECT_FALSE(t.contains(QLatin1StringView(grup))) << u8(t);
    }
    tancar_finestres();
}

namespace {

// Every text the window shows of its reading but the status line.
QStringList textos_de_lectura(FinestraModul& f) {
    // The status line is left out because failure wording belongs there; callers use this list to
    // check that it appears nowhere else.
    QStringList textos{f.etiqueta_seleccio()->text()};
    for (int i = 0; i < 3; ++i) textos << f.targeta(i)->valor()->text() << f.targeta(i)->detall()->text();
    for (int i = 0; i < f.taula()->nombre_files(); ++i) textos << f.taula()->fila(i).valors;
    return textos;
}

}  // namespace

// slmgr and cscript say they failed in words, and cscript may still end with 0: every such
// answer reaches the status line as the question's failure, and no card or row reads it as
// the licence state.
TEST(FinestraActivacio, LesFalladesDeSlmgrSonErrorsNoEstats) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        // UTF-16 text, hence the fromUtf16 when it is compared.
        const char16_t* motiu;  // what both questions got, said once
    };
    // Neither the exit code nor the stream tells a failure by itself. The first two cases end with
    // a code other than 0 and the other three with 0; the last two write to the error stream and
    // the rest to the output. A reason of several lines is joined into one, so "error text." and
    // "Error: 0xC004F012" end up separated by a space.
    const Cas casos[] = {
        {"the licensing service does not answer",
         acabat(-2147023174, "Error: 0x800706BA The RPC server is unavailable\r\n\r\n"),
         u"Error: 0x800706BA The RPC server is unavailable"},
        {"a code slmgr has no words for",
         acabat(-1073418222,
                "On a computer running Microsoft Windows non-core edition, run 'slui.exe 0x2a 0xC004F012' to "
                "display "
                "the error text.\r\nError: 0xC004F012 \r\n\r\n"),
         u"On a computer running Microsoft Windows non-core edition, run 'slui.exe 0x2a 0xC004F012' to "
         u"display the "
         u"error text. Error: 0xC004F012"},
        {"no product, and a code of 0", acabat(0, "Error: product not found.\r\n\r\n"),
         u"Error: product not found."},
        {"the script host is disabled",
         acabat(0, "",
                "Windows Script Host access is disabled on this machine. Contact your administrator for "
                "details.\r\n"),
         u"Windows Script Host access is disabled on this machine. Contact your administrator for details."},
        {"the script broke, and a code of 0",
         acabat(0, "", "C:\\Windows\\System32\\slmgr.vbs(1504, 5) SWbemServicesEx: Not found\r\n\r\n"),
         u"C:\\Windows\\System32\\slmgr.vbs(1504, 5) SWbemServicesEx: Not found"},
    };
    // One window serves all the cases, so anything left over from the case before would show up in
    // the checks too.
    Maquina m;
    QWidget pare;
    obrir_activacio_windows(&pare);
    QPointer<FinestraModul> f = finestra_modul_llegida(u"Activació Windows"_s);
    ASSERT_TRUE(f);
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        // Both questions get the same failure, so the status line must name the two together and
        // give the reason once.
        m.eines.respondre("cscript.exe", "/xpr", c.resposta);
        m.eines.respondre("cscript.exe", "/dli", c.resposta);
        f->boto_actualitzar()->click();
        ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
        const QString motiu = QString::fromUtf16(c.motiu);
        EXPECT_EQ(f->etiqueta_estat()->text(),
                  u"Lectura parcial · La caducitat (slmgr /xpr) i la llicència (slmgr /dli): "_s + motiu);
        EXPECT_EQ(f->targeta(0)->valor()->text(), u"No s'ha pogut interpretar"_s);
        // The name does not depend on slmgr: it comes from the registry values, so it stays when
        // both questions fail.
        EXPECT_EQ(f->targeta(1)->valor()->text(), u"Windows 11 Pro"_s);
        EXPECT_EQ(f->targeta(2)->valor()->text(), u"—"_s);
        // The row is selected first so that the selection label, one of the texts searched below,
        // describes this reading.
        f->taula()->seleccionar_fila(0);
        for (const QString& t : textos_de_lectura(*f)) {
            // "rror" finds both "Error" and "error", and "0x" finds an error code of any value.
            EXPECT_FALSE(t.contains(u"0x"_s) || t.contains(u"rror"_s) || t.contains(u"Script"_s)) << u8(t);
        }
        FinestraDetall* detall = obrir_detall_de(*f);
        ASSERT_NE(detall, nullptr);
        // The detail must give the sentence for an empty answer: an error message does not count
        // as something Windows answered about the licence.
        EXPECT_TRUE(detall->text()->toPlainText().contains(
            u"RESPOSTA DE WINDOWS:\n(Windows no ha retornat text; Vardel no inventa l'estat.)"_s));
        // Closed in each round, so that no detail of this case is still open during the next one.
        detall->close();
    }
    tancar_finestres();
}

// One question answers and the other fails: what was read is shown, and the status line
// names what failed.
TEST(FinestraActivacio, UnaPreguntaFallaIL_altraRespon) {
    // The starting answers are good, so replacing just /xpr leaves /dli working.
    Maquina m;
    m.eines.respondre("cscript.exe", "/xpr",
                      acabat(-2147023174, "Error: 0x800706BA The RPC server is unavailable\r\n\r\n"));
    QWidget pare;
    obrir_activacio_windows(&pare);
    QPointer<FinestraModul> f = finestra_modul_llegida(u"Activació Windows"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"Lectura parcial · La caducitat (slmgr /xpr): Error: 0x800706BA The RPC server is unavailable"_s);
    // The licence status line of /dli decides, and its key is shown.
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"Activat"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"•••••-3V66T"_s);
    f->taula()->seleccionar_fila(0);
    FinestraDetall* detall = obrir_detall_de(*f);
    ASSERT_NE(detall, nullptr);
    // The answer section starts directly with the /dli text, since the failed /xpr adds nothing to
    // it.
    EXPECT_TRUE(detall->text()->toPlainText().contains(
        u"RESPOSTA DE WINDOWS:\nName: Windows(R), Professional edition\n"_s))
        << u8(detall->text()->toPlainText());
    EXPECT_FALSE(detall->text()->toPlainText().contains(u"0x800706BA"_s));
    detall->close();

    // The other way round: /xpr says activated, /dli has no product and says so with a code of 0.
    m.eines.respondre("cscript.exe", "/xpr", acabat(0, fixture(u"netsec/slmgr_xpr_en.txt")));
    // This failure ends with code 0, so only its words can show that it is not an answer.
    m.eines.respondre("cscript.exe", "/dli", acabat(0, "Error: product not found.\r\n\r\n"));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura parcial · La llicència (slmgr /dli): Error: product not found."_s);
    // The state comes from the /xpr words alone. The partial key is printed only by /dli, so its
    // card falls back to the dash.
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"Activat"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"—"_s);
    for (const QString& t : textos_de_lectura(*f)) EXPECT_FALSE(t.contains(u"rror"_s)) << u8(t);
    tancar_finestres();
}

// A German or French Windows words slmgr's answer in its language; the licensing service gives
// the state as numbers, which say it in any.
TEST(ActivacioWindows, LEstatEsLlegeixEnNumerosEnQualsevolIdioma) {
    // Each case pairs slmgr's localized words with the licensing query's JSON. The expected state
    // equals LicenseStatus, whatever the words say.
    struct Cas {
        const char* idioma;
        const char* xpr;
        const char* dli;
        const char* productes;
        int estat;
        const char16_t* text;
    };
    // Accented letters are written as UTF-8 bytes. The literals are cut after "gr\xc3\xa2" because
    // the following "ce" are hexadecimal digits and would be taken as part of the escape. The
    // grace period is in minutes: 43200 / 1440 gives the 30 days expected in the text. The last
    // case has an empty /dli answer, so its state can rest on the number.
    const Cas casos[] = {
        {"de", "Windows(R), Professional edition:\r\n    Der Computer ist dauerhaft aktiviert.\r\n",
         "Name: Windows(R), Professional edition\r\nBeschreibung: Windows(R) Operating System, RETAIL "
         "channel\r\n"
         "Teilweiser Produkt-Schl\xc3\xbcssel: 3V66T\r\nLizenzstatus: Lizenziert\r\n",
         R"({"Products":[{"Name":"Windows(R), Professional edition","LicenseStatus":1,"GracePeriodRemaining":0}],"Error":null})",
         1, u"Activat"},
        {"fr",
         "Windows(R), Professional edition:\r\n    Le mode de p\xc3\xa9riode de gr\xc3\xa2"
         "ce prendra fin le 15/01/2027 10:00:00\r\n",
         "Nom : Windows(R), Professional edition\r\nCl\xc3\xa9 de produit partielle : 3V66T\r\n"
         "\xc3\x89tat de la licence : P\xc3\xa9riode de gr\xc3\xa2"
         "ce initiale\r\n",
         R"({"Products":[{"Name":"Windows(R), Professional edition","LicenseStatus":2,"GracePeriodRemaining":43200}],"Error":null})",
         2, u"Període de gràcia / caducitat (30 dies restants)"},
        {"de", "Windows(R), Professional edition:\r\n    Benachrichtigungsmodus\r\n", "",
         R"({"Products":[{"Name":"Windows(R), Professional edition","LicenseStatus":5,"GracePeriodRemaining":0}],"Error":null})",
         5, u"Mode notificació"},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.idioma);
        // A new machine for each case, so that no answer is carried over from another language.
        Maquina m;
        m.eines.respondre("cscript.exe", "/xpr", acabat(0, c.xpr));
        m.eines.respondre("cscript.exe", "/dli", acabat(0, c.dli));
        // Replaces the empty product list set by the constructor, which had left the state to
        // slmgr's words.
        m.ps.respondre("SoftwareLicensingProduct", acabat(0, c.productes));
        const LecturaActivacio l = llegir_activacio_windows();
        EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
        ASSERT_EQ(l.products.size(), 1u);
        EXPECT_EQ(l.products[0].status, c.estat);
        EXPECT_EQ(l.products[0].status_text, QString::fromUtf16(c.text));
    }
    // The query's own failure, with words slmgr's reading does not know: incomplete, and why.
    Maquina m;
    // The German words are used again without the numbers. "dauerhaft aktiviert" is not
    // recognised, so the state stays unknown rather than guessed.
    m.eines.respondre("cscript.exe", "/xpr", acabat(0, casos[0].xpr));
    m.eines.respondre("cscript.exe", "/dli", acabat(0, casos[0].dli));
    m.ps.respondre("SoftwareLicensingProduct", acabat(0, R"({"Products":[],"Error":"Zugriff verweigert"})"));
    const LecturaActivacio l = llegir_activacio_windows();
    ASSERT_EQ(l.products.size(), 1u);
    EXPECT_EQ(l.products[0].criterion, u"INFO INCOMPLETA"_s);
    // The query's failure is reported under its own label, and slmgr adds no error because both of
    // its questions did answer.
    EXPECT_EQ(l.errors, QStringList{u"Llicència de Windows: Zugriff verweigert"_s});
    // The licensing class can also list products other than Windows, so the query must be limited
    // to Windows' application id. indexOf gives -1 when the text is absent.
    EXPECT_NE(SCRIPT_LLICENCIA_WINDOWS.indexOf(u"ApplicationID='55c92734-d682-4d71-983e-d6ec3f16059f'"_s),
              -1);
}
