#include "comu/hash_fitxer.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

#include "comu/reserva.h"
#include "plataforma/memoria.h"

namespace vardel {

namespace {

struct AlliberarContext {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool aixecat(const std::atomic<bool>* bandera) {
    return bandera != nullptr && bandera->load(std::memory_order_relaxed);
}

QString hex(const unsigned char* resum, unsigned int mida) {
    static constexpr char HEX[] = "0123456789abcdef";
    QString text;
    text.reserve(static_cast<qsizetype>(mida) * 2);
    for (unsigned int i = 0; i < mida; ++i) {
        text += QLatin1Char(HEX[resum[i] >> 4]);
        text += QLatin1Char(HEX[resum[i] & 0x0F]);
    }
    return text;
}

// Up to `n` bytes, as many as the file still has: fewer only at its end; -1 on failure.
qint64 llegir_ple(QFile& f, char* desti, qint64 n) {
    qint64 fet = 0;
    while (fet < n) {
        const qint64 r = f.read(desti + fet, n - fet);
        if (r < 0) return -1;
        if (r == 0) break;
        fet += r;
    }
    return fet;
}

// Blocks small enough that the first file's block stays in the processor's cache while each
// other file is compared with it.
constexpr qint64 BLOC_COMPARACIO = 256 * 1024;

struct BuffersComparacio {
    std::vector<char> primer;
    std::vector<char> altre;
};

}  // namespace

struct PrefixSha256 {
    std::unique_ptr<EVP_MD_CTX, AlliberarContext> context;
    qint64 mida = 0;  // the bytes it has taken
};

std::optional<QString> sha256_fitxer(const QString& path, const std::atomic<bool>* stop_event,
                                     const std::atomic<bool>* cancel_event, std::size_t chunk_size) {
    return sha256_fitxer(
        path, [stop_event, cancel_event] { return aixecat(cancel_event) || aixecat(stop_event); },
        chunk_size);
}

std::optional<QString> sha256_fitxer(const QString& path, const std::function<bool()>& aturat,
                                     std::size_t chunk_size) {
    QFile fitxer(path);
    if (!fitxer.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw std::runtime_error(fitxer.errorString().toStdString());
    }
    return sha256_lectura(
        [&fitxer](char* desti, std::size_t n) -> long long {
            const qint64 llegits = fitxer.read(desti, static_cast<qint64>(n));
            if (llegits < 0) throw std::runtime_error(fitxer.errorString().toStdString());
            return llegits;
        },
        aturat, chunk_size);
}

std::optional<QString> sha256_lectura(const std::function<long long(char*, std::size_t)>& llegir,
                                      const std::function<bool()>& aturat, std::size_t chunk_size) {
    if (chunk_size == 0) chunk_size = MIDA_BLOC_SHA256;
    std::unique_ptr<EVP_MD_CTX, AlliberarContext> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("No s'ha pogut preparar el càlcul SHA-256.");
    }
    // Buffers kept between files (as many as hashes ran at once): a fresh one is zeroed and
    // faulted in again for every file, a large part of hashing a file in the page cache.
    static Reserva<std::vector<char>> buffers;
    const auto prestec = buffers.prendre();
    std::vector<char>& bloc = *prestec;
    if (bloc.size() < chunk_size) bloc.assign(chunk_size, '\0');
    for (;;) {
        if (aturat && aturat()) return std::nullopt;
        const long long llegits = llegir(bloc.data(), chunk_size);
        if (llegits < 0) throw std::runtime_error("No s'ha pogut llegir el fitxer.");
        if (llegits == 0) break;
        if (EVP_DigestUpdate(context.get(), bloc.data(), static_cast<std::size_t>(llegits)) != 1) {
            throw std::runtime_error("No s'ha pogut calcular el SHA-256.");
        }
    }
    unsigned char resum[EVP_MAX_MD_SIZE];
    unsigned int mida = 0;
    if (EVP_DigestFinal_ex(context.get(), resum, &mida) != 1) {
        throw std::runtime_error("No s'ha pogut calcular el SHA-256.");
    }
    return hex(resum, mida);
}

ResultatComparacio sha256_i_comparar(const std::vector<QString>& rutes, const std::function<bool()>& aturat,
                                     bool amb_hash, const std::shared_ptr<const PrefixSha256>& des_de,
                                     MemoriaComparacio* memoria) {
    ResultatComparacio r;
    r.fitxers.resize(rutes.size());
    if (rutes.empty()) return r;
    const auto fallada = [](ComparacioFitxer& c, const QFile& f) {
        c.estat = EstatComparacio::Error;
        c.error = f.errorString().toStdString();
    };
    const qint64 inici = des_de ? des_de->mida : 0;
    const auto obrir = [inici](QFile& f) {
        return f.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && (inici == 0 || f.seek(inici));
    };
    std::vector<std::unique_ptr<QFile>> fitxers;
    fitxers.reserve(rutes.size());
    for (const QString& ruta : rutes) fitxers.push_back(std::make_unique<QFile>(ruta));
    if (!obrir(*fitxers[0])) {
        fallada(r.fitxers[0], *fitxers[0]);
        return r;
    }
    // Still compared: the others that are open and equal so far.
    std::vector<std::size_t> actius;
    for (std::size_t i = 1; i < rutes.size(); ++i) {
        if (obrir(*fitxers[i]))
            actius.push_back(i);
        else
            fallada(r.fitxers[i], *fitxers[i]);
    }
    std::unique_ptr<EVP_MD_CTX, AlliberarContext> context;
    if (amb_hash) {
        context.reset(EVP_MD_CTX_new());
        const bool preparat =
            context && (des_de ? EVP_MD_CTX_copy_ex(context.get(), des_de->context.get()) == 1
                               : EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1);
        if (!preparat) throw std::runtime_error("No s'ha pogut preparar el càlcul SHA-256.");
    }
    static Reserva<BuffersComparacio> reserva;
    const auto prestec = reserva.prendre();
    std::vector<char>& altre = prestec->altre;
    if (altre.size() < BLOC_COMPARACIO) altre.assign(BLOC_COMPARACIO, '\0');
    // The first file's blocks not hashed yet, in a ring: one block (hashed as the next one is
    // read) unless the caller lends more.
    const bool retard = context && memoria != nullptr;
    qint64 blocs = 1;
    if (prestec->primer.size() < BLOC_COMPARACIO) prestec->primer.assign(BLOC_COMPARACIO, '\0');
    char* anell = prestec->primer.data();
    if (retard) {
        const qint64 resta = std::max<qint64>(0, fitxers[0]->size() - inici);
        blocs = std::clamp<qint64>(resta / BLOC_COMPARACIO + 1, 1,
                                   static_cast<qint64>(MIDA_RETARD_SHA256) / BLOC_COMPARACIO);
        // Taken whole once: growing it file by file would copy and clear it again each time.
        if (memoria->bytes == nullptr) {
            const std::size_t gran = std::max<std::size_t>(plataforma::mida_pagina_gran(), 1);
            memoria->reserva.reset(new char[MIDA_RETARD_SHA256 + gran]);
            const auto adreca = reinterpret_cast<std::uintptr_t>(memoria->reserva.get());
            memoria->bytes = memoria->reserva.get() + (gran - adreca % gran) % gran;
            plataforma::preferir_pagines_grans(memoria->bytes, MIDA_RETARD_SHA256);
        }
        anell = memoria->bytes;
    }
    std::vector<qint64> mides(static_cast<std::size_t>(blocs), 0);
    const auto bloc = [&](qint64 k) { return anell + (k % blocs) * BLOC_COMPARACIO; };
    qint64 llegits = 0;   // blocks read
    qint64 resumits = 0;  // blocks hashed
    const auto resumir_fins = [&](qint64 k) {
        for (; resumits < k; ++resumits) {
            if (EVP_DigestUpdate(
                    context.get(), bloc(resumits),
                    static_cast<std::size_t>(mides[static_cast<std::size_t>(resumits % blocs)])) != 1)
                throw std::runtime_error("No s'ha pogut calcular el SHA-256.");
        }
    };
    const auto interrompre = [&] {
        r.fitxers[0].estat = EstatComparacio::Interromput;
        for (const std::size_t i : actius) r.fitxers[i].estat = EstatComparacio::Interromput;
        return r;
    };
    std::vector<std::size_t> sortits;  // those that left at this block
    for (qint64 posicio = inici;;) {
        // No other is left to be the same as the first: the rest of it tells nothing.
        if (actius.empty()) {
            r.fitxers[0].estat = EstatComparacio::Unic;
            return r;
        }
        if (aturat && aturat()) return interrompre();
        if (context && llegits - resumits == blocs) resumir_fins(resumits + 1);
        char* primer = bloc(llegits);
        const qint64 n = llegir_ple(*fitxers[0], primer, BLOC_COMPARACIO);
        if (n < 0) {
            // What was compared so far proves nothing: the others stay uncompared.
            fallada(r.fitxers[0], *fitxers[0]);
            for (const std::size_t i : actius) r.fitxers[i].estat = EstatComparacio::SenseComparar;
            return r;
        }
        mides[static_cast<std::size_t>(llegits % blocs)] = n;
        sortits.clear();
        std::erase_if(actius, [&](std::size_t i) {
            // At the first file's end, one more byte tells a longer file.
            const qint64 voler = n > 0 ? n : 1;
            const qint64 m = llegir_ple(*fitxers[i], altre.data(), voler);
            if (m < 0) {
                fallada(r.fitxers[i], *fitxers[i]);
                return true;
            }
            if (n == 0 && m == 0) {
                r.fitxers[i].estat = EstatComparacio::Igual;
                return true;
            }
            const qint64 comuns = std::min(n, m);
            if (m == n && std::memcmp(primer, altre.data(), static_cast<std::size_t>(n)) == 0) return false;
            const qint64 k = std::mismatch(primer, primer + comuns, altre.data()).first - primer;
            r.fitxers[i].estat = EstatComparacio::Diferent;
            r.fitxers[i].des_de = posicio + k;
            sortits.push_back(i);
            return true;
        });
        if (context && !sortits.empty()) {
            // One state per place where files left, shared by those that left there; behind
            // the reading, only where more than one left, since one alone is a copy of none.
            std::sort(sortits.begin(), sortits.end(), [&](std::size_t x, std::size_t y) {
                return r.fitxers[x].des_de < r.fitxers[y].des_de;
            });
            std::shared_ptr<PrefixSha256> prefix;
            for (std::size_t s = 0; s < sortits.size(); ++s) {
                const long long on = r.fitxers[sortits[s]].des_de;
                const bool acompanyat = (s > 0 && r.fitxers[sortits[s - 1]].des_de == on) ||
                                        (s + 1 < sortits.size() && r.fitxers[sortits[s + 1]].des_de == on);
                if (retard && !acompanyat) continue;
                if (!prefix || prefix->mida != on) {
                    resumir_fins(llegits);
                    prefix = std::make_shared<PrefixSha256>();
                    prefix->context.reset(EVP_MD_CTX_new());
                    prefix->mida = on;
                    if (!prefix->context || EVP_MD_CTX_copy_ex(prefix->context.get(), context.get()) != 1 ||
                        EVP_DigestUpdate(prefix->context.get(), primer,
                                         static_cast<std::size_t>(on - posicio)) != 1)
                        throw std::runtime_error("No s'ha pogut calcular el SHA-256.");
                }
                r.fitxers[sortits[s]].prefix = prefix;
            }
        }
        if (n == 0) break;
        ++llegits;
        posicio += n;
    }
    r.fitxers[0].estat = EstatComparacio::Igual;
    if (context) {
        resumir_fins(llegits);
        unsigned char resum[EVP_MAX_MD_SIZE];
        unsigned int mida = 0;
        if (EVP_DigestFinal_ex(context.get(), resum, &mida) != 1)
            throw std::runtime_error("No s'ha pogut calcular el SHA-256.");
        r.sha256 = hex(resum, mida);
    }
    return r;
}

}  // namespace vardel
