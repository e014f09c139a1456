#include "core/inici_vardel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "comu/text.h"
#include "core/temperatura_cpu.h"
#include "plataforma/elevacio.h"
#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "plataforma/shell.h"

namespace vardel {

namespace {

// The folder of a Windows file path, its root kept whole ("C:\x.exe" gives "C:\", never the
// drive-relative "C:").
std::string carpeta_ruta_windows(const std::string& ruta) {
    const auto tall = ruta.find_last_of("\\/");
    if (tall == std::string::npos) return {};
    std::string carpeta = ruta.substr(0, tall);
    if (carpeta.size() == 2 && carpeta[1] == ':') carpeta += '\\';
    return carpeta;
}

}  // namespace

bool es_administrador_windows() {
    try {
        const auto& entorn = plataforma::Entorn::actual();
        return entorn.es_windows() && entorn.es_administrador();
    } catch (...) {
        return false;
    }
}

std::string parametres_reobertura_vardel(const std::vector<std::string>& arguments) {
    // A shortcut the user's programs can edit must not make the elevated copy load their code.
    return plataforma::linia_ordres_windows(plataforma::arguments_sense_carrega_qt(arguments));
}

bool reobrir_programa_com_administrador(const std::vector<std::string>& arguments) {
    try {
        if (!plataforma::Entorn::actual().es_windows()) return false;
        const std::string programa = plataforma::Entorn::actual().executable_propi();
        if (programa.empty()) return false;
        // The elevated copy starts in its own folder, not in whatever folder this one was
        // started from.
        const plataforma::ResultatShell r = plataforma::Shell::actual().executar(
            "runas", programa, parametres_reobertura_vardel(arguments), carpeta_ruta_windows(programa));
        return r.cridat && r.codi > 32;
    } catch (...) {
        return false;
    }
}

bool reobrir_programa_com_administrador() {
    try {
        // The process's own list: the toolkit's arguments() has lost the options it took.
        return reobrir_programa_com_administrador(plataforma::Entorn::actual().arguments_propis());
    } catch (...) {
        return false;
    }
}

QString ruta_recurs_vardel(const QStringList& parts) {
    const QString executable = qs(plataforma::Entorn::actual().executable_propi());
    QString carpeta =
        executable.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(executable).absolutePath();
    if (carpeta.isEmpty()) carpeta = QDir::currentPath();
    QDir dir(carpeta);
    QString ruta = dir.absolutePath();
    for (const QString& part : parts) ruta = QDir(ruta).filePath(part);
    return QDir::cleanPath(ruta);
}

QString imatge_comiat_vardel(QSize pantalla) {
    if (pantalla.width() < 1500 || pantalla.height() < 850) return QStringLiteral("vardel_final_small.png");
    return QStringLiteral("vardel_final.png");
}

void tancar_biblioteca_maquinari_vardel() noexcept {
    try {
        _lhm_direct_close();
    } catch (...) {
    }
}

}  // namespace vardel
