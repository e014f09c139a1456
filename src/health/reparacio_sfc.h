#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

#include "health/cbs_complet.h"
#include "health/integritat_windows.h"

class QWidget;

// The controlled SFC repair: CBS.log photographed before and after `sfc /scannow`, the two
// compared, and the plain-text report the main window's integrity card reads. QtCore and
// comu only, except the window's opener at the end. Nothing here changes Windows but
// `sfc /scannow` itself and the new report file.
namespace vardel {

// The summary of one full-log capture.
struct ResumCbsComplet {
    QStringList items;  // element names, case-insensitive, first form kept, in order of appearance
    ComptesCbs counts;  // summed over every span
    int serious = 0;    // fallada + hash + corrupcio
};

// One photograph of CBS.log. A photograph that could not be taken is not a clean one:
// `llegit` is false, `error` says why, and its (empty) summary counts for nothing.
struct CapturaCbsSfc {
    ResumCbsComplet summary;
    bool llegit = false;
    QString path;  // the log really read ("" when none was reached)
    QString error;
};

// Names compared by their lower-case form. Only when both photographs were read
// (`comparable`); otherwise the three lists are empty and mean nothing.
struct ComparacioSfc {
    QStringList resolved;  // before and not after, in before order, as written before
    QStringList remain;    // before and after, in after order, as written after
    QStringList nous;      // after and not before, in after order
    bool comparable = false;
};

// Everything one controlled repair produced.
struct DadesReparacioSfc {
    CapturaCbsSfc before;
    CapturaCbsSfc after;
    ResultatIntegritat repair;  // sfc /scannow
    ResultatIntegritat verify;  // sfc /verifyonly after it
    ComparacioSfc comparison;
    QString report_path;                  // "" when writing failed
    std::optional<QString> report_error;  // only when writing failed
};

// ---- Photographs and comparison --------------------------------------------------------

ResumCbsComplet _resum_cbs_complet(const LecturaCbsComplet& full_result);

// The photograph of a full-log reading: read when it has no error and every span was
// covered by the lines read.
CapturaCbsSfc captura_de_lectura(const LecturaCbsComplet& lectura);

// Before: the newest [SR] group of the log, widened 45 s each side. No group at all is a
// read photograph with nothing in it. Blocking (worker threads).
CapturaCbsSfc _capturar_abans_reparacio_sfc();
// After: the verification run's own span, its start rounded down and its end up to whole
// seconds, no margin. Without both moments it is not read. Blocking (worker threads).
CapturaCbsSfc _capturar_despres_reparacio_sfc(const ResultatIntegritat& verify_result);
// The span of a run as the log's whole-second stamps see it.
FranjaSfc franja_execucio_sfc(const std::optional<QDateTime>& inici, const std::optional<QDateTime>& final);

ComparacioSfc _comparar_abans_despres_sfc(const CapturaCbsSfc& before, const CapturaCbsSfc& after);

// ---- The report ------------------------------------------------------------------------

// dd/mm/YYYY HH:MM:SS in the program's zone, or "—".
QString _fmt_integritat_dt(const std::optional<QDateTime>& dt);
// "SFC_YYYYMMDD_HHMMSS.txt" of a local moment.
QString nom_informe_sfc(const QDateTime& moment);
// The report's text: its lines joined by CR LF, the last one without a line end.
QString text_informe_reparacio_sfc(const DadesReparacioSfc& data, const QDateTime& data_informe);
// Writes the report (UTF-8 without BOM, through `.tmp` and one replace) in the report folder
// and returns its path. Throws std::runtime_error when the folder or the file cannot be
// written.
QString guardar_informe_reparacio_sfc(const DadesReparacioSfc& data);

// ---- The repair's steps ----------------------------------------------------------------

struct EstatReparacioSfc {
    QString text;
};
struct FotografiaAbansSfc {
    CapturaCbsSfc captura;
};
struct ResultatScannowSfc {
    ResultatIntegritat resultat;
};
struct ResultatVerificacioSfc {
    ResultatIntegritat resultat;
};
using ProgresReparacioSfc =
    std::variant<EstatReparacioSfc, FotografiaAbansSfc, ResultatScannowSfc, ResultatVerificacioSfc>;

// The whole repair under the integrity lock the caller holds: before photograph, sfc
// /scannow, sfc /verifyonly (whatever the repair gave), after photograph, comparison and
// report (a failure to write it is recorded, not thrown). `enviar` gets each step's status
// and result in order. Blocking for up to the repair's and the verification's limits.
DadesReparacioSfc executar_reparacio_sfc(const ReservaIntegritat& reserva,
                                         const std::function<void(ProgresReparacioSfc)>& enviar);

// The final verdict (criterion, summary): "BÉ" only when the verification is "BÉ" and the
// after photograph was read and holds no strong incident.
std::pair<QString, QString> veredicte_reparacio_sfc(const DadesReparacioSfc& data);

// What the repair window shows on its cards and in its text area when the repair ends.
QString detall_abans_sfc(const CapturaCbsSfc& abans);
QString valor_captura_sfc(const CapturaCbsSfc& captura);  // the number of elements, or "no llegit"
QStringList linies_resultat_reparacio_sfc(const DadesReparacioSfc& data);

// What the integrity window shows of one check.
QString etiqueta_integritat(const QString& kind);
QStringList linies_resultat_integritat(const ResultatIntegritat& r);

// ---- Windows ---------------------------------------------------------------------------

// The controlled repair window; refuses to open off Windows and without administrator
// rights. GUI thread.
void obrir_reparacio_sfc_controlada(QWidget* parent);

}  // namespace vardel
