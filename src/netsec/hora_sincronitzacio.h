#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "comu/executors.h"
#include "comu/json.h"

// Whether Windows keeps the clock synchronised with an outside source: the time zone, the
// Windows Time service, and what w32tm reports of its source, status, configuration and
// peers. Its one action, after the user's yes, asks Windows Time to resynchronise now; it
// never writes the registry, the NTP server or the time zone. No state: any thread;
// nothing here throws.
namespace vardel {

extern const QString SCRIPT_HORA_WINDOWS;

struct ZonaHoraria {
    QString id;
    QString name;
    QString offset;
};

struct ServeiHora {
    QString status;
    QString start_type;
};

struct LecturaHora : LecturaAmbErrors {
    ZonaHoraria timezone;
    ServeiHora service;
    QString source;
    QString status_raw;
    QString configuration_raw;
    QString peers_raw;
    // The exit code of "/status" when it ended; a code other than 0 is a failed query whose
    // message stands in `status_raw`.
    std::optional<int> status_code;
    QString criterion = QStringLiteral("INFO INCOMPLETA");
    QString summary;
};

struct PassosHora {
    QString explicacio;
    QStringList passos;
};

struct ResultatSincronitzacio {
    bool ok = false;
    QString message;
};

LecturaHora llegir_hora_sincronitzacio_vardel();
// Fills the zone and the service from what the script printed; another value than one
// object leaves them empty.
void _afegir_hora(const json& valor, LecturaHora& lectura);
std::pair<QString, QString> _criteri_hora_vardel(const LecturaHora& result);
PassosHora _passos_hora_vardel(const LecturaHora& result);
// w32tm /resync. Blocking (up to 20 s): a worker's call.
ResultatSincronitzacio sincronitzar_hora_windows_vardel();
// The reading's errors as the user reads them: the w32tm queries that failed named in Catalan,
// and a reason they share once ("L'origen i l'estat de l'hora: …").
QStringList motius_hora(const QStringList& errors);
// The window's report text.
QString informe_hora(const LecturaHora& lectura, const QDateTime& ara);

}  // namespace vardel
