#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QPlainTextEdit>

#include "comu/emmascarament.h"
#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "comu/rellotge.h"
#include "comu/seguretat_windows.h"
#include "comu/text.h"
#include "inventory/suport_controladors.h"
#include "netsec/obridors.h"
#include "netsec/suport_netsec.h"
#include "suport/formes_clau.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

namespace {

const std::string MARCA = "root/SecurityCenter2";

class RellotgeFixSeguretat : public Rellotge {
public:
    QDateTime ara() const override { return QDateTime::fromString(u"2026-12-15T12:00:00+01:00"_s, Qt::ISODate); }
    QTimeZone zona() const override { return QTimeZone(QByteArrayLiteral("Europe/Madrid")); }
};

ResumSeguretat resum(const char* text) {
    return resum_seguretat_vardel(_seguretat_de_json(*analitzar_json(text)));
}

QString criteris(const ResumSeguretat& r) {
    return r.antivirus_criterion + u'|' + r.antivirus_state + u'|' + r.realtime_criterion + u'|' +
           r.signature_criterion;
}

// Another product on in the security centre protects in Defender's place; presence alone
// does not: its state number says whether it is on and up to date.
TEST(Seguretat, AntivirusSegonsDefenderIElCentreDeSeguretat) {
    RellotgeFixSeguretat rellotge;
    SubstitucioRellotge s(rellotge);
    const char* kaspersky_on = R"({"DisplayName":"Kaspersky","ProductState":266240})";
    const char* kaspersky_desfasat = R"({"DisplayName":"Kaspersky","ProductState":266256})";
    const char* kaspersky_off = R"({"DisplayName":"Kaspersky","ProductState":262144})";
    const char* defender_off = R"({"DisplayName":"Windows Defender","ProductState":393472})";
    const auto lectura = [](const std::string& defender, const std::string& productes) {
        return "{\"Defender\":" + defender + ",\"Antivirus\":[" + productes + "],\"Firewall\":[]}";
    };
    const std::string aturat = R"({"AntivirusEnabled":false,"RealTimeProtectionEnabled":false,"AMServiceEnabled":true})";
    const std::string passiu =
        R"({"AntivirusEnabled":true,"RealTimeProtectionEnabled":true,"AMServiceEnabled":true,"AMRunningMode":"Passive Mode","AntivirusSignatureLastUpdated":"2026-12-15T08:00:00+01:00"})";
    const std::vector<std::pair<std::string, QString>> casos{
        // Defender not read: the products decide, by their decoded state.
        {lectura("null", kaspersky_on), u"BÉ|DETECTAT|INFO INCOMPLETA|INFO INCOMPLETA"_s},
        {lectura("null", kaspersky_desfasat), u"VIGILAR|DETECTAT|INFO INCOMPLETA|INFO INCOMPLETA"_s},
        {lectura("null", std::string(kaspersky_off) + "," + defender_off),
         u"REVISAR|DETECTAT|INFO INCOMPLETA|INFO INCOMPLETA"_s},
        {lectura("null", R"({"DisplayName":"X"})"), u"INFO INCOMPLETA|DETECTAT|INFO INCOMPLETA|INFO INCOMPLETA"_s},
        {lectura("null", ""), u"INFO INCOMPLETA|DESCONEGUT|INFO INCOMPLETA|INFO INCOMPLETA"_s},
        // Defender off with another product registered but off: a fault.
        {lectura(aturat, std::string(kaspersky_off) + "," + defender_off), u"REVISAR|ATURAT|REVISAR|INFO INCOMPLETA"_s},
        // Off or passive because another product protects: no fault; its signatures count.
        {lectura(aturat, std::string(defender_off) + "," + kaspersky_on), u"BÉ|PROTEGIT|BÉ|BÉ"_s},
        {lectura(aturat, kaspersky_desfasat), u"BÉ|PROTEGIT|BÉ|VIGILAR"_s},
        {lectura(passiu, kaspersky_on), u"BÉ|PROTEGIT|BÉ|BÉ"_s},
        {lectura(passiu, defender_off), u"REVISAR|PASSIU|BÉ|BÉ"_s},
    };
    for (const auto& [text, esperat] : casos) EXPECT_EQ(criteris(resum(text.c_str())), esperat) << text;

    const ResumSeguretat r = resum(lectura(aturat, std::string(defender_off) + "," + kaspersky_on).c_str());
    EXPECT_EQ(r.protected_by, u"Kaspersky"_s);
    EXPECT_EQ(r.antivirus_names, (QStringList{u"Windows Defender"_s, u"Kaspersky"_s}));
    EXPECT_EQ(r.antivirus_enabled, false);
}

TEST(Seguretat, EdatDeLesSignaturesEnDiesSencers) {
    RellotgeFixSeguretat rellotge;
    SubstitucioRellotge s(rellotge);
    const std::vector<std::tuple<const char*, std::optional<long long>, QString>> casos{
        {"2026-12-11T13:00:00+01:00", 3, u"BÉ"_s},  // 3 days and 23 hours
        {"2026-12-11T12:00:00+01:00", 4, u"VIGILAR"_s},
        {"2026-12-08T11:00:00.0000000Z", 7, u"VIGILAR"_s},
        {"2026-12-07T11:59:00", 8, u"REVISAR"_s},  // local time
        {"2026-12-20T00:00:00+01:00", 0, u"BÉ"_s},  // in the future
        {"", std::nullopt, u"INFO INCOMPLETA"_s},
        {"18-10-2022 09:18:29 AM", std::nullopt, u"INFO INCOMPLETA"_s},
    };
    for (const auto& [data, dies, criteri] : casos) {
        const std::string text =
            std::string(R"({"Defender":{"AntivirusEnabled":true,"RealTimeProtectionEnabled":true,"AntivirusSignatureLastUpdated":")") +
            data + "\"}}";
        const ResumSeguretat r = resum(text.c_str());
        EXPECT_EQ(r.signature_days, dies) << data;
        EXPECT_EQ(r.signature_criterion, criteri) << data;
    }
}

TEST(Seguretat, LecturaDesDeWindows) {
    RellotgeFixSeguretat rellotge;
    SubstitucioRellotge s(rellotge);
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/seguretat_defender_actiu.json");
    LecturaSeguretat l = llegir_seguretat_windows();
    EXPECT_TRUE(l.errors.isEmpty());
    EXPECT_EQ(text_json(l.defender, "AntivirusSignatureVersion"), u"1.421.1563.0"_s);
    ASSERT_EQ(l.antivirus.size(), 1u);
    EXPECT_EQ(l.antivirus[0].product_state, 397568);
    ASSERT_EQ(l.firewall.size(), 3u);
    EXPECT_EQ(l.firewall[1].name, u"Private"_s);
    EXPECT_EQ(l.firewall[1].inbound, u"Block"_s);
    ResumSeguretat r = resum_seguretat_vardel(l);
    EXPECT_EQ(criteris(r), u"BÉ|ACTIU|BÉ|BÉ"_s);
    EXPECT_EQ(r.signature_days, 1);
    EXPECT_EQ(r.firewall_total, 3);
    EXPECT_EQ(r.firewall_enabled, 2);
    // Its own PowerShell, without a console's questions.
    const plataforma::PeticioProces& p = ps.processos.peticions.back();
    EXPECT_NE(std::find(p.args.begin(), p.args.end(), "-NonInteractive"), p.args.end());
    EXPECT_EQ(p.limit, std::chrono::seconds(30));

    // Kaspersky in Defender's place.
    ps.respondre_fixture(MARCA, u"netsec/seguretat_altre_antivirus.json");
    l = llegir_seguretat_windows();
    EXPECT_TRUE(l.errors.isEmpty());
    ASSERT_EQ(l.firewall.size(), 3u);
    EXPECT_EQ(l.firewall[2].local_enabled, true);
    r = resum_seguretat_vardel(l);
    EXPECT_EQ(criteris(r), u"BÉ|PROTEGIT|BÉ|BÉ"_s);
    EXPECT_EQ(r.protected_by, u"Kaspersky Standard"_s);

    // A failed query is an error of the reading, kept beside what the others gave.
    ps.respondre_fixture(MARCA, u"netsec/seguretat_consultes_fallides.json");
    l = llegir_seguretat_windows();
    EXPECT_EQ(l.errors, (QStringList{u"Microsoft Defender: The service cannot be started, either because it is "
                                     u"disabled or because it has no enabled devices associated with it."_s,
                                     u"Tallafoc: Access is denied."_s}));
    EXPECT_TRUE(l.defender.empty());
    ASSERT_EQ(l.antivirus.size(), 1u);
    EXPECT_EQ(resum_seguretat_vardel(l).antivirus_names, QStringList{u"—"_s});
}

// The script wraps its products and profiles in @(), so it prints lists; a lone object in their
// place, which it never prints, is still read as a list of one.
TEST(Seguretat, ToleraObjectesSolsQueElScriptNoImprimeix) {
    PowerShellFals ps;
    ps.respondre(MARCA, acabat(0, R"({"Defender":null,"Antivirus":{"DisplayName":"Kaspersky Standard","ProductState":266240},)"
                                  R"("Firewall":{"Name":"Public","Enabled":"True","DefaultInboundAction":"Block"},)"
                                  R"("DefenderError":null,"AntivirusError":null,"FirewallError":null})"));
    const LecturaSeguretat l = llegir_seguretat_windows();
    EXPECT_TRUE(l.errors.isEmpty());
    ASSERT_EQ(l.antivirus.size(), 1u);
    EXPECT_EQ(l.antivirus[0].name, u"Kaspersky Standard"_s);
    ASSERT_EQ(l.firewall.size(), 1u);
    EXPECT_EQ(l.firewall[0].name, u"Public"_s);
    EXPECT_TRUE(l.firewall[0].enabled);
    EXPECT_FALSE(l.firewall[0].local_enabled.has_value());
}

// The enforced store gives each profile's switch as Windows' word. Only True is on: a
// profile that reads NotConfigured, or nothing, is not counted on and is to be checked,
// the same rule the dashboard judges the firewall by.
TEST(Seguretat, PerfilNoConfirmatNoEsActiu) {
    PowerShellFals ps;
    json sortida = *analitzar_json(fixture(u"netsec/seguretat_defender_actiu.json"));
    struct Cas {
        json enabled;
        bool actiu;
    } casos[] = {{"True", true}, {"False", false}, {"NotConfigured", false}, {"", false}, {nullptr, false}};
    for (const Cas& c : casos) {
        sortida["Firewall"][0]["Enabled"] = c.enabled;
        ps.respondre(MARCA, acabat(0, sortida.dump()));
        const LecturaSeguretat l = llegir_seguretat_windows();
        ASSERT_EQ(l.firewall.size(), 3u);
        EXPECT_EQ(l.firewall[0].enabled, c.actiu) << c.enabled.dump();
        EXPECT_EQ(_criteri_perfil_tallafoc_vardel(l.firewall[0]), c.actiu ? u"BÉ"_s : u"REVISAR"_s);
        EXPECT_EQ(resum_seguretat_vardel(l).firewall_enabled, c.actiu ? 3 : 2) << c.enabled.dump();
        EXPECT_EQ(perfil_tallafoc_actiu(c.enabled), c.actiu);
    }
    // Each switch as its text, judged here rather than in the script.
    EXPECT_NE(ps.scripts().back().find("Get-NetFirewallProfile -PolicyStore ActiveStore"), std::string::npos);
    EXPECT_NE(ps.scripts().back().find("Enabled=[string]$_.Enabled;"), std::string::npos);
}

TEST(Seguretat, FalladesDeLaLectura) {
    PowerShellFals ps;
    const std::vector<std::pair<plataforma::ResultatProces, QString>> casos{
        {temps_esgotat(), u"Windows ha trigat massa a llegir l'estat de seguretat."_s},
        {no_iniciat("Accés denegat."), u"No s'ha pogut iniciar powershell.exe: Accés denegat."_s},
        {acabat(1, "", "Get-MpComputerStatus : Access denied\n"), u"Get-MpComputerStatus : Access denied"_s},
        {acabat(3, "  "), u"PowerShell ha retornat el codi 3."_s},
        {acabat(0, "\n"), u"powershell.exe ha acabat sense cap resposta: no ha executat la lectura."_s},
        {acabat(0, "[{\"Defender\":null}]"), u"Windows ha retornat un format de seguretat inesperat."_s},
    };
    for (const auto& [resposta, text] : casos) {
        ps.respondre(MARCA, resposta);
        const LecturaSeguretat l = llegir_seguretat_windows();
        EXPECT_EQ(l.errors, QStringList{text});
        EXPECT_TRUE(l.defender.empty());
        EXPECT_TRUE(l.antivirus.empty());
        EXPECT_TRUE(l.firewall.empty());
    }
    // Output is read whatever the exit code; JSON that does not parse says why.
    ps.respondre(MARCA, acabat(1, "{\"Defender\":null,\"Firewall\":{\"Name\":\"Public\",\"Enabled\":\"True\"}}"));
    EXPECT_EQ(llegir_seguretat_windows().firewall.size(), 1u);
    ps.respondre(MARCA, acabat(0, "{\"Defender\":"));
    const QStringList errors = llegir_seguretat_windows().errors;
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(u"No s'han pogut interpretar les dades de seguretat: "_s)) << u8(errors[0]);

    ps.entorn.windows = false;
    EXPECT_EQ(llegir_seguretat_windows().errors, QStringList{u"Aquesta funció només està disponible a Windows."_s});
}

// What Windows wrote about a failure may name a recovery password and run to any length: it
// reaches the window masked and cut, as every failed script's error does.
TEST(Seguretat, ErrorsDeWindowsEmmascaratsITallats) {
    PowerShellFals ps;
    for (const int amplada : {80, 120}) {
        SCOPED_TRACE(amplada);
        const QString registre =
            registre_error(u"The recovery password "_s + CLAU_PROVA + u" is not valid."_s, amplada);
        ps.respondre(MARCA, acabat(1, "", u8(registre) + "\r\n"));
        const QStringList errors = llegir_seguretat_windows().errors;
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(u"Get-WinEvent : The recovery password "_s + CLAU_OCULTA +
                                         u" is not valid."_s))
            << u8(errors[0]);
        EXPECT_TRUE(errors[0].contains(u"FullyQualifiedErrorId : InvalidArgument"_s)) << u8(errors[0]);
        EXPECT_TRUE(sense_digits_de_clau(errors[0])) << u8(errors[0]);
    }

    // A script that fails over and over: the error is cut, and no piece of a password stays.
    QString llarg;
    for (int i = 0; i < 40; ++i)
        llarg +=
            registre_error(u"The recovery password "_s + CLAU_PROVA + u" is not valid."_s, 80) + u"\r\n"_s;
    ps.respondre(MARCA, acabat(1, "", u8(llarg)));
    QStringList errors = llegir_seguretat_windows().errors;
    ASSERT_EQ(errors.size(), 1);
    EXPECT_LE(errors[0].size(), LLARGADA_ERROR_FILL + CLAU_OCULTA.size());
    EXPECT_TRUE(errors[0].startsWith(u"Get-WinEvent : The recovery password "_s + CLAU_OCULTA))
        << u8(errors[0]);
    for (const QString& grup : CLAU_PROVA.split(u'-'))
        EXPECT_FALSE(errors[0].contains(grup)) << u8(errors[0]);

    // A query's failure that the script printed beside the others' answers.
    ps.respondre(MARCA,
                 acabat(0, "{\"Defender\":null,\"Antivirus\":[],\"Firewall\":[],\"DefenderError\":\"Key " +
                               u8(CLAU_PROVA) + " " + std::string(2000, 'x') + "\"}"));
    errors = llegir_seguretat_windows().errors;
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(u"Microsoft Defender: Key "_s + CLAU_OCULTA + u" xxx"_s))
        << u8(errors[0]);
    EXPECT_LE(errors[0].size(), QStringLiteral("Microsoft Defender: ").size() + LLARGADA_ERROR_FILL);
}

QStringList columna(FinestraModul* f, const QString& id) {
    QStringList c;
    for (int i = 0; i < f->taula()->nombre_files(); ++i) c << f->taula()->valor(i, id);
    return c;
}

// Group policy, MDM or a policy key turned two profiles off over the local settings: what
// Windows enforces is the active store, and each profile it overrides says so.
TEST(FinestraSeguretat, TallafocQueFixaUnaPolitica) {
    RellotgeFixSeguretat rellotge;
    SubstitucioRellotge s(rellotge);
    PowerShellFals ps;
    ps.respondre_fixture("Get-NetFirewallProfile -PolicyStore ActiveStore", u"netsec/seguretat_tallafoc_politica.json");
    const LecturaSeguretat l = llegir_seguretat_windows();
    ASSERT_EQ(l.firewall.size(), 3u);
    EXPECT_EQ(l.firewall[0].local_enabled, true);
    EXPECT_EQ(resum_seguretat_vardel(l).firewall_enabled, 1);

    QWidget pare;
    obrir_seguretat_windows(&pare);
    FinestraModul* f = finestra_modul_llegida(u"Seguretat Windows"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"1 / 3"_s);
    EXPECT_EQ(columna(f, u"criteri"_s),
              (QStringList{u"BÉ"_s, u"BÉ"_s, u"BÉ"_s, u"REVISAR"_s, u"REVISAR"_s, u"BÉ"_s}));
    EXPECT_EQ(columna(f, u"estat"_s).mid(3), (QStringList{u"ATURAT"_s, u"ATURAT"_s, u"ACTIU"_s}));
    EXPECT_EQ(f->taula()->valor(3, u"detall"_s),
              u"Entrada: Bloquejar · Sortida: Permetre · Una política el fixa (configuració local: ACTIU)"_s);
    EXPECT_EQ(f->taula()->valor(5, u"detall"_s), u"Entrada: Bloquejar · Sortida: Permetre"_s);
    f->taula()->seleccionar_fila(4);
    FinestraDetall* d = obrir_detall_de(*f);
    ASSERT_TRUE(d);
    const QString text = d->text()->toPlainText();
    EXPECT_TRUE(text.contains(u"Configuració local: ACTIU\nUna política (directiva de grup, MDM o una clau de "
                              u"política del registre) fixa aquest perfil"_s))
        << u8(text);
    tancar_finestres();
}

TEST(FinestraSeguretat, TargetesFilesIDetall) {
    RellotgeFixSeguretat rellotge;
    SubstitucioRellotge s(rellotge);
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/seguretat_defender_actiu.json");
    QWidget pare;
    obrir_seguretat_windows(&pare);
    FinestraModul* f = finestra_modul_llegida(u"Seguretat Windows"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · només lectura."_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"ACTIU"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"1 dies"_s);
    EXPECT_EQ(f->targeta(2)->detall()->text(), u"1.421.1563.0"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"2 / 3"_s);
    EXPECT_EQ(f->targeta(3)->detall()->text(), u"perfils activats"_s);
    EXPECT_EQ(columna(f, u"area"_s), (QStringList{u"Antivirus"_s, u"Protecció en temps real"_s,
                                                 u"Signatures antivirus"_s, u"Tallafoc · Domain"_s,
                                                 u"Tallafoc · Private"_s, u"Tallafoc · Public"_s}));
    EXPECT_EQ(columna(f, u"criteri"_s),
              (QStringList{u"BÉ"_s, u"BÉ"_s, u"BÉ"_s, u"REVISAR"_s, u"BÉ"_s, u"BÉ"_s}));
    EXPECT_EQ(f->taula()->valor(3, u"estat"_s), u"ATURAT"_s);
    EXPECT_EQ(f->taula()->etiqueta_color(3), u"vardel_error"_s);
    EXPECT_EQ(f->taula()->valor(4, u"detall"_s), u"Entrada: Bloquejar · Sortida: Permetre"_s);

    f->taula()->seleccionar_fila(2);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"Signatures antivirus · 1 dies · Versió 1.421.1563.0"_s);
    FinestraDetall* d = obrir_detall_de(*f);
    ASSERT_TRUE(d);
    const QString text = d->text()->toPlainText();
    EXPECT_TRUE(text.contains(u"Última actualització signatures: 2026-12-14 09:18:29"_s)) << u8(text);
    EXPECT_TRUE(text.contains(u"Últim Full Scan: —"_s));
    EXPECT_TRUE(text.contains(u"NIS: NO"_s));
    d->close();

    // Another product protects: the real-time card and row say so, as their label judges it.
    ps.respondre_fixture(MARCA, u"netsec/seguretat_altre_antivirus.json");
    f->actualitzar();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->taula()->valor(1, u"criteri"_s), u"BÉ"_s);
    EXPECT_EQ(f->taula()->valor(1, u"estat"_s), u"PROTEGIT"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"PROTEGIT"_s);
    EXPECT_EQ(f->targeta(1)->detall()->text(), u"protegit per Kaspersky Standard"_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"PROTEGIT"_s);

    // Every query failed but one: the fixed rows say so and each error has its row.
    ps.respondre_fixture(MARCA, u"netsec/seguretat_consultes_fallides.json");
    f->actualitzar();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    // Windows' reasons stay on the status line, not only in the table's rows.
    EXPECT_EQ(
        f->etiqueta_estat()->text(),
        u"Lectura acabada amb informació parcial · Microsoft Defender: The service cannot be started, either "
        u"because it is disabled or because it has no enabled devices associated with it. · Tallafoc: Access "
        u"is denied."_s);
    EXPECT_EQ(columna(f, u"estat"_s), (QStringList{u"DETECTAT"_s, u"—"_s, u"DESCONEGUT"_s, u"PARCIAL"_s,
                                                  u"PARCIAL"_s}));
    EXPECT_EQ(f->taula()->valor(0, u"detall"_s), u"—"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"—"_s);
    EXPECT_EQ(f->targeta(3)->detall()->text(), u"informació no disponible"_s);
    f->taula()->seleccionar_fila(0);
    d = obrir_detall_de(*f);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->text()->toPlainText().contains(u"• —\n  ProductState: 266240\n  Estat segons Windows: actiu · "
                                                  u"signatures al dia\n  Executable: —"_s))
        << u8(d->text()->toPlainText());
    capturar(f, "seguretat");

    // Nothing read at all is no finished reading, partial or not: PowerShell that ran nothing,
    // and an answer with every query empty and no failure named.
    const std::vector<std::pair<plataforma::ResultatProces, QString>> sense_res{
        {acabat(0, ""), u"powershell.exe ha acabat sense cap resposta: no ha executat la lectura."_s},
        {acabat(0, "{\"Defender\":null,\"Antivirus\":[],\"Firewall\":[],\"DefenderError\":null,"
                   "\"AntivirusError\":null,\"FirewallError\":null}"),
         u"Windows no ha retornat cap dada de seguretat."_s},
    };
    for (const auto& [resposta, motiu] : sense_res) {
        ps.respondre(MARCA, resposta);
        f->actualitzar();
        ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
        EXPECT_EQ(f->etiqueta_estat()->text(), u"No s'ha pogut llegir res · "_s + motiu);
    }
    tancar_finestres();
}

}  // namespace
