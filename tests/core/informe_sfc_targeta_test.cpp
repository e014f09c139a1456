// The main window's integrity card reading the report the controlled repair writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "comu/rellotge.h"
#include "core/estat_rapid_principal.h"
#include "health/reparacio_sfc.h"
#include "suport/falsos.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

class RellotgeFix : public Rellotge {
public:
    QDateTime ara() const override {
        return QDateTime(QDate(2026, 12, 15), QTime(12, 0, 0), QTimeZone(QByteArrayLiteral("Europe/Madrid")));
    }
    QTimeZone zona() const override { return QTimeZone(QByteArrayLiteral("Europe/Madrid")); }
};

CapturaCbsSfc captura(bool llegit, QStringList items, int serious = 0) {
    CapturaCbsSfc c;
    c.llegit = llegit;
    c.path = QStringLiteral("C:\\Windows\\Logs\\CBS\\CBS.log");
    if (!llegit) c.error = QStringLiteral("No s'ha trobat CBS.log");
    c.summary.items = std::move(items);
    c.summary.serious = serious;
    return c;
}

}  // namespace

TEST(IntegritatRapida, LlegeixLInformeDeLaReparacio) {
    QTemporaryDir arrel;
    EntornFals entorn;
    entorn.variables["LOCALAPPDATA"] = arrel.path().toStdString();
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    RellotgeFix rellotge;
    SubstitucioRellotge s2{rellotge};

    struct Cas {
        const char* nom;
        const char16_t* verificacio;
        CapturaCbsSfc abans;
        CapturaCbsSfc despres;
        CasellaEstat esperat;
    };
    const QStringList dos{QStringLiteral("wuaueng.dll"), QStringLiteral("Shell32.dll")};
    const Cas casos[] = {
        {"tot resolt",
         u"BÉ",
         captura(true, dos, 3),
         captura(true, {}),
         {QStringLiteral("BÉ"), QStringLiteral("última verificació 15/12/2026"), NivellEstat::OK}},
        {"encara presents i nous",
         u"VIGILAR",
         captura(true, dos, 3),
         captura(true,
                 {QStringLiteral("shell32.DLL"), QStringLiteral("nou.dll"), QStringLiteral("altre.sys")}, 1),
         {QStringLiteral("VIGILAR"), QStringLiteral("1 pendents · 2 nous"), NivellEstat::VIGILAR}},
        // A failed after photograph never reads as a clean repair.
        {"despres no llegit",
         u"BÉ",
         captura(true, dos, 3),
         captura(false, {}),
         {QStringLiteral("REVISAR"), QStringLiteral("BÉ"), NivellEstat::VIGILAR}},
    };
    for (const Cas& c : casos) {
        QDir(arrel.filePath(QStringLiteral("LurviaVardel/reparacions_integritat"))).removeRecursively();
        DadesReparacioSfc d;
        d.before = c.abans;
        d.after = c.despres;
        d.verify.criterion = QString::fromUtf16(c.verificacio);
        d.repair.criterion = QStringLiteral("BÉ");  // the repair's own line stands before the heading
        d.comparison = _comparar_abans_despres_sfc(d.before, d.after);
        const QString ruta = guardar_informe_reparacio_sfc(d);
        EXPECT_TRUE(QDir::fromNativeSeparators(ruta).endsWith(
            QStringLiteral("LurviaVardel/reparacions_integritat/SFC_20261215_120000.txt")))
            << ruta.toStdString();
        EXPECT_EQ(_main_integrity_last_status(), c.esperat) << c.nom;
    }
}
