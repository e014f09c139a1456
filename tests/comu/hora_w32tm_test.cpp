#include <gtest/gtest.h>

#include "comu/hora_w32tm.h"
#include "suport/falsos.h"

using namespace vardel;
using namespace Qt::StringLiterals;

TEST(HoraW32tm, IndicadorDeSalt) {
    EXPECT_EQ(indicador_salt_w32tm(u"Leap Indicator: 0(no warning)\r\nStratum: 3"_s), 0);
    EXPECT_EQ(indicador_salt_w32tm(u"\n  Sprungindikator: 3(nicht synchronisiert)"_s), 3);
    EXPECT_EQ(indicador_salt_w32tm(u"Indicateur de saut : 3(non synchronisé)"_s), 3);
    // Another first line is no status report, whatever follows.
    EXPECT_EQ(indicador_salt_w32tm(u"The following error occurred: Access is denied. (0x80070005)"_s),
              std::nullopt);
    EXPECT_EQ(indicador_salt_w32tm(u"Stratum: 0 (nicht angegeben)"_s), std::nullopt);
    EXPECT_EQ(indicador_salt_w32tm(u"Sense detall.\nLeap Indicator: 0(no warning)"_s), std::nullopt);
    EXPECT_EQ(indicador_salt_w32tm(QString()), std::nullopt);
}

// The dashboard, the quick status, the time module and the quick check all judge by this.
TEST(HoraW32tm, Judici) {
    const struct {
        const char* nom;
        QString text;
        std::optional<bool> esperat;
    } casos[] = {
        {"sincronitzat",
         u"Leap Indicator: 0(no warning)\r\nStratum: 3 (secondary reference - syncd by (S)NTP)\r\n"
         u"Source: time.windows.com,0x9\r\n"_s,
         true},
        {"sincronitzat en francès",
         u"Indicateur de saut : 0(aucun avertissement)\r\nStrate : 3 (référence "
         u"secondaire - synchronisée par (S)NTP)\r\nSource : time.windows.com,0x9\r\n"_s,
         true},
        // Leap 0 and stratum 1, but the source is the board's own clock.
        {"rellotge CMOS",
         u"Leap Indicator: 0(no warning)\r\nStratum: 1 (primary reference - syncd by radio clock)\r\n"
         u"Source: Local CMOS Clock\r\n"_s,
         false},
        {"alemany, rellotge lliure",
         u"Sprungindikator: 3(nicht synchronisiert)\r\nStratum: 0 (nicht angegeben)\r\n"
         u"Quelle: Free-running System Clock\r\n"_s,
         false},
        // Only the number tells: no English or Spanish word in it.
        {"català, salt 3",
         u"Indicador de salt: 3(no sincronitzat)\r\nEstrat: 2 (referència secundària)\r\n"
         u"Font: time.windows.com,0x9\r\n"_s,
         false},
        {"castellà amb accents", u"INDICADOR DE SALTO: 3(no sincronizado)\r\nEstrato: 2\r\n"_s, false},
        {"cap informe", u"The command completed successfully.\r\n"_s, std::nullopt},
        {"només la font", u"time.windows.com,0x9\r\n"_s, std::nullopt},
        {"error del servei",
         u"The following error occurred: The service has not been started. (0x80070426)\r\n"_s, std::nullopt},
        {"res", QString(), std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(hora_sincronitzada_w32tm(c.text), c.esperat) << c.nom;
}
