#include "netsec/connexions.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>

#include "comu/text.h"

namespace vardel {

namespace {

using Adreca6 = std::array<std::uint8_t, 16>;

std::optional<std::uint32_t> analitzar_ipv4(QStringView text) {
    const auto peces = text.split(u'.');
    if (peces.size() != 4) return std::nullopt;
    std::uint32_t valor = 0;
    for (const QStringView p : peces) {
        if (p.isEmpty() || p.size() > 3) return std::nullopt;
        if (p.size() > 1 && p.front() == u'0') return std::nullopt;  // no octal look-alikes
        unsigned n = 0;
        for (const QChar c : p) {
            if (c < u'0' || c > u'9') return std::nullopt;
            n = n * 10 + static_cast<unsigned>(c.unicode() - u'0');
        }
        if (n > 255) return std::nullopt;
        valor = (valor << 8) | n;
    }
    return valor;
}

std::optional<Adreca6> analitzar_ipv6(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    std::vector<std::uint16_t> davant, darrere;
    bool comprimit = false;
    auto* actual = &davant;
    qsizetype i = 0;
    if (text.startsWith(u"::")) {
        comprimit = true;
        actual = &darrere;
        i = 2;
    }
    while (i < text.size()) {
        qsizetype fi = text.indexOf(u':', i);
        if (fi < 0) fi = text.size();
        const QStringView grup = text.mid(i, fi - i);
        if (grup.isEmpty()) return std::nullopt;
        if (fi == text.size() && grup.contains(u'.')) {
            const auto v4 = analitzar_ipv4(grup);
            if (!v4) return std::nullopt;
            actual->push_back(static_cast<std::uint16_t>(*v4 >> 16));
            actual->push_back(static_cast<std::uint16_t>(*v4 & 0xFFFF));
        } else {
            if (grup.size() > 4) return std::nullopt;
            bool ok = false;
            const unsigned v = grup.toUInt(&ok, 16);
            if (!ok) return std::nullopt;
            actual->push_back(static_cast<std::uint16_t>(v));
        }
        if (fi == text.size()) break;
        i = fi + 1;
        if (i < text.size() && text[i] == u':') {
            if (comprimit) return std::nullopt;
            comprimit = true;
            actual = &darrere;
            ++i;
        } else if (i == text.size()) {
            return std::nullopt;  // a trailing single ':'
        }
    }
    const std::size_t n = davant.size() + darrere.size();
    if (comprimit ? n > 7 : n != 8) return std::nullopt;
    Adreca6 a{};
    for (std::size_t k = 0; k < davant.size(); ++k) {
        a[2 * k] = static_cast<std::uint8_t>(davant[k] >> 8);
        a[2 * k + 1] = static_cast<std::uint8_t>(davant[k] & 0xFF);
    }
    for (std::size_t k = 0; k < darrere.size(); ++k) {
        const std::size_t pos = 8 - darrere.size() + k;
        a[2 * pos] = static_cast<std::uint8_t>(darrere[k] >> 8);
        a[2 * pos + 1] = static_cast<std::uint8_t>(darrere[k] & 0xFF);
    }
    return a;
}

bool dins_v4(std::uint32_t a, std::uint32_t xarxa, int bits) {
    const std::uint32_t mascara = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a & mascara) == (xarxa & mascara);
}

constexpr std::uint32_t v4(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

bool externa_v4(std::uint32_t a) {
    struct Xarxa {
        std::uint32_t xarxa;
        int bits;
    };
    static constexpr Xarxa NO_EXTERNES[] = {
        {v4(0, 0, 0, 0), 8},       {v4(10, 0, 0, 0), 8},      {v4(127, 0, 0, 0), 8},   {v4(169, 254, 0, 0), 16},
        {v4(172, 16, 0, 0), 12},   {v4(192, 0, 0, 0), 29},    {v4(192, 0, 0, 170), 31}, {v4(192, 0, 2, 0), 24},
        {v4(192, 168, 0, 0), 16},  {v4(198, 18, 0, 0), 15},   {v4(198, 51, 100, 0), 24}, {v4(203, 0, 113, 0), 24},
        {v4(224, 0, 0, 0), 4},     {v4(240, 0, 0, 0), 4},     {v4(255, 255, 255, 255), 32},
    };
    return std::none_of(std::begin(NO_EXTERNES), std::end(NO_EXTERNES),
                        [a](const Xarxa& x) { return dins_v4(a, x.xarxa, x.bits); });
}

bool dins_v6(const Adreca6& a, std::initializer_list<std::uint8_t> prefix, int bits) {
    Adreca6 p{};
    std::copy(prefix.begin(), prefix.end(), p.begin());
    for (int b = 0; b < bits; ++b) {
        const int byte = b / 8, bit = 7 - b % 8;
        if (((a[static_cast<std::size_t>(byte)] >> bit) & 1) != ((p[static_cast<std::size_t>(byte)] >> bit) & 1))
            return false;
    }
    return true;
}

bool externa_v6(const Adreca6& a) {
    if (dins_v6(a, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96))
        return externa_v4(v4(a[12], a[13], a[14], a[15]));
    // Only global unicast can be external, less its documentation and special blocks.
    if (!dins_v6(a, {0x20}, 3)) return false;
    if (dins_v6(a, {0x20, 0x01, 0x00, 0x00}, 23)) return false;
    if (dins_v6(a, {0x20, 0x01, 0x0D, 0xB8}, 32)) return false;
    return true;
}

}  // namespace

QString _endpoint_text(const std::optional<plataforma::ExtremSocket>& extrem) {
    if (!extrem) return QStringLiteral("—");
    QString host = qs(extrem->adreca).trimmed();
    if (extrem->port == 0) return host.isEmpty() ? QStringLiteral("—") : host;
    if (host.contains(u':') && !host.startsWith(u'[')) host = u'[' + host + u']';
    return host + u':' + QString::number(extrem->port);
}

bool _ip_es_externa(const QString& ip_text) {
    QStringView t = QStringView(ip_text).trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']')) t = t.mid(1, t.size() - 2);
    if (t.isEmpty()) return false;
    if (const auto a = analitzar_ipv4(t)) return externa_v4(*a);
    const qsizetype zona = t.indexOf(u'%');
    if (zona == 0 || zona == t.size() - 1) return false;
    if (zona > 0) t = t.left(zona);
    const auto a = analitzar_ipv6(t);
    return a && externa_v6(*a);
}

QString _criteri_connexio_vardel(const ConnexioXarxa& item) {
    if (item.status == QLatin1StringView("LISTEN")) return QStringLiteral("INFORMATIU");
    if (item.remote_external) return QStringLiteral("BÉ");
    if (item.pid == 0 && item.status != QLatin1StringView("NONE") && !item.status.isEmpty())
        return QStringLiteral("INFO INCOMPLETA");
    return QStringLiteral("BÉ");
}

QString text_estat_connexio(const QString& estat) {
    static const QHash<QString, QString> TEXTS{
        {QStringLiteral("ESTABLISHED"), QStringLiteral("Establerta")},
        {QStringLiteral("LISTEN"), QStringLiteral("Escoltant")},
        {QStringLiteral("TIME_WAIT"), QStringLiteral("Esperant tancament")},
        {QStringLiteral("CLOSE_WAIT"), QStringLiteral("Tancament pendent")},
        {QStringLiteral("SYN_SENT"), QStringLiteral("Connexió iniciant-se")},
        {QStringLiteral("SYN_RECV"), QStringLiteral("Connexió rebuda")},
        {QStringLiteral("NONE"), QStringLiteral("—")},
    };
    if (estat.trimmed().isEmpty()) return QStringLiteral("—");
    return TEXTS.value(estat, estat);
}

LecturaConnexions llegir_connexions_vardel() {
    LecturaConnexions r;
    try {
        const plataforma::SistemaInfo& info = plataforma::SistemaInfo::actual();
        if (!info.disponible()) {
            r.errors << QStringLiteral("Aquest equip no dona la informació de processos i connexions.");
            return r;
        }
        auto sockets = info.sockets_xarxa();
        if (!sockets.ok()) {
            const QString error = qs(sockets.error).trimmed();
            r.errors << (error.isEmpty() ? QStringLiteral("No s'han pogut llistar les connexions.") : error);
            return r;
        }
        QHash<std::uint32_t, QString> noms;
        auto nom = [&](std::optional<std::uint32_t> pid) {
            if (!pid || *pid == 0) return QStringLiteral("Sistema / desconegut");
            const auto it = noms.constFind(*pid);
            if (it != noms.constEnd()) return *it;
            const auto llegit = info.nom_proces(*pid);
            const QString n = llegit.ok() && !llegit.valor->empty() ? qs(*llegit.valor)
                                                                    : QStringLiteral("PID %1").arg(*pid);
            noms.insert(*pid, n);
            return n;
        };
        r.connections.reserve(sockets.valor->size());
        for (const plataforma::SocketXarxa& s : *sockets.valor) {
            try {
                ConnexioXarxa c;
                c.protocol = s.tcp ? QStringLiteral("TCP") : QStringLiteral("UDP");
                c.local = _endpoint_text(s.local);
                c.remote = _endpoint_text(s.remot);
                c.remote_ip = s.remot ? qs(s.remot->adreca).trimmed() : QString();
                c.remote_external = _ip_es_externa(c.remote_ip);
                c.status = s.estat.empty() ? QStringLiteral("NONE") : qs(s.estat);
                c.pid = s.pid.value_or(0);
                c.process = nom(s.pid);
                c.criterion = _criteri_connexio_vardel(c);
                r.connections.push_back(std::move(c));
            } catch (const std::exception&) {
                // A socket that cannot be turned into a row is left out.
            }
        }
        // The names once, lower-cased, rather than in every comparison.
        std::vector<std::pair<QString, std::size_t>> claus;
        claus.reserve(r.connections.size());
        for (std::size_t i = 0; i < r.connections.size(); ++i) claus.emplace_back(r.connections[i].process.toLower(), i);
        std::vector<std::size_t> ordre(r.connections.size());
        for (std::size_t i = 0; i < ordre.size(); ++i) ordre[i] = i;
        std::sort(ordre.begin(), ordre.end(), [&](std::size_t x, std::size_t y) {
            const ConnexioXarxa& a = r.connections[x];
            const ConnexioXarxa& b = r.connections[y];
            const bool ea = a.status == QLatin1StringView("ESTABLISHED");
            const bool eb = b.status == QLatin1StringView("ESTABLISHED");
            if (ea != eb) return ea;
            const int n = claus[x].first.compare(claus[y].first);
            if (n != 0) return n < 0;
            const int l = a.local.compare(b.local);
            if (l != 0) return l < 0;
            return x < y;
        });
        std::vector<ConnexioXarxa> ordenades;
        ordenades.reserve(ordre.size());
        for (std::size_t i : ordre) ordenades.push_back(std::move(r.connections[i]));
        r.connections = std::move(ordenades);
    } catch (const std::exception& e) {
        r.connections.clear();
        r.errors << qs(e.what());
    }
    return r;
}

}  // namespace vardel
