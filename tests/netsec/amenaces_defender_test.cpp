#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "comu/nucli_executor.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "inventory/suport_controladors.h"
#include "netsec/amenaces_defender.h"
#include "netsec/obridors.h"
#include "netsec/suport_netsec.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

namespace {

const std::string MARCA = "Get-MpThreatDetection";

class RellotgeMadrid : public Rellotge {
public:
    QTimeZone zona() const override { return QTimeZone(QByteArrayLiteral("Europe/Madrid")); }
};

QStringList resum(const LecturaAmenacesDefender& l) {
    QStringList s;
    for (const DeteccioAmenaca& d : l.detections) s << d.id + u'|' + d.criterion + u'|' + d.name;
    return s;
}

TEST(AmenacesDefender, Criteri) {
    const std::optional<bool> cap;
    const std::vector<std::tuple<std::optional<bool>, std::optional<bool>, QString>> casos{
        {true, true, u"CRÍTIC"_s},  {true, false, u"CRÍTIC"_s},  {false, false, u"REVISAR"_s},
        {cap, false, u"REVISAR"_s}, {false, true, u"RESOLT"_s},  {cap, cap, u"INFO INCOMPLETA"_s},
    };
    for (const auto& [activa, accio, esperat] : casos) {
        DeteccioAmenaca d;
        d.active = activa;
        d.action_success = accio;
        EXPECT_EQ(_criteri_amenaca_vardel(d), esperat);
    }
}

// Newest first as moments (a time without offset is local: 21:33 in Madrid is 20:33 UTC, older
// than 21:00 UTC); undated ones after, in Windows' order.
TEST(AmenacesDefender, LecturaUnidaIOrdenada) {
    RellotgeMadrid rellotge;
    SubstitucioRellotge s(rellotge);
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/amenaces.json");
    const LecturaAmenacesDefender l = llegir_amenaces_defender_windows();
    EXPECT_TRUE(l.errors.isEmpty());
    EXPECT_EQ(resum(l), (QStringList{u"2147706304|RESOLT|HackTool:PowerShell/Mimikatz"_s,
                                     u"2147775465|CRÍTIC|Trojan:MSIL/TurtleLoader.A!dha"_s,
                                     u"2147686744|REVISAR|Amença detectada"_s,
                                     u"2147519003|RESOLT|PUA:Win32/Presenoker"_s}));
    EXPECT_EQ(l.detections[0].resources.size(), 2);
    EXPECT_EQ(l.detections[1].resources, QStringList{u"file:_C:\\Users\\Marta\\Desktop\\StaticAnalysis.exe"_s});
    EXPECT_EQ(l.detections[1].severity, 5);
    EXPECT_EQ(l.detections[2].active, std::nullopt);
    EXPECT_EQ(l.detections[2].status_id, 3);
    EXPECT_TRUE(l.detections[3].resources.isEmpty());
    EXPECT_EQ(ps.crides("Get-MpThreat"), 1);

    // A lone detection, and other shapes, are not the envelope: no detection is made of them.
    const LecturaAmenacesDefender una =
        _amenaces_de_json(*analitzar_json(R"({"ThreatID":"7","ActionSuccess":true})"));
    EXPECT_TRUE(una.detections.empty());
    EXPECT_EQ(una.errors, QStringList{u"Format d'amenaces inesperat."_s});
    EXPECT_EQ(_amenaces_de_json(*analitzar_json(R"({"Detections":{"ThreatID":"7"}})")).detections.size(), 1u);
    for (const json& forma : {json::array(), json("x"), json::object()}) {
        EXPECT_TRUE(_amenaces_de_json(forma).detections.empty());
        EXPECT_EQ(_amenaces_de_json(forma).errors, QStringList{u"Format d'amenaces inesperat."_s});
    }
}

TEST(AmenacesDefender, SenseDeteccionsCapFila) {
    PowerShellFals ps;
    struct Cas {
        const char* sortida;
        QStringList errors;
    };
    const Cas casos[] = {
        {R"({"Detections":null})", {}},
        {R"({"Detections":null,"ThreatError":null,"DetectionError":null})", {}},
        {R"({"Detections":[],"ThreatError":null,"DetectionError":null})", {}},
        {R"({"Detections":null,"DetectionError":"Access denied"})", {u"Historial de deteccions: Access denied"_s}},
        {R"({"ThreatError":"Access denied"})", {u"Amenaces de Defender: Access denied"_s}},
    };
    for (const Cas& c : casos) {
        ps.respondre(MARCA, acabat(0, c.sortida));
        const LecturaAmenacesDefender l = llegir_amenaces_defender_windows();
        EXPECT_TRUE(l.detections.empty()) << c.sortida << " " << resum(l).join(u',').toStdString();
        EXPECT_EQ(l.errors, c.errors) << c.sortida;
    }
    // A state Windows did not give as a boolean is not cast to "no".
    EXPECT_EQ(SCRIPT_AMENACES_DEFENDER.indexOf(u"[bool]$t.IsActive"_s), -1);
    EXPECT_EQ(SCRIPT_AMENACES_DEFENDER.indexOf(u"[bool]$d.ActionSuccess"_s), -1);
}

TEST(AmenacesDefender, FalladesSonErrors) {
    PowerShellFals ps;
    // A query refused inside the script is a failure, not an empty history.
    ps.respondre(MARCA, acabat(0, R"({"Detections":[],"ThreatError":"Access denied ","DetectionError":"Access denied"})"));
    LecturaAmenacesDefender l = llegir_amenaces_defender_windows();
    EXPECT_EQ(l.errors, (QStringList{u"Amenaces de Defender: Access denied"_s,
                                     u"Historial de deteccions: Access denied"_s}));
    ps.respondre(MARCA, temps_esgotat());
    l = llegir_amenaces_defender_windows();
    EXPECT_EQ(l.errors, QStringList{u"La consulta ha superat el límit de 35 segons."_s});
    EXPECT_TRUE(l.detections.empty());
}

QStringList columna(FinestraModul* f, const QString& id) {
    QStringList c;
    for (int i = 0; i < f->taula()->nombre_files(); ++i) c << f->taula()->valor(i, id);
    return c;
}

TEST(FinestraAmenaces, TargetesFiltreIDetall) {
    RellotgeMadrid rellotge;
    SubstitucioRellotge s(rellotge);
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/amenaces.json");
    QWidget pare;
    obrir_amenaces_defender_windows(&pare);
    FinestraModul* f = finestra_modul_llegida(u"Amenaces Defender"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · 4 detecció(ns) locals."_s);
    const auto targetes = [f] {
        QStringList t;
        for (int i = 0; i < 4; ++i) t << f->targeta(i)->valor()->text();
        return t;
    };
    EXPECT_EQ(targetes(), (QStringList{u"4"_s, u"1"_s, u"2"_s, u"2"_s}));
    EXPECT_EQ(columna(f, u"data"_s), (QStringList{u"2025-02-08 22:00:00"_s, u"2025-02-08 21:33:44"_s, u"—"_s,
                                                 u"—"_s}));
    EXPECT_EQ(columna(f, u"activa"_s), (QStringList{u"NO"_s, u"SÍ"_s, u"—"_s, u"NO"_s}));
    EXPECT_EQ(f->taula()->valor(0, u"recurs"_s),
              u"file:_C:\\Users\\Marta\\Desktop\\owncloud\\Tools\\VulnPortal\\.Invoke-Mimikatz.ps1.~7ec"_s);
    EXPECT_EQ(f->taula()->valor(3, u"recurs"_s), u"—"_s);
    EXPECT_EQ(f->taula()->etiqueta_color(1), u"vardel_error"_s);
    capturar(f, "amenaces_defender");

    const std::vector<std::pair<QString, QStringList>> filtres{
        {u"ACTIVES"_s, {u"CRÍTIC"_s}},
        {u"REVISAR"_s, {u"CRÍTIC"_s, u"REVISAR"_s}},
        {u"RESOLTES"_s, {u"RESOLT"_s, u"RESOLT"_s}},
        {u"TOTES"_s, {u"RESOLT"_s, u"CRÍTIC"_s, u"REVISAR"_s, u"RESOLT"_s}},
    };
    for (const auto& [filtre, criteris] : filtres) {
        f->control(0)->setCurrentText(filtre);
        EXPECT_EQ(columna(f, u"criteri"_s), criteris) << u8(filtre);
        EXPECT_EQ(targetes(), (QStringList{u"4"_s, u"1"_s, u"2"_s, u"2"_s}));
    }

    f->taula()->seleccionar_fila(0);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"HackTool:PowerShell/Mimikatz · RESOLT"_s);
    FinestraDetall* d = obrir_detall_de(*f);
    ASSERT_TRUE(d);
    const QString text = d->text()->toPlainText();
    EXPECT_TRUE(text.contains(
        u"ÚLTIM CANVI: 2025-02-08 22:00:06\nSEVERITY ID: 4\nCATEGORY ID: 6\nTHREAT STATUS ID: 4"_s))
        << u8(text);
    EXPECT_TRUE(text.contains(
        u"RECURSOS:\n• file:_C:\\Users\\Marta\\Desktop\\owncloud\\Tools\\VulnPortal\\.Invoke-"
        u"Mimikatz.ps1.~7ec\n• containerfile:_C:\\Users\\Marta\\Desktop\\owncloud\\Tools.zip"_s));
    d->close();

    // A PowerShell that answered nothing read no history: no count of none.
    ps.respondre(MARCA, acabat(0, ""));
    f->actualitzar();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_TRUE(f->etiqueta_estat()->text().contains(TEXT_POWERSHELL_SENSE_RESPOSTA))
        << u8(f->etiqueta_estat()->text());
    EXPECT_FALSE(targetes().contains(u"0"_s)) << u8(targetes().join(u" | "_s));

    // An empty history says so, also after a filter change; a failure says what failed.
    ps.respondre(MARCA, acabat(0, R"({"Detections":[],"ThreatError":null,"DetectionError":null})"));
    f->actualitzar();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    const QString buit = u"Lectura acabada · Defender no retorna cap detecció a l'historial local."_s;
    EXPECT_EQ(f->etiqueta_estat()->text(), buit);
    EXPECT_EQ(targetes(), (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s}));
    f->control(0)->setCurrentText(u"ACTIVES"_s);
    EXPECT_EQ(f->etiqueta_estat()->text(), buit);
    ps.respondre(MARCA, acabat(0, R"({"Detections":[],"DetectionError":"Access denied"})"));
    f->actualitzar();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), u"No s'ha pogut llegir res · Historial de deteccions: Access denied"_s);
    tancar_finestres();
}

}  // namespace
