#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "comu/ajudants_windows.h"
#include "comu/fitxers.h"
#include "comu/json.h"
#include "plataforma/unitats.h"
#include "suport/dialegs.h"
#include "suport/falsos.h"

using namespace vardel;
using namespace vardel::proves;
using plataforma::Substitucio;

TEST(CarpetaDades, LocalAppDataBuitEsComSiNoHiFos) {
    QTemporaryDir arrel;
    EntornFals entorn;
    entorn.usuari = arrel.path().toStdString();
    entorn.variables["LOCALAPPDATA"] = "";
    Substitucio<plataforma::Entorn> s(entorn);
    const QString carpeta = carpeta_dades_vardel();
    EXPECT_EQ(QDir::fromNativeSeparators(carpeta),
              arrel.path() + QStringLiteral("/AppData/Local/LurviaVardel"));
    EXPECT_TRUE(QDir(carpeta).exists());
    EXPECT_EQ(carpeta_dades_vardel(), carpeta);

    entorn.variables["LOCALAPPDATA"] = (arrel.path() + QStringLiteral("/local")).toStdString();
    EXPECT_EQ(QDir::fromNativeSeparators(carpeta_dades_vardel()),
              arrel.path() + QStringLiteral("/local/LurviaVardel"));
}

// A folder that cannot be made is no exception with the C++ library's English: the save that
// follows says why, in Catalan with the system's words.
TEST(CarpetaDades, NoEsPotCrearHoDiuElDesamentEnCatala) {
    QTemporaryDir arrel;
    QFile fitxer(arrel.filePath(QStringLiteral("bloc")));
    ASSERT_TRUE(fitxer.open(QIODevice::WriteOnly));
    fitxer.close();
    EntornFals entorn;
    entorn.variables["LOCALAPPDATA"] = fitxer.fileName().toStdString();  // a file, not a folder
    Substitucio<plataforma::Entorn> s(entorn);
    QString carpeta;
    EXPECT_NO_THROW(carpeta = carpeta_dades_vardel());
    const std::optional<QString> error =
        escriure_fitxer_atomic(QDir(carpeta).filePath(QStringLiteral("memoria.json")), "{}");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    EXPECT_FALSE(error->contains(QStringLiteral("filesystem error"))) << error->toStdString();
}

TEST(ExploradorWindows, CarpetaDelFitxerISenseFitxer) {
    QTemporaryDir arrel;
    EntornFals entorn;
    ShellFals shell;
    Substitucio<plataforma::Entorn> s1(entorn);
    Substitucio<plataforma::Shell> s2(shell);

    // A file that no longer exists still opens its folder.
    auto r = obrir_carpeta_fitxer_windows(arrel.filePath(QStringLiteral("esborrat.txt")));
    EXPECT_TRUE(r.first);
    ASSERT_EQ(shell.crides.size(), 1u);
    EXPECT_EQ(shell.crides[0].verb, "open");
    EXPECT_EQ(shell.crides[0].fitxer, "C:\\Windows\\explorer.exe");
    EXPECT_EQ(QString::fromStdString(shell.crides[0].parametres),
              u'"' + QDir::toNativeSeparators(arrel.path()) + u'"');

    r = obrir_carpeta_fitxer_windows(arrel.filePath(QStringLiteral("no/hi/es.txt")));
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second.value_or(QString()), QStringLiteral("La carpeta ja no existeix en aquesta ruta."));

    shell.codi = 2;
    r = obrir_carpeta_fitxer_windows(arrel.path());
    EXPECT_EQ(r.second.value_or(QString()),
              QStringLiteral("Windows no ha pogut obrir l'Explorador. Codi: 2"));

    entorn.windows = false;
    r = obrir_carpeta_fitxer_windows(arrel.path());
    EXPECT_EQ(r.second.value_or(QString()),
              QStringLiteral("Aquesta funció només està disponible a Windows."));
}

TEST(ExploradorWindows, ElevatLObreLEscriptoriONoSObre) {
    QTemporaryDir arrel;
    EntornFals entorn;
    entorn.administrador = true;
    ShellFals shell;
    Substitucio<plataforma::Entorn> s1(entorn);
    Substitucio<plataforma::Shell> s2(shell);
    EXPECT_TRUE(obrir_carpeta_fitxer_windows(arrel.filePath(QStringLiteral("f.txt"))).first);
    EXPECT_TRUE(shell.crides.empty());
    ASSERT_EQ(shell.escriptori.size(), 1u);
    EXPECT_EQ(shell.escriptori[0].fitxer, "C:\\Windows\\explorer.exe");
    EXPECT_EQ(QString::fromStdString(shell.escriptori[0].parametres),
              u'"' + QDir::toNativeSeparators(arrel.path()) + u'"');
    shell.escriptori_ok = false;
    const auto r = obrir_carpeta_fitxer_windows(arrel.filePath(QStringLiteral("f.txt")));
    EXPECT_FALSE(r.first);
    EXPECT_TRUE(r.second.value_or(QString()).contains(QStringLiteral("No s'ha obert res")));
    EXPECT_TRUE(shell.crides.empty());
}

namespace {
class UnitatsRemotes : public plataforma::Unitats {
public:
    mutable int consultes = 0;
    plataforma::TipusUnitat tipus(const std::string&) const override {
        ++consultes;
        return plataforma::TipusUnitat::Remota;
    }
};
}  // namespace

TEST(ExploradorWindows, UnaUnitatDeXarxaEsConsultaForaDelFilDeLaFinestra) {
    QTemporaryDir arrel;
    EntornFals entorn;
    ShellFals shell;
    UnitatsRemotes unitats;
    Substitucio<plataforma::Entorn> s1(entorn);
    Substitucio<plataforma::Shell> s2(shell);
    Substitucio<plataforma::Unitats> s3(unitats);
    EXPECT_TRUE(obrir_carpeta_fitxer_windows(arrel.filePath(QStringLiteral("f.txt"))).first);
    EXPECT_EQ(unitats.consultes, 1);
    EXPECT_EQ(
        obrir_carpeta_fitxer_windows(arrel.filePath(QStringLiteral("no/f.txt"))).second.value_or(QString()),
        QStringLiteral("La carpeta ja no existeix en aquesta ruta."));
}

namespace {
class UnitatsDeTipus : public plataforma::Unitats {
public:
    plataforma::TipusUnitat valor = plataforma::TipusUnitat::Fixa;
    plataforma::TipusUnitat tipus(const std::string&) const override { return valor; }
};
}  // namespace

TEST(ExploradorWindows, LaUnitatQueNoResponEsDiuPelSeuTipus) {
    UnitatsDeTipus unitats;
    Substitucio<plataforma::Unitats> s(unitats);
    using T = plataforma::TipusUnitat;
    const QString xarxa = QStringLiteral("La unitat de xarxa no respon.");
    const QString unitat = QStringLiteral("La unitat no respon.");
    const struct {
        const char* ruta;
        T tipus;
        QString text;
    } casos[] = {
        {"\\\\servidor\\compartit\\f.txt", T::Fixa, xarxa},
        {"Z:\\dades\\f.txt", T::Remota, xarxa},
        {"E:\\fotos\\f.jpg", T::Extraible, unitat},
        {"D:\\f.txt", T::CdRom, unitat},
        {"C:\\f.txt", T::Desconegut, unitat},
    };
    for (const auto& c : casos) {
        unitats.valor = c.tipus;
        EXPECT_EQ(text_unitat_no_respon_vardel(QString::fromUtf8(c.ruta)), c.text) << c.ruta;
    }
}

TEST(ConfiguracioWindows, PrimerLAccioPredeterminadaDespresShellExecute) {
    EntornFals entorn;
    ShellFals shell;
    Substitucio<plataforma::Entorn> s1(entorn);
    Substitucio<plataforma::Shell> s2(shell);
    shell.predeterminat_ok = true;
    EXPECT_TRUE(obrir_ms_settings_vardel(QStringLiteral("ms-settings:startupapps")));
    EXPECT_TRUE(shell.crides.empty());
    shell.predeterminat_ok = false;
    shell.codi = 33;
    EXPECT_TRUE(obrir_ms_settings_vardel(QStringLiteral("ms-settings:startupapps")));
    shell.codi = 31;
    EXPECT_FALSE(obrir_ms_settings_vardel(QStringLiteral("ms-settings:startupapps")));
    ASSERT_EQ(shell.crides.size(), 2u);
    EXPECT_EQ(shell.crides[1].fitxer, "ms-settings:startupapps");
    entorn.windows = false;
    EXPECT_FALSE(obrir_ms_settings_vardel(QStringLiteral("ms-settings:startupapps")));
}

TEST(ConfiguracioWindows, ElevatLaPaginaLObreLEscriptoriONoSObre) {
    EntornFals entorn;
    entorn.administrador = true;
    ShellFals shell;
    shell.predeterminat_ok = true;
    Substitucio<plataforma::Entorn> s1(entorn);
    Substitucio<plataforma::Shell> s2(shell);
    EXPECT_TRUE(obrir_ms_settings_vardel(QStringLiteral("ms-settings:windowsupdate")));
    ASSERT_EQ(shell.escriptori.size(), 1u);
    EXPECT_EQ(shell.escriptori[0].fitxer, "ms-settings:windowsupdate");

    shell.escriptori_ok = false;
    QWidget pare;
    DialegsGuionats caixes;
    EXPECT_FALSE(obrir_ms_settings_vardel(QStringLiteral("ms-settings:windowsupdate"), &pare));
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].tipus, TipusDialeg::Error);
    EXPECT_TRUE(caixes[0].text.startsWith(
        QStringLiteral("No s'ha pogut obrir Configuració:\nVardel s'executa com a administrador")))
        << caixes[0].text.toStdString();
    EXPECT_TRUE(shell.predeterminats.empty());
    EXPECT_TRUE(shell.crides.empty());
}

// An open for the user that Windows turned down is never silent, whoever asked it.
TEST(ConfiguracioWindows, UnaOberturaRefusadaDiuPerQue) {
    EntornFals entorn;
    ShellFals shell;
    Substitucio<plataforma::Entorn> s1(entorn);
    Substitucio<plataforma::Shell> s2(shell);
    shell.codi = 31;  // the shell took the call and opened nothing
    QWidget pare;
    DialegsGuionats caixes;
    EXPECT_FALSE(obrir_ms_settings_vardel(QStringLiteral("ms-settings:startupapps"), &pare));
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].text, QStringLiteral("No s'ha pogut obrir Configuració:\nrefusat"));

    avisar_obertura_fallida_vardel(&pare, QStringLiteral("Vardel - Obrir carpeta"),
                                   QStringLiteral("No s'ha pogut obrir la carpeta"), std::nullopt);
    avisar_obertura_fallida_vardel(&pare, QStringLiteral("Vardel"),
                                   QStringLiteral("No s'ha pogut obrir la unitat"), QStringLiteral("  "));
    avisar_obertura_fallida_vardel(nullptr, QStringLiteral("Vardel"),
                                   QStringLiteral("No s'ha pogut obrir res"), QStringLiteral("sense pare"));
    ASSERT_EQ(caixes.size(), 3u);
    EXPECT_EQ(caixes[1].titol, QStringLiteral("Vardel - Obrir carpeta"));
    EXPECT_EQ(caixes[1].text,
              QStringLiteral("No s'ha pogut obrir la carpeta: Windows no n'ha donat el motiu."));
    EXPECT_EQ(caixes[2].text,
              QStringLiteral("No s'ha pogut obrir la unitat: Windows no n'ha donat el motiu."));
}

TEST(JsonPermissiu, LecturesSenseExcepcions) {
    const json objecte = json::parse(R"({"n":"12","r":1.5,"e":7,"b":true,"t":"text","z":null,"f":2.0})");
    EXPECT_EQ(enter_json(objecte, "n"), 12);
    EXPECT_EQ(enter_json(objecte, "e"), 7);
    EXPECT_EQ(enter_json(objecte, "f"), 2);
    EXPECT_EQ(enter_json(objecte, "r"), std::nullopt);
    EXPECT_EQ(enter_json(objecte, "t"), std::nullopt);
    EXPECT_EQ(enter_json(json::array(), "e"), std::nullopt);
    EXPECT_EQ(real_json(objecte, "r"), 1.5);
    EXPECT_EQ(bool_json(objecte, "b"), true);
    EXPECT_EQ(bool_json(objecte, "e"), std::nullopt);
    EXPECT_EQ(text_json(objecte, "t"), QStringLiteral("text"));
    EXPECT_EQ(text_json(objecte, "z"), QString());
    EXPECT_EQ(text_json(objecte, "falta"), QString());
    EXPECT_EQ(text_json(objecte, "e"), QStringLiteral("7"));
    EXPECT_EQ(llista_json(objecte).size(), 1u);
    EXPECT_EQ(llista_json(json()).size(), 0u);
    EXPECT_EQ(llista_json(json::parse("[1,2,3]")).size(), 3u);
    QString error;
    EXPECT_FALSE(analitzar_json("{\"a\":", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AjudantsJson, UnTextMassaNiatEsRefusaAbansDeConstruirRes) {
    const auto niat = [](int n, const std::string& dins = "1") {
        return std::string(static_cast<std::size_t>(n), '[') + dins +
               std::string(static_cast<std::size_t>(n), ']');
    };
    // Brackets inside strings, escaped quotes included, are no nesting.
    const std::string cadenes = niat(256, R"("[[[{{{\"[[[")");
    struct Cas {
        const char* descripcio;
        std::string text;
        bool massa;
    };
    const std::vector<Cas> casos = {
        {"at the bound", niat(256), false},
        {"one past it", niat(257), true},
        {"objects and arrays",
         std::string(200, '[') + std::string("{\"a\":") + niat(56) + "}" + std::string(200, ']'), true},
        {"brackets in strings", cadenes, false},
        // An escaped backslash ends before the quote, which closes the string.
        {"escaped backslash and quote in a string", niat(256, R"("\\\"]]]\\")"), false},
        {"a list after a string ending in a backslash", niat(255, R"(["\\", [1]])"), true},
        {"a key with brackets", niat(255, R"({"[{\"": {"}": 1}})"), true},
        {"100,000 deep", niat(100000), true},
        {"100,000 deep, unclosed", std::string(100000, '{'), true},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.descripcio);
        EXPECT_EQ(json_massa_profund(c.text), c.massa);
        QString error;
        const auto valor = analitzar_json(c.text, &error);
        const auto ordenat = analitzar_json_ordenat(c.text, &error);
        if (c.massa) {
            EXPECT_FALSE(valor);
            EXPECT_FALSE(ordenat);
            EXPECT_EQ(error, QStringLiteral("té més de 256 nivells imbricats"));
        } else {
            ASSERT_TRUE(valor);
            ASSERT_TRUE(ordenat);
            EXPECT_EQ(json(*valor).dump(), c.text);  // copied and printed without trouble
        }
    }
}

TEST(FitxersAtomics, EscripturaIApartatDUnFitxerMalmes) {
    QTemporaryDir arrel;
    const QString ruta = arrel.filePath(QStringLiteral("dades.json"));
    ordered_json doc;
    doc["zeta"] = "é";
    doc["alfa"] = 1;
    const std::string text = json_fitxer(doc);
    EXPECT_EQ(text, "{\n  \"zeta\": \"\xC3\xA9\",\n  \"alfa\": 1\n}");
    EXPECT_FALSE(escriure_fitxer_atomic(ruta, QByteArray::fromStdString(text)));
    EXPECT_FALSE(QFile::exists(ruta + QStringLiteral(".tmp")));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), text);
    f.close();

    // A failing write leaves the old file as it was.
    EXPECT_TRUE(escriure_fitxer_atomic(arrel.filePath(QStringLiteral("no/existeix/x.json")), "x"));

    const auto apartat = apartar_fitxer_malmes(ruta);
    ASSERT_TRUE(apartat);
    EXPECT_EQ(*apartat, ruta + QStringLiteral(".bad"));
    EXPECT_FALSE(QFile::exists(ruta));
    ASSERT_TRUE(escriure_fitxer_atomic(ruta, "{}") == std::nullopt);
    EXPECT_EQ(apartar_fitxer_malmes(ruta).value_or(QString()), ruta + QStringLiteral(".bad.1"));
}
