#include "netsec/prova_connexio.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/sondes_xarxa.h"

namespace vardel {

// Windows' own connectivity-check name, and two public resolvers reached over 443.
const QString DOMINI_PROVA_CONNEXIO = QStringLiteral("www.msftconnecttest.com");

namespace {

constexpr std::uint16_t PORT_SORTIDA = 443;
const char* const DESTINS_SORTIDA[] = {"1.1.1.1", "8.8.8.8"};

bool buit(const AdaptadorXarxa& a) {
    return a.name.isEmpty() && a.description.isEmpty() && a.status.isEmpty() && a.ipv4.isEmpty() &&
           a.gateway.isEmpty() && a.if_index == 0;
}

QString text_sistema(const std::string& t) {
    return qs(t).trimmed();
}

}  // namespace

bool es_ipv4_literal(const QString& text) {
    const QStringList peces = text.split(u'.');
    if (peces.size() != 4) return false;
    for (const QString& p : peces) {
        if (p.isEmpty() || p.size() > 3) return false;
        for (const QChar c : p) {
            if (c < u'0' || c > u'9') return false;
        }
        if (p.toInt() > 255) return false;
    }
    return true;
}

RespostaSonda ping_ipv4_windows(const QString& ip, int timeout_ms) {
    const QString adreca = ip.trimmed();
    if (adreca.isEmpty()) return {false, QStringLiteral("No hi ha cap adreça per provar.")};
    if (!plataforma::Entorn::actual().es_windows())
        return {false, QStringLiteral("Ping Windows només disponible a Windows.")};
    // The address comes from Windows' configuration: only a plain literal is probed.
    if (!es_ipv4_literal(adreca))
        return {false, QStringLiteral("«%1» no és una adreça IPv4; Vardel no l'ha provada.").arg(adreca)};
    const auto eco = plataforma::eco_icmp_ipv4(adreca.toStdString(), std::chrono::milliseconds(timeout_ms));
    switch (eco.estat) {
        case plataforma::EcoIcmp::Estat::Resposta:
            return {true, adreca + QStringLiteral(" respon.")};
        case plataforma::EcoIcmp::Estat::SenseResposta:
        case plataforma::EcoIcmp::Estat::AltraResposta:
            return {false, adreca + QStringLiteral(" no ha respost al ping.")};
        case plataforma::EcoIcmp::Estat::Error:
            break;
    }
    return {false, text_sistema(eco.text)};
}

RespostaSonda prova_dns_vardel(const QString& host) {
    try {
        const auto r = plataforma::resoldre_nom(host.toStdString(), PORT_SORTIDA);
        if (r.error)
            return {false, QStringLiteral("No s'ha pogut resoldre %1: %2").arg(host, text_sistema(*r.error))};
        if (r.adreces.empty()) return {false, QStringLiteral("Windows no ha retornat cap IP per %1.").arg(host)};
        QStringList primeres;
        for (std::size_t i = 0; i < r.adreces.size() && i < 3; ++i) primeres << qs(r.adreces[i]);
        return {true, QStringLiteral("%1 resol a %2.").arg(host, primeres.join(QStringLiteral(", ")))};
    } catch (const std::exception& e) {
        return {false, QStringLiteral("Error comprovant DNS: ") + qs(e.what())};
    }
}

RespostaSonda prova_internet_tcp_vardel(double timeout) {
    const auto limit = std::chrono::milliseconds(std::lround(std::max(0.0, timeout) * 1000));
    QStringList notes;
    for (const char* desti : DESTINS_SORTIDA) {
        const QString nom = QStringLiteral("%1:%2").arg(QLatin1StringView(desti)).arg(PORT_SORTIDA);
        const auto error = plataforma::connectar_tcp(desti, PORT_SORTIDA, limit);
        if (!error) return {true, QStringLiteral("Connexió TCP exterior correcta amb %1.").arg(nom)};
        notes << QStringLiteral("%1 (%2)").arg(nom, text_sistema(*error));
    }
    return {false, QStringLiteral("No s'ha pogut obrir connexió TCP exterior: ") + notes.join(QStringLiteral(" · "))};
}

SondesConnexio sondes_connexio_reals() {
    return {[](const QString& ip) { return ping_ipv4_windows(ip); },
            [](const QString& nom) { return prova_dns_vardel(nom); }, [] { return prova_internet_tcp_vardel(); }};
}

ResultatProvaConnexio fer_prova_connexio_vardel(const std::optional<AdaptadorXarxa>& principal,
                                                const SondesConnexio& sondes,
                                                const std::function<void(const PasProvaConnexio&)>& en_pas) {
    ResultatProvaConnexio r;
    auto afegir = [&](PasProvaConnexio pas) {
        r.resultats.push_back(pas);
        if (en_pas) en_pas(r.resultats.back());
    };
    if ((!principal || buit(*principal)) && !plataforma::Entorn::actual().es_windows()) {
        // The principal connection comes from Windows' adapters: elsewhere there is none to
        // judge, which is no fault of the network.
        afegir({QStringLiteral("PC"), QStringLiteral("INFORMATIU"),
                QStringLiteral("La prova necessita la lectura dels adaptadors de Windows. ") + NOMES_WINDOWS});
        r.conclusio = QStringLiteral("INFORMATIU · La prova necessita la lectura dels adaptadors de Windows. ") +
                      NOMES_WINDOWS;
        r.criteri = QStringLiteral("INFORMATIU");
        return r;
    }
    if (!principal || buit(*principal)) {
        afegir({QStringLiteral("PC"), QStringLiteral("REVISAR"),
                QStringLiteral("Vardel no té una connexió física principal amb IPv4 i passarel·la.")});
        r.conclusio = QStringLiteral("REVISAR · Vardel no veu una connexió principal preparada per sortir a la xarxa.");
        r.criteri = QStringLiteral("REVISAR");
        return r;
    }
    const AdaptadorXarxa& a = *principal;
    const QString ipv4 = a.ipv4.trimmed();
    const QString gateway = a.gateway.section(u',', 0, 0).trimmed();
    const QString dns = a.dns.trimmed();

    const bool pc = !ipv4.isEmpty() && !gateway.isEmpty();
    afegir(pc ? PasProvaConnexio{QStringLiteral("PC"), QStringLiteral("BÉ"),
                                 QStringLiteral("%1 · IPv4 %2 · passarel·la %3.").arg(a.name, ipv4, gateway)}
              : PasProvaConnexio{QStringLiteral("PC"), QStringLiteral("REVISAR"),
                                 QStringLiteral("Falta IPv4 o passarel·la a la connexió principal.")});

    RespostaSonda router{false, QStringLiteral("No hi ha passarel·la per provar.")};
    QString estat_router;
    if (!gateway.isEmpty() && !es_ipv4_literal(gateway)) {
        router.text = QStringLiteral("La passarel·la «%1» no és una adreça IPv4; Vardel no l'ha provada.").arg(gateway);
        estat_router = QStringLiteral("REVISAR");
    } else if (!gateway.isEmpty()) {
        router = sondes.ping ? sondes.ping(gateway) : RespostaSonda{};
    }
    if (estat_router.isEmpty()) estat_router = router.ok ? QStringLiteral("BÉ") : QStringLiteral("NO RESPON");
    afegir({QStringLiteral("ROUTER"), estat_router, router.text});

    const RespostaSonda nom = sondes.dns ? sondes.dns(DOMINI_PROVA_CONNEXIO) : RespostaSonda{};
    afegir({QStringLiteral("DNS"), nom.ok ? QStringLiteral("BÉ") : QStringLiteral("REVISAR"),
            dns.isEmpty() ? nom.text : nom.text + QStringLiteral(" · DNS configurat: ") + dns});

    const RespostaSonda internet = sondes.internet ? sondes.internet() : RespostaSonda{};
    afegir({QStringLiteral("INTERNET"), internet.ok ? QStringLiteral("BÉ") : QStringLiteral("REVISAR"),
            internet.text});

    struct Veredicte {
        const char16_t* criteri;
        const char16_t* explicacio;
    };
    const Veredicte v = [&]() -> Veredicte {
        if (!pc) return {u"REVISAR", u"La configuració de la connexió principal no és completa."};
        if (router.ok && nom.ok && internet.ok)
            return {u"BÉ", u"El PC té xarxa, arriba al router, resol noms i pot sortir a Internet."};
        if (!router.ok && nom.ok && internet.ok)
            return {u"BÉ AMB AVÍS",
                    u"Internet funciona. El router no respon al ping, però això no impedeix la connexió."};
        if (!nom.ok && internet.ok)
            return {u"REVISAR DNS", u"El PC pot sortir a Internet per IP, però falla la resolució de noms."};
        if (router.ok && nom.ok)
            return {u"REVISAR INTERNET",
                    u"El PC arriba al router i el DNS respon, però Vardel no ha pogut establir una connexió exterior."};
        if (router.ok) return {u"REVISAR SORTIDA", u"El PC arriba al router, però fallen DNS i connexió exterior."};
        return {u"REVISAR XARXA LOCAL", u"Vardel no arriba al router ni pot sortir a Internet."};
    }();
    r.criteri = QString::fromUtf16(v.criteri);
    r.conclusio = r.criteri + QStringLiteral(" · ") + QString::fromUtf16(v.explicacio);
    return r;
}

}  // namespace vardel
