#include "inventory/bateria_energia.h"

#include <QDir>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"
#include "plataforma/sistema_info.h"
#include "plataforma/temporals.h"

namespace vardel {

const TaulaCodis BATTERY_CHEMISTRY_TEXT = {
    {1, u"Altres"},        {2, u"Desconeguda"}, {3, u"Plom-àcid"},       {4, u"Níquel-cadmi"},
    {5, u"Níquel-hidrur metàl·lic"}, {6, u"Ió de liti"}, {7, u"Zinc-aire"}, {8, u"Polímer de liti"},
};

const TaulaCodis BATTERY_AVAILABILITY_TEXT = {
    {1, u"Altres"},
    {2, u"Desconegut"},
    {3, u"Funcionant / potència completa"},
    {4, u"Avís"},
    {5, u"En prova"},
    {6, u"No aplicable"},
    {7, u"Apagat"},
    {8, u"Fora de línia"},
    {9, u"Fora de servei"},
    {10, u"Degradat"},
    {11, u"No instal·lat"},
    {12, u"Error d'instal·lació"},
    {13, u"Estalvi d'energia — estat desconegut"},
    {14, u"Estalvi d'energia — baix consum"},
    {15, u"Estalvi d'energia — espera"},
    {16, u"Cicle d'alimentació"},
    {17, u"Estalvi d'energia — avís"},
    {18, u"Pausat"},
    {19, u"No preparat"},
    {20, u"No configurat"},
    {21, u"En repòs"},
};

const TaulaCodis BATTERY_STATUS_TEXT = {
    {1, u"Descarregant / altre"},
    {2, u"Alimentació AC disponible; no descarrega"},
    {3, u"Càrrega completa"},
    {4, u"Bateria baixa"},
    {5, u"Bateria crítica"},
    {6, u"Carregant"},
    {7, u"Carregant i alta"},
    {8, u"Carregant i baixa"},
    {9, u"Carregant i crítica"},
    {10, u"No definit"},
    {11, u"Parcialment carregada"},
};

const QString SCRIPT_BATERIA_WMI = QStringLiteral(R"PS($ErrorActionPreference='Stop'
$rows=@(foreach($b in @(Get-CimInstance -ClassName Win32_Battery -ErrorAction Stop)){
  [pscustomobject]@{Name=[string]$b.Name;DeviceID=[string]$b.DeviceID;Status=[string]$b.Status;EstimatedChargeRemaining=$b.EstimatedChargeRemaining;EstimatedRunTime=$b.EstimatedRunTime;DesignVoltage=$b.DesignVoltage;Chemistry=$b.Chemistry;Availability=$b.Availability;BatteryStatus=$b.BatteryStatus}
})
ConvertTo-Json -InputObject $rows -Depth 4 -Compress)PS");

namespace {

const QString NOM_FACILITAT = QStringLiteral("Informació del sistema");

// One element of the report: its normalised tag, attributes and own text. Elements are kept
// in document order, so the ones after it up to `fi` are its descendants.
struct NodeXml {
    QString tag;
    std::vector<std::pair<QString, QString>> atributs;  // normalised name, value
    QString text;                                        // its own text pieces, joined by blanks
    std::size_t fi = 0;                                  // one past its last descendant
};

bool es_xifra(QChar c) {
    return c >= u'0' && c <= u'9';
}

// What a number goes on with after its first digit: digits and thousands separators (",",
// "." or ASCII blanks).
bool continua_nombre(QChar c) {
    return es_xifra(c) || c == u',' || c == u'.' || c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Adds to `valor` the digits of `t` from `pos` on, up to the first sign that ends a number.
// False when the number grows past what a long long holds.
bool afegir_xifres(const QString& t, qsizetype& pos, long long& valor) {
    for (; pos < t.size(); ++pos) {
        const QChar c = t.at(pos);
        if (!continua_nombre(c)) return true;
        if (!es_xifra(c)) continue;
        const int xifra = c.unicode() - u'0';
        if (valor > (std::numeric_limits<long long>::max() - xifra) / 10) return false;
        valor = valor * 10 + xifra;
    }
    return true;
}

qsizetype primera_xifra(const QString& t) {
    return std::find_if(t.begin(), t.end(), es_xifra) - t.begin();
}

// The first run of digits with thousands separators, as a whole number.
std::optional<long long> nombre_de_text(const QString& text) {
    qsizetype pos = primera_xifra(text);
    if (pos >= text.size()) return std::nullopt;
    long long valor = 0;
    if (!afegir_xifres(text, pos, valor)) return std::nullopt;
    return valor;
}

// The number of an element's whole text: its own and its descendants' texts in document
// order, joined by blanks, read as nombre_de_text reads one text. The whole text is never
// built: the reading starts at the first digit, found through a table, and goes only as far as
// the number does, so elements nested inside one another are not read over and over.
class NombresXml {
public:
    explicit NombresXml(const std::vector<NodeXml>& nodes)
        : nodes_(nodes), amb_xifra_(nodes.size() + 1, nodes.size()), amb_text_(nodes.size() + 1, nodes.size()),
          desbordat_(nodes.size(), nodes.size()) {
        for (std::size_t i = nodes.size(); i-- > 0;) {
            const QString& t = nodes[i].text;
            amb_xifra_[i] = std::any_of(t.begin(), t.end(), es_xifra) ? i : amb_xifra_[i + 1];
            amb_text_[i] = t.isEmpty() ? amb_text_[i + 1] : i;
        }
    }

    std::optional<long long> nombre(std::size_t i) const {
        const std::size_t fi = nodes_[i].fi;
        const std::size_t inici = amb_xifra_[i];
        if (inici >= fi || desbordat_[inici] < fi) return std::nullopt;
        std::size_t k = inici;
        const QString* t = &nodes_[k].text;
        qsizetype pos = primera_xifra(*t);
        long long valor = 0;
        for (;;) {
            if (!afegir_xifres(*t, pos, valor)) {
                // Too big for any element whose text reaches this far.
                desbordat_[inici] = k;
                return std::nullopt;
            }
            if (pos < t->size()) return valor;
            // The blank that joins the next text goes on the number.
            k = amb_text_[k + 1];
            if (k >= fi) return valor;
            t = &nodes_[k].text;
            pos = 0;
        }
    }

private:
    const std::vector<NodeXml>& nodes_;
    std::vector<std::size_t> amb_xifra_;          // the first element from here whose text has a digit
    std::vector<std::size_t> amb_text_;           // the first element from here with a text
    mutable std::vector<std::size_t> desbordat_;  // for a number's first element, where it grew too big
};

// The first element (document order) or attribute among `noms` that holds a number.
std::optional<long long> valor_numeric_xml(const std::vector<NodeXml>& nodes, const NombresXml& nombres,
                                           const QStringList& noms) {
    QStringList buscats;
    for (const QString& n : noms) buscats << _tag_local_xml(n);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (buscats.contains(nodes[i].tag)) {
            if (auto n = nombres.nombre(i)) return n;
        }
        for (const auto& [nom, valor] : nodes[i].atributs) {
            if (!buscats.contains(nom)) continue;
            if (auto n = nombre_de_text(valor)) return n;
        }
    }
    return std::nullopt;
}

QString text_powercfg(const ResultatFill& r) {
    return (r.sortida + u'\n' + r.errors).trimmed();
}

}  // namespace

QString _tag_local_xml(const QString& tag) {
    QString t = tag.mid(tag.lastIndexOf(u'}') + 1);
    t.remove(u'_');
    t.remove(u'-');
    return t.toLower();
}

ParellLectura<LecturaBateria> llegir_bateria_vardel() {
    ParellLectura<LecturaBateria> r;
    QStringList errors;
    LecturaBateria& b = r.dades;
    try {
        const auto lectura = plataforma::SistemaInfo::actual().bateria();
        if (!lectura.ok()) {
            if (!lectura.error.empty()) errors << NOM_FACILITAT + QStringLiteral(": ") + qs(lectura.error);
        } else {
            b.answered = true;
            if (lectura.valor->has_value()) {
                const plataforma::Bateria& f = **lectura.valor;
                b.present = true;
                b.percent = f.percentatge;
                b.plugged = f.endollat;
                b.secsleft = f.segons_restants;
            }
        }
    } catch (const std::exception& e) {
        errors << NOM_FACILITAT + QStringLiteral(": ") + qs(e.what());
    }
    if (plataforma::Entorn::actual().es_windows()) {
        try {
            const ResultatFill p = executar_powershell(SCRIPT_BATERIA_WMI, 20, {});
            if (p.estat == ResultatFill::Estat::TempsEsgotat) {
                errors << QStringLiteral("WMI bateria: temps esgotat.");
            } else if (!p.acabat()) {
                errors << QStringLiteral("WMI bateria: ") + p.error;
            } else if (p.codi != 0) {
                QString e = p.errors.trimmed();
                if (e.isEmpty()) e = p.sortida.trimmed();
                // A failure that printed nothing is still a failure.
                if (e.isEmpty()) e = QStringLiteral("WMI bateria: PowerShell ha retornat el codi %1.").arg(p.codi);
                errors << e;
            } else if (p.sortida.trimmed().isEmpty()) {
                // The script prints its list, "[]" for no battery, on every path: nothing at all
                // means it never ran, which says nothing of a battery.
                errors << QStringLiteral("WMI bateria: ") + TEXT_POWERSHELL_SENSE_RESPOSTA;
            } else {
                QString detall;
                const auto valor = analitzar_json_entre_text(p.sortida.trimmed().toUtf8(), &detall);
                if (!valor) {
                    errors << QStringLiteral("WMI bateria: ") + detall;
                } else if (const std::vector<json> files = llista_json(*valor); files.empty()) {
                    b.answered = true;
                } else {
                    const json& f = files.front();
                    if (!f.is_object()) throw std::runtime_error("la fila de Win32_Battery no és un objecte");
                    b.answered = true;
                    b.present = true;
                    b.status = text_json(f, "Status").trimmed();
                    b.estimated_charge = enter_json(f, "EstimatedChargeRemaining");
                    b.estimated_runtime = enter_json(f, "EstimatedRunTime");
                    b.design_voltage_mv = enter_json(f, "DesignVoltage");
                    b.chemistry = text_json(f, "Chemistry").trimmed();
                    if (b.chemistry == QLatin1StringView("0")) b.chemistry.clear();
                    b.name = text_json(f, "Name").trimmed();
                    b.device_id = text_json(f, "DeviceID").trimmed();
                    b.availability = camp_json(f, "Availability");
                    b.battery_status_code = camp_json(f, "BatteryStatus");
                }
            }
        } catch (const std::exception& e) {
            errors << QStringLiteral("WMI bateria: ") + qs(e.what());
        }
    }
    errors.removeAll(QString());
    if (!errors.isEmpty()) r.error = errors.join(QStringLiteral(" · "));
    return r;
}

ParellLectura<CapacitatBateria> capacitat_de_informe_xml(const QByteArray& xml) {
    ParellLectura<CapacitatBateria> r;
    std::vector<NodeXml> nodes;
    std::vector<std::size_t> obert;
    QXmlStreamReader lector(xml);
    while (!lector.atEnd()) {
        const auto tipus = lector.readNext();
        if (tipus == QXmlStreamReader::StartElement) {
            // A report nested deeper than any Windows writes is refused before the tree (and
            // the recursive text of its nodes) grows with it.
            if (obert.size() >= static_cast<std::size_t>(PROFUNDITAT_MAXIMA_DADES)) {
                r.error = QStringLiteral("No s'ha pogut llegir el batteryreport: ") + text_massa_profund() + u'.';
                return r;
            }
            NodeXml n;
            n.tag = _tag_local_xml(lector.name().toString());
            for (const QXmlStreamAttribute& a : lector.attributes())
                n.atributs.emplace_back(_tag_local_xml(a.name().toString()), a.value().toString());
            nodes.push_back(std::move(n));
            obert.push_back(nodes.size() - 1);
        } else if (tipus == QXmlStreamReader::EndElement) {
            if (!obert.empty()) {
                nodes[obert.back()].fi = nodes.size();
                obert.pop_back();
            }
        } else if (tipus == QXmlStreamReader::Characters && !obert.empty() && !lector.isWhitespace()) {
            QString& t = nodes[obert.back()].text;
            if (!t.isEmpty()) t += u' ';
            t += lector.text().toString();
        }
    }
    if (lector.hasError()) {
        r.error = QStringLiteral("No s'ha pogut llegir el batteryreport: ") + lector.errorString();
        return r;
    }
    CapacitatBateria& c = r.dades;
    const NombresXml nombres(nodes);
    c.design_capacity = valor_numeric_xml(
        nodes, nombres, {QStringLiteral("DesignCapacity"), QStringLiteral("DesignCapacitymWh"), QStringLiteral("DesignedCapacity")});
    c.full_charge_capacity =
        valor_numeric_xml(nodes, nombres, {QStringLiteral("FullChargeCapacity"), QStringLiteral("FullChargeCapacitymWh"),
                                  QStringLiteral("FullChargedCapacity")});
    c.cycle_count = valor_numeric_xml(nodes, nombres, {QStringLiteral("CycleCount"), QStringLiteral("Cycles")});
    if (c.design_capacity && c.full_charge_capacity && *c.design_capacity > 0 && *c.full_charge_capacity != 0) {
        const double percent =
            static_cast<double>(*c.full_charge_capacity) / static_cast<double>(*c.design_capacity) * 100.0;
        if (percent > 0 && percent <= 130) c.capacity_percent = percent;
    }
    return r;
}

ParellLectura<CapacitatBateria> llegir_capacitat_bateria_powercfg() {
    ParellLectura<CapacitatBateria> r;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.error = NOMES_WINDOWS;
            return r;
        }
        // A folder of our own, made exclusively under a random name, elevated where no program of
        // the user's can swap it; read and removed without following a link.
        const plataforma::CarpetaTemporalPropia carpeta("vardel_battery_");
        if (!carpeta.valida()) {
            r.error = QStringLiteral("No s'ha pogut crear la carpeta temporal de l'informe de bateria: ") +
                      qs(carpeta.error());
            return r;
        }
        const QString informe = qs(carpeta.ruta()) + QDir::separator() + QStringLiteral("bateria.xml");
        OrdreFill ordre;
        ordre.args = {QStringLiteral("powercfg"), QStringLiteral("/batteryreport"), QStringLiteral("/output"),
                      informe, QStringLiteral("/xml")};
        ordre.timeout = 25;
        const ResultatFill p = executar_fill(ordre);
        if (p.estat == ResultatFill::Estat::TempsEsgotat) {
            r.error = QStringLiteral("Windows ha trigat massa a generar el batteryreport.");
            return r;
        }
        if (!p.acabat()) {
            r.error = p.error;
            return r;
        }
        if (p.codi != 0) {
            const QString text = text_powercfg(p);
            r.error = text.isEmpty() ? QStringLiteral("batteryreport ha retornat %1.").arg(p.codi) : text;
            return r;
        }
        const plataforma::LecturaFitxer f = carpeta.llegir("bateria.xml", LIMIT_INFORME_BATERIA);
        if (f.estat == plataforma::EstatObertura::NoExisteix) {
            r.error = QStringLiteral("Windows no ha creat l'informe XML de bateria.");
            return r;
        }
        if (f.massa_gran) {
            r.error = QStringLiteral("L'informe XML de bateria és massa gran per llegir-lo.");
            return r;
        }
        if (f.estat != plataforma::EstatObertura::Obert) {
            r.error = QStringLiteral("No s'ha pogut llegir el batteryreport: ") +
                      (f.error.empty() ? QStringLiteral("no és un fitxer normal.") : qs(f.error));
            return r;
        }
        return capacitat_de_informe_xml(QByteArray::fromStdString(f.dades));
    } catch (const std::exception& e) {
        r.dades = {};
        r.error = QStringLiteral("No s'ha pogut llegir el batteryreport: ") + qs(e.what());
    }
    return r;
}

ParellLectura<QString> executar_powercfg_text(const QStringList& args, double timeout) {
    ParellLectura<QString> r;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.error = NOMES_WINDOWS;
            return r;
        }
        OrdreFill ordre;
        ordre.args = QStringList{QStringLiteral("powercfg")} + args;
        ordre.timeout = timeout;
        const ResultatFill p = executar_fill(ordre);
        if (p.estat == ResultatFill::Estat::TempsEsgotat) {
            r.error = QStringLiteral("Temps esgotat executant powercfg.");
            return r;
        }
        if (!p.acabat()) {
            r.error = p.error;
            return r;
        }
        r.dades = text_powercfg(p);
        if (p.codi != 0)
            r.error = r.dades.isEmpty() ? QStringLiteral("powercfg ha retornat %1.").arg(p.codi) : r.dades;
    } catch (const std::exception& e) {
        r.dades.clear();
        r.error = qs(e.what());
    }
    return r;
}

std::pair<QString, QString> pla_de_text(const QString& text) {
    static const QRegularExpression guid(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
    const auto g = guid.match(text);
    // The name runs from the parenthesis that closes the line back to the one that opens it:
    // a shipped plan's name may hold parentheses of its own ("HP Optimized (Modern Standby)").
    QString nom;
    const QString linia = text.trimmed();
    if (linia.endsWith(u')')) {
        int fondaria = 0;
        for (qsizetype i = linia.size() - 1; i >= 0; --i) {
            if (linia[i] == u')') ++fondaria;
            else if (linia[i] == u'(' && --fondaria == 0) {
                nom = linia.mid(i + 1, linia.size() - i - 2).trimmed();
                break;
            }
        }
    }
    return {nom, g.hasMatch() ? g.captured(0) : QString()};
}

PlaEnergia llegir_pla_energia_windows() {
    const ParellLectura<QString> r = executar_powercfg_text({QStringLiteral("/getactivescheme")}, 10);
    if (r.error) return {{}, {}, r.error};
    auto [nom, guid] = pla_de_text(r.dades);
    return {nom, guid, std::nullopt};
}

ParellLectura<QString> llegir_estats_suspensio_windows() {
    return executar_powercfg_text({QStringLiteral("/a")}, 10);
}

QString text_codi_bateria(const TaulaCodis& mapping, const json& value) {
    if (value.is_null()) return QStringLiteral("No disponible");
    const auto codi = enter_de_json(value);
    if (!codi) return text_de_json(value);
    QString text = QStringLiteral("Codi no resolt");
    for (const CodiText& c : mapping) {
        if (c.codi == *codi) text = c.text.toString();
    }
    return text + QStringLiteral(" (codi %1)").arg(*codi);
}

QString formatar_autonomia_vardel(std::optional<long long> secsleft, std::optional<long long> runtime_min,
                                  std::optional<bool> plugged) {
    const auto format = [](long long hores, long long minuts) {
        if (hores > 0) return QStringLiteral("%1 h %2 min").arg(hores).arg(minuts, 2, 10, QLatin1Char('0'));
        return QStringLiteral("%1 min").arg(minuts);
    };
    if (plugged.value_or(false)) return QStringLiteral("Endollat");
    if (secsleft && *secsleft >= 0) return format(*secsleft / 3600, (*secsleft % 3600) / 60);
    if (runtime_min && *runtime_min >= 0 && *runtime_min < 100000) return format(*runtime_min / 60, *runtime_min % 60);
    return QStringLiteral("No disponible");
}

QString text_cicles_bateria_vardel(std::optional<long long> cycles, std::optional<double> capacity_percent) {
    if (!cycles || *cycles < 0) return QStringLiteral("No disponible");
    if (*cycles == 0) {
        if (capacity_percent && *capacity_percent < 95) return QStringLiteral("0 · possiblement no informat pel fabricant");
        return QStringLiteral("0 · dada possiblement no informada");
    }
    return QString::number(*cycles);
}

std::pair<QString, QString> criteri_bateria_vardel(const LecturaBateria* dades) {
    if (dades != nullptr && !dades->present && !dades->answered)
        return {QStringLiteral("NO DETECTADA"),
                QStringLiteral("Vardel no ha pogut llegir la bateria: no pot dir si aquest PC en té.")};
    if (dades == nullptr || !dades->present)
        return {QStringLiteral("NO DETECTADA"),
                QStringLiteral("Vardel no ha trobat cap bateria. En un PC de sobretaula això és normal.")};
    std::optional<double> carrega = dades->percent;
    if (!carrega && dades->estimated_charge) carrega = static_cast<double>(*dades->estimated_charge);
    if (carrega && !dades->plugged.value_or(false)) {
        if (*carrega <= 10)
            return {QStringLiteral("REVISAR CÀRREGA"),
                    QStringLiteral("La bateria està molt baixa i el portàtil no consta endollat.")};
        if (*carrega <= 25)
            return {QStringLiteral("VIGILAR"), QStringLiteral("La bateria és baixa; convé tenir present l'autonomia.")};
    }
    return {QStringLiteral("BÉ"),
            QStringLiteral("Windows detecta la bateria i Vardel no veu cap incidència clara en aquesta lectura.")};
}

DadesBateriaEnergia llegir_bateria_energia(const std::function<void(const QString&)>& estat) {
    DadesBateriaEnergia d;
    estat(QStringLiteral("Llegint bateria..."));
    auto b = llegir_bateria_vardel();
    d.battery = std::move(b.dades);
    d.err_batt = b.error;
    estat(QStringLiteral("Llegint capacitat de bateria de l'informe de Windows..."));
    auto c = llegir_capacitat_bateria_powercfg();
    d.capacity = c.dades;
    d.err_capacity = c.error;
    estat(QStringLiteral("Llegint pla d'energia..."));
    PlaEnergia p = llegir_pla_energia_windows();
    d.plan_name = p.name;
    d.plan_guid = p.guid;
    d.err_plan = p.error;
    estat(QStringLiteral("Llegint estats de suspensió..."));
    auto s = llegir_estats_suspensio_windows();
    d.sleep = s.dades;
    d.err_sleep = s.error;
    return d;
}

QString text_carrega_bateria(const LecturaBateria& b) {
    std::optional<double> carrega = b.percent;
    if (!carrega && b.estimated_charge) carrega = static_cast<double>(*b.estimated_charge);
    if (!carrega) return QStringLiteral("—");
    return QStringLiteral("%1 %").arg(std::llround(*carrega));
}

QString informe_bateria_energia(const DadesBateriaEnergia& d) {
    const auto g = [](const QString& t) { return t.trimmed().isEmpty() ? QStringLiteral("—") : t; };
    const auto positiu = [](std::optional<long long> v, const char16_t* unitat) {
        if (!v || *v == 0) return QStringLiteral("—");
        return QString::number(*v) + QString::fromUtf16(unitat);
    };
    const LecturaBateria& b = d.battery;
    const CapacitatBateria& c = d.capacity;
    QStringList l;
    l << QStringLiteral("BATERIA") << QString(7, u'-');
    l << QStringLiteral("Detectada: ") + (b.present ? QStringLiteral("Sí") : QStringLiteral("No"));
    l << QStringLiteral("Nom: ") + g(b.name);
    l << QStringLiteral("Device ID: ") + g(b.device_id);
    l << QStringLiteral("Estat WMI: ") + g(b.status);
    l << QStringLiteral("Càrrega: ") + text_carrega_bateria(b);
    l << QStringLiteral("Endollat: ") +
             (b.plugged ? (*b.plugged ? QStringLiteral("Sí") : QStringLiteral("No")) : QStringLiteral("—"));
    l << QStringLiteral("Autonomia estimada: ") + formatar_autonomia_vardel(b.secsleft, b.estimated_runtime, b.plugged);
    l << QStringLiteral("Voltatge de disseny: ") + positiu(b.design_voltage_mv, u"") + QStringLiteral(" mV");
    l << QStringLiteral("Química: ") + text_codi_bateria(BATTERY_CHEMISTRY_TEXT, json(b.chemistry.toStdString()));
    l << QStringLiteral("Disponibilitat WMI: ") + text_codi_bateria(BATTERY_AVAILABILITY_TEXT, b.availability);
    l << QStringLiteral("Estat de bateria WMI: ") + text_codi_bateria(BATTERY_STATUS_TEXT, b.battery_status_code);
    l << QString();
    l << QStringLiteral("CAPACITAT SEGONS BATTERYREPORT") << QString(29, u'-');
    l << QStringLiteral("Capacitat de disseny: ") + positiu(c.design_capacity, u" mWh");
    l << QStringLiteral("Capacitat de càrrega completa: ") + positiu(c.full_charge_capacity, u" mWh");
    l << QStringLiteral("Capacitat conservada: ") +
             (c.capacity_percent ? QStringLiteral("%1 %").arg(*c.capacity_percent, 0, 'f', 1) : QStringLiteral("—"));
    l << QStringLiteral("Cicles: ") + text_cicles_bateria_vardel(c.cycle_count, c.capacity_percent);
    l << QString();
    l << QStringLiteral("PLA D'ENERGIA") << QString(15, u'-');
    l << QStringLiteral("Nom: ") + (d.plan_name.isEmpty() ? QStringLiteral("No resolt") : d.plan_name);
    l << QStringLiteral("GUID: ") + g(d.plan_guid);
    l << QString();
    l << QStringLiteral("ESTATS DE SUSPENSIÓ QUE WINDOWS INFORMA") << QString(38, u'-');
    l << g(d.sleep);
    l << QString();
    l << QStringLiteral("NOTA VARDEL") << QString(11, u'-');
    l << QStringLiteral(
        "La 'capacitat conservada' és només la relació entre la capacitat de càrrega completa i la capacitat de "
        "disseny que informa Windows. No és una prova química de la bateria.");
    l << QStringLiteral(
        "Per obtenir aquestes capacitats Vardel crea un batteryreport XML temporal a la carpeta temporal de Windows, "
        "el llegeix i l'esborra.");
    l << QStringLiteral(
        "Si Windows informa 0 cicles però la capacitat ja mostra desgast, Vardel ho marca com a dada possiblement no "
        "informada pel fabricant.");
    l << QStringLiteral(
        "Vardel no canvia el pla d'energia, no força suspensió i no modifica cap configuració des d'aquí.");
    const QStringList avisos = avisos_bateria_energia(d);
    if (!avisos.isEmpty()) {
        l << QString() << QStringLiteral("AVISOS DE LECTURA") << QString(17, u'-');
        l << avisos;
    }
    return l.join(u'\n');
}

QStringList avisos_bateria_energia(const DadesBateriaEnergia& d) {
    QStringList avisos;
    for (const auto* e : {&d.err_batt, &d.err_capacity, &d.err_plan, &d.err_sleep}) {
        if (*e && !(*e)->trimmed().isEmpty() && !avisos.contains(**e)) avisos << **e;
    }
    return avisos;
}

}  // namespace vardel
