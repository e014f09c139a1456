#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "inventory/suport_controladors.h"
#include "netsec/escriptori_remot.h"
#include "netsec/obridors.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using namespace vardel::proves;

namespace {

const std::string MARCA = "Win32_TerminalServiceSetting";

struct Maquina {
    PowerShellFals ps;
    Maquina() {
        ps.respondre_fixture(MARCA, u"netsec/acces_remot.json");
        ps.respondre_eina("quser.exe", acabat(0, fixture(u"netsec/quser.txt")));
    }
    void fila(const char* text) { ps.respondre(MARCA, acabat(0, text)); }
};

}  // namespace

TEST(AccesRemot, CriteriPerRegles) {
    struct Cas {
        const char* json;
        const char* criteri;
    };
    const Cas casos[] = {
        // Not allowed: good whatever NLA, the service and the listener say.
        {R"({"AllowRDP":0,"ServiceStatus":"Running","NLA":false,"Listen3389":true})", "BÉ"},
        {R"({"AllowRDP":1,"NLA":true})", "INFORMATIU"},
        {R"({"AllowRDP":1,"NLA":false})", "VIGILAR"},
        {R"({"AllowRDP":2,"NLA":null})", "INFORMATIU"},
        {R"({"AllowRDP":null,"NLA":false,"Listen3389":true})", "INFO INCOMPLETA"},
        {R"({"AllowRDP":"x","NLA":true})", "INFO INCOMPLETA"},
    };
    for (const Cas& c : casos) {
        LecturaAccesRemot l;
        _afegir_acces_remot(*analitzar_json(c.json), l);
        EXPECT_EQ(_criteri_acces_remot_vardel(l).first, QString::fromUtf8(c.criteri)) << c.json;
    }
}

TEST(AccesRemot, LecturaSencera) {
    Maquina m;
    const LecturaAccesRemot l = llegir_acces_remot_windows();
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    EXPECT_EQ(l.allow_rdp, true);
    EXPECT_EQ(l.service_status, u"Running"_s);
    EXPECT_EQ(l.service_start, u"Manual"_s);
    EXPECT_EQ(l.nla, true);
    EXPECT_EQ(l.security_layer, u"2"_s);
    EXPECT_EQ(l.listen_3389, true);
    EXPECT_TRUE(l.sessions_raw.contains(u">marta"_s));
    EXPECT_EQ(l.criterion, u"INFORMATIU"_s);
    EXPECT_EQ(l.summary, u"Escriptori remot està habilitat; Vardel només ho mostra."_s);
    EXPECT_EQ(m.ps.crides("quser.exe"), 1);
}

TEST(AccesRemot, FalladesDeLesEines) {
    Maquina m;
    // quser's answer for no sessions comes with exit code 1: it is its text, not an error.
    m.ps.respondre_eina("quser.exe", acabat(1, "", "No User exists for *\r\n"));
    LecturaAccesRemot l = llegir_acces_remot_windows();
    EXPECT_EQ(l.sessions_raw, u"No User exists for *"_s);
    EXPECT_TRUE(l.errors.isEmpty());

    // PowerShell failing: an error, the fields at their start and nothing told.
    m.ps.respondre(MARCA, temps_esgotat());
    m.ps.respondre_eina("quser.exe", temps_esgotat());
    l = llegir_acces_remot_windows();
    EXPECT_EQ(l.errors, QStringList{u"La consulta ha superat el límit de 30 segons."_s});
    EXPECT_EQ(l.allow_rdp, std::nullopt);
    EXPECT_EQ(l.listen_3389, std::nullopt);
    EXPECT_EQ(l.criterion, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(l.sessions_raw, u"La consulta ha superat 8 segons."_s);

    // Another shape, or nothing printed, read nothing: an error, never a clean reading.
    m.fila("[1,2]");
    l = llegir_acces_remot_windows();
    EXPECT_EQ(l.errors, QStringList{u"Windows ha retornat un format d'accés remot inesperat."_s});
    EXPECT_EQ(l.allow_rdp, std::nullopt);
    m.ps.respondre(MARCA, acabat(0, ""));
    l = llegir_acces_remot_windows();
    EXPECT_EQ(l.errors, QStringList{TEXT_POWERSHELL_SENSE_RESPOSTA});

    m.ps.entorn.windows = false;
    const size_t abans = m.ps.processos.peticions.size();
    l = llegir_acces_remot_windows();
    EXPECT_EQ(l.errors, QStringList{u"Aquesta funció només està disponible a Windows."_s});
    EXPECT_TRUE(l.summary.isEmpty());
    EXPECT_EQ(m.ps.processos.peticions.size(), abans);
}

// The script cannot run here: what it prints for the listener when its query fails is read
// from its text. "NO" only when Windows answered that nothing listens; otherwise null, "—".
TEST(AccesRemot, ElListenerNomesEsNoSiLaConsultaHoDiu) {
    const QString& s = SCRIPT_ACCES_REMOT;
    EXPECT_TRUE(s.contains(u"$listen=$null"_s));
    EXPECT_FALSE(s.contains(u"$listen=$false;"_s) || s.contains(u"$listen=$false\n"_s));
    const qsizetype consulta = s.indexOf(u"Get-NetTCPConnection"_s);
    ASSERT_GE(consulta, 0);
    const QString linia = s.mid(consulta, s.indexOf(u'\n', consulta) - consulta);
    EXPECT_TRUE(linia.contains(u"-ErrorAction Stop"_s)) << linia.toStdString();
    EXPECT_TRUE(s.contains(u"-like 'CmdletizationQuery_NotFound*'){$listen=$false}"_s));

    LecturaAccesRemot l;
    _afegir_acces_remot(*analitzar_json(R"({"AllowRDP":0,"Listen3389":null})"), l);
    EXPECT_EQ(l.listen_3389, std::nullopt);
    EXPECT_TRUE(informe_acces_remot(l).split(u'\n').contains(u"PORT 3389 ESCOLTANT: —"_s));
}

TEST(FinestraAccesRemot, TargetesIInforme) {
    Maquina m;
    m.fila(R"({"AllowRDP":1,"ServiceStatus":"Stopped","ServiceStartType":"Manual","NLA":false,"SecurityLayer":"","MinEncryptionLevel":"2","Listen3389":false})");
    QWidget pare;
    obrir_acces_remot_windows(&pare);
    FinestraModul* f = finestra_modul_llegida(u"Accés remot"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"VIGILAR · Escriptori remot està habilitat però Windows no informa NLA activa."_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"SÍ"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"Stopped"_s);
    EXPECT_EQ(f->targeta(1)->detall()->text(), u"Inici: Manual"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"NO"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"NO"_s);
    auto* informe = f->findChild<QPlainTextEdit*>(u"informe"_s);
    ASSERT_TRUE(informe);
    const QStringList linies = informe->toPlainText().split(u'\n');
    EXPECT_EQ(linies.value(0), u"CRITERI VARDEL: VIGILAR"_s);
    EXPECT_TRUE(linies.contains(u"CAPA DE SEGURETAT: —"_s));
    EXPECT_TRUE(linies.contains(u"PORT 3389 ESCOLTANT: NO"_s));
    EXPECT_TRUE(linies.value(linies.indexOf(u"SESSIONS QUE QUSER INFORMA:"_s) + 1).startsWith(u"USERNAME"_s));
    EXPECT_EQ(linies.last(), u"Vardel no ha obert, tancat ni modificat l'accés remot."_s);
    capturar(f, "acces_remot");

    // The setting missing and quser not there: incomplete, "—", and no partial read for quser.
    m.fila(R"({"AllowRDP":null,"ServiceStatus":"","NLA":null,"Listen3389":true})");
    m.ps.respondre_eina("quser.exe", acabat(1, ""));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"INFO INCOMPLETA · Windows no ha informat si Escriptori remot està habilitat."_s);
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"—"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"—"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"—"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"ESCOLTANT"_s);
    EXPECT_TRUE(informe->toPlainText().contains(u"SESSIONS QUE QUSER INFORMA:\nLa consulta ha retornat el codi 1."_s));

    // Nothing read: the listener is unknown, not "NO".
    m.ps.respondre(MARCA, acabat(1, "", "Accés denegat"));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_TRUE(f->etiqueta_estat()->text().startsWith(u"Lectura parcial · "_s));
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"—"_s);
    EXPECT_TRUE(informe->toPlainText().split(u'\n').contains(u"PORT 3389 ESCOLTANT: —"_s));
    tancar_finestres();
}
