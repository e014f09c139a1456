#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "inventory/suport_controladors.h"
#include "netsec/exclusions_defender.h"
#include "netsec/obridors.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

namespace {

const std::string MARCA = "Get-MpPreference";

QStringList exclusions(const LecturaExclusionsDefender& l) {
    QStringList s;
    for (const ExclusioDefender& e : l.items) s << e.criterion + u'|' + e.type + u'|' + e.value;
    return s;
}

TEST(ExclusionsDefender, LlistesEnOrdreISenseBuits) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/exclusions.json");
    const LecturaExclusionsDefender l = llegir_exclusions_defender();
    EXPECT_TRUE(l.errors.isEmpty());
    EXPECT_FALSE(l.cal_administrador);
    EXPECT_EQ(exclusions(l), (QStringList{u"VIGILAR|Extensió|.iso"_s, u"VIGILAR|Procés|A.exe"_s,
                                          u"VIGILAR|Procés|b.exe"_s, u"VIGILAR|Ruta|C:\\Tools"_s}));
    EXPECT_EQ(l.realtime_disabled, false);
    EXPECT_EQ(l.cfa, u"0"_s);
    EXPECT_EQ(l.pua, u"1"_s);

    // A lone value is a list of one; a null setting stays unknown.
    const std::vector<std::pair<const char*, QStringList>> casos{
        {R"({"Ok":true,"Paths":" D:\\Jocs ","DisableRealtimeMonitoring":null})", {u"VIGILAR|Ruta|D:\\Jocs"_s}},
        {R"({"Ok":true,"Paths":null,"Processes":[null,""],"IPs":"10.0.0.5"})", {u"VIGILAR|IP|10.0.0.5"_s}},
    };
    for (const auto& [text, esperat] : casos) {
        const LecturaExclusionsDefender c = _exclusions_de_json(*analitzar_json(text));
        EXPECT_TRUE(c.errors.isEmpty());
        EXPECT_EQ(exclusions(c), esperat) << text;
        EXPECT_FALSE(c.realtime_disabled.has_value());
    }
}

TEST(ExclusionsDefender, SenseAdministradorNoEsCapExclusio) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/exclusions_sense_administrador.json");
    LecturaExclusionsDefender l = llegir_exclusions_defender();
    EXPECT_TRUE(l.errors.isEmpty());
    EXPECT_TRUE(l.items.empty());
    EXPECT_TRUE(l.cal_administrador);
    // The older platforms' wording.
    l = _exclusions_de_json(
        *analitzar_json(R"({"Ok":true,"Paths":["N/A: Must be and administrator to view exclusions"]})"));
    EXPECT_TRUE(l.items.empty());
    EXPECT_TRUE(l.cal_administrador);
}

TEST(ExclusionsDefender, Fallades) {
    PowerShellFals ps;
    const QString no_retornat = u"Microsoft Defender no ha retornat les preferències."_s;
    const std::vector<std::pair<plataforma::ResultatProces, QString>> casos{
        {acabat(0, R"({"Ok":false,"Paths":[],"Processes":[],"Extensions":[],"IPs":[],"DisableRealtimeMonitoring":null,"ControlledFolderAccess":"","PUAProtection":""})"),
         no_retornat},
        // The query's own failure, as the script prints it.
        {acabat(0, R"({"Ok":false,"Paths":[],"Processes":[],"Extensions":[],"IPs":[],"DisableRealtimeMonitoring":null,"ControlledFolderAccess":"","PUAProtection":"","Error":"The extrinsic Method could not be executed. "})"),
         u"Microsoft Defender no ha retornat les preferències: The extrinsic Method could not be executed."_s},
        {acabat(0, R"({"Paths":["C:\\x"]})"), no_retornat},
        {acabat(0, "[]"), no_retornat},
        {temps_esgotat(), u"La consulta ha superat el límit de 30 segons."_s},
    };
    for (const auto& [resposta, text] : casos) {
        ps.respondre(MARCA, resposta);
        const LecturaExclusionsDefender l = llegir_exclusions_defender();
        EXPECT_EQ(l.errors, QStringList{text});
        EXPECT_TRUE(l.items.empty());
    }
    ps.entorn.windows = false;
    EXPECT_EQ(llegir_exclusions_defender().errors, QStringList{u"Aquesta funció només està disponible a Windows."_s});
}

TEST(FinestraExclusionsDefender, TargetesLiniaIEstat) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/exclusions.json");
    QWidget pare;
    obrir_exclusions_defender(&pare);
    FinestraModul* f = finestra_modul_llegida(u"Exclusions Defender"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"VIGILAR · 4 exclusió(ns) configurada(es); cal comprovar que siguin conegudes."_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"4"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"1"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"2"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"1"_s);
    EXPECT_EQ(f->etiqueta_seleccio()->text(),
              u"Protecció temps real desactivada: NO · Accés controlat carpetes: 0 · PUA: 1"_s);
    ASSERT_EQ(f->taula()->nombre_files(), 4);
    EXPECT_EQ(f->taula()->valor(0, u"valor"_s), u".iso"_s);
    EXPECT_FALSE(f->taula()->etiqueta_color(0).isEmpty());
    EXPECT_FALSE(f->boto_detall()->isVisible());
    capturar(f, "exclusions_defender");

    const std::vector<std::tuple<plataforma::ResultatProces, QString, QString, QString>> casos{
        {acabat(0, R"({"Ok":true,"Paths":[],"DisableRealtimeMonitoring":true,"ControlledFolderAccess":"1","PUAProtection":"0"})"),
         u"BÉ · No s'han trobat exclusions configurades."_s, u"0"_s, u"cap exclusió configurada"_s},
        {acabat(0, fixture(u"netsec/exclusions_sense_administrador.json")),
         u"INFO INCOMPLETA · cal administrador: Windows només mostra les exclusions a un administrador."_s, u"—"_s,
         u"cal administrador"_s},
        // A failed reading counts nothing: not "no exclusions".
        {temps_esgotat(), u"No s'ha pogut llegir res · La consulta ha superat el límit de 30 segons."_s, u"—"_s,
         u"lectura no disponible"_s},
    };
    for (const auto& [resposta, estat, valor, detall] : casos) {
        ps.respondre(MARCA, resposta);
        f->boto_actualitzar()->click();
        ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
        EXPECT_EQ(f->etiqueta_estat()->text(), estat);
        EXPECT_EQ(f->targeta(0)->valor()->text(), valor);
        EXPECT_EQ(f->targeta(0)->detall()->text(), detall);
        EXPECT_EQ(f->taula()->nombre_files(), 0);
    }
    EXPECT_EQ(f->etiqueta_seleccio()->text(),
              u"Protecció temps real desactivada: — · Accés controlat carpetes: — · PUA: —"_s);
    ps.respondre(MARCA, acabat(0, R"({"Ok":true,"DisableRealtimeMonitoring":true})"));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_TRUE(f->etiqueta_seleccio()->text().startsWith(u"Protecció temps real desactivada: SÍ"_s));
    tancar_finestres();
}

}  // namespace
