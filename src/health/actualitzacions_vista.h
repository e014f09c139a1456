#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "comu/reinici_pendent.h"
#include "health/actualitzacions.h"

// What the updates window, the pending-reboot view and the investigation window show, as
// plain texts built from the readers' records. No widget; any thread.
namespace vardel {

// ---- Updates window -------------------------------------------------------------------

inline const QStringList PERIODES_ACTUALITZACIONS = {QStringLiteral("7 dies"), QStringLiteral("30 dies"),
                                                     QStringLiteral("90 dies"), QStringLiteral("365 dies"),
                                                     QStringLiteral("TOT")};
inline const QStringList FILTRES_ACTUALITZACIONS = {
    QStringLiteral("TOTS"),           QStringLiteral("FALLADES"),     QStringLiteral("AMB AVÍS"),
    QStringLiteral("CORRECTES"),      QStringLiteral("CANCEL·LADES"), QStringLiteral("INSTAL·LACIÓ"),
    QStringLiteral("DESINSTAL·LACIÓ")};

// The entry's date as a local moment (Rellotge's zone), invalid when it has none.
QDateTime data_local_actualitzacio(const EntradaHistorialActualitzacio& e);
// "%Y-%m-%d %H:%M:%S" local; else the raw text; else "—".
QString text_data_actualitzacio(const EntradaHistorialActualitzacio& e);
// The positions of the entries the table shows for a period and a filter, in its order:
// newest first, undated ones (only under "TOT") last, ties in Windows' order.
std::vector<int> entrades_visibles(const std::vector<EntradaHistorialActualitzacio>& entrades,
                                   const QString& periode, const QString& filtre);
// The value and detail of the "REINICI PENDENT" card.
std::pair<QString, QString> targeta_reinici_pendent(const EstatReiniciPendent& estat);
QStringList linies_detall_actualitzacio(const EntradaHistorialActualitzacio& e,
                                        const EstatReiniciPendent& estat);

// ---- Pending-reboot view --------------------------------------------------------------

QString explicar_senyal_reinici(const QString& senyal);
QString subtitol_vista_reinici_pendent(const EstatReiniciPendent& estat);
QString text_vista_reinici_pendent(const EstatReiniciPendent& estat);
// The pending operations whose trimmed source is neither empty nor "—", in order.
std::vector<OperacioPendent> operacions_investigables(const EstatReiniciPendent& estat);
// The report of one investigation.
QString informe_investigacio_fitxer(const InvestigacioFitxerPendent& inv);

}  // namespace vardel
