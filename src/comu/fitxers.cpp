#include "comu/fitxers.h"

#include <QFile>
#include <QFileInfo>

#include "comu/text.h"
#include "plataforma/fitxers.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vardel {

std::optional<QString> escriure_fitxer_atomic(const QString& ruta, const QByteArray& contingut) {
    const QString temporal = ruta + QStringLiteral(".tmp");
    {
        QFile fitxer(temporal);
        if (!fitxer.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fitxer.errorString();
        if (fitxer.write(contingut) != contingut.size() || !fitxer.flush()) {
            const QString error = fitxer.errorString();
            fitxer.close();
            QFile::remove(temporal);
            return error;
        }
#ifdef _WIN32
        ::_commit(fitxer.handle());
#else
        ::fsync(fitxer.handle());
#endif
        fitxer.close();
    }
    const std::string error = plataforma::reemplacar_fitxer(u8(temporal), u8(ruta));
    if (!error.empty()) {
        QFile::remove(temporal);
        return qs(error);
    }
    return std::nullopt;
}

std::optional<QString> apartar_fitxer_malmes(const QString& ruta) {
    QString desti = ruta + QStringLiteral(".bad");
    for (int n = 1; QFileInfo::exists(desti) && n < 1000; ++n)
        desti = ruta + QStringLiteral(".bad.%1").arg(n);
    if (!QFile::rename(ruta, desti)) return std::nullopt;
    return desti;
}

}  // namespace vardel
