#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>

#include "comu/finestra_modul.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "inventory/obridors.h"
#include "inventory/tasques_programades.h"
#include "suport/espera.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

const TascaProgramada* per_nom(const LecturaTasquesProgramades& l, const QString& nom, const QString& ruta = {}) {
    for (const auto& t : l.tasks) {
        if (t.name == nom && (ruta.isEmpty() || t.path == ruta)) return &t;
    }
    return nullptr;
}

}  // namespace

TEST(TasquesProgramades, CriterisResultatsIOrdreDeLaLectura) {
    PowerShellFals ps;
    ps.respondre_fixture("Get-ScheduledTask", u"inventory/tasques.json");
    const LecturaTasquesProgramades l = llegir_tasques_programades_windows();
    ASSERT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    ASSERT_EQ(l.tasks.size(), 9u);
    // Sorted by folder, then name, without regard to case.
    EXPECT_EQ(l.tasks.front().path, QStringLiteral("\\"));
    EXPECT_EQ(l.tasks[1].path, QStringLiteral("\\MICROSOFT\\Windows\\Servicing\\"));
    EXPECT_EQ(l.tasks[2].path, QStringLiteral("\\Microsoft\\Windows\\WindowsUpdate\\"));

    struct Cas {
        QString nom;
        QString criteri;
        QString resultat;
        bool microsoft;
    };
    const std::vector<Cas> casos = {
        {QStringLiteral("Scheduled Start"), QStringLiteral("BÉ"), QStringLiteral("Correcte"), true},
        {QStringLiteral("Updater"), QStringLiteral("INFO INCOMPLETA"), QStringLiteral("—"), false},
        {QStringLiteral("OldBackup"), QStringLiteral("DESACTIVADA"), QStringLiteral("Desactivada"), false},
        {QString(), QStringLiteral("INFO INCOMPLETA"), QStringLiteral("Correcte"), false},
        {QStringLiteral("Refresh"), QStringLiteral("BÉ"), QStringLiteral("La tasca està desactivada"), false},
        {QStringLiteral("SentriKat Agent"), QStringLiteral("BÉ"), QStringLiteral("Encara no s'ha executat"), false},
        {QStringLiteral("Cleanup"), QStringLiteral("BÉ"), QStringLiteral("En execució"), true},
        {QStringLiteral("Starter"), QStringLiteral("BÉ"), QStringLiteral("Ja hi ha una instància en execució"), false},
        {QStringLiteral("Codi"), QStringLiteral("BÉ"), QStringLiteral("Codi 0x00000001"), false},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom.toStdString());
        const TascaProgramada* t = per_nom(l, c.nom);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->criterion, c.criteri);
        EXPECT_EQ(_resultat_tasca_vardel(t->last_result), c.resultat);
        EXPECT_EQ(t->microsoft, c.microsoft);
    }
    // A task that never ran shows no last run, never the scheduler's 1999 placeholder.
    const TascaProgramada* mai = per_nom(l, QStringLiteral("SentriKat Agent"));
    EXPECT_FALSE(mai->last.has_value());
    EXPECT_EQ(text_moment_tasca(mai->last), QStringLiteral("—"));
    EXPECT_TRUE(mai->next.has_value());
    EXPECT_NE(text_moment_tasca(per_nom(l, QStringLiteral("Refresh"))->last), QStringLiteral("—"));
    EXPECT_EQ(per_nom(l, QStringLiteral("Cleanup"))->action,
              QStringLiteral("%windir%\\system32\\cleanmgr.exe /autoclean | COM {47F9C4B0-6B2E-4AAE-8F5D-4AE1D9E4A7F1}"));
    EXPECT_EQ(ruta_completa_tasca(*per_nom(l, QStringLiteral("Refresh"))), QStringLiteral("\\Proveidor\\Refresh"));

    EXPECT_EQ(_estat_tasca_cat(QStringLiteral("Running")), QStringLiteral("En marxa"));
    EXPECT_EQ(_estat_tasca_cat(QStringLiteral("running")), QStringLiteral("running"));
    EXPECT_EQ(_estat_tasca_cat(QStringLiteral("Starting")), QStringLiteral("Starting"));
    EXPECT_EQ(_estat_tasca_cat(QString()), QStringLiteral("—"));
    EXPECT_EQ(_resultat_tasca_vardel(267011), QStringLiteral("Encara no s'ha executat"));
    EXPECT_EQ(_resultat_tasca_vardel(std::nullopt), QStringLiteral("—"));
}

TEST(TasquesProgramades, CadaFallaEsUnErrorIMaiUnaLlistaBuida) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        QString error;  // empty: no error and no task
    };
    const std::vector<Cas> casos = {
        {"servei aturat", acabat(0, fixture(u"inventory/tasques_servei_aturat.json")),
         QStringLiteral(
             "Get-ScheduledTask: The service cannot be started, either because it is disabled or because "
             "it has no enabled devices associated with it.")},
        {"sense resposta", acabat(0, ""), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {"llista buida", acabat(0, R"({"Tasks":[],"Error":null})"), QString()},
        {"forma inesperada", acabat(0, "42"), QStringLiteral("Format de tasques inesperat.")},
        {"codi de sortida", acabat(1, "", "Access is denied."), QStringLiteral("Access is denied.")},
        {"temps esgotat", temps_esgotat(), QStringLiteral("La consulta ha superat el límit de 50 segons.")},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        PowerShellFals ps;
        ps.respondre("Get-ScheduledTask", c.resposta);
        const LecturaTasquesProgramades l = llegir_tasques_programades_windows();
        EXPECT_TRUE(l.tasks.empty());
        if (c.error.isEmpty()) {
            EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
        } else {
            EXPECT_EQ(l.errors, QStringList{c.error});
        }
    }
}

TEST(TasquesProgramades, FinestraComptaFiltraIDiuQuantesMostra) {
    PowerShellFals ps;
    ps.respondre_fixture("Get-ScheduledTask", u"inventory/tasques.json");
    QWidget pare;
    obrir_tasques_programades_windows(&pare);
    auto* f = pare.findChild<FinestraModul*>();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · 9 tasca(es)."));
    const QStringList valors = {QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7"),
                                QStringLiteral("2")};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), valors[i]) << i;
    EXPECT_EQ(f->etiqueta_controls()->text(),
              QStringLiteral("9 mostrades de 9 · desactivada no vol dir avariada."));
    f->control(0)->setCurrentText(QStringLiteral("EN MARXA"));
    ASSERT_EQ(f->taula()->files_visibles(), 1);
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("nom")), QStringLiteral("Cleanup"));
    EXPECT_EQ(f->etiqueta_controls()->text(),
              QStringLiteral("1 mostrades de 9 · desactivada no vol dir avariada."));
    f->control(0)->setCurrentText(QStringLiteral("DE TERCERS"));
    EXPECT_EQ(f->taula()->files_visibles(), 7);
    EXPECT_EQ(ps.crides("Get-ScheduledTask"), 1);
    f->close();
    esperar_treballs();
}
