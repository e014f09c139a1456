/*
 * Checks the text formatters of comu/format.h against literal results: byte sizes, grouped
 * integers, durations, and the class and sentence given to a change in disk space. Each test calls
 * pure input-to-text functions, shares no state with the others and can run in any order. The
 * inputs sit mostly on edges, such as a unit change, a rounding tie, zero or a missing value, so
 * the exact strings are the contract.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "comu/format.h"

using namespace vardel;

TEST(BytesHumans, Unitats) {
    const struct {
        double entrada;
        const char* esperat;
    } casos[] = {
        {0, "0.0 B"},
        {-5, "0.0 B"},
        {1023, "1023.0 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1280, "1.2 KB"},
        {1048575, "1024.0 KB"},
        {104857600, "100.0 MB"},
        {std::pow(1024.0, 6), "1.0 EB"},
        {std::pow(1024.0, 7), "1024.0 EB"},
    };
    // The unit is picked before rounding, so 1048575 stays at "1024.0 KB"; 1280 is exactly 1.25 KB
    // and the tie goes to the even digit, 1.2. EB is the last unit, hence 1024.0 EB.
    for (const auto& c : casos) EXPECT_EQ(bytes_humans(c.entrada), QString::fromUtf8(c.esperat)) << c.entrada;
}

TEST(NumeroHumans, SeparaMilers) {
    EXPECT_EQ(numero_humans(999), u"999");
    EXPECT_EQ(numero_humans(1000), u"1.000");
    EXPECT_EQ(numero_humans(1234567), u"1.234.567");
    EXPECT_EQ(numero_humans(-1234), u"-1.234");
    EXPECT_EQ(numero_humans(12.9), u"12");
    // Truncation toward zero must not leave a minus sign behind.
    EXPECT_EQ(numero_humans(-0.5), u"0");
}

TEST(TempsHumans, OmetZeros) {
    EXPECT_EQ(temps_humans(0), u"0 min");
    EXPECT_EQ(temps_humans(59), u"0 min");
    EXPECT_EQ(temps_humans(3600), u"1 h 0 min");
    EXPECT_EQ(temps_humans(86400), u"1 d 0 min");
    EXPECT_EQ(temps_humans(86400 + 120), u"1 d 2 min");
    // 90061 = 86400 + 3600 + 60 + 1; the spare second is dropped.
    EXPECT_EQ(temps_humans(90061), u"1 d 1 h 1 min");
}

TEST(FormatsSignats, SignesIZero) {
    EXPECT_EQ(bytes_humans_signat(0), u"0.0 B");
    EXPECT_EQ(bytes_humans_signat(std::nullopt), u"0.0 B");
    EXPECT_EQ(bytes_humans_signat(-2048), u"-2.0 KB");
    EXPECT_EQ(bytes_humans_signat(1536.7), u"+1.5 KB");
    EXPECT_EQ(numero_humans_signat(0), u"0");
    EXPECT_EQ(numero_humans_signat(std::nullopt), u"0");
    EXPECT_EQ(numero_humans_signat(-1500), u"-1.500");
    EXPECT_EQ(numero_humans_signat(7), u"+7");
}

TEST(CanviEspai, ClassesITextos) {
    EXPECT_EQ(classificar_canvi_espai(104857599), u"normal");
    EXPECT_EQ(classificar_canvi_espai(104857600), u"moderat");
    // Classes go by magnitude, and each threshold belongs to the higher class.
    EXPECT_EQ(classificar_canvi_espai(-1073741824LL), u"important");
    EXPECT_EQ(classificar_canvi_espai(std::nullopt), u"normal");
    // Negative means free space was lost.
    EXPECT_EQ(resum_canvi_espai(-2LL * 1073741824LL),
              QStringLiteral("CANVI IMPORTANT · 2.0 GB més d'espai ocupat."));
    EXPECT_EQ(resum_canvi_espai(3LL * 1073741824LL),
              QStringLiteral("CANVI IMPORTANT · 3.0 GB d'espai recuperat."));
    EXPECT_EQ(resum_canvi_espai(std::nullopt),
              QStringLiteral("ACTIVITAT NORMAL DEL SISTEMA · Sense canvi d'espai."));
    EXPECT_EQ(resum_canvi_espai(2048),
              QStringLiteral("ACTIVITAT NORMAL DEL SISTEMA · 2.0 KB més d'espai lliure."));
    EXPECT_EQ(resum_canvi_espai(-2048),
              QStringLiteral("ACTIVITAT NORMAL DEL SISTEMA · 2.0 KB menys d'espai lliure."));
    EXPECT_EQ(resum_canvi_espai(200LL << 20), QStringLiteral("CANVI MODERAT · 200.0 MB més d'espai lliure."));
    EXPECT_EQ(resum_canvi_espai(-(200LL << 20)),
              QStringLiteral("CANVI MODERAT · 200.0 MB menys d'espai lliure."));
}
