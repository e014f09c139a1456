#include "comu/reparacions.h"

#include <QDir>
#include <filesystem>

#include "comu/ajudants_windows.h"

namespace vardel {

QString carpeta_reparacions_integritat() {
    const QString carpeta = QDir::cleanPath(QDir(QDir::fromNativeSeparators(carpeta_dades_vardel()))
                                                .filePath(QStringLiteral("reparacions_integritat")));
    std::filesystem::create_directories(std::filesystem::path(carpeta.toStdU16String()));
    return QDir::toNativeSeparators(carpeta);
}

}  // namespace vardel
