/*
 * Finds which devices lie behind the DeviceAssociation events 3502 and 3508 of the System log.
 * investigar_deviceassociation reads the events, then the PnP list, then the PnPUtil property
 * text, and finally groups the events by identifier. A failure reading the events ends the
 * investigation, while a failure in either later reading is kept beside the result and the
 * grouping goes on with less data. Parsing, matching and grouping work on their arguments alone,
 * so they need no Windows. Identifiers are compared without regard to case throughout.
 */
#include "health/associacio_dispositius.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <set>

#include "comu/json.h"
#include "comu/lectura_esdeveniments.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

// Each entry must be in capitals and end in one backslash: comenca_amb_bus compares against
// upper-case text, and patro_bus_missatge removes the last character before building its pattern.
const QStringList& prefixos_bus_dispositius() {
    static const QStringList prefixos = {
        QStringLiteral("SWD\\"),         QStringLiteral("USB\\"),  QStringLiteral("BTHENUM\\"),
        QStringLiteral("BTHLEDEVICE\\"), QStringLiteral("HID\\"),  QStringLiteral("PCI\\"),
        QStringLiteral("ROOT\\"),        QStringLiteral("ACPI\\"), QStringLiteral("DISPLAY\\"),
        QStringLiteral("HDAUDIO\\"),     QStringLiteral("SCSI\\"), QStringLiteral("STORAGE\\"),
        QStringLiteral("WPDBUSENUM\\"),  QStringLiteral("UMB\\"),  QStringLiteral("HTREE\\"),
    };
    return prefixos;
}

// The period and the maximum arrive through environment variables. The ids are filtered in the
// query and the provider afterwards, since other providers can use the same ids. Sorting newest
// first before the cut means the oldest events are the ones dropped. An event whose XML cannot be
// read keeps its other fields with empty Data, while a failure of the query itself empties the
// list and fills the error.
const QString SCRIPT_DEVICEASSOCIATION =
    QString::fromLatin1(PROLEG_UTF8_POWERSHELL) +
    QStringLiteral(
        "$ErrorActionPreference='Stop';"
        "$vardel_events=@();$vardel_error=$null;$vardel_error_id=$null;"
        "try{"
        "$dies=[int]$env:VARDEL_DIES;$maxim=[int]$env:VARDEL_MAXIM;"
        "$inici=(Get-Date).AddDays(-$dies);"
        "$cultura=[Globalization.CultureInfo]::InvariantCulture;"
        "$vardel_events=@(Get-WinEvent -FilterHashtable @{LogName='System';Id=@(3502,3508);StartTime=$inici} "
        "-ErrorAction Stop|Where-Object{$_.ProviderName -like '*DeviceAssociation*'}|"
        "Sort-Object TimeCreated -Descending|Select-Object -First $maxim|ForEach-Object{"
        "$e=$_;$dades=@();"
        "try{$x=[xml]$e.ToXml();"
        "foreach($d in $x.SelectNodes(\"//*[local-name()='EventData']/*[local-name()='Data']\")){"
        "$dades+=[ordered]@{Name=[string]$d.GetAttribute('Name');Value=[string]$d.InnerText}}}catch{};"
        "[ordered]@{TimeCreated=$e.TimeCreated.ToString('yyyy-MM-dd HH:mm:ss',$cultura);Id=$e.Id;"
        "Provider=$e.ProviderName;Message=[string]$e.Message;Data=@($dades)}})"
        "}catch{$vardel_events=@();$vardel_error=[string]$_.Exception.Message;"
        "$vardel_error_id=[string]$_.FullyQualifiedErrorId};") +
    final_script_esdeveniments(7);

// Asks Get-PnpDevice first, including devices that are not connected now, because an old event can
// refer to one of them. If that fails, Win32_PnPEntity supplies the list under the same key names
// but without Present, so readers must accept that key being missing.
const QString SCRIPT_PNP_DISPOSITIUS =
    QString::fromLatin1(PROLEG_UTF8_POWERSHELL) +
    QStringLiteral(
        "$ErrorActionPreference='Stop';"
        "$vardel_events=@();$vardel_error=$null;$vardel_error_id=$null;"
        "try{"
        "try{$vardel_events=@(Get-PnpDevice -PresentOnly:$false -ErrorAction Stop|ForEach-Object{"
        "[ordered]@{Status=[string]$_.Status;Class=[string]$_.Class;FriendlyName=[string]$_.FriendlyName;"
        "InstanceId=[string]$_.InstanceId;Present=$_.Present}})}"
        "catch{$vardel_events=@(Get-CimInstance Win32_PnPEntity -ErrorAction Stop|ForEach-Object{"
        "[ordered]@{Status=[string]$_.Status;Class=[string]$_.PNPClass;FriendlyName=[string]$_.Name;"
        "InstanceId=[string]$_.PNPDeviceID}})}"
        "}catch{$vardel_events=@();$vardel_error=[string]$_.Exception.Message;"
        "$vardel_error_id=[string]$_.FullyQualifiedErrorId};") +
    final_script_esdeveniments(4);

EsdevenimentDeviceAssociation esdeveniment_deviceassociation_de_json(const nlohmann::json& e) {
    EsdevenimentDeviceAssociation ev;
    ev.time = text_json(e, "TimeCreated").trimmed();
    // A missing Id becomes 0 and the event is kept.
    ev.id = static_cast<int>(enter_json(e, "Id").value_or(0));
    ev.provider = text_json(e, "Provider").trimmed();
    ev.message = text_json(e, "Message").trimmed();
    // The order of the fields is kept because it matters later: valor_eventdata returns the first
    // match, and candidates of equal rank are chosen by position.
    for (const auto& item : llista_json(camp_json(e, "Data"))) {
        if (!item.is_object()) continue;
        ev.data.push_back({text_json(item, "Name").trimmed(), text_json(item, "Value").trimmed()});
    }
    return ev;
}

ParellLectura<std::vector<EsdevenimentDeviceAssociation>> llegir_deviceassociation_windows(int dies,
                                                                                           int maxim) {
    // Out-of-range arguments are corrected, not refused: 0 days becomes 1, 90 days becomes 30, and
    // a maximum of 5 becomes 100.
    return llegir_esdeveniments_periode<EsdevenimentDeviceAssociation>(
        SCRIPT_DEVICEASSOCIATION,
        regles_ps_propies(QStringLiteral("Windows ha trigat massa a llegir DeviceAssociation."),
                          QStringLiteral("No s'ha pogut interpretar DeviceAssociation: ")),
        60, std::clamp(dies, 1, 30), std::clamp(maxim, 100, 10000),
        QStringLiteral("Windows ha retornat un format de DeviceAssociation inesperat."),
        &esdeveniment_deviceassociation_de_json);
}

DispositiuPnp dispositiu_pnp_de_json(const nlohmann::json& e) {
    DispositiuPnp d;
    d.status = text_json(e, "Status").trimmed();
    d.class_ = text_json(e, "Class").trimmed();
    d.name = text_json(e, "FriendlyName").trimmed();
    d.instance_id = text_json(e, "InstanceId").trimmed();
    d.present = bool_json(e, "Present");
    return d;
}

// Standard exceptions are turned into r.error, so the caller has one place to look for a failure.
ParellLectura<std::vector<DispositiuPnp>> llegir_pnp_windows() {
    ParellLectura<std::vector<DispositiuPnp>> r;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.error = NOMES_WINDOWS;
            return r;
        }
        const auto resposta =
            llegir_esdeveniments_ps(SCRIPT_PNP_DISPOSITIUS, 20, {},
                                    regles_ps_propies(QStringLiteral("Temps esgotat (20 s) llegint la llista PnP."),
                                                      QStringLiteral("No s'ha pogut interpretar la llista PnP: ")));
        // The error is checked before the shape, so a failed run is reported with its own cause
        // and not as an unexpected format.
        if (resposta.error) {
            r.error = resposta.error;
            return r;
        }
        if (resposta.forma_inesperada) {
            r.error = QStringLiteral("Windows ha retornat un format de la llista PnP inesperat.");
            return r;
        }
        for (const auto& e : resposta.elements) {
            if (e.is_object()) r.dades.push_back(dispositiu_pnp_de_json(e));
        }
    } catch (const std::exception& e) {
        // Drops the devices already converted, so an error does not come with half a list.
        r.dades.clear();
        r.error = QString::fromUtf8(e.what());
    }
    return r;
}

// Names are compared without case or outer spaces, and the first match wins. A missing field and
// an empty one both give an empty string, so callers cannot tell them apart.
QString valor_eventdata(const EsdevenimentDeviceAssociation& event, const QString& name) {
    const QString cercat = name.trimmed();
    for (const auto& item : event.data) {
        if (item.name.trimmed().compare(cercat, Qt::CaseInsensitive) == 0) return item.value.trimmed();
    }
    return {};
}

// Needs a field named exactly AepId apart from case, whereas the candidate search also accepts
// names that merely contain it.
QString aepid_event_deviceassociation(const EsdevenimentDeviceAssociation& event) {
    return valor_eventdata(event, QStringLiteral("AepId"));
}

// Accepts both separators and drops trailing ones first: "C:\Windows\app.exe" gives "app.exe", and
// "C:\Temp\" gives "Temp" instead of an empty name.
QString nom_fitxer_windows(const QString& ruta) {
    QString r = ruta.trimmed();
    while (!r.isEmpty() && (r.endsWith(u'\\') || r.endsWith(u'/'))) r.chop(1);
    // lastIndexOf gives -1 when a separator is absent, so the larger value is the last separator
    // of either kind, and -1 means the text is already a bare name.
    const qsizetype i = std::max(r.lastIndexOf(u'\\'), r.lastIndexOf(u'/'));
    return i < 0 ? r : r.mid(i + 1);
}

// Keeping just the file name makes the same program run from two folders count as one process in a
// group.
QString proces_client_deviceassociation(const EsdevenimentDeviceAssociation& event) {
    return nom_fitxer_windows(valor_eventdata(event, QStringLiteral("ClientProcessName")));
}

// Quotes are removed before the final punctuation, so a dot inside them is reached too: "USB\ABC."
// in double quotes becomes USB\ABC. The loops stop by themselves on an empty string.
QString _netejar_identificador_dispositiu(const QString& valor) {
    QString v = valor.trimmed();
    for (QChar c : {QChar(u'"'), QChar(u'\'')}) {
        while (v.startsWith(c)) v.remove(0, 1);
        while (v.endsWith(c)) v.chop(1);
    }
    while (!v.isEmpty() && (v.endsWith(u'.') || v.endsWith(u',') || v.endsWith(u';'))) v.chop(1);
    return v;
}

namespace {

// The first source to offer a value keeps it, because a later duplicate is dropped whatever its
// case. The order of the calls therefore decides the source name that
// identificador_principal_deviceassociation ranks by.
void afegir_candidat(std::vector<CandidatIdentificador>& candidats, const QString& valor,
                     const QString& font) {
    const QString net = _netejar_identificador_dispositiu(valor);
    // The length is measured after cleaning, so a value made of quotes or punctuation alone is
    // dropped. Lengths from 3 to 700 are accepted.
    if (net.size() < 3 || net.size() > 700) return;
    for (const auto& c : candidats) {
        if (c.value.compare(net, Qt::CaseInsensitive) == 0) return;
    }
    candidats.push_back({net, font});
}

bool comenca_amb_bus(const QString& valor) {
    const QString u = valor.toUpper();
    for (const QString& p : prefixos_bus_dispositius()) {
        if (u.startsWith(p)) return true;
    }
    return false;
}

const QRegularExpression& patro_bus_missatge() {
    static const QRegularExpression re = [] {
        QStringList noms;
        for (QString p : prefixos_bus_dispositius()) {
            // Without its final backslash each name can be joined with "|"; left in place, the
            // backslash would escape the bar and break the alternatives. The pattern adds one
            // backslash back after the group.
            p.chop(1);
            noms << p;
        }
        // Takes a bus name at a word boundary, its backslash and everything up to a space, comma,
        // semicolon or quote. From "error a USB\ABC\1, codi 5" it takes USB\ABC\1.
        return QRegularExpression(QStringLiteral("\\b(?:%1)\\\\[^\\s,;\"']+").arg(noms.join(u'|')),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    return re;
}

}  // namespace

// Collects candidates in three passes: fields with a telling name, then fields whose value starts
// with a bus prefix, then the message text. Earlier passes win over duplicates, so a value keeps
// its field name as source when the message repeats it.
std::vector<CandidatIdentificador> extreure_identificadors_deviceassociation(
    const EsdevenimentDeviceAssociation& event) {
    std::vector<CandidatIdentificador> candidats;
    // Compared with the lower-cased field name by containment, so new keys must be in lower case.
    // A short key such as "device" also accepts any longer name that includes it.
    static const char* const claus[] = {"aepid",  "aep_id",      "deviceinstance", "instanceid", "deviceid",
                                        "device", "containerid", "container",      "parentid",   "parent"};
    for (const auto& item : event.data) {
        const QString nom = item.name.toLower();
        for (const char* c : claus) {
            if (nom.contains(QLatin1StringView(c))) {
                afegir_candidat(candidats, item.value, item.name);
                break;
            }
        }
    }
    for (const auto& item : event.data) {
        // The value is cleaned before the test so that a quoted identifier is still recognised by
        // its prefix.
        if (comenca_amb_bus(_netejar_identificador_dispositiu(item.value))) {
            afegir_candidat(candidats, item.value,
                            item.name.isEmpty() ? QStringLiteral("EventData") : item.name);
        }
    }
    // The pattern can take in the full stop that ends a sentence; afegir_candidat removes it.
    auto it = patro_bus_missatge().globalMatch(event.message);
    while (it.hasNext()) afegir_candidat(candidats, it.next().captured(0), QStringLiteral("Missatge"));
    return candidats;
}

// Chooses by the kind of source, not by position: with DeviceId first and AepId second, the AepId
// value is returned. After the named kinds comes any value with a backslash, then simply the first
// candidate. An event without candidates gives no value.
std::optional<QString> identificador_principal_deviceassociation(const EsdevenimentDeviceAssociation& event) {
    const auto candidats = extreure_identificadors_deviceassociation(event);
    if (candidats.empty()) return std::nullopt;
    auto primer = [&](auto condicio) -> std::optional<QString> {
        for (const auto& c : candidats) {
            if (condicio(c)) return c.value;
        }
        return std::nullopt;
    };
    // The returned predicate holds a view of the braced list, not a copy of its elements. It must
    // be used within the same full expression, as in the calls below; kept in a variable, it would
    // point to a list that no longer exists.
    auto font_conte = [](std::initializer_list<const char*> parts) {
        return [parts](const CandidatIdentificador& c) {
            const QString f = c.source.toLower();
            for (const char* p : parts) {
                if (f.contains(QLatin1StringView(p))) return true;
            }
            return false;
        };
    };
    if (auto v = primer(font_conte({"aepid", "aep_id"}))) return v;
    if (auto v = primer(font_conte({"deviceinstance", "instanceid"}))) return v;
    if (auto v = primer(font_conte({"deviceid"}))) return v;
    if (auto v = primer([](const CandidatIdentificador& c) { return c.value.contains(u'\\'); })) return v;
    return candidats.front().value;
}

// Tries an exact InstanceId first and then a partial one, and accepts either only if a single
// device fits. The result is a copy marked with the way it was found, so the list itself is not
// changed.
std::optional<DispositiuPnp> resoldre_identificador_pnp(const QString& identificador,
                                                        const std::vector<DispositiuPnp>& dispositius) {
    const QString id = _netejar_identificador_dispositiu(identificador).toLower();
    if (id.isEmpty()) return std::nullopt;
    auto unic = [&](auto condicio) -> const DispositiuPnp* {
        const DispositiuPnp* trobat = nullptr;
        for (const auto& d : dispositius) {
            if (!condicio(d.instance_id.trimmed().toLower())) continue;
            // A second match makes the answer ambiguous, and no device is better than an arbitrary
            // one.
            if (trobat) return nullptr;
            trobat = &d;
        }
        return trobat;
    };
    if (const auto* d = unic([&](const QString& inst) { return inst == id; })) {
        DispositiuPnp r = *d;
        r._resolved_by = QStringLiteral("InstanceId");
        return r;
    }
    // Shorter fragments could be part of unrelated identifiers, so fewer than 8 characters are
    // accepted only as an exact match.
    if (id.size() >= 8) {
        if (const auto* d = unic([&](const QString& inst) { return !inst.isEmpty() && inst.contains(id); })) {
            DispositiuPnp r = *d;
            r._resolved_by = QStringLiteral("InstanceId parcial");
            return r;
        }
    }
    return std::nullopt;
}

ParellLectura<QString> llegir_pnputil_propietats_windows(int timeout) {
    ParellLectura<QString> r;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.error = NOMES_WINDOWS;
            return r;
        }
        // Raises small values to 5 seconds; the corrected number is also the one shown in the
        // timeout text.
        timeout = std::max(5, timeout);
        OrdreFill ordre;
        ordre.args = {QStringLiteral("pnputil.exe"), QStringLiteral("/enum-devices"), QStringLiteral("/properties")};
        ordre.timeout = timeout;
        // The line endings are left as they come because _blocs_pnputil unifies them itself.
        ordre.normalitzar_salts = false;
        const ResultatFill resultat = executar_fill(ordre);
        auto error = error_no_acabat(
            resultat, QStringLiteral("Temps esgotat (%1 s) llegint propietats amb PnPUtil.").arg(timeout));
        // The exit code is examined only when the first check found no error, so a timeout keeps
        // its own text.
        if (!error) error = error_codi_no_zero_consola(resultat, u"PnPUtil");
        if (error) {
            r.error = std::move(error);
            return r;
        }
        r.dades = resultat.sortida;
    } catch (const std::exception& e) {
        r.dades.clear();
        r.error = QString::fromUtf8(e.what());
    }
    return r;
}

QStringList _blocs_pnputil(const QString& text) {
    QString t = text;
    // The pairs must be replaced before the single returns. In the other order each "\r\n" would
    // become two line feeds, and lines would be split into separate blocks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    // A blank line ends a block only when the next line starts at the margin. An indented line
    // after a blank one stays with its block, and the lookahead leaves the first character of the
    // next block in place.
    static const QRegularExpression separador(QStringLiteral("\\n[ \\t]*\\n(?=\\S)"));
    QStringList blocs;
    for (const QString& b : t.split(separador)) {
        const QString net = b.trimmed();
        if (!net.isEmpty()) blocs << net;
    }
    return blocs;
}

namespace {

// Keeps at most the first 80 lines that are not blank. Trailing spaces go, but the indentation
// stays because it shows which values belong to which property.
QString context_bloc(const QString& bloc) {
    QStringList linies;
    for (const QString& l : bloc.split(u'\n')) {
        if (l.trimmed().isEmpty()) continue;
        QString s = l;
        while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
        linies << s;
        if (linies.size() == 80) break;
    }
    return linies.join(u'\n');
}

// The block counts as found in every case, but the device fields are filled only when exactly one
// known InstanceId appears in it. With none or several, the context is still returned and the name
// stays empty.
ResolucioAep resolucio_de_bloc(const QString& bloc, const std::vector<DispositiuPnp>& dispositius) {
    ResolucioAep r;
    r.found = true;
    r.context = context_bloc(bloc);
    const QString baix = bloc.toLower();
    const DispositiuPnp* trobat = nullptr;
    int coincidencies = 0;
    for (const auto& d : dispositius) {
        const QString inst = d.instance_id.trimmed().toLower();
        // An empty InstanceId has to be skipped because every text contains the empty string, so
        // it would count as a match in every block.
        if (inst.isEmpty() || !baix.contains(inst)) continue;
        ++coincidencies;
        trobat = &d;
    }
    if (coincidencies == 1) {
        r.name = trobat->name;
        r.display_name = trobat->name;
        r.category = trobat->class_;
        r.class_ = trobat->class_;
        r.status = trobat->status;
        r.is_present = trobat->present;
        r.instance_id = trobat->instance_id;
        r._resolved_by = QStringLiteral("PnPUtil + PnP");
    } else {
        r._resolved_by = QStringLiteral("PnPUtil (propietat trobada)");
    }
    return r;
}

// Removes blanks and repeats that differ only in case, keeping the order and the first spelling
// seen.
QStringList ids_diferents(const QStringList& aep_ids) {
    QStringList sortida;
    QSet<QString> vistos;
    for (const QString& id : aep_ids) {
        const QString net = id.trimmed();
        if (net.isEmpty() || vistos.contains(net.toLower())) continue;
        vistos.insert(net.toLower());
        sortida << net;
    }
    return sortida;
}

}  // namespace

std::optional<ResolucioAep> buscar_aep_pnputil(const QString& aep_id, const QString& text,
                                               const std::vector<DispositiuPnp>& dispositius) {
    const QString id = aep_id.trimmed().toLower();
    // An empty identifier would be contained in the first block and give a false match.
    if (id.isEmpty() || text.isEmpty()) return std::nullopt;
    for (const QString& bloc : _blocs_pnputil(text)) {
        if (bloc.toLower().contains(id)) return resolucio_de_bloc(bloc, dispositius);
    }
    return std::nullopt;
}

// Every distinct identifier gets an entry, a default one if no block mentions it. The keys are
// trimmed and in lower case, and agrupar_deviceassociation must build its lookup key the same way.
QHash<QString, ResolucioAep> resoldre_aep_en_text(const QStringList& aep_ids, const QString& text,
                                                  const std::vector<DispositiuPnp>& dispositius) {
    QHash<QString, ResolucioAep> mapa;
    // Split once and reused for all the identifiers, since the property text covers every device.
    const QStringList blocs = _blocs_pnputil(text);
    for (const QString& id : ids_diferents(aep_ids)) {
        const QString baix = id.toLower();
        ResolucioAep r;
        for (const QString& bloc : blocs) {
            if (bloc.toLower().contains(baix)) {
                r = resolucio_de_bloc(bloc, dispositius);
                break;
            }
        }
        mapa.insert(baix, r);
    }
    return mapa;
}

ParellLectura<QHash<QString, ResolucioAep>> resoldre_aep_pnputil_windows(
    const QStringList& aep_ids, const std::vector<DispositiuPnp>& dispositius) {
    ParellLectura<QHash<QString, ResolucioAep>> r;
    // With nothing to look for, PnPUtil is not started and an empty map without error is returned.
    if (ids_diferents(aep_ids).isEmpty()) return r;
    const auto text = llegir_pnputil_propietats_windows(25);
    if (text.error) {
        r.error = text.error;
        return r;
    }
    r.dades = resoldre_aep_en_text(aep_ids, text.dades, dispositius);
    return r;
}

std::vector<GrupDeviceAssociation> agrupar_deviceassociation(
    const std::vector<EsdevenimentDeviceAssociation>& events, const std::vector<DispositiuPnp>& dispositius,
    const QHash<QString, ResolucioAep>& aep_resolts) {
    struct Acumulat {
        GrupDeviceAssociation g;
        std::set<QString> processos;
        std::set<int> ids;
    };
    // The groups are found through positions, not pointers, because adding a group can move the
    // others in memory. The sets in each group remove repeats and leave processes and ids sorted.
    std::vector<Acumulat> grups;
    QHash<QString, size_t> index;
    for (const auto& ev : events) {
        // Without an identifier, events are grouped by the first 180 characters of the message,
        // with spaces simplified and case ignored. Two messages that differ only after that point
        // share a group.
        const auto principal = identificador_principal_deviceassociation(ev);
        // A key of its own for events without an identifier, never equal to an identifier.
        const QString clau = principal ? QStringLiteral("id:") + principal->toLower()
                                       : QStringLiteral("msg:") + ev.message.simplified().left(180).toLower();
        auto it = index.constFind(clau);
        if (it == index.constEnd()) {
            // The device is looked up once, with the first event of the group; later events add
            // only counts, processes, ids and dates.
            Acumulat a;
            GrupDeviceAssociation& g = a.g;
            g.identifier = principal.value_or(QStringLiteral("(sense identificador)"));
            g.aep_id = aepid_event_deviceassociation(ev);
            const ResolucioAep* res = nullptr;
            if (!g.aep_id.isEmpty()) {
                const auto trobat = aep_resolts.constFind(g.aep_id.trimmed().toLower());
                if (trobat != aep_resolts.constEnd()) res = &*trobat;
            }
            // A block found by PnPUtil takes precedence, even if it gave no device name. The PnP
            // list is consulted only when there is no such block and the event has an identifier.
            if (res && res->found) {
                g.name = !res->name.isEmpty() ? res->name : res->display_name;
                g.category = res->category;
                g.class_ = res->class_;
                // Uses the status text if there is one, otherwise derives it from the presence
                // flag, and stays empty when that is unknown too.
                g.status = !res->status.isEmpty() ? res->status
                           : res->is_present
                               ? (*res->is_present ? QStringLiteral("Present") : QStringLiteral("No present"))
                               : QString();
                g.present = res->is_present;
                g.instance_id = res->instance_id;
                g.pnputil_context = res->context;
                g.resolved_by = res->_resolved_by;
            } else if (principal) {
                if (const auto d = resoldre_identificador_pnp(*principal, dispositius)) {
                    g.name = d->name;
                    g.class_ = d->class_;
                    g.status = d->status;
                    g.present = d->present;
                    g.instance_id = d->instance_id;
                    g.resolved_by = d->_resolved_by;
                }
            }
            grups.push_back(std::move(a));
            it = index.insert(clau, grups.size() - 1);
        }
        // This reference is taken after any insertion, since push_back could have invalidated an
        // earlier one.
        Acumulat& a = grups[*it];
        a.g.count += 1;
        const QString proces = proces_client_deviceassociation(ev);
        if (!proces.isEmpty()) a.processos.insert(proces);
        a.ids.insert(ev.id);
        a.g.events.push_back(ev);
        // Comparing text is enough because the script writes year first and every part with fixed
        // width; an empty time is never the latest.
        if (ev.time > a.g.last_time) a.g.last_time = ev.time;
    }
    std::vector<GrupDeviceAssociation> sortida;
    for (auto& a : grups) {
        for (const QString& p : a.processos) a.g.client_processes << p;
        a.g.ids.assign(a.ids.begin(), a.ids.end());
        sortida.push_back(std::move(a.g));
    }
    // Largest group first, which resum_investigacio_deviceassociation relies on when it takes the
    // front one. Equal counts are ordered by name, or by identifier when there is no name.
    std::stable_sort(sortida.begin(), sortida.end(),
                     [](const GrupDeviceAssociation& a, const GrupDeviceAssociation& b) {
                         if (a.count != b.count) return a.count > b.count;
                         const QString na = (a.name.isEmpty() ? a.identifier : a.name).toLower();
                         const QString nb = (b.name.isEmpty() ? b.identifier : b.name).toLower();
                         return na < nb;
                     });
    return sortida;
}

QString resum_investigacio_deviceassociation(const std::vector<GrupDeviceAssociation>& grups,
                                             int total_events) {
    // Also keeps a total of 0 from reaching the division below.
    if (grups.empty() || total_events <= 0) return QStringLiteral("No s'ha pogut identificar cap patró.");
    const GrupDeviceAssociation& g = grups.front();
    // 45 of 60 events give 75. Only the printed percentage is rounded: 699 of 1000 prints as 70%
    // but, at 69.9, does not reach the 70 threshold below.
    const double share = static_cast<double>(g.count) / total_events * 100.0;
    const QString percent = QString::number(std::lround(share));
    const QString processos = g.client_processes.join(QStringLiteral(", "));
    // A named first group is reported whatever its share; the thresholds further down apply only
    // when it has no name.
    if (!g.name.isEmpty()) {
        QString text = QStringLiteral("Candidat principal: %1 · %2 de %3 errors (%4%)")
                           .arg(g.name)
                           .arg(g.count)
                           .arg(total_events)
                           .arg(percent);
        if (!g.resolved_by.isEmpty()) text += QStringLiteral(" · resolt per ") + g.resolved_by;
        if (!processos.isEmpty()) text += QStringLiteral(" · procés: ") + processos;
        return text + QStringLiteral(". És el primer dispositiu que convé revisar.");
    }
    if (share >= 70) {
        QString text = QStringLiteral("Candidat principal encara sense nom PnP · %1 de %2 errors (%3%)")
                           .arg(g.count)
                           .arg(total_events)
                           .arg(percent);
        const QString id = !g.aep_id.isEmpty() ? g.aep_id : g.identifier;
        if (!id.isEmpty()) text += QStringLiteral(" · AEP: ") + id;
        if (!processos.isEmpty()) text += QStringLiteral(" · procés: ") + processos;
        return text + QStringLiteral(". Vardel ja ha aïllat l'endpoint que genera la majoria d'errors.");
    }
    // From 40 up to just under 70 the candidate is mentioned without being blamed for everything;
    // below 40 the errors are described as spread out.
    if (share >= 40) {
        return QStringLiteral(
                   "Hi ha un candidat destacat amb %1 de %2 errors (%3%), però no explica tot el problema.")
            .arg(g.count)
            .arg(total_events)
            .arg(percent);
    }
    return QStringLiteral(
               "Els %1 errors estan repartits entre diversos identificadors; no hi ha un únic culpable clar.")
        .arg(total_events);
}

ParellLectura<ResultatInvestigacioDeviceAssociation> investigar_deviceassociation(
    int dies, const std::function<void(const QString&)>& progres) {
    ParellLectura<ResultatInvestigacioDeviceAssociation> r;
    // The callback is optional, and calling an empty std::function would throw.
    auto avisar = [&](const QString& text) {
        if (progres) progres(text);
    };
    avisar(QStringLiteral("1/3 · Llegint els errors DeviceAssociation 3502/3508..."));
    auto events = llegir_deviceassociation_windows(dies, MAXIM_DEVICEASSOCIATION);
    if (events.error) {
        r.error = events.error;
        return r;
    }
    ResultatInvestigacioDeviceAssociation& res = r.dades;
    res.events = std::move(events.dades);
    // A full list means older events may remain unread, so the limit is recorded. The constant
    // must lie within the range that llegir_deviceassociation_windows clamps to, or the size
    // compared here would not match what was asked for.
    if (res.events.size() >= static_cast<size_t>(MAXIM_DEVICEASSOCIATION))
        res.tall =
            tall_fins_al_mes_antic(MAXIM_DEVICEASSOCIATION, res.events, [](const auto&) { return true; });
    // The set drops identical identifiers and gives them a fixed order, whatever the order of the
    // events.
    std::set<QString> ids;
    for (const auto& e : res.events) {
        const QString id = aepid_event_deviceassociation(e);
        if (!id.isEmpty()) ids.insert(id);
    }
    for (const QString& id : ids) res.aep_ids << id;
    avisar(QStringLiteral("2/3 · Llegint la llista PnP de Windows..."));
    auto pnp = llegir_pnp_windows();
    // Not fatal: with an empty list the PnPUtil blocks can still be found, but no device name can
    // be attached to them.
    if (pnp.error) {
        res.error_pnp = pnp.error;
        pnp.dades.clear();
    }
    avisar(QStringLiteral("3/3 · Buscant %1 AEP ID dins PnPUtil /properties...").arg(res.aep_ids.size()));
    auto resolts = resoldre_aep_pnputil_windows(res.aep_ids, pnp.dades);
    if (resolts.error) {
        res.error_aep = resolts.error;
        resolts.dades.clear();
    }
    // Has to come before the grouping, which reads the resolved identifiers from the result.
    res.aep_resolts = std::move(resolts.dades);
    res.grups = agrupar_deviceassociation(res.events, pnp.dades, res.aep_resolts);
    return r;
}

QString estat_investigacio_deviceassociation(const ResultatInvestigacioDeviceAssociation& r) {
    QString text = QStringLiteral("%1 errors 3502/3508 llegits · %2 identificadors/grups")
                       .arg(r.events.size())
                       .arg(r.grups.size());
    // The shares of the conclusion are of the events read, not of the whole period.
    if (r.tall) text += QStringLiteral(" · ") + text_tall_llista(*r.tall);
    return text;
}

QString nota_peu_deviceassociation(const ResultatInvestigacioDeviceAssociation& r) {
    QString aep;
    // After a failure the map is empty, so the reason is shown instead of counts that would look
    // like a search without matches.
    if (r.error_aep) {
        aep = QStringLiteral("PnPUtil /properties: no disponible (%1).").arg(*r.error_aep);
    } else {
        // Counts two levels: blocks found, and among them those tied to a named device. With 5
        // identifiers, 4 blocks and 3 names, the text reads 4/5 and 3.
        int trobats = 0, amb_nom = 0;
        for (const auto& res : r.aep_resolts) {
            if (!res.found) continue;
            ++trobats;
            if (!res.name.isEmpty() || !res.display_name.isEmpty()) ++amb_nom;
        }
        aep = QStringLiteral("PnPUtil: %1/%2 AEP trobats · %3 amb dispositiu PnP identificat.")
                  .arg(trobats)
                  .arg(r.aep_ids.size())
                  .arg(amb_nom);
    }
    const QString pnp = r.error_pnp ? QStringLiteral("PnP: no disponible (%1).").arg(*r.error_pnp)
                                    : QStringLiteral("PnP: correcte.");
    return aep + QStringLiteral(" · ") + pnp;
}

}  // namespace vardel
