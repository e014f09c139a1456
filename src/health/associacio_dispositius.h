#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/lectura_esdeveniments.h"

// Which device lies behind the DeviceAssociation errors 3502 and 3508: the events with their
// EventData, the Plug and Play list, one pnputil run for every endpoint id (AEP id), the events
// grouped by device and a conclusion that names the main candidate without inventing a cause.
// Only the llegir_ functions and resoldre_aep_pnputil_windows ask Windows; the rest are plain
// functions, any thread.
namespace vardel {

struct ItemEventData {
    QString name;
    QString value;
};

struct EsdevenimentDeviceAssociation {
    QString time;  // local "yyyy-MM-dd HH:mm:ss"
    int id = 0;
    QString provider;
    QString message;
    std::vector<ItemEventData> data;
};

struct DispositiuPnp {
    QString status;
    QString class_;
    QString name;
    QString instance_id;
    std::optional<bool> present;  // none from the fallback query
    QString _resolved_by;         // set by resoldre_identificador_pnp
};

struct ResolucioAep {
    bool found = false;
    QString name;
    QString display_name;
    QString category;
    QString class_;
    QString status;
    std::optional<bool> is_present;
    QString instance_id;
    QString context;
    QString _resolved_by;
};

struct CandidatIdentificador {
    QString value;
    QString source;
};

struct GrupDeviceAssociation {
    QString identifier;
    QString aep_id;
    QStringList client_processes;
    int count = 0;
    std::vector<int> ids;
    QString last_time;
    QString name;
    QString category;
    QString class_;
    QString status;
    std::optional<bool> present;
    QString instance_id;
    QString resolved_by;
    QString pnputil_context;
    // Never filled by the pnputil lookup; shown as "—".
    QString manufacturer, model_name, container_id, protocol_id;
    std::optional<bool> is_connected, is_paired;
    std::vector<EsdevenimentDeviceAssociation> events;
};

// The 15 bus prefixes of device instance ids, in order.
const QStringList& prefixos_bus_dispositius();

extern const QString SCRIPT_DEVICEASSOCIATION;
extern const QString SCRIPT_PNP_DISPOSITIUS;

// `dies` clamped to 1..30, `maxim` to 100..10000; 60 s.
ParellLectura<std::vector<EsdevenimentDeviceAssociation>> llegir_deviceassociation_windows(int dies = 7,
                                                                                           int maxim = 5000);
EsdevenimentDeviceAssociation esdeveniment_deviceassociation_de_json(const nlohmann::json& element);
// 20 s.
ParellLectura<std::vector<DispositiuPnp>> llegir_pnp_windows();
DispositiuPnp dispositiu_pnp_de_json(const nlohmann::json& element);

QString valor_eventdata(const EsdevenimentDeviceAssociation& event, const QString& name);
QString aepid_event_deviceassociation(const EsdevenimentDeviceAssociation& event);
// The last component of a Windows path.
QString nom_fitxer_windows(const QString& ruta);
QString proces_client_deviceassociation(const EsdevenimentDeviceAssociation& event);

QString _netejar_identificador_dispositiu(const QString& valor);
std::vector<CandidatIdentificador> extreure_identificadors_deviceassociation(
    const EsdevenimentDeviceAssociation& event);
std::optional<QString> identificador_principal_deviceassociation(const EsdevenimentDeviceAssociation& event);
std::optional<DispositiuPnp> resoldre_identificador_pnp(const QString& identificador,
                                                        const std::vector<DispositiuPnp>& dispositius);

// pnputil /enum-devices /properties, decoded as the console prints it (OEM page or UTF-16).
ParellLectura<QString> llegir_pnputil_propietats_windows(int timeout = 25);
QStringList _blocs_pnputil(const QString& text);
std::optional<ResolucioAep> buscar_aep_pnputil(const QString& aep_id, const QString& text,
                                               const std::vector<DispositiuPnp>& dispositius);
// The lookup of every distinct id in the text of one run (no Windows here).
QHash<QString, ResolucioAep> resoldre_aep_en_text(const QStringList& aep_ids, const QString& text,
                                                  const std::vector<DispositiuPnp>& dispositius);
// One pnputil run for all ids; none without any id.
ParellLectura<QHash<QString, ResolucioAep>> resoldre_aep_pnputil_windows(
    const QStringList& aep_ids, const std::vector<DispositiuPnp>& dispositius);

std::vector<GrupDeviceAssociation> agrupar_deviceassociation(
    const std::vector<EsdevenimentDeviceAssociation>& events, const std::vector<DispositiuPnp>& dispositius,
    const QHash<QString, ResolucioAep>& aep_resolts);
QString resum_investigacio_deviceassociation(const std::vector<GrupDeviceAssociation>& grups,
                                             int total_events);

// The most events the investigation reads, the newest of its period.
inline constexpr int MAXIM_DEVICEASSOCIATION = 5000;

// What the investigation's worker hands to its window.
struct ResultatInvestigacioDeviceAssociation {
    std::vector<EsdevenimentDeviceAssociation> events;
    // Set when the events reached their limit: the older ones of the period were not read.
    std::optional<TallLlista> tall;
    QStringList aep_ids;  // distinct, sorted
    QHash<QString, ResolucioAep> aep_resolts;
    std::optional<QString> error_aep;
    std::optional<QString> error_pnp;
    std::vector<GrupDeviceAssociation> grups;
};

// The whole investigation in order (events, endpoint ids, PnP list, one pnputil run, groups),
// posting each step's text to `progres`. Only a failed event read stops it: its text comes
// back in `error`; a failed PnP list or lookup only empties that input.
ParellLectura<ResultatInvestigacioDeviceAssociation> investigar_deviceassociation(
    int dies, const std::function<void(const QString&)>& progres = {});

// "{e} errors 3502/3508 llegits · {g} identificadors/grups", and where a cut reading stops.
QString estat_investigacio_deviceassociation(const ResultatInvestigacioDeviceAssociation& r);

// "{lookup note} · {PnP note}" of the window's final footer.
QString nota_peu_deviceassociation(const ResultatInvestigacioDeviceAssociation& r);

}  // namespace vardel
