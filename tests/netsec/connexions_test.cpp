#include <gtest/gtest.h>

#include <map>

#include "netsec/connexions.h"
#include "suport/falsos.h"

using namespace vardel;
using namespace vardel::plataforma;
using namespace Qt::StringLiterals;

namespace {

// The facility's socket list and names, counting the name lookups.
class InfoFalsa : public SistemaInfo {
public:
    bool hi_es = true;
    LecturaSistema<std::vector<SocketXarxa>> sockets;
    std::map<std::uint32_t, std::string> noms;
    mutable std::map<std::uint32_t, int> preguntes;

    bool disponible() const override { return hi_es; }
    LecturaSistema<std::vector<SocketXarxa>> sockets_xarxa() const override { return sockets; }
    LecturaSistema<std::string> nom_proces(std::uint32_t pid) const override {
        ++preguntes[pid];
        LecturaSistema<std::string> r;
        const auto it = noms.find(pid);
        if (it == noms.end()) {
            r.error = "OpenProcess: Access is denied.";
        } else {
            r.valor = it->second;
        }
        return r;
    }
};

SocketXarxa tcp(std::string local, std::uint16_t port, std::optional<ExtremSocket> remot, std::string estat,
                std::optional<std::uint32_t> pid) {
    SocketXarxa s;
    s.local = {std::move(local), port};
    s.remot = std::move(remot);
    s.estat = std::move(estat);
    s.pid = pid;
    return s;
}

SocketXarxa udp(std::string local, std::uint16_t port, std::optional<std::uint32_t> pid) {
    SocketXarxa s = tcp(std::move(local), port, std::nullopt, "NONE", pid);
    s.tcp = false;
    return s;
}

}  // namespace

TEST(Connexions, TextDelsExtrems) {
    using E = std::optional<ExtremSocket>;
    const struct {
        E extrem;
        const char16_t* text;
    } casos[] = {
        {std::nullopt, u"—"},
        {ExtremSocket{"", 0}, u"—"},
        {ExtremSocket{"::", 135}, u"[::]:135"},
        {ExtremSocket{"::", 0}, u"::"},
        {ExtremSocket{"fe80::1%12", 5353}, u"[fe80::1%12]:5353"},
        {ExtremSocket{"0.0.0.0", 0}, u"0.0.0.0"},
        {ExtremSocket{"192.168.1.30", 52144}, u"192.168.1.30:52144"},
        {ExtremSocket{"", 80}, u":80"},
    };
    for (const auto& c : casos) EXPECT_EQ(_endpoint_text(c.extrem), QString::fromUtf16(c.text));
}

TEST(Connexions, AdrecesExternes) {
    for (const QString& ip : {u"100.64.0.1"_s, u"81.2.3.4"_s, u"8.8.8.8"_s, u"2a00:1450:4003:80f::200e"_s,
                              u"[2606:4700::1111]"_s, u"::ffff:81.2.3.4"_s, u" 1.1.1.1 "_s, u"2002:c000:204::1"_s})
        EXPECT_TRUE(_ip_es_externa(ip)) << ip.toStdString();
    for (const QString& ip :
         {u""_s, u"10.0.0.5"_s, u"127.0.0.1"_s, u"169.254.3.4"_s, u"224.0.0.251"_s, u"255.255.255.255"_s,
          u"fe80::1"_s, u"fe80::1%12"_s, u"fd00::1"_s, u"2001:db8::1"_s, u"172.31.255.255"_s, u"192.0.2.7"_s,
          u"240.1.1.1"_s, u"0.0.0.0"_s, u"::"_s, u"::1"_s, u"ff02::fb"_s, u"::ffff:10.0.0.1"_s, u"2001::1"_s,
          u"no és una ip"_s, u"1.2.3"_s, u"01.2.3.4"_s, u"1::2::3"_s, u"12345::1"_s, u"1:2:3:4:5:6:7:8:9"_s,
          u"fe80::1%"_s, u"[]"_s})
        EXPECT_FALSE(_ip_es_externa(ip)) << ip.toStdString();
}

TEST(Connexions, CriteriIEstats) {
    ConnexioXarxa c;
    c.status = u"LISTEN"_s;
    EXPECT_EQ(_criteri_connexio_vardel(c), u"INFORMATIU"_s);
    c.status = u"TIME_WAIT"_s;
    EXPECT_EQ(_criteri_connexio_vardel(c), u"INFO INCOMPLETA"_s);
    c.remote_external = true;
    EXPECT_EQ(_criteri_connexio_vardel(c), u"BÉ"_s);
    c.remote_external = false;
    c.pid = 4120;
    EXPECT_EQ(_criteri_connexio_vardel(c), u"BÉ"_s);
    c.pid = 0;
    c.status = u"NONE"_s;
    EXPECT_EQ(_criteri_connexio_vardel(c), u"BÉ"_s);

    EXPECT_EQ(text_estat_connexio(u"ESTABLISHED"_s), u"Establerta"_s);
    EXPECT_EQ(text_estat_connexio(u"SYN_RECV"_s), u"Connexió rebuda"_s);
    EXPECT_EQ(text_estat_connexio(u"NONE"_s), u"—"_s);
    EXPECT_EQ(text_estat_connexio(u""_s), u"—"_s);
    EXPECT_EQ(text_estat_connexio(u"FIN_WAIT2"_s), u"FIN_WAIT2"_s);
}

TEST(Connexions, LecturaOrdenadaAmbUnNomPerProces) {
    InfoFalsa info;
    info.noms = {{800, "Zoom.exe"}, {912, "chrome.exe"}, {4, "System"}};
    info.sockets.valor = std::vector<SocketXarxa>{
        tcp("0.0.0.0", 445, std::nullopt, "LISTEN", 4),
        tcp("192.168.1.30", 50000, ExtremSocket{"192.168.1.10", 445}, "TIME_WAIT", std::nullopt),
        tcp("192.168.1.30", 50001, ExtremSocket{"81.2.3.4", 443}, "TIME_WAIT", std::nullopt),
        tcp("192.168.1.30", 50100, ExtremSocket{"13.107.42.14", 443}, "ESTABLISHED", 800),
        udp("0.0.0.0", 5353, 912),
        tcp("192.168.1.30", 50200, ExtremSocket{"142.250.184.4", 443}, "ESTABLISHED", 912),
        tcp("192.168.1.30", 50201, ExtremSocket{"142.250.184.4", 443}, "ESTABLISHED", 912),
        tcp("::", 135, std::nullopt, "LISTEN", 1200),
        udp("::", 0, std::nullopt),
    };
    const LecturaConnexions r = [&] {
        Substitucio<SistemaInfo> s(info);
        return llegir_connexions_vardel();
    }();
    ASSERT_TRUE(r.errors.isEmpty());
    ASSERT_EQ(r.connections.size(), 9u);
    QStringList ordre;
    for (const ConnexioXarxa& c : r.connections) ordre << c.process + u' ' + c.local;
    EXPECT_EQ(ordre, QStringList({u"chrome.exe 192.168.1.30:50200"_s, u"chrome.exe 192.168.1.30:50201"_s,
                                  u"Zoom.exe 192.168.1.30:50100"_s, u"chrome.exe 0.0.0.0:5353"_s,
                                  u"PID 1200 [::]:135"_s, u"Sistema / desconegut 192.168.1.30:50000"_s,
                                  u"Sistema / desconegut 192.168.1.30:50001"_s, u"Sistema / desconegut ::"_s,
                                  u"System 0.0.0.0:445"_s}));
    // One lookup per process, none for a socket without owner.
    EXPECT_EQ(info.preguntes, (std::map<std::uint32_t, int>{{4, 1}, {800, 1}, {912, 1}, {1200, 1}}));

    const ConnexioXarxa& local = r.connections[5];
    EXPECT_EQ(local.criterion, u"INFO INCOMPLETA"_s);
    EXPECT_EQ(local.pid, 0);
    EXPECT_EQ(local.remote, u"192.168.1.10:445"_s);
    EXPECT_EQ(local.remote_ip, u"192.168.1.10"_s);
    EXPECT_FALSE(local.remote_external);
    EXPECT_EQ(r.connections[6].criterion, u"BÉ"_s);
    EXPECT_TRUE(r.connections[6].remote_external);
    const ConnexioXarxa& dns = r.connections[3];
    EXPECT_EQ(dns.protocol, u"UDP"_s);
    EXPECT_EQ(dns.status, u"NONE"_s);
    EXPECT_EQ(dns.remote, u"—"_s);
    EXPECT_EQ(dns.criterion, u"BÉ"_s);
    EXPECT_EQ(r.connections[4].criterion, u"INFORMATIU"_s);
    EXPECT_EQ(r.connections[8].criterion, u"INFORMATIU"_s);
}

TEST(Connexions, FacilitatAbsentOLlistaFallidaSonUnError) {
    InfoFalsa info;
    Substitucio<SistemaInfo> s(info);
    info.hi_es = false;
    LecturaConnexions r = llegir_connexions_vardel();
    EXPECT_TRUE(r.connections.empty());
    EXPECT_EQ(r.errors, QStringList{u"Aquest equip no dona la informació de processos i connexions."_s});

    info.hi_es = true;
    info.sockets.error = "GetExtendedTcpTable: Access is denied.";
    r = llegir_connexions_vardel();
    EXPECT_TRUE(r.connections.empty());
    EXPECT_EQ(r.errors, QStringList{u"GetExtendedTcpTable: Access is denied."_s});
}
