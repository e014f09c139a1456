#include "comu/ajudants_windows.h"

#include <QDir>
#include <QFileInfo>

#include "comu/fitxers.h"
#include "comu/lector_windows.h"
#include "comu/missatges.h"
#include "comu/rutes_windows.h"
#include "comu/text.h"
#include "comu/treball.h"
#include "plataforma/elevacio.h"
#include "plataforma/entorn.h"
#include "plataforma/shell.h"
#include "plataforma/unitats.h"

namespace vardel {

namespace {

struct CarpetaObjectiu {
    QString carpeta;
    bool existeix = false;
};

CarpetaObjectiu carpeta_objectiu(const QString& absoluta) {
    const QFileInfo info(absoluta);
    CarpetaObjectiu r;
    r.carpeta = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    r.existeix = !r.carpeta.isEmpty() && QFileInfo(r.carpeta).isDir();
    return r;
}

// A network drive that does not answer can hold a file query for a minute, and callers run
// on the GUI thread: there the query runs on a thread of its own, waited for a short while only.
template <class T, class Consulta>
std::optional<T> sense_bloquejar(const QString& absoluta, Consulta consulta) {
    if (!unitat_lenta_vardel(absoluta)) return consulta(absoluta);
    return esperar_treball<T>(QStringLiteral("VardelCarpetaFitxer"), 2000,
                              [absoluta, consulta] { return consulta(absoluta); });
}

std::optional<CarpetaObjectiu> carpeta_objectiu_sense_bloquejar(const QString& absoluta) {
    return sense_bloquejar<CarpetaObjectiu>(absoluta, &carpeta_objectiu);
}

}  // namespace

bool unitat_lenta_vardel(const QString& ruta) {
    try {
        const QString unitat = arrel_unitat(ruta);
        if (unitat.startsWith(u'\\')) return true;  // a share (\\server\share\)
        switch (plataforma::Unitats::actual().tipus(u8(unitat))) {
            case plataforma::TipusUnitat::Remota:
            case plataforma::TipusUnitat::Extraible:
            case plataforma::TipusUnitat::CdRom:
                return true;
            default:
                return false;
        }
    } catch (...) {
        return true;
    }
}

QString text_unitat_no_respon_vardel(const QString& ruta) {
    bool xarxa = false;
    try {
        const QString unitat = arrel_unitat(ruta);
        xarxa = unitat.startsWith(u'\\') ||
                plataforma::Unitats::actual().tipus(u8(unitat)) == plataforma::TipusUnitat::Remota;
    } catch (...) {
        xarxa = false;
    }
    return xarxa ? QStringLiteral("La unitat de xarxa no respon.") : QStringLiteral("La unitat no respon.");
}

std::optional<bool> es_carpeta_sense_bloquejar_vardel(const QString& ruta) {
    return sense_bloquejar<bool>(ruta, [](const QString& r) { return QFileInfo(r).isDir(); });
}

std::pair<bool, std::optional<QString>> obrir_carpeta_fitxer_windows(const QString& path) {
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            return {false, NOMES_WINDOWS};
        }
        const QString absoluta = QFileInfo(path).absoluteFilePath();
        const auto trobada = carpeta_objectiu_sense_bloquejar(absoluta);
        if (!trobada) return {false, text_unitat_no_respon_vardel(absoluta)};
        const QString objectiu = trobada->carpeta;
        if (objectiu.isEmpty())
            return {false, QStringLiteral("No s'ha pogut determinar la carpeta del fitxer.")};
        if (!trobada->existeix) return {false, QStringLiteral("La carpeta ja no existeix en aquesta ruta.")};
        const std::string explorer = plataforma::ruta_eina_sistema("explorer.exe");
        if (explorer.empty()) return {false, QStringLiteral("No s'ha trobat l'Explorador de Windows.")};
        const QString parametre = u'"' + QDir::toNativeSeparators(objectiu) + u'"';
        // Elevated, through the desktop: an Explorer of ours would run a folder's handlers with our rights.
        const plataforma::ResultatShell r = plataforma::executar_com_usuari(explorer, u8(parametre));
        if (!r.cridat) return {false, qs(r.error)};
        if (r.codi <= 32)
            return {false, QStringLiteral("Windows no ha pogut obrir l'Explorador. Codi: %1").arg(r.codi)};
        return {true, std::nullopt};
    } catch (const std::exception& e) {
        return {false, qs(e.what())};
    }
}

QString carpeta_dades_vardel() {
    // The system's own folder: LOCALAPPDATA is the user's to set.
    const std::string local =
        plataforma::Entorn::actual().carpeta_coneguda(plataforma::CarpetaConeguda::DadesLocals);
    QString base;
    if (!local.empty()) {
        base = qs(local);
    } else {
        base =
            QDir(qs(plataforma::Entorn::actual().carpeta_usuari())).filePath(QStringLiteral("AppData/Local"));
    }
    const QString carpeta = QDir::cleanPath(QDir(base).filePath(QStringLiteral("LurviaVardel")));
    // Elevated, not made behind a junction of the user's; every write there then says why.
    if (!motiu_carpeta_no_fiable(carpeta))
        crear_carpeta_dades(carpeta);
    return QDir::toNativeSeparators(carpeta);
}

QString arrel_sistema_vardel() {
    const auto& entorn = plataforma::Entorn::actual();
    if (!entorn.es_windows()) return QStringLiteral("/");
    const auto unitat = entorn.variable("SystemDrive");
    return (unitat && !unitat->empty() ? qs(*unitat) : QStringLiteral("C:")) + u'\\';
}

bool obrir_ms_settings_vardel(const QString& uri, QWidget* parent) {
    if (!plataforma::Entorn::actual().es_windows()) {
        if (parent != nullptr) {
            missatge_info(parent, QStringLiteral("Vardel"),
                          QStringLiteral("Aquest accés directe només funciona a Windows."));
        }
        return false;
    }
    std::string primer_error;
    if (plataforma::Shell::actual().obrir_predeterminat(u8(uri), primer_error)) return true;
    const plataforma::ResultatShell r = plataforma::Shell::actual().executar("open", u8(uri), "");
    if (r.cridat && r.codi > 32) return true;
    avisar_obertura_fallida_vardel(parent, QStringLiteral("Vardel"),
                                   QStringLiteral("No s'ha pogut obrir Configuració"),
                                   qs(primer_error.empty() ? r.error : primer_error));
    return false;
}

void avisar_obertura_fallida_vardel(QWidget* pare, const QString& titol, const QString& que,
                                    const std::optional<QString>& motiu) {
    if (pare == nullptr) return;
    const QString per_que = motiu.value_or(QString()).trimmed();
    missatge_error(pare, titol,
                   que + (per_que.isEmpty() ? QStringLiteral(": Windows no n'ha donat el motiu.")
                                            : QStringLiteral(":\n") + per_que));
}

}  // namespace vardel
