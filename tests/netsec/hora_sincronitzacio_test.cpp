#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "comu/rellotge.h"
#include "inventory/suport_controladors.h"
#include "netsec/eina_per_argument.h"
#include "netsec/hora_sincronitzacio.h"
#include "netsec/obridors.h"
#include "suport/dialegs.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using namespace vardel::proves;

namespace {

const std::string MARCA = "W32Time";

struct Maquina {
    PowerShellFals ps;
    EinaPerArgument eines{ps};
    Maquina() {
        ps.respondre(MARCA, acabat(0, R"({"TimeZoneId":"Romance Standard Time","TimeZoneName":"(UTC+01:00) Brussels, Copenhagen, Madrid, Paris","BaseUtcOffset":"01:00:00","ServiceStatus":"Running","ServiceStartType":"Automatic"})"));
        consulta("/source", acabat(0, fixture(u"netsec/w32tm_source_en.txt")));
        consulta("/status", acabat(0, fixture(u"netsec/w32tm_status_en.txt")));
        consulta("/configuration", acabat(0, fixture(u"netsec/w32tm_configuration_en.txt")));
        consulta("/peers", acabat(0, fixture(u"netsec/w32tm_peers_en.txt")));
        eines.respondre("w32tm.exe", "/resync",
                          acabat(0, "Sending resync command to local computer\r\nThe command completed successfully.\r\n"));
    }
    void consulta(const char* opcio, plataforma::ResultatProces r) { eines.respondre("w32tm.exe", opcio, std::move(r)); }
    void servei(const char* estat) {
        ps.respondre(MARCA, acabat(0, std::string(R"({"TimeZoneId":"UTC","ServiceStatus":")") + estat + "\"}"));
    }
};

// w32tm with the service stopped prints its failure with a non-zero code.
const char* const SERVEI_NO_INICIAT = "The following error occurred: The service has not been started. (0x80070426)\r\n";

}  // namespace

TEST(HoraWindows, CriteriIPassos) {
    struct Cas {
        const char* servei;
        const char* font;
        const char* estat;
        const char* criteri;
        const char* resum;
        qsizetype passos;
    };
    const Cas casos[] = {
        // The stopped service comes first, with its own explanation and four steps.
        {"Stopped", "LOCAL CMOS Clock", "", "VIGILAR", "El servei Windows Time no està en marxa.", 4},
        {"Running", "Local CMOS Clock", "", "VIGILAR",
         "Windows Time informa que ara mateix no està sincronitzat amb una font externa.", 5},
        {"Running", "Free-running System Clock", "", "VIGILAR",
         "Windows Time informa que ara mateix no està sincronitzat amb una font externa.", 5},
        {"Running", "time.windows.com,0x9", "LEAP Indicator: 3(not synchronized)", "VIGILAR",
         "Windows Time informa que ara mateix no està sincronitzat amb una font externa.", 5},
        {"En ejecución", "time.windows.com", "Indicador de Salto: 3(sin sincronizar)", "VIGILAR",
         "Windows Time informa que ara mateix no està sincronitzat amb una font externa.", 5},
        {"running", "time.windows.com,0x9", "Leap Indicator: 0(no warning)", "BÉ",
         "Windows Time informa una font de sincronització.", 1},
        // No service state read: rule 1 does not apply.
        {"", "", "", "INFO INCOMPLETA", "Windows no ha informat la font de l'hora.", 2},
        // The leap indicator's number says it in any language.
        {"Running", "time.windows.com,0x9", "Sprungindikator: 3(nicht synchronisiert)\nStratum: 0", "VIGILAR",
         "Windows Time informa que ara mateix no està sincronitzat amb una font externa.", 5},
        {"Running", "time.windows.com,0x9", "Indicateur de saut : 3(non synchronisé)", "VIGILAR",
         "Windows Time informa que ara mateix no està sincronitzat amb una font externa.", 5},
        {"Running", "time.windows.com,0x9", "\nSprungindikator: 0(keine Warnung)\nStratum: 4", "BÉ",
         "Windows Time informa una font de sincronització.", 1},
        // A source without a status report is no evidence of synchronisation.
        {"Running", "time.windows.com,0x9", "", "INFO INCOMPLETA",
         "Windows Time no ha informat l'estat de sincronització.", 2},
        {"Running", "time.windows.com,0x9", "Sense detall.", "INFO INCOMPLETA",
         "Windows Time no ha informat l'estat de sincronització.", 2},
        {"Running", "time.windows.com,0x9", "The following error occurred: Access is denied. (0x80070005)",
         "INFO INCOMPLETA", "Windows no ha deixat llegir l'estat de sincronització: cal administrador.", 2},
        {"Running", "time.windows.com,0x9", "Folgender Fehler ist aufgetreten: Zugriff verweigert (0x80070005)",
         "INFO INCOMPLETA", "Windows no ha deixat llegir l'estat de sincronització: cal administrador.", 2},
    };
    for (const Cas& c : casos) {
        LecturaHora l;
        l.service.status = QString::fromUtf8(c.servei);
        l.source = QString::fromUtf8(c.font);
        l.status_raw = QString::fromUtf8(c.estat);
        const auto [criteri, resum] = _criteri_hora_vardel(l);
        EXPECT_EQ(criteri, QString::fromUtf8(c.criteri)) << c.servei << " " << c.font;
        EXPECT_EQ(resum, QString::fromUtf8(c.resum)) << c.servei << " " << c.font;
        l.criterion = criteri;
        EXPECT_EQ(_passos_hora_vardel(l).passos.size(), c.passos) << c.servei << " " << c.font;
    }
}

TEST(HoraWindows, LecturaSencera) {
    Maquina m;
    LecturaHora l = llegir_hora_sincronitzacio_vardel();
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    EXPECT_EQ(l.timezone.id, u"Romance Standard Time"_s);
    EXPECT_EQ(l.timezone.offset, u"01:00:00"_s);
    EXPECT_EQ(l.service.start_type, u"Automatic"_s);
    EXPECT_EQ(l.source, u"time.windows.com,0x9"_s);
    EXPECT_TRUE(l.status_raw.startsWith(u"Leap Indicator: 0(no warning)\nStratum: 3"_s));
    EXPECT_TRUE(l.configuration_raw.startsWith(u"[Configuration]"_s));
    EXPECT_TRUE(l.peers_raw.startsWith(u"#Peers: 1"_s));
    EXPECT_EQ(l.criterion, u"BÉ"_s);
    for (const char* opcio : {"/source", "/status", "/configuration", "/peers"})
        EXPECT_EQ(m.eines.crides("w32tm.exe", opcio), 1) << opcio;
    EXPECT_EQ(m.eines.crides("w32tm.exe", "/resync"), 0);

    // A Spanish status in the OEM code page, decoded and judged.
    m.consulta("/status", acabat(0, fixture(u"netsec/w32tm_status_es_cp850.txt")));
    l = llegir_hora_sincronitzacio_vardel();
    EXPECT_TRUE(l.status_raw.contains(u"Precisión: -23"_s));
    EXPECT_EQ(l.criterion, u"VIGILAR"_s);
}

TEST(HoraWindows, EstatAlemanyIDenegat) {
    Maquina m;
    // A German console in its OEM code page: only the number says it is not synchronised.
    m.consulta("/status", acabat(0, fixture(u"netsec/w32tm_status_de_cp850.txt")));
    LecturaHora l = llegir_hora_sincronitzacio_vardel();
    EXPECT_TRUE(l.status_raw.contains(u"Präzision: -23"_s));
    EXPECT_EQ(l.criterion, u"VIGILAR"_s);
    EXPECT_EQ(l.summary, u"Windows Time informa que ara mateix no està sincronitzat amb una font externa."_s);

    // "/status" refused while "/source" names a server: a partial reading, not "BÉ".
    m.consulta("/status", acabat(static_cast<int>(0x80070005u),
                                 "The following error occurred: Access is denied. (0x80070005)\r\n"));
    l = llegir_hora_sincronitzacio_vardel();
    EXPECT_EQ(l.source, u"time.windows.com,0x9"_s);
    EXPECT_EQ(l.status_code, static_cast<int>(0x80070005u));
    EXPECT_EQ(l.criterion, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(l.summary, u"Windows no ha deixat llegir l'estat de sincronització: cal administrador."_s);
    const PassosHora p = _passos_hora_vardel(l);
    EXPECT_EQ(p.passos.value(0), u"Obre Vardel com a administrador i prem Actualitzar."_s);
    EXPECT_TRUE(informe_hora(l, QDateTime::currentDateTime())
                    .contains(u"ESTAT W32TM:\nThe following error occurred: Access is denied. (0x80070005)"_s));

    // A failure code with a message that names no denial.
    m.consulta("/status", acabat(-2147023834, SERVEI_NO_INICIAT));
    l = llegir_hora_sincronitzacio_vardel();
    EXPECT_EQ(l.criterion, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(l.summary, u"Windows Time no ha informat l'estat de sincronització."_s);

    // The status query timing out leaves no status at all.
    m.consulta("/status", temps_esgotat());
    l = llegir_hora_sincronitzacio_vardel();
    EXPECT_TRUE(l.status_raw.isEmpty());
    EXPECT_FALSE(l.status_code.has_value());
    EXPECT_EQ(l.criterion, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(l.errors, QStringList{u"status_raw: La consulta ha superat 8 segons."_s});
}

TEST(HoraWindows, UnErrorNoEsLaFont) {
    Maquina m;
    m.consulta("/source", acabat(-2147023834, SERVEI_NO_INICIAT));
    m.consulta("/status", acabat(-2147023834, SERVEI_NO_INICIAT));
    LecturaHora l = llegir_hora_sincronitzacio_vardel();
    EXPECT_TRUE(l.source.isEmpty());
    EXPECT_EQ(l.criterion, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(l.summary, u"Windows no ha informat la font de l'hora."_s);
    ASSERT_EQ(l.errors.size(), 1) << l.errors.join(u'|').toStdString();
    EXPECT_EQ(l.errors[0],
              u"source: The following error occurred: The service has not been started. (0x80070426)"_s);
    // The other queries' messages are their text.
    EXPECT_TRUE(l.status_raw.startsWith(u"The following error occurred"_s));

    // PowerShell timing out and the source query too: both texts, in order.
    m.ps.respondre(MARCA, temps_esgotat());
    m.consulta("/source", temps_esgotat());
    l = llegir_hora_sincronitzacio_vardel();
    EXPECT_TRUE(l.service.status.isEmpty());
    EXPECT_EQ(l.criterion, u"INFO INCOMPLETA"_s);
    ASSERT_EQ(l.errors.size(), 2);
    EXPECT_EQ(l.errors[0], u"La consulta ha superat el límit de 20 segons."_s);
    EXPECT_EQ(l.errors[1], u"source: La consulta ha superat 8 segons."_s);

    m.ps.entorn.windows = false;
    const std::size_t abans = m.ps.processos.peticions.size();
    l = llegir_hora_sincronitzacio_vardel();
    EXPECT_EQ(l.errors, QStringList{u"Aquesta funció només està disponible a Windows."_s});
    EXPECT_TRUE(l.summary.isEmpty());
    EXPECT_EQ(m.ps.processos.peticions.size(), abans);
}

TEST(HoraWindows, Resincronitzacio) {
    Maquina m;
    struct Cas {
        plataforma::ResultatProces resposta;
        bool ok;
        const char* missatge;
    };
    const Cas casos[] = {
        {acabat(0, "Sending resync command to local computer\r\nThe command completed successfully.\r\n"), true,
         "Sending resync command to local computer\nThe command completed successfully."},
        {acabat(0, ""), true, "Windows ha acceptat la petició de sincronització."},
        {acabat(static_cast<int>(0x80070005u),
                "Sending resync command to local computer\r\nThe following error occurred: Access is denied. "
                "(0x80070005)\r\n"),
         false,
         "Accés denegat: cal administrador per demanar la sincronització.\nSending resync command to local "
         "computer\nThe following error occurred: Access is denied. (0x80070005)"},
        {acabat(-2147023834, "", SERVEI_NO_INICIAT), false,
         "The following error occurred: The service has not been started. (0x80070426)"},
        {acabat(3, ""), false, "Windows Time ha retornat el codi 3."},
        {temps_esgotat(), false, "Windows Time ha trigat massa a respondre."},
        {no_iniciat("Accés denegat."), false, "No s'ha pogut iniciar w32tm.exe: Accés denegat."},
    };
    for (const Cas& c : casos) {
        m.eines.respondre("w32tm.exe", "/resync", c.resposta);
        const ResultatSincronitzacio r = sincronitzar_hora_windows_vardel();
        EXPECT_EQ(r.ok, c.ok) << c.missatge;
        EXPECT_EQ(r.message, QString::fromUtf8(c.missatge));
    }
    m.ps.entorn.windows = false;
    EXPECT_EQ(sincronitzar_hora_windows_vardel().message, u"Aquesta funció només està disponible a Windows."_s);
}

TEST(FinestraHora, TargetesInformeISincronitzacio) {
    Maquina m;
    QWidget pare;
    obrir_hora_sincronitzacio(&pare);
    QPointer<FinestraModul> f = finestra_modul_llegida(u"Hora i sincronització"_s);
    ASSERT_TRUE(f);
    QPushButton* sincronitzar = f->boto(0);
    ASSERT_NE(sincronitzar, nullptr);
    EXPECT_EQ(sincronitzar->text(), u"Sincronitzar ara"_s);
    EXPECT_TRUE(sincronitzar->isEnabled());
    EXPECT_EQ(f->etiqueta_estat()->text(), u"BÉ · Windows Time informa una font de sincronització."_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"Romance Standard Time"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"time.windows.com,0x9"_s);
    EXPECT_EQ(f->targeta(3)->detall()->text(), u"Inici: Automatic"_s);
    auto* informe = f->findChild<QPlainTextEdit*>(u"informe"_s);
    ASSERT_TRUE(informe);
    const QStringList linies = informe->toPlainText().split(u'\n');
    EXPECT_EQ(linies.value(0), u"CRITERI VARDEL: BÉ"_s);
    EXPECT_EQ(linies.value(linies.indexOf(u"COM ARREGLAR-HO / QUÈ FER:"_s) + 1), u"1. No cal fer res."_s);
    EXPECT_EQ(linies.value(linies.indexOf(u"PEERS / FONTS CONFIGURADES:"_s) + 1), u"#Peers: 1"_s);
    EXPECT_EQ(linies.last(), u"REGISTRE WINDOWS: només lectura; Vardel no hi escriu per solucionar l'hora."_s);
    processar_esdeveniments();
    capturar(f, "hora_sincronitzacio");

    {
        // "No": nothing runs.
        DialegsGuionats caixes{false};
        sincronitzar->click();
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_EQ(caixes[0].titol, u"Vardel - Sincronitzar hora"_s);
        EXPECT_TRUE(caixes[0].text.startsWith(u"Vols demanar a Windows Time que sincronitzi l'hora ara?\n\n"_s));
        EXPECT_EQ(m.eines.crides("w32tm.exe", "/resync"), 0);
        EXPECT_EQ(f->etiqueta_estat()->text(), u"BÉ · Windows Time informa una font de sincronització."_s);
    }
    {
        // Refused for lack of rights: the warning box with Windows' text, then a new read.
        m.eines.respondre("w32tm.exe", "/resync",
                            acabat(static_cast<int>(0x80070005u),
                                   "The following error occurred: Access is denied. (0x80070005)\r\n"));
        m.servei("Stopped");
        DialegsGuionats caixes{true};
        sincronitzar->click();
        EXPECT_FALSE(sincronitzar->isEnabled());
        EXPECT_FALSE(f->boto_actualitzar()->isEnabled());
        EXPECT_EQ(f->etiqueta_estat()->text(), u"Demanant a Windows Time que sincronitzi ara..."_s);
        // Pressed again while the request runs: no second question.
        sincronitzar->click();
        ASSERT_TRUE(esperar_que([&] { return caixes.size() == 2; }));
        EXPECT_EQ(caixes[1].tipus, TipusDialeg::Avis);
        EXPECT_EQ(caixes[1].titol, u"Vardel - Hora"_s);
        EXPECT_EQ(caixes[1].text,
                  u"Windows no ha pogut completar la sincronització.\n\nAccés denegat: cal administrador per demanar "
                  u"la sincronització.\nThe following error occurred: Access is denied. (0x80070005)\n\n"
                  u"Obre «Data i hora» per revisar hora automàtica i zona horària."_s);
        EXPECT_EQ(m.eines.crides("w32tm.exe", "/resync"), 1);
        ASSERT_TRUE(esperar_que([&] { return m.eines.crides("w32tm.exe", "/source") == 2 && !f->ocupat(); }));
        EXPECT_EQ(f->etiqueta_estat()->text(), u"VIGILAR · El servei Windows Time no està en marxa."_s);
        EXPECT_TRUE(sincronitzar->isEnabled());
        EXPECT_TRUE(f->boto_actualitzar()->isEnabled());
    }
    {
        // Accepted: the information box; pressing during the read that follows does nothing.
        m.eines.respondre("w32tm.exe", "/resync", acabat(0, ""));
        DialegsGuionats caixes{true};
        sincronitzar->click();
        ASSERT_TRUE(esperar_que([&] { return caixes.size() == 2; }));
        EXPECT_EQ(caixes[1].tipus, TipusDialeg::Info);
        EXPECT_EQ(caixes[1].text,
                  u"Windows ha acceptat la sincronització.\n\nWindows ha acceptat la petició de sincronització."_s);
        // The read that follows (started here rather than caught in flight: with answers this
        // quick it may begin and end between two looks).
        if (!f->ocupat()) f->actualitzar();
        ASSERT_TRUE(f->ocupat());
        EXPECT_FALSE(sincronitzar->isEnabled());
        sincronitzar->click();
        EXPECT_EQ(caixes.size(), 2u);
        ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
        // The window's own read half a second after the box: it starts (or finds this one
        // running) and ends before the next step.
        QElapsedTimer rellotge;
        rellotge.start();
        ASSERT_TRUE(esperar_que([&] { return rellotge.elapsed() > 700 && !f->ocupat(); }));
    }

    // A partial read keeps the criterion and summary in the status line.
    m.ps.respondre(MARCA, temps_esgotat());
    m.consulta("/source", temps_esgotat());
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(
        f->etiqueta_estat()->text(),
        u"INFO INCOMPLETA · Windows no ha informat la font de l'hora. · lectura parcial · La consulta ha "
        u"superat el límit de 20 segons. · L'origen de l'hora: La consulta ha superat 8 segons."_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"—"_s);
    EXPECT_TRUE(informe->toPlainText().contains(u"ERRORS DE LECTURA:\nLa consulta ha superat el límit de 20 segons."_s));

    // Every query refused for one reason: the reason once, after the queries it stopped, named
    // as the user knows them, on the line and in the report alike.
    for (const char* opcio : {"/source", "/status", "/configuration", "/peers"})
        m.consulta(opcio, no_iniciat("El sistema no pot trobar el fitxer especificat."));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(
        f->etiqueta_estat()->text(),
        u"No s'ha pogut llegir res · La consulta ha superat el límit de 20 segons. · L'origen, l'estat, la "
        u"configuració i els servidors de l'hora: No s'ha pogut iniciar w32tm.exe: El sistema no pot trobar el "
        u"fitxer especificat."_s);
    EXPECT_TRUE(informe->toPlainText().contains(
        u"ERRORS DE LECTURA:\nLa consulta ha superat el límit de 20 segons.\nL'origen, l'estat, la configuració i "
        u"els servidors de l'hora: No s'ha pogut iniciar w32tm.exe: El sistema no pot trobar el fitxer "
        u"especificat.\n\n"_s))
        << informe->toPlainText().toStdString();
    for (const char* camp : {"source", "status_raw", "configuration_raw", "peers_raw"}) {
        EXPECT_FALSE(f->etiqueta_estat()->text().contains(QLatin1StringView(camp))) << camp;
        EXPECT_FALSE(informe->toPlainText().contains(QLatin1StringView(camp) + u": "_s)) << camp;
    }
    m.consulta("/configuration", acabat(0, fixture(u"netsec/w32tm_configuration_en.txt")));
    m.consulta("/peers", acabat(0, fixture(u"netsec/w32tm_peers_en.txt")));

    // A source with the status refused: the status line says what is missing.
    m.servei("Running");
    m.consulta("/source", acabat(0, fixture(u"netsec/w32tm_source_en.txt")));
    m.consulta("/status", acabat(static_cast<int>(0x80070005u),
                                 "The following error occurred: Access is denied. (0x80070005)\r\n"));
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"INFO INCOMPLETA · Windows no ha deixat llegir l'estat de sincronització: cal administrador."_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"time.windows.com,0x9"_s);
    tancar_finestres();
}

// Nothing could be read (off Windows): the line says why, before the resync and after it.
TEST(FinestraHora, LecturaFalladaDiuElMotiu) {
    Maquina m;
    m.ps.entorn.windows = false;
    QWidget pare;
    obrir_hora_sincronitzacio(&pare);
    QPointer<FinestraModul> f = finestra_modul_llegida(u"Hora i sincronització"_s);
    ASSERT_TRUE(f);
    const QString esperat = u"No s'ha pogut llegir res · Aquesta funció només està disponible a Windows."_s;
    EXPECT_EQ(f->etiqueta_estat()->text(), esperat);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"—"_s);
    {
        DialegsGuionats caixes{true};
        f->boto(0)->click();
        ASSERT_TRUE(esperar_que([&] { return caixes.size() == 2; }));
        EXPECT_EQ(caixes[1].tipus, TipusDialeg::Avis);
        EXPECT_TRUE(caixes[1].text.contains(u"Aquesta funció només està disponible a Windows."_s));
        QElapsedTimer rellotge;
        rellotge.start();
        ASSERT_TRUE(esperar_que([&] { return rellotge.elapsed() > 700 && !f->ocupat(); }));
    }
    EXPECT_EQ(f->etiqueta_estat()->text(), esperat);
    tancar_finestres();
}
