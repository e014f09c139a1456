#include "comu/lector_windows.h"

#include <gtest/gtest.h>

#include "comu/text.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

namespace {

const QString GUIO = QStringLiteral("Get-CimInstance Win32_Printer | ConvertTo-Json -Compress");
const QString INESPERAT = QStringLiteral("Resposta inesperada de les impressores.");

struct Fila {
    QString nom;
    std::optional<long long> estat;
};

ParellLectura<std::vector<Fila>> llegir(std::size_t limit = SIZE_MAX) {
    return llegir_llista_ps<Fila>(
        GUIO, 20, INESPERAT,
        [](const json& f) -> std::optional<Fila> {
            if (!f.is_object()) return std::nullopt;
            if (text_json(f, "Name") == u"llança") throw std::runtime_error("fila dolenta");
            return Fila{text_json(f, "Name"), enter_json(f, "PrinterStatus")};
        },
        limit);
}

}  // namespace

TEST(LlegirLlistaPs, FormesDeLaResposta) {
    const struct {
        const char* nom;
        plataforma::ResultatProces resposta;
        std::vector<QString> noms;
        QString error;
    } casos[] = {
        {"llista", acabat(0, R"([{"Name":"A","PrinterStatus":3},{"Name":"B"}])"), {u"A"_s, u"B"_s}, {}},
        {"objecte sol", acabat(0, R"({"Name":"Sola","PrinterStatus":4})"), {u"Sola"_s}, {}},
        {"null", acabat(0, "null"), {}, {}},
        {"res", acabat(0, ""), {}, {}},
        {"files que no són objectes se salten", acabat(0, R"([1,{"Name":"C"},"x"])"), {u"C"_s}, {}},
        {"un text", acabat(0, R"("hola")"), {}, INESPERAT},
        {"un número", acabat(0, "7"), {}, INESPERAT},
        {"error del runner", acabat(1, "", "Accés denegat"), {}, u"Accés denegat"_s},
        {"conversió que llança", acabat(0, R"([{"Name":"A"},{"Name":"llança"}])"), {}, u"fila dolenta"_s},
    };
    for (const auto& c : casos) {
        PowerShellFals ps;
        ps.respondre("Win32_Printer", c.resposta);
        const auto r = llegir();
        std::vector<QString> noms;
        for (const Fila& f : r.dades) noms.push_back(f.nom);
        EXPECT_EQ(noms, c.noms) << c.nom;
        EXPECT_EQ(r.error.value_or(QString()), c.error) << c.nom;
        EXPECT_EQ(ps.crides("Win32_Printer"), 1) << c.nom;
    }
}

// The one rule of the envelope readers: their rows under their key, or a failed reading.
TEST(FilesAmbError, UnSobreSenseLesSevesFilesNoEsCapFila) {
    const struct {
        const char* resposta;
        std::optional<std::size_t> files;  // none: the reader's unexpected-format failure
        QString error;
    } casos[] = {
        {R"({"Rows":[{"Name":"A"},{"Name":"B"}],"Error":null})", 2, {}},
        {R"({"Rows":{"Name":"A"},"Error":null})", 1, {}},
        {R"({"Rows":[],"Error":null})", 0, {}},
        {R"({"Rows":null})", 0, {}},
        {R"({"Rows":[],"Error":"  Acceso denegado. "})", 0, u"Acceso denegado."_s},
        {R"({"Error":null})", std::nullopt, {}},
        {R"({})", std::nullopt, {}},
        {R"({"Error":"Acceso denegado."})", std::nullopt, u"Acceso denegado."_s},
        {R"({"Rows":"x","Error":null})", std::nullopt, {}},
        {R"({"Rows":7})", std::nullopt, {}},
        {R"([{"Name":"A"}])", std::nullopt, {}},
        {R"("Rows")", std::nullopt, {}},
        // Records ConvertTo-Json wrote past its depth: texts, not rows. A text among records is
        // a row the reader skips.
        {R"({"Rows":["@{DisplayName=Kaspersky; Enabled=True}","@{DisplayName=Defender; Enabled=False}"],"Error":null})",
         std::nullopt, {}},
        {R"({"Rows":"@{DisplayName=Kaspersky; Enabled=True}","Error":null})", std::nullopt, {}},
        {R"({"Rows":[{"Name":"A"},"@{Name=B}"],"Error":null})", 2, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.resposta);
        const FilesAmbError r = files_amb_error(analitzar_json(c.resposta), "Rows");
        EXPECT_EQ(r.files.has_value(), c.files.has_value());
        if (r.files && c.files) {
            EXPECT_EQ(r.files->size(), *c.files);
        }
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_FALSE(files_amb_error(std::optional<json>(), "Rows").files);
    const FilesAmbError propia =
        files_amb_error(*analitzar_json(R"({"Cache":[1],"CacheError":"x"})"), "Cache", "CacheError");
    EXPECT_EQ(propia.error, u"x"_s);
}

TEST(LlegirLlistaPs, LimitIForaDeWindows) {
    PowerShellFals ps;
    ps.respondre("Win32_Printer", acabat(0, R"([{"Name":"A"},{"Name":"B"},{"Name":"C"}])"));
    const auto r = llegir(2);
    ASSERT_EQ(r.dades.size(), 2u);
    EXPECT_EQ(r.dades[1].nom, u"B");
    EXPECT_FALSE(r.error);

    ps.entorn.windows = false;
    const auto fora = llegir();
    EXPECT_TRUE(fora.dades.empty());
    EXPECT_EQ(fora.error.value_or(QString()), NOMES_WINDOWS);
    EXPECT_EQ(NOMES_WINDOWS, u"Aquesta funció només està disponible a Windows.");
}

TEST(TextCodi, CodisConegutsIDesconeguts) {
    const TaulaCodis taula = {{3, u"Inactiva"}, {4, u"Imprimint"}, {-1, u"Negatiu"}};
    EXPECT_EQ(text_codi(taula, 3), u"Inactiva");
    EXPECT_EQ(text_codi(taula, -1), u"Negatiu");
    EXPECT_EQ(text_codi(taula, 12), u"Estat 12");
    EXPECT_EQ(text_codi(taula, std::optional<long long>(4)), u"Imprimint");
    EXPECT_EQ(text_codi(taula, std::optional<long long>()), QString());
    EXPECT_EQ(text_codi(TaulaCodis{}, 0), u"Estat 0");
    // A table of its own fallback, and codes read as text.
    EXPECT_EQ(text_codi(taula, 12, u"Tipus %1"), u"Tipus 12");
    EXPECT_EQ(text_codi(taula, std::optional<long long>(12), u"Tipus %1"), u"Tipus 12");
    EXPECT_EQ(text_codi_llegit(taula, QStringLiteral(" 3 "), u"Tipus %1"), u"Inactiva");
    EXPECT_EQ(text_codi_llegit(taula, QStringLiteral("4294967299"), u"Tipus %1"), u"Tipus 4294967299");
    EXPECT_EQ(text_codi_llegit(taula, QStringLiteral("  "), u"Tipus %1"), u"—");
    EXPECT_EQ(text_codi_llegit(taula, QStringLiteral("desconegut"), u"Tipus %1"), u"desconegut");
}
