#include "netsec/hosts.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "comu/text.h"
#include "plataforma/directoris.h"
#include "plataforma/fitxers.h"
#include "plataforma/memoria.h"

namespace vardel {

namespace {

constexpr bool es_blanc(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

QString text_utf8(const char* inici, const char* fi) {
    return QString::fromUtf8(inici, static_cast<qsizetype>(fi - inici));
}

// The names of many entries in one allocation: each entry's QString is a slice of a block,
// which Qt's own reference count keeps alive until its last slice goes (a slice that is
// changed detaches, as any shared QString). Every slice ends in a NUL of its own, as a
// QString's text does.
class NomsCompartits {
public:
    // Units per block: large files get blocks of large pages.
    explicit NomsCompartits(qsizetype bloc) : bloc_(bloc) {}

    // Room for `n` units and the NUL.
    char16_t* obrir(qsizetype n) {
        if (fi_ - lliure_ < n + 1) nou_bloc(std::max<qsizetype>(n + 1, bloc_));
        return lliure_;
    }
    QString tancar(char16_t* fi) {
        *fi = u'\0';
        QStringPrivate tall(propi_);  // one more reference to the block
        tall.ptr = lliure_;
        tall.size = fi - lliure_;
        lliure_ = fi + 1;
        return QString(std::move(tall));
    }

private:
    void nou_bloc(qsizetype n) {
        // A large block is used only over its whole large pages: one fault for each, and
        // the untouched ends cost no memory.
        const auto gran = static_cast<qsizetype>(plataforma::mida_pagina_gran() / sizeof(char16_t));
        const bool pagines_grans = gran > 0 && n >= 2 * gran;
        auto [d, dades] = QTypedArrayData<char16_t>::allocate(pagines_grans ? n + gran : n);
        if (d == nullptr) throw std::bad_alloc();
        propi_ = QStringPrivate(d, dades, 0);
        lliure_ = dades;
        fi_ = dades + n;
        if (pagines_grans) {
            const auto unitat = static_cast<std::uintptr_t>(gran) * sizeof(char16_t);
            const auto a = reinterpret_cast<std::uintptr_t>(dades);
            lliure_ = reinterpret_cast<char16_t*>((a + unitat - 1) & ~(unitat - 1));
            fi_ = lliure_ + n;
            plataforma::preferir_pagines_grans(lliure_, static_cast<std::size_t>(n) * sizeof(char16_t));
        }
    }
    qsizetype bloc_;
    QStringPrivate propi_;
    char16_t* lliure_ = nullptr;
    char16_t* fi_ = nullptr;
};

// One field into `desti`: ASCII widened as it is, anything else through Qt's UTF-8 decoder
// (undecodable bytes replaced, as QString::fromUtf8 does).
char16_t* escriure_camp(char16_t* desti, const char* inici, const char* fi, QStringDecoder& utf8) {
    for (const char* c = inici; c < fi; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80) {
            QChar* sortida = utf8.appendToBuffer(reinterpret_cast<QChar*>(desti),
                                                 QByteArrayView(c, static_cast<qsizetype>(fi - c)));
            return reinterpret_cast<char16_t*>(sortida);
        }
        *desti++ = static_cast<char16_t>(*c);
    }
    return desti;
}

// The entries of a hosts file fed one line at a time (without its LF), in order.
class AnalisiHosts {
public:
    // `bytes`: about how many the file holds.
    AnalisiHosts(std::size_t reserva, std::size_t bytes)
        : noms_(bytes >= 4 * 1024 * 1024 ? 4 * 1024 * 1024 : 32 * 1024) {
        entrades_.reserve(reserva);
        plataforma::preferir_pagines_grans(entrades_.data(), entrades_.capacity() * sizeof(EntradaHosts));
    }

    void linia(const char* p, const char* fi_linia) {
        ++numero_;
        // "#", the blanks and LF are ASCII, never part of a multi-byte UTF-8 sequence: the
        // bytes can be cut before they are decoded.
        if (const void* comentari = std::memchr(p, '#', static_cast<std::size_t>(fi_linia - p)))
            fi_linia = static_cast<const char*>(comentari);
        const char* c = p;
        while (c < fi_linia && es_blanc(*c)) ++c;
        const char* inici_ip = c;
        while (c < fi_linia && !es_blanc(*c)) ++c;
        const char* fi_ip = c;
        while (c < fi_linia && es_blanc(*c)) ++c;
        if (inici_ip == fi_ip || c == fi_linia) return;
        // Each byte gives at most one unit, and each run of blanks two (", ").
        char16_t* desti = noms_.obrir(2 * static_cast<qsizetype>(fi_linia - c));
        bool primer = true;
        while (c < fi_linia) {
            const char* inici_nom = c;
            while (c < fi_linia && !es_blanc(*c)) ++c;
            if (!primer) {
                *desti++ = u',';
                *desti++ = u' ';
            }
            primer = false;
            desti = escriure_camp(desti, inici_nom, c, utf8_);
            while (c < fi_linia && es_blanc(*c)) ++c;
        }
        // Block lists give one address to every line: it is decoded once and shared.
        const std::string_view adreca(inici_ip, static_cast<std::size_t>(fi_ip - inici_ip));
        if (adreca != adreca_anterior_ || entrades_.empty()) {
            ip_anterior_ = text_utf8(inici_ip, fi_ip);
            adreca_anterior_.assign(adreca);
        }
        entrades_.push_back(EntradaHosts{numero_, ip_anterior_, noms_.tancar(desti), informatiu_});
    }

    std::vector<EntradaHosts> acabar() { return std::move(entrades_); }

private:
    std::vector<EntradaHosts> entrades_;
    NomsCompartits noms_;
    // Stateless: each field is decoded on its own; a byte-order mark inside is kept, as
    // QString::fromUtf8 keeps it.
    QStringDecoder utf8_{QStringConverter::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
    const QString informatiu_ = QStringLiteral("INFORMATIU");
    std::string adreca_anterior_;
    QString ip_anterior_;
    long long numero_ = 0;
};

// One growth instead of many: a block list is mostly entries, and no entry is shorter than
// 8 bytes ("0.0.0.0 a"), which bounds what a file of empty lines could reserve.
std::size_t reserva_entrades(std::size_t linies, std::size_t bytes) {
    return std::min(linies, bytes / 8 + 1);
}

// The complete lines of [p, fi) go to `analisi`; returns where the unfinished last one begins.
const char* linies_completes(AnalisiHosts& analisi, const char* p, const char* fi) {
    while (const void* salt = std::memchr(p, '\n', static_cast<std::size_t>(fi - p))) {
        const char* fi_linia = static_cast<const char*>(salt);
        analisi.linia(p, fi_linia);
        p = fi_linia + 1;
    }
    return p;
}

const char* sense_bom(const char* p, const char* fi) {
    return fi - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0 ? p + 3 : p;
}

}  // namespace

std::vector<EntradaHosts> _parse_hosts_text_vardel(std::string_view bytes) {
    const char* p = sense_bom(bytes.data(), bytes.data() + bytes.size());
    const char* const fi = bytes.data() + bytes.size();
    AnalisiHosts analisi(reserva_entrades(static_cast<std::size_t>(std::count(p, fi, '\n')) + 1,
                                          static_cast<std::size_t>(fi - p)),
                         static_cast<std::size_t>(fi - p));
    p = linies_completes(analisi, p, fi);
    if (p < fi) analisi.linia(p, fi);
    return analisi.acabar();
}

std::pair<std::vector<EntradaHosts>, QStringList> _parse_hosts_vardel(const QString& path) {
    std::pair<std::vector<EntradaHosts>, QStringList> resultat;
    const QString massa_gran = QStringLiteral("HOSTS: el fitxer fa més de %1 MB; Vardel no l'ha llegit.")
                                   .arg(MIDA_MAXIMA_HOSTS / (1024 * 1024));
    try {
        const std::string ruta = u8(path);
        const std::string resolta = plataforma::ruta_resolta(ruta);
        plataforma::FitxerLectura fitxer;
        switch (fitxer.obrir(resolta.empty() ? ruta : resolta)) {
            case plataforma::EstatObertura::Obert:
                break;
            case plataforma::EstatObertura::NoExisteix:
                return resultat;
            case plataforma::EstatObertura::NoRegular:
                resultat.second << QStringLiteral("HOSTS: no és un fitxer normal; Vardel no l'ha llegit.");
                return resultat;
            case plataforma::EstatObertura::Ocupat:
                resultat.second << QStringLiteral(
                    "HOSTS: un altre programa té el fitxer obert ara mateix; torna-ho a provar d'aquí a una "
                    "estona.");
                return resultat;
            case plataforma::EstatObertura::Error:
                resultat.second << QStringLiteral("HOSTS: ") + qs(fitxer.error());
                return resultat;
        }
        if (fitxer.mida() > MIDA_MAXIMA_HOSTS) {
            resultat.second << massa_gran;
            return resultat;
        }
        // Read in blocks and parsed as they come: the file is never held whole. A line cut
        // by a block waits in `resta` for its end.
        constexpr std::size_t BLOC = 256 * 1024;
        std::string bloc(BLOC, '\0');
        std::string resta;
        std::optional<AnalisiHosts> analisi;
        std::uint64_t llegits = 0;
        for (;;) {
            const long long n = fitxer.llegir(bloc.data(), BLOC);
            if (n < 0) {
                resultat.second << QStringLiteral("HOSTS: ") + qs(fitxer.error());
                return resultat;
            }
            if (n == 0) break;
            llegits += static_cast<std::uint64_t>(n);
            // A file that grows while it is read is held to the same limit.
            if (llegits > MIDA_MAXIMA_HOSTS) {
                resultat.second << massa_gran;
                return resultat;
            }
            const char* p = bloc.data();
            const char* const fi = p + n;
            if (!analisi) {
                p = sense_bom(p, fi);
                // The first block's lines tell how many the whole file holds.
                const auto linies = static_cast<std::size_t>(std::count(p, fi, '\n')) + 1;
                const auto mida = static_cast<std::size_t>(fitxer.mida());
                const auto estimades = linies * (mida / static_cast<std::size_t>(std::max<long long>(n, 1)) + 1);
                analisi.emplace(reserva_entrades(estimades + estimades / 16, mida), mida);
            }
            if (!resta.empty()) {
                const void* salt = std::memchr(p, '\n', static_cast<std::size_t>(fi - p));
                const char* fi_linia = salt != nullptr ? static_cast<const char*>(salt) : fi;
                resta.append(p, fi_linia);
                if (salt == nullptr) continue;
                analisi->linia(resta.data(), resta.data() + resta.size());
                resta.clear();
                p = fi_linia + 1;
            }
            p = linies_completes(*analisi, p, fi);
            resta.assign(p, fi);
        }
        if (!analisi) return resultat;
        if (!resta.empty()) analisi->linia(resta.data(), resta.data() + resta.size());
        resultat.first = analisi->acabar();
    } catch (const std::exception& e) {
        resultat.first.clear();
        resultat.second.clear();
        resultat.second << QStringLiteral("HOSTS: ") + qs(e.what());
    }
    return resultat;
}

}  // namespace vardel
