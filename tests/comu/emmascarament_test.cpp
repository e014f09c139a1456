#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <tuple>
#include <vector>

#include "comu/emmascarament.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "suport/formes_clau.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

namespace {

const QStringList GRUPS{u"111122"_s, u"333344"_s, u"555566"_s, u"777788"_s,
                        u"999900"_s, u"121212"_s, u"343434"_s, u"565656"_s};
const QString CLAU = GRUPS.join(u'-');

// Nothing of the password: no group, nor the digits of any two groups run together.
void sense_clau(const QString& text) {
    for (const QString& g : GRUPS) EXPECT_FALSE(text.contains(g)) << u8(g) << " a: " << u8(text);
}

bool sense_surrogats_sols(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (text[i].isSurrogate()) return false;
    }
    return true;
}

TEST(Emmascarament, QualsevolSeparadorEntreElsGrups) {
    const QStringList separadors{
        u"-"_s, u" "_s, u"."_s, u" - "_s, u"/"_s, u", "_s, u"_"_s, u"\n"_s, u"\r\n"_s, u"\r"_s, u"\t"_s,
        u"    "_s, u"\r\n        "_s, u"\u00A0"_s, u"\u202F"_s, u"\u2009"_s, u"\u3000"_s, u"\u2028"_s,
        u"\u2011"_s, u"\u200B"_s, u"\u00AD"_s, u""_s,
        // As a JSON or C string writes them.
        u"\\n"_s, u"\\r\\n"_s, u"\\t"_s, u"\\u00a0"_s, u"\\u2028"_s,
        u" "_s + QChar(0xDC00) + u" "_s,  // a lone surrogate is a sign like any other
    };
    for (const QString& sep : separadors) {
        const QString text = u"Recovery password:"_s + sep + GRUPS.join(sep) + sep + u"fi"_s;
        const QString m = emmascarar_secrets(text);
        EXPECT_EQ(m.count(CLAU_OCULTA), 1) << u8(m);
        EXPECT_TRUE(m.startsWith(u"Recovery password:"_s)) << u8(m);
        EXPECT_TRUE(m.endsWith(u"fi"_s)) << u8(m);
        sense_clau(m);
    }
    // Two by two without a separator, and the digits of another script.
    EXPECT_EQ(emmascarar_secrets(u"111122333344-555566777788-999900121212-343434565656"_s), CLAU_OCULTA);
    EXPECT_EQ(
        emmascarar_secrets(
            u"１１１１２２-３３３３４４-５５５５６６-７７７７８８-９９９９００-１２１２１２-３４３４３４-５６５６５６"_s),
        CLAU_OCULTA);
}

TEST(Emmascarament, TotaLaTiradaDeGrups) {
    const QString oculta = CLAU_OCULTA;
    const QString set_grups = u"102030 405060 708090 112233 445566 778899 101010"_s;
    const std::vector<std::pair<QString, QString>> casos{
        {u"Clau: "_s + CLAU + u"."_s, u"Clau: "_s + oculta + u"."_s},
        // A group in front or behind is part of the run, so no group of the password stays.
        {u"Event 845512 123453-234564-345675-456786-567897-679008-780119-902132."_s,
         u"Event "_s + oculta + u"."_s},
        {set_grups + u" "_s + CLAU, oculta},
        {CLAU + u"\n"_s + set_grups + u"\nfi"_s, oculta + u"\nfi"_s},
        {u"111122333344555566777788999900121212343434565656"_s, oculta},
        {u"111122333344555566777788999900121212343434565656777777"_s, oculta},
        // A digit or a letter glued to it does not make it visible.
        {u"9"_s + CLAU, oculta},
        {CLAU + u"7"_s, oculta},
        {u"ID"_s + CLAU + u"x"_s, u"ID"_s + oculta + u"x"_s},
        {CLAU + u"_"_s, oculta + u"_"_s},
        {u"Clau: "_s + CLAU + u" i "_s + CLAU, u"Clau: "_s + oculta + u" i "_s + oculta},
        // Any part of one of two groups or more is masked, whatever the gap between them.
        {u"111122-333344-555566-777788-999900-121212-343434"_s, oculta},
        {u"Clau: 111122-333344."_s, u"Clau: "_s + oculta + u"."_s},
        {u"111122-333344-555566-777788"_s + QString(70, u' ') + u"999900-121212-343434-565656"_s, oculta},
        // A piece of a group a dash joins to it goes too; one after a blank is something else.
        {u"1122-333344-555566-77"_s, oculta},
        {u"111122-333344 2026-12-15"_s, oculta + u" 2026-12-15"_s},
        // Not a password: groups of five, groups parted by a word, one group alone.
        {u"11112 33334 55556 77778 99990 12121 34343 56565"_s,
         u"11112 33334 55556 77778 99990 12121 34343 56565"_s},
        {u"111122 i 333344 i 555566 i 777788 i 999900 i 121212 i 343434 i 565656"_s,
         u"111122 i 333344 i 555566 i 777788 i 999900 i 121212 i 343434 i 565656"_s},
        {u"Clau: 111122."_s, u"Clau: 111122."_s},
        {u"Volume{2f1c3e5a-0000-0000-0000-100000000000} 2026-12-15T10:20:11.4470000+01:00 0x8031004A"_s,
         u"Volume{2f1c3e5a-0000-0000-0000-100000000000} 2026-12-15T10:20:11.4470000+01:00 0x8031004A"_s},
        {u""_s, u""_s},
    };
    for (const auto& [text, esperat] : casos) EXPECT_EQ(emmascarar_secrets(text), esperat) << u8(text);
    sense_clau(emmascarar_secrets(set_grups + u" "_s + CLAU));
}

TEST(Emmascarament, UnSurrogatSolNoDeixaPassarLaClau) {
    const QString sol_alt(QChar(0xD83D));
    const QString sol_baix(QChar(0xDE00));
    const QString parell = u"😀"_s;
    const QStringList textos{
        sol_alt + u"Clau: "_s + CLAU,
        u"Clau: "_s + CLAU + sol_alt,
        u"Clau: "_s + CLAU + u" "_s + sol_baix + sol_alt + u" fi"_s,
        GRUPS.mid(0, 4).join(u'-') + sol_baix + GRUPS.mid(4).join(u'-'),
        parell + u" "_s + CLAU + u" "_s + parell,
    };
    for (const QString& text : textos) {
        const QString m = emmascarar_secrets(text);
        EXPECT_NE(m, text);
        EXPECT_TRUE(m.contains(CLAU_OCULTA)) << u8(m);
        sense_clau(m);
        // Lone halves come back as U+FFFD, whole pairs as they were: the text is well formed after.
        EXPECT_TRUE(sense_surrogats_sols(m)) << u8(m);
    }
    EXPECT_EQ(emmascarar_secrets(parell + u" "_s + CLAU), parell + u" "_s + CLAU_OCULTA);
    EXPECT_EQ(emmascarar_secrets(u"a"_s + sol_alt + u"b"_s), u"a\uFFFDb"_s);
}

TEST(Emmascarament, DinsDeTextosJsonIErrors) {
    const std::vector<QString> textos{
        // What the event script prints, a message with line breaks, read as text.
        uR"({"Events":[{"Id":845,"Message":"Recovery password:\r\n111122\r\n333344\r\n555566\r\n777788\r\n999900\r\n121212\r\n343434\r\n565656"}]})"_s,
        uR"({"Errors":["Get-WinEvent : 111122\u00a0333344\u00a0555566\u00a0777788\u00a0999900\u00a0121212\u00a0343434\u00a0565656"]})"_s,
        u"Get-WinEvent : 111122\r\n333344\r\n555566\r\n777788\r\n999900\r\n121212\r\n343434\r\n565656\r\n"
        u"At line:1 char:1"_s,
        u"Esdeveniments BitLocker: Get-WinEvent : 111122_333344_555566_777788_999900_121212_343434_565656"_s,
    };
    for (const QString& text : textos) {
        const QString m = emmascarar_secrets(text);
        EXPECT_EQ(m.count(CLAU_OCULTA), 1) << u8(m);
        sense_clau(m);
    }
}

TEST(Emmascarament, ClauDeProducteNomesElDarrerGrup) {
    const std::vector<std::pair<QString, QString>> casos{
        {u"Product Key: VK7JG-NPHTM-C97JM-9MPGT-3V66T"_s, u"Product Key: •••••-•••••-•••••-•••••-3V66T"_s},
        {u"Error: 0xC004F050 The key vk7jg-nphtm-c97jm-9mpgt-3v66t is not valid."_s,
         u"Error: 0xC004F050 The key •••••-•••••-•••••-•••••-3v66t is not valid."_s},
        {u"VK7JG-NPHTM-C97JM-9MPGT-3V66T\nW269N–WFGWX–YVC9B–4J6C9–T83GX"_s,
         u"•••••-•••••-•••••-•••••-3V66T\n•••••–•••••–•••••–•••••–T83GX"_s},
        {u"AAAAA-VK7JG-NPHTM-C97JM-9MPGT-3V66T"_s, u"•••••-•••••-•••••-•••••-•••••-3V66T"_s},
        {u"(VK7JG-NPHTM-C97JM-9MPGT-3V66T)"_s, u"(•••••-•••••-•••••-•••••-3V66T)"_s},
        // Not a full key.
        {u"Partial Product Key: 3V66T"_s, u"Partial Product Key: 3V66T"_s},
        {u"VK7JG-NPHTM-C97JM-9MPGT"_s, u"VK7JG-NPHTM-C97JM-9MPGT"_s},
        {u"VK7JG-NPHTM-C97JM-9MPGT-3V66TX"_s, u"VK7JG-NPHTM-C97JM-9MPGT-3V66TX"_s},
        {u"VK7JG NPHTM C97JM 9MPGT 3V66T"_s, u"VK7JG NPHTM C97JM 9MPGT 3V66T"_s},
        {u"Activation ID: 3B3E091C-ECB9-4B46-9FDD-A9E699EC3C8C"_s,
         u"Activation ID: 3B3E091C-ECB9-4B46-9FDD-A9E699EC3C8C"_s},
        {u"Extended PID: 03612-03310-000-000001-00-1033-19041.0000-1232021"_s,
         u"Extended PID: 03612-03310-000-000001-00-1033-19041.0000-1232021"_s},
    };
    for (const auto& [text, esperat] : casos) EXPECT_EQ(emmascarar_secrets(text), esperat) << u8(text);
    // Both kinds in one text, and a masked text stays as it is.
    const QString tots = u"Key VK7JG-NPHTM-C97JM-9MPGT-3V66T, recovery "_s + CLAU;
    const QString m = emmascarar_secrets(tots);
    EXPECT_EQ(m, u"Key •••••-•••••-•••••-•••••-3V66T, recovery "_s + CLAU_OCULTA);
    EXPECT_EQ(emmascarar_secrets(m), m);
}

TEST(Emmascarament, CapTallNoDeixaCapDigit) {
    // Every cut of texts whose only digits are the password's (and the groups joined to it).
    const QStringList textos{
        u"Clau: "_s + CLAU + u" fi"_s, u"Clau:\r\n"_s + GRUPS.join(u"\r\n"_s) + u"\r\nfi"_s,
        u"Event 845512 "_s + CLAU + u"."_s, u"Clau "_s + GRUPS.join(QString()) + u" fi"_s,
        linia_format_list(u"Message"_s, u"Recovery password: "_s + CLAU + u" fi"_s, 45, 80)};
    static const QRegularExpression digit(u"\\d"_s);
    for (const QString& text : textos) {
        for (qsizetype limit = 0; limit <= text.size(); ++limit) {
            const QString m = emmascarar_secrets_tallat(text, limit);
            EXPECT_FALSE(m.contains(digit)) << limit << ": " << u8(m);
        }
    }
    // The cut keeps a mark whole; what it leaves of a password is masked; other text stays.
    const QString text = u"Clau: "_s + CLAU + u" fi"_s;
    EXPECT_EQ(emmascarar_secrets_tallat(text, 20), u"Clau: "_s + CLAU_OCULTA);
    EXPECT_EQ(emmascarar_secrets_tallat(text, 6 + CLAU_OCULTA.size() + 2),
              u"Clau: "_s + CLAU_OCULTA + u" f"_s);
    EXPECT_EQ(emmascarar_secrets_tallat(u"Clau: 111122-333344-5555 x"_s, 24), u"Clau: "_s + CLAU_OCULTA);
    EXPECT_EQ(emmascarar_secrets_tallat(u"Codi 0x8031004A: fallada"_s, 16), u"Codi 0x8031004A:"_s);
    EXPECT_EQ(emmascarar_secrets_tallat(u"Codi 0x8031004A"_s, 900), u"Codi 0x8031004A"_s);
}

// A short line (a card's detail) cut at a whole word: never inside a mark, never before the
// masking has seen the whole password.
TEST(Emmascarament, TallAParaulaNoPartixCapMarca) {
    const std::vector<std::tuple<QString, qsizetype, QString>> casos{
        {u"Protecció DESCONEGUDA · Xifrant · 40%"_s, 48, u"Protecció DESCONEGUDA · Xifrant · 40%"_s},
        {u"Protecció DESCONEGUDA · Estat de xifrat desconegut · 40%"_s, 48,
         u"Protecció DESCONEGUDA · Estat de xifrat…"_s},
        // The mark would straddle the cut: the cut falls before it.
        {u"Protecció DESCONEGUDA · "_s + CLAU + u" · 40%"_s, 48, u"Protecció DESCONEGUDA…"_s},
        {u"Protecció DESCONEGUDA · "_s + CLAU_OCULTA + u" · 40%"_s, 48, u"Protecció DESCONEGUDA…"_s},
        {u"Clau · "_s + CLAU + u" · i un text llarg"_s, 30, u"Clau…"_s},
        {u"Clau "_s + CLAU + u" i un text molt llarg que s'ha de tallar"_s, 48,
         u"Clau "_s + CLAU_OCULTA + u" i un text…"_s},
        // One word too long alone keeps its start.
        {QString(60, u'x'), 48, QString(48, u'x')},
        {u""_s, 48, u""_s},
    };
    for (const auto& [text, limit, esperat] : casos) {
        const QString m = emmascarar_secrets_a_paraula(text, limit);
        EXPECT_EQ(m, esperat) << u8(text);
        EXPECT_LE(m.size(), std::max(limit, CLAU_OCULTA.size())) << u8(text);
        sense_clau(m);
    }
}

// Every shape Windows prints a password in loses every digit of it, and nothing else.
TEST(Emmascarament, FormesQueWindowsImprimeix) {
    for (const FormaClau& f : formes_clau()) {
        const QString m = emmascarar_secrets(f.text);
        EXPECT_TRUE(sense_digits_de_clau(m)) << u8(f.nom) << ":\n" << u8(m);
        EXPECT_GE(m.count(CLAU_OCULTA), 1) << u8(f.nom);
        EXPECT_FALSE(m.contains(QChar(0))) << u8(f.nom);
        if (f.nom.startsWith(u"Format-List"_s)) {
            // The password's first digit to its last, line ends and indentation included: one mark.
            static const QRegularExpression digit(u"\\d"_s);
            const qsizetype primer = f.text.indexOf(digit);
            const qsizetype darrer = f.text.lastIndexOf(digit);
            EXPECT_EQ(m, f.text.left(primer) + CLAU_OCULTA + f.text.mid(darrer + 1)) << u8(f.nom);
        } else if (f.nom.startsWith(u"error"_s)) {
            EXPECT_EQ(m.count(CLAU_OCULTA), 2) << u8(f.nom) << ":\n" << u8(m);
            for (const QString& resta : {u"\r\nAt line:1 char:1\r\n+ Get-WinEvent "_s,
                                         u"\r\n    + CategoryInfo          : InvalidArgument: ("_s,
                                         u"\r\n    + FullyQualifiedErrorId : InvalidArgument,"_s})
                EXPECT_TRUE(m.contains(resta)) << u8(f.nom) << ":\n" << u8(m);
        }
    }
    // UTF-16 read byte by byte reads as the text it was.
    const QString linia = u"Recovery password: "_s + CLAU_PROVA;
    EXPECT_EQ(emmascarar_secrets(utf16_en_8_bits(linia)), u"Recovery password: "_s + CLAU_OCULTA);
    EXPECT_EQ(emmascarar_secrets(utf16_en_8_bits(linia, true)), u"Recovery password: "_s + CLAU_OCULTA);
    EXPECT_EQ(emmascarar_secrets(utf16_en_8_bits(u"Product Key: VK7JG-NPHTM-C97JM-9MPGT-3V66T"_s)),
              u"Product Key: •••••-•••••-•••••-•••••-3V66T"_s);
    // A password a JSON list parts into two strings.
    EXPECT_EQ(emmascarar_secrets(uR"(["111122-333344-555566-777788", "999900-121212-343434-565656"])"_s),
              u"[\""_s + CLAU_OCULTA + u"\"]"_s);
}

// Sizes, dates, times, event ids and Windows' own numbers are no password: they stay as they are.
TEST(Emmascarament, NombresCorrentsLlegibles) {
    for (const QString& t : nombres_corrents()) {
        EXPECT_EQ(emmascarar_secrets(t), t) << u8(t);
        EXPECT_EQ(emmascarar_per_mostrar(t), t) << u8(t);
    }
}

}  // namespace

// What -EncodedCommand and XML give between the groups: PowerShell's escapes of a line end and
// XML's references of a dash are the characters they stand for.
TEST(Emmascarament, EscapesDeClixmlIReferenciesXml) {
    const QStringList separadors{u"_x000D__x000A_"_s, u"_x000A_"_s, u"_x0020_"_s, u"&#45;"_s,
                                 u"&#x2D;"_s,         u"&#x2d;"_s,  u"&#8209;"_s, u"_x000D__x000A_&#45;"_s};
    for (const QString& sep : separadors) {
        const QString text = u"Unlock-BitLocker : The password "_s + GRUPS.join(sep) + u" is not valid."_s;
        const QString m = emmascarar_secrets(text);
        EXPECT_EQ(m, u"Unlock-BitLocker : The password "_s + CLAU_OCULTA + u" is not valid."_s) << u8(sep);
        EXPECT_EQ(emmascarar_per_mostrar(text), m) << u8(sep);
    }
    // One group, and the escapes alone, are no password.
    for (const QString& t : {u"Line 111122_x000D__x000A_next"_s, u"&#45;&#x2D;_x000D_"_s, u"a_x00_b &#4 c"_s})
        EXPECT_EQ(emmascarar_secrets(t), t) << u8(t);
}

// A failure text holding the serialised error stream shows the message it holds, masked.
TEST(Emmascarament, ElMissatgeDelFluxClixmlINoLXml) {
    const QString error = flux_error_clixml(
        {u"Get-ScheduledTask : Unlock-BitLocker -RecoveryPassword "_s + GRUPS.join(u"&#45;"_s),
         u"At line:1 char:1"_s, u"+ Get-ScheduledTask -ErrorAction Stop &amp; &lt;ok&gt;"_s});
    const QString m = emmascarar_per_mostrar(u"Windows: "_s + error);
    EXPECT_EQ(m, u"Windows: Get-ScheduledTask : Unlock-BitLocker -RecoveryPassword "_s + CLAU_OCULTA +
                     u"\r\nAt line:1 char:1\r\n+ Get-ScheduledTask -ErrorAction Stop & <ok>"_s);
    // The runner masks it as it comes, and may cut it anywhere: the window still shows no group.
    for (qsizetype limit = 0; limit <= error.size(); limit += 7) {
        const QString tallat = emmascarar_secrets_tallat(error, limit);
        const QString vist = emmascarar_per_mostrar(tallat);
        sense_clau(tallat);
        sense_clau(vist);
        EXPECT_FALSE(vist.contains(u"_x000D_"_s) || vist.contains(u"<S S="_s)) << limit << ": " << u8(vist);
    }
    // A stream without an error line, or whose lines a cut took, says so in words.
    EXPECT_EQ(emmascarar_per_mostrar(u"Windows: #< CLIXML\r\n<Objs Version=\"1.1.0.1\"></Objs>"_s),
              u"Windows: PowerShell ha retornat un error sense cap missatge llegible."_s);
    EXPECT_EQ(emmascarar_per_mostrar(error.left(error.indexOf(u"<S S="_s) + 5)),
              u"PowerShell ha retornat un error sense cap missatge llegible."_s);
}

// A progress record's block, then the error's, the error view's line parting the password at
// every place: the message of every block is read, decoded before it is masked and cut, and no
// group is shown, neither by the window's mask nor in a failed script's error.
TEST(Emmascarament, UnFluxClixmlDeDosBlocsPartitDinsUnaClau) {
    for (qsizetype i = 1; i < CLAU.size(); ++i) {
        SCOPED_TRACE(i);
        const QString flux =
            flux_error_clixml({u"Unlock-BitLocker : The recovery password "_s + CLAU.left(i),
                               CLAU.mid(i) + u" is not valid."_s, u"At line:1 char:1"_s},
                              true);
        const QString vist = emmascarar_per_mostrar(u"Windows: "_s + flux);
        EXPECT_TRUE(vist.startsWith(u"Windows: Unlock-BitLocker : The recovery password "_s)) << u8(vist);
        EXPECT_FALSE(vist.contains(u"<Obj"_s) || vist.contains(u"_x000D_"_s)) << u8(vist);
        EXPECT_TRUE(sense_digits_de_clau(vist)) << u8(vist);

        ResultatFill fill;
        fill.estat = ResultatFill::Estat::Acabat;
        fill.codi = 1;
        fill.errors = flux;
        const std::optional<QString> error = error_codi_no_zero(fill, u"PowerShell");
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(u"Unlock-BitLocker : The recovery password "_s)) << u8(*error);
        EXPECT_TRUE(sense_digits_de_clau(*error)) << u8(*error);
    }
    // A stream that ends part way into its second block keeps the first's message.
    const QString dos = flux_error_clixml({u"Get-ScheduledTask : Access is denied."_s}, true);
    EXPECT_EQ(emmascarar_per_mostrar(dos), u"Get-ScheduledTask : Access is denied."_s);
    EXPECT_EQ(emmascarar_per_mostrar(dos + u"\r\n#< CLIXML\r\n<Ob"_s), u"Get-ScheduledTask : Access is denied."_s);
}

// A text cut part way through a password loses the piece it kept; a lone group of six stays,
// since nothing tells it from a number.
TEST(Emmascarament, UnTallDinsDUnaClau) {
    const QString inici = u"manage-bde -unlock D: -rp "_s;
    const std::vector<std::pair<QString, QString>> casos{
        {inici + u"111122-33"_s, inici + CLAU_OCULTA},
        {inici + u"111122-3"_s, inici + CLAU_OCULTA},
        {inici + u"111122-"_s, inici + CLAU_OCULTA + u"-"_s},
        {inici + u"111122&#45;33"_s, inici + CLAU_OCULTA},
        {inici + u"111122-33…"_s, inici + CLAU_OCULTA + u"…"_s},
        {inici + u"111122-33   "_s, inici + CLAU_OCULTA + u"   "_s},
        // Not the end of a text, or not a group before the dash.
        {inici + u"111122-33 fi"_s, inici + u"111122-33 fi"_s},
        {u"build 19041-1"_s, u"build 19041-1"_s},
        {u"2026-12-15"_s, u"2026-12-15"_s},
        {u"Event 845512"_s, u"Event 845512"_s},
        {u"Clau: 111122."_s, u"Clau: 111122."_s},
    };
    for (const auto& [text, esperat] : casos) {
        EXPECT_EQ(emmascarar_secrets(text), esperat) << u8(text);
        EXPECT_EQ(emmascarar_per_mostrar(text), esperat) << u8(text);
    }
    // Told the text was cut, any digits it ends in go.
    EXPECT_EQ(emmascarar_secrets_tallat_abans(inici + u"111122"_s), inici + CLAU_OCULTA);
    EXPECT_EQ(emmascarar_secrets_tallat_abans(inici + u"1111"_s), inici + CLAU_OCULTA);
    EXPECT_EQ(emmascarar_secrets_tallat_abans(inici + u"111122_x00"_s), inici + CLAU_OCULTA);
    EXPECT_EQ(emmascarar_secrets_tallat_abans(u"Codi 0x8031004A: fallada"_s), u"Codi 0x8031004A: fallada"_s);
}

// What a window shows of an ordinary text is that very text, not a copy: the check before the
// masking lets every cell of a big table through at the cost of one look.
TEST(Emmascarament, PerMostrarDeixaElTextSenseCopiar) {
    const QStringList textos{u"svchost.exe"_s,
                             u"C:\\Windows\\System32\\svchost.exe -k netsvcs -p"_s,
                             u"123 456 KB"_s,
                             u"2026-12-15 10:20:11"_s,
                             u"3B3E091C-ECB9-4B46-9FDD-A9E699EC3C8C"_s,
                             u"Preparada"_s,
                             u""_s};
    for (const QString& t : textos) {
        const QString m = emmascarar_per_mostrar(t);
        EXPECT_EQ(m, t);
        EXPECT_EQ(m.constData(), t.constData()) << u8(t);
    }
}
