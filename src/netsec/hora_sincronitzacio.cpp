#include "netsec/hora_sincronitzacio.h"

#include <QDateTime>
#include <initializer_list>
#include <tuple>

#include "comu/consulta_consola.h"
#include "comu/hora_w32tm.h"
#include "comu/lector_windows.h"
#include "comu/nucli_executor.h"
#include "comu/parts_lectura.h"
#include "netsec/activacio_windows.h"
#include "plataforma/entorn.h"

namespace vardel {

const QString SCRIPT_HORA_WINDOWS = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
[Console]::OutputEncoding=New-Object System.Text.UTF8Encoding($false)
$id='';$nom='';$offset='';$status='';$start=''
try { $z=Get-TimeZone; if($z -ne $null){$id=[string]$z.Id;$nom=[string]$z.DisplayName;$offset=[string]$z.BaseUtcOffset} } catch {}
try { $s=Get-Service -Name W32Time; if($s -ne $null){$status=[string]$s.Status;$start=[string]$s.StartType} } catch {}
[pscustomobject]@{TimeZoneId=$id;TimeZoneName=$nom;BaseUtcOffset=$offset;ServiceStatus=$status;ServiceStartType=$start} | ConvertTo-Json -Compress)PS");

namespace {

bool servei_aturat(const LecturaHora& l) {
    const QString estat = l.service.status.trimmed().toLower();
    return !estat.isEmpty() && estat != u"running" && estat != u"en ejecucion" && estat != u"en ejecución";
}

// The source alone can name a clock that runs on its own; the status report is judged whole.
bool marca_no_sincronitzat(const LecturaHora& l) {
    return marca_hora_no_sincronitzada_w32tm(l.source) || hora_sincronitzada_w32tm(l.status_raw) == false;
}

bool acces_denegat(std::optional<int> codi, const QString& detall) {
    if (codi == static_cast<int>(0x80070005u)) return true;
    const QString t = _slmgr_text_normalized(detall);
    for (const char* m : {"0x80070005", "access is denied", "acceso denegado", "acces denegat",
                          "zugriff verweigert", "acces refuse", "accesso negato"}) {
        if (t.contains(QLatin1StringView(m))) return true;
    }
    return false;
}

// A source alone says where Windows would take the time from, not that it did: the status
// report is the evidence.
bool estat_llegit(const LecturaHora& l) {
    return l.status_code.value_or(0) == 0 && hora_sincronitzada_w32tm(l.status_raw).has_value();
}

bool estat_denegat(const LecturaHora& l) {
    return acces_denegat(l.status_code, l.status_raw);
}

}  // namespace

void _afegir_hora(const json& valor, LecturaHora& l) {
    if (!valor.is_object()) return;
    l.timezone = {text_json_net(valor, "TimeZoneId"), text_json_net(valor, "TimeZoneName"),
                  text_json_net(valor, "BaseUtcOffset")};
    l.service = {text_json_net(valor, "ServiceStatus"), text_json_net(valor, "ServiceStartType")};
}

std::pair<QString, QString> _criteri_hora_vardel(const LecturaHora& l) {
    if (servei_aturat(l))
        return {QStringLiteral("VIGILAR"), QStringLiteral("El servei Windows Time no està en marxa.")};
    if (marca_no_sincronitzat(l))
        return {QStringLiteral("VIGILAR"),
                QStringLiteral("Windows Time informa que ara mateix no està sincronitzat amb una font externa.")};
    if (l.source.trimmed().isEmpty())
        return {QStringLiteral("INFO INCOMPLETA"), QStringLiteral("Windows no ha informat la font de l'hora.")};
    if (!estat_llegit(l)) {
        if (estat_denegat(l))
            return {QStringLiteral("INFO INCOMPLETA"),
                    QStringLiteral("Windows no ha deixat llegir l'estat de sincronització: cal administrador.")};
        return {QStringLiteral("INFO INCOMPLETA"),
                QStringLiteral("Windows Time no ha informat l'estat de sincronització.")};
    }
    return {QStringLiteral("BÉ"), QStringLiteral("Windows Time informa una font de sincronització.")};
}

PassosHora _passos_hora_vardel(const LecturaHora& l) {
    if (_criteri_hora_vardel(l).first == u"BÉ")
        return {QStringLiteral("Windows Time informa una font d'hora i Vardel no veu cap problema de sincronització."),
                {QStringLiteral("No cal fer res.")}};
    if (servei_aturat(l))
        return {QStringLiteral("El servei Windows Time no està en marxa. Sense aquest servei, Windows pot quedar-se "
                               "sense sincronització automàtica."),
                {QStringLiteral("Prem «Obrir Data i hora»."),
                 QStringLiteral("Comprova que «Estableix l'hora automàticament» estigui activat."),
                 QStringLiteral("Prem «Sincronitza ara» a Windows, o utilitza el botó «Sincronitzar ara» de Vardel."),
                 QStringLiteral("Torna a Vardel i prem Actualitzar. Si passa a BÉ, queda resolt.")}};
    if (l.source.trimmed().isEmpty())
        return {QStringLiteral("Windows no ha informat cap font d'hora. Vardel no pot confirmar amb què s'està "
                               "sincronitzant."),
                {QStringLiteral("Obre Data i hora de Windows i comprova l'hora automàtica i la zona horària."),
                 QStringLiteral("Prova «Sincronitzar ara» i després torna a Actualitzar Vardel.")}};
    if (!marca_no_sincronitzat(l) && !estat_llegit(l)) {
        if (estat_denegat(l))
            return {QStringLiteral("Windows informa una font d'hora, però només deixa llegir a un administrador si "
                                   "està sincronitzat. Vardel no pot confirmar que l'hora estigui bé."),
                    {QStringLiteral("Obre Vardel com a administrador i prem Actualitzar."),
                     QStringLiteral("O bé obre Data i hora de Windows i comprova que «Estableix l'hora "
                                    "automàticament» estigui activat.")}};
        return {QStringLiteral("Windows informa una font d'hora, però no ha dit si està sincronitzat. Vardel no "
                               "pot confirmar que l'hora estigui bé."),
                {QStringLiteral("Prem Actualitzar per tornar-ho a llegir."),
                 QStringLiteral("Si continua igual, obre Data i hora de Windows i comprova l'hora automàtica i la "
                                "zona horària.")}};
    }
    return {QStringLiteral("Windows Time informa que ara mateix no està sincronitzat correctament amb una font externa."),
            {QStringLiteral("Comprova que la zona horària sigui la correcta."),
             QStringLiteral("Comprova que «Estableix l'hora automàticament» estigui activat."),
             QStringLiteral("Prem «Sincronitzar ara»."),
             QStringLiteral("Torna a Vardel i prem Actualitzar. Si el criteri passa a BÉ, queda resolt."),
             QStringLiteral("Si continua VIGILAR, Vardel et deixa a sota l'estat W32TM, la configuració i els peers "
                            "per saber on falla.")}};
}

LecturaHora llegir_hora_sincronitzacio_vardel() {
    LecturaHora l;
    if (!plataforma::Entorn::actual().es_windows()) {
        l.errors << NOMES_WINDOWS;
        return l;
    }
    try {
        const RespostaPowerShell r = _ps_json_readonly(SCRIPT_HORA_WINDOWS, 20);
        if (r.error)
            l.errors << *r.error;
        else if (r.valor)
            _afegir_hora(*r.valor, l);
    } catch (const std::exception& e) {
        l.errors << qs(e.what());
    }
    struct Consulta {
        const char* camp;
        const char* opcio;
        double timeout;
        QString* desti;
    };
    const Consulta consultes[] = {{"source", "/source", 8, &l.source},
                                  {"status_raw", "/status", 8, &l.status_raw},
                                  {"configuration_raw", "/configuration", 12, &l.configuration_raw},
                                  {"peers_raw", "/peers", 12, &l.peers_raw}};
    for (const Consulta& c : consultes) {
        try {
            const RespostaConsola r = executar_consulta_consola(
                {QStringLiteral("w32tm.exe"), QStringLiteral("/query"), qs(c.opcio)}, c.timeout);
            if (r.error) {
                l.errors << error_de_part(qs(c.camp), *r.error);
            } else if (c.desti == &l.source && r.codi.value_or(0) != 0) {
                // w32tm prints its failure where the source would be ("The following error
                // occurred: ..."): that text names no source.
                l.errors << error_de_part(qs(c.camp), r.text);
            } else {
                *c.desti = r.text;
                if (c.desti == &l.status_raw) l.status_code = r.codi;
            }
        } catch (const std::exception& e) {
            l.errors << error_de_part(qs(c.camp), qs(e.what()));
        }
    }
    std::tie(l.criterion, l.summary) = _criteri_hora_vardel(l);
    return l;
}

ResultatSincronitzacio sincronitzar_hora_windows_vardel() {
    try {
        if (!plataforma::Entorn::actual().es_windows()) return {false, NOMES_WINDOWS};
        OrdreFill ordre;
        ordre.args = {QStringLiteral("w32tm.exe"), QStringLiteral("/resync")};
        ordre.timeout = 20;
        const ResultatFill fill = executar_fill(ordre);
        if (auto error = error_no_acabat(fill, QStringLiteral("Windows Time ha trigat massa a respondre.")))
            return {false, *error};
        const QString detall = sortida_i_errors(fill);
        if (fill.codi == 0)
            return {true, detall.isEmpty() ? QStringLiteral("Windows ha acceptat la petició de sincronització.") : detall};
        if (acces_denegat(fill.codi, detall)) {
            QString text = QStringLiteral("Accés denegat: cal administrador per demanar la sincronització.");
            if (!detall.isEmpty()) text += u'\n' + detall;
            return {false, text};
        }
        return {false, detall.isEmpty() ? QStringLiteral("Windows Time ha retornat el codi %1.").arg(fill.codi) : detall};
    } catch (const std::exception& e) {
        return {false, qs(e.what())};
    }
}

QStringList motius_hora(const QStringList& errors) {
    static const PartsLectura parts{{{QStringLiteral("source"), QStringLiteral("l'origen")},
                                     {QStringLiteral("status_raw"), QStringLiteral("l'estat")},
                                     {QStringLiteral("configuration_raw"), QStringLiteral("la configuració")},
                                     {QStringLiteral("peers_raw"), QStringLiteral("els servidors")}},
                                    QStringLiteral(" de l'hora")};
    return motius_per_parts(errors, parts);
}

QString informe_hora(const LecturaHora& d, const QDateTime& ara) {
    const auto o = [](const QString& t) { return t.trimmed().isEmpty() ? QStringLiteral("—") : t; };
    const auto cru = [](const QString& t) { return t.trimmed().isEmpty() ? QStringLiteral("(sense detall)") : t; };
    const PassosHora p = _passos_hora_vardel(d);
    QStringList l;
    l << QStringLiteral("CRITERI VARDEL: ") + o(d.criterion) << QStringLiteral("RESUM: ") + o(d.summary) << QString();
    l << QStringLiteral("QUÈ VOL DIR:") << p.explicacio << QString();
    l << QStringLiteral("COM ARREGLAR-HO / QUÈ FER:");
    for (qsizetype i = 0; i < p.passos.size(); ++i) l << QStringLiteral("%1. %2").arg(i + 1).arg(p.passos[i]);
    l << QString();
    l << QStringLiteral("HORA LOCAL: ") + ara.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
      << QStringLiteral("ZONA HORÀRIA: ") + o(d.timezone.id) << QStringLiteral("DESCRIPCIÓ: ") + o(d.timezone.name)
      << QStringLiteral("OFFSET BASE: ") + o(d.timezone.offset) << QString();
    l << QStringLiteral("SERVEI WINDOWS TIME: ") + o(d.service.status)
      << QStringLiteral("TIPUS D'INICI: ") + o(d.service.start_type) << QStringLiteral("FONT INFORMADA: ") + o(d.source)
      << QString();
    l << QStringLiteral("ESTAT W32TM:") << cru(d.status_raw) << QString() << QStringLiteral("CONFIGURACIÓ W32TM:")
      << cru(d.configuration_raw) << QString() << QStringLiteral("PEERS / FONTS CONFIGURADES:") << cru(d.peers_raw)
      << QString();
    // Otherwise a failed query would leave only "(sense detall)" behind.
    if (!d.errors.isEmpty()) {
        l << QStringLiteral("ERRORS DE LECTURA:");
        l << motius_hora(d.errors);
        l << QString();
    }
    l << QStringLiteral("REGISTRE WINDOWS: només lectura; Vardel no hi escriu per solucionar l'hora.");
    return l.join(u'\n');
}

}  // namespace vardel
