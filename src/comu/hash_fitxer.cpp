#include "comu/hash_fitxer.h"

#include <QFile>
#include <memory>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

#include "comu/reserva.h"

namespace vardel {

namespace {

struct AlliberarContext {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool aixecat(const std::atomic<bool>* bandera) {
    return bandera != nullptr && bandera->load(std::memory_order_relaxed);
}

}  // namespace

std::optional<QString> sha256_fitxer(const QString& path, const std::atomic<bool>* stop_event,
                                     const std::atomic<bool>* cancel_event, std::size_t chunk_size) {
    return sha256_fitxer(
        path, [stop_event, cancel_event] { return aixecat(cancel_event) || aixecat(stop_event); },
        chunk_size);
}

std::optional<QString> sha256_fitxer(const QString& path, const std::function<bool()>& aturat,
                                     std::size_t chunk_size) {
    if (chunk_size == 0) chunk_size = MIDA_BLOC_SHA256;
    QFile fitxer(path);
    if (!fitxer.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw std::runtime_error(fitxer.errorString().toStdString());
    }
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
        const qint64 llegits = fitxer.read(bloc.data(), static_cast<qint64>(chunk_size));
        if (llegits < 0) throw std::runtime_error(fitxer.errorString().toStdString());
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
    static constexpr char HEX[] = "0123456789abcdef";
    QString text;
    text.reserve(static_cast<qsizetype>(mida) * 2);
    for (unsigned int i = 0; i < mida; ++i) {
        text += QLatin1Char(HEX[resum[i] >> 4]);
        text += QLatin1Char(HEX[resum[i] & 0x0F]);
    }
    return text;
}

}  // namespace vardel
