#include "comu/finestra_modul.h"
#include "comu/json.h"
#include "comu/seguretat_windows.h"
#include "comu/valors.h"
#include "netsec/obridors.h"

namespace vardel {

namespace {

// A row's record: the three fixed rows, then the profiles, then the errors.
constexpr int REG_ANTIVIRUS = 0;
constexpr int REG_TEMPS_REAL = 1;
constexpr int REG_SIGNATURES = 2;
constexpr int REG_TALLAFOC = 1000;
constexpr int REG_ERROR = 2000;

const QString GUIO = QStringLiteral("—");

// Defender's object with no value in it (every field null) is no more read than an empty one.
bool cap_dada(const LecturaSeguretat& l) {
    bool defender = false;
    for (const auto& v : l.defender) defender = defender || !v.is_null();
    return !defender && l.antivirus.empty() && l.firewall.empty();
}

QString noms(const ResumSeguretat& r) {
    return r.antivirus_names.join(QStringLiteral(", "));
}

QString text_dies(const ResumSeguretat& r, const QString& sense) {
    return r.signature_days ? QString::number(*r.signature_days) + QStringLiteral(" dies") : sense;
}

QString detall_antivirus(const ResumSeguretat& r) {
    if (!r.protected_by.isEmpty())
        return QStringLiteral("Microsoft Defender no és l'antivirus actiu · protegit per ") + r.protected_by;
    if (r.defender_passive)
        return QStringLiteral("Microsoft Defender està en mode passiu i el Centre de seguretat no informa de cap altre "
                              "antivirus actiu.");
    if (r.antivirus_names.isEmpty()) return QStringLiteral("Windows no ha retornat cap producte antivirus.");
    return noms(r);
}

QString detall_temps_real(const ResumSeguretat& r) {
    if (!r.protected_by.isEmpty()) return QStringLiteral("La protecció en temps real la fa ") + r.protected_by + u'.';
    if (r.realtime_enabled == true) return QStringLiteral("Microsoft Defender informa de protecció en temps real.");
    if (r.realtime_enabled == false)
        return QStringLiteral("Microsoft Defender informa que la protecció en temps real no està activa.");
    return QStringLiteral("Windows no ha retornat aquest estat.");
}

QString detall_signatures(const ResumSeguretat& r) {
    if (!r.protected_by.isEmpty())
        return r.signature_criterion == u"BÉ"
                   ? QStringLiteral("Signatures de ") + r.protected_by + QStringLiteral(" al dia segons Windows.")
                   : QStringLiteral("Windows informa que les signatures de ") + r.protected_by +
                         QStringLiteral(" no estan al dia.");
    if (!r.signature_days) return QStringLiteral("Windows no ha retornat la data de les signatures.");
    return QStringLiteral("Versió ") + o_guio(r.signature_version);
}

// Defender's own switch says "no" when another product protects in its place: the card and
// the row then show who protects, as their label judges it.
QString valor_temps_real(const ResumSeguretat& r) {
    if (!r.protected_by.isEmpty()) return QStringLiteral("PROTEGIT");
    return _bool_cat(r.realtime_enabled);
}

QString valor_antivirus(const ResumSeguretat& r) {
    return r.antivirus_state == u"DESCONEGUT" ? GUIO : r.antivirus_state;
}

std::vector<ValorTargeta> valors_targetes(const LecturaSeguretat& l) {
    const ResumSeguretat r = resum_seguretat_vardel(l);
    QString detall_av = r.antivirus_names.isEmpty() ? QStringLiteral("sense producte identificat") : noms(r);
    if (!r.protected_by.isEmpty()) detall_av = QStringLiteral("protegit per ") + r.protected_by;
    QString detall_sig = r.signature_version.isEmpty() ? QStringLiteral("versió no informada") : r.signature_version;
    if (!r.signature_days) detall_sig = QStringLiteral("data no disponible");
    ValorTargeta tallafoc{QString::number(r.firewall_enabled) + QStringLiteral(" / ") +
                              QString::number(r.firewall_total),
                          QStringLiteral("perfils activats")};
    if (r.firewall_total == 0) tallafoc = {GUIO, QStringLiteral("informació no disponible")};
    return {{valor_antivirus(r), detall_av},
            {valor_temps_real(r), r.protected_by.isEmpty() ? QStringLiteral("protecció en temps real")
                                                           : QStringLiteral("protegit per ") + r.protected_by},
            {text_dies(r, GUIO), detall_sig},
            tallafoc};
}

QString text_actiu(bool actiu) {
    return actiu ? QStringLiteral("ACTIU") : QStringLiteral("ATURAT");
}

QString text_politica(const PerfilTallafoc& p) {
    if (!_perfil_fixat_per_politica(p)) return {};
    return QStringLiteral(" · Una política el fixa (configuració local: ") + text_actiu(*p.local_enabled) + u')';
}

std::vector<FilaTaula> files(const LecturaSeguretat& l, const QStringList&) {
    const ResumSeguretat r = resum_seguretat_vardel(l);
    std::vector<FilaTaula> sortida;
    const auto afegir = [&](QStringList valors, int registre) {
        FilaTaula f;
        f.valors = std::move(valors);
        f.registre = registre;
        sortida.push_back(std::move(f));
    };
    afegir({r.antivirus_criterion, QStringLiteral("Antivirus"), r.antivirus_state, detall_antivirus(r)},
           REG_ANTIVIRUS);
    afegir({r.realtime_criterion, QStringLiteral("Protecció en temps real"), valor_temps_real(r),
            detall_temps_real(r)},
           REG_TEMPS_REAL);
    afegir({r.signature_criterion, QStringLiteral("Signatures antivirus"), text_dies(r, QStringLiteral("DESCONEGUT")),
            detall_signatures(r)},
           REG_SIGNATURES);
    for (std::size_t i = 0; i < l.firewall.size(); ++i) {
        const PerfilTallafoc& p = l.firewall[i];
        afegir({_criteri_perfil_tallafoc_vardel(p),
                QStringLiteral("Tallafoc · ") + (p.name.isEmpty() ? QStringLiteral("perfil") : p.name),
                text_actiu(p.enabled),
                QStringLiteral("Entrada: ") + _format_firewall_action(p.inbound) + QStringLiteral(" · Sortida: ") +
                    _format_firewall_action(p.outbound) + text_politica(p)},
               REG_TALLAFOC + static_cast<int>(i));
    }
    for (int i = 0; i < l.errors.size(); ++i)
        afegir({QStringLiteral("INFO INCOMPLETA"), QStringLiteral("Lectura"), QStringLiteral("PARCIAL"), l.errors[i]},
               REG_ERROR + i);
    return sortida;
}

QString text_estat_producte(long long product_state) {
    const auto e = _descodificar_product_state(product_state);
    if (!e) return GUIO;
    return (e->activat ? QStringLiteral("actiu") : QStringLiteral("desactivat")) + QStringLiteral(" · signatures ") +
           (e->al_dia ? QStringLiteral("al dia") : QStringLiteral("desfasades"));
}

QStringList linies_detall(const LecturaSeguretat& l, int registre) {
    QStringList s{QStringLiteral("Vardel només està llegint l'estat que Windows informa."), QString()};
    const json& d = l.defender;
    if (registre == REG_ANTIVIRUS) {
        s << QStringLiteral("PRODUCTES ANTIVIRUS REGISTRATS:");
        if (l.antivirus.empty()) s << QStringLiteral("Cap producte retornat per SecurityCenter2.");
        for (const ProducteAntivirus& p : l.antivirus) {
            s << QStringLiteral("• ") + o_guio(p.name)
              << QStringLiteral("  ProductState: ") + QString::number(p.product_state)
              << QStringLiteral("  Estat segons Windows: ") + text_estat_producte(p.product_state)
              << QStringLiteral("  Executable: ") + o_guio(p.product_exe)
              << QStringLiteral("  Reporter: ") + o_guio(p.reporting_exe);
        }
        const ResumSeguretat r = resum_seguretat_vardel(l);
        if (!r.protected_by.isEmpty())
            s << QString() << QStringLiteral("Microsoft Defender no és l'antivirus actiu: protegit per ") + r.protected_by +
                                  QStringLiteral(".");
    } else if (registre == REG_TEMPS_REAL || registre == REG_SIGNATURES) {
        s << QStringLiteral("Antivirus actiu: ") + _bool_cat(camp_json(d, "AntivirusEnabled"))
          << QStringLiteral("Temps real: ") + _bool_cat(camp_json(d, "RealTimeProtectionEnabled"))
          << QStringLiteral("Monitor de comportament: ") + _bool_cat(camp_json(d, "BehaviorMonitorEnabled"))
          << QStringLiteral("IOAV: ") + _bool_cat(camp_json(d, "IoavProtectionEnabled"))
          << QStringLiteral("NIS: ") + _bool_cat(camp_json(d, "NISEnabled"))
          << QStringLiteral("Servei antimalware: ") + _bool_cat(camp_json(d, "AMServiceEnabled"))
          << QStringLiteral("Mode de Defender: ") + o_guio(text_json(d, "AMRunningMode")) << QString()
          << QStringLiteral("Versió signatures: ") + o_guio(text_json(d, "AntivirusSignatureVersion"))
          << QStringLiteral("Última actualització signatures: ") +
                 text_hora_local(_parse_iso_datetime(text_json(d, "AntivirusSignatureLastUpdated")))
          << QStringLiteral("Últim Quick Scan: ") + o_guio(text_json(d, "QuickScanEndTime"))
          << QStringLiteral("Últim Full Scan: ") + o_guio(text_json(d, "FullScanEndTime"));
    } else if (registre >= REG_ERROR) {
        const int i = registre - REG_ERROR;
        s << QStringLiteral("LECTURA PARCIAL:") << (i < l.errors.size() ? o_guio(l.errors[i]) : GUIO);
    } else if (registre >= REG_TALLAFOC) {
        const auto i = static_cast<std::size_t>(registre - REG_TALLAFOC);
        if (i < l.firewall.size()) {
            const PerfilTallafoc& p = l.firewall[i];
            s << QStringLiteral("Perfil: ") + o_guio(p.name) << QStringLiteral("Actiu: ") + _bool_cat(std::optional<bool>(p.enabled))
              << QStringLiteral("Acció entrada per defecte: ") + _format_firewall_action(p.inbound)
              << QStringLiteral("Acció sortida per defecte: ") + _format_firewall_action(p.outbound)
              << QStringLiteral("Configuració local: ") +
                     (p.local_enabled ? text_actiu(*p.local_enabled) : QStringLiteral("no llegida"));
            if (_perfil_fixat_per_politica(p))
                s << QStringLiteral("Una política (directiva de grup, MDM o una clau de política del registre) fixa "
                                    "aquest perfil: Windows aplica l'estat de la política, no el de la configuració "
                                    "local.");
        }
    }
    s << QString() << QStringLiteral("IMPORTANT:")
      << QStringLiteral("Aquesta pantalla no activa ni desactiva Defender, no canvia el tallafoc i no força cap "
                        "actualització de signatures.");
    return s;
}

}  // namespace

void obrir_seguretat_windows(QWidget* parent) {
    DescripcioModul<LecturaSeguretat> d;
    d.titol = QStringLiteral("Vardel - Seguretat Windows");
    d.capcalera = QStringLiteral("SEGURETAT WINDOWS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix antivirus, protecció en temps real, signatures i tallafoc. No activa, desactiva, actualitza "
        "ni modifica cap protecció.");
    d.mida = {1400, 800};
    d.mida_minima = {1080, 650};
    d.nom_fil = QStringLiteral("VardelSeguretatWindows");
    d.text_lectura = QStringLiteral("Llegint antivirus, Defender i tallafoc...");
    d.targetes = {QStringLiteral("ANTIVIRUS"), QStringLiteral("TEMPS REAL"), QStringLiteral("SIGNATURES"),
                  QStringLiteral("TALLAFOC")};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, Alineacio::Centre},
                  {QStringLiteral("area"), QStringLiteral("Àrea"), 230, Alineacio::Esquerra},
                  {QStringLiteral("estat"), QStringLiteral("Estat"), 180, Alineacio::Centre},
                  {QStringLiteral("detall"), QStringLiteral("Detall"), 760, Alineacio::Esquerra}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona una línia per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una línia.");
    d.llegir = &llegir_seguretat_windows;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    // The reasons stay on the status line too, not only in the table's "Lectura" rows. Nothing
    // read at all is no finished reading, not even a partial one.
    d.no_ha_llegit_res = &cap_dada;
    d.estat_final = [](const LecturaSeguretat& l) {
        if (cap_dada(l)) return PREFIX_RES_LLEGIT + QStringLiteral("Windows no ha retornat cap dada de seguretat.");
        return l.errors.isEmpty() ? QStringLiteral("Lectura acabada · només lectura.")
                                  : QStringLiteral("Lectura acabada amb informació parcial · ") +
                                        l.errors.join(QStringLiteral(" · "));
    };
    d.text_seleccio = [](const LecturaSeguretat& l, int registre) {
        for (const FilaTaula& f : files(l, {})) {
            if (f.registre == registre) return f.valors.mid(1).join(QStringLiteral(" · "));
        }
        return QString();
    };
    d.detall = [](const LecturaSeguretat& l, int registre) {
        DetallModul det;
        det.titol = QStringLiteral("Vardel - Detall de seguretat");
        det.capcalera = QStringLiteral("DETALL DE SEGURETAT — NOMÉS LECTURA");
        det.mida = {980, 680};
        det.mida_minima = {760, 520};
        det.linies = linies_detall(l, registre);
        return std::optional(det);
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
