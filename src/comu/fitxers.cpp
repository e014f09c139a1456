#include "comu/fitxers.h"

#include "comu/text.h"
#include "plataforma/fitxers.h"

namespace vardel {

std::optional<QString> escriure_fitxer_atomic(const QString& ruta, const QByteArray& contingut) {
    const std::string error = plataforma::escriure_fitxer_atomic(
        u8(ruta), std::string(contingut.constData(), static_cast<std::size_t>(contingut.size())));
    if (!error.empty()) return qs(error);
    return std::nullopt;
}

std::optional<QString> apartar_fitxer_malmes(const QString& ruta) {
    // Renamed without following anything: a link, a FIFO or a device node at the name is moved
    // aside as it is, and an earlier .bad is never overwritten.
    for (int n = 0; n < 1000; ++n) {
        const QString desti =
            n == 0 ? ruta + QStringLiteral(".bad") : ruta + QStringLiteral(".bad.%1").arg(n);
        bool existeix = false;
        if (plataforma::moure_sense_reemplacar(u8(ruta), u8(desti), existeix) == 0) return desti;
        if (!existeix) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vardel
