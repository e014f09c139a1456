#include "health/actualitzacions.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>

#include "comu/format.h"
#include "comu/hash_fitxer.h"
#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "comu/reinici_pendent.h"
#include "comu/rellotge.h"
#include "comu/rutes_windows.h"
#include "comu/text.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/unitats.h"

namespace vardel {

const TaulaCodis WUA_RESULT_TEXT = {
    {0, u"No iniciada"},         {1, u"En curs"}, {2, u"Correcta"},
    {3, u"Correcta amb errors"}, {4, u"Fallada"}, {5, u"Cancel·lada"},
};

const TaulaCodis WUA_OPERATION_TEXT = {
    {1, u"Instal·lació"},
    {2, u"Desinstal·lació"},
};

namespace {

void avisar(const ProgresInvestigacio& progres, const QString& text) {
    if (!progres) return;
    try {
        progres(text);
    } catch (...) {
        // The progress function's own failure must not end the investigation.
    }
}

bool demanat(const std::function<bool()>& aturat) {
    return aturat && aturat();
}

// One CSV line as tasklist prints it: fields in double quotes, a doubled quote inside.
QStringList camps_csv(const QString& linia) {
    QStringList camps;
    QString actual;
    bool dins = false;
    for (qsizetype i = 0; i < linia.size(); ++i) {
        const QChar c = linia[i];
        if (dins) {
            if (c == u'"') {
                if (i + 1 < linia.size() && linia[i + 1] == u'"') {
                    actual += u'"';
                    ++i;
                } else {
                    dins = false;
                }
            } else {
                actual += c;
            }
        } else if (c == u'"') {
            dins = true;
        } else if (c == u',') {
            camps << actual;
            actual.clear();
        } else {
            actual += c;
        }
    }
    camps << actual;
    return camps;
}

QString ultim_component(const QString& ruta) {
    QString r = ruta;
    r.replace(u'/', u'\\');
    return r.mid(r.lastIndexOf(u'\\') + 1);
}

}  // namespace

// ---- Texts, criterion, summary --------------------------------------------------------

QString _wua_result_text(const QString& codi) {
    return text_codi_llegit(WUA_RESULT_TEXT, codi, u"Resultat %1");
}
QString _wua_result_text(long long codi) {
    return _wua_result_text(QString::number(codi));
}
QString _wua_operation_text(const QString& codi) {
    return text_codi_llegit(WUA_OPERATION_TEXT, codi, u"Operació %1");
}
QString _wua_operation_text(long long codi) {
    return _wua_operation_text(QString::number(codi));
}

QString _hresult_hex(const std::optional<long long>& valor) {
    if (!valor) return QStringLiteral("—");
    const auto baix = static_cast<std::uint32_t>(static_cast<unsigned long long>(*valor) & 0xFFFFFFFFULL);
    return QStringLiteral("0x") + QStringLiteral("%1").arg(baix, 8, 16, QLatin1Char('0')).toUpper();
}

QString _hresult_hex(const QString& valor) {
    const QString net = valor.trimmed();
    if (net.isEmpty()) return QStringLiteral("—");
    bool ok = false;
    const long long n = net.toLongLong(&ok);
    if (!ok) return valor;
    return _hresult_hex(std::optional<long long>(n));
}

QString criteri_actualitzacio_vardel(const EntradaHistorialActualitzacio& entrada) {
    switch (entrada.result_code) {
        case 2:
            return QStringLiteral("BÉ");
        case 3:
        case 0:
        case 1:
            return QStringLiteral("VIGILAR");
        case 4:
            return QStringLiteral("REVISAR");
        case 5:
            return QStringLiteral("BAIXA PRIORITAT");
        default:
            return QStringLiteral("INFO INCOMPLETA");
    }
}

ResumActualitzacions resum_actualitzacions_vardel(
    const std::vector<EntradaHistorialActualitzacio>* entrades) {
    ResumActualitzacions r;
    if (entrades == nullptr) return r;
    for (const EntradaHistorialActualitzacio& e : *entrades) {
        ++r.total;
        switch (e.result_code) {
            case 2:
                ++r.success;
                break;
            case 0:
            case 1:
            case 3:
                ++r.warnings;
                break;
            case 4:
                ++r.failed;
                break;
            case 5:
                ++r.aborted;
                break;
            default:
                break;
        }
    }
    return r;
}

// ---- History --------------------------------------------------------------------------

int _limit_historial(long long limit) {
    return static_cast<int>(std::clamp(limit, 1LL, 1000LL));
}

int _limit_historial(const QString& limit) {
    bool ok = false;
    const long long n = limit.trimmed().toLongLong(&ok);
    return ok ? _limit_historial(n) : 300;
}

QString _script_historial_windows_update(int limit) {
    // The history interface gives UTC times without saying so: they leave marked as UTC.
    // Only the history is asked for; nothing searches, downloads or installs.
    return QStringLiteral(R"PS($ErrorActionPreference='Stop'
try {
  $s=New-Object -ComObject Microsoft.Update.Session
  $q=$s.CreateUpdateSearcher()
  $total=[int]$q.GetTotalHistoryCount()
  $n=[Math]::Min($total,%1)
  $e=@()
  if($n -gt 0){
    $e=@(foreach($h in $q.QueryHistory(0,$n)){
      $d=''
      if($h.Date -and ([datetime]$h.Date).Year -gt 1601){ $d=([DateTime]::SpecifyKind([datetime]$h.Date,[DateTimeKind]::Utc)).ToString('o') }
      $id=''; $rev=$null
      try { $id=[string]$h.UpdateIdentity.UpdateID; $rev=[int64]$h.UpdateIdentity.RevisionNumber } catch { $id=''; $rev=$null }
      [pscustomobject]@{Date=$d;Title=[string]$h.Title;Description=[string]$h.Description;ResultCode=[int64]$h.ResultCode;HResult=[int64]$h.HResult;Operation=[int64]$h.Operation;ClientApplicationID=[string]$h.ClientApplicationID;SupportUrl=[string]$h.SupportUrl;UpdateID=$id;Revision=$rev}
    })
  }
  [pscustomobject]@{TotalHistoryCount=$total;ReturnedCount=$e.Count;Entries=$e} | ConvertTo-Json -Depth 5 -Compress
} catch {
  [Console]::Error.WriteLine(('Windows Update no ha pogut donar l''historial: {0} (0x{1:X8})' -f $_.Exception.Message.Trim(),$_.Exception.HResult))
  exit 1
})PS")
        .arg(limit);
}

ParellLectura<std::vector<EntradaHistorialActualitzacio>> llegir_historial_windows_update(long long limit) {
    ParellLectura<std::vector<EntradaHistorialActualitzacio>> r;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.error = NOMES_WINDOWS;
            return r;
        }
        // The script prints its object, or fails saying why on its standard error: nothing
        // back means the history was never read.
        const RespostaPowerShell p = executar_powershell_json(
            _script_historial_windows_update(_limit_historial(limit)), 45,
            sempre_objecte(regles_ps_propies(
                QStringLiteral("Windows ha trigat massa a llegir l'historial d'actualitzacions."),
                QStringLiteral("No s'ha pogut interpretar l'historial de Windows Update: "))));
        if (p.error) {
            r.error = p.error;
            return r;
        }
        const std::optional<json>& valor = p.valor;
        const FilesAmbError sobre = files_amb_error(valor, "Entries");
        if (!sobre.files) {
            r.error = QStringLiteral("Windows Update ha retornat un format inesperat.");
            return r;
        }
        const long long total = enter_json(*valor, "TotalHistoryCount").value_or(0);
        for (const json& e : *sobre.files) {
            if (!e.is_object()) continue;
            EntradaHistorialActualitzacio h;
            h.date_raw = text_json(e, "Date").trimmed();
            h.date = _parse_iso_datetime(h.date_raw);
            h.title = text_json(e, "Title").trimmed();
            h.description = text_json(e, "Description").trimmed();
            h.result_code = enter_json(e, "ResultCode").value_or(0);
            h.hresult = enter_json(e, "HResult");
            h.operation = enter_json(e, "Operation").value_or(0);
            h.client = text_json(e, "ClientApplicationID").trimmed();
            h.support_url = text_json(e, "SupportUrl").trimmed();
            h.update_id = text_json(e, "UpdateID").trimmed();
            h.revision = enter_json(e, "Revision");
            h.history_total = total;
            h.result_text = _wua_result_text(h.result_code);
            h.operation_text = _wua_operation_text(h.operation);
            h.criterion = criteri_actualitzacio_vardel(h);
            r.dades.push_back(std::move(h));
        }
    } catch (const std::exception& e) {
        r.dades.clear();
        r.error = qs(e.what());
    }
    return r;
}

// ---- Pending-file investigation -------------------------------------------------------

QString _token_servei_des_de_fitxer(const QString& ruta) {
    QString t = ultim_component(ruta).toLower();
    static const QRegularExpression extensio(QStringLiteral(R"(\.(dll|exe|sys|ocx)(\.\d+)?$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression digits(QStringLiteral(R"([_.\-]?\d.*$)"));
    static const QRegularExpression altres(QStringLiteral("[^a-z0-9]"));
    t.remove(extensio);
    t.remove(digits);
    t.remove(altres);
    for (const QString& fi : {QStringLiteral("proxy"), QStringLiteral("helper"), QStringLiteral("host"),
                              QStringLiteral("client")}) {
        if (t.endsWith(fi)) {
            if (t.size() > fi.size() + 5) t.chop(fi.size());
            break;
        }
    }
    return t.size() >= 6 ? t : QString();
}

std::optional<QString> _motiu_no_obrir_fitxer_pendent(const QString& ruta) {
    const QString xarxa = QStringLiteral(
        "La ruta és d'una carpeta compartida o d'un altre equip; Vardel no l'obre per no connectar-se a cap "
        "altra màquina.");
    QString r = ruta;
    r.replace(u'/', u'\\');
    if (r.startsWith(QStringLiteral("\\\\.\\")))
        return QStringLiteral("La ruta és d'un dispositiu de Windows, no d'un fitxer; Vardel no l'obre.");
    const QString unitat = part_unitat_windows(r);
    if (r.startsWith(QStringLiteral("\\\\")) && unitat.size() != 2) return xarxa;
    if (unitat.startsWith(u'\\')) return xarxa;
    std::string arrel;
    if (unitat.size() == 2) {
        if (!es_ruta_absoluta_windows(r))
            return QStringLiteral("La ruta no és absoluta; Vardel no sap quin fitxer és.");
        arrel = u8(unitat + u'\\');
#ifndef Q_OS_WIN
    } else if (QDir::isAbsolutePath(ruta)) {
        // Not a Windows path: a file of this host's own (the same checks run here).
        arrel = u8(ruta);
#endif
    } else {
        return QStringLiteral("La ruta no és d'una unitat local; Vardel no l'obre.");
    }
    switch (plataforma::Unitats::actual().tipus(arrel)) {
        case plataforma::TipusUnitat::Fixa:
            return std::nullopt;
        case plataforma::TipusUnitat::Remota:
            return QStringLiteral(
                "La ruta és d'una unitat de xarxa; Vardel no l'obre per no connectar-se a cap "
                "altra màquina.");
        case plataforma::TipusUnitat::Extraible:
        case plataforma::TipusUnitat::CdRom:
            return QStringLiteral("La ruta és d'una unitat extraïble; Vardel no l'obre.");
        default:
            return QStringLiteral("La ruta no és d'un disc local fix; Vardel no l'obre.");
    }
}

namespace {

const QString SCRIPT_METADADES = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$p=$env:VARDEL_PENDING_FILE
$t=$env:VARDEL_SERVICE_TOKEN
$o=[ordered]@{Company='';Product='';Description='';FileVersion='';ProductVersion='';OriginalFilename='';SignatureStatus='';Signer='';Services=@();ServiceError=''}
if($p -and (Test-Path -LiteralPath $p -PathType Leaf)){
  $v=(Get-Item -LiteralPath $p -Force).VersionInfo
  if($v){ $o.Company=[string]$v.CompanyName; $o.Product=[string]$v.ProductName; $o.Description=[string]$v.FileDescription; $o.FileVersion=[string]$v.FileVersion; $o.ProductVersion=[string]$v.ProductVersion; $o.OriginalFilename=[string]$v.OriginalFilename }
  $g=Get-AuthenticodeSignature -LiteralPath $p
  if($g){ $o.SignatureStatus=[string]$g.Status; if($g.SignerCertificate){ $o.Signer=[string]$g.SignerCertificate.Subject } }
}
if($t){
  $tl=$t.ToLowerInvariant()
  try {
    $o.Services=@(Get-CimInstance -ClassName Win32_Service -ErrorAction Stop | Where-Object { ((([string]$_.Name)+' '+([string]$_.DisplayName)+' '+([string]$_.PathName)).ToLowerInvariant()).Contains($tl) } | ForEach-Object { [pscustomobject]@{Name=[string]$_.Name;DisplayName=[string]$_.DisplayName;State=[string]$_.State;StartMode=[string]$_.StartMode;PathName=[string]$_.PathName;ProcessId=[int64]$_.ProcessId} })
  } catch { $o.ServiceError=[string]$_.Exception.Message }
}
[pscustomobject]$o | ConvertTo-Json -Depth 5 -Compress)PS");

}  // namespace

MetadadesFitxer _powershell_metadades_fitxer(const QString& ruta, const QString& token) {
    MetadadesFitxer m;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            m.error = QStringLiteral("Només disponible a Windows.");
            return m;
        }
        const EntornFill entorn = {{QStringLiteral("VARDEL_PENDING_FILE"), ruta},
                                   {QStringLiteral("VARDEL_SERVICE_TOKEN"), token}};
        // The script prints its object on every path: nothing back means nothing was read.
        const RespostaPowerShell p = executar_powershell_json(
            SCRIPT_METADADES, 20,
            sempre_objecte(regles_ps_propies(QStringLiteral("La consulta de metadades ha trigat massa."),
                                             QStringLiteral("No s'han pogut interpretar les metadades: "))),
            entorn);
        if (p.error) {
            m.error = *p.error;
            return m;
        }
        const std::optional<json>& valor = p.valor;
        const FilesAmbError serveis = files_amb_error(valor, "Services", "ServiceError");
        if (!serveis.files) {
            m.error = QStringLiteral("Windows ha retornat un format de metadades inesperat.");
            return m;
        }
        const json& o = *valor;
        m.company = text_json(o, "Company").trimmed();
        m.product = text_json(o, "Product").trimmed();
        m.description = text_json(o, "Description").trimmed();
        m.file_version = text_json(o, "FileVersion").trimmed();
        m.product_version = text_json(o, "ProductVersion").trimmed();
        m.original_filename = text_json(o, "OriginalFilename").trimmed();
        const QString signatura = text_json(o, "SignatureStatus").trimmed();
        m.signature_status = signatura.isEmpty() ? QStringLiteral("No disponible") : signatura;
        m.signer = text_json(o, "Signer").trimmed();
        for (const json& s : *serveis.files) {
            if (!s.is_object()) continue;
            ServeiRelacionat sr;
            sr.name = text_json(s, "Name").trimmed();
            sr.display_name = text_json(s, "DisplayName").trimmed();
            sr.state = text_json(s, "State").trimmed();
            sr.start_mode = text_json(s, "StartMode").trimmed();
            sr.path = text_json(s, "PathName").trimmed();
            sr.pid = enter_json(s, "ProcessId").value_or(0);
            m.services.push_back(std::move(sr));
        }
        if (!serveis.error.isEmpty()) m.error = QStringLiteral("Serveis: %1").arg(serveis.error);
    } catch (const std::exception& e) {
        m.error = qs(e.what());
    }
    return m;
}

std::pair<std::vector<ProcesAmbModul>, int> _processos_que_tenen_fitxer_carregat(const QString& ruta,
                                                                                 QString* motiu) {
    std::vector<ProcesAmbModul> processos;
    const auto fallada = [motiu](const QString& text) -> std::pair<std::vector<ProcesAmbModul>, int> {
        if (motiu) *motiu = text;
        return {{}, 1};
    };
    const QString modul = ultim_component(ruta).trimmed();
    // A name with wildcards names no file; tasklist would read it as a pattern.
    if (modul.isEmpty() || modul.contains(u'*') || modul.contains(u'?')) return {processos, 0};
    // tasklist would read a name that begins like an option as one of its own options.
    if (modul.startsWith(u'-'))
        return fallada(QStringLiteral("Vardel no pregunta a tasklist per %1: el nom comença com una opció de "
                                      "l'ordre i tasklist el llegiria com a tal.")
                           .arg(modul));
    try {
        if (!plataforma::Entorn::actual().es_windows()) return fallada(NOMES_WINDOWS);
        OrdreFill ordre;
        ordre.args = {QStringLiteral("tasklist.exe"), QStringLiteral("/M"),  modul,
                      QStringLiteral("/FO"),          QStringLiteral("CSV"), QStringLiteral("/NH")};
        ordre.timeout = 8;
        const ResultatFill r = executar_fill(ordre);
        if (auto error = error_no_acabat(r, QStringLiteral("tasklist ha trigat massa a respondre.")))
            return fallada(*error);
        // No process with the module is an answer with code 0 ("INFO: No tasks are running
        // which match the specified criteria."); any other code is tasklist failing.
        if (auto error = error_codi_no_zero_consola(r, u"tasklist.exe")) return fallada(*error);
        for (QString linia : r.sortida.split(u'\n')) {
            linia = linia.trimmed();
            if (linia.isEmpty()) continue;
            const QStringList camps = camps_csv(linia);
            if (camps.size() < 2) continue;
            const QString nom = camps[0].trimmed();
            bool ok = false;
            const long long pid = camps[1].trimmed().toLongLong(&ok);
            if (nom.isEmpty() || !ok || pid <= 0) continue;
            ProcesAmbModul p;
            p.pid = pid;
            p.name = nom;
            processos.push_back(std::move(p));
        }
        std::sort(processos.begin(), processos.end(), [](const ProcesAmbModul& a, const ProcesAmbModul& b) {
            const QString na = a.name.toLower();
            const QString nb = b.name.toLower();
            if (na != nb) return na < nb;
            return a.pid < b.pid;
        });
        return {processos, 0};
    } catch (const std::exception& e) {
        return fallada(qs(e.what()));
    }
}

InvestigacioFitxerPendent investigar_fitxer_pendent_vardel(const QString& ruta,
                                                           const ProgresInvestigacio& progres,
                                                           const std::function<bool()>& aturat) {
    InvestigacioFitxerPendent inv;
    inv.path = _netejar_ruta_pending_file(ruta).trimmed();
    if (inv.path.isEmpty() || inv.path == u"—") {
        inv.criterion = QStringLiteral("INFO INCOMPLETA");
        inv.summary = QStringLiteral("No hi ha una ruta de fitxer utilitzable.");
        return inv;
    }
    const auto acabar_aturada = [&inv] {
        inv.stopped = true;
        inv.criterion = QStringLiteral("INFO INCOMPLETA");
        inv.summary = QStringLiteral(
            "Investigació aturada abans d'acabar. El que es mostra és parcial; Vardel no ha canviat res.");
        return inv;
    };

    avisar(progres, QStringLiteral("1/4 · Comprovant si el fitxer existeix..."));
    try {
        if (const auto motiu = _motiu_no_obrir_fitxer_pendent(inv.path)) inv.not_opened = *motiu;
    } catch (...) {
        inv.not_opened = QStringLiteral("No s'ha pogut saber de quina unitat és la ruta; Vardel no l'obre.");
    }
    // A folder link in the middle of the path may lead elsewhere (on Windows to a share): the
    // place judged, and the one read, is where the path really ends.
    QString real;
    if (inv.not_opened.isEmpty()) {
        try {
            real = qs(plataforma::ruta_resolta(u8(inv.path)));
            if (real.isEmpty()) {
                inv.not_opened = QStringLiteral("No s'ha pogut saber on porta la ruta; Vardel no l'obre.");
            } else if (const auto motiu = _motiu_no_obrir_fitxer_pendent(real)) {
                inv.not_opened = *motiu;
            }
        } catch (...) {
            inv.not_opened = QStringLiteral("No s'ha pogut saber on porta la ruta; Vardel no l'obre.");
        }
    }
    std::optional<plataforma::InfoFitxer> info;
    if (inv.not_opened.isEmpty()) {
        try {
            info = plataforma::Unitats::actual().info_fitxer(u8(inv.path));
        } catch (...) {
            info.reset();
        }
        if (info && info->es_enllac) {
            inv.not_opened =
                QStringLiteral("La ruta és un enllaç o un punt de reparació; Vardel no el segueix.");
            info.reset();
        } else if (info && !info->es_carpeta && (info->atributs & 0x501000u) != 0) {
            inv.not_opened = QStringLiteral(
                "El fitxer no es guarda del tot en aquest PC (núvol o fora de línia); Vardel no el "
                "descarrega.");
            info.reset();
        }
    }
    inv.exists = info && !info->es_carpeta;

    if (inv.exists) {
        inv.size = static_cast<long long>(info->mida_logica);
        try {
            const QDateTime modificat = QFileInfo(real).lastModified();
            if (modificat.isValid()) inv.modified = modificat.toTimeZone(Rellotge::actual().zona());
        } catch (...) {
            inv.modified.reset();
        }
        avisar(progres, QStringLiteral("2/4 · Calculant SHA-256..."));
        if (inv.size > LIMIT_SHA256_INVESTIGACIO) {
            inv.hash_error =
                QStringLiteral("El fitxer és massa gran per calcular-ne ara el SHA-256 (%1; límit %2).")
                    .arg(bytes_humans(static_cast<double>(inv.size)),
                         bytes_humans(static_cast<double>(LIMIT_SHA256_INVESTIGACIO)));
        } else {
            try {
                const std::optional<QString> resum = sha256_fitxer(real, aturat);
                if (resum) {
                    inv.sha256 = *resum;
                } else {
                    inv.hash_error = QStringLiteral("Càlcul aturat.");
                }
            } catch (const std::exception& e) {
                inv.hash_error = qs(e.what()).trimmed();
                if (inv.hash_error.isEmpty())
                    inv.hash_error = QStringLiteral("No s'ha pogut llegir el fitxer.");
            }
        }
    } else if (!inv.not_opened.isEmpty()) {
        avisar(progres, QStringLiteral(
                            "2/4 · Vardel no obre aquest fitxer; continuo amb la informació disponible..."));
    } else {
        avisar(progres,
               QStringLiteral("2/4 · El fitxer no existeix ara; continuo amb la informació disponible..."));
    }
    if (demanat(aturat)) return acabar_aturada();

    avisar(progres, QStringLiteral("3/4 · Llegint versió, signatura i serveis relacionats..."));
    // A file that is not opened is not handed to PowerShell either: only its name's token.
    inv.metadata = _powershell_metadades_fitxer(inv.not_opened.isEmpty() ? real : QString(),
                                                _token_servei_des_de_fitxer(inv.path));
    if (demanat(aturat)) return acabar_aturada();

    avisar(progres, QStringLiteral("4/4 · Mirant si algun procés té carregat aquest mòdul..."));
    auto [processos, errors] = _processos_que_tenen_fitxer_carregat(inv.path, &inv.process_scan_error);
    inv.processes = std::move(processos);
    inv.process_scan_errors = errors;

    if (!inv.not_opened.isEmpty()) {
        inv.criterion = QStringLiteral("INFO INCOMPLETA");
        inv.summary =
            inv.not_opened + QStringLiteral(
                                 " L'entrada pendent continua registrada; Vardel només ha mirat els serveis "
                                 "i processos relacionats pel nom.");
    } else if (!inv.exists) {
        inv.criterion = QStringLiteral("VIGILAR");
        inv.summary = QStringLiteral(
            "L'entrada pendent continua registrada, però el fitxer ja no existeix a la ruta indicada. Pot "
            "ser una "
            "entrada residual; Vardel no l'esborra.");
    } else if (!inv.processes.empty()) {
        inv.criterion = QStringLiteral("VIGILAR");
        inv.summary = QStringLiteral(
            "El fitxer existeix i Vardel ha trobat algun procés amb aquest mòdul carregat. Això podria "
            "impedir "
            "l'eliminació, però encara no demostra la causa.");
    } else if (inv.process_scan_errors > 0) {
        // A check that failed found nothing: it says so, never "no process".
        inv.criterion = QStringLiteral("VIGILAR");
        const QString motiu = inv.process_scan_error.trimmed().section(u'\n', 0, 0).trimmed();
        inv.summary = QStringLiteral(
                          "El fitxer existeix, però Vardel no ha pogut comprovar si algun procés té aquest "
                          "mòdul carregat") +
                      (motiu.isEmpty() ? QString() : QStringLiteral(" (") + motiu + u')') +
                      QStringLiteral(". Cal mirar metadades i serveis.");
    } else {
        inv.criterion = QStringLiteral("VIGILAR");
        inv.summary = QStringLiteral(
            "El fitxer existeix, però Vardel no ha detectat cap procés amb aquest mòdul carregat en la "
            "comprovació "
            "ràpida. Cal mirar metadades i serveis.");
    }
    avisar(progres, QStringLiteral("Investigació acabada."));
    return inv;
}

}  // namespace vardel
