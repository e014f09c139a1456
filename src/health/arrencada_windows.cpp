#include "health/arrencada_windows.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include "comu/ajudants_windows.h"
#include "comu/fitxers.h"
#include "comu/hash_fitxer.h"
#include "comu/lector_windows.h"
#include "comu/rellotge.h"
#include "comu/ruta_bytes.h"
#include "comu/rutes_windows.h"
#include "comu/text.h"
#include "plataforma/cami_retingut.h"
#include "plataforma/directoris.h"
#include "plataforma/elevacio.h"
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

// When a move is recorded (its `since`): compared with when processes started, which the system
// tells by its own clock, so read from that clock, never from the program's.
QString ara_del_sistema_text() {
    return QDateTime::currentDateTime().toString(FORMAT_DATA);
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
    if (!r.sha256.isEmpty()) o["disabled_sha256"] = u8(r.sha256);
    if (!r.identitat.isEmpty()) o["disabled_file_id"] = u8(r.identitat);
    if (r.pendent) {
        o["pending"] = {
            {"action", u8(r.pendent->accio)}, {"pid", r.pendent->pid}, {"since", u8(r.pendent->des_de)}};
    }
    if (r.altres.is_object()) {
        for (auto it = r.altres.begin(); it != r.altres.end(); ++it) {
            if (!o.contains(it.key())) o[it.key()] = it.value();
        }
    }
    return o;
}

BackupArrencada backup_de_json(const json& o) {
    static const std::vector<std::string> conegudes = {"id",
                                                       "timestamp",
                                                       "active",
                                                       "name",
                                                       "command",
                                                       "location",
                                                       "user",
                                                       "type",
                                                       "criterion",
                                                       "origin",
                                                       "kind",
                                                       "original_path",
                                                       "disabled_path",
                                                       "restored_at",
                                                       "pending",
                                                       "disabled_sha256",
                                                       "disabled_file_id"};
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
    r.sha256 = text_json(o, "disabled_sha256");
    r.identitat = text_json(o, "disabled_file_id");
    // Any other action under "pending" is a move this program did not write: no move at all. A
    // pid that is no process's is kept as 0: the move is settled from the disk all the same.
    if (const json& p = camp_json(o, "pending"); p.is_object()) {
        const QString accio = text_json(p, "action");
        const auto pid = enter_json(p, "pid");
        if (accio == MOVIMENT_DESACTIVAR || accio == MOVIMENT_RESTAURAR) {
            const bool valid = pid && *pid > 0 && *pid <= 0xffffffffLL;
            r.pendent =
                MovimentPendent{accio, valid ? static_cast<std::uint32_t>(*pid) : 0u, text_json(p, "since")};
        }
    }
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

// From the system's known folders: APPDATA and PROGRAMDATA are the user's to set.
QString carpeta_startup_usuari() {
    return sota(
        qs(plataforma::Entorn::actual().carpeta_coneguda(plataforma::CarpetaConeguda::DadesItinerants)),
        QStringLiteral("Microsoft/Windows/Start Menu/Programs/Startup"));
}

QString carpeta_startup_comuna() {
    return sota(qs(plataforma::Entorn::actual().carpeta_coneguda(plataforma::CarpetaConeguda::DadesPrograma)),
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

namespace {

// Throws with the reason when the folder could not be made without following a link.
void crear_carpeta_sense_enllacos_o_llancar(const QString& carpeta) {
    if (const auto motiu = crear_carpeta_sense_enllacos(carpeta)) throw std::runtime_error(u8(*motiu));
}

}  // namespace

QString carpeta_arrencada_desactivada() {
    const QString carpeta = QDir(carpeta_dades_vardel()).filePath(QStringLiteral("startup_disabled"));
    if (const auto motiu = motiu_carpeta_no_fiable(carpeta)) throw std::runtime_error(u8(*motiu));
    if (const auto motiu = preparar_carpeta_dades(carpeta)) throw std::runtime_error(u8(*motiu));
    return QDir::toNativeSeparators(carpeta);
}

// ---- Backup file -----------------------------------------------------------------------

namespace {

// One store of records and the folder of its set-aside copies: the user's data folder, for the
// user's own Startup folder; the administrators' folder, for the all-users one, so that what an
// elevated copy puts back there comes only from where only administrators write.
struct Magatzem {
    QString fitxer;
    QString carpeta;
    bool maquina = false;
};

Magatzem magatzem_usuari() {
    return {fitxer_backup_arrencada(), carpeta_arrencada_desactivada(), false};
}

// The administrators' store, checked now; throws std::runtime_error with the reason. Not
// `crear`: no value while its folder has never been made. `avis`: what was done to take the
// folder back from another program (only when `crear`), when that was needed.
std::optional<Magatzem> magatzem_maquina(bool crear = true, QString* avis = nullptr) {
    const plataforma::CarpetaAdministradors c = plataforma::carpeta_administradors_vardel(crear);
    if (avis != nullptr && !c.avis.empty()) *avis = qs(c.avis);
    if (!c.error.empty()) throw std::runtime_error(c.error);
    if (c.ruta.empty()) return std::nullopt;
    const QDir arrel(qs(c.ruta));
    const QString carpeta = arrel.filePath(QStringLiteral("startup_disabled"));
    crear_carpeta_sense_enllacos_o_llancar(carpeta);
    return Magatzem{QDir::toNativeSeparators(arrel.filePath(QStringLiteral("arrencada_desactivada.json"))),
                    QDir::toNativeSeparators(carpeta), true};
}

CarregaBackupArrencada carregar(const QString& fitxer);
void guardar(const QString& fitxer, const std::vector<BackupArrencada>& registres);

}  // namespace

CarregaBackupArrencada carregar_backup_arrencada_detall() {
    CarregaBackupArrencada c;
    try {
        return carregar(fitxer_backup_arrencada());
    } catch (const std::exception& e) {
        c.illegible = QStringLiteral("el sistema diu: %1").arg(qs(e.what()).trimmed());
    } catch (...) {
        c.illegible = QStringLiteral("el sistema diu: error desconegut");
    }
    return c;
}

namespace {

CarregaBackupArrencada carregar(const QString& fitxer) {
    CarregaBackupArrencada c;
    plataforma::LecturaFitxer lectura;
    try {
        // Only a regular file of a sane size is read: a FIFO or device in its place would block
        // or never end.
        lectura = llegir_magatzem_per_canviar(fitxer, MIDA_MAXIMA_BACKUP_ARRENCADA);
    } catch (const std::exception& e) {
        // The reading failed, not the bytes: the file may be whole.
        c.illegible = QStringLiteral("el sistema diu: %1").arg(qs(e.what()).trimmed());
        return c;
    } catch (...) {
        c.illegible = QStringLiteral("el sistema diu: error desconegut");
        return c;
    }
    try {
        if (lectura.estat == plataforma::EstatObertura::NoExisteix) return c;
        // Held by another program, no read right, an I/O error: it may be whole.
        c.illegible = motiu_magatzem_illegible(lectura);
        if (c.illegible) return c;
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

void guardar(const QString& fitxer, const std::vector<BackupArrencada>& registres) {
    ordered_json llista = ordered_json::array();
    for (const BackupArrencada& r : registres) llista.push_back(backup_a_json(r));
    const std::string text = json_fitxer(llista);
    if (const auto error =
            escriure_magatzem(fitxer, QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                              MIDA_MAXIMA_BACKUP_ARRENCADA)) {
        throw std::runtime_error(u8(*error));
    }
}

}  // namespace

std::vector<BackupArrencada> carregar_backup_arrencada() {
    return carregar_backup_arrencada_detall().registres;
}

void guardar_backup_arrencada(const std::vector<BackupArrencada>& registres) {
    guardar(fitxer_backup_arrencada(), registres);
}

// ---- Moves and what a kill leaves ------------------------------------------------------

namespace {

// A path as written, its folder and its own last name, nothing resolved: a link's target is
// never taken for the folder it stands in (the folders are checked for links on their own).
// None when the name is not a plain one or the folder is not absolute or holds "." or "..".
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
    const QString amb_barres = QDir::fromNativeSeparators(pare);
    if (!QDir::isAbsolutePath(amb_barres)) return std::nullopt;
    // The system would take ".." after a link from the link's target.
    for (const QString& part : amb_barres.split(u'/'))
        if (part == u"." || part == u"..") return std::nullopt;
    r.carpeta = pare;
    r.ruta = qs(plataforma::unir_ruta(u8(pare), u8(r.nom)));
    return r;
}

// Why a Startup folder may not have files moved into or out of it: it, or a folder above it
// below the profile (ProgramData), leads elsewhere.
std::optional<QString> motiu_startup_enllac(const QString& carpeta) {
    const auto motiu = plataforma::motiu_carpeta_amb_enllac(u8(QDir::toNativeSeparators(carpeta)));
    return motiu ? std::optional<QString>(qs(*motiu)) : std::nullopt;
}

// Why a record may not be put back, or nothing; judged on the paths as the move will follow
// them. The file holds only what this program took: a file named <id><ext> in its own
// folder, going back into one of the two Startup folders under a plain name with the same
// extension. `desactivada` and `original` get the resolved paths to move.
// An all-users entry: its record names the all-users Startup folder, or says it came from there.
bool de_tots_els_usuaris(const BackupArrencada& b) {
    const auto o = resoldre(b.original_path);
    return b.origin == ORIGEN_COMMON_STARTUP || (o && mateixa_carpeta(o->carpeta, carpeta_startup_comuna()));
}

QString text_maquina_al_magatzem_usuari(const BackupArrencada& b) {
    return QStringLiteral(
               "Aquesta entrada és de tots els usuaris de l'ordinador, però la seva còpia és a la carpeta de "
               "dades del teu usuari (%1), on qualsevol programa del teu usuari pot escriure. Vardel no la "
               "restaurarà: posaria a l'arrencada de tots els usuaris uns fitxers que no se sap qui ha "
               "escrit. "
               "Si confies en aquesta còpia, torna-la tu mateix a %2.")
        .arg(QDir::toNativeSeparators(b.disabled_path), carpeta_startup_comuna());
}

std::optional<QString> motiu_rebuig(const Magatzem& m, const BackupArrencada& b, RutaResolta& desactivada,
                                    RutaResolta& original) {
    // Whatever else it says: the user's store never leads back into the all-users folder.
    if (!m.maquina && de_tots_els_usuaris(b)) return text_maquina_al_magatzem_usuari(b);
    const auto d = resoldre(b.disabled_path);
    const QString ext = d ? extensio(d->nom) : QString();
    if (!es_uuid_canonic(b.id) || !d || d->nom != b.id + ext || !mateixa_carpeta(d->carpeta, m.carpeta)) {
        return QStringLiteral(
            "La còpia desactivada no és a la carpeta de Vardel. Vardel només restaura els fitxers que ell "
            "mateix ha apartat.");
    }
    const auto o = resoldre(b.original_path);
    const bool usuari = o && !m.maquina && mateixa_carpeta(o->carpeta, carpeta_startup_usuari());
    const bool comuna = o && m.maquina && mateixa_carpeta(o->carpeta, carpeta_startup_comuna());
    if ((!usuari && !comuna) || extensio(o->nom).compare(ext, Qt::CaseInsensitive) != 0) {
        return QStringLiteral(
            "La ubicació original no és cap carpeta d'arrencada. Vardel només torna fitxers a les carpetes "
            "d'arrencada.");
    }
    if (auto motiu = motiu_startup_enllac(o->carpeta)) return motiu;
    if (usuari && !es_usuari_actual_arrencada(b.user)) {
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

// Whether something is at a path, read without following it. Dubte when it cannot be told
// (no rights, a failing disk): nothing is decided on that.
enum class Presencia : std::uint8_t { Hi, No, Dubte };

Presencia presencia(const QString& ruta) {
    if (plataforma::Unitats::actual().info_fitxer(u8(ruta))) return Presencia::Hi;
    plataforma::FitxerLectura f;
    return f.obrir(u8(ruta)) == plataforma::EstatObertura::NoExisteix ? Presencia::No : Presencia::Dubte;
}

// A regular file itself, not a link: the only kind whose bytes prove anything.
bool fitxer_normal(const QString& ruta) {
    const auto info = plataforma::Unitats::actual().info_fitxer(u8(ruta));
    return info && !info->es_carpeta && !info->es_enllac && !info->es_enllac_simbolic && !info->es_especial;
}

// True when every byte of `part` is the start of `sencer` (and, with `igual`, nothing follows);
// false too when either cannot be read to its end.
bool comenca_igual(const QString& part, const QString& sencer, bool igual) {
    if (!fitxer_normal(part) || !fitxer_normal(sencer)) return false;
    plataforma::FitxerLectura a;
    plataforma::FitxerLectura b;
    if (a.obrir(u8(part)) != plataforma::EstatObertura::Obert ||
        b.obrir(u8(sencer)) != plataforma::EstatObertura::Obert)
        return false;
    std::vector<char> x(64 * 1024);
    std::vector<char> y(x.size());
    for (;;) {
        const long long n = a.llegir(x.data(), x.size());
        if (n < 0) return false;
        if (n == 0) break;
        for (long long fet = 0; fet < n;) {
            const long long m = b.llegir(y.data() + fet, static_cast<std::size_t>(n - fet));
            if (m <= 0) return false;
            fet += m;
        }
        if (std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) != 0) return false;
    }
    if (!igual) return true;
    char resta = 0;
    return b.llegir(&resta, 1) == 0;
}

// A name a move of a record writes into a folder, and the file it copies there: a partial
// copy of it that a killed move left is `<nom>.vardel-<pid>-<hex>.tmp` holding the start of
// `font`.
struct CopiaPossible {
    QString carpeta;
    QString nom;
    QString font;
};

void treure_copies_orfes(const std::vector<CopiaPossible>& copies) {
    std::map<QString, std::vector<const CopiaPossible*>> per_carpeta;
    for (const CopiaPossible& c : copies) per_carpeta[c.carpeta].push_back(&c);
    const std::int64_t ara = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    for (const auto& [carpeta, possibles] : per_carpeta) {
        const QDir dir(carpeta);
        for (const QString& nom : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString ruta = QDir::toNativeSeparators(dir.filePath(nom));
            std::optional<bool> orfe;
            for (const CopiaPossible* c : possibles) {
                const std::uint32_t pid = plataforma::pid_de_temporal(u8(nom), u8(c->nom));
                if (pid == 0) continue;
                if (!orfe) {
                    // The later of its times: a copy takes the original's times once complete,
                    // and its status change (elsewhere than Windows) is still its own.
                    const auto info = plataforma::Unitats::actual().info_fitxer(u8(ruta));
                    const auto escrit =
                        info ? static_cast<std::int64_t>(std::max(info->modificacio, info->canvi) * 1000.0)
                             : std::int64_t{0};
                    orfe = info && plataforma::temporal_orfe(u8(nom), pid, escrit, ara);
                }
                if (!*orfe) break;
                // What goes is the file whose bytes were compared, in the folder its path names
                // now: never through a folder swapped for a link since.
                const auto abans = plataforma::Unitats::actual().info_fitxer(u8(ruta));
                if (abans && comenca_igual(ruta, c->font, false)) {
                    plataforma::ActesFitxers::actual().esborrar_fitxer(u8(ruta),
                                                                       {abans->dispositiu, abans->identitat});
                    break;
                }
            }
        }
    }
}

// Our copy of a file that is also in its Startup folder, renamed aside in our own folder under
// a name no record gives (`<id>.duplicat<ext>`, then `<id>.duplicat-2<ext>`...). False when it
// could not be.
bool apartar_duplicat(const RutaResolta& apartat, const QString& id) {
    // What is renamed is the file found here now, by a chain no link can turn elsewhere.
    const auto info = plataforma::Unitats::actual().info_fitxer(u8(apartat.ruta));
    if (!info) return false;
    const plataforma::IdentitatObjecte comprovada{info->dispositiu, info->identitat};
    const QString ext = extensio(apartat.nom);
    for (int n = 1; n < 1000; ++n) {
        const QString nom =
            id + (n == 1 ? QStringLiteral(".duplicat") : QStringLiteral(".duplicat-%1").arg(n)) + ext;
        bool existeix = false;
        if (!plataforma::ActesFitxers::actual().reanomenar(u8(apartat.ruta), u8(nom), comprovada, existeix))
            return true;
        if (!existeix) return false;
    }
    return false;
}

enum class Desenllac : std::uint8_t { Igual, Canviat, Treure };

// Matches one record with where its file is.
// The copy's SHA-256 and identity, taken where only administrators write; false when they
// cannot be read.
bool segellar(BackupArrencada& b) {
    try {
        const auto info = plataforma::Unitats::actual().info_fitxer(u8(b.disabled_path));
        if (!info || !fitxer_normal(b.disabled_path)) return false;
        const std::optional<QString> hash = sha256_fitxer(b.disabled_path);
        if (!hash) return false;
        b.sha256 = *hash;
        b.identitat = QStringLiteral("%1:%2").arg(info->dispositiu).arg(info->identitat);
        return true;
    } catch (...) {
        return false;
    }
}

QString text_segell_trencat(const BackupArrencada& b) {
    return QStringLiteral(
               "La còpia apartada (%1) no és el fitxer que Vardel va desactivar: és un altre fitxer o ha "
               "canviat. Vardel no la tornarà a l'arrencada de tots els usuaris.")
        .arg(QDir::toNativeSeparators(b.disabled_path));
}

// Why the copy is not the file that was set aside: another file, or other bytes.
std::optional<QString> motiu_segell(const BackupArrencada& b) {
    BackupArrencada ara = b;
    if (b.sha256.isEmpty() || b.identitat.isEmpty() || !segellar(ara) || ara.identitat != b.identitat ||
        ara.sha256 != b.sha256) {
        return text_segell_trencat(b);
    }
    return std::nullopt;
}

// The same judgement for the move: the copy's identity and SHA-256 as the record keeps them,
// read on the handle that moves it.
plataforma::SegellMoviment segell_moviment(const BackupArrencada& b) {
    plataforma::SegellMoviment segell;
    const QStringList parts = b.identitat.split(u':');
    bool ok_volum = false;
    bool ok_fitxer = false;
    if (parts.size() == 2) {
        segell.volum = parts[0].toULongLong(&ok_volum);
        segell.fitxer = parts[1].toULongLong(&ok_fitxer);
    }
    const QString text = text_segell_trencat(b);
    const QString sha256 = b.sha256;
    const bool llegible = ok_volum && ok_fitxer && !sha256.isEmpty();
    segell.contingut = [text, sha256, llegible](const std::function<long long(char*, std::size_t)>& llegir) {
        try {
            if (llegible && sha256_lectura(llegir) == sha256) return std::string();
        } catch (...) {
        }
        return u8(text);
    };
    return segell;
}

Desenllac reconciliar_registre(const Magatzem& m, BackupArrencada& b) {
    // Only ever in the store's turn, which every move holds from its record to its outcome: a
    // move still pending is no other copy's in progress, whoever wrote it and whether that
    // process still runs.
    if (b.kind != KIND_FITXER || (!b.active && !b.pendent)) return Desenllac::Igual;
    RutaResolta apartat;
    RutaResolta original;
    if (motiu_rebuig(m, b, apartat, original)) return Desenllac::Igual;
    const Presencia a_lloc = presencia(original.ruta);
    const Presencia a_part = presencia(apartat.ruta);
    if (a_lloc == Presencia::Dubte || a_part == Presencia::Dubte) return Desenllac::Igual;

    if (b.pendent && b.pendent->accio == MOVIMENT_DESACTIVAR) {
        if (a_lloc == Presencia::Hi && a_part == Presencia::Hi &&
            !comenca_igual(apartat.ruta, original.ruta, true)) {
            // Ours is the file that was disabled, whole (a move names it only once complete);
            // the one in the Startup folder was made anew since, by its own program.
            b.active = true;
            b.pendent.reset();
            if (m.maquina) segellar(b);
            return Desenllac::Canviat;
        }
        if (a_lloc == Presencia::Hi) {
            // The entry never left its Startup folder, or its copy arrived and the original
            // stayed: it is where it was, and the disable did not happen.
            if (a_part == Presencia::Hi && !apartar_duplicat(apartat, b.id)) return Desenllac::Igual;
            return Desenllac::Treure;
        }
        if (a_part == Presencia::No) return Desenllac::Treure;
        b.active = true;
        b.pendent.reset();
        if (m.maquina) segellar(b);
        return Desenllac::Canviat;
    }

    // A restore in flight, or an active record: back in its place (also from a restore of an
    // older version, killed before its record was written) when the Startup folder holds it
    // and our copy is gone or the same bytes. A different file there is someone else's.
    if (a_lloc == Presencia::Hi &&
        (a_part == Presencia::No || comenca_igual(apartat.ruta, original.ruta, true))) {
        if (a_part == Presencia::Hi && !apartar_duplicat(apartat, b.id)) return Desenllac::Igual;
        b.active = false;
        b.restored_at = ara_text();
        b.pendent.reset();
        return Desenllac::Canviat;
    }
    if (!b.pendent) return Desenllac::Igual;
    b.pendent.reset();
    return Desenllac::Canviat;
}

// Completes or undoes, from what the disk holds, every move of the list that a kill left
// unfinished, and removes the partial copies of dead writers. True when the list changed.
bool reconciliar_llista(const Magatzem& m, std::vector<BackupArrencada>& llista) {
    std::vector<CopiaPossible> copies;
    for (const BackupArrencada& b : llista) {
        if (b.kind != KIND_FITXER) continue;
        RutaResolta apartat;
        RutaResolta original;
        if (motiu_rebuig(m, b, apartat, original)) continue;
        copies.push_back({original.carpeta, original.nom, apartat.ruta});
        copies.push_back({apartat.carpeta, apartat.nom, original.ruta});
    }
    treure_copies_orfes(copies);
    bool canviat = false;
    for (auto it = llista.begin(); it != llista.end();) {
        const Desenllac d = reconciliar_registre(m, *it);
        canviat = canviat || d != Desenllac::Igual;
        it = d == Desenllac::Treure ? llista.erase(it) : it + 1;
    }
    return canviat;
}

bool desar_sense_llancar(const Magatzem& m, const std::vector<BackupArrencada>& llista,
                         QString* error = nullptr) {
    try {
        guardar(m.fitxer, llista);
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) *error = qs(e.what());
    } catch (...) {
        if (error != nullptr) *error = QStringLiteral("Error desconegut");
    }
    return false;
}

// The list, reconciled and saved when that changed it. A save that fails is tried again by
// the next load; what is returned is the reconciled list all the same.
CarregaBackupArrencada carregar_reconciliat(const Magatzem& m) {
    CarregaBackupArrencada c = carregar(m.fitxer);
    if (!c.malmes && !c.illegible && reconciliar_llista(m, c.registres)) desar_sense_llancar(m, c.registres);
    for (BackupArrencada& b : c.registres) b.de_maquina = m.maquina;
    return c;
}

// The list as the disk holds it after a move, for its record to be finished on; `abans` when
// the file cannot be read any more (in the store's turn nobody else has written it since).
std::vector<BackupArrencada> recarregar(const Magatzem& m, const std::vector<BackupArrencada>& abans) {
    CarregaBackupArrencada c = carregar(m.fitxer);
    return c.malmes || c.illegible ? abans : std::move(c.registres);
}

// What a disable or a restore says when the backup file cannot be read now: nothing is done.
QString text_backup_illegible(const Magatzem& m, const QString& motiu, const QString& que_no_es_fa) {
    const QString& ruta = m.fitxer;
    return QStringLiteral(
               "No s'ha pogut llegir el fitxer de còpies de seguretat (%1):\n%2\nVardel no el reemplaçarà "
               "mentre no es pugui llegir. %3 Torna-ho a provar d'aquí a una estona.")
        .arg(motiu, ruta, que_no_es_fa);
}

// ---- Disabling -------------------------------------------------------------------------

// Saves a move's outcome on the list as the disk holds it now: `fet` marks the record done when
// the move went through; after a failed one the list is reconciled with wherever the move left
// the file (no record when it stayed). False, with the reason, when it could not be saved.
bool anotar_moviment(const Magatzem& m, const std::vector<BackupArrencada>& abans, const std::string& error,
                     QString& error_desat, const std::function<void(std::vector<BackupArrencada>&)>& fet) {
    std::vector<BackupArrencada> ara = recarregar(m, abans);
    if (error.empty()) {
        fet(ara);
    } else {
        reconciliar_llista(m, ara);
    }
    return desar_sense_llancar(m, ara, &error_desat);
}

ResultatDesactivacio desactivar(const Magatzem& m, const EntradaArrencada& entrada) {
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
    if (const auto motiu = motiu_startup_enllac(carpeta_de_origen(origen))) {
        r.missatge = QStringLiteral("%1 L'entrada no s'ha desactivat.").arg(*motiu);
        return r;
    }

    CarregaBackupArrencada carrega = carregar_reconciliat(m);
    if (carrega.illegible) {
        r.missatge = text_backup_illegible(
            m, *carrega.illegible,
            QStringLiteral("L'entrada no s'ha desactivat i continua a %1.").arg(*fitxer));
        return r;
    }
    if (carrega.malmes) {
        const std::optional<QString> apartat = apartar_fitxer_malmes(m.fitxer);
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
    registre.name = entrada.name;
    registre.command = entrada.command;
    registre.location = entrada.location;
    registre.user = entrada.user;
    registre.type = c.tipus;
    registre.criterion = c.criteri;
    registre.origin = origen;
    registre.kind = KIND_FITXER;
    registre.original_path = *fitxer;
    registre.disabled_path = QDir::toNativeSeparators(
        QDir(m.carpeta).filePath(registre.id + extensio(QFileInfo(*fitxer).fileName())));
    // Not active until the file has moved; the record of the move comes first, so that a kill
    // at any moment leaves a record the next load matches with where the file is.
    registre.active = false;
    registre.pendent = MovimentPendent{MOVIMENT_DESACTIVAR, plataforma::pid_propi(), ara_del_sistema_text()};

    std::vector<BackupArrencada> llista = std::move(carrega.registres);
    llista.push_back(registre);
    if (QString error; !desar_sense_llancar(m, llista, &error)) {
        r.missatge = QStringLiteral(
                         "No s'ha pogut guardar la còpia de seguretat (%1). L'entrada no s'ha desactivat i "
                         "continua a %2.")
                         .arg(error, *fitxer);
        return r;
    }
    // The move never leaves a partial file under its final name, and moves back what was
    // not the file it checked. The Startup folder it leaves is the one its path names, not a
    // junction put in its place since the check above; so is our own folder when elevated.
    const std::string error = plataforma::MovimentFitxers::actual().moure(
        u8(*fitxer), u8(registre.disabled_path),
        {.origen = true,
         .desti = plataforma::copia_elevada(),
         // A rename keeps the owner and list the file had: what enters the administrators'
         // folder becomes theirs at once, so that no file a user owned lets them change it there.
         .proteccio = m.maquina ? plataforma::ProteccioArribada::Administradors
                                : plataforma::ProteccioArribada::Igual});
    registre.active = true;
    registre.pendent.reset();
    // Of an all-users entry, what the restore will check the copy against.
    if (error.empty() && m.maquina) segellar(registre);
    QString error_desat;
    const bool desat = anotar_moviment(m, llista, error, error_desat, [&](std::vector<BackupArrencada>& ara) {
        const auto propi = std::find_if(ara.begin(), ara.end(),
                                        [&](const BackupArrencada& b) { return b.id == registre.id; });
        if (propi == ara.end()) {
            ara.push_back(registre);
        } else {
            propi->active = true;
            propi->pendent.reset();
            propi->sha256 = registre.sha256;
            propi->identitat = registre.identitat;
        }
    });
    if (!error.empty()) {
        r.missatge = qs(error);
        return r;
    }
    r.ok = true;
    r.missatge = QStringLiteral("Entrada de carpeta d'arrencada desactivada i guardada.");
    r.registre = registre;
    if (!desat) {
        const QString nota = QStringLiteral(
                                 "La còpia de seguretat està guardada, però no s'ha pogut anotar que "
                                 "el fitxer ja s'ha mogut (%1). Vardel ho anotarà la pròxima vegada que "
                                 "llegeixi les còpies.")
                                 .arg(error_desat);
        r.avis = r.avis.isEmpty() ? nota : r.avis + QStringLiteral("\n\n") + nota;
    }
    return r;
}

ResultatRestauracio restaurar(const Magatzem& m, const QString& id) {
    ResultatRestauracio r;
    CarregaBackupArrencada carrega = carregar_reconciliat(m);
    if (carrega.illegible) {
        r.missatge =
            text_backup_illegible(m, *carrega.illegible, QStringLiteral("L'entrada continua desactivada."));
        return r;
    }
    std::vector<BackupArrencada> llista = std::move(carrega.registres);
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
    if (const auto motiu = motiu_rebuig(m, *it, desactivada, original)) {
        r.missatge = *motiu;
        return r;
    }
    // No other copy is moving it: every move holds the turn this restore holds. A move a kill
    // left unfinished stays pending after the load above only when where its file is could not
    // be told; nothing is moved on a guess.
    if (it->pendent) {
        for (const QString& ruta : {original.ruta, desactivada.ruta}) {
            if (presencia(ruta) != Presencia::Dubte) continue;
            r.missatge =
                QStringLiteral(
                    "Una operació anterior de Vardel amb aquesta entrada no va acabar, i ara no es pot "
                    "comprovar si el fitxer és a %1. L'entrada continua desactivada. Torna-ho a provar "
                    "quan es pugui llegir aquesta ubicació.")
                    .arg(QDir::toNativeSeparators(ruta));
            return r;
        }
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
    // Nobody but administrators can have written there, and this is still the file set aside.
    if (m.maquina) {
        if (const auto motiu = motiu_segell(*it)) {
            r.missatge = *motiu;
            return r;
        }
    }
    if (const auto motiu = crear_carpeta_sense_enllacos(original.carpeta)) {
        r.missatge = *motiu;
        return r;
    }
    // The record of the move first, as for disabling.
    it->pendent = MovimentPendent{MOVIMENT_RESTAURAR, plataforma::pid_propi(), ara_del_sistema_text()};
    if (QString error; !desar_sense_llancar(m, llista, &error)) {
        r.missatge =
            QStringLiteral(
                "No s'ha pogut anotar la restauració al fitxer de còpies de seguretat (%1). L'entrada "
                "continua desactivada.")
                .arg(error);
        return r;
    }
    // The move checks again what it moves: a link swapped in after the check above is refused
    // or taken back, never left in the Startup folder; and the Startup folder it goes into is
    // opened without following links and checked once open, the file renamed into that very
    // folder, so that a junction put in its place meanwhile takes nothing anywhere else.
    // The copy's seal is judged again on the handle the move holds, so the check above and the
    // move cannot meet two files.
    std::optional<plataforma::SegellMoviment> segell;
    if (m.maquina) segell = segell_moviment(*it);
    const std::string error = plataforma::MovimentFitxers::actual().moure(
        u8(desactivada.ruta), u8(original.ruta),
        {.origen = plataforma::copia_elevada(),
         .desti = true,
         // Back with what the all-users folder gives its files, not the administrators' folder's list.
         .proteccio =
             m.maquina ? plataforma::ProteccioArribada::Heretada : plataforma::ProteccioArribada::Igual},
        segell ? &*segell : nullptr);
    QString error_desat;
    const bool desat = anotar_moviment(m, llista, error, error_desat, [&](std::vector<BackupArrencada>& ara) {
        // The first record with this id, as the disable wrote only one.
        for (BackupArrencada& b : ara) {
            if (b.id == id) {
                b.active = false;
                b.restored_at = ara_text();
                b.pendent.reset();
                break;
            }
        }
    });
    if (!error.empty()) {
        r.missatge = qs(error);
        return r;
    }
    if (!desat) {
        r.missatge = QStringLiteral(
                         "L'entrada ja és al seu lloc, però no s'ha pogut anotar al fitxer de còpies de "
                         "seguretat: %1")
                         .arg(error_desat);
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

// Several startup windows, and several running copies of the program, may change the backup
// file: each change, from its first load to its last save and the move between, is one turn
// of the store.

ResultatDesactivacio desactivar_entrada_arrencada(const EntradaArrencada& entrada) {
    try {
        // An all-users entry's record and copy go where only administrators write.
        const bool maquina = origen_arrencada(entrada) == ORIGEN_COMMON_STARTUP;
        if (maquina && !plataforma::copia_elevada()) {
            ResultatDesactivacio r;
            r.missatge = QStringLiteral(
                "Aquesta entrada és de tots els usuaris de l'ordinador. Només es pot desactivar amb Vardel "
                "obert "
                "com a administrador, perquè la seva còpia s'ha de guardar on només poden escriure els "
                "administradors.");
            return r;
        }
        QString recuperada;
        const Magatzem m = maquina ? *magatzem_maquina(true, &recuperada) : magatzem_usuari();
        const TornMagatzem torn(m.fitxer);
        ResultatDesactivacio r;
        if (!torn.obtingut()) {
            r.missatge = *torn.refus();
        } else {
            r = desactivar(m, entrada);
        }
        if (!recuperada.isEmpty())
            r.avis = r.avis.isEmpty() ? recuperada : recuperada + QStringLiteral("\n\n") + r.avis;
        return r;
    } catch (...) {
        ResultatDesactivacio r;
        r.missatge = text_error_actual();
        return r;
    }
}

namespace {

bool te_registre_actiu(const CarregaBackupArrencada& c, const QString& id) {
    return std::any_of(c.registres.begin(), c.registres.end(),
                       [&](const BackupArrencada& b) { return b.id == id && b.active; });
}

}  // namespace

ResultatRestauracio restaurar_entrada_arrencada(const QString& id) {
    try {
        // Elevated, the administrators' store first: a record of the user's with the same id
        // never stands in for it.
        std::optional<QString> error_maquina;
        if (plataforma::copia_elevada()) {
            std::optional<Magatzem> m;
            try {
                m = magatzem_maquina(false);
            } catch (...) {
                error_maquina = text_error_actual();
            }
            if (m) {
                const TornMagatzem torn(m->fitxer);
                if (!torn.obtingut()) return {false, *torn.refus()};
                // A store that cannot be read now may hold the record: its restore says why.
                const CarregaBackupArrencada c = carregar(m->fitxer);
                if (c.illegible || te_registre_actiu(c, id)) return restaurar(*m, id);
            }
        }
        const Magatzem m = magatzem_usuari();
        const TornMagatzem torn(m.fitxer);
        if (!torn.obtingut()) return {false, *torn.refus()};
        ResultatRestauracio r = restaurar(m, id);
        if (!r.ok && error_maquina && !te_registre_actiu(carregar(m.fitxer), id)) r.missatge = *error_maquina;
        return r;
    } catch (...) {
        return {false, text_error_actual()};
    }
}

std::optional<QString> motiu_no_restaurable_arrencada(const BackupArrencada& registre) {
    try {
        if (registre.de_maquina || !de_tots_els_usuaris(registre)) return std::nullopt;
        return text_maquina_al_magatzem_usuari(registre);
    } catch (...) {
        return std::nullopt;
    }
}

CarregaBackupArrencada reconciliar_backup_arrencada() {
    CarregaBackupArrencada c;
    try {
        // Without the turn the list is read as it is, and nothing is settled.
        const Magatzem m = magatzem_usuari();
        const TornMagatzem torn(m.fitxer);
        c = torn.obtingut() ? carregar_reconciliat(m) : carregar(m.fitxer);
    } catch (...) {
        c = carregar_backup_arrencada_detall();
    }
    if (!plataforma::copia_elevada()) return c;
    try {
        const std::optional<Magatzem> m = magatzem_maquina(false);
        if (!m) return c;
        const TornMagatzem torn(m->fitxer);
        CarregaBackupArrencada maquina = torn.obtingut() ? carregar_reconciliat(*m) : carregar(m->fitxer);
        for (BackupArrencada& b : maquina.registres) {
            b.de_maquina = true;
            c.registres.push_back(std::move(b));
        }
        if (maquina.illegible) {
            c.avis = text_backup_illegible(*m, *maquina.illegible,
                                           QStringLiteral("Les entrades de tots els usuaris no es mostren."));
        } else if (maquina.malmes) {
            c.avis =
                QStringLiteral(
                    "El fitxer de còpies de les entrades de tots els usuaris (%1) no es pot llegir; no se'n "
                    "mostra cap.")
                    .arg(m->fitxer);
        }
    } catch (...) {
        c.avis = text_error_actual();
    }
    return c;
}

}  // namespace vardel
