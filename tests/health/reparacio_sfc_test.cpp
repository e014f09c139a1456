#include "health/reparacio_sfc.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <variant>

#include "suport_reparacio.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

QDateTime local(const RellotgeFix& r, const char* text) {
    return QDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).date(),
                     QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).time(), r.zona_fixa);
}

CapturaCbsSfc llegida(QStringList items, int serious = 0) {
    CapturaCbsSfc c;
    c.llegit = true;
    c.path = QStringLiteral("C:\\Windows\\Logs\\CBS\\CBS.log");
    c.summary.items = std::move(items);
    c.summary.serious = serious;
    return c;
}

}  // namespace

TEST(ReparacioSfcFotografies, AbansINetDespresDeLaVerificacio) {
    MaquinaSfc m;
    m.escriure_log(QStringLiteral("health/cbs_abans_reparacio.log"));
    const CapturaCbsSfc abans = _capturar_abans_reparacio_sfc();
    ASSERT_TRUE(abans.llegit) << abans.error.toStdString();
    EXPECT_EQ(abans.path, QDir::toNativeSeparators(m.ruta_log()));
    // The newest group, widened 45 s: the package line a minute later is outside.
    EXPECT_EQ(abans.summary.items,
              (QStringList{QStringLiteral("wuaueng.dll"), QStringLiteral("Shell32.dll")}));
    EXPECT_EQ(abans.summary.counts.fallada, 1);
    EXPECT_EQ(abans.summary.counts.hash, 2);
    EXPECT_EQ(abans.summary.serious, 3);
    EXPECT_EQ(abans.summary.counts.avis, 0);

    m.afegir_log(QStringLiteral("health/cbs_verificacio_neta.log"));
    ResultatIntegritat verificacio;
    verificacio.started_at = verificacio.ended_at = m.rellotge.ara();
    const CapturaCbsSfc despres = _capturar_despres_reparacio_sfc(verificacio);
    ASSERT_TRUE(despres.llegit) << despres.error.toStdString();
    EXPECT_TRUE(despres.summary.items.isEmpty());
    EXPECT_EQ(despres.summary.serious, 0);

    const ComparacioSfc c = _comparar_abans_despres_sfc(abans, despres);
    EXPECT_TRUE(c.comparable);
    EXPECT_EQ(c.resolved, abans.summary.items);
    EXPECT_TRUE(c.remain.isEmpty() && c.nous.isEmpty());
}

TEST(ReparacioSfcFotografies, FranjaAmbFraccionsDeSegon) {
    MaquinaSfc m;
    m.escriure_log(QStringLiteral("health/cbs_verificacio_fraccions.log"));
    ResultatIntegritat verificacio;
    verificacio.started_at = local(m.rellotge, "2026-12-15T12:00:00.600");
    verificacio.ended_at = local(m.rellotge, "2026-12-15T12:00:04.200");
    const FranjaSfc f = franja_execucio_sfc(verificacio.started_at, verificacio.ended_at);
    EXPECT_EQ(text_moment_cbs(f.start), QStringLiteral("15/12/2026 12:00:00"));
    EXPECT_EQ(text_moment_cbs(f.end), QStringLiteral("15/12/2026 12:00:05"));
    const CapturaCbsSfc despres = _capturar_despres_reparacio_sfc(verificacio);
    ASSERT_TRUE(despres.llegit) << despres.error.toStdString();
    EXPECT_EQ(despres.summary.items, (QStringList{QStringLiteral("inici.dll"), QStringLiteral("final.dll")}));
    // A whole second stays as it is.
    EXPECT_EQ(text_moment_cbs(franja_execucio_sfc(local(m.rellotge, "2026-12-15T12:00:00.000"),
                                                  local(m.rellotge, "2026-12-15T12:00:04.000"))
                                  .end),
              QStringLiteral("15/12/2026 12:00:04"));
}

TEST(ReparacioSfcFotografies, UnaFotografiaFalladaNoEsNeta) {
    MaquinaSfc m;
    m.escriure_log(QStringLiteral("health/cbs_abans_reparacio.log"));
    const CapturaCbsSfc abans = _capturar_abans_reparacio_sfc();
    ASSERT_TRUE(abans.llegit);

    // The verification gave no moments; then the log went missing; then it covers nothing.
    ResultatIntegritat sense_hores;
    const CapturaCbsSfc sense = _capturar_despres_reparacio_sfc(sense_hores);
    EXPECT_FALSE(sense.llegit);
    EXPECT_FALSE(sense.error.isEmpty());

    ResultatIntegritat verificacio;
    verificacio.started_at = verificacio.ended_at = m.rellotge.ara();
    const CapturaCbsSfc buida = _capturar_despres_reparacio_sfc(verificacio);
    EXPECT_FALSE(buida.llegit);  // no line of the log in the verification's span
    QFile::remove(m.ruta_log());
    const CapturaCbsSfc absent = _capturar_despres_reparacio_sfc(verificacio);
    EXPECT_FALSE(absent.llegit);
    EXPECT_EQ(absent.error, QStringLiteral("No s'ha trobat CBS.log"));

    for (const CapturaCbsSfc& despres : {sense, buida, absent}) {
        const ComparacioSfc c = _comparar_abans_despres_sfc(abans, despres);
        EXPECT_FALSE(c.comparable);
        EXPECT_TRUE(c.resolved.isEmpty()) << "res no es dona per resolt";
        DadesReparacioSfc d;
        d.before = abans;
        d.after = despres;
        d.verify.criterion = QStringLiteral("BÉ");
        d.comparison = c;
        EXPECT_EQ(veredicte_reparacio_sfc(d).first, QStringLiteral("INFORMATIU"));
        const QString informe = text_informe_reparacio_sfc(d, m.rellotge.ara());
        EXPECT_TRUE(informe.contains(QStringLiteral("\r\nElements CBS després: no llegit\r\n")));
        EXPECT_TRUE(informe.contains(QStringLiteral("\r\nIncidències fortes CBS després: no llegit\r\n")));
        EXPECT_TRUE(informe.contains(QStringLiteral("\r\nResolts/desapareguts: no llegit\r\n")));
        EXPECT_TRUE(informe.contains(QStringLiteral("\r\nEncara presents: no llegit\r\n")));
        EXPECT_TRUE(informe.contains(QStringLiteral("\r\nNous després: no llegit\r\n")));
        EXPECT_FALSE(informe.contains(QStringLiteral("  - wuaueng.dll\r\nEncara")));
    }
    // A failed before photograph is not read either.
    const CapturaCbsSfc abans_fallat = _capturar_abans_reparacio_sfc();
    EXPECT_FALSE(abans_fallat.llegit);
    EXPECT_FALSE(_comparar_abans_despres_sfc(abans_fallat, llegida({QStringLiteral("x.dll")})).comparable);
}

TEST(ReparacioSfcComparacio, NomsPerMinusculesIResum) {
    const ComparacioSfc c = _comparar_abans_despres_sfc(
        llegida({QStringLiteral("Foo.dll"), QStringLiteral("bar.sys"), QStringLiteral("Baz.mui")}),
        llegida({QStringLiteral("foo.DLL"), QStringLiteral("nou.dll")}));
    EXPECT_EQ(c.resolved, (QStringList{QStringLiteral("bar.sys"), QStringLiteral("Baz.mui")}));
    EXPECT_EQ(c.remain, (QStringList{QStringLiteral("foo.DLL")}));
    EXPECT_EQ(c.nous, (QStringList{QStringLiteral("nou.dll")}));
    // No [SR] group before: a read, empty photograph, so every after name is new.
    const ComparacioSfc buit = _comparar_abans_despres_sfc(llegida({}), llegida({QStringLiteral("a.dll")}));
    EXPECT_EQ(buit.nous, (QStringList{QStringLiteral("a.dll")}));

    LecturaCbsComplet lectura;
    FranjaCbs f1;
    f1.items = {QStringLiteral(" Foo.dll "), QStringLiteral("")};
    f1.counts = {1, 2, 3, 4, 5};
    FranjaCbs f2;
    f2.items = {QStringLiteral("FOO.dll"), QStringLiteral("x.sys")};
    f2.counts = {0, 1, 0, 7, 0};
    lectura.windows = {f1, f2};
    const ResumCbsComplet r = _resum_cbs_complet(lectura);
    EXPECT_EQ(r.items, (QStringList{QStringLiteral("Foo.dll"), QStringLiteral("x.sys")}));
    EXPECT_EQ(r.counts.hash, 3);
    EXPECT_EQ(r.counts.avis, 11);
    EXPECT_EQ(r.serious, 1 + 3 + 3);
    EXPECT_EQ(_resum_cbs_complet({}).serious, 0);
}

TEST(ReparacioSfcInforme, TextLiniaALinia) {
    RellotgeFix rellotge;
    SubstitucioRellotge s{rellotge};
    DadesReparacioSfc d;
    d.before = llegida({QStringLiteral("wuaueng.dll"), QStringLiteral("Shell32.dll")}, 3);
    d.after = llegida({QStringLiteral("shell32.DLL")}, 1);
    d.repair.started_at = local(rellotge, "2026-12-15T10:01:02.250");
    d.repair.ended_at = local(rellotge, "2026-12-15T10:13:24.550");
    d.repair.duration_seconds = 742.34;
    d.repair.returncode = 0;
    d.repair.criterion = QStringLiteral("BÉ");
    d.repair.summary =
        QStringLiteral("SFC ha trobat fitxers danyats i Windows informa que els ha reparat correctament.");
    d.repair.text = QStringLiteral("Beginning system scan.\n\nVerification 100% complete.");
    d.verify.started_at = local(rellotge, "2026-12-15T10:13:25");
    d.verify.criterion = QStringLiteral("VIGILAR");
    d.verify.summary = QStringLiteral("La comprovació ha superat 1800 segons i Vardel l'ha aturat.");
    d.comparison = _comparar_abans_despres_sfc(d.before, d.after);
    const QString esperat =
        QStringList{
            QStringLiteral("LURVIA VARDEL - QUELT"),
            QStringLiteral("REPARACIÓ CONTROLADA SFC /SCANNOW"),
            QString(78, QLatin1Char('=')),
            QStringLiteral("Data informe: 15/12/2026 12:00:00"),
            QString(),
            QStringLiteral("ABANS"),
            QStringLiteral("-----"),
            QStringLiteral("Registre CBS: C:\\Windows\\Logs\\CBS\\CBS.log"),
            QStringLiteral("Elements detectats: 2"),
            QStringLiteral("Incidències fortes CBS: 3"),
            QStringLiteral("  - wuaueng.dll"),
            QStringLiteral("  - Shell32.dll"),
            QString(),
            QStringLiteral("REPARACIÓ"),
            QStringLiteral("---------"),
            QStringLiteral("Ordre: sfc.exe /scannow"),
            QStringLiteral("Inici: 15/12/2026 10:01:02"),
            QStringLiteral("Final: 15/12/2026 10:13:24"),
            QStringLiteral("Durada: 742.3 s"),
            QStringLiteral("Codi: 0"),
            QStringLiteral("Criteri: BÉ"),
            QStringLiteral(
                "Resum: SFC ha trobat fitxers danyats i Windows informa que els ha reparat correctament."),
            QString(),
            QStringLiteral("SORTIDA SFC /SCANNOW:"),
            QStringLiteral("Beginning system scan."),
            QString(),
            QStringLiteral("Verification 100% complete."),
            QString(),
            QStringLiteral("VERIFICACIÓ DESPRÉS"),
            QStringLiteral("-------------------"),
            QStringLiteral("Ordre: sfc.exe /verifyonly"),
            QStringLiteral("Inici: 15/12/2026 10:13:25"),
            QStringLiteral("Final: —"),
            QStringLiteral("Codi: —"),
            QStringLiteral("Criteri: VIGILAR"),
            QStringLiteral("Resum: La comprovació ha superat 1800 segons i Vardel l'ha aturat."),
            QStringLiteral("Registre CBS després: C:\\Windows\\Logs\\CBS\\CBS.log"),
            QStringLiteral("Elements CBS després: 1"),
            QStringLiteral("Incidències fortes CBS després: 1"),
            QStringLiteral("  - shell32.DLL"),
            QString(),
            QStringLiteral("COMPARACIÓ"),
            QStringLiteral("----------"),
            QStringLiteral("Resolts/desapareguts: 1"),
            QStringLiteral("  - wuaueng.dll"),
            QStringLiteral("Encara presents: 1"),
            QStringLiteral("  - shell32.DLL"),
            QStringLiteral("Nous després: 0"),
            QString(),
            QStringLiteral("IMPORTANT:"),
            QStringLiteral("Vardel només ha executat SFC /scannow amb confirmació explícita."),
            QStringLiteral("No ha executat DISM /RestoreHealth ni cap altra reparació automàtica."),
        }
            .join(QStringLiteral("\r\n"));
    EXPECT_EQ(text_informe_reparacio_sfc(d, rellotge.ara()), esperat);

    // Missing parts: no output, no code, durations rounded to one decimal.
    DadesReparacioSfc buit;
    buit.before = buit.after = llegida({});
    buit.comparison = _comparar_abans_despres_sfc(buit.before, buit.after);
    buit.repair.duration_seconds = 0.04;
    const QString t = text_informe_reparacio_sfc(buit, rellotge.ara());
    for (const char16_t* linia :
         {u"\r\nDurada: 0.0 s\r\n", u"\r\nSORTIDA SFC /SCANNOW:\r\n(sense text)\r\n", u"\r\nCodi: —\r\n",
          u"\r\nCriteri: —\r\n", u"\r\nResolts/desapareguts: 0\r\n",
          u"\r\nEncara presents: 0\r\nNous després: 0\r\n"})
        EXPECT_TRUE(t.contains(QString::fromUtf16(linia))) << QString::fromUtf16(linia).toStdString();
    buit.repair.duration_seconds = 3600;
    EXPECT_TRUE(text_informe_reparacio_sfc(buit, rellotge.ara())
                    .contains(QStringLiteral("\r\nDurada: 3600.0 s\r\n")));
    EXPECT_EQ(nom_informe_sfc(rellotge.ara()), QStringLiteral("SFC_20261215_120000.txt"));
}

TEST(ReparacioSfcSequencia, PassosInformeIBloqueig) {
    MaquinaSfc m;
    m.escriure_log(QStringLiteral("health/cbs_abans_reparacio.log"));
    std::vector<std::string> ordre;
    m.sfc = [&](const std::string& argument) {
        ordre.push_back(argument);
        // No other check gets in between the repair and its verification.
        EXPECT_FALSE(ReservaIntegritat::prendre(QStringLiteral("DISM CheckHealth")));
        if (argument == "/scannow")
            return acabat(0, fixture(QStringLiteral("health/sfc_scannow_reparat_en_utf16le.txt")));
        m.afegir_log(QStringLiteral("health/cbs_verificacio_neta.log"));
        return acabat(0, fixture(QStringLiteral("health/sfc_verifyonly_net_en_utf16le.txt")));
    };
    std::optional<ReservaIntegritat> reserva = ReservaIntegritat::prendre(QStringLiteral("SFC Scannow"));
    ASSERT_TRUE(reserva);
    std::vector<QString> passos;
    const DadesReparacioSfc d = executar_reparacio_sfc(*reserva, [&](ProgresReparacioSfc p) {
        if (const auto* e = std::get_if<EstatReparacioSfc>(&p)) passos.push_back(e->text);
        if (std::holds_alternative<FotografiaAbansSfc>(p)) passos.push_back(QStringLiteral("before"));
        if (std::holds_alternative<ResultatScannowSfc>(p)) passos.push_back(QStringLiteral("repair"));
        if (std::holds_alternative<ResultatVerificacioSfc>(p)) passos.push_back(QStringLiteral("verify"));
    });
    reserva.reset();
    EXPECT_EQ(ordre, (std::vector<std::string>{"/scannow", "/verifyonly"}));
    EXPECT_EQ(passos,
              (std::vector<QString>{
                  QStringLiteral("1/4 · Capturant l'estat CBS ABANS..."), QStringLiteral("before"),
                  QStringLiteral("2/4 · Executant SFC /scannow. Pot trigar bastant..."),
                  QStringLiteral("repair"), QStringLiteral("3/4 · Verificant de nou amb SFC /verifyonly..."),
                  QStringLiteral("verify"), QStringLiteral("4/4 · Llegint CBS DESPRÉS i comparant...")}));
    EXPECT_EQ(d.repair.criterion, QStringLiteral("BÉ"));
    EXPECT_EQ(d.verify.criterion, QStringLiteral("BÉ"));
    EXPECT_EQ(d.comparison.resolved.size(), 2);
    EXPECT_EQ(veredicte_reparacio_sfc(d).first, QStringLiteral("BÉ"));
    ASSERT_FALSE(d.report_error) << d.report_error->toStdString();
    EXPECT_EQ(m.informes(), (QStringList{QStringLiteral("SFC_20261215_120000.txt")}));
    EXPECT_EQ(QDir::fromNativeSeparators(d.report_path),
              QDir(m.carpeta_informes()).filePath(QStringLiteral("SFC_20261215_120000.txt")));
    QFile f(d.report_path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();  // Windows removes no folder that holds an open file
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.endsWith("\n"));
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("Registre CBS: ") + QDir::toNativeSeparators(m.ruta_log()) + QStringLiteral("\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("found corrupt files and successfully repaired them.")));
    EXPECT_FALSE(text.contains(QChar(u'\0')));
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));

    // A folder that cannot be made: the result is still handed over, with the failure.
    QFile::remove(d.report_path);
    QDir(m.arrel.filePath(QStringLiteral("local"))).removeRecursively();
    QFile bloqueig(m.arrel.filePath(QStringLiteral("local")));
    ASSERT_TRUE(bloqueig.open(QIODevice::WriteOnly));
    bloqueig.close();
    std::optional<ReservaIntegritat> altra = ReservaIntegritat::prendre(QStringLiteral("SFC Scannow"));
    const DadesReparacioSfc fallat = executar_reparacio_sfc(*altra, {});
    EXPECT_TRUE(fallat.report_path.isEmpty());
    ASSERT_TRUE(fallat.report_error);
    EXPECT_TRUE(linies_resultat_reparacio_sfc(fallat).contains(
        QStringLiteral("AVÍS: no s'ha pogut desar l'informe:")));
}

TEST(ReparacioSfcVeredicte, Regles) {
    struct Cas {
        const char16_t* verificacio;
        int fortes;
        const char16_t* veredicte;
    };
    const Cas casos[] = {
        {u"BÉ", 0, u"BÉ"},
        {u"BÉ", 1, u"INFORMATIU"},
        {u"VIGILAR", 0, u"VIGILAR"},
        {u"INFO INCOMPLETA", 0, u"INFORMATIU"},
        {u"INFORMATIU", 0, u"INFORMATIU"},
    };
    for (const Cas& c : casos) {
        DadesReparacioSfc d;
        d.verify.criterion = QString::fromUtf16(c.verificacio);
        d.after = llegida({}, c.fortes);
        EXPECT_EQ(veredicte_reparacio_sfc(d).first, QString::fromUtf16(c.veredicte));
    }
    DadesReparacioSfc d;
    d.before = llegida({});
    d.repair.text.clear();
    const QStringList l = linies_resultat_reparacio_sfc(d);
    EXPECT_TRUE(l.contains(QStringLiteral("  (Vardel no ha pogut extreure elements concrets.)")));
    EXPECT_EQ(l.last(), QStringLiteral("(sense text)"));
}
