#include <gtest/gtest.h>

#include "health/actualitzacions_vista.h"
#include "suport_salut.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

EntradaHistorialActualitzacio entrada(const char* data, long long resultat, long long operacio = 1) {
    EntradaHistorialActualitzacio e;
    e.date_raw = QString::fromUtf8(data);
    e.date = _parse_iso_datetime(e.date_raw);
    e.result_code = resultat;
    e.operation = operacio;
    e.title = e.date_raw;
    return e;
}

OperacioPendent operacio(const char* origen, const char* desti, bool reemplacar = false) {
    const std::optional<QString> d = desti ? std::optional<QString>(QString::fromUtf8(desti)) : std::nullopt;
    OperacioPendent op = _classificar_pending_pair(QString::fromUtf8(origen), d);
    op.replace_existing = reemplacar;
    return op;
}

}  // namespace

// The agent's UTC times shown in a zone the test fixes, summer and winter alike.
TEST(ActualitzacionsVista, HoraUtcEnHoraLocalDUnaZonaConeguda) {
    RellotgeFix rellotge;
    SubstitucioRellotge s(rellotge);
    const std::pair<const char*, const char*> casos[] = {
        {"2026-07-15T08:30:00.0000000Z", "2026-07-15 10:30:00"},  // CEST, +2
        {"2026-12-10T23:30:00.9999999Z", "2026-12-11 00:30:00"},  // CET, +1, over midnight
        {"2026-03-29T00:59:59Z", "2026-03-29 01:59:59"},          // just before the change
        {"2026-03-29T01:00:00Z", "2026-03-29 03:00:00"},          // just after it
        {"2026-12-10T09:00:00-05:00", "2026-12-10 15:00:00"},     // any other offset
        {"2026-12-10T09:00:00", "2026-12-10 09:00:00"},           // no offset: already local
    };
    for (const auto& [text, local] : casos) {
        EXPECT_EQ(text_data_actualitzacio(entrada(text, 2)), QString::fromUtf8(local)) << text;
    }
    rellotge.zona_fixa = QTimeZone(QByteArrayLiteral("America/New_York"));
    EXPECT_EQ(text_data_actualitzacio(entrada("2026-07-15T08:30:00Z", 2)),
              QStringLiteral("2026-07-15 04:30:00"));
    EXPECT_EQ(text_data_actualitzacio(entrada("data estranya", 2)), QStringLiteral("data estranya"));
    EXPECT_EQ(text_data_actualitzacio(entrada("", 2)), QStringLiteral("—"));
}

TEST(ActualitzacionsVista, PeriodesFiltresIOrdre) {
    RellotgeFix rellotge(QStringLiteral("2026-12-15T12:00:00+01:00"));
    SubstitucioRellotge s(rellotge);
    const std::vector<EntradaHistorialActualitzacio> e = {
        entrada("2026-09-06T10:00:00Z", 2),  // 0: 100 days ago
        entrada("2026-12-14T07:45:10Z", 4),  // 1
        entrada("", 5, 2),                   // 2: no date
        entrada("2026-12-14T09:00:00", 3),   // 3: local, after 1
        entrada("2026-09-16T11:00:00Z", 1),  // 4: exactly 90 days ago
        entrada("2026-12-14T07:45:10Z", 0),  // 5: same moment as 1
    };
    const auto vistes = [&](const char* periode, const char* filtre) {
        return entrades_visibles(e, QString::fromUtf8(periode), QString::fromUtf8(filtre));
    };
    EXPECT_EQ(vistes("90 dies", "TOTS"), (std::vector<int>{3, 1, 5, 4}));
    EXPECT_EQ(vistes("365 dies", "TOTS"), (std::vector<int>{3, 1, 5, 4, 0}));
    EXPECT_EQ(vistes("TOT", "TOTS"), (std::vector<int>{3, 1, 5, 4, 0, 2}));
    EXPECT_EQ(vistes("7 dies", "TOTS"), (std::vector<int>{3, 1, 5}));
    EXPECT_EQ(vistes("TOT", "AMB AVÍS"), (std::vector<int>{3, 5, 4}));
    EXPECT_EQ(vistes("TOT", "FALLADES"), (std::vector<int>{1}));
    EXPECT_EQ(vistes("30 dies", "CORRECTES"), (std::vector<int>{}));
    EXPECT_EQ(vistes("TOT", "CANCEL·LADES"), (std::vector<int>{2}));
    EXPECT_EQ(vistes("TOT", "DESINSTAL·LACIÓ"), (std::vector<int>{2}));
    EXPECT_EQ(vistes("TOT", "INSTAL·LACIÓ"), (std::vector<int>{3, 1, 5, 4, 0}));
}

TEST(ActualitzacionsVista, TargetaDeReiniciPendent) {
    EstatReiniciPendent estat;
    EXPECT_EQ(targeta_reinici_pendent(estat),
              std::make_pair(QStringLiteral("?"),
                             QStringLiteral("lectura incompleta · Vardel no afirma que estigui bé")));
    estat.pending = false;
    EXPECT_EQ(targeta_reinici_pendent(estat),
              std::make_pair(QStringLiteral("NO"), QStringLiteral("cap indicador local detectat")));
    estat.pending = true;
    estat.signals = {QString::fromUtf16(SENYAL_PENDING_FILE_RENAME)};
    estat.pending_file_operations = {operacio("\\??\\C:\\a.dll", ""), operacio("\\??\\C:\\b.dll", ""),
                                     operacio("\\??\\C:\\c.dll", "")};
    EXPECT_EQ(targeta_reinici_pendent(estat).second,
              QStringLiteral("PendingFileRenameOperations · 3 operació(ns)"));
    estat.pending_file_operations.clear();
    EXPECT_EQ(targeta_reinici_pendent(estat).second,
              QStringLiteral("Session Manager: PendingFileRenameOperations"));
    estat.signals = {QString::fromUtf16(SENYAL_CBS_REBOOT_PENDING),
                     QString::fromUtf16(SENYAL_WU_REBOOT_REQUIRED)};
    EXPECT_EQ(targeta_reinici_pendent(estat),
              std::make_pair(QStringLiteral("SÍ"), QStringLiteral("2 indicadors detectats")));
}

TEST(ActualitzacionsVista, TextDeLaVistaSegonsLEstat) {
    EstatReiniciPendent no;
    no.pending = false;
    no.read_complete = true;
    const QString text_no = text_vista_reinici_pendent(no);
    EXPECT_EQ(subtitol_vista_reinici_pendent(no),
              QStringLiteral("Vardel no detecta cap indicador local de reinici pendent."));
    EXPECT_TRUE(text_no.startsWith(
        QStringLiteral("No s'ha detectat cap indicador local de reinici pendent.\n\nIMPORTANT:")));
    EXPECT_FALSE(text_no.contains(QStringLiteral("OPERACIONS PENDENTS")));
    EXPECT_TRUE(text_no.endsWith(
        QStringLiteral("COM ARREGLAR-HO:\nNo hi ha cap reinici pendent confirmat; no cal fer res.")));

    EstatReiniciPendent incomplet;
    incomplet.read_errors = {QStringLiteral("RebootPending: Accés denegat (codi 5)"),
                             QStringLiteral("PendingFileRenameOperations: Accés denegat (codi 5)")};
    const QString text_inc = text_vista_reinici_pendent(incomplet);
    EXPECT_TRUE(subtitol_vista_reinici_pendent(incomplet).startsWith(QStringLiteral("LECTURA INCOMPLETA")));
    EXPECT_TRUE(text_inc.contains(
        QStringLiteral("«tot bé».\n\n• LECTURA: RebootPending: Accés denegat (codi 5)\n• "
                       "LECTURA: PendingFileRenameOperations: Accés denegat (codi 5)\n\nIMPORTANT:")));
    EXPECT_TRUE(text_inc.endsWith(QStringLiteral("revisa si Windows mostra alguna acció pendent.")));

    EstatReiniciPendent si;
    si.pending = true;
    si.signals = {QString::fromUtf16(SENYAL_CBS_REBOOT_PENDING),
                  QString::fromUtf16(SENYAL_PENDING_FILE_RENAME)};
    si.pending_file_operations = {operacio("*1\\??\\C:\\Windows\\System32\\gamingservicesproxy_e.dll.0", ""),
                                  operacio("\\??\\C:\\x.new", "!\\??\\C:\\x.dll", true), operacio("", "")};
    const QString text_si = text_vista_reinici_pendent(si);
    EXPECT_EQ(subtitol_vista_reinici_pendent(si),
              QStringLiteral("Windows mostra 2 indicador(s) de reinici pendent."));
    EXPECT_TRUE(text_si.startsWith(
        QStringLiteral("1. INDICADOR:\nComponent Based Servicing: RebootPending\n\nQUÈ VOL DIR:\n"
                       "Windows té una operació de manteniment de components pendent de "
                       "completar amb un reinici.\n\n") +
        QString(60, u'-') + QStringLiteral("\n\n2. INDICADOR:")));
    EXPECT_TRUE(text_si.contains(
        QStringLiteral("Total: 3\n\n1. Eliminar en reiniciar\n   ORIGEN: "
                       "C:\\Windows\\System32\\gamingservicesproxy_e.dll.0\n   DESTÍ:  —\n\n")));
    EXPECT_TRUE(text_si.contains(
        QStringLiteral("   DESTÍ:  C:\\x.dll\n   NOTA: Windows marca el destí per reemplaçar l'existent.")));
    EXPECT_TRUE(text_si.contains(QStringLiteral("5. Si continua pendent, utilitza «Investigar fitxer».")));
    EXPECT_EQ(operacions_investigables(si).size(), 2u);

    EstatReiniciPendent sense_parelles;
    sense_parelles.pending = true;
    sense_parelles.signals = {QString::fromUtf16(SENYAL_PENDING_FILE_RENAME)};
    EXPECT_TRUE(text_vista_reinici_pendent(sense_parelles)
                    .contains(QStringLiteral(
                        "OPERACIONS PENDENTS:\nWindows marca PendingFileRenameOperations, però")));
    EXPECT_TRUE(operacions_investigables(sense_parelles).empty());

    EXPECT_TRUE(explicar_senyal_reinici(QStringLiteral("Altre: X"))
                    .startsWith(QStringLiteral("Windows informa d'un")));
    EXPECT_TRUE(explicar_senyal_reinici(QString::fromUtf16(SENYAL_WU_REBOOT_REQUIRED))
                    .startsWith(QStringLiteral("Windows Update ha deixat marcada")));
}

TEST(ActualitzacionsVista, InformeDeLaInvestigacio) {
    InvestigacioFitxerPendent inv;
    inv.path = QStringLiteral("C:\\Windows\\System32\\old.dll");
    inv.criterion = QStringLiteral("VIGILAR");
    inv.summary = QStringLiteral("Conclusió.");
    inv.metadata.error = QStringLiteral("La consulta de metadades ha trigat massa.");
    inv.metadata.services = {{QStringLiteral("Svc"), QString(), QStringLiteral("Running"),
                              QStringLiteral("Auto"), QStringLiteral("C:\\svc.exe"), 0}};
    ProcesAmbModul p;
    p.pid = 1460;
    p.name = QStringLiteral("svchost.exe");
    inv.processes = {p};
    const QString text = informe_investigacio_fitxer(inv);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("CRITERI VARDEL: VIGILAR\n\nRUTA: C:\\Windows\\System32\\old.dll\n"
                                       "EXISTEIX ARA: NO\nMIDA: —\nMODIFICAT: —\n\nMETADADES DEL FITXER:")));
    EXPECT_TRUE(text.contains(QStringLiteral("SHA-256:\n—\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("• svchost.exe · PID 1460 · mòdul carregat (TASKLIST /M)")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("• Svc (Svc)\n  Estat: Running · Inici: Auto · PID: 0\n  Ruta: C:\\svc.exe")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("\n\nAVÍS DE METADADES: La consulta de metadades ha trigat massa.\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("NO ha esborrat PendingFileRenameOperations.")));

    inv.exists = true;
    inv.size = 1536;
    inv.hash_error = QStringLiteral("Accés denegat");
    inv.modified = QDateTime(QDate(2026, 12, 1), QTime(8, 5, 9));
    inv.processes.clear();
    inv.metadata.services.clear();
    inv.metadata.error.clear();
    const QString text2 = informe_investigacio_fitxer(inv);
    EXPECT_TRUE(
        text2.contains(QStringLiteral("EXISTEIX ARA: SÍ\nMIDA: 1.5 KB\nMODIFICAT: 2026-12-01 08:05:09\n")));
    EXPECT_TRUE(text2.contains(QStringLiteral("SHA-256:\nNo calculat: Accés denegat\n")));
    EXPECT_TRUE(text2.contains(
        QStringLiteral("Cap procés detectat amb aquest mòdul carregat en la comprovació ràpida.")));
    EXPECT_TRUE(text2.contains(QStringLiteral("Cap servei relacionat trobat pel criteri de nom/ruta.")));
    EXPECT_FALSE(text2.contains(QStringLiteral("AVÍS DE METADADES")));

    inv.not_opened = QStringLiteral("La ruta és d'una carpeta compartida.");
    EXPECT_TRUE(informe_investigacio_fitxer(inv).contains(
        QStringLiteral("EXISTEIX ARA: — (no comprovat)\nNO OBERT: La ruta és d'una carpeta compartida.\n")));
}
