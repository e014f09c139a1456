#include "space/decisions_duplicats.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "comu/fitxers.h"
#include "comu/json.h"
#include "comu/rellotge.h"
#include "plataforma/fitxers.h"
#include "suport/carpeta_canviada.h"
#include "suport/falsos.h"
#include "suport/fills.h"
#include "suport/fixtures.h"
#include "suport/lectura_fallida.h"
#include "suport/sense_dret_lectura.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

class RellotgeFix : public Rellotge {
public:
    QDateTime moment{QDate(2026, 6, 1), QTime(12, 0, 0), QTimeZone::utc()};
    QDateTime ara() const override { return moment; }
    QTimeZone zona() const override { return QTimeZone::utc(); }
    void dormir(std::chrono::milliseconds) const override {}
};

DetallCopiaDuplicat copia(const QString& ruta, double mtime = 0) {
    const ClassificacioRutaFitxer c = _classificar_ruta_fitxer_vardel(ruta);
    return {ruta, mtime, c.tipus, c.criteri, c.nota};
}

GrupDuplicatsAvancat grup(std::vector<DetallCopiaDuplicat> copies, int numero = 1, long long mida = 1000,
                          const QString& hash = u"ab12"_s) {
    GrupDuplicatsAvancat g;
    g.group = numero;
    g.hash = hash;
    g.size = mida;
    g.count = static_cast<int>(copies.size());
    g.reclaimable = mida * (g.count - 1);
    for (const DetallCopiaDuplicat& d : copies) {
        g.paths.append(d.path);
        g.mtimes[d.path] = d.mtime;
    }
    g.path_details = std::move(copies);
    std::tie(g.criteri, g.motiu) = _criteri_grup_duplicats_vardel(g.path_details);
    return g;
}

TEST(SuggerimentConservacio, TaulaDeCasos) {
    struct Cas {
        const char* nom;
        std::vector<DetallCopiaDuplicat> copies;
        QString accio, confianca, candidat;
        std::vector<int> punts;
    };
    const QString prop = u"C:\\Users\\anna\\Documents\\viatge.mp4"_s;                // personal, 5 deep: 4
    const QString fons = u"C:\\Users\\anna\\Documents\\a\\b\\c\\viatge.mp4"_s;       // personal, 8 deep: 3
    const QString altre = u"E:\\coses\\viatge.mp4"_s;                                // other: 2
    const QString copia_seg = u"C:\\Users\\anna\\Còpia de seguretat\\viatge.mp4"_s;  // backup: -6
    const std::vector<Cas> casos = {
        {"buit", {}, u"NO HI HA PROU CRITERI"_s, u"BAIXA"_s, {}, {}},
        {"aplicacio",
         {copia(prop), copia(u"C:\\Program Files\\App\\viatge.mp4"_s)},
         u"NO TOCAR"_s,
         u"ALTA"_s,
         {},
         {}},
        {"3 i 2", {copia(fons), copia(altre)}, u"NO HI HA PROU CRITERI"_s, u"BAIXA"_s, {}, {3, 2}},
        {"5 i 3",
         {copia(fons, 100), copia(u"C:\\Users\\anna\\Documents\\x\\y\\z\\viatge.mp4"_s, 200)},
         u"CANDIDAT"_s,
         u"MITJANA"_s,
         fons,
         {5, 3}},
        {"4 i -4", {copia(prop, 500), copia(copia_seg, 100)}, u"CANDIDAT"_s, u"ALTA"_s, prop, {4, -4}},
        {"una sola", {copia(altre)}, u"CANDIDAT"_s, u"ALTA"_s, altre, {2}},
    };
    for (const Cas& c : casos) {
        const SuggerimentConservacio s = suggerir_conservacio_grup_vardel(grup(c.copies));
        EXPECT_EQ(s.action, c.accio) << c.nom;
        EXPECT_EQ(s.confidence, c.confianca) << c.nom;
        EXPECT_EQ(s.candidate_path, c.candidat) << c.nom;
        std::vector<int> punts;
        for (const PuntuacioCopia& p : s.ranking) punts.push_back(p.score);
        EXPECT_EQ(punts, c.punts) << c.nom;
    }
}

TEST(SuggerimentConservacio, MateixaDataIQuatreMotius) {
    // Equal times: both copies get the oldest-copy points.
    const SuggerimentConservacio iguals = suggerir_conservacio_grup_vardel(
        grup({copia(u"E:\\coses\\a.bin"_s, 50), copia(u"E:\\altres\\a.bin"_s, 50)}));
    ASSERT_EQ(iguals.ranking.size(), 2u);
    EXPECT_EQ(iguals.ranking[0].score, 4);
    EXPECT_EQ(iguals.ranking[1].score, 4);
    EXPECT_EQ(iguals.ranking[0].detail.path, u"E:\\altres\\a.bin"_s);  // same depth: by path

    // Type, secondary marker, name, depth and oldest: the reason keeps the first four.
    const QString temp = u"C:\\Users\\anna\\Documents\\temp\\viatge.mp4"_s;
    const SuggerimentConservacio s = suggerir_conservacio_grup_vardel(
        grup({copia(temp, 10), copia(u"D:\\backup\\x\\IMG_0001.mp4"_s, 20)}));
    ASSERT_EQ(s.action, u"CANDIDAT"_s);
    ASSERT_EQ(s.ranking[0].reasons.size(), 5);
    EXPECT_EQ(
        s.reason,
        u"És en una carpeta personal normal. La ruta té indicis de còpia secundària/recort/backup. El nom "
        u"és descriptiu o no sembla generat automàticament. La ruta és relativament directa."_s);
    const SenyalsRuta bloc = _senyals_ruta_duplicat_vardel(copia(u"C:\\Windows\\a.dll"_s));
    EXPECT_TRUE(bloc.blocked);
    EXPECT_EQ(bloc.score, -1000);
    EXPECT_EQ(_senyals_ruta_duplicat_vardel(copia(u"C:\\a\\b\\c\\d\\e\\f\\g\\h\\i\\backup\\x.bin"_s)).score,
              -8 - 4 + 1 - 1);
}

TEST(SuggerimentConservacio, NomsDeCameraIProfunditat) {
    for (const QString& s :
         {u"20230401_123456.mp4"_s, u"2023-04-01 12-34-56.JPG"_s, u"IMG_1234.jpg"_s, u"img1234 còpia"_s,
          u"VID-12.mov"_s, u"PXL 2023.jpg"_s, u"dsc9"_s, u"123456.png"_s, u"C:\\x\\12345678901234"_s})
        EXPECT_TRUE(_nom_camera_generica_vardel(s)) << s.toStdString();
    for (const QString& s :
         {u"12345.jpg"_s, u"viatge.mp4"_s, u"123456789012345"_s, u"imgx12"_s, u"a20230401_123456"_s})
        EXPECT_FALSE(_nom_camera_generica_vardel(s)) << s.toStdString();
    EXPECT_EQ(_profunditat_ruta_vardel(u"C:\\carpeta\\f.txt"_s), 3);
    EXPECT_EQ(_profunditat_ruta_vardel(u"C:/a//b/f.txt"_s), 4);
}

TEST(SuggerimentConservacio, TextAssistent) {
    RellotgeFix rellotge;
    SubstitucioRellotge s{rellotge};
    const GrupDuplicatsAvancat g =
        grup({copia(u"C:\\Users\\anna\\Documents\\viatge.mp4"_s, 0), copia(u"C:\\Windows\\viatge.mp4"_s, 0)},
             7, 2048);
    const auto [text, sug] = text_assistent_grup_vardel(g);
    EXPECT_EQ(sug.action, u"NO TOCAR"_s);
    const QStringList l = text.split(u'\n');
    EXPECT_EQ(l.mid(0, 11),
              (QStringList{u"GRUP 7"_s, QString(72, u'='), u"Còpies: 2"_s, u"Mida de cada còpia: 2.0 KB"_s,
                           u"Espai repetit potencial: 2.0 KB"_s,
                           u"Criteri general: NO TOCAR AUTOMÀTICAMENT"_s, QString(), u"ASSISTENT VARDEL"_s,
                           QString(16, u'-'), u"Resultat: NO TOCAR"_s, u"Confiança: ALTA"_s}));
    EXPECT_EQ(l.count(u"  Puntuació orientativa: —"_s), 2);
    EXPECT_FALSE(l.contains(u"CANDIDAT A CONSERVAR:"_s));
    EXPECT_TRUE(l.contains(u"  Data: DATA TÈCNICA · 1970-01-01 00:00"_s));
    EXPECT_EQ(
        l.last(),
        u"Això és només una proposta de lectura. Vardel NO ha marcat CONSERVAR ni POSSIBLE SOBRANT, i no "
        u"ha esborrat ni mogut res."_s);

    const auto [text2, sug2] =
        text_assistent_grup_vardel(grup({copia(u"C:\\Users\\anna\\Documents\\viatge.mp4"_s, 5),
                                         copia(u"C:\\Users\\anna\\Backup\\viatge.mp4"_s, 9)}));
    EXPECT_EQ(sug2.action, u"CANDIDAT"_s);
    EXPECT_TRUE(text2.contains(u"\nCANDIDAT A CONSERVAR:\nC:\\Users\\anna\\Documents\\viatge.mp4\n"_s));
    EXPECT_TRUE(text2.contains(u"  Puntuació orientativa: 6"_s));
}

class Decisions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ruta = dir.filePath(u"decisions_duplicats.json"_s);
        QFile f(dir.filePath(u"a.bin"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        fitxer = QFileInfo(f).absoluteFilePath();
    }
    QByteArray llegir(const QString& r) const {
        QFile f(r);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void escriure(const QByteArray& dades) {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dades);
    }
    QTemporaryDir dir;
    QString ruta;
    QString fitxer;
    RellotgeFix rellotge;
    SubstitucioRellotge s{rellotge};
};

TEST_F(Decisions, LaClauUneixFormesDeLaMateixaRuta) {
    const QString clau = _clau_decisio_duplicat_vardel(u"abcdef"_s, fitxer);
    EXPECT_EQ(clau.size(), 64);
    EXPECT_EQ(_clau_decisio_duplicat_vardel(u"  ABCDEF \n"_s, fitxer), clau);
    EXPECT_EQ(_clau_decisio_duplicat_vardel(u"abcdef"_s, dir.path() + u"//sub/../a.bin"_s), clau);
    EXPECT_NE(_clau_decisio_duplicat_vardel(u"abcdee"_s, fitxer), clau);
    EXPECT_NE(_clau_decisio_duplicat_vardel(u"abcdef"_s, dir.filePath(u"b.bin"_s)), clau);
    // Paths without a real form still get keys of their own.
    const QString a = u"x"_s + QChar(u'\0') + u"a"_s;
    const QString b = u"x"_s + QChar(u'\0') + u"b"_s;
    EXPECT_NE(_clau_decisio_duplicat_vardel(u"abcdef"_s, a), _clau_decisio_duplicat_vardel(u"abcdef"_s, b));
#ifdef _WIN32
    GTEST_SKIP() << "the path through a link: " << proves::MOTIU_SENSE_ENLLACOS;
#else
    ASSERT_EQ(
        ::symlink(fitxer.toLocal8Bit().constData(), dir.filePath(u"enllac"_s).toLocal8Bit().constData()), 0);
    EXPECT_EQ(_clau_decisio_duplicat_vardel(u"abcdef"_s, dir.filePath(u"enllac"_s)), clau);
#endif
}

TEST_F(Decisions, PosarLlegirIEstatsDeGrup) {
    DecisionsDuplicats d;
    const GrupDuplicatsAvancat g = grup(
        {copia(u"E:\\a\\x.bin"_s), copia(u"E:\\b\\x.bin"_s), copia(u"E:\\c\\x.bin"_s)}, 1, 100, u" AB12 "_s);
    EXPECT_EQ(posar_decisio_duplicat_vardel(d, g.hash, g.paths[0], u"bogus"_s),
              u"Decisió de duplicat no vàlida."_s);
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(posar_decisio_duplicat_vardel(d, g.hash, g.paths[0], u"SENSE DECIDIR"_s), std::nullopt);
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(resum_decisions_grup_vardel(g, d).state, u"SENSE DECIDIR"_s);

    ASSERT_FALSE(posar_decisio_duplicat_vardel(d, g.hash, g.paths[0], u"conservar"_s));
    EXPECT_EQ(d.begin()->second.decision, u"CONSERVAR"_s);
    EXPECT_EQ(d.begin()->second.hash, u" AB12 "_s);
    EXPECT_EQ(d.begin()->second.updated, u"2026-06-01T12:00:00+00:00"_s);
    EXPECT_EQ(llegir_decisio_duplicat_vardel(d, u"ab12"_s, g.paths[0]), u"CONSERVAR"_s);
    EXPECT_EQ(resum_decisions_grup_vardel(g, d).state, u"PARCIAL"_s);
    posar_decisio_duplicat_vardel(d, g.hash, g.paths[1], u"POSSIBLE SOBRANT"_s);
    posar_decisio_duplicat_vardel(d, g.hash, g.paths[2], u"POSSIBLE SOBRANT"_s);
    const ResumDecisionsGrup complet = resum_decisions_grup_vardel(g, d);
    EXPECT_EQ(complet.state, u"DECISIÓ COMPLETA"_s);
    EXPECT_EQ(complet.note, u"Una còpia marcada CONSERVAR i la resta marcades POSSIBLE SOBRANT."_s);

    // Two kept: REVISAR, undecided in the totals and last in the review; one surplus alone: INCOMPLET, first.
    const GrupDuplicatsAvancat revisar =
        grup({copia(u"E:\\d\\y.bin"_s), copia(u"E:\\e\\y.bin"_s)}, 2, 5000, u"cd"_s);
    posar_decisio_duplicat_vardel(d, revisar.hash, revisar.paths[0], DECISIO_CONSERVAR);
    posar_decisio_duplicat_vardel(d, revisar.hash, revisar.paths[1], DECISIO_CONSERVAR);
    const GrupDuplicatsAvancat incomplet =
        grup({copia(u"E:\\f\\z.bin"_s), copia(u"E:\\g\\z.bin"_s)}, 3, 10, u"ef"_s);
    posar_decisio_duplicat_vardel(d, incomplet.hash, incomplet.paths[0], DECISIO_SOBRANT);
    const GrupDuplicatsAvancat cap =
        grup({copia(u"E:\\h\\w.bin"_s), copia(u"E:\\i\\w.bin"_s)}, 4, 7, u"01"_s);
    EXPECT_EQ(resum_decisions_grup_vardel(revisar, d).state, u"REVISAR"_s);
    EXPECT_EQ(resum_decisions_grup_vardel(incomplet, d).state, u"INCOMPLET"_s);

    const std::vector<GrupDuplicatsAvancat> grups{g, revisar, incomplet, cap};
    const ResumGlobalDecisions t = resum_global_decisions_duplicats_vardel(grups, d);
    EXPECT_EQ(t.groups_total, 4);
    EXPECT_EQ(t.groups_complete, 1);
    EXPECT_EQ(t.groups_partial, 0);
    EXPECT_EQ(t.groups_incomplete, 1);
    EXPECT_EQ(t.groups_undecided, 2);
    EXPECT_EQ(t.files_keep, 3);
    EXPECT_EQ(t.files_surplus, 3);
    EXPECT_EQ(t.files_undecided, 3);
    EXPECT_EQ(t.surplus_bytes_marked, 2 * 100 + 10);
    EXPECT_EQ(t.complete_reclaimable, 200);
    std::vector<int> ordre;
    for (const FilaRevisioGuiada& f : construir_revisio_guiada_duplicats_vardel(grups, d))
        ordre.push_back(f.group);
    EXPECT_EQ(ordre, (std::vector<int>{3, 4, 1, 2}));

    // Undeciding removes the entry.
    const std::size_t abans = d.size();
    posar_decisio_duplicat_vardel(d, g.hash, g.paths[2], u""_s);
    EXPECT_EQ(d.size(), abans - 1);
}

TEST_F(Decisions, FormatDelFitxerICarrega) {
    DecisionsDuplicats d;
    posar_decisio_duplicat_vardel(d, u"AB"_s, u"C:\\Fotos\\Gràcia.jpg"_s, DECISIO_SOBRANT);
    ASSERT_EQ(guardar_decisions_duplicats_vardel(d, ruta), std::nullopt);
    const QString clau = d.begin()->first;
    EXPECT_EQ(
        QString::fromUtf8(llegir(ruta)),
        u"{\n  \""_s + clau +
            u"\": {\n    \"decision\": \"POSSIBLE SOBRANT\",\n    \"hash\": \"AB\",\n    \"path\": "
            u"\"C:\\\\Fotos\\\\Gràcia.jpg\",\n    \"updated\": \"2026-06-01T12:00:00+00:00\"\n  }\n}"_s);
    escriure(R"({"k1": {"decision": "conservar", "hash": "h", "path": "p", "extra": 1},
                 "k2": [1], "k3": {"decision": "ESBORRAR"}, "k4": {}})");
    const CarregaDecisions c = carregar_decisions_duplicats_vardel(ruta);
    EXPECT_FALSE(c.avis);
    ASSERT_EQ(c.decisions.size(), 3u);
    EXPECT_EQ(c.decisions.at(u"k1"_s).decision, u"CONSERVAR"_s);
    EXPECT_EQ(c.decisions.at(u"k1"_s).updated, QString());
    EXPECT_EQ(c.decisions.at(u"k3"_s).decision, u"SENSE DECIDIR"_s);
    EXPECT_EQ(c.decisions.at(u"k4"_s).decision, u"SENSE DECIDIR"_s);
    EXPECT_FALSE(carregar_decisions_duplicats_vardel(dir.filePath(u"cap.json"_s)).avis);

    // Keys in any order, some twice: the last one wins, as it always has, also over a field
    // given twice, and a last value that is not an object drops the entry.
    escriure(R"({"k2": {"decision": "CONSERVAR"}, "k1": {"decision": "CONSERVAR", "hash": {"x": "y"}},
                 "k3": {"decision": "CONSERVAR"}, "k3": [{"decision": "CONSERVAR"}],
                 "k2": {"decision": "CONSERVAR", "path": "primer", "path": "darrer", "decision": "possible sobrant"}})");
    const CarregaDecisions repetida = carregar_decisions_duplicats_vardel(ruta);
    ASSERT_EQ(repetida.decisions.size(), 2u);
    EXPECT_EQ(repetida.decisions.at(u"k2"_s).decision, DECISIO_SOBRANT);
    EXPECT_EQ(repetida.decisions.at(u"k2"_s).path, u"darrer"_s);
    EXPECT_EQ(repetida.decisions.at(u"k1"_s).hash, QString());
    EXPECT_EQ(repetida.decisions.at(u"k1"_s).decision, DECISIO_CONSERVAR);

    // Decisions are written member by member in the map's order, byte for byte as one ordered
    // document of them prints: none, and many, some with what JSON escapes (a quote, a
    // backslash, a tab, a control character) or leaves as it is (accents, an emoji).
    ASSERT_EQ(guardar_decisions_duplicats_vardel({}, ruta), std::nullopt);
    EXPECT_EQ(llegir(ruta).toStdString(), json_fitxer(ordered_json::object()));
    DecisionsDuplicats moltes;
    for (int i = 0; i < 40; ++i)
        posar_decisio_duplicat_vardel(moltes, u"h%1"_s.arg(i), u"C:\\Fotos\\Gràcia %1.jpg"_s.arg(i),
                                      i % 2 ? DECISIO_CONSERVAR : DECISIO_SOBRANT);
    moltes[u"k\"\\\t\u0001é"_s] = {DECISIO_CONSERVAR, u"a\"b\\c"_s, u"C:\\tab\there\u001f 🙂.png"_s,
                                     u"2026-06-01T12:00:00"_s};
    moltes[u"plana"_s] = {DECISIO_SOBRANT, QString(), QString(), QString()};
    ordered_json esperat = ordered_json::object();
    for (const auto& [clau, d] : moltes) {
        ordered_json v = ordered_json::object();
        v["decision"] = d.decision.toStdString();
        v["hash"] = d.hash.toStdString();
        v["path"] = d.path.toStdString();
        v["updated"] = d.updated.toStdString();
        esperat[clau.toStdString()] = std::move(v);
    }
    ASSERT_EQ(guardar_decisions_duplicats_vardel(moltes, ruta), std::nullopt);
    EXPECT_EQ(llegir(ruta).toStdString(), json_fitxer(esperat));
    const CarregaDecisions tornades = carregar_decisions_duplicats_vardel(ruta);
    ASSERT_EQ(tornades.decisions.size(), moltes.size());
    for (const auto& [clau, d] : moltes) {
        EXPECT_EQ(tornades.decisions.at(clau).path, d.path);
        EXPECT_EQ(tornades.decisions.at(clau).decision, d.decision);
    }
}

// What the store's rules make of a text, read by the library into a document: no value when it
// does not parse or is no object.
std::optional<DecisionsDuplicats> segons_la_biblioteca(const std::string& text) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!doc.is_object() || text.find('\0') != std::string::npos) return std::nullopt;
    DecisionsDuplicats d;
    for (const auto& [clau, v] : doc.items()) {
        if (!v.is_object()) continue;
        const auto camp = [&](const char* nom) {
            return v.contains(nom) && v[nom].is_string() ? QString::fromStdString(v[nom].get<std::string>())
                                                         : QString();
        };
        QString decisio = camp("decision").trimmed().toUpper();
        if (!dup_decisions_valides().contains(decisio)) decisio = DECISIO_SENSE;
        d[QString::fromStdString(clau)] = {decisio, camp("hash"), camp("path"), camp("updated")};
    }
    return d;
}

// One member as the store writes it.
std::string membre(const std::string& clau, const std::string& decisio, const std::string& valor) {
    return "  \"" + clau + "\": {\n    \"decision\": \"" + decisio + "\",\n    \"hash\": \"" + valor +
           "\",\n    \"path\": \"C:\\\\" + valor + "\",\n    \"updated\": \"" + valor + "\"\n  }";
}
std::string magatzem(const std::vector<std::string>& membres, const std::string& darrere = {}) {
    if (membres.empty()) return "{}" + darrere;
    std::string t = "{\n";
    for (std::size_t i = 0; i < membres.size(); ++i) t += (i ? ",\n" : "") + membres[i];
    return t + "\n}" + darrere;
}

// A store read takes the layout the program writes by a reader of its own, and every other text
// by the library: either way, what it holds is what the library's reading of it gives, and a text
// the library refuses (bytes that are no UTF-8, a raw control character, something after the
// object) is set aside, never half read.
TEST_F(Decisions, LaCarregaDonaElQueLaBibliotecaLlegeix) {
    const std::vector<std::string> valides = {
        magatzem({}),
        magatzem({}, "\n"),
        magatzem({membre("k1", "CONSERVAR", "a")}),
        magatzem({membre("k1", "conservar", "a"), membre("k2", "ESBORRAR", "b"), membre("k3", "", "")}),
        magatzem({membre("k\\\"1\\\\", "POSSIBLE SOBRANT", "c\\\\d\\\"e")}),
        // Each length of UTF-8 sequence, at the edges of what it may encode.
        magatzem(
            {membre("é", "CONSERVAR", "Gràcia \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF"),
             membre("k2", "CONSERVAR", "\xF0\x90\x80\x80 \xF3\xBF\xBF\xBF \xF4\x8F\xBF\xBF 🙂")}),
        // Out of order, and one key twice: the last one holds.
        magatzem({membre("k2", "CONSERVAR", "x"), membre("k1", "CONSERVAR", "y"),
                  membre("k2", "POSSIBLE SOBRANT", "z")}),
        magatzem({membre("k1", "CONSERVAR", "a")}, " \r\n\t"),
        // Escapes the program never writes, another layout, other fields: the library's way.
        magatzem({membre("k1", "CONSERVAR", "\\u00e9\\n\\/\\t\\u0001")}),
        magatzem({membre("k1", "CONSERVAR", "\\ud83d\\ude42")}),
        "{\r\n  \"k1\": {\r\n    \"decision\": \"CONSERVAR\",\r\n    \"hash\": \"h\",\r\n    \"path\": "
        "\"p\",\r\n"
        "    \"updated\": \"u\"\r\n  }\r\n}",
        "{\n  \"k1\": {\n    \"hash\": \"h\",\n    \"decision\": \"CONSERVAR\",\n    \"path\": \"p\",\n"
        "    \"updated\": \"u\",\n    \"extra\": 1\n  }\n}",
        magatzem({membre("k1", "CONSERVAR", "a"), "  \"k1\": [1]"}),
    };
    for (const std::string& text : valides) {
        SCOPED_TRACE(text);
        const auto esperat = segons_la_biblioteca(text);
        ASSERT_TRUE(esperat) << "la biblioteca no el llegeix";
        escriure(QByteArray::fromStdString(text));
        const CarregaDecisions c = carregar_decisions_duplicats_vardel(ruta);
        EXPECT_FALSE(c.avis) << c.avis.value_or(QString()).toStdString();
        EXPECT_FALSE(c.bloquejat);
        ASSERT_EQ(c.decisions.size(), esperat->size());
        for (const auto& [clau, d] : *esperat) {
            ASSERT_TRUE(c.decisions.contains(clau)) << clau.toStdString();
            const DecisioDuplicat& llegida = c.decisions.at(clau);
            EXPECT_EQ(llegida.decision, d.decision);
            EXPECT_EQ(llegida.hash, d.hash);
            EXPECT_EQ(llegida.path, d.path);
            EXPECT_EQ(llegida.updated, d.updated);
        }
    }

    const std::vector<std::string> dolentes = {
        // Overlong forms, surrogates, above U+10FFFF, a lone continuation byte, cut sequences.
        magatzem({membre("k1", "CONSERVAR", "\xC0\x80")}),
        magatzem({membre("k1", "CONSERVAR", "\xC1\xBF")}),
        magatzem({membre("k1", "CONSERVAR", "\xE0\x9F\xBF")}),
        magatzem({membre("k1", "CONSERVAR", "\xED\xA0\x80")}),
        magatzem({membre("k1", "CONSERVAR", "\xF0\x8F\xBF\xBF")}),
        magatzem({membre("k1", "CONSERVAR", "\xF4\x90\x80\x80")}),
        magatzem({membre("k1", "CONSERVAR", "\xF5\x80\x80\x80")}),
        magatzem({membre("k1", "CONSERVAR", "a\x80")}),
        magatzem({membre("k1", "CONSERVAR", "\xC3")}),
        magatzem({membre("k1", "CONSERVAR", "\xF0\x90\x80")}),
        magatzem({membre("k1", "CONSERVAR", "a\tb")}),
        magatzem({membre("k1", "CONSERVAR", "a\x01")}),
        magatzem({membre("k1", "CONSERVAR", "\\x")}),
        magatzem({membre("k1", "CONSERVAR", "a")}, "x"),
        magatzem({membre("k1", "CONSERVAR", "a")}, std::string(1, '\0')),
        magatzem({membre("k1", "CONSERVAR", "a")}, ","),
        magatzem({membre("k1", "CONSERVAR", "a"), ""}),
    };
    for (const std::string& text : dolentes) {
        SCOPED_TRACE(text);
        ASSERT_FALSE(segons_la_biblioteca(text)) << "la biblioteca el llegeix";
        escriure(QByteArray::fromStdString(text));
        const CarregaDecisions c = carregar_decisions_duplicats_vardel(ruta);
        ASSERT_TRUE(c.avis);
        EXPECT_TRUE(c.avis->contains(ruta + u".bad"_s)) << c.avis->toStdString();
        EXPECT_TRUE(c.decisions.empty());
        EXPECT_EQ(llegir(ruta + u".bad"_s).toStdString(), text);
        EXPECT_FALSE(QFile::exists(ruta));
        QFile::remove(ruta + u".bad"_s);
    }
}

TEST_F(Decisions, FitxerMalmesEsApartaINoEsSobreescriu) {
    const QByteArray profund = "{\"k\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    // What follows a NUL would be dropped by the next save if the value before it were taken.
    const QByteArray amb_nul = QByteArray(R"({"k1": {"decision": "CONSERVAR"}})") + QByteArray(1, '\0') +
                               R"({"k2": {"decision": "CONSERVAR"}})";
    for (const QByteArray& dolent : {QByteArray("[1, 2]"), QByteArray("{no json"), profund, amb_nul}) {
        escriure(dolent);
        MagatzemDecisionsDuplicats m(ruta);
        const auto avis = m.carregar();
        ASSERT_TRUE(avis);
        EXPECT_TRUE(avis->contains(ruta + u".bad"_s));
        EXPECT_EQ(avis->contains(u"té més de 256 nivells imbricats"_s), dolent == profund)
            << avis->toStdString();
        EXPECT_TRUE(m.decisions().empty());
        EXPECT_EQ(llegir(ruta + u".bad"_s), dolent);
        ASSERT_FALSE(m.decidir(u"aa"_s, fitxer, DECISIO_CONSERVAR).error);
        EXPECT_EQ(llegir(ruta + u".bad"_s), dolent);
        EXPECT_EQ(m.decisio(u"aa"_s, fitxer), DECISIO_CONSERVAR);
        QFile::remove(ruta + u".bad"_s);
    }
}

// A FIFO, a device or a folder holds no decisions: each goes aside as it is, and the store goes on.
TEST_F(Decisions, LoQueNoEsUnFitxerNormalEsApartaIEsContinua) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_FIFOS;
#else
    const QByteArray nom = QFile::encodeName(ruta);
    const QString node = dir.filePath(u"sense_controlador"_s);
    const bool amb_node = ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(240, 7)) == 0;
    struct Cas {
        const char* nom;
        std::function<bool()> posar;
    };
    std::vector<Cas> casos = {
        {"una carpeta", [&] { return QDir().mkpath(ruta); }},
        {"un FIFO", [&] { return ::mkfifo(nom.constData(), 0600) == 0; }},
        {"un enllaç a un dispositiu sense fi", [&] { return QFile::link(u"/dev/zero"_s, ruta); }},
    };
    if (amb_node)
        casos.push_back({"un enllaç a un dispositiu que no s'obre", [&] { return QFile::link(node, ruta); }});
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        ASSERT_TRUE(cas.posar());
        struct stat abans {};
        ASSERT_EQ(::lstat(nom.constData(), &abans), 0);
        MagatzemDecisionsDuplicats m(ruta);
        const auto avis = m.carregar();
        ASSERT_TRUE(avis);
        EXPECT_EQ(*avis,
                  u"El fitxer de decisions de duplicats no es podia llegir (no és un fitxer normal). S'ha "
                  u"apartat com a:\n%1\nLes decisions es tornen a guardar en un fitxer nou."_s.arg(
                      ruta + u".bad"_s));
        struct stat apartat {};
        ASSERT_EQ(::lstat(QFile::encodeName(ruta + u".bad"_s).constData(), &apartat), 0);
        EXPECT_EQ(apartat.st_ino, abans.st_ino);
        ASSERT_FALSE(m.decidir(u"aa"_s, fitxer, DECISIO_CONSERVAR).error);
        EXPECT_EQ(m.decisio(u"aa"_s, fitxer), DECISIO_CONSERVAR);
        ASSERT_TRUE(QFile::remove(ruta));
        ASSERT_EQ(::remove(QFile::encodeName(ruta + u".bad"_s).constData()), 0);
    }
    if (!amb_node) GTEST_SKIP() << "no device node could be made here (mknod refused)";
#endif
}

TEST_F(Decisions, FitxerIllegibleEsDeixaComEraINoEsReemplaca) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    escriure(R"({"k": {"decision": "CONSERVAR"}})");
    ASSERT_EQ(::chmod(ruta.toLocal8Bit().constData(), 0), 0);
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0555), 0);
    {
        proves::SenseDretLectura sense;
        MagatzemDecisionsDuplicats m(ruta);
        const auto avis = m.carregar();
        ASSERT_TRUE(avis);
        EXPECT_TRUE(
            avis->startsWith(u"No s'ha pogut llegir el fitxer de decisions de duplicats (el sistema diu: "_s))
            << avis->toStdString();
        const auto canvi = m.decidir(u"aa"_s, fitxer, DECISIO_CONSERVAR);
        EXPECT_TRUE(canvi.error);
        EXPECT_TRUE(m.decisions().empty());
    }
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    ::chmod(ruta.toLocal8Bit().constData(), 0644);
    EXPECT_EQ(llegir(ruta), QByteArray(R"({"k": {"decision": "CONSERVAR"}})"));
    EXPECT_FALSE(QFileInfo::exists(ruta + u".bad"_s));
#endif
}

TEST_F(Decisions, DuesFinestresNoEsTrepitgen) {
    MagatzemDecisionsDuplicats a(ruta), b(ruta);
    a.carregar();
    b.carregar();
    ASSERT_FALSE(a.decidir(u"h1"_s, u"/x/1"_s, DECISIO_CONSERVAR).error);
    ASSERT_FALSE(b.decidir(u"h2"_s, u"/x/2"_s, DECISIO_SOBRANT).error);
    // b saw a's decision when it saved, and the file holds both.
    EXPECT_EQ(b.decisio(u"h1"_s, u"/x/1"_s), DECISIO_CONSERVAR);
    EXPECT_EQ(carregar_decisions_duplicats_vardel(ruta).decisions.size(), 2u);
    // The later decision of one key wins, an undecided one too.
    rellotge.moment = rellotge.moment.addSecs(5);
    ASSERT_FALSE(b.decidir(u"h1"_s, u"/x/1"_s, DECISIO_SOBRANT).error);
    ASSERT_FALSE(a.decidir(u"h2"_s, u"/x/2"_s, DECISIO_SENSE).error);
    const DecisionsDuplicats disc = carregar_decisions_duplicats_vardel(ruta).decisions;
    EXPECT_EQ(llegir_decisio_duplicat_vardel(disc, u"h1"_s, u"/x/1"_s), DECISIO_SOBRANT);
    EXPECT_EQ(llegir_decisio_duplicat_vardel(disc, u"h2"_s, u"/x/2"_s), DECISIO_SENSE);
    EXPECT_EQ(disc.size(), 1u);
    EXPECT_EQ(a.decisio(u"h1"_s, u"/x/1"_s), DECISIO_SOBRANT);
}

TEST_F(Decisions, ElCanviDeLUsuariGuanyaAUnaHoraPosteriorALaDAra) {
    // The clock set back, or the repeated hour when summer time ends: the file holds a
    // decision written "later" than now, with and without its offset.
    for (const QString& despres : {u"2026-06-01T12:30:00"_s, u"2026-06-01T14:30:00+02:00"_s}) {
        SCOPED_TRACE(despres.toStdString());
        DecisionsDuplicats d;
        posar_decisio_duplicat_vardel(d, u"h1"_s, u"/x/1"_s, DECISIO_CONSERVAR);
        d.begin()->second.updated = despres;
        ASSERT_EQ(guardar_decisions_duplicats_vardel(d, ruta), std::nullopt);
        MagatzemDecisionsDuplicats m(ruta);
        m.carregar();
        const auto canvi = m.decidir(u"h1"_s, u"/x/1"_s, DECISIO_SOBRANT);
        ASSERT_FALSE(canvi.error);
        EXPECT_EQ(m.decisio(u"h1"_s, u"/x/1"_s), DECISIO_SOBRANT);
        const DecisionsDuplicats disc = carregar_decisions_duplicats_vardel(ruta).decisions;
        EXPECT_EQ(llegir_decisio_duplicat_vardel(disc, u"h1"_s, u"/x/1"_s), DECISIO_SOBRANT);
        EXPECT_EQ(disc.begin()->second.updated, u"2026-06-01T12:00:00+00:00"_s);
    }
    // A local time is stored with its own offset.
    rellotge.moment = QDateTime(QDate(2026, 10, 25), QTime(2, 30, 0), QTimeZone(3600));
    DecisionsDuplicats d;
    posar_decisio_duplicat_vardel(d, u"h2"_s, u"/x/2"_s, DECISIO_CONSERVAR);
    EXPECT_EQ(d.begin()->second.updated, u"2026-10-25T02:30:00+01:00"_s);
    rellotge.moment = QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0), QTimeZone(-(3 * 3600 + 1800)));
    posar_decisio_duplicat_vardel(d, u"h2"_s, u"/x/2"_s, DECISIO_SOBRANT);
    EXPECT_EQ(d.begin()->second.updated, u"2026-01-05T08:00:00-03:30"_s);
}

TEST_F(Decisions, UnDesamentFallitDeixaElMapaComEra) {
#ifdef _WIN32
    GTEST_SKIP() << proves::MOTIU_SENSE_PERMISOS;
#else
    MagatzemDecisionsDuplicats m(ruta);
    m.carregar();
    ASSERT_FALSE(m.decidir(u"h1"_s, u"/x/1"_s, DECISIO_CONSERVAR).error);
    const QByteArray abans = llegir(ruta);
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0555), 0);
    {
        proves::SenseDretLectura sense;
        const auto canvi = m.decidir(u"h1"_s, u"/x/1"_s, DECISIO_SOBRANT);
        EXPECT_TRUE(canvi.error);
        EXPECT_EQ(m.decisio(u"h1"_s, u"/x/1"_s), DECISIO_CONSERVAR);
        EXPECT_TRUE(m.decidir(u"h2"_s, u"/x/2"_s, DECISIO_CONSERVAR).error);
        EXPECT_EQ(m.decisions().size(), 1u);
    }
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    EXPECT_EQ(llegir(ruta), abans);
    EXPECT_EQ(m.decidir(u"h1"_s, u"/x/1"_s, u"malament"_s).error, u"Decisió de duplicat no vàlida."_s);
#endif
}

// A file that could not be read is not a damaged one: it stays where it is, and no decision is
// saved over it.
TEST_F(Decisions, UnaLecturaFallidaNoEsUnFitxerMalmes) {
    MagatzemDecisionsDuplicats m(ruta);
    ASSERT_FALSE(m.decidir(u"h1"_s, u"/x/1"_s, DECISIO_CONSERVAR).error);
    const QByteArray abans = llegir(ruta);
    struct Cas {
        plataforma::EstatObertura estat;
        const char* error;
        const char* motiu;
    };
    const Cas casos[] = {
        {plataforma::EstatObertura::Ocupat, "El fitxer és en ús.",
         "un altre programa té obert el fitxer; el sistema diu: El fitxer és en ús."},
        {plataforma::EstatObertura::Error, "Input/output error", "el sistema diu: Input/output error"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.error);
        proves::LecturaFallida fitxers(u"decisions_duplicats.json"_s, cas.estat, cas.error);
        plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);
        const QString avis =
            u"No s'ha pogut llegir el fitxer de decisions de duplicats (%1):\n%2\n"
            "Vardel no el reemplaçarà mentre no es pugui llegir."_s.arg(QString::fromUtf8(cas.motiu), ruta);
        MagatzemDecisionsDuplicats altra(ruta);
        EXPECT_EQ(altra.carregar(), avis);
        EXPECT_FALSE(altra.llegides());
        EXPECT_EQ(m.decidir(u"h2"_s, u"/x/2"_s, DECISIO_SOBRANT).error, avis);
        EXPECT_EQ(m.decisio(u"h2"_s, u"/x/2"_s), DECISIO_SENSE);
        EXPECT_EQ(llegir(ruta), abans);
        EXPECT_FALSE(QFileInfo::exists(ruta + u".bad"_s));
    }
    ASSERT_FALSE(m.decidir(u"h2"_s, u"/x/2"_s, DECISIO_SOBRANT).error);
    EXPECT_EQ(carregar_decisions_duplicats_vardel(ruta).decisions.size(), 2u);
}

// Another program holds the file for a moment as the user decides: the worker asks again a
// moment later and the decision lands. The window's own read, on a worker too, waits it out.
TEST_F(Decisions, UnFitxerRetingutUnMomentNoRefusaLaDecisio) {
    ASSERT_FALSE(MagatzemDecisionsDuplicats(ruta).decidir(u"h1"_s, u"/x/1"_s, DECISIO_CONSERVAR).error);
    {
        proves::LecturaOcupadaUnMoment fitxers(u"decisions_duplicats.json"_s, INTENTS_LECTURA_MAGATZEM - 1);
        plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);
        MagatzemDecisionsDuplicats finestra(ruta);
        EXPECT_EQ(finestra.carregar(), std::nullopt);
        EXPECT_TRUE(finestra.llegides());
        EXPECT_EQ(finestra.decisio(u"h1"_s, u"/x/1"_s), DECISIO_CONSERVAR);
        EXPECT_EQ(fitxers.refusades, INTENTS_LECTURA_MAGATZEM - 1);
    }

    proves::LecturaOcupadaUnMoment fitxers(u"decisions_duplicats.json"_s, INTENTS_LECTURA_MAGATZEM - 1);
    plataforma::Substitucio<plataforma::Fitxers> sf(fitxers);
    MagatzemDecisionsDuplicats::Canvi canvi;
    std::thread treball([&] { canvi = MagatzemDecisionsDuplicats::desar(ruta, u"h2"_s, u"/x/2"_s, DECISIO_SOBRANT); });
    treball.join();
    EXPECT_FALSE(canvi.error) << canvi.error.value_or(QString()).toStdString();
    EXPECT_GT(fitxers.refusades, 0);
    EXPECT_EQ(llegir_decisio_duplicat_vardel(canvi.decisions, u"h1"_s, u"/x/1"_s), DECISIO_CONSERVAR);
    const DecisionsDuplicats disc = carregar_decisions_duplicats_vardel(ruta).decisions;
    EXPECT_EQ(llegir_decisio_duplicat_vardel(disc, u"h2"_s, u"/x/2"_s), DECISIO_SOBRANT);
    EXPECT_EQ(disc.size(), 2u);
}

constexpr int DECISIONS_PER_COPIA = 50;

// The child: one window's decisions, one after another, in the file VARDEL_FILL_RUTA.
TEST(FillDecisions, DISABLED_Decideix) {
    const QString ruta = qEnvironmentVariable("VARDEL_FILL_RUTA");
    ASSERT_FALSE(ruta.isEmpty());
    const int copia = proves::index_fill();
    MagatzemDecisionsDuplicats m(ruta);
    m.carregar();
    proves::esperar_senyal();
    for (int i = 0; i < DECISIONS_PER_COPIA; ++i) {
        const auto canvi =
            m.decidir(u"h%1_%2"_s.arg(copia).arg(i), u"/x/%1/%2"_s.arg(copia).arg(i), DECISIO_CONSERVAR);
        ASSERT_FALSE(canvi.error) << canvi.error->toStdString();
    }
}

TEST_F(Decisions, DuesCopiesAlhoraNoEsTrepitgen) {
    proves::FillsProva fills(u"FillDecisions.DISABLED_Decideix"_s, 2, {{u"VARDEL_FILL_RUTA"_s, ruta}});
    ASSERT_TRUE(fills.a_punt()) << fills.sortida();
    fills.comencar();
    EXPECT_TRUE(fills.acabar()) << fills.sortida();
    const CarregaDecisions c = carregar_decisions_duplicats_vardel(ruta, false);
    ASSERT_FALSE(c.avis);
    EXPECT_EQ(c.decisions.size(), 2u * DECISIONS_PER_COPIA);
    for (int copia = 0; copia < 2; ++copia) {
        for (int i = 0; i < DECISIONS_PER_COPIA; ++i) {
            EXPECT_EQ(llegir_decisio_duplicat_vardel(c.decisions, u"h%1_%2"_s.arg(copia).arg(i),
                                                     u"/x/%1/%2"_s.arg(copia).arg(i)),
                      DECISIO_CONSERVAR)
                << copia << " " << i;
        }
    }
}

TEST(CarpetaDecisions, DinsDeLaCarpetaDeDades) {
    QTemporaryDir dades;
    proves::EntornFals entorn;
    entorn.windows = false;
    entorn.variables["LOCALAPPDATA"] = dades.path().toStdString();
    plataforma::Substitucio<plataforma::Entorn> se{entorn};
    const QString r = _fitxer_decisions_duplicats_vardel();
    EXPECT_EQ(r, QDir::toNativeSeparators(dades.path() +
                                          u"/LurviaVardel/fitxers_avancats/decisions_duplicats.json"_s));
    EXPECT_TRUE(QFileInfo(QFileInfo(r).absolutePath()).isDir());
}

// The data folder moved, replaced by an older copy, or its link turned, at each step of a
// decision's turn: every decision acknowledged is in the file the user's folder holds.
TEST(DecisionsCarpetaCanviada, CapDecisioReconegudaNoEsPerd) {
    QTemporaryDir dir;
    const auto hash = [](int i) { return u"%1"_s.arg(i, 64, 10, QChar(u'a')); };
    const auto cami = [](int i) { return u"C:\\Fotos\\%1.jpg"_s.arg(i); };
    proves::MagatzemProvat m;
    m.desar = [&](int i) {
        return MagatzemDecisionsDuplicats::desar({}, hash(i), cami(i), DECISIO_CONSERVAR).error;
    };
    m.claus = [&](const QString& dades) {
        std::set<int> claus;
        const CarregaDecisions c = carregar_decisions_duplicats_vardel(
            dades + u"/fitxers_avancats/decisions_duplicats.json"_s, false);
        for (int i = 0; i < 5; ++i)
            if (llegir_decisio_duplicat_vardel(c.decisions, hash(i), cami(i)) == DECISIO_CONSERVAR)
                claus.insert(i);
        return claus;
    };
    proves::provar_carpeta_canviada(dir.path(), m);
}

}  // namespace
}  // namespace vardel
