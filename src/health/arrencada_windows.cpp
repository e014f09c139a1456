#include "health/arrencada_windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "comu/ajudants_windows.h"
#include "comu/fitxers.h"
#include "comu/lector_windows.h"
#include "comu/rellotge.h"
#include "comu/ruta_bytes.h"
#include "comu/rutes_windows.h"
#include "comu/text.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"
#include "plataforma/unitats.h"

namespace vardel {

namespace {

// The entries go out in an envelope with the query's failure, so that a machine without
// entries is told from a query that never ran.
const QString SCRIPT_ARRENCADA =
    QString::fromUtf8(PROLEG_UTF8_POWERSHELL.data(), static_cast<qsizetype>(PROLEG_UTF8_POWERSHELL.size())) +
    QStringLiteral(
        "$ErrorActionPreference = 'Stop';"
        "$e = @(); $err = $null;"
        "try { $e = @(Get-CimInstance Win32_StartupCommand -ErrorAction Stop | "
        "Select-Object Name, Command, Location, User) }"
        " catch { $err = [string]$_.Exception.Message; if (-not $err) { $err = 'Win32_StartupCommand ha "
        "fallat.' } };"
        "[ordered]@{ Entries = $e; Error = $err } | ConvertTo-Json -Depth 3 -Compress");

const QString KIND_FITXER = QStringLiteral("startup_file");
const QString KIND_REGISTRE = QStringLiteral("registry");
const QString FORMAT_DATA = QStringLiteral("yyyy-MM-dd HH:mm:ss");

struct FilaClassificacio {
    std::vector<const char*> paraules;
    const char* tipus;
    const QString& criteri;
    const char* explicacio;
};

const std::vector<FilaClassificacio>& taula_classificacio() {
    static const std::vector<FilaClassificacio> taula = {
        {{"windows defender", "securityhealth", "securityhealthsystray", "microsoft security"},
         "Sistema / seguretat",
         CRITERI_MANTENIR,
         "Forma part de la seguretat de Windows."},
        {{"wavessvc", "waves audio", "maxxaudio", "realtek", "intel graphics", "igfx"},
         "Controlador / maquinari",
         CRITERI_MANTENIR,
         "Pot formar part de l'àudio, vídeo o controladors del PC."},
        {{"onedrivesetup"},
         "Configuració",
         CRITERI_REVISAR,
         "És una ordre de configuració o primera instal·lació de OneDrive; no és el procés normal de "
         "sincronització."},
        {{"onedrive", "dropbox", "google drive", "googledrivefs"},
         "Sincronització",
         CRITERI_OPCIONAL,
         "Només cal a l'arrencada si vols sincronització automàtica des del principi."},
        {{"teams", "discord", "spotify", "skype", "zoom", "sharex", "cyberghost"},
         "Aplicació",
         CRITERI_OPCIONAL,
         "Pot funcionar igual si l'obres manualment quan la necessitis."},
        {{"microsoftcopilotautolaunch", "mscopilot", "microsoftedgeautolaunch", "msedge.exe"},
         "Aplicació",
         CRITERI_OPCIONAL,
         "No és imprescindible perquè Windows arrenqui correctament."},
        {{"adobe acrobat synchronizer", "adobecollabsync", "filmoratray", "wondershare", "petoolbox",
          "pescreenshot", "onenote"},
         "Aplicació auxiliar",
         CRITERI_REVISAR,
         "És una utilitat auxiliar; potser no cal carregar-la cada vegada que engega Windows."},
    };
    return taula;
}

QString variable_entorn(const char* nom) {
    const auto v = plataforma::Entorn::actual().variable(nom);
    return v ? qs(*v).trimmed() : QString();
}

QString sota(const QString& base, const QString& relativa) {
    if (base.isEmpty()) return {};
    return QDir::toNativeSeparators(QDir::cleanPath(base + u'/' + relativa));
}

QString ara_text() {
    return Rellotge::actual().ara().toString(FORMAT_DATA);
}

// The last component of a Windows or local path ("\" and "/" both separate).
QString darrer_component(const QString& ruta) {
    const qsizetype i = std::max(ruta.lastIndexOf(u'\\'), ruta.lastIndexOf(u'/'));
    return i < 0 ? ruta : ruta.mid(i + 1);
}

// A name that stays inside its folder.
bool nom_fitxer_simple(const QString& nom) {
    return !nom.isEmpty() && nom != QLatin1StringView(".") && nom != QLatin1StringView("..") &&
           !nom.contains(u'/') && !nom.contains(u'\\') && !nom.contains(u':') && !nom.contains(QChar(0));
}

// The extension with its dot ("" when there is none), as QFileInfo::suffix splits it.
QString extensio(const QString& nom) {
    const qsizetype punt = nom.lastIndexOf(u'.');
    return punt < 0 ? QString() : nom.mid(punt);
}

// Read without following: Qt takes a Windows shortcut (.lnk, most Startup entries) for a link
// to its target, so a shortcut whose program is gone would not be there at all.
bool es_fitxer(const QString& ruta) {
    const auto info = plataforma::Unitats::actual().info_fitxer(u8(ruta));
    if (!info || info->es_carpeta || info->es_especial) return false;
    if (!info->es_enllac) return true;
    // A link counts as what it leads to.
    const QFileInfo desti(ruta);
    return desti.exists() && desti.isFile();
}

QString carpeta_de_origen(const QString& origen) {
    if (origen == ORIGEN_CARPETA_ARRENCADA) return carpeta_startup_usuari();
    if (origen == ORIGEN_COMMON_STARTUP) return carpeta_startup_comuna();
    return {};
}

bool mateixa_carpeta(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    return mateixa_ruta_windows(QDir::cleanPath(QDir::fromNativeSeparators(a)),
                                QDir::cleanPath(QDir::fromNativeSeparators(b)));
}

bool es_uuid_canonic(const QString& id) {
    static const QRegularExpression patro(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return patro.match(id).hasMatch();
}

}  // namespace

// ---- Records ---------------------------------------------------------------------------

ordered_json backup_a_json(const BackupArrencada& r) {
    ordered_json o = ordered_json::object();
    o["id"] = u8(r.id);
    o["timestamp"] = u8(r.timestamp);
    o["active"] = r.active;
    o["name"] = u8(r.name);
    o["command"] = u8(r.command);
    o["location"] = u8(r.location);
    o["user"] = u8(r.user);
    o["type"] = u8(r.type);
    o["criterion"] = u8(r.criterion);
    o["origin"] = u8(r.origin);
    o["kind"] = u8(r.kind);
    o["original_path"] = u8(r.original_path);
    o["disabled_path"] = u8(r.disabled_path);
    if (r.restored_at) o["restored_at"] = u8(*r.restored_at);
    if (r.altres.is_object()) {
        for (auto it = r.altres.begin(); it != r.altres.end(); ++it) {
            if (!o.contains(it.key())) o[it.key()] = it.value();
        }
    }
    return o;
}

BackupArrencada backup_de_json(const json& o) {
    static const std::vector<std::string> conegudes = {
        "id",   "timestamp", "active", "name", "command",       "location",      "user",
        "type", "criterion", "origin", "kind", "original_path", "disabled_path", "restored_at"};
    BackupArrencada r;
    r.id = text_json(o, "id");
    r.timestamp = text_json(o, "timestamp");
    r.active = bool_json(o, "active").value_or(false);
    r.name = text_json(o, "name");
    r.command = text_json(o, "command");
    r.location = text_json(o, "location");
    r.user = text_json(o, "user");
    r.type = text_json(o, "type");
    r.criterion = text_json(o, "criterion");
    r.origin = text_json(o, "origin");
    r.kind = text_json(o, "kind");
    r.original_path = text_json(o, "original_path");
    r.disabled_path = text_json(o, "disabled_path");
    if (o.is_object() && o.contains("restored_at")) r.restored_at = text_json(o, "restored_at");
    if (o.is_object()) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (std::find(conegudes.begin(), conegudes.end(), it.key()) == conegudes.end()) {
                r.altres[it.key()] = ordered_json::parse(it.value().dump());
            }
        }
    }
    return r;
}

EntradaArrencada entrada_arrencada_de_json(const json& o) {
    return {text_json_net(o, "Name"), text_json_net(o, "Command"), text_json_net(o, "Location"),
            text_json_net(o, "User")};
}

// ---- Reading ---------------------------------------------------------------------------

ParellLectura<std::vector<EntradaArrencada>> llegir_arrencada_windows() {
    ParellLectura<std::vector<EntradaArrencada>> r;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.error = NOMES_WINDOWS;
            return r;
        }
        r = llegir_sobre_llista_ps<EntradaArrencada>(
            regles_ps_propies(QStringLiteral("Windows ha trigat massa a respondre.")), SCRIPT_ARRENCADA, 30,
            "Entries", QStringLiteral("Windows ha retornat un format d'arrencada inesperat."),
            nomes_objectes<EntradaArrencada>(&entrada_arrencada_de_json));
        std::stable_sort(r.dades.begin(), r.dades.end(),
                         [](const EntradaArrencada& a, const EntradaArrencada& b) {
                             const auto clau = [](const EntradaArrencada& e) {
                                 return std::tuple(e.name.toLower(), e.location.toLower(), e.user.toLower());
                             };
                             return clau(a) < clau(b);
                         });
    } catch (...) {
        r.dades.clear();
        try {
            throw;
        } catch (const std::exception& e) {
            r.error = qs(e.what());
        } catch (...) {
            r.error = QStringLiteral("Error desconegut");
        }
    }
    return r;
}

// ---- Classification --------------------------------------------------------------------

QString origen_arrencada(const EntradaArrencada& entrada) {
    const QString l = entrada.location.trimmed().toLower();
    if (l.contains(QLatin1StringView("common startup"))) return ORIGEN_COMMON_STARTUP;
    if (l.contains(QLatin1StringView("startup"))) return ORIGEN_CARPETA_ARRENCADA;
    if (l.contains(QLatin1StringView("\\run")) || l.endsWith(QLatin1StringView("run")))
        return ORIGEN_REGISTRE_RUN;
    return ORIGEN_ALTRES;
}

ClassificacioArrencada classificar_arrencada(const EntradaArrencada& entrada) {
    const QString text =
        entrada.name.toLower() + u' ' + entrada.command.toLower() + u' ' + entrada.location.toLower();
    for (const FilaClassificacio& fila : taula_classificacio()) {
        for (const char* paraula : fila.paraules) {
            if (text.contains(QString::fromUtf8(paraula))) {
                return {QString::fromUtf8(fila.tipus), fila.criteri, QString::fromUtf8(fila.explicacio)};
            }
        }
    }
    return {QStringLiteral("Altres"), CRITERI_REVISAR,
            QStringLiteral("Vardel encara no la reconeix prou bé per recomanar desactivar-la.")};
}

bool entrada_arrencada_suportada(const EntradaArrencada& entrada) {
    const QString origen = origen_arrencada(entrada);
    return origen == ORIGEN_CARPETA_ARRENCADA || origen == ORIGEN_COMMON_STARTUP;
}

// ---- Folders and files -----------------------------------------------------------------

QString carpeta_startup_usuari() {
    return sota(variable_entorn("APPDATA"), QStringLiteral("Microsoft/Windows/Start Menu/Programs/Startup"));
}

QString carpeta_startup_comuna() {
    return sota(variable_entorn("PROGRAMDATA"),
                QStringLiteral("Microsoft/Windows/Start Menu/Programs/StartUp"));
}

bool es_usuari_actual_arrencada(const QString& user) {
    const QString usuari = variable_entorn("USERNAME");
    const QString u = user.trimmed();
    if (usuari.isEmpty() || u.isEmpty()) return false;
    const qsizetype barra = u.indexOf(u'\\');
    if (barra < 0) return u.compare(usuari, Qt::CaseInsensitive) == 0;
    if (u.mid(barra + 1).compare(usuari, Qt::CaseInsensitive) != 0) return false;
    // The account's own domain, or this computer for a local account.
    const QString domini = u.left(barra);
    for (const char* variable : {"USERDOMAIN", "COMPUTERNAME"}) {
        const QString d = variable_entorn(variable);
        if (!d.isEmpty() && domini.compare(d, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

std::optional<QString> trobar_fitxer_startup(const EntradaArrencada& entrada) {
    const QString carpeta = carpeta_de_origen(origen_arrencada(entrada));
    if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir()) return std::nullopt;
    const QDir dir(carpeta);

    QStringList candidats;
    const QString ordre = entrada.command.trimmed();
    if (!ordre.isEmpty()) {
        QString component = darrer_component(ordre);
        while (component.startsWith(u'"')) component.remove(0, 1);
        while (component.endsWith(u'"')) component.chop(1);
        if (!component.isEmpty()) candidats << component;
    }
    const QString nom = entrada.name;
    if (!nom.isEmpty()) candidats << nom << nom + QStringLiteral(".lnk") << nom + QStringLiteral(".url");
    for (const QString& candidat : candidats) {
        if (!nom_fitxer_simple(candidat)) continue;
        const QString ruta = dir.filePath(candidat);
        if (es_fitxer(ruta)) return QDir::toNativeSeparators(ruta);
    }

    // An exact name above always wins; the stem comparison is the last resort, in name
    // order so that the same folder always gives the same file.
    if (nom.isEmpty()) return std::nullopt;
    const QFileInfoList fitxers = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& f : fitxers) {
        const QString n = f.fileName();
        const qsizetype punt = n.lastIndexOf(u'.');
        const QString arrel = punt < 0 ? n : n.left(punt);
        if (arrel.compare(nom, Qt::CaseInsensitive) == 0) return QDir::toNativeSeparators(f.filePath());
    }
    return std::nullopt;
}

QString fitxer_backup_arrencada() {
    return QDir::toNativeSeparators(
        QDir(carpeta_dades_vardel()).filePath(QStringLiteral("arrencada_desactivada.json")));
}

QString carpeta_arrencada_desactivada() {
    const QString carpeta = QDir(carpeta_dades_vardel()).filePath(QStringLiteral("startup_disabled"));
    if (!QDir().mkpath(carpeta)) {
        throw std::runtime_error(
            u8(QStringLiteral("No s'ha pogut crear la carpeta %1.").arg(QDir::toNativeSeparators(carpeta))));
    }
    return QDir::toNativeSeparators(carpeta);
}

// ---- Backup file -----------------------------------------------------------------------

CarregaBackupArrencada carregar_backup_arrencada_detall() {
    CarregaBackupArrencada c;
    try {
        // Only a regular file of a sane size is read: a FIFO or device in its place would block
        // or never end.
        const plataforma::LecturaFitxer lectura =
            plataforma::Fitxers::actual().llegir_regular(u8_ruta(fitxer_backup_arrencada()), MIDA_MAXIMA_BACKUP_ARRENCADA);
        if (lectura.estat == plataforma::EstatObertura::NoExisteix) return c;
        if (lectura.estat != plataforma::EstatObertura::Obert || lectura.massa_gran) {
            c.malmes = true;
            return c;
        }
        const auto valor = analitzar_json(lectura.dades);
        if (!valor || !valor->is_array()) {
            c.malmes = true;
            return c;
        }
        for (const json& element : *valor) {
            if (!element.is_object()) {
                c.malmes = true;
                c.registres.clear();
                return c;
            }
            c.registres.push_back(backup_de_json(element));
        }
    } catch (...) {
        c.registres.clear();
        c.malmes = true;
    }
    return c;
}

std::vector<BackupArrencada> carregar_backup_arrencada() {
    return carregar_backup_arrencada_detall().registres;
}

void guardar_backup_arrencada(const std::vector<BackupArrencada>& registres) {
    ordered_json llista = ordered_json::array();
    for (const BackupArrencada& r : registres) llista.push_back(backup_a_json(r));
    const std::string text = json_fitxer(llista);
    if (const auto error = escriure_fitxer_atomic(
            fitxer_backup_arrencada(), QByteArray(text.data(), static_cast<qsizetype>(text.size())))) {
        throw std::runtime_error(u8(*error));
    }
}

// ---- Disabling -------------------------------------------------------------------------

namespace {

ResultatDesactivacio desactivar(const EntradaArrencada& entrada) {
    ResultatDesactivacio r;
    const ClassificacioArrencada c = classificar_arrencada(entrada);
    if (c.criteri == CRITERI_MANTENIR) {
        r.missatge = QStringLiteral("Aquesta entrada està marcada MANTENIR i Vardel la protegeix.");
        return r;
    }
    if (!entrada_arrencada_suportada(entrada)) {
        r.missatge = QStringLiteral("Aquest origen encara no es pot desactivar amb seguretat des de Vardel.");
        return r;
    }
    const QString origen = origen_arrencada(entrada);
    // The user's Startup folder is this account's: an entry listed for another account
    // would otherwise pick a file of ours with the same name.
    if (origen == ORIGEN_CARPETA_ARRENCADA && !es_usuari_actual_arrencada(entrada.user)) {
        r.missatge =
            QStringLiteral(
                "Aquesta entrada pertany a un altre usuari (%1). Vardel només canvia les entrades del "
                "compte actual.")
                .arg(entrada.user.isEmpty() ? QStringLiteral("sense usuari") : entrada.user);
        return r;
    }
    const std::optional<QString> fitxer = trobar_fitxer_startup(entrada);
    if (!fitxer) {
        r.missatge = QStringLiteral("No s'ha pogut localitzar el fitxer real de la carpeta d'arrencada.");
        return r;
    }

    CarregaBackupArrencada carrega = carregar_backup_arrencada_detall();
    if (carrega.malmes) {
        const std::optional<QString> apartat = apartar_fitxer_malmes(fitxer_backup_arrencada());
        if (!apartat) {
            r.missatge = QStringLiteral(
                "El fitxer de còpies de seguretat no es pot llegir i no s'ha pogut apartar. Vardel no el "
                "sobreescriurà.");
            return r;
        }
        r.avis = QStringLiteral(
                     "El fitxer de còpies de seguretat anterior no es podia llegir; s'ha guardat a part "
                     "com a %1.")
                     .arg(*apartat);
    }

    BackupArrencada registre;
    registre.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    registre.timestamp = ara_text();
    registre.active = true;
    registre.name = entrada.name;
    registre.command = entrada.command;
    registre.location = entrada.location;
    registre.user = entrada.user;
    registre.type = c.tipus;
    registre.criterion = c.criteri;
    registre.origin = origen;
    registre.kind = KIND_FITXER;
    registre.original_path = *fitxer;
    registre.disabled_path =
        QDir::toNativeSeparators(QDir(carpeta_arrencada_desactivada())
                                     .filePath(registre.id + extensio(QFileInfo(*fitxer).fileName())));

    std::vector<BackupArrencada> llista = std::move(carrega.registres);
    llista.push_back(registre);
    // The record says the file moved: it is written only once the move is whole, and the
    // move itself never leaves a partial file under its final name.
    const plataforma::MovimentFitxers& moviment = plataforma::MovimentFitxers::actual();
    const std::string error = moviment.moure(u8(*fitxer), u8(registre.disabled_path));
    if (!error.empty()) {
        r.missatge = qs(error);
        return r;
    }
    try {
        guardar_backup_arrencada(llista);
    } catch (const std::exception& e) {
        // Without its record the file could not be put back: it returns where it was.
        const std::string tornada = moviment.moure(u8(registre.disabled_path), u8(*fitxer));
        r.missatge = tornada.empty()
                         ? QStringLiteral(
                               "No s'ha pogut guardar la còpia de seguretat (%1). L'entrada no s'ha "
                               "desactivat i continua a %2.")
                               .arg(qs(e.what()), *fitxer)
                         : QStringLiteral(
                               "No s'ha pogut guardar la còpia de seguretat (%1) ni tornar el fitxer al "
                               "seu lloc: %2")
                               .arg(qs(e.what()), qs(tornada));
        return r;
    }
    r.ok = true;
    r.missatge = QStringLiteral("Entrada de carpeta d'arrencada desactivada i guardada.");
    r.registre = registre;
    return r;
}

// A path as the system follows it: its folder resolved through every link and "..", and its
// own last name as written (a link there is the link itself). None when the name is not a
// plain one or the folder cannot be resolved.
struct RutaResolta {
    QString carpeta;
    QString nom;
    QString ruta;
};

std::optional<RutaResolta> resoldre(const QString& ruta) {
    const QString nativa = QDir::toNativeSeparators(ruta);
    const qsizetype barra = std::max(nativa.lastIndexOf(QDir::separator()), nativa.lastIndexOf(u'/'));
    if (barra < 0) return std::nullopt;
    RutaResolta r;
    r.nom = nativa.mid(barra + 1);
    if (!nom_fitxer_simple(r.nom)) return std::nullopt;
    // A root ("/", "C:\\") keeps its separator.
    QString pare = nativa.left(barra);
    if (pare.isEmpty() || pare.endsWith(u':')) pare = nativa.left(barra + 1);
    const std::string carpeta = plataforma::ruta_resolta(u8(pare));
    if (carpeta.empty()) return std::nullopt;
    r.carpeta = qs(carpeta);
    r.ruta = qs(plataforma::unir_ruta(carpeta, u8(r.nom)));
    return r;
}

bool mateixa_carpeta_resolta(const QString& resolta, const QString& coneguda) {
    if (coneguda.isEmpty()) return false;
    const std::string real = plataforma::ruta_resolta(u8(coneguda));
    return !real.empty() && mateixa_carpeta(resolta, qs(real));
}

// Why a record may not be put back, or nothing; judged on the paths as the move will follow
// them. The file holds only what this program took: a file named <id><ext> in its own
// folder, going back into one of the two Startup folders under a plain name with the same
// extension. `desactivada` and `original` get the resolved paths to move.
std::optional<QString> motiu_rebuig(const BackupArrencada& b, RutaResolta& desactivada,
                                    RutaResolta& original) {
    const auto d = resoldre(b.disabled_path);
    const QString ext = d ? extensio(d->nom) : QString();
    if (!es_uuid_canonic(b.id) || !d || d->nom != b.id + ext ||
        !mateixa_carpeta_resolta(d->carpeta, carpeta_arrencada_desactivada())) {
        return QStringLiteral(
            "La còpia desactivada no és a la carpeta de Vardel. Vardel només restaura els fitxers que ell "
            "mateix ha apartat.");
    }
    const auto o = resoldre(b.original_path);
    const bool usuari = o && mateixa_carpeta_resolta(o->carpeta, carpeta_startup_usuari());
    const bool comuna = o && mateixa_carpeta_resolta(o->carpeta, carpeta_startup_comuna());
    if ((!usuari && !comuna) || extensio(o->nom).compare(ext, Qt::CaseInsensitive) != 0) {
        return QStringLiteral(
            "La ubicació original no és cap carpeta d'arrencada. Vardel només torna fitxers a les carpetes "
            "d'arrencada.");
    }
    if (usuari && !comuna && !es_usuari_actual_arrencada(b.user)) {
        return QStringLiteral(
                   "Aquesta còpia pertany a un altre usuari (%1). Vardel només canvia les entrades del "
                   "compte "
                   "actual.")
            .arg(b.user.isEmpty() ? QStringLiteral("sense usuari") : b.user);
    }
    desactivada = *d;
    original = *o;
    return std::nullopt;
}

ResultatRestauracio restaurar(const QString& id) {
    ResultatRestauracio r;
    std::vector<BackupArrencada> llista = carregar_backup_arrencada();
    auto it = std::find_if(llista.begin(), llista.end(),
                           [&](const BackupArrencada& b) { return b.id == id && b.active; });
    if (it == llista.end()) {
        r.missatge = QStringLiteral("No s'ha trobat aquesta còpia de seguretat activa.");
        return r;
    }
    if (it->kind == KIND_REGISTRE) {
        r.missatge = QStringLiteral(
            "Aquesta còpia prové d'una versió antiga que podia escriure al Registre. La Quelt no restaura ni "
            "modifica cap valor del Registre. Fes el canvi des d'Aplicacions d'arrencada de Windows.");
        return r;
    }
    if (it->kind != KIND_FITXER) {
        r.missatge = QStringLiteral("Tipus de còpia de seguretat desconegut.");
        return r;
    }
    if (it->original_path.trimmed().isEmpty() || it->disabled_path.trimmed().isEmpty()) {
        r.missatge = QStringLiteral("La còpia del fitxer d'arrencada no és vàlida.");
        return r;
    }
    RutaResolta desactivada;
    RutaResolta original;
    if (const auto motiu = motiu_rebuig(*it, desactivada, original)) {
        r.missatge = *motiu;
        return r;
    }
    const plataforma::Unitats& unitats = plataforma::Unitats::actual();
    if (unitats.info_fitxer(u8(original.ruta))) {
        r.missatge =
            QStringLiteral("Ja existeix un fitxer a la ubicació original. Vardel no el sobreescriurà.");
        return r;
    }
    const auto copia = unitats.info_fitxer(u8(desactivada.ruta));
    if (!copia) {
        r.missatge = QStringLiteral("No es troba la còpia desactivada.");
        return r;
    }
    // A link put in its place would bring whatever it leads to into the Startup folder.
    if (copia->es_carpeta || copia->es_enllac || copia->es_enllac_simbolic || copia->es_especial) {
        r.missatge = QStringLiteral("La còpia desactivada no és un fitxer normal. Vardel no la mourà.");
        return r;
    }
    if (!QDir().mkpath(original.carpeta)) {
        r.missatge = QStringLiteral("No s'ha pogut crear la carpeta %1.")
                         .arg(QDir::toNativeSeparators(original.carpeta));
        return r;
    }
    // The move checks again what it moves: a link swapped in after the check above is refused
    // or taken back, never left in the Startup folder.
    const std::string error =
        plataforma::MovimentFitxers::actual().moure(u8(desactivada.ruta), u8(original.ruta));
    if (!error.empty()) {
        r.missatge = qs(error);
        return r;
    }
    const QString id_trobat = it->id;
    // The first record with this id, as the disable wrote only one.
    for (BackupArrencada& b : llista) {
        if (b.id == id_trobat) {
            b.active = false;
            b.restored_at = ara_text();
            break;
        }
    }
    try {
        guardar_backup_arrencada(llista);
    } catch (const std::exception& e) {
        r.missatge = QStringLiteral(
                         "L'entrada ja és al seu lloc, però no s'ha pogut anotar al fitxer de còpies de "
                         "seguretat: %1")
                         .arg(qs(e.what()));
        return r;
    }
    r.ok = true;
    r.missatge = QStringLiteral("Entrada restaurada correctament.");
    return r;
}

QString text_error_actual() {
    try {
        throw;
    } catch (const std::exception& e) {
        const QString t = qs(e.what()).trimmed();
        return t.isEmpty() ? QStringLiteral("Error desconegut") : t;
    } catch (...) {
        return QStringLiteral("Error desconegut");
    }
}

}  // namespace

namespace {

// Several startup windows may be open: their changes to the backup file take turns.
std::mutex& canvis_arrencada() {
    static std::mutex m;
    return m;
}

}  // namespace

ResultatDesactivacio desactivar_entrada_arrencada(const EntradaArrencada& entrada) {
    try {
        const std::lock_guard<std::mutex> torn(canvis_arrencada());
        return desactivar(entrada);
    } catch (...) {
        ResultatDesactivacio r;
        r.missatge = text_error_actual();
        return r;
    }
}

ResultatRestauracio restaurar_entrada_arrencada(const QString& id) {
    try {
        const std::lock_guard<std::mutex> torn(canvis_arrencada());
        return restaurar(id);
    } catch (...) {
        return {false, text_error_actual()};
    }
}

}  // namespace vardel
