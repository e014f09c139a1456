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

// A NUL is no character of a hosts file (a file cut by a crash, a stray UTF-16 unit): it is
// replaced as an undecodable byte is, so no entry carries one.
constexpr char16_t SUBSTITUT = u'\uFFFD';

// One field into `desti`: ASCII widened as it is, anything else through Qt's UTF-8 decoder
// (undecodable bytes replaced, as QString::fromUtf8 does).
char16_t* escriure_camp(char16_t* desti, const char* inici, const char* fi, QStringDecoder& utf8) {
    for (const char* c = inici; c < fi; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80) {
            auto* sortida = reinterpret_cast<char16_t*>(utf8.appendToBuffer(
                reinterpret_cast<QChar*>(desti), QByteArrayView(c, static_cast<qsizetype>(fi - c))));
            std::replace(desti, sortida, u'\0', SUBSTITUT);
            return sortida;
        }
        *desti++ = *c == '\0' ? SUBSTITUT : static_cast<char16_t>(*c);
    }
    return desti;
}

// The entries of a hosts file fed one line at a time (without its line end), in order.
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
        // "#", the blanks and line ends are ASCII, never part of a multi-byte UTF-8 sequence: the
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
        entrades_.push_back(EntradaHosts{numero_, adreca(inici_ip, fi_ip), noms_.tancar(desti), informatiu_});
    }

    std::vector<EntradaHosts> acabar() { return std::move(entrades_); }

private:
    // Block lists give a handful of addresses (0.0.0.0, 127.0.0.1, ::1) to all their lines:
    // each is decoded once and shared by its entries. The last few are kept, the oldest
    // giving way to a new one.
    const QString& adreca(const char* inici, const char* fi) {
        const std::string_view bytes(inici, static_cast<std::size_t>(fi - inici));
        if (darrera_ < adreces_.size() && adreces_[darrera_].first == bytes) return adreces_[darrera_].second;
        for (std::size_t i = 0; i < adreces_.size(); ++i) {
            if (adreces_[i].first == bytes) {
                darrera_ = i;
                return adreces_[i].second;
            }
        }
        constexpr std::size_t RECORDADES = 8;
        if (adreces_.size() < RECORDADES) {
            darrera_ = adreces_.size();
            adreces_.emplace_back();
        } else {
            darrera_ = seguent_;
            seguent_ = (seguent_ + 1) % RECORDADES;
        }
        QString text = text_utf8(inici, fi);
        text.replace(QChar(u'\0'), QChar(SUBSTITUT));
        adreces_[darrera_] = {std::string(bytes), std::move(text)};
        return adreces_[darrera_].second;
    }

    std::vector<EntradaHosts> entrades_;
    NomsCompartits noms_;
    // Stateless: each field is decoded on its own; a byte-order mark inside is kept, as
    // QString::fromUtf8 keeps it.
    QStringDecoder utf8_{QStringConverter::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
    const QString informatiu_ = QStringLiteral("INFORMATIU");
    std::vector<std::pair<std::string, QString>> adreces_;
    std::size_t darrera_ = 0;  // the last one used
    std::size_t seguent_ = 0;  // the next to give way once all are taken
    long long numero_ = 0;
};

// One growth instead of many: a block list is mostly entries, and no entry is shorter than
// 8 bytes ("0.0.0.0 a"), which bounds what a file of empty lines could reserve.
std::size_t reserva_entrades(std::size_t linies, std::size_t bytes) {
    return std::min(linies, bytes / 8 + 1);
}

// About how many lines [p, fi) holds, whichever of CR and LF ends them.
std::size_t linies_estimades(const char* p, const char* fi) {
    return std::max(static_cast<std::size_t>(std::count(p, fi, '\n')),
                    static_cast<std::size_t>(std::count(p, fi, '\r'))) +
           1;
}

const char* cerca(const char* p, const char* fi, char c) {
    const void* trobat = std::memchr(p, c, static_cast<std::size_t>(fi - p));
    return trobat != nullptr ? static_cast<const char*>(trobat) : fi;
}

// Cuts the text that arrives in pieces into lines for `analisi`: a line ends at LF, at CR LF
// or at a bare CR (files of old Mac editors). A line cut between two pieces waits in `resta_`,
// and so does the LF that may follow a CR ending a piece.
class LiniesHosts {
public:
    explicit LiniesHosts(AnalisiHosts& analisi) : analisi_(analisi) {}

    void alimentar(const char* p, const char* fi) {
        if (p == fi) return;
        if (cr_pendent_) {
            cr_pendent_ = false;
            if (*p == '\n' && ++p == fi) return;
        }
        // The next CR and LF are each found once and kept until passed: a file with only one
        // of them is not searched to its end for the other at every line.
        const char* lf = cerca(p, fi, '\n');
        const char* cr = cerca(p, fi, '\r');
        for (;;) {
            if (lf < p) lf = cerca(p, fi, '\n');
            if (cr < p) cr = cerca(p, fi, '\r');
            const char* salt = std::min(lf, cr);
            if (salt == fi) break;
            if (resta_.empty()) {
                analisi_.linia(p, salt);
            } else {
                resta_.append(p, salt);
                analisi_.linia(resta_.data(), resta_.data() + resta_.size());
                resta_.clear();
            }
            p = salt + 1;
            if (*salt == '\r') {
                if (p == fi) {
                    cr_pendent_ = true;
                    return;
                }
                if (*p == '\n') ++p;
            }
        }
        resta_.append(p, fi);
    }

    // The last line, when the text does not end with a line end.
    void acabar() {
        if (!resta_.empty()) analisi_.linia(resta_.data(), resta_.data() + resta_.size());
        resta_.clear();
    }

private:
    AnalisiHosts& analisi_;
    std::string resta_;
    bool cr_pendent_ = false;
};

// UTF-16 (Notepad's "Unicode", with its byte-order mark) turned into UTF-8 piece by piece, for
// the same line and field rules: an unpaired surrogate and a last odd byte become U+FFFD, as
// undecodable UTF-8 does. A unit or a pair cut between two pieces waits for the next.
class Utf16aUtf8 {
public:
    explicit Utf16aUtf8(bool big_endian) : be_(big_endian) {}

    // The UTF-8 of [p, fi) after what came before, written into `sortida` (grown when too
    // small, never shrunk); gives where it ends.
    const char* convertir(const char* p, const char* fi, std::string& sortida) {
        // At most 3 bytes a unit (a pair's 4 bytes come from two units), and the pending ones.
        const auto necessari = static_cast<std::size_t>(fi - p) / 2 * 3 + 8;
        if (sortida.size() < necessari) sortida.resize(necessari);
        char* d = sortida.data();
        if (byte_pendent_ && p < fi) {
            d = unitat(combinar(*byte_pendent_, static_cast<unsigned char>(*p++)), d);
            byte_pendent_.reset();
        }
        for (; fi - p >= 2; p += 2) {
            const char16_t u = combinar(static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]));
            if (u < 0x80 && alta_ == 0)  // almost every unit of a hosts file
                *d++ = static_cast<char>(u);
            else
                d = unitat(u, d);
        }
        if (p < fi) byte_pendent_ = static_cast<unsigned char>(*p);
        return d;
    }

    // What is left at the end of the text, written into `sortida` (at least 3 bytes).
    const char* acabar(std::string& sortida) {
        if (sortida.size() < 3) sortida.resize(3);
        char* d = sortida.data();
        if (alta_ != 0 || byte_pendent_) d = punt(0xFFFD, d);
        alta_ = 0;
        byte_pendent_.reset();
        return d;
    }

private:
    char16_t combinar(unsigned char a, unsigned char b) const {
        return be_ ? static_cast<char16_t>(a << 8 | b) : static_cast<char16_t>(b << 8 | a);
    }

    char* unitat(char16_t u, char* d) {
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (alta_ == 0) return punt(0xFFFD, d);
            d = punt(0x10000 + ((static_cast<char32_t>(alta_) - 0xD800) << 10) + (u - 0xDC00u), d);
            alta_ = 0;
            return d;
        }
        if (alta_ != 0) {
            d = punt(0xFFFD, d);
            alta_ = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            alta_ = u;
            return d;
        }
        return punt(u, d);
    }

    static char* punt(char32_t c, char* d) {
        if (c < 0x80) {
            *d++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *d++ = static_cast<char>(0xC0 | (c >> 6));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *d++ = static_cast<char>(0xE0 | (c >> 12));
            *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *d++ = static_cast<char>(0xF0 | (c >> 18));
            *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        return d;
    }

    bool be_;
    char16_t alta_ = 0;  // a high surrogate waiting for its pair
    std::optional<unsigned char> byte_pendent_;
};

// UTF-16 without a byte-order mark, as the console decoder sniffs it: many NULs, nearly all
// at every other byte (the high byte of ASCII). A text cut by zeros has them at both. No value
// for anything else; else whether it is big endian.
std::optional<bool> utf16_sense_marca(const char* p, const char* fi) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(fi - p), 64 * 1024);
    std::size_t parells = 0, senars = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == '\0') ++(i % 2 == 0 ? parells : senars);
    }
    const std::size_t minim = std::max<std::size_t>(4, n / 8);
    if (senars > minim && parells * 8 <= senars) return false;
    if (parells > minim && senars * 8 <= parells) return true;
    return std::nullopt;
}

// A hosts file's bytes, in pieces, to its entries. The first piece tells the encoding by its
// byte-order mark: UTF-16 little or big endian, else UTF-8 (a UTF-8 mark dropped); without a
// mark, UTF-16 by its NULs.
class LectorHosts {
public:
    // `reserva` entries kept room for; `bytes`: about how many the file holds.
    LectorHosts(std::size_t reserva, std::size_t bytes) : analisi_(reserva, bytes), linies_(analisi_) {}

    void alimentar(const char* p, const char* fi) {
        if (!decidit_) {
            decidit_ = true;
            if (fi - p >= 2 && (std::memcmp(p, "\xFF\xFE", 2) == 0 || std::memcmp(p, "\xFE\xFF", 2) == 0)) {
                utf16_.emplace(*p == '\xFE');
                p += 2;
            } else if (fi - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
                p += 3;
            } else if (const auto big_endian = utf16_sense_marca(p, fi)) {
                utf16_.emplace(*big_endian);
            }
        }
        if (!utf16_) {
            linies_.alimentar(p, fi);
            return;
        }
        linies_.alimentar(utf8_.data(), utf16_->convertir(p, fi, utf8_));
    }

    std::vector<EntradaHosts> acabar() {
        if (utf16_) linies_.alimentar(utf8_.data(), utf16_->acabar(utf8_));
        linies_.acabar();
        return analisi_.acabar();
    }

private:
    AnalisiHosts analisi_;
    LiniesHosts linies_;
    bool decidit_ = false;
    std::optional<Utf16aUtf8> utf16_;
    std::string utf8_;
};

}  // namespace

std::vector<EntradaHosts> _parse_hosts_text_vardel(std::string_view bytes) {
    const char* const p = bytes.data();
    const char* const fi = p + bytes.size();
    LectorHosts lector(reserva_entrades(linies_estimades(p, fi), bytes.size()), bytes.size());
    lector.alimentar(p, fi);
    return lector.acabar();
}

void GanxoLecturaHosts::entre_blocs(const std::string&, std::uint64_t) const {}

namespace {

// How many times a file that changes while it is read is read again from its start.
constexpr int LECTURES_HOSTS = 3;

enum class FiLectura : std::uint8_t { Llegit, Canviat, Fallat };

// One read of the whole file, parsed as it comes: the entries into `resultat.first`, or one
// error into `resultat.second`.
FiLectura llegir_un_cop(const std::string& ruta, const QString& nom,
                        std::pair<std::vector<EntradaHosts>, QStringList>& resultat) {
    const QString massa_gran = QStringLiteral("HOSTS: el fitxer fa més de %1 MB; Vardel no l'ha llegit.")
                                   .arg(MIDA_MAXIMA_HOSTS / (1024 * 1024));
    plataforma::FitxerLectura fitxer;
    switch (fitxer.obrir(ruta)) {
        case plataforma::EstatObertura::Obert:
            break;
        case plataforma::EstatObertura::NoExisteix:
            // Windows always has one: none at all is said, never counted as no entries.
            resultat.second << QStringLiteral("HOSTS: no hi ha cap fitxer a %1.").arg(nom);
            return FiLectura::Fallat;
        case plataforma::EstatObertura::NoRegular:
            resultat.second << QStringLiteral("HOSTS: no és un fitxer normal; Vardel no l'ha llegit.");
            return FiLectura::Fallat;
        case plataforma::EstatObertura::Ocupat:
            resultat.second << QStringLiteral(
                "HOSTS: un altre programa té el fitxer obert ara mateix; torna-ho a provar d'aquí a una "
                "estona.");
            return FiLectura::Fallat;
        case plataforma::EstatObertura::Error:
            resultat.second << QStringLiteral("HOSTS: ") + qs(fitxer.error());
            return FiLectura::Fallat;
    }
    if (fitxer.mida() > MIDA_MAXIMA_HOSTS) {
        resultat.second << massa_gran;
        return FiLectura::Fallat;
    }
    const std::optional<plataforma::FitxerLectura::Versio> abans = fitxer.versio();
    // Read in blocks and parsed as they come: the file is never held whole.
    constexpr std::size_t BLOC = 256 * 1024;
    std::string bloc(BLOC, '\0');
    std::optional<LectorHosts> lector;
    std::uint64_t llegits = 0;
    for (;;) {
        const long long n = fitxer.llegir(bloc.data(), BLOC);
        if (n < 0) {
            resultat.second << QStringLiteral("HOSTS: ") + qs(fitxer.error());
            return FiLectura::Fallat;
        }
        if (n == 0) break;
        llegits += static_cast<std::uint64_t>(n);
        // A file that grows while it is read is held to the same limit.
        if (llegits > MIDA_MAXIMA_HOSTS) {
            resultat.second << massa_gran;
            return FiLectura::Fallat;
        }
        const char* const p = bloc.data();
        const char* const fi = p + n;
        if (!lector) {
            // The first block's lines tell how many the whole file holds.
            const auto mida = static_cast<std::size_t>(fitxer.mida());
            const auto estimades =
                linies_estimades(p, fi) * (mida / static_cast<std::size_t>(std::max<long long>(n, 1)) + 1);
            lector.emplace(reserva_entrades(estimades + estimades / 16, mida), mida);
        }
        lector->alimentar(p, fi);
        GanxoLecturaHosts::actual().entre_blocs(ruta, llegits);
    }
    // A file rewritten in place while it was read would give old lines and new ones together.
    const std::optional<plataforma::FitxerLectura::Versio> despres = fitxer.versio();
    if (abans && (!despres || *despres != *abans || llegits != abans->mida)) return FiLectura::Canviat;
    if (lector) resultat.first = lector->acabar();
    return FiLectura::Llegit;
}

}  // namespace

std::pair<std::vector<EntradaHosts>, QStringList> _parse_hosts_vardel(const QString& path) {
    std::pair<std::vector<EntradaHosts>, QStringList> resultat;
    try {
        const std::string ruta = u8(path);
        const std::string resolta = plataforma::ruta_resolta(ruta);
        for (int lectura = 1; lectura <= LECTURES_HOSTS; ++lectura) {
            if (llegir_un_cop(resolta.empty() ? ruta : resolta, path, resultat) != FiLectura::Canviat)
                return resultat;
        }
        resultat.second << QStringLiteral(
            "HOSTS: el fitxer ha canviat mentre Vardel el llegia; torna-ho a provar d'aquí a una estona.");
    } catch (const std::exception& e) {
        resultat.first.clear();
        resultat.second.clear();
        resultat.second << QStringLiteral("HOSTS: ") + qs(e.what());
    }
    return resultat;
}

}  // namespace vardel
