#include "netsec/hosts.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "comu/text.h"
#include "plataforma/directoris.h"
#include "plataforma/fitxers.h"

namespace vardel {

namespace {

constexpr bool es_blanc(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

QString text_utf8(const char* inici, const char* fi) {
    return QString::fromUtf8(inici, static_cast<qsizetype>(fi - inici));
}

}  // namespace

std::vector<EntradaHosts> _parse_hosts_text_vardel(std::string_view bytes) {
    std::vector<EntradaHosts> entrades;
    const QString informatiu = QStringLiteral("INFORMATIU");
    const char* p = bytes.data();
    const char* const fi_text = p + bytes.size();
    if (bytes.size() >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    // One growth instead of many: a block list is mostly entries, and no entry is shorter
    // than 8 bytes ("0.0.0.0 a"), which bounds what a file of empty lines could reserve.
    const auto linies = static_cast<std::size_t>(std::count(p, fi_text, '\n')) + 1;
    entrades.reserve(std::min(linies, static_cast<std::size_t>(fi_text - p) / 8 + 1));
    std::string noms;
    std::string_view adreca_anterior;
    QString ip_anterior;
    long long numero = 0;
    // "#", the blanks and LF are ASCII, never part of a multi-byte UTF-8 sequence: the bytes
    // can be cut before they are decoded.
    while (p < fi_text) {
        ++numero;
        const char* fi_linia = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(fi_text - p)));
        if (fi_linia == nullptr) fi_linia = fi_text;
        const char* seguent = fi_linia < fi_text ? fi_linia + 1 : fi_text;
        if (const void* comentari = std::memchr(p, '#', static_cast<std::size_t>(fi_linia - p)))
            fi_linia = static_cast<const char*>(comentari);

        const char* c = p;
        while (c < fi_linia && es_blanc(*c)) ++c;
        const char* inici_ip = c;
        while (c < fi_linia && !es_blanc(*c)) ++c;
        const char* fi_ip = c;
        while (c < fi_linia && es_blanc(*c)) ++c;
        if (inici_ip == fi_ip || c == fi_linia) {
            p = seguent;
            continue;
        }
        noms.clear();
        while (c < fi_linia) {
            const char* inici_nom = c;
            while (c < fi_linia && !es_blanc(*c)) ++c;
            if (!noms.empty()) noms += ", ";
            noms.append(inici_nom, static_cast<std::size_t>(c - inici_nom));
            while (c < fi_linia && es_blanc(*c)) ++c;
        }
        // Block lists give one address to every line: it is decoded once and shared.
        const std::string_view adreca(inici_ip, static_cast<std::size_t>(fi_ip - inici_ip));
        if (adreca != adreca_anterior || entrades.empty()) {
            ip_anterior = text_utf8(inici_ip, fi_ip);
            adreca_anterior = adreca;
        }
        entrades.push_back(EntradaHosts{numero, ip_anterior, qs(noms), informatiu});
        p = seguent;
    }
    return entrades;
}

std::pair<std::vector<EntradaHosts>, QStringList> _parse_hosts_vardel(const QString& path) {
    std::pair<std::vector<EntradaHosts>, QStringList> resultat;
    try {
        const std::string ruta = u8(path);
        const std::string resolta = plataforma::ruta_resolta(ruta);
        const plataforma::LecturaFitxer lectura =
            plataforma::Fitxers::actual().llegir_regular(resolta.empty() ? ruta : resolta, MIDA_MAXIMA_HOSTS);
        if (lectura.massa_gran) {
            resultat.second << QStringLiteral("HOSTS: el fitxer fa més de %1 MB; Vardel no l'ha llegit.")
                                   .arg(MIDA_MAXIMA_HOSTS / (1024 * 1024));
            return resultat;
        }
        switch (lectura.estat) {
            case plataforma::EstatObertura::Obert:
                resultat.first = _parse_hosts_text_vardel(lectura.dades);
                break;
            case plataforma::EstatObertura::NoExisteix:
                break;
            case plataforma::EstatObertura::NoRegular:
                resultat.second << QStringLiteral("HOSTS: no és un fitxer normal; Vardel no l'ha llegit.");
                break;
            case plataforma::EstatObertura::Ocupat:
                resultat.second << QStringLiteral(
                    "HOSTS: un altre programa té el fitxer obert ara mateix; torna-ho a provar d'aquí a una "
                    "estona.");
                break;
            case plataforma::EstatObertura::Error:
                resultat.second << QStringLiteral("HOSTS: ") + qs(lectura.error);
                break;
        }
    } catch (const std::exception& e) {
        resultat.first.clear();
        resultat.second << QStringLiteral("HOSTS: ") + qs(e.what());
    }
    return resultat;
}

}  // namespace vardel
