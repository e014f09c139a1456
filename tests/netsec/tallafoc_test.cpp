#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "comu/finestra_modul.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "comu/valors.h"
#include "netsec/obridors.h"
#include "netsec/tallafoc.h"
#include "suport/espera.h"
#include "suport_netsec.h"
#include "suport/powershell_fals.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

// `n` rules in the script's wrapper, as Windows prints them.
std::string regles(int n, bool limit) {
    std::string s = "{\"Rules\":[";
    for (int i = 0; i < n; ++i) {
        if (i > 0) s += ',';
        s += "{\"DisplayName\":\"Regla " + std::to_string(i) + "\",\"DisplayGroup\":\"\",\"Enabled\":\"" +
             (i % 2 == 0 ? "True" : "False") + "\",\"Direction\":\"Inbound\",\"Action\":\"" +
             (i % 3 == 0 ? "Block" : "Allow") +
             "\",\"Profile\":\"Any\",\"PrimaryStatus\":\"OK\",\"Description\":\"\"}";
    }
    return s + "],\"Error\":null,\"LimitReached\":" + (limit ? "true" : "false") + "}";
}

TEST(Tallafoc, FuncionsDeValor) {
    struct Cas {
        QString text;
        bool activa;
    };
    for (const Cas& c : {Cas{u"True"_s, true}, Cas{u" true "_s, true}, Cas{u"1"_s, true}, Cas{u"Sí"_s, true},
                         Cas{u"yes"_s, true}, Cas{u"si"_s, true}, Cas{u"False"_s, false}, Cas{u""_s, false},
                         Cas{u"2"_s, false}, Cas{u"Enabled"_s, false}}) {
        EXPECT_EQ(_firewall_rule_enabled(c.text), c.activa) << c.text.toStdString();
    }
    const std::pair<QString, QString> direccions[] = {{u"Inbound"_s, u"Entrada"_s},
                                                      {u" Outbound "_s, u"Sortida"_s},
                                                      {u"inbound"_s, u"inbound"_s},
                                                      {u"Both"_s, u"Both"_s},
                                                      {u"  "_s, u"—"_s}};
    for (const auto& [text, esperat] : direccions) EXPECT_EQ(_firewall_direction_cat(text), esperat);
    const std::pair<QString, QString> accions[] = {{u"Allow"_s, u"Permetre"_s},
                                                   {u" Block "_s, u"Bloquejar"_s},
                                                   {u"allow"_s, u"allow"_s},
                                                   {u"NotConfigured"_s, u"Per defecte de Windows"_s},
                                                   {u""_s, u"—"_s}};
    for (const auto& [text, esperat] : accions) EXPECT_EQ(_format_firewall_action(text), esperat);
}

TEST(Tallafoc, ReglesOrdenadesIJutjades) {
    proves::PowerShellFals ps;
    ps.respondre_fixture(u8(SCRIPT_REGLES_TALLAFOC), u"netsec/regles_tallafoc.json");
    const LecturaReglesTallafoc l = llegir_regles_tallafoc_windows();
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    EXPECT_FALSE(l.limit_reached);
    QStringList noms;
    QStringList criteris;
    for (const ReglaTallafoc& r : l.rules) {
        noms << r.name;
        criteris << r.criterion;
    }
    EXPECT_EQ(noms, (QStringList{u"Accés remot (TCP-In)"_s, u"AllJoyn Router (TCP-In)"_s,
                                 u"Delivery Optimization (TCP-In)"_s, u"Bloqueig telemetria"_s,
                                 u"Core Networking - DNS (UDP-Out)"_s, u"regla estranya"_s,
                                 u"antic servidor web"_s, u"app de proves"_s}));
    EXPECT_EQ(criteris, (QStringList{u"INFORMATIU"_s, u"BÉ"_s, u"BÉ"_s, u"INFORMATIU"_s, u"BÉ"_s,
                                     u"INFORMATIU"_s, u"INFORMATIU"_s, u"INFORMATIU"_s}));
    EXPECT_EQ(l.rules[7].group, QString());
    EXPECT_EQ(l.rules[7].status, u"Error"_s);
    EXPECT_EQ(l.rules[4].profile, u"Any"_s);
}

TEST(Tallafoc, FormesFalladesILimit) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        std::size_t regles;
        bool limit;
        QStringList errors;
    };
    const Cas casos[] = {
        {"una sola", proves::acabat(0, proves::fixture(u"netsec/regla_tallafoc_sola.json")), 1, false, {}},
        {"cap", proves::acabat(0, R"({"Rules":[],"Error":null,"LimitReached":false})"), 0, false, {}},
        {"sense resposta", proves::acabat(0, ""), 0, false, {TEXT_POWERSHELL_SENSE_RESPOSTA}},
        {"consulta fallada dins l'script",
         proves::acabat(0, proves::fixture(u"netsec/regles_tallafoc_error.json")),
         1,
         false,
         {u"No s'han pogut llegir les regles del tallafoc (Access is denied.)"_s}},
        {"forma inesperada",
         proves::acabat(0, "42"),
         0,
         false,
         {u"Format de regles del tallafoc inesperat."_s}},
        {"temps esgotat",
         proves::temps_esgotat(),
         0,
         false,
         {u"La consulta ha superat el límit de 35 segons."_s}},
        {"no arrenca",
         proves::no_iniciat("Accés denegat."),
         0,
         false,
         {u"No s'ha pogut iniciar powershell.exe: Accés denegat."_s}},
        {"just al límit", proves::acabat(0, regles(2500, false)), 2500, false, {}},
        {"més regles que el límit", proves::acabat(0, regles(2500, true)), 2500, true, {}},
        {"un script que en dona més", proves::acabat(0, regles(2600, false)), 2500, true, {}},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        proves::PowerShellFals ps;
        ps.respondre(u8(SCRIPT_REGLES_TALLAFOC), cas.resposta);
        const LecturaReglesTallafoc l = llegir_regles_tallafoc_windows();
        EXPECT_EQ(l.rules.size(), cas.regles);
        EXPECT_EQ(l.limit_reached, cas.limit);
        EXPECT_EQ(l.errors, cas.errors);
    }
    proves::PowerShellFals ps;
    ps.entorn.windows = false;
    const LecturaReglesTallafoc l = llegir_regles_tallafoc_windows();
    EXPECT_EQ(l.errors, QStringList{u"Aquesta funció només està disponible a Windows."_s});
    EXPECT_TRUE(ps.scripts().empty());
}

TEST(Tallafoc, FinestraFiltraIAlLimitNoDonaTotals) {
    proves::PowerShellFals ps;
    ps.respondre_fixture(u8(SCRIPT_REGLES_TALLAFOC), u"netsec/regles_tallafoc.json");
    QWidget pare;
    obrir_regles_tallafoc(&pare);
    QPointer<FinestraModul> f = proves::finestra_modul_oberta(u"Regles tallafoc"_s);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    const QStringList valors{u"8"_s, u"5"_s, u"3"_s, u"2"_s};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), valors[i]) << i;
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · 8 regla(es)."_s);
    EXPECT_EQ(f->taula()->nombre_files(), 5);
    EXPECT_EQ(f->etiqueta_controls()->text(),
              u"5 mostrades de 8 · una regla de bloqueig és una protecció, no una avaria."_s);
    EXPECT_EQ(f->taula()->valor(0, u"accio"_s), u"Bloquejar"_s);
    EXPECT_EQ(f->taula()->valor(0, u"direccio"_s), u"Entrada"_s);
    EXPECT_EQ(f->taula()->valor(0, u"activa"_s), u"SÍ"_s);
    EXPECT_EQ(f->taula()->etiqueta_color(0), u"vardel_note"_s);
    EXPECT_EQ(f->taula()->etiqueta_color(1), QString());

    const std::pair<QString, int> filtres[] = {{u"TOTES"_s, 8},     {u"ENTRADA"_s, 4},
                                               {u"SORTIDA"_s, 3},   {u"PERMETRE"_s, 4},
                                               {u"BLOQUEJAR"_s, 3}, {u"DESACTIVADES"_s, 3}};
    for (const auto& [filtre, n] : filtres) {
        f->control(0)->setCurrentText(filtre);
        EXPECT_EQ(f->taula()->nombre_files(), n) << filtre.toStdString();
    }
    f->control(0)->setCurrentText(u"TOTES"_s);
    EXPECT_EQ(f->taula()->valor(5, u"direccio"_s), u"—"_s);
    EXPECT_EQ(f->taula()->valor(5, u"accio"_s), u"Per defecte de Windows"_s);
    EXPECT_EQ(f->taula()->valor(7, u"grup"_s), u"—"_s);
    f->taula()->seleccionar_fila(3);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"Bloqueig telemetria · Sortida · Bloquejar"_s);
    FinestraDetall* detall = proves::obrir_detall_de(*f);
    ASSERT_NE(detall, nullptr);
    EXPECT_EQ(detall->windowTitle(), u"Vardel - Detall regla tallafoc"_s);
    EXPECT_EQ(
        detall->text()->toPlainText(),
        u"CRITERI VARDEL: INFORMATIU\n\nNOM: Bloqueig telemetria\nGRUP: —\nACTIVA: SÍ\nDIRECCIÓ: Sortida\n"
        u"ACCIÓ: Bloquejar\nPERFIL: Private, Public\nESTAT: OK\n\nDESCRIPCIÓ: —\n\nVardel no ha canviat cap "
        u"regla del tallafoc."_s);

    // Beyond the limit no count passes for the number of rules.
    ps.respondre(u8(SCRIPT_REGLES_TALLAFOC), proves::acabat(0, regles(2500, true)));
    f->actualitzar();
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    const QStringList al_limit{u"2500+ (límit)"_s, u"1250+ (límit)"_s, u"833+ (límit)"_s, u"417+ (límit)"_s};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), al_limit[i]) << i;
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · 2500+ (límit) regla(es)."_s);
    EXPECT_EQ(f->etiqueta_controls()->text(),
              u"2500 mostrades de 2500+ (límit) · una regla de bloqueig és una protecció, no una avaria."_s);
    delete f.data();
    proves::esperar_treballs();
}

}  // namespace
}  // namespace vardel
