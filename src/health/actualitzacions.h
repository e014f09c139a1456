#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "comu/executors.h"
#include "comu/lector_windows.h"
#include "comu/valors.h"

// The local Windows Update history and the read-only investigation of one file that Windows
// has queued for the next restart. Nothing here searches online, downloads, installs,
// deletes, stops or changes anything. No state: any thread; no reader throws for a failed
// read or check.
namespace vardel {

extern const TaulaCodis WUA_RESULT_TEXT;
extern const TaulaCodis WUA_OPERATION_TEXT;

struct EntradaHistorialActualitzacio {
    QString date_raw;
    std::optional<DataHoraIso> date;  // "Z" is UTC; no offset is local time
    QString title;
    QString description;
    long long result_code = 0;
    std::optional<long long> hresult;
    long long operation = 0;
    QString client;
    QString support_url;
    QString update_id;
    std::optional<long long> revision;
    long long history_total = 0;
    QString result_text;
    QString operation_text;
    QString criterion;
};

struct ResumActualitzacions {
    int total = 0;
    int success = 0;
    int warnings = 0;
    int failed = 0;
    int aborted = 0;
};

struct ServeiRelacionat {
    QString name;
    QString display_name;
    QString state;
    QString start_mode;
    QString path;
    long long pid = 0;
};

struct MetadadesFitxer {
    QString company;
    QString product;
    QString description;
    QString file_version;
    QString product_version;
    QString original_filename;
    QString signature_status = QStringLiteral("No disponible");
    QString signer;
    std::vector<ServeiRelacionat> services;
    QString error;
};

struct ProcesAmbModul {
    long long pid = 0;
    QString name;
    QString found_by = QStringLiteral("mòdul carregat (TASKLIST /M)");
};

struct InvestigacioFitxerPendent {
    QString path;
    bool exists = false;
    long long size = 0;
    std::optional<QDateTime> modified;  // local time
    QString sha256;
    QString hash_error;
    MetadadesFitxer metadata;
    std::vector<ProcesAmbModul> processes;
    int process_scan_errors = 0;
    QString process_scan_error;  // why the process check failed, empty when it ran
    QString criterion;
    QString summary;
    // Why the file itself was not opened (a share, another machine, a removable drive, a
    // link, a file not kept locally); empty when it was checked. Such a file is named only.
    QString not_opened;
    // The user stopped the investigation before its last step.
    bool stopped = false;
};

// Above this size the digest is left for later: the investigation must stay short.
inline constexpr long long LIMIT_SHA256_INVESTIGACIO = 256LL * 1024 * 1024;

// ---- Texts, criterion, summary --------------------------------------------------------

QString _wua_result_text(const QString& codi);
QString _wua_result_text(long long codi);
QString _wua_operation_text(const QString& codi);
QString _wua_operation_text(long long codi);
// "0x" and eight upper-case hex digits of the low 32 bits; "—" for none; a text that is
// not a whole number comes back as it is.
QString _hresult_hex(const std::optional<long long>& valor);
QString _hresult_hex(const QString& valor);
QString criteri_actualitzacio_vardel(const EntradaHistorialActualitzacio& entrada);
ResumActualitzacions resum_actualitzacions_vardel(const std::vector<EntradaHistorialActualitzacio>* entrades);
inline ResumActualitzacions resum_actualitzacions_vardel(
    const std::vector<EntradaHistorialActualitzacio>& e) {
    return resum_actualitzacions_vardel(&e);
}

// ---- History --------------------------------------------------------------------------

// The limit is clamped to 1..1000; a text that is not a whole number gives 300.
int _limit_historial(const QString& limit);
int _limit_historial(long long limit);
// The script that asks the agent for `limit` entries (already clamped).
QString _script_historial_windows_update(int limit);
// (entries in the agent's order, error or none).
ParellLectura<std::vector<EntradaHistorialActualitzacio>> llegir_historial_windows_update(
    long long limit = 300);

// ---- Pending-file investigation -------------------------------------------------------

QString _token_servei_des_de_fitxer(const QString& ruta);
// Why a path must not be opened, or none when it names a file on a local fixed drive.
// Uses only the path's syntax and the drive's type, which reach no other machine.
std::optional<QString> _motiu_no_obrir_fitxer_pendent(const QString& ruta);
// `ruta` empty: only the services are searched.
MetadadesFitxer _powershell_metadades_fitxer(const QString& ruta, const QString& token);
// (processes with the module loaded, failed checks 0 or 1); a failure's reason goes to
// `motiu` when given.
std::pair<std::vector<ProcesAmbModul>, int> _processos_que_tenen_fitxer_carregat(const QString& ruta,
                                                                                 QString* motiu = nullptr);

using ProgresInvestigacio = std::function<void(const QString&)>;
// `aturat` (may be empty), asked between the steps and between digest blocks, ends the
// investigation early with what it has.
InvestigacioFitxerPendent investigar_fitxer_pendent_vardel(const QString& ruta,
                                                           const ProgresInvestigacio& progres = {},
                                                           const std::function<bool()>& aturat = {});

}  // namespace vardel
