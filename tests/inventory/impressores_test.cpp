#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "inventory/impressores.h"
#include "inventory/obridors.h"
#include "suport/dialegs.h"
#include "suport/powershell_fals.h"
#include "suport_controladors.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using namespace vardel::proves;

namespace {

const std::string MARCA = "Win32_Printer";

Impressora impressora(bool offline, long long estat, long long error) {
    Impressora p;
    p.work_offline = offline;
    p.status = estat;
    p.error_state = error;
    return p;
}

QStringList noms(const LecturaImpressores& l) {
    QStringList n;
    for (const Impressora& p : l.printers) n << p.name;
    return n;
}

}  // namespace

TEST(Impressores, LecturaDeWindowsAmbLaPredeterminadaPrimer) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"inventory/impressores.json");
    const LecturaImpressores l = llegir_impressores_windows();
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    // The default one first even when its name sorts last; the rest by name, case aside.
    EXPECT_EQ(noms(l), (QStringList{u"Zebra ZD421"_s, u"brother HL-L2350DW series"_s, u"Canon Sala"_s,
                                    u"HP LaserJet Pro M404"_s, u"Microsoft Print to PDF"_s,
                                    u"OneNote for Windows 10"_s}));
    const Impressora& zebra = l.printers[0];
    EXPECT_TRUE(zebra.default_);
    EXPECT_TRUE(zebra.shared);
    EXPECT_EQ(zebra.share_name, QStringLiteral("Zebra"));
    EXPECT_EQ(zebra.comment, QStringLiteral("Etiquetes d'enviament"));
    EXPECT_EQ(zebra.status_text, QStringLiteral("Imprimint"));
    EXPECT_EQ(zebra.error_text, QStringLiteral("Sense error"));
    EXPECT_EQ(zebra.criterion, QStringLiteral("BÉ"));
    EXPECT_EQ(l.printers[1].criterion, QStringLiteral("VIGILAR"));  // set to work offline
    const Impressora& canon = l.printers[2];
    EXPECT_TRUE(canon.network);
    EXPECT_FALSE(canon.local);
    EXPECT_EQ(canon.location, QStringLiteral("Sala d'estar"));
    EXPECT_EQ(canon.error_text, QStringLiteral("Fora de línia"));
    EXPECT_EQ(canon.criterion, QStringLiteral("VIGILAR"));
    EXPECT_EQ(l.printers[3].status_text, QStringLiteral("Fora de línia"));
    EXPECT_EQ(l.printers[3].criterion, QStringLiteral("VIGILAR"));
    EXPECT_EQ(l.printers[4].error_text, QStringLiteral("Cap incidència informada"));
    EXPECT_EQ(l.printers[4].criterion, QStringLiteral("BÉ"));
}

TEST(Impressores, FormesDeLaResposta) {
    struct Cas {
        const char* resposta;
        int impressores;
        QStringList errors;
    };
    const Cas casos[] = {
        // One printer: a lone object inside the reply.
        {R"({"Spooler":"Running","Error":null,"Printers":{"Name":"PDF"}})", 1, {}},
        {R"({"Spooler":"Running","Error":null,"Printers":[{"Name":"A"},7,"x",{"Name":"B"}]})", 2, {}},
        {R"({"Spooler":"Running","Error":null,"Printers":[]})", 0, {}},
        // Without the reply's rows there is no reading, never a printer made of what came.
        {R"({"Name":"PDF","PrinterStatus":3})",
         0,
         {QStringLiteral("Windows ha retornat un format d'impressores inesperat.")}},
        {R"([{"Name":"A"},{"Name":"B"}])",
         0,
         {QStringLiteral("Windows ha retornat un format d'impressores inesperat.")}},
        {R"({"Spooler":"Running","Error":null})",
         0,
         {QStringLiteral("Windows ha retornat un format d'impressores inesperat.")}},
        {"null", 0, {QStringLiteral("Windows ha retornat un format d'impressores inesperat.")}},
        {"12", 0, {QStringLiteral("Windows ha retornat un format d'impressores inesperat.")}},
        {R"({"Spooler":"Running","Error":null,"Printers":"x"})",
         0,
         {QStringLiteral("Windows ha retornat un format d'impressores inesperat.")}},
    };
    for (const Cas& c : casos) {
        LecturaImpressores l;
        _afegir_impressores(json::parse(c.resposta), l);
        EXPECT_EQ(static_cast<int>(l.printers.size()), c.impressores) << c.resposta;
        EXPECT_EQ(l.errors, c.errors) << c.resposta;
    }
    // A printer without codes: status 0 is unnamed, error state 0 is no incident; neither watches.
    LecturaImpressores l;
    _afegir_impressores(json::parse(R"({"Printers":{"Name":"X"}})"), l);
    EXPECT_EQ(l.printers[0].status_text, QStringLiteral("Estat 0"));
    EXPECT_EQ(l.printers[0].error_text, QStringLiteral("Cap incidència informada"));
    EXPECT_EQ(l.printers[0].criterion, QStringLiteral("BÉ"));
}

TEST(Impressores, LaCuaAturadaIElsErrorsNoSonZeroImpressores) {
    PowerShellFals ps;
    struct Cas {
        plataforma::ResultatProces resposta;
        QString error;
    };
    const Cas casos[] = {
        {acabat(0, fixture(u"inventory/impressores_cua_aturada.json")),
         QStringLiteral("El servei de cua d'impressió no respon")},
        {acabat(0, fixture(u"inventory/impressores_consulta_fallida.json")),
         QStringLiteral("Impressores: Generic failure")},
        {temps_esgotat(), QStringLiteral("La consulta ha superat el límit de 30 segons.")},
        {acabat(1, "", "Get-CimInstance : Access denied"), QStringLiteral("Get-CimInstance : Access denied")},
        {acabat(0, "{\"Printers\":["), QString()},
    };
    for (const Cas& c : casos) {
        ps.respondre(MARCA, c.resposta);
        const LecturaImpressores l = llegir_impressores_windows();
        ASSERT_EQ(l.errors.size(), 1);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(
                l.errors[0].startsWith(QStringLiteral("No s'ha pogut interpretar la resposta de Windows: ")));
        } else {
            EXPECT_EQ(l.errors[0], c.error);
        }
        EXPECT_TRUE(l.printers.empty());
    }
    ps.entorn.windows = false;
    EXPECT_EQ(llegir_impressores_windows().errors,
              QStringList{u"Aquesta funció només està disponible a Windows."_s});
}

TEST(Impressores, CriteriICodis) {
    struct Cas {
        bool offline;
        long long estat;
        long long error;
        const char* criteri;
    };
    const Cas casos[] = {
        {false, 3, 0, "BÉ"},      {false, 4, 2, "BÉ"},      {false, 3, 1, "BÉ"},
        {false, 3, 9, "VIGILAR"}, {false, 3, 3, "VIGILAR"}, {false, 6, 2, "VIGILAR"},
        {false, 7, 0, "VIGILAR"}, {true, 3, 2, "VIGILAR"},  {false, 0, 0, "BÉ"},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(_criteri_impressora_vardel(impressora(c.offline, c.estat, c.error)),
                  QString::fromUtf8(c.criteri))
            << c.offline << " " << c.estat << " " << c.error;
    }
    EXPECT_EQ(_printer_status_text(6), QStringLiteral("Impressió aturada"));
    EXPECT_EQ(_printer_status_text(12), QStringLiteral("Estat 12"));
    EXPECT_EQ(_printer_error_text(11), QStringLiteral("Safata de sortida plena"));
    EXPECT_EQ(_printer_error_text(12), QStringLiteral("Codi 12"));
    EXPECT_EQ(_printer_status_text(QStringLiteral(" 4 ")), QStringLiteral("Imprimint"));
    EXPECT_EQ(_printer_status_text(QStringLiteral("Idle")), QStringLiteral("Idle"));
    EXPECT_EQ(_printer_error_text(QStringLiteral("")), QStringLiteral("—"));
}

TEST(FinestraImpressores, TargetesTaulaIDetall) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"inventory/impressores.json");
    DialegsGuionats caixes;
    QWidget pare;
    obrir_impressores_windows(&pare);
    FinestraModul* f = finestra_modul_llegida(QStringLiteral("Impressores"));
    ASSERT_TRUE(f);
    EXPECT_TRUE(caixes.empty());
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · 6 impressora(es)."));
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("6"));
    EXPECT_EQ(f->targeta(1)->valor()->text(), QStringLiteral("Zebra ZD421"));
    EXPECT_EQ(f->targeta(1)->detall()->text(), QStringLiteral("USB002"));
    EXPECT_EQ(f->targeta(2)->valor()->text(), QStringLiteral("3"));
    EXPECT_EQ(f->targeta(3)->valor()->text(), QStringLiteral("1"));
    ASSERT_EQ(f->taula()->nombre_files(), 6);
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("pred")), QStringLiteral("SÍ"));
    EXPECT_EQ(f->taula()->valor(1, QStringLiteral("pred")), QStringLiteral("NO"));
    EXPECT_EQ(f->taula()->etiqueta_color(1), QStringLiteral("vardel_watch"));
    EXPECT_EQ(f->taula()->etiqueta_color(0), QString());
    EXPECT_EQ(f->taula()->valor(5, QStringLiteral("port")), QStringLiteral("nul:"));

    capturar(f, "impressores");
    f->taula()->seleccionar_fila(2);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), QStringLiteral("Canon Sala · Desconegut · Fora de línia"));
    f->boto_detall()->click();
    FinestraDetall* det = detall_obert(*f);
    ASSERT_TRUE(det);
    const QStringList linies = det->text()->toPlainText().split(u'\n');
    EXPECT_EQ(linies.value(0), QStringLiteral("CRITERI VARDEL: VIGILAR"));
    for (const char* l :
         {"XARXA: SÍ", "LOCAL: NO", "NOM COMPARTIT: —", "UBICACIÓ: Sala d'estar", "WORK OFFLINE: NO"})
        EXPECT_TRUE(linies.contains(QString::fromUtf8(l))) << l;
    EXPECT_EQ(linies.back(), QStringLiteral("Vardel no ha imprès, instal·lat ni modificat res."));
    capturar(det, "impressores_detall");

    // With the spooler stopped the window says so, and counts nothing.
    ps.respondre_fixture(MARCA, u"inventory/impressores_cua_aturada.json");
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(),
              QStringLiteral("No s'ha pogut llegir res · El servei de cua d'impressió no respon"));
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(f->taula()->nombre_files(), 0);

    // A PowerShell that answered nothing read nothing: no count, and the reason stays.
    ps.respondre(MARCA, acabat(0, ""));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_TRUE(f->etiqueta_estat()->text().contains(TEXT_POWERSHELL_SENSE_RESPOSTA))
        << f->etiqueta_estat()->text().toStdString();
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("—"));

    // No printer at all is a finished read of 0.
    ps.respondre(MARCA, acabat(0, R"({"Spooler":"Running","Error":null,"Printers":[]})"));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · 0 impressora(es)."));
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("0"));
    EXPECT_EQ(f->targeta(1)->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(f->targeta(1)->detall()->text(), QStringLiteral("cap predeterminada informada"));
    tancar_finestres();
}
