#include "core/inici_vardel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "comu/text.h"
#include "core/temperatura_cpu.h"
#include "health/arrencada_windows.h"
#include "plataforma/elevacio.h"
#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "plataforma/proteccio.h"
#include "plataforma/registre.h"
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

// The program's folder when the elevated copy may be started from it; empty otherwise. The path
// checked is the one the elevated copy will be started from, in its own logon session.
std::string carpeta_programa_protegida() {
    const std::string carpeta = carpeta_ruta_windows(plataforma::Entorn::actual().executable_final().ruta);
    if (carpeta.empty() || !plataforma::ProteccioCarpetes::actual().carpeta_protegida(carpeta)) return {};
    return carpeta;
}

// True when `carpeta` is where the installer put the program: the value it writes under HKLM,
// which only administrators change.
bool carpeta_installada(const std::string& carpeta) {
    const auto llegit = plataforma::Registre::actual().llegir_valor(plataforma::ArrelRegistre::LocalMachine,
                                                                    CLAU_INSTAL_LACIO_VARDEL, "Carpeta");
    if (!llegit.valor || llegit.valor->tipus != plataforma::REG_TIPUS_SZ || carpeta.empty()) return false;
    auto sense_barra = [](QString ruta) {
        while (ruta.size() > 3 && (ruta.endsWith(u'\\') || ruta.endsWith(u'/'))) ruta.chop(1);
        return ruta;
    };
    return sense_barra(qs(llegit.valor->text)).compare(sense_barra(qs(carpeta)), Qt::CaseInsensitive) == 0;
}

// How the owner gives an installed folder back the protection it inherits from Program Files.
QString reparar_carpeta_installada(const QString& carpeta) {
    return QStringLiteral(
               u"Per reparar-ho, torna a donar a la carpeta els permisos que hereta de Program Files: "
               u"obre el símbol del sistema com a administrador i escriu\n    icacls \"%1\" /reset /t "
               u"/c\nO bé desinstal·la Vardel des de Configuració > Aplicacions, esborra la carpeta si "
               u"hi ha quedat, i torna'l a instal·lar amb el fitxer .msi.")
        .arg(carpeta);
}

QString sense_permisos(const QString& perque) {
    return QStringLiteral(u"Vardel continuarà sense permisos d'administrador.\n\n") + perque;
}

}  // namespace

QString motiu_sense_reobertura_vardel() {
    try {
        const auto& entorn = plataforma::Entorn::actual();
        if (!entorn.es_windows() || !carpeta_programa_protegida().empty()) return {};
        if (const auto final = entorn.executable_final(); final.ruta.empty())
            return sense_permisos(qs(final.motiu));
        const std::string carpeta = carpeta_ruta_windows(entorn.executable_final().ruta);
        if (carpeta_installada(carpeta))
            return sense_permisos(
                QStringLiteral(
                    u"Vardel està instal·lat a %1, però la protecció d'aquesta carpeta s'ha canviat: "
                    u"ara qualsevol programa del teu usuari hi pot canviar fitxers, i així podria fer que "
                    u"Vardel executés el seu codi amb permisos d'administrador.\n\n")
                    .arg(qs(carpeta)) +
                reparar_carpeta_installada(qs(carpeta)));
        std::string programes = entorn.carpeta_coneguda(plataforma::CarpetaConeguda::Programes);
        if (programes.empty()) programes = "Program Files";
        return QStringLiteral(u"Vardel continuarà sense permisos d'administrador.\n\nQualsevol programa del "
                              u"teu usuari pot canviar la carpeta des d'on s'obre Vardel (%1), i així podria fer "
                              u"que Vardel executés el seu codi amb permisos d'administrador.\n\nPer fer servir "
                              u"les funcions d'administrador, instal·la Vardel amb el fitxer .msi, que el posa "
                              u"dins de %2, i obre'l des del menú Inici.")
            .arg(carpeta.empty() ? QStringLiteral("?") : qs(carpeta), qs(programes));
    } catch (...) {
        return {};
    }
}

QString avis_copia_elevada_desprotegida() {
    try {
        const auto& entorn = plataforma::Entorn::actual();
        if (!plataforma::copia_elevada()) return {};
        const std::string carpeta = carpeta_ruta_windows(entorn.executable_propi());
        if (!carpeta.empty() && plataforma::ProteccioCarpetes::actual().carpeta_protegida(carpeta)) return {};
        if (carpeta_installada(carpeta))
            return QStringLiteral(
                       u"Vardel s'ha obert com a administrador des de la carpeta on està instal·lat (%1), "
                       u"però la protecció d'aquesta carpeta s'ha canviat i ara qualsevol programa del teu "
                       u"usuari la pot canviar.\n\nAbans que Vardel pogués comprovar res, Windows ja havia "
                       u"carregat els fitxers d'aquesta carpeta, i qualsevol programa els podria haver "
                       u"substituït per uns altres que ara funcionen amb permisos d'administrador.\n\n")
                       .arg(qs(carpeta)) +
                   reparar_carpeta_installada(qs(carpeta)) + QStringLiteral(u"\n\nAra Vardel continua.");
        return QStringLiteral(u"Vardel s'ha obert com a administrador des d'una carpeta que qualsevol programa del "
                              u"teu usuari pot canviar (%1).\n\nAbans que Vardel pogués comprovar res, Windows ja "
                              u"havia carregat els fitxers d'aquesta carpeta, i qualsevol programa els podria haver "
                              u"substituït per uns altres que ara funcionen amb permisos d'administrador.\n\n"
                              u"Instal·la Vardel amb l'instal·lador .msi (queda a Program Files) i obre'l des "
                              u"d'allà. Ara Vardel continua.")
            .arg(carpeta.empty() ? QStringLiteral("?") : qs(carpeta));
    } catch (...) {
        return {};
    }
}

QString avis_dades_redirigides() {
    try {
        const auto& entorn = plataforma::Entorn::actual();
        if (!plataforma::copia_elevada()) return {};
        QStringList linies;
        for (const auto carpeta : {plataforma::CarpetaConeguda::DadesLocals, plataforma::CarpetaConeguda::DadesItinerants}) {
            const auto redirigida = entorn.carpeta_redirigida(carpeta);
            if (!redirigida) continue;
            const std::string propia = entorn.carpeta_coneguda(carpeta);
            linies << QStringLiteral(u"· %1, en lloc de %2").arg(qs(propia.empty() ? std::string("?") : propia), qs(*redirigida));
        }
        if (linies.isEmpty()) return {};
        return QStringLiteral(u"Vardel s'ha obert com a administrador i guarda les seves dades a:\n%1\n\nLa "
                              u"configuració del teu usuari porta aquestes carpetes a un altre lloc, però qualsevol "
                              u"programa del teu usuari la pot canviar, i Vardel no hi escriu amb permisos "
                              u"d'administrador. El que Vardel hi hagi guardat sense permisos d'administrador no es "
                              u"veu en aquesta sessió.")
            .arg(linies.join(u'\n'));
    } catch (...) {
        return {};
    }
}

QString avis_arrencada_desactivada_vardel() {
    try {
        if (!plataforma::Entorn::actual().es_windows()) return {};
        const std::vector<BackupArrencada> registres = carregar_backup_arrencada();
        const auto n = std::count_if(registres.begin(), registres.end(),
                                     [](const BackupArrencada& b) { return b.active; });
        if (n == 0) return {};
        const QString quantes =
            n == 1 ? QStringLiteral(
                         u"una entrada d'inici de Windows desactivada (un programa que abans s'obria en "
                         u"iniciar la sessió). Si desinstal·les Vardel, continuarà desactivada.")
                   : QStringLiteral(
                         u"%1 entrades d'inici de Windows desactivades (programes que abans s'obrien en "
                         u"iniciar la sessió). Si desinstal·les Vardel, continuaran desactivades.")
                         .arg(n);
        return QStringLiteral(
                   u"Vardel té %1\n\nAbans de desinstal·lar-lo, restaura les que vulguis tornar a tenir "
                   u"des del mòdul Arrencada Windows, amb «Restaurar desactivats» (les de tots els "
                   u"usuaris, des de Vardel obert com a administrador).")
            .arg(quantes);
    } catch (...) {
        return {};
    }
}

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
        const std::string programa = plataforma::Entorn::actual().executable_final().ruta;
        // The elevated copy loads whatever DLLs, plugins and qt.conf lie beside it before any
        // check of ours could run: only from a folder no program of the user's can change.
        if (programa.empty() || carpeta_programa_protegida().empty()) return false;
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
