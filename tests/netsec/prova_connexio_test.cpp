#include <gtest/gtest.h>

#include "netsec/prova_connexio.h"
#include "suport/falsos.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

namespace {

// Probes answered from a script, counting what was sent.
struct SondesFalses {
    bool router = true, nom = true, internet = true;
    QStringList pingats, resolts;
    int sortides = 0;

    SondesConnexio sondes() {
        return {[this](const QString& ip) {
                    pingats << ip;
                    return RespostaSonda{router, router ? ip + u" respon."_s : ip + u" no ha respost al ping."_s};
                },
                [this](const QString& n) {
                    resolts << n;
                    return RespostaSonda{nom, nom ? n + u" resol a 13.107.4.52."_s : u"No s'ha pogut resoldre "_s + n};
                },
                [this] {
                    ++sortides;
                    return RespostaSonda{internet, internet ? u"Connexió TCP exterior correcta amb 1.1.1.1:443."_s
                                                            : u"No s'ha pogut obrir connexió TCP exterior: x"_s};
                }};
    }
};

AdaptadorXarxa principal() {
    AdaptadorXarxa a;
    a.name = u"Wi-Fi"_s;
    a.status = u"Up"_s;
    a.hardware = true;
    a.ipv4 = u" 192.168.1.130 "_s;
    a.gateway = u"192.168.1.1, 192.168.1.254"_s;
    a.dns = u"192.168.1.1"_s;
    return a;
}

}  // namespace

TEST(ProvaConnexio, TaulaDeDecisioAmbLesSondesFalses) {
    const struct {
        bool pc, router, nom, internet;
        const char16_t* criteri;
        const char16_t* conclusio;
    } casos[] = {
        {true, true, true, true, u"BÉ", u"BÉ · El PC té xarxa, arriba al router, resol noms i pot sortir a Internet."},
        {true, false, true, true, u"BÉ AMB AVÍS",
         u"BÉ AMB AVÍS · Internet funciona. El router no respon al ping, però això no impedeix la connexió."},
        {true, true, false, true, u"REVISAR DNS",
         u"REVISAR DNS · El PC pot sortir a Internet per IP, però falla la resolució de noms."},
        {true, false, false, true, u"REVISAR DNS",
         u"REVISAR DNS · El PC pot sortir a Internet per IP, però falla la resolució de noms."},
        {true, true, true, false, u"REVISAR INTERNET",
         u"REVISAR INTERNET · El PC arriba al router i el DNS respon, però Vardel no ha pogut establir una connexió "
         u"exterior."},
        {true, true, false, false, u"REVISAR SORTIDA",
         u"REVISAR SORTIDA · El PC arriba al router, però fallen DNS i connexió exterior."},
        {true, false, true, false, u"REVISAR XARXA LOCAL",
         u"REVISAR XARXA LOCAL · Vardel no arriba al router ni pot sortir a Internet."},
        {true, false, false, false, u"REVISAR XARXA LOCAL",
         u"REVISAR XARXA LOCAL · Vardel no arriba al router ni pot sortir a Internet."},
        {false, true, true, true, u"REVISAR", u"REVISAR · La configuració de la connexió principal no és completa."},
        {false, false, false, false, u"REVISAR", u"REVISAR · La configuració de la connexió principal no és completa."},
    };
    for (const auto& c : casos) {
        SondesFalses f;
        f.router = c.router;
        f.nom = c.nom;
        f.internet = c.internet;
        AdaptadorXarxa a = principal();
        if (!c.pc) a.ipv4.clear();
        QStringList vistos;
        const ResultatProvaConnexio r =
            fer_prova_connexio_vardel(a, f.sondes(), [&](const PasProvaConnexio& p) { vistos << p.pas; });
        const std::string cas = QString::fromUtf16(c.criteri).toStdString();
        EXPECT_EQ(r.criteri, QString::fromUtf16(c.criteri)) << cas;
        EXPECT_EQ(r.conclusio, QString::fromUtf16(c.conclusio)) << cas;
        // The four steps always run, each handed over as it ends.
        EXPECT_EQ(vistos, QStringList({u"PC"_s, u"ROUTER"_s, u"DNS"_s, u"INTERNET"_s})) << cas;
        ASSERT_EQ(r.resultats.size(), 4u);
        EXPECT_EQ(r.resultats[0].estat, c.pc ? u"BÉ"_s : u"REVISAR"_s) << cas;
        EXPECT_EQ(r.resultats[1].estat, c.router ? u"BÉ"_s : u"NO RESPON"_s) << cas;
        EXPECT_EQ(r.resultats[2].estat, c.nom ? u"BÉ"_s : u"REVISAR"_s) << cas;
        EXPECT_EQ(r.resultats[3].estat, c.internet ? u"BÉ"_s : u"REVISAR"_s) << cas;
    }
}

TEST(ProvaConnexio, TextsDelsPassosIPrimeraPassarella) {
    SondesFalses f;
    const ResultatProvaConnexio r = fer_prova_connexio_vardel(principal(), f.sondes());
    EXPECT_EQ(f.pingats, QStringList{u"192.168.1.1"_s});
    EXPECT_EQ(f.resolts, QStringList{DOMINI_PROVA_CONNEXIO});
    EXPECT_EQ(f.sortides, 1);
    EXPECT_EQ(r.resultats[0].detall, u"Wi-Fi · IPv4 192.168.1.130 · passarel·la 192.168.1.1."_s);
    EXPECT_EQ(r.resultats[1].detall, u"192.168.1.1 respon."_s);
    EXPECT_EQ(r.resultats[2].detall, DOMINI_PROVA_CONNEXIO + u" resol a 13.107.4.52. · DNS configurat: 192.168.1.1"_s);

    AdaptadorXarxa sense_dns = principal();
    sense_dns.dns.clear();
    const ResultatProvaConnexio r2 = fer_prova_connexio_vardel(sense_dns, f.sondes());
    EXPECT_FALSE(r2.resultats[2].detall.contains(u"DNS configurat"_s));
}

TEST(ProvaConnexio, SensePrincipalNoSEnviaCapSonda) {
    EntornFals windows;
    windows.windows = true;
    plataforma::Substitucio<plataforma::Entorn> s(windows);
    for (const std::optional<AdaptadorXarxa>& p : {std::optional<AdaptadorXarxa>(), std::optional(AdaptadorXarxa{})}) {
        SondesFalses f;
        const ResultatProvaConnexio r = fer_prova_connexio_vardel(p, f.sondes());
        ASSERT_EQ(r.resultats.size(), 1u);
        EXPECT_EQ(r.resultats[0].pas, u"PC"_s);
        EXPECT_EQ(r.resultats[0].estat, u"REVISAR"_s);
        EXPECT_EQ(r.resultats[0].detall, u"Vardel no té una connexió física principal amb IPv4 i passarel·la."_s);
        EXPECT_EQ(r.criteri, u"REVISAR"_s);
        EXPECT_EQ(r.conclusio, u"REVISAR · Vardel no veu una connexió principal preparada per sortir a la xarxa."_s);
        EXPECT_TRUE(f.pingats.isEmpty());
        EXPECT_TRUE(f.resolts.isEmpty());
        EXPECT_EQ(f.sortides, 0);
    }
}

// Off Windows there are no adapters to read: the test says what it needs, not that the network
// is at fault.
TEST(ProvaConnexio, ForaDeWindowsDiuQueNecessitaElsAdaptadors) {
    EntornFals entorn;
    entorn.windows = false;
    plataforma::Substitucio<plataforma::Entorn> s(entorn);
    SondesFalses f;
    const ResultatProvaConnexio r = fer_prova_connexio_vardel(std::nullopt, f.sondes());
    ASSERT_EQ(r.resultats.size(), 1u);
    EXPECT_EQ(r.resultats[0].estat, u"INFORMATIU"_s);
    EXPECT_EQ(r.criteri, u"INFORMATIU"_s);
    EXPECT_EQ(r.conclusio, u"INFORMATIU · La prova necessita la lectura dels adaptadors de Windows. "
                           u"Aquesta funció només està disponible a Windows."_s);
    EXPECT_FALSE(r.conclusio.contains(u"REVISAR"_s));
    EXPECT_TRUE(f.pingats.isEmpty());
    EXPECT_TRUE(f.resolts.isEmpty());
    EXPECT_EQ(f.sortides, 0);
}

TEST(ProvaConnexio, UnaPassarellaQueNoEsIpv4NoEsProvaMai) {
    for (const QString& g : {u"192.168.1.1; calc.exe"_s, u"-t 192.168.1.1"_s, u"fe80::1"_s, u"256.1.1.1"_s,
                             u"192.168.1"_s, u"router.local"_s}) {
        SondesFalses f;
        AdaptadorXarxa a = principal();
        a.gateway = g;
        const ResultatProvaConnexio r = fer_prova_connexio_vardel(a, f.sondes());
        EXPECT_TRUE(f.pingats.isEmpty()) << g.toStdString();
        EXPECT_EQ(r.resultats[1].estat, u"REVISAR"_s) << g.toStdString();
        EXPECT_TRUE(r.resultats[1].detall.contains(u"no és una adreça IPv4"_s)) << g.toStdString();
        EXPECT_EQ(r.criteri, u"BÉ AMB AVÍS"_s) << g.toStdString();
    }
    EXPECT_TRUE(es_ipv4_literal(u"0.0.0.0"_s));
    EXPECT_TRUE(es_ipv4_literal(u"255.255.255.255"_s));
    EXPECT_FALSE(es_ipv4_literal(u"1.2.3.4 "_s));
    EXPECT_FALSE(es_ipv4_literal(u"1.2.3.4.5"_s));
    EXPECT_FALSE(es_ipv4_literal(u"1..3.4"_s));
}

TEST(ProvaConnexio, PingDirecteSenseAdrecaOForaDeWindows) {
    EXPECT_EQ(ping_ipv4_windows(u"  "_s).text, u"No hi ha cap adreça per provar."_s);
    EntornFals entorn;
    entorn.windows = false;
    plataforma::Substitucio<plataforma::Entorn> s(entorn);
    const RespostaSonda r = ping_ipv4_windows(u"192.168.1.1"_s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, u"Ping Windows només disponible a Windows."_s);
}
