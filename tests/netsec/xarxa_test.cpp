#include <gtest/gtest.h>

#include "comu/lector_windows.h"
#include "netsec/xarxa.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

namespace {

const std::string MARCA = "Get-NetAdapter -IncludeHidden";

AdaptadorXarxa fisic(QString nom, QString estat, QString ipv4, QString gateway, QString dns) {
    AdaptadorXarxa a;
    a.name = std::move(nom);
    a.description = QStringLiteral("Intel(R) Ethernet Connection I219-V");
    a.status = std::move(estat);
    a.hardware = true;
    a.ipv4 = std::move(ipv4);
    a.gateway = std::move(gateway);
    a.dns = std::move(dns);
    return a;
}

}  // namespace

TEST(XarxaLectura, LlegeixElsAdaptadorsEnLOrdreDelScriptAmbTotsElsCamps) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/xarxa_adaptadors.json");
    const auto r = llegir_xarxa_windows();
    ASSERT_FALSE(r.error) << r.error->toStdString();
    ASSERT_EQ(r.dades.size(), 4u);
    EXPECT_EQ(r.dades[0].name, QStringLiteral("Ethernet 5"));
    const AdaptadorXarxa& wifi = r.dades[1];
    EXPECT_EQ(wifi.description, QStringLiteral("Qualcomm Atheros AR956x Wireless Network Adapter"));
    EXPECT_EQ(wifi.link_speed, QStringLiteral("150 Mbps"));
    EXPECT_EQ(wifi.if_index, 24);
    EXPECT_TRUE(wifi.hardware);
    EXPECT_EQ(wifi.connector_present, std::optional<bool>(true));
    EXPECT_EQ(wifi.dns, QStringLiteral("192.168.1.1, 8.8.8.8"));
    EXPECT_EQ(wifi.profile, QStringLiteral("WLAN_4E28PA 2"));
    EXPECT_EQ(wifi.ipv4_connectivity, QStringLiteral("Internet"));
    EXPECT_EQ(r.dades[2].connector_present, std::nullopt);
    EXPECT_EQ(r.dades[0].connector_present, std::optional<bool>(false));
    // One script for every adapter: the DNS servers are not asked adapter by adapter.
    EXPECT_EQ(ps.crides(MARCA), 1);
    EXPECT_EQ(ps.crides("Get-DnsClientServerAddress"), 1);

    const ResumXarxa s = resum_xarxa_vardel(r.dades);
    EXPECT_EQ(s.total, 4);
    EXPECT_EQ(s.actius, 2);
    EXPECT_EQ(s.fisics, 2);  // Wi-Fi and Ethernet; Bluetooth is virtual
    ASSERT_TRUE(s.principal);
    EXPECT_EQ(s.principal->name, QStringLiteral("Wi-Fi"));
}

TEST(XarxaLectura, UnObjecteSolEsUnaLlistaDUnIUnCampQueFaltaEsZero) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/xarxa_un_adaptador.json");
    const auto r = llegir_xarxa_windows();
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.dades.size(), 1u);
    EXPECT_EQ(r.dades[0].name, QStringLiteral("Ethernet"));  // trimmed
    EXPECT_EQ(r.dades[0].if_index, 0);
}

TEST(XarxaLectura, UnaConsultaInternaFallidaEsUnErrorDeLaLecturaAmbElsAdaptadors) {
    PowerShellFals ps;
    ps.respondre_fixture(MARCA, u"netsec/xarxa_dns_fallida.json");
    const auto r = llegir_xarxa_windows();
    ASSERT_EQ(r.dades.size(), 1u);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, QStringLiteral("Lectura incompleta de la configuració de xarxa: Get-DnsClientServerAddress: "
                                       "Access denied"));
}

TEST(XarxaLectura, CadaFallaDelProcesTeElSeuText) {
    const struct {
        const char* cas;
        plataforma::ResultatProces resposta;
        std::optional<QString> error;
    } casos[] = {
        {"temps esgotat", temps_esgotat(), QStringLiteral("Windows ha trigat massa a llegir la configuració de xarxa.")},
        {"no iniciat", no_iniciat("Accés denegat."), QStringLiteral("No s'ha pogut iniciar powershell.exe: Accés denegat.")},
        {"codi amb JSON i errors", acabat(1, "[{\"Name\":\"Wi-Fi\"}]", "Get-NetAdapter : Accés denegat\r\n"),
         QStringLiteral("Get-NetAdapter : Accés denegat")},
        {"codi amb JSON sense errors", acabat(1, " [{\"Name\":\"Wi-Fi\"}] "),
         QStringLiteral("PowerShell ha retornat el codi 1.")},
        {"codi sense res", acabat(3, ""), QStringLiteral("PowerShell ha retornat el codi 3.")},
        {"sense sortida", acabat(0, "  \r\n"),
         QStringLiteral("powershell.exe ha acabat sense cap resposta: no ha executat la lectura.")},
    };
    for (const auto& c : casos) {
        PowerShellFals ps;
        ps.respondre(MARCA, c.resposta);
        const auto r = llegir_xarxa_windows();
        EXPECT_TRUE(r.dades.empty()) << c.cas;
        EXPECT_EQ(r.error, c.error) << c.cas;
    }
    PowerShellFals ps;
    ps.respondre(MARCA, acabat(0, "{\"Adapters\":[{\"Name\":"));
    const auto r = llegir_xarxa_windows();
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->startsWith(QStringLiteral("No s'ha pogut interpretar la configuració de xarxa: ")));
    EXPECT_GT(r.error->size(), 60);

    ps.entorn.windows = false;
    EXPECT_EQ(llegir_xarxa_windows().error, std::optional<QString>(NOMES_WINDOWS));
}

TEST(XarxaCriteri, EtiquetesIExplicacionsPerOrdreDeRegles) {
    AdaptadorXarxa hyperv = fisic(QStringLiteral("vEthernet"), QStringLiteral("Up"), QStringLiteral("172.20.0.1"),
                                  QStringLiteral("172.20.0.254"), QStringLiteral("172.20.0.254"));
    hyperv.description = QStringLiteral("Hyper-V Virtual Ethernet Adapter");
    AdaptadorXarxa tunel = fisic(QStringLiteral("Tunnel adapter"), QStringLiteral("Up"), QStringLiteral("10.8.0.2"),
                                 QStringLiteral("10.8.0.1"), QStringLiteral("10.8.0.1"));
    AdaptadorXarxa programari = fisic(QStringLiteral("Ethernet 3"), QStringLiteral("Up"), QStringLiteral("10.0.0.4"),
                                      QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1"));
    programari.hardware = false;
    AdaptadorXarxa virtual_apagat = programari;
    virtual_apagat.status = QStringLiteral("Disconnected");
    const struct {
        AdaptadorXarxa a;
        const char16_t* label;
        const char16_t* explicacio;
    } casos[] = {
        {hyperv, u"SISTEMA / VIRTUAL", u"Adaptador virtual actiu. Pot donar servei intern a Windows o a una aplicació."},
        {tunel, u"SISTEMA / VIRTUAL", u"Adaptador virtual actiu. Pot donar servei intern a Windows o a una aplicació."},
        {programari, u"SISTEMA / VIRTUAL", u"Adaptador virtual actiu. Pot donar servei intern a Windows o a una aplicació."},
        {fisic(u"Ethernet"_s, u"Up"_s, u"169.254.20.7, 192.168.1.30"_s, u"192.168.1.1"_s, u"192.168.1.1"_s),
         u"REVISAR", u"Adaptador actiu amb adreça 169.254.x.x; podria no haver rebut configuració del router."},
        {fisic(u"Ethernet"_s, u"Up"_s, u""_s, u""_s, u""_s), u"VIGILAR",
         u"Adaptador actiu però Vardel no hi veu cap IPv4."},
        {fisic(u"Ethernet"_s, u"Up"_s, u"192.168.1.30"_s, u" "_s, u"192.168.1.1"_s), u"VIGILAR",
         u"Adaptador físic actiu amb IPv4 però sense passarel·la predeterminada."},
        {fisic(u"Ethernet"_s, u"Up"_s, u"192.168.1.30"_s, u"192.168.1.1"_s, u""_s), u"VIGILAR",
         u"Adaptador físic actiu amb xarxa però sense servidor DNS IPv4 visible."},
        {fisic(u"Ethernet"_s, u"UP"_s, u"192.168.1.30"_s, u"192.168.1.1"_s, u"192.168.1.1"_s), u"BÉ",
         u"Adaptador físic actiu amb IPv4, passarel·la i DNS."},
        {virtual_apagat, u"SISTEMA / VIRTUAL", u"Adaptador virtual no actiu. No és necessàriament cap problema."},
        {fisic(u"Ethernet"_s, u"Disabled"_s, u""_s, u""_s, u""_s), u"DESCONNECTAT",
         u"Adaptador físic no actiu. Només és un problema si esperaves estar-lo utilitzant."},
        {fisic(u"Ethernet"_s, u"Not Present"_s, u"192.168.1.30"_s, u"192.168.1.1"_s, u""_s), u"DESCONNECTAT",
         u"Adaptador físic no actiu. Només és un problema si esperaves estar-lo utilitzant."},
    };
    for (const auto& c : casos) {
        const auto [label, explicacio] = criteri_xarxa_vardel(c.a);
        EXPECT_EQ(label, QString::fromUtf16(c.label)) << c.a.name.toStdString() << " " << c.a.status.toStdString();
        EXPECT_EQ(explicacio, QString::fromUtf16(c.explicacio)) << c.a.name.toStdString();
    }
    EXPECT_FALSE(es_adaptador_virtual_xarxa(AdaptadorXarxa{}));
    EXPECT_TRUE(es_ipv4_apipa(QStringLiteral("192.168.1.30, 169.254.1.1")));
    EXPECT_FALSE(es_ipv4_apipa(QStringLiteral("10.169.254.1")));
    EXPECT_FALSE(es_ipv4_apipa(QString()));
}

TEST(XarxaResum, LaPrincipalEsLaPrimeraFisicaActivaAmbIpv4IPassarella) {
    EXPECT_EQ(resum_xarxa_vardel({}).total, 0);
    EXPECT_FALSE(resum_xarxa_vardel({}).principal);

    AdaptadorXarxa bluetooth = fisic(u"Bluetooth"_s, u"Up"_s, u"192.168.44.2"_s, u"192.168.44.1"_s, u""_s);
    AdaptadorXarxa apagat = fisic(u"Aaa"_s, u"Disabled"_s, u"10.0.0.9"_s, u"10.0.0.1"_s, u"10.0.0.1"_s);
    AdaptadorXarxa sense_dns = fisic(u"Ethernet"_s, u"Up"_s, u"192.168.1.30"_s, u"192.168.1.1"_s, u""_s);
    AdaptadorXarxa wifi = fisic(u"Wi-Fi"_s, u"Up"_s, u"192.168.1.31"_s, u"192.168.1.1"_s, u"192.168.1.1"_s);
    AdaptadorXarxa apipa = fisic(u"Ethernet 2"_s, u"Up"_s, u"169.254.3.3"_s, u"192.168.1.1"_s, u""_s);

    const ResumXarxa r = resum_xarxa_vardel({bluetooth, apagat, sense_dns, wifi});
    EXPECT_EQ(r.total, 4);
    EXPECT_EQ(r.actius, 3);
    EXPECT_EQ(r.fisics, 3);
    ASSERT_TRUE(r.principal);
    EXPECT_EQ(r.principal->name, QStringLiteral("Ethernet"));  // no DNS is still principal

    const ResumXarxa r2 = resum_xarxa_vardel({apipa, wifi});
    ASSERT_TRUE(r2.principal);
    EXPECT_EQ(r2.principal->name, QStringLiteral("Ethernet 2"));  // an automatic address does not exclude it
    EXPECT_FALSE(resum_xarxa_vardel({bluetooth, apagat}).principal);
}
