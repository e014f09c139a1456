#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <utility>

#include "comu/text.h"
#include "netsec/hosts.h"
#include "suport/fixtures.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

struct Entrada {
    long long linia;
    QString ip;
    QString noms;
};

std::vector<Entrada> simplificar(const std::vector<EntradaHosts>& entrades) {
    std::vector<Entrada> s;
    for (const EntradaHosts& e : entrades) {
        EXPECT_EQ(e.criterion, u"INFORMATIU"_s);
        s.push_back({e.line, e.ip, e.names});
    }
    return s;
}

void PrintTo(const Entrada& e, std::ostream* os) {
    *os << e.linia << " [" << e.ip.toStdString() << "] [" << e.noms.toStdString() << "]";
}
bool operator==(const Entrada& a, const Entrada& b) {
    return a.linia == b.linia && a.ip == b.ip && a.noms == b.noms;
}

TEST(Hosts, TaulaDeLinies) {
    struct Cas {
        const char* nom;
        std::string text;
        std::vector<Entrada> esperades;
    };
    const Cas casos[] = {
        {"espais i tabuladors barrejats", " \t10.0.0.1 \t  nas\t\t", {{1, u"10.0.0.1"_s, u"nas"_s}}},
        {"diversos noms", "10.0.0.2 a.casa b c", {{1, u"10.0.0.2"_s, u"a.casa, b, c"_s}}},
        {"comentari enmig", "10.0.0.3 a # b c", {{1, u"10.0.0.3"_s, u"a"_s}}},
        {"comentari enganxat", "10.0.0.4 a#b", {{1, u"10.0.0.4"_s, u"a"_s}}},
        {"comentari que talla el nom", "10.0.0.5 #a b", {}},
        {"línia comentada", "#10.0.0.6 a", {}},
        {"línia comentada amb sagnat", "   # 10.0.0.6 a", {}},
        {"només una adreça", "192.168.1.50", {}},
        {"només una adreça amb comentari", "192.168.1.50   # res", {}},
        {"adreça no vàlida, tal com és", "no-es-una-ip nom", {{1, u"no-es-una-ip"_s, u"nom"_s}}},
        {"IPv6",
         "::1 localhost\nfe80::1%12 router",
         {{1, u"::1"_s, u"localhost"_s}, {2, u"fe80::1%12"_s, u"router"_s}}},
        {"CR LF i línies buides",
         "\r\n10.0.0.7 a\r\n\r\n10.0.0.8 b\r\n",
         {{2, u"10.0.0.7"_s, u"a"_s}, {4, u"10.0.0.8"_s, u"b"_s}}},
        {"marca d'ordre de bytes UTF-8",
         "\xEF\xBB\xBF"
         "10.0.0.9 a",
         {{1, u"10.0.0.9"_s, u"a"_s}}},
        {"marca i comentari a la primera línia",
         "\xEF\xBB\xBF# cap\n10.0.0.9 a",
         {{2, u"10.0.0.9"_s, u"a"_s}}},
        {"UTF-8 i bytes no vàlids",
         "10.0.0.\xff"
         "1 caf\xc3\xa8 n\xe9",
         {{1, u"10.0.0.\uFFFD1"_s, u"cafè, n\uFFFD"_s}}},
        {"sense salt final",
         "10.0.0.10 a\n10.0.0.11 b",
         {{1, u"10.0.0.10"_s, u"a"_s}, {2, u"10.0.0.11"_s, u"b"_s}}},
        {"CR sol acaba la línia",
         "10.0.0.12 a\r10.0.0.13 b\r\r10.0.0.14 c",
         {{1, u"10.0.0.12"_s, u"a"_s}, {2, u"10.0.0.13"_s, u"b"_s}, {4, u"10.0.0.14"_s, u"c"_s}}},
        {"CR, CR LF i LF barrejats",
         "10.0.0.15 a\r\r\n10.0.0.16 b\n\r10.0.0.17 c\r\n",
         {{1, u"10.0.0.15"_s, u"a"_s}, {3, u"10.0.0.16"_s, u"b"_s}, {5, u"10.0.0.17"_s, u"c"_s}}},
        {"comentari acabat en CR",
         "# res\r10.0.0.18 a # b\r10.0.0.19 c",
         {{2, u"10.0.0.18"_s, u"a"_s}, {3, u"10.0.0.19"_s, u"c"_s}}},
        {"UTF-16 LE amb marca",
         std::string("\xFF\xFE"
                     "1\0.\0"
                     "1\0 \0"
                     "a\0\r\0\n\0"
                     "2\0 \0"
                     "b\0",
                     22),
         {{1, u"1.1"_s, u"a"_s}, {2, u"2"_s, u"b"_s}}},
        {"UTF-16 BE amb marca",
         std::string("\xFE\xFF"
                     "\0"
                     "1\0 \0a\0\r\0"
                     "2\0\t\0b",
                     16),
         {{1, u"1"_s, u"a"_s}, {2, u"2"_s, u"b"_s}}},
        {"UTF-16: parell suplent, suplent sol i byte senar",
         std::string("\xFF\xFE"
                     "1\0 \0"
                     "\x3D\xD8\x00\xDE"
                     " \0"
                     "\x00\xDC"
                     "x\0"
                     " \0"
                     "\x3D\xD8"
                     "y\0"
                     " \0"
                     "z",
                     25),
         {{1, u"1"_s, u"\U0001F600, \uFFFDx, \uFFFDy, \uFFFD"_s}}},
        {"buit", "", {}},
        {"només blancs", " \t\r\n\f\n", {}},
        {"UTF-16 LE sense marca",
         std::string("1\0.\0"
                     "1\0 \0"
                     "a\0\r\0\n\0"
                     "2\0 \0"
                     "b\0",
                     20),
         {{1, u"1.1"_s, u"a"_s}, {2, u"2"_s, u"b"_s}}},
        {"UTF-16 BE sense marca",
         std::string("\0"
                     "1\0.\0"
                     "1\0 \0"
                     "a\0\n\0"
                     "2\0 \0"
                     "b",
                     18),
         {{1, u"1.1"_s, u"a"_s}, {2, u"2"_s, u"b"_s}}},
        // Zeros at both parities are no UTF-16: a file cut by a crash. No entry keeps a NUL.
        {"UTF-8 amb zeros",
         std::string("10.0.0.1 a\n"
                     "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\n"
                     "10.0.0.\0"
                     "2 b\0c",
                     41),
         {{1, u"10.0.0.1"_s, u"a"_s}, {3, u"10.0.0.\uFFFD2"_s, u"b\uFFFDc"_s}}},
        {"UTF-8 amb un zero després d'un caràcter no ASCII",
         std::string("10.0.0.3 caf\xc3\xa8\0x", 16),
         {{1, u"10.0.0.3"_s, u"cafè\uFFFDx"_s}}},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        EXPECT_EQ(simplificar(_parse_hosts_text_vardel(cas.text)), cas.esperades);
    }
}

TEST(Hosts, FitxerDeBloqueigDeWindows) {
    const std::string dades = proves::fixture(u"netsec/hosts_bloqueig.txt");
    const std::vector<Entrada> esperades{
        {8, u"127.0.0.1"_s, u"localhost"_s},
        {11, u"127.0.0.1"_s, u"nas.casa, nas"_s},
        {13, u"0.0.0.0"_s, u"0.0.0.0"_s},
        {14, u"0.0.0.0"_s, u"tracking.exemple.com"_s},
        {15, u"::1"_s, u"local6.exemple"_s},
        {16, u"0.0.0.0"_s, u"telemetria.exemple.net"_s},
        {19, u"servidor-sense-adreça"_s, u"intranet"_s},
        {20, u"10.0.0.\uFFFD\uFFFD1"_s, u"cafè.local"_s},
    };
    EXPECT_EQ(simplificar(_parse_hosts_text_vardel(dades)), esperades);
    EXPECT_EQ(simplificar(_parse_hosts_vardel(proves::ruta_fixture(u"netsec/hosts_bloqueig.txt")).first),
              esperades);
}

// Each entry keeps its own address, however many there are and in whatever order they come
// back (the reader shares one decoded text between the lines of one address).
TEST(Hosts, CadaEntradaAmbLaSevaAdreca) {
    std::string text;
    std::vector<Entrada> esperades;
    for (int i = 0; i < 60; ++i) {
        const int a = (i * 7) % 13;  // 13 addresses, each back after others
        const std::string ip = a == 12 ? "fe80::" + std::to_string(a) : "10.0.0." + std::to_string(a);
        text += ip + " n" + std::to_string(i) + "\n";
        esperades.push_back({i + 1, QString::fromStdString(ip), u"n"_s + QString::number(i)});
    }
    std::vector<EntradaHosts> entrades = _parse_hosts_text_vardel(text);
    EXPECT_EQ(simplificar(entrades), esperades);
    entrades[0].ip.append(u"-canviada"_s);  // a shared text changed in one entry only
    EXPECT_EQ(entrades[13].ip, esperades[13].ip);
}

// Notepad's "Unicode" (UTF-16 with a byte-order mark, either order) and an editor's bare CR
// give the entries the same text gives in UTF-8 with LF.
TEST(Hosts, UnicodeDelBlocDeNotesIFinalsCr) {
    const std::vector<Entrada> unicode{
        {8, u"127.0.0.1"_s, u"localhost"_s},
        {11, u"192.168.1.20"_s, u"impressora.casa, impressora"_s},
        {12, u"192.168.1.21"_s, u"càmera.casa"_s},
        {14, u"0.0.0.0"_s, u"0.0.0.0"_s},
        {15, u"0.0.0.0"_s, u"telemetria.exemple.net"_s},
    };
    const std::vector<Entrada> cr{
        {5, u"127.0.0.2"_s, u"cli2alu22"_s},
        {7, u"172.18.22.101"_s, u"cli1alu22.curso1718, cli1alu22"_s},
        {8, u"172.18.22.100"_s, u"master22.curso1718, master22"_s},
    };
    const std::pair<QString, const std::vector<Entrada>*> casos[] = {
        {u"netsec/hosts_unicode_le.txt"_s, &unicode},
        {u"netsec/hosts_unicode_be.txt"_s, &unicode},
        {u"netsec/hosts_cr.txt"_s, &cr},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& [nom, esperades] : casos) {
        SCOPED_TRACE(nom.toStdString());
        const auto [entrades, errors] = _parse_hosts_vardel(proves::ruta_fixture(nom));
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(simplificar(entrades), *esperades);
        EXPECT_EQ(simplificar(_parse_hosts_text_vardel(proves::fixture(nom))), *esperades);
        if (esperades != &unicode) continue;
        // Saved by a tool that writes UTF-16 without the mark: the same entries.
        SCOPED_TRACE("sense marca");
        const std::string sense_marca = proves::fixture(nom).substr(2);
        EXPECT_EQ(simplificar(_parse_hosts_text_vardel(sense_marca)), *esperades);
        QFile f(dir.filePath(u"hosts"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(sense_marca.data(), static_cast<qint64>(sense_marca.size()));
        f.close();
        const auto [del_fitxer, errors_fitxer] = _parse_hosts_vardel(f.fileName());
        EXPECT_TRUE(errors_fitxer.isEmpty());
        EXPECT_EQ(simplificar(del_fitxer), *esperades);
    }
}

// The file is read in blocks: lines cut between two blocks, a line longer than a block and a
// last line without LF give what the whole text gives. Names share one buffer, yet each
// behaves as a text of its own.
// Large enough for the names to fill more than one of the blocks of large pages.
TEST(Hosts, FitxerGranLlegitABlocs) {
    std::string dades = "\xEF\xBB\xBF# llista\r\n";
    std::map<std::size_t, QString> mostres;  // entry index -> its names
    std::size_t entrades_escrites = 0;
    for (int i = 0; dades.size() < 10 * 1024 * 1024; ++i) {
        std::string nom = "n";
        nom += std::to_string(i);
        nom += ".exemple.c\xc3\xa0t";
        dades += i % 7 == 0 ? "::1\t" : "0.0.0.0 ";
        dades += nom;
        QString noms = QString::fromUtf8(nom);
        if (i % 11 == 0) {
            dades += " \t alias" + std::to_string(i) + " # comentari";
            noms += u", alias"_s + QString::number(i);
        }
        if (i == 5000) {
            dades += " " + std::string(300 * 1024, 'x');
            noms += u", "_s + QString(300 * 1024, u'x');
        }
        if (i % 997 == 0) mostres[entrades_escrites] = noms;
        ++entrades_escrites;
        dades += i % 3 == 0 ? "\r\n" : "\n";
    }
    dades += "10.9.9.9 final";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(u"hosts"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dades.data(), static_cast<qint64>(dades.size()));
    f.close();

    const std::vector<EntradaHosts> del_text = _parse_hosts_text_vardel(dades);
    const auto [del_fitxer, errors] = _parse_hosts_vardel(f.fileName());
    EXPECT_TRUE(errors.isEmpty());
    ASSERT_EQ(del_text.size(), entrades_escrites + 1);
    ASSERT_EQ(simplificar(del_fitxer), simplificar(del_text));
    for (const auto& [index, noms] : mostres) {
        EXPECT_EQ(del_fitxer[index].names, noms) << index;
        EXPECT_EQ(del_text[index].names, noms) << index;
    }
    EXPECT_EQ(del_fitxer.back().names, u"final"_s);
    EXPECT_EQ(del_fitxer[0].names, u"n0.exemple.càt, alias0"_s);

    std::vector<EntradaHosts> entrades = del_fitxer;
    const QString segon = entrades[1].names;
    entrades[0].names.append(u"-canviat"_s);
    entrades[2].names.truncate(2);
    EXPECT_EQ(entrades[0].names, u"n0.exemple.càt, alias0-canviat"_s);
    EXPECT_EQ(entrades[1].names, segon);
    EXPECT_EQ(del_fitxer[2].names, simplificar(del_text)[2].noms);
    // Each text ends where it ends, as a C string too.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(entrades[1].names.utf16())), segon);
}

// The file is read in blocks of 256 KiB: a CR LF cut between two blocks is one line end, a
// CR that ends a block ends its line whatever the next block begins with, and a UTF-16
// pair or CR LF cut between two blocks decodes as whole.
TEST(Hosts, FinalsDeLiniaIParellsTallatsEntreBlocs) {
    constexpr qsizetype BLOC = 256 * 1024;
    // Comment lines up to `fi` units, so that what follows begins there.
    auto omplir = [](QString& text, qsizetype fi) {
        while (fi - text.size() > 200) text += u'#' + QString(98, u'x') + u'\n';
        const qsizetype resta = fi - text.size();
        ASSERT_GE(resta, 1);
        text += resta == 1 ? u"\n"_s : u'#' + QString(resta - 2, u'x') + u'\n';
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto comparar = [&](const QString& nom, const QByteArray& fitxer,
                        const QString& text) -> std::vector<Entrada> {
        SCOPED_TRACE(nom.toStdString());
        QFile f(dir.filePath(nom));
        if (!f.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "no s'ha pogut escriure " << nom.toStdString();
            return {};
        }
        f.write(fitxer);
        f.close();
        const QByteArray utf8 = text.toUtf8();
        const auto esperades = simplificar(
            _parse_hosts_text_vardel(std::string_view(utf8.data(), static_cast<std::size_t>(utf8.size()))));
        const auto [entrades, errors] = _parse_hosts_vardel(f.fileName());
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(simplificar(entrades), esperades);
        return esperades;
    };

    QString u8text;  // ASCII: one unit, one byte
    omplir(u8text, BLOC - 11);
    u8text += u"10.0.0.1 a\r\n"_s;  // CR at the block's last byte, LF at the next one's first
    omplir(u8text, 2 * BLOC - 11);
    u8text += u"10.0.0.2 b\r10.0.0.3 c\n"_s;
    omplir(u8text, 3 * BLOC - 11);
    u8text += u"10.0.0.4 d\r\r10.0.0.5 e\n10.0.0.6 f"_s;
    ASSERT_EQ(u8text.mid(BLOC - 1, 2), u"\r\n"_s);
    const auto utf8 = comparar(u"utf8"_s, u8text.toLatin1(), u8text);
    ASSERT_EQ(utf8.size(), 6u);
    EXPECT_EQ(utf8[0].noms, u"a"_s);
    EXPECT_EQ(utf8[1].linia + 1, utf8[2].linia);
    EXPECT_EQ(utf8[3].linia + 2, utf8[4].linia);  // the CR beginning a block is a line of its own

    // UTF-16 LE after its 2-byte mark: unit i lies at byte 2 + 2i.
    QString u16text;
    omplir(u16text, (BLOC - 4) / 2 - 9);
    u16text += u"10.0.0.7 \U0001F600\r\n"_s;  // the pair's low half begins the second block
    omplir(u16text, (2 * BLOC - 4) / 2 - 10);
    u16text += u"10.0.0.8 g\r\n10.0.0.9 h"_s;  // CR ends the second block, LF begins the third
    QByteArray utf16("\xFF\xFE", 2);
    for (const QChar c : std::as_const(u16text)) {
        utf16 += static_cast<char>(c.unicode() & 0xFF);
        utf16 += static_cast<char>(c.unicode() >> 8);
    }
    ASSERT_EQ(utf16.mid(BLOC - 2, 4), QByteArray("\x3D\xD8\x00\xDE", 4));
    ASSERT_EQ(utf16.mid(2 * BLOC - 2, 4), QByteArray("\r\0\n\0", 4));
    const auto amb_marca = comparar(u"utf16"_s, utf16, u16text);
    ASSERT_EQ(amb_marca.size(), 3u);
    EXPECT_EQ(amb_marca[0].noms, u"\U0001F600"_s);
    EXPECT_EQ(amb_marca[1].linia + 1, amb_marca[2].linia);
}

class FitxersHosts : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ruta(const QString& nom) const { return dir.filePath(nom); }
    void escriure(const QString& nom, const QByteArray& dades) const {
        QFile f(ruta(nom));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dades);
    }
};

TEST_F(FitxersHosts, NomesUnFitxerNormalIDeMidaRaonable) {
    ASSERT_TRUE(dir.isValid());
    escriure(u"real"_s, "10.1.1.1 real.casa\n");
#ifndef _WIN32
    // Links, FIFOs and devices are POSIX here; on Windows only the other cases run.
    ASSERT_EQ(::symlink(u8(ruta(u"real"_s)).c_str(), u8(ruta(u"enllac"_s)).c_str()), 0);
    ASSERT_EQ(::mkfifo(u8(ruta(u"fifo"_s)).c_str(), 0600), 0);
    ASSERT_EQ(::symlink(u8(ruta(u"fifo"_s)).c_str(), u8(ruta(u"enllac_fifo"_s)).c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", u8(ruta(u"enllac_dispositiu"_s)).c_str()), 0);
#endif
    ASSERT_TRUE(QDir().mkpath(ruta(u"carpeta"_s)));
    {
        QFile gran(ruta(u"gran"_s));
        ASSERT_TRUE(gran.open(QIODevice::WriteOnly));
        ASSERT_TRUE(gran.resize(static_cast<qint64>(MIDA_MAXIMA_HOSTS) + 1));  // sparse: no disk used
    }
    const QString no_normal = u"HOSTS: no és un fitxer normal; Vardel no l'ha llegit."_s;
    struct Cas {
        QString nom;
        std::size_t entrades;
        QStringList errors;
        bool nomes_posix = false;
    };
    const Cas casos[] = {
        {u"real"_s, 1, {}},
        {u"enllac"_s, 1, {}, true},
        {u"no_hi_es"_s, 0, {u"HOSTS: no hi ha cap fitxer a %1."_s.arg(ruta(u"no_hi_es"_s))}},
        {u"fifo"_s, 0, {no_normal}, true},
        {u"enllac_fifo"_s, 0, {no_normal}, true},
        {u"enllac_dispositiu"_s, 0, {no_normal}, true},
        {u"carpeta"_s, 0, {no_normal}},
        {u"gran"_s, 0, {u"HOSTS: el fitxer fa més de 512 MB; Vardel no l'ha llegit."_s}},
    };
    for (const Cas& cas : casos) {
#ifdef _WIN32
        if (cas.nomes_posix) continue;
#endif
        SCOPED_TRACE(cas.nom.toStdString());
        const auto [entrades, errors] = _parse_hosts_vardel(ruta(cas.nom));
        EXPECT_EQ(entrades.size(), cas.entrades);
        EXPECT_EQ(errors, cas.errors);
    }
}

// Rewrites the file in place (as an editor or a block-list updater does) at the first
// `vegades` gaps between blocks, each time with the next of `versions`.
class Reescriptura : public GanxoLecturaHosts {
public:
    Reescriptura(QString ruta, std::vector<QByteArray> versions, int vegades)
        : ruta_(std::move(ruta)), versions_(std::move(versions)), vegades_(vegades) {}
    void entre_blocs(const std::string&, std::uint64_t) const override {
        if (fetes >= vegades_) return;
        QFile f(ruta_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(versions_[static_cast<std::size_t>(fetes) % versions_.size()]);
        // The same size may come back: its write time still tells it apart.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(10 * (fetes + 1)),
                                  QFileDevice::FileModificationTime));
        ++fetes;
    }
    mutable int fetes = 0;

private:
    QString ruta_;
    std::vector<QByteArray> versions_;
    int vegades_;
};

QByteArray llista(const char* nom, int linies) {
    QByteArray text;
    for (int i = 0; i < linies; ++i)
        text += "0.0.0.0 " + QByteArray(nom) + QByteArray::number(i) + ".exemple\n";
    return text;
}

TEST_F(FitxersHosts, UnFitxerReescritMentreEsLlegeixEsTornaALlegir) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the reader's open lets nobody write the file while it reads";
#endif
    ASSERT_TRUE(dir.isValid());
    // Ten blocks of old lines, rewritten to a thousand new ones after the first.
    const QByteArray vell = llista("vell", 100000);
    ASSERT_GT(vell.size(), 2 * 1024 * 1024);
    struct Cas {
        const char* nom;
        std::vector<QByteArray> versions;
        QByteArray esperat;
    };
    const Cas casos[] = {
        {"més curt", {llista("nou", 1000)}, llista("nou", 1000)},
        {"de la mateixa mida", {llista("nou_", 100000)}, llista("nou_", 100000)},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        escriure(u"hosts"_s, vell);
        Reescriptura reescriptura(ruta(u"hosts"_s), cas.versions, 1);
        plataforma::Substitucio<GanxoLecturaHosts> s(reescriptura);
        const auto [entrades, errors] = _parse_hosts_vardel(ruta(u"hosts"_s));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
        EXPECT_EQ(reescriptura.fetes, 1);
        EXPECT_EQ(simplificar(entrades), simplificar(_parse_hosts_text_vardel(cas.esperat.toStdString())));
    }
}

TEST_F(FitxersHosts, UnFitxerQueNoParaDeCanviarEsDiu) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the reader's open lets nobody write the file while it reads";
#endif
    ASSERT_TRUE(dir.isValid());
    escriure(u"hosts"_s, "0.0.0.0 a\n");
    Reescriptura reescriptura(ruta(u"hosts"_s), {"0.0.0.0 bb\n", "0.0.0.0 ccc\n"}, 1000);
    plataforma::Substitucio<GanxoLecturaHosts> s(reescriptura);
    const auto [entrades, errors] = _parse_hosts_vardel(ruta(u"hosts"_s));
    EXPECT_TRUE(entrades.empty());
    EXPECT_EQ(errors,
              QStringList{u"HOSTS: el fitxer ha canviat mentre Vardel el llegia; torna-ho a provar d'aquí a "
                          u"una estona."_s});
}

// Block lists of tens of MB are common: they are read whole, in order.
TEST_F(FitxersHosts, LlistaDeBloqueigDe40Mb) {
    ASSERT_TRUE(dir.isValid());
    QFile f(ruta(u"hosts"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray comentaris = QByteArray("# ") + QByteArray(61, 'x') + "\r\n";  // 65 bytes
    QByteArray tros;
    for (int i = 0; i < 16 * 1024; ++i) tros += comentaris;  // 1 MiB and some
    long long linia = 0;
    f.write("0.0.0.0 primer.exemple\r\n");
    ++linia;
    while (f.size() < 40LL * 1024 * 1024) {
        f.write(tros);
        linia += 16 * 1024;
    }
    f.write("0.0.0.0 darrer.exemple\r\n");
    ++linia;
    f.close();
    const auto [entrades, errors] = _parse_hosts_vardel(f.fileName());
    EXPECT_TRUE(errors.isEmpty());
    ASSERT_EQ(entrades.size(), 2u);
    EXPECT_EQ(entrades[1].names, u"darrer.exemple"_s);
    EXPECT_EQ(entrades[1].line, linia);
}

}  // namespace
}  // namespace vardel
