#include "comu/fitxers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "comu/ruta_bytes.h"
#include "comu/text.h"
#include "plataforma/directoris.h"
#include "plataforma/fitxers.h"

namespace vardel {

std::optional<QString> escriure_fitxer_atomic(const QString& ruta, const QByteArray& contingut) {
    const std::string error = plataforma::escriure_fitxer_atomic(
        u8(ruta), std::string(contingut.constData(), static_cast<std::size_t>(contingut.size())));
    if (!error.empty()) return qs(error);
    return std::nullopt;
}

QString escriure_fitxer_nou(const QString& carpeta, const QString& base, const QString& extensio,
                            const QByteArray& contingut) {
    const QDir dir(carpeta);
    for (int i = 1; i < 1000; ++i) {
        const QString nom = base + (i == 1 ? QString() : QStringLiteral("_%1").arg(i)) + extensio;
        const QString ruta = QDir::toNativeSeparators(dir.filePath(nom));
        if (QFileInfo::exists(ruta)) continue;
        bool existeix = false;
        const std::string error = plataforma::escriure_fitxer_nou(
            u8_ruta(ruta), std::string(contingut.constData(), static_cast<std::size_t>(contingut.size())),
            existeix);
        if (error.empty()) return ruta;
        if (!existeix) throw std::runtime_error(error);
    }
    throw std::runtime_error("No s'ha trobat cap nom lliure per a l'informe.");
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
