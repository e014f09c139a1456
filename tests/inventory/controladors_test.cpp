#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <set>

#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "health/errors_windows_finestres.h"
#include "inventory/controladors.h"
#include "inventory/obridors.h"
#include "suport/dialegs.h"
#include "suport/powershell_fals.h"
#include "suport_controladors.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using namespace vardel::proves;

namespace {

const std::string MARCA = "Win32_PnPSignedDriver";

Controlador driver(std::optional<bool> signat, const char* nom, const char* proveidor, const char* versio) {
    Controlador c;
    c.signed_ = signat;
    c.device_name = QString::fromUtf8(nom);
    c.provider = QString::fromUtf8(proveidor);
    c.version = QString::fromUtf8(versio);
    c.microsoft = _es_proveidor_microsoft(c.provider);
    c.criterion = _criteri_controlador_vardel(c);
    return c;
}

QStringList noms(const std::vector<Controlador>& drivers, const std::vector<int>& ordre) {
    QStringList n;
    for (int i : ordre) n << drivers[static_cast<std::size_t>(i)].device_name;
    return n;
}

}  // namespace

TEST(Controladors, LecturaDeWindowsJutjadaIOrdenada) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"inventory/controladors.json");
    const LecturaControladors l = llegir_controladors_windows();
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    ASSERT_EQ(l.drivers.size(), 8u);
    EXPECT_EQ(ps.crides(MARCA), 1);
    // By name, then provider, whatever the case; the nameless one first.
    EXPECT_EQ(
        noms(l.drivers, {0, 1, 2, 3, 4, 5, 6, 7}),
        (QStringList{u""_s, u"Adaptador de pantalla bàsic de Microsoft"_s, u"Dispositiu d'entrada USB"_s,
                     u"Intel(R) Management Engine Interface"_s, u"NVIDIA GeForce MX330"_s, u"Realtek Audio"_s,
                     u"Standard NVM Express Controller"_s, u"USB Serial Device (CH340)"_s}));
    const Controlador& sense_nom = l.drivers[0];
    EXPECT_EQ(sense_nom.criterion, QStringLiteral("INFORMATIU"));
    EXPECT_EQ(sense_nom.inf, QStringLiteral("machine.inf"));
    const Controlador& ch340 = l.drivers[7];
    EXPECT_EQ(ch340.signed_, false);
    EXPECT_EQ(ch340.criterion, QStringLiteral("REVISAR"));
    EXPECT_EQ(ch340.device_id, QStringLiteral("USB\\VID_1A86&PID_7523\\5&2B8B2A3C&0&2"));
    const Controlador& intel = l.drivers[3];
    EXPECT_EQ(intel.signed_, std::nullopt);
    EXPECT_EQ(intel.criterion, QStringLiteral("INFO INCOMPLETA"));  // no version, whatever its date
    const Controlador& nvme = l.drivers[6];
    EXPECT_EQ(nvme.criterion, QStringLiteral("BÉ"));
    EXPECT_TRUE(nvme.microsoft);
    EXPECT_EQ(nvme.signer, QStringLiteral("Microsoft Windows"));

    const ResumControladors r = resum_controladors_vardel(l);
    EXPECT_EQ(r.total, 8);
    EXPECT_EQ(r.signed_, 6);
    EXPECT_EQ(r.unsigned_, 1);
    EXPECT_EQ(r.third_party, 4);  // NVIDIA, Realtek, wch.cn, Intel
    EXPECT_EQ(r.incomplete, 1);
    EXPECT_EQ(resum_controladors_vardel(nullptr).total, 0);

    // A lone driver is a list of one.
    ps.respondre_fixture(MARCA, u"inventory/controlador_sol.json");
    const LecturaControladors sol = llegir_controladors_windows();
    ASSERT_EQ(sol.drivers.size(), 1u);
    EXPECT_EQ(sol.drivers[0].criterion, QStringLiteral("REVISAR"));
}

TEST(Controladors, LesDatesEsMostrenTalComWindowsLesEscriu) {
    RellotgeOest oest;
    SubstitucioRellotge s(oest);
    struct Cas {
        const char* escrita;
        const char* data;
        const char* amb_hora;
    };
    const Cas casos[] = {
        {"2023-01-01T00:00:00.0000000Z", "2023-01-01", "2023-01-01 00:00:00"},
        {"2023-01-01T00:00:00.0000000+01:00", "2023-01-01", "2023-01-01 00:00:00"},
        {"2023-01-01T00:00:00.0000000-05:00", "2023-01-01", "2023-01-01 00:00:00"},
        {"2022-12-31T16:00:00.0000000-08:00", "2022-12-31", "2022-12-31 16:00:00"},
        {"20230101000000.000000-000", "2023-01-01", "2023-01-01 00:00:00"},
        {"20240315******.******+060", "2024-03-15", "2024-03-15 00:00:00"},
        {"2023-01-01", "2023-01-01", "2023-01-01 00:00:00"},
        {"21/06/2006", "21/06/2006", "21/06/2006"},
        {"20231301000000.000000+000", "20231301000000.000000+000", "20231301000000.000000+000"},
        {"", "—", "—"},
    };
    for (const Cas& c : casos) {
        Controlador d;
        d.date_raw = QString::fromUtf8(c.escrita);
        d.date = _parse_iso_datetime(d.date_raw);
        if (!d.date) d.date = _parse_data_wmi(d.date_raw);
        EXPECT_EQ(data_controlador_text(d), QString::fromUtf8(c.data)) << c.escrita;
        EXPECT_EQ(data_controlador_text(d, true), QString::fromUtf8(c.amb_hora)) << c.escrita;
    }
}

TEST(Controladors, CadaFalladaEsUnErrorMaiUnaLlistaBuida) {
    PowerShellFals ps;
    struct Cas {
        plataforma::ResultatProces resposta;
        QString error;
    };
    const Cas casos[] = {
        {temps_esgotat(), QStringLiteral("Windows ha trigat massa a llegir els controladors.")},
        {no_iniciat("El sistema no pot trobar el fitxer especificat."),
         QStringLiteral("No s'ha pogut iniciar powershell.exe: El sistema no pot trobar el fitxer especificat.")},
        // Nothing back: PowerShell never ran the script, which always prints its envelope.
        {acabat(0, "  \r\n"), TEXT_POWERSHELL_SENSE_RESPOSTA},
        // It ran and Windows listed no driver: a machine always has some.
        {acabat(0, "{\"Drivers\":[],\"Error\":null}"),
         QStringLiteral("Windows no ha retornat la llista de controladors.")},
        {acabat(0, "{\"Drivers\":[],\"Error\":\"Acceso denegado. \"}"), QStringLiteral("Acceso denegado.")},
        {acabat(1, "", "Get-CimInstance : Access denied \r\n"),
         QStringLiteral("Get-CimInstance : Access denied")},
        // A script that failed after printing its answer: the answer is no reading.
        {acabat(1, fixture(u"inventory/controladors.json"_s), ""),
         QStringLiteral("PowerShell ha retornat el codi 1.")},
        {acabat(0, "42"), QStringLiteral("Windows ha retornat un format de controladors inesperat.")},
        {acabat(0, "\"text\""), QStringLiteral("Windows ha retornat un format de controladors inesperat.")},
        // A bare list is not what the script prints.
        {acabat(0, "[{\"DeviceName\":\"Realtek Audio\"}]"),
         QStringLiteral("Windows ha retornat un format de controladors inesperat.")},
        {acabat(0, "{\"Drivers\":\"x\",\"Error\":null}"),
         QStringLiteral("Windows ha retornat un format de controladors inesperat.")},
    };
    for (const Cas& c : casos) {
        ps.respondre(MARCA, c.resposta);
        const LecturaControladors l = llegir_controladors_windows();
        EXPECT_EQ(l.errors, QStringList{c.error});
        EXPECT_TRUE(l.drivers.empty());
    }
    ps.respondre(MARCA, acabat(0, "[{\"DeviceName\":"));
    const LecturaControladors l = llegir_controladors_windows();
    ASSERT_EQ(l.errors.size(), 1);
    EXPECT_TRUE(l.errors[0].startsWith(QStringLiteral("No s'han pogut interpretar els controladors: ")));

    // Elements that are not objects are skipped.
    ps.respondre(
        MARCA,
        acabat(0, "{\"Drivers\":[1,\"x\",{\"DeviceName\":\"A\",\"IsSigned\":\"True\"}],\"Error\":null}"));
    const LecturaControladors barrejada = llegir_controladors_windows();
    ASSERT_EQ(barrejada.drivers.size(), 1u);
    EXPECT_TRUE(barrejada.errors.isEmpty());
    EXPECT_EQ(barrejada.drivers[0].signed_, std::nullopt);  // a text is not a boolean

    // A query that failed part way keeps the drivers it listed beside its reason.
    ps.respondre(MARCA, acabat(0,
                               "{\"Drivers\":[{\"DeviceName\":\"Realtek Audio\",\"IsSigned\":true}],"
                               "\"Error\":\"Error genérico \"}"));
    const LecturaControladors partida = llegir_controladors_windows();
    EXPECT_EQ(partida.drivers.size(), 1u);
    EXPECT_EQ(partida.errors, QStringList{u"Error genérico"_s});

    ps.entorn.windows = false;
    const size_t abans = ps.processos.peticions.size();
    EXPECT_EQ(llegir_controladors_windows().errors,
              QStringList{u"Aquesta funció només està disponible a Windows."_s});
    EXPECT_EQ(ps.processos.peticions.size(), abans);
}

TEST(Controladors, CriteriIProveidorMicrosoft) {
    struct Cas {
        std::optional<bool> signat;
        const char* nom;
        const char* proveidor;
        const char* versio;
        const char* criteri;
    };
    const Cas casos[] = {
        {false, "Disc", "Microsoft", "10.0", "REVISAR"},
        {false, "", "", "", "REVISAR"},
        {std::nullopt, "Disc", "Realtek", "6.0", "BÉ"},
        {std::nullopt, "", "Realtek", "6.0", "BÉ"},  // unreported signature: rules 3 and 4 alone
        {true, "", "", "", "INFORMATIU"},
        {true, "Disc", "", "1.0", "INFO INCOMPLETA"},
        {true, "Disc", "Intel", " ", "INFO INCOMPLETA"},
        {std::nullopt, "Disc", "Intel", "", "INFO INCOMPLETA"},
        {true, "Disc", "Intel", "1.0", "BÉ"},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(driver(c.signat, c.nom, c.proveidor, c.versio).criterion, QString::fromUtf8(c.criteri))
            << c.nom << "/" << c.proveidor << "/" << c.versio;
    }

    struct Prov {
        const char* text;
        bool microsoft;
        bool tercers;
    };
    const Prov proveidors[] = {
        {"Microsoft", true, false},
        {"  MICROSOFT  ", true, false},
        {"microsoftish drivers", true, false},
        {"Proveïdor de Microsoft Windows", true, false},
        {"Copyright Microsoft Corporation", true, false},
        {"Intel", false, true},
        {"Drivers compatibles amb Microsoft", false, true},
        {"", false, false},
        {"   ", false, false},
    };
    for (const Prov& p : proveidors) {
        const Controlador c = driver(true, "x", p.text, "1");
        EXPECT_EQ(_es_proveidor_microsoft(c.provider), p.microsoft) << p.text;
        EXPECT_EQ(es_controlador_de_tercers(c), p.tercers) << p.text;
    }
}

TEST(Controladors, FiltreIOrdreNoPerdenCapFila) {
    std::vector<Controlador> d = {
        driver(true, "beta", "Intel", "10.0"),     driver(true, "Alfa", "intel", "9.1"),
        driver(false, "Gamma", "wch.cn", "10.0"),  driver(true, "alfa", "Microsoft", "10.0.19041"),
        driver(true, "Delta", "", "1.0"),          driver(std::nullopt, "Alfa", "Intel", "9.1"),
        driver(true, "", "Microsoft Windows", ""),
    };
    d[0].date = _parse_iso_datetime(QStringLiteral("2023-01-01T06:00:00Z"));
    // Earlier as an instant, later as written.
    d[1].date = _parse_iso_datetime(QStringLiteral("2023-01-01T12:00:00+14:00"));
    d[2].date = _parse_iso_datetime(QStringLiteral("2024-05-01T10:00:00-07:00"));
    d[3].date_raw = QStringLiteral("dimecres");
    d[4].date = _parse_iso_datetime(QStringLiteral("2006-06-21T00:00:00Z"));

    // Every driver that passes a filter is shown exactly once, under every order.
    for (const QString& filtre : FILTRES_CONTROLADORS) {
        std::multiset<int> esperat;
        for (int i : controladors_visibles(d, filtre, QStringLiteral("?"))) esperat.insert(i);
        for (const QString& ordre : ORDRES_CONTROLADORS) {
            const std::vector<int> v = controladors_visibles(d, filtre, ordre);
            EXPECT_EQ(std::multiset<int>(v.begin(), v.end()), esperat) << u8(filtre) << " " << u8(ordre);
        }
    }
    EXPECT_EQ(controladors_visibles(d, QStringLiteral("TOTS"), QStringLiteral("NOM")).size(), d.size());

    struct Cas {
        const char* filtre;
        const char* ordre;
        std::vector<int> files;
    };
    const Cas casos[] = {
        {"TOTS", "NOM", {6, 1, 5, 3, 0, 4, 2}},
        {"TOTS", "PROVEÏDOR", {4, 1, 5, 0, 3, 6, 2}},
        // Undated after the dated ones, in their previous order; the date as written.
        {"TOTS", "DATA", {2, 1, 0, 4, 3, 5, 6}},
        // Text order: 9.1 above 10.0; equal versions by name, descending.
        {"TOTS", "VERSIÓ", {1, 5, 3, 2, 0, 4, 6}},
        {"NO SIGNATS", "NOM", {2}},
        {"MICROSOFT", "NOM", {6, 3}},
        {"DE TERCERS", "NOM", {1, 5, 0, 2}},
        {"INFO INCOMPLETA", "NOM", {4}},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(controladors_visibles(d, QString::fromUtf8(c.filtre), QString::fromUtf8(c.ordre)), c.files)
            << c.filtre << " " << c.ordre;
    }
}

namespace {

QStringList columna(const FinestraModul& f, const char* id) {
    QStringList v;
    for (int i = 0; i < f.taula()->nombre_files(); ++i) v << f.taula()->valor(i, QString::fromLatin1(id));
    return v;
}

int fila_de(const FinestraModul& f, const QString& dispositiu) {
    for (int i = 0; i < f.taula()->nombre_files(); ++i) {
        if (f.taula()->valor(i, QStringLiteral("dispositiu")) == dispositiu) return i;
    }
    return -1;
}

}  // namespace

TEST(FinestraControladors, TargetesFiltreOrdreIDetall) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"inventory/controladors.json");
    RellotgeOest oest;
    SubstitucioRellotge s(oest);
    DialegsGuionats caixes;
    QWidget pare;
    obrir_controladors_windows(&pare);
    FinestraModul* f = finestra_modul_llegida(QStringLiteral("Controladors Windows"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · 8 controlador(s)."));
    const auto targetes = [f] {
        QStringList t;
        for (int i = 0; i < 5; ++i) t << f->targeta(i)->valor()->text();
        return t;
    };
    EXPECT_EQ(targetes(), (QStringList{u"8"_s, u"6"_s, u"1"_s, u"4"_s, u"1"_s}));
    EXPECT_EQ(f->etiqueta_controls()->text(),
              QStringLiteral("8 mostrats de 8 · un controlador antic no és automàticament un problema."));

    ASSERT_EQ(f->taula()->nombre_files(), 8);
    const int realtek = fila_de(*f, QStringLiteral("Realtek Audio"));
    EXPECT_EQ(f->taula()->valor(realtek, QStringLiteral("data")), QStringLiteral("2023-01-01"));
    const int ch340 = fila_de(*f, QStringLiteral("USB Serial Device (CH340)"));
    EXPECT_EQ(f->taula()->valor(ch340, QStringLiteral("signat")), QStringLiteral("NO"));
    EXPECT_EQ(f->taula()->etiqueta_color(ch340), QStringLiteral("vardel_error"));
    const int intel = fila_de(*f, QStringLiteral("Intel(R) Management Engine Interface"));
    EXPECT_EQ(f->taula()->valor(intel, QStringLiteral("signat")), QStringLiteral("—"));
    EXPECT_EQ(f->taula()->valor(intel, QStringLiteral("versio")), QStringLiteral("—"));
    EXPECT_EQ(f->taula()->etiqueta_color(intel), QStringLiteral("vardel_info"));
    const int sense_nom = fila_de(*f, QStringLiteral("(sense nom)"));
    EXPECT_EQ(f->taula()->etiqueta_color(sense_nom), QStringLiteral("vardel_note"));
    EXPECT_EQ(f->taula()->etiqueta_color(realtek), QString());
    const int entrada = fila_de(*f, QStringLiteral("Dispositiu d'entrada USB"));
    EXPECT_EQ(f->taula()->valor(entrada, QStringLiteral("data")),
              QStringLiteral("dimecres, 21 de juny de 2006"));

    capturar(f, "controladors");
    // The filter and the order repaint the stored reading; the cards stay those of the whole.
    f->control(0)->setCurrentText(QStringLiteral("DE TERCERS"));
    EXPECT_EQ(columna(*f, "dispositiu"),
              (QStringList{u"Intel(R) Management Engine Interface"_s, u"NVIDIA GeForce MX330"_s,
                           u"Realtek Audio"_s, u"USB Serial Device (CH340)"_s}));
    EXPECT_EQ(targetes(), (QStringList{u"8"_s, u"6"_s, u"1"_s, u"4"_s, u"1"_s}));
    EXPECT_EQ(f->etiqueta_controls()->text(),
              QStringLiteral("4 mostrats de 8 · un controlador antic no és automàticament un problema."));
    f->control(0)->setCurrentText(QStringLiteral("TOTS"));
    f->control(1)->setCurrentText(QStringLiteral("VERSIÓ"));
    EXPECT_EQ(columna(*f, "versio").mid(0, 4),
              (QStringList{u"9.1.0.0"_s, u"6.0.9235.1"_s, u"32.0.16.1047"_s, u"3.5.2019.1"_s}));
    f->control(1)->setCurrentText(QStringLiteral("DATA"));
    EXPECT_EQ(columna(*f, "data").mid(0, 4),
              (QStringList{u"2026-05-19"_s, u"2024-03-15"_s, u"2023-01-01"_s, u"2022-09-12"_s}));
    EXPECT_EQ(ps.crides(MARCA), 1);

    f->boto_detall()->click();
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].titol + u'|' + caixes[0].text,
              QStringLiteral("Vardel|Selecciona primer un controlador."));
    f->taula()->seleccionar_fila(fila_de(*f, QStringLiteral("Realtek Audio")));
    EXPECT_EQ(f->etiqueta_seleccio()->text(),
              QStringLiteral("Realtek Audio · Realtek Semiconductor Corp. · 6.0.9235.1"));
    f->boto_detall()->click();
    FinestraDetall* det = detall_obert(*f);
    ASSERT_TRUE(det);
    const QStringList linies = det->text()->toPlainText().split(u'\n');
    EXPECT_EQ(linies.value(0), QStringLiteral("CRITERI VARDEL: BÉ"));
    EXPECT_TRUE(linies.contains(QStringLiteral("DATA: 2023-01-01 00:00:00")));
    EXPECT_TRUE(linies.contains(QStringLiteral("SIGNAT: SÍ")));
    EXPECT_TRUE(linies.contains(QStringLiteral("FITXER INF: oem12.inf")));
    EXPECT_EQ(
        linies.mid(linies.size() - 5),
        (QStringList{u"CRITERI:"_s,
                     u"Vardel NO considera que un driver sigui dolent només perquè sigui antic. Windows "_s
                     u"conserva dates antigues en molts controladors perfectament normals."_s,
                     u""_s, u"IMPORTANT:"_s,
                     u"Vardel no ha actualitzat, desinstal·lat, reinstal·lat ni modificat aquest "_s
                     u"controlador."_s}));

    // A failed read keeps its text in the status line.
    ps.respondre(MARCA, temps_esgotat());
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(),
              QStringLiteral("No s'ha pogut llegir res · Windows ha trigat massa a llegir els controladors."));
    tancar_finestres();
}

// A reading that failed shows its reason and no count, whatever the script printed before
// failing; a script that ran and listed no driver is a failed reading too.
TEST(FinestraControladors, UnaLecturaFallidaDiuElMotiuINoCapComptador) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"inventory/controladors.json");
    QWidget pare;
    obrir_controladors_windows(&pare);
    FinestraModul* f = finestra_modul_llegida(QStringLiteral("Controladors Windows"));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->taula()->nombre_files(), 8);
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        QString motiu;
    };
    const Cas casos[] = {
        {"nothing printed", acabat(0, ""), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {"null", acabat(0, "null\r\n"), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {"failed after printing",
         acabat(1, fixture(u"inventory/controladors.json"_s),
                "Get-CimInstance : Acceso denegado. \r\nEn línea: 5 Carácter: 19\r\n"),
         u"Get-CimInstance : Acceso denegado. \nEn línea: 5 Carácter: 19"_s},
        {"no driver listed", acabat(0, "{\"Drivers\":[],\"Error\":null}"),
         u"Windows no ha retornat la llista de controladors."_s},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        ps.respondre(MARCA, c.resposta);
        f->boto_actualitzar()->click();
        ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
        EXPECT_EQ(f->etiqueta_estat()->text(), u"No s'ha pogut llegir res · "_s + c.motiu);
        EXPECT_EQ(f->taula()->nombre_files(), 0);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), u"—"_s) << i;
        EXPECT_EQ(f->etiqueta_controls()->text(), TEXT_LLISTA_NO_LLEGIDA);
    }
    tancar_finestres();
}

TEST(FinestraControladors, LInvestigacioDelMaquinariHiPorta) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"inventory/controladors.json");
    DialegsGuionats caixes;
    caixes.respondre_sempre(false);
    QWidget errors;
    QWidget* inv = obrir_investigacio_prioritat(&errors, QStringLiteral("Maquinari"),
                                                QStringLiteral("WHEA-Logger"), std::nullopt, {}, 7);
    ASSERT_TRUE(inv);
    QPushButton* anar = nullptr;
    for (QPushButton* b : inv->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("ANAR A CONTROLADORS")) anar = b;
    }
    ASSERT_TRUE(anar);
    anar->click();
    FinestraModul* f = finestra_modul_llegida(QStringLiteral("Controladors Windows"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->taula()->nombre_files(), 8);
    EXPECT_TRUE(caixes.empty());
    tancar_finestres();
}
