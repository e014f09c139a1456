#include <gtest/gtest.h>

#include <map>

#include "comu/executors.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "plataforma/codificacio.h"
#include "plataforma/elevacio.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;
using plataforma::Substitucio;
using namespace Qt::StringLiterals;

namespace {

using WindowsFals = PowerShellFals;

}  // namespace

TEST(PsJson, FilesDelModelDeDades) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resultat;
        bool amb_valor;
        std::string valor_json;  // dump of the expected value
        QString error;           // empty: no error expected
    };
    const Cas casos[] = {
        {"objecte", acabat(0, "{\"a\":1}"), true, "{\"a\":1}", {}},
        {"json amb codi 1", acabat(1, "[1,2]\r\n", "avís"), true, "[1,2]", {}},
        {"buit amb codi 0", acabat(0, "  \r\n"), true, "[]", {}},
        {"buit amb codi 1 i res a errors", acabat(1, ""), false, "",
         QStringLiteral("PowerShell ha retornat el codi 1.")},
        {"buit amb errors", acabat(3, "", "  Accés denegat\r\n"), false, "", QStringLiteral("Accés denegat")},
        {"null", acabat(0, "null"), false, "", {}},
        {"temps", temps_esgotat(), false, "",
         QStringLiteral("La consulta ha superat el límit de 35 segons.")},
        {"no iniciat", no_iniciat("Accés denegat."), false, "",
         QStringLiteral("No s'ha pogut iniciar powershell.exe: Accés denegat.")},
        {"text UTF-8", acabat(0, "\"Protecci\xC3\xB3 On\""), true, "\"Protecci\xC3\xB3 On\"", {}},
    };
    for (const Cas& c : casos) {
        WindowsFals w;
        w.respondre("Get-Res", c.resultat);
        const RespostaPowerShell r = _ps_json_readonly(QStringLiteral("Get-Res"));
        EXPECT_EQ(r.valor.has_value(), c.amb_valor) << c.nom;
        if (r.valor && c.amb_valor) {
            EXPECT_EQ(r.valor->dump(), c.valor_json) << c.nom;
        }
        if (c.error.isEmpty()) {  // NOLINT
            EXPECT_FALSE(r.error.has_value()) << c.nom << " " << r.error.value_or(QString()).toStdString();
        } else {
            EXPECT_EQ(r.error.value_or(QString()), c.error) << c.nom;
        }
    }
}

TEST(PsJson, ReglesPropiesDUnLector) {
    const ReglesPowerShellJson propies = regles_ps_propies(u"Triga massa."_s, u"Illegible: "_s);
    struct Cas {
        plataforma::ResultatProces resultat;
        QString error;  // empty: the value [1] or no rows
    };
    const Cas casos[] = {
        {acabat(1, "[1]\r\n", " Accés denegat \r\n"), u"Accés denegat"_s},
        {acabat(1, "[1]\r\n"), u"PowerShell ha retornat el codi 1."_s},
        {acabat(7, ""), u"PowerShell ha retornat el codi 7."_s},
        {temps_esgotat(), u"Triga massa."_s},
        {acabat(0, "[1"), u"Illegible: "_s},
        {acabat(0, "[1]"), {}},
        {acabat(0, ""), {}},
    };
    for (const Cas& c : casos) {
        WindowsFals w;
        w.respondre("Get-Res", c.resultat);
        const RespostaPowerShell r = executar_powershell_json(u"Get-Res"_s, 9, propies);
        if (c.error.isEmpty()) {
            EXPECT_FALSE(r.error) << r.error->toStdString();
        } else {
            ASSERT_TRUE(r.error);
            EXPECT_TRUE(r.error->startsWith(c.error)) << r.error->toStdString();
            EXPECT_FALSE(r.valor);
        }
    }
}

// A script that prints one object on every path ran only when that object came back: nothing,
// null or an empty list is a reading that failed, under either mode; any other value is the
// reader's to judge.
TEST(PsJson, UnGuioQueSempreEscriuUnObjecteSenseElObjecteNoHaLlegitRes) {
    struct Cas {
        plataforma::ResultatProces resultat;
        QString error;  // empty: the value comes back
    };
    const Cas casos[] = {
        {acabat(0, ""), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {acabat(0, " \r\n"), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {acabat(0, "null\r\n"), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {acabat(0, "[]"), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {acabat(0, "null", "Get-Res : Accés denegat"), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {acabat(1, "null", "Get-Res : Accés denegat\r\n"), u"Get-Res : Accés denegat"_s},
        {acabat(0, "{\"Rows\":[],\"Error\":null}"), {}},
        {acabat(0, "[{\"a\":1}]"), {}},
        {acabat(0, "\"text\""), {}},
    };
    for (const bool propies : {false, true}) {
        const ReglesPowerShellJson regles =
            sempre_objecte(propies ? regles_ps_propies(u"Triga massa."_s) : regles_ps_compartides(9));
        for (const Cas& c : casos) {
            SCOPED_TRACE(std::string(propies ? "own rules · " : "shared rules · ") + c.resultat.sortida);
            WindowsFals w;
            w.respondre("Get-Res", c.resultat);
            const RespostaPowerShell r = executar_powershell_json(u"Get-Res"_s, 9, regles);
            if (c.error.isEmpty()) {
                EXPECT_FALSE(r.error) << r.error->toStdString();
                EXPECT_TRUE(r.valor);
            } else {
                EXPECT_EQ(r.error.value_or(QString()), c.error);
                EXPECT_FALSE(r.valor);
            }
        }
    }
    // The shared runner for such a script.
    WindowsFals w;
    w.respondre("Get-Res", acabat(0, ""));
    EXPECT_EQ(_ps_objecte_readonly(u"Get-Res"_s).error, TEXT_POWERSHELL_SENSE_RESPOSTA);
    EXPECT_EQ(_ps_json_readonly(u"Get-Res"_s).valor, nlohmann::json::array());
}

// A script that printed its whole answer and then failed: the error is what PowerShell said on
// its standard error, masked and cut, never the data it printed.
TEST(PsJson, UnGuioQueFallaDespresDEscriureNoDonaLesDadesComAError) {
    const std::string clau = "418957-327416-190432-662985-021714-553093-710649-244189";
    const std::string dades = "{\"Volumes\":[{\"MountPoint\":\"C:\",\"Message\":\"" + clau + "\"}]}";
    const std::string registre =
        "Get-BitLockerVolume : Recovery password " + clau + "\r\nAt line:1 char:1\r\n" +
        "+ CategoryInfo          : NotSpecified: (:) [], CimException\r\n" + std::string(900, 'x') + "FINAL";
    WindowsFals w;
    w.respondre("Get-Res", acabat(1, dades, registre));
    const RespostaPowerShell r =
        executar_powershell_json(u"Get-Res"_s, 9, regles_ps_propies(u"Triga massa."_s));
    ASSERT_TRUE(r.error);
    EXPECT_FALSE(r.valor);
    EXPECT_TRUE(r.error->startsWith(u"Get-BitLockerVolume : Recovery password "_s)) << r.error->toStdString();
    EXPECT_FALSE(r.error->contains(u"Volumes"_s)) << r.error->toStdString();
    EXPECT_FALSE(r.error->contains(u"FINAL"_s)) << "cut";
    EXPECT_LE(r.error->size(), LLARGADA_ERROR_FILL + 40);
    for (const char* grup : {"418957", "327416", "553093", "244189"})
        EXPECT_FALSE(r.error->contains(QLatin1StringView(grup))) << r.error->toStdString();

    // With nothing on standard error, only the code is said.
    w.respondre("Get-Res", acabat(2, dades));
    EXPECT_EQ(executar_powershell_json(u"Get-Res"_s, 9, regles_ps_propies(u"Triga massa."_s)).error,
              u"PowerShell ha retornat el codi 2."_s);
}

// Under -Command, PowerShell writes Write-Warning and a module's import warnings to standard
// output, in the system's language: whole lines of text before or after the one document the
// script printed. Text inside the document, or between two, is still no answer.
TEST(PsJson, LiniesDeTextAlVoltantDelDocument) {
    struct Cas {
        const char* sortida;
        const char* valor;           // dump of the value; nullptr: a parse failure
        const char* lloc = nullptr;  // where the failure is placed
    };
    const Cas casos[] = {
        {"WARNING: The names of some imported commands include unapproved verbs.\r\n{\"a\":1}", "{\"a\":1}"},
        {"{\"a\":1}\r\nADVERTENCIA: El módulo no se cargó completamente.\r\n", "{\"a\":1}"},
        {"WARNUNG: Eingeschränkt.\n\n[1,2]\nAVERTISSEMENT : Propriétés non lues [Get-CimInstance]\n",
         "[1,2]"},
        // ConvertTo-Json without -Compress: every line of the document stays in it.
        {"WARNING: x\n{\n    \"Name\":  \"HP\",\n    \"Ports\":  [\n                  1\n              "
         "]\n}\nWARNING: y",
         "{\"Name\":\"HP\",\"Ports\":[1]}"},
        {"WARNING: x\n3\n", "3"},
        {"WARNING: x\n\"text\"", "\"text\""},
        {"{\"a\":1}\n{\"b\":2}", nullptr, "JSON no vàlid a la línia 2, columna 1."},
        {"WARNING: a\n{\"a\":1}\nWARNING: b\n{\"b\":2}\nWARNING: c", nullptr,
         "JSON no vàlid a la línia 3, columna 1."},
        {"{\"a\":\nWARNING: x\n1}", nullptr, "JSON no vàlid a la línia 2, columna 1."},
        {"WARNING: x {\"a\":1}", nullptr, nullptr},
        {"WARNING: x\n[1,2", nullptr, "JSON incomplet: s'acaba a la línia 2, columna 5."},
        // A line of text that looks like the start of a value is not left out.
        {"[WARNING] x\n{\"a\":1}", nullptr, nullptr},
        {"WARNING: only this", nullptr, nullptr},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.sortida);
        for (const ReglesPowerShellJson& regles :
             {regles_ps_compartides(35), sempre_objecte(regles_ps_compartides(35))}) {
            WindowsFals w;
            w.respondre("x", acabat(0, c.sortida));
            const RespostaPowerShell r = executar_powershell_json(u"x"_s, 35, regles);
            if (c.valor != nullptr) {
                ASSERT_TRUE(r.valor) << r.error.value_or(QString()).toStdString();
                EXPECT_EQ(r.valor->dump(), c.valor);
                EXPECT_FALSE(r.error);
                continue;
            }
            EXPECT_FALSE(r.valor);
            ASSERT_TRUE(r.error);
            EXPECT_TRUE(r.error->startsWith(u"No s'ha pogut interpretar la resposta de Windows: "_s))
                << u8(*r.error);
            if (c.lloc != nullptr) {
                EXPECT_TRUE(r.error->endsWith(QString::fromUtf8(c.lloc))) << u8(*r.error);
            }
        }
    }
    // A NUL in the text left out would be dropped unseen.
    WindowsFals w;
    w.respondre("x", acabat(0, std::string("WARNING: a\0b\n{\"a\":1}", 20)));
    EXPECT_FALSE(_ps_json_readonly(u"x"_s).valor);
}

TEST(PsJson, PowerShellPerRutaAbsolutaAmbElGuioSencerElProlegIEntorn) {
    WindowsFals w;
    w.respondre("Get-Item", acabat(0, "[]"));
    const QString guio = QStringLiteral("Get-Item \"$env:VARDEL_TARGET\" | ConvertTo-Json");
    _ps_json_readonly(guio, 12.5, {{QStringLiteral("VARDEL_TARGET"), QStringLiteral("C:\\a b\\ç.txt")}});
    ASSERT_EQ(w.processos.peticions.size(), 1u);
    const auto& p = w.processos.peticions[0];
    const std::vector<std::string> esperat{"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                                           "-NoProfile",
                                           "-NonInteractive",
                                           "-ExecutionPolicy",
                                           "Bypass",
                                           "-Command",
                                           std::string(PROLEG_UTF8_POWERSHELL) + guio.toStdString()};
    EXPECT_EQ(p.args, esperat);
    // Nothing but the script's answer reaches standard output.
    for (const char* preferencia :
         {"$WarningPreference='SilentlyContinue';", "$InformationPreference='SilentlyContinue';",
          "$ProgressPreference='SilentlyContinue';"})
        EXPECT_NE(p.args.back().find(preferencia), std::string::npos) << preferencia;
    EXPECT_EQ(p.limit.count(), 12500);
    // Beside the caller's values, the system's module folders alone: a module in the user's
    // Documents would stand in for a system command.
    const std::vector<std::pair<std::string, std::string>> entorn{
        {"VARDEL_TARGET", "C:\\a b\\\xC3\xA7.txt"},
        {"PSModulePath", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\Modules"}};
    EXPECT_EQ(p.entorn_extra, entorn);
}

TEST(PsJson, ElCamiDeModulsNoEsElDeLUsuariNiElDelQuiCrida) {
    WindowsFals w;
    w.entorn.variables["PSModulePath"] = "C:\\Users\\prova\\Documents\\WindowsPowerShell\\Modules";
    w.entorn.variables["ProgramFiles"] = "C:\\Users\\prova\\Programes";
    w.entorn.conegudes[plataforma::CarpetaConeguda::Programes] = "C:\\Program Files";
    w.respondre("x", acabat(0, "[]"));
    _ps_json_readonly(u"x"_s, 5, {{u"psmodulepath"_s, u"C:\\Users\\prova\\m"_s}, {u"A"_s, u"b"_s}});
    ASSERT_EQ(w.processos.peticions.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> entorn{
        {"A", "b"},
        {"PSModulePath", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\Modules;C:\\Program "
                         "Files\\WindowsPowerShell\\Modules"}};
    EXPECT_EQ(w.processos.peticions[0].entorn_extra, entorn);
}

// An elevated copy's PowerShell child inherits the copy's environment, kept to the names it
// needs, and gets only the module path beside it: what the user's programs set for a runtime
// or for Qt to load their DLL reaches neither.
TEST(PsJson, ElFillDUnaCopiaElevadaNoRepResDeLUsuari) {
    WindowsFals w;
    w.entorn.administrador = true;
    w.entorn.conegudes[plataforma::CarpetaConeguda::Programes] = "C:\\Program Files";
    w.entorn.variables = {{"COR_ENABLE_PROFILING", "1"},
                          {"COR_PROFILER", "{8c1e8d3e-0000-4000-8000-000000000001}"},
                          {"COR_PROFILER_PATH", "C:\\Users\\prova\\p.dll"},
                          {"QT_OPENGL_DLL", "C:\\Users\\prova\\gl.dll"},
                          {"QT_WIDGETS_RHI", "1"},
                          {"QT_WIDGETS_RHI_BACKEND", "opengl"},
                          {"UNA_QUE_NINGU_CONEIX", "x"},
                          {"TEMP", "C:\\Users\\prova\\AppData\\Local\\Temp"}};
    plataforma::reduir_entorn_copia_elevada();
    w.respondre("x", acabat(0, "[]"));
    _ps_json_readonly(u"x"_s, 5);
    ASSERT_EQ(w.processos.peticions.size(), 1u);
    // What the child gets: the inherited block with the request's own variables over it.
    std::map<std::string, std::string> del_fill = w.entorn.variables;
    for (const auto& [nom, valor] : w.processos.peticions[0].entorn_extra) del_fill[nom] = valor;
    for (const char* nom : {"COR_ENABLE_PROFILING", "COR_PROFILER", "COR_PROFILER_PATH", "QT_OPENGL_DLL",
                            "QT_WIDGETS_RHI", "QT_WIDGETS_RHI_BACKEND", "UNA_QUE_NINGU_CONEIX"})
        EXPECT_EQ(del_fill.count(nom), 0u) << nom;
    for (const auto& [nom, valor] : del_fill) {
        bool a_la_llista = false;
        for (const plataforma::VariableCopiaElevada& v : plataforma::variables_copia_elevada())
            a_la_llista = a_la_llista || nom == v.nom;
        EXPECT_TRUE(a_la_llista) << nom;
    }
    // The copy's own folder under the Windows folder's Temp where it could be made (a real
    // Windows build makes it), that Temp itself otherwise.
    const std::string temp = del_fill.at("TEMP");
    EXPECT_TRUE(temp == "C:\\Windows\\Temp" || temp.rfind("C:\\Windows\\Temp\\Vardel-", 0) == 0) << temp;
    EXPECT_EQ(del_fill.at("SystemRoot"), "C:\\Windows");
    EXPECT_EQ(del_fill.at("PSModulePath"),
              "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\Modules;C:\\Program Files\\WindowsPowerShell\\Modules");
}

TEST(PsJson, ForaDeWindows) {
    EntornFals entorn;
    entorn.windows = false;
    ProcessosFals processos;
    Substitucio<plataforma::Entorn> s1(entorn);
    Substitucio<plataforma::Processos> s2(processos);
    const RespostaPowerShell r = _ps_json_readonly(QStringLiteral("x"));
    EXPECT_FALSE(r.valor);
    EXPECT_EQ(r.error.value_or(QString()), QStringLiteral("Aquesta funció només està disponible a Windows."));
    EXPECT_TRUE(processos.peticions.empty());
}

TEST(ExecutarText, FilesDelModel) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resultat;
        QString text;
        QString error;
    };
    const Cas casos[] = {
        {"només errors amb codi 1",
         acabat(1, "", "Accés denegat.\r\n"),
         QStringLiteral("Accés denegat."),
         {}},
        {"res amb codi 5", acabat(5, "  "), {}, QStringLiteral("La consulta ha retornat el codi 5.")},
        {"res amb codi 0", acabat(0, ""), {}, {}},
        {"els dos fluxos", acabat(0, " sortida \r\n", "errors\r\n"), QStringLiteral("sortida\nerrors"), {}},
        {"temps", temps_esgotat(), {}, QStringLiteral("La consulta ha superat 8 segons.")},
        {"no iniciat", no_iniciat("no hi és"), {}, QStringLiteral("No s'ha pogut iniciar w32tm.exe: no hi és")},
        {"no iniciat sense text", no_iniciat(""), {}, QStringLiteral("No s'ha pogut iniciar w32tm.exe.")},
    };
    for (const Cas& c : casos) {
        WindowsFals w;
        w.respondre_eina("w32tm.exe", c.resultat);
        const RespostaText r =
            _executar_text_readonly({QStringLiteral("w32tm.exe"), QStringLiteral("/query")}, 8);
        EXPECT_EQ(r.text, c.text) << c.nom;
        EXPECT_EQ(r.error.value_or(QString()), c.error) << c.nom;
        ASSERT_EQ(w.processos.peticions.size(), 1u);
        EXPECT_EQ(w.processos.peticions[0].args.front(), "C:\\Windows\\System32\\w32tm.exe") << c.nom;
    }
}

TEST(ExecutarText, UnNomSolForaDeWindowsNoEsBuscaEnLaCarpetaActual) {
    EntornFals entorn;
    entorn.windows = false;
    ProcessosFals processos;
    Substitucio<plataforma::Entorn> s1(entorn);
    Substitucio<plataforma::Processos> s2(processos);
    const RespostaText r = _executar_text_readonly({QStringLiteral("quser.exe")}, 8);
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_TRUE(r.error.has_value());
    EXPECT_TRUE(processos.peticions.empty());
    // The tool is named and said to be Windows' own, never a fault of the program.
    EXPECT_EQ(r.error.value_or(QString()),
              u"No s'ha trobat quser.exe en aquest sistema: és una eina que porta Windows."_s);
    EXPECT_EQ(_executar_text_readonly({QStringLiteral("DISM")}, 8).error.value_or(QString()),
              u"No s'ha trobat DISM.exe en aquest sistema: és una eina que porta Windows."_s);
}

// A Windows without the tool (Wine has no DISM.exe): the system says the file is not there.
TEST(ExecutarText, UnaEinaQueNoHiEsEsDiuPelSeuNom) {
    WindowsFals w;
    plataforma::ResultatProces absent = no_iniciat("El sistema no troba el fitxer especificat.");
    absent.programa_absent = true;
    w.respondre_eina("DISM.exe", absent);
    w.respondre("Get-Res", absent);
    const RespostaText r = _executar_text_readonly({QStringLiteral("DISM.exe"), QStringLiteral("/English")}, 8);
    EXPECT_EQ(r.error.value_or(QString()),
              u"No s'ha trobat DISM.exe en aquest sistema: és una eina que porta Windows."_s);
    const ResultatFill f = executar_powershell(u"Get-Res"_s, 5, {});
    EXPECT_EQ(f.estat, ResultatFill::Estat::NoTrobat);
    EXPECT_EQ(f.error, u"No s'ha trobat powershell.exe en aquest sistema: és una eina que porta Windows."_s);
    EXPECT_EQ(_ps_json_readonly(u"Get-Res"_s).error.value_or(QString()), f.error);
}

namespace {

class CodificacioFalsa : public plataforma::Codificacio {
public:
    unsigned oem = 850;
    unsigned ansi = 1252;
    unsigned pagina_oem() const override { return oem; }
    unsigned pagina_ansi() const override { return ansi; }
};

}  // namespace

TEST(DescodificacioConsola, Regles) {
    EntornFals entorn;
    CodificacioFalsa codis;
    Substitucio<plataforma::Entorn> s1(entorn);
    Substitucio<plataforma::Codificacio> s2(codis);

    EXPECT_EQ(_decode_windows_console_bytes(std::string_view()), QString());
    // OEM 850: 0x82 is é, 0xA2 is ó.
    EXPECT_EQ(_decode_windows_console_bytes(std::string_view("Verificaci\xA2 \x82s")),
              QStringLiteral("Verificació és"));
    // Valid UTF-8 with non-ASCII bytes wins before the OEM page.
    EXPECT_EQ(_decode_windows_console_bytes(std::string_view("caf\xC3\xA9")), QStringLiteral("café"));
    // "OK" in UTF-16LE without a mark: 2 zero bytes of 4 do not pass the sniffing rule.
    EXPECT_EQ(_decode_windows_console_bytes(std::string_view("O\0K\0", 4)), QString::fromLatin1("O\0K\0", 4));
    // UTF-16 with a byte order mark, leading marks removed.
    EXPECT_EQ(_decode_windows_console_bytes(std::string_view("\xFF\xFE\xFF\xFE"
                                                             "A\0\xE9\0",
                                                             8)),
              QStringLiteral("Aé"));

    // 100 bytes with 13 zero bytes are UTF-16LE; with 12 they are not.
    std::string tretze(100, 'a');
    for (int i = 0; i < 13; ++i) tretze[static_cast<size_t>(2 * i + 1)] = '\0';
    std::string dotze(100, 'a');
    for (int i = 0; i < 12; ++i) dotze[static_cast<size_t>(2 * i + 1)] = '\0';
    const QString com_utf16 = _decode_windows_console_bytes(tretze);
    EXPECT_EQ(com_utf16.size(), 50);
    EXPECT_TRUE(com_utf16.startsWith(QStringLiteral("aaaaa")));
    EXPECT_EQ(_decode_windows_console_bytes(dotze).size(), 100);
}

TEST(DescodificacioConsola, OrdreDePaginesIEstrictesa) {
    EntornFals entorn;
    CodificacioFalsa codis;
    codis.oem = 1252;
    codis.ansi = 1252;
    Substitucio<plataforma::Entorn> s1(entorn);
    Substitucio<plataforma::Codificacio> s2(codis);
    // 0x81 is undefined in strict 1252: the next page (UTF-8 fails, then 850) decides.
    EXPECT_EQ(_decode_windows_console_bytes(std::string_view("\x81", 1)), QStringLiteral("ü"));
    EXPECT_EQ(_decode_windows_console_bytes(std::string_view("\xE9", 1)), QStringLiteral("é"));
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        const char c = static_cast<char>(b);
        EXPECT_FALSE(decodificar_pagina_codi(std::string_view(&c, 1), 1252)) << int(b);
    }
    EXPECT_EQ(decodificar_pagina_codi(std::string_view("\x80", 1), 1252).value_or(QString()),
              QStringLiteral("€"));
    EXPECT_EQ(decodificar_pagina_codi(std::string_view("\x82", 1), 437).value_or(QString()),
              QStringLiteral("é"));
}

TEST(DescodificacioConsola, ForaDeWindowsIgnoraLaPaginaOem) {
    EntornFals entorn;
    entorn.windows = false;
    CodificacioFalsa codis;
    codis.oem = 437;
    Substitucio<plataforma::Entorn> s1(entorn);
    Substitucio<plataforma::Codificacio> s2(codis);
    // Off Windows the order is UTF-8, 850, 437, 1252: 0xD5 is ı in 850, not ╒ of 437.
    EXPECT_EQ(_decode_windows_console_bytes(std::string_view("\xD5", 1)), QStringLiteral("ı"));
}

TEST(NucliExecutor, ElProlegNomesUnCop) {
    const std::string proleg(PROLEG_UTF8_POWERSHELL);
    const QString cos = QStringLiteral("Get-Date|ConvertTo-Json");
    for (const QString& guio : {cos, QString(qs(proleg) + cos), QString(u"  \n"_s + qs(proleg) + cos)}) {
        WindowsFals w;
        w.respondre("Get-Date", acabat(0, "1"));
        _ps_json_readonly(guio);
        const std::vector<std::string> scripts = w.scripts();
        ASSERT_EQ(scripts.size(), 1u);
        const std::string& s = scripts[0];
        EXPECT_NE(s.find(proleg), std::string::npos) << s;
        EXPECT_EQ(s.find(proleg), s.rfind(proleg)) << s;
    }
}

TEST(NucliExecutor, UnNomSenseExtensioRepExeDeLaCarpetaDelSistema) {
    WindowsFals w;
    w.respondre_eina("sfc", acabat(0, "fet"));
    w.respondre_eina("powershell", acabat(0, "fet"));
    EXPECT_EQ(_executar_text_readonly({QStringLiteral("sfc"), QStringLiteral("/verifyonly")}).text, u"fet");
    ASSERT_EQ(w.processos.peticions.size(), 1u);
    EXPECT_EQ(w.processos.peticions[0].args,
              (std::vector<std::string>{"C:\\Windows\\System32\\sfc.exe", "/verifyonly"}));
    OrdreFill ordre;
    ordre.args = {QStringLiteral("powershell"), QStringLiteral("-Command"), QStringLiteral("1")};
    EXPECT_EQ(executar_fill(ordre).programa,
              "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

TEST(NucliExecutor, LaSortidaTalladaEsUnErrorQueDiuQueEsVaTallar) {
    plataforma::ResultatProces tallat = acabat(0, std::string(1000, 'a'));
    tallat.descartats_sortida = 3 * 1024 * 1024;
    WindowsFals w;
    w.respondre("Get-Res", tallat);
    w.respondre_eina("w32tm.exe", tallat);
    const QString esperat = QStringLiteral(
        "La sortida del programa ha passat del límit de 64.0 MB per flux i se n'han descartat 3.0 MB; la "
        "resposta "
        "no és completa.");
    const RespostaPowerShell ps = _ps_json_readonly(QStringLiteral("Get-Res"));
    EXPECT_FALSE(ps.valor);
    EXPECT_EQ(ps.error.value_or(QString()), esperat);
    const RespostaText text = _executar_text_readonly({QStringLiteral("w32tm.exe")});
    EXPECT_TRUE(text.text.isEmpty());
    EXPECT_EQ(text.error.value_or(QString()), esperat);
    ASSERT_EQ(w.processos.peticions.size(), 2u);
    EXPECT_EQ(w.processos.peticions[0].limit_sortida, std::size_t{64} << 20);
}
