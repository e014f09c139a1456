#include "health/actualitzacions_vista.h"

#include <algorithm>

#include "comu/format.h"
#include "comu/linies_detall.h"
#include "comu/rellotge.h"
#include "comu/valors.h"

namespace vardel {

namespace {

bool passa_filtre(const EntradaHistorialActualitzacio& e, const QString& filtre) {
    if (filtre == u"FALLADES") return e.result_code == 4;
    if (filtre == u"AMB AVÍS") return e.result_code == 0 || e.result_code == 1 || e.result_code == 3;
    if (filtre == u"CORRECTES") return e.result_code == 2;
    if (filtre == u"CANCEL·LADES") return e.result_code == 5;
    if (filtre == u"INSTAL·LACIÓ") return e.operation == 1;
    if (filtre == u"DESINSTAL·LACIÓ") return e.operation == 2;
    return true;
}

std::optional<int> dies_periode(const QString& periode) {
    if (periode == u"7 dies") return 7;
    if (periode == u"30 dies") return 30;
    if (periode == u"90 dies") return 90;
    if (periode == u"365 dies") return 365;
    return std::nullopt;
}

}  // namespace

QDateTime data_local_actualitzacio(const EntradaHistorialActualitzacio& e) {
    return e.date ? hora_local_vardel(*e.date) : QDateTime();
}

QString text_data_actualitzacio(const EntradaHistorialActualitzacio& e) {
    const QDateTime local = data_local_actualitzacio(e);
    if (local.isValid()) return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return o_guio(e.date_raw);
}

std::vector<int> entrades_visibles(const std::vector<EntradaHistorialActualitzacio>& entrades,
                                   const QString& periode, const QString& filtre) {
    const std::optional<int> dies = dies_periode(periode);
    const QDateTime limit = dies ? Rellotge::actual().ara().addDays(-*dies) : QDateTime();
    std::vector<std::pair<int, QDateTime>> triades;
    for (std::size_t i = 0; i < entrades.size(); ++i) {
        const EntradaHistorialActualitzacio& e = entrades[i];
        const QDateTime moment = data_local_actualitzacio(e);
        if (dies && (!moment.isValid() || moment < limit)) continue;
        if (!passa_filtre(e, filtre)) continue;
        triades.emplace_back(static_cast<int>(i), moment);
    }
    std::stable_sort(triades.begin(), triades.end(), [](const auto& a, const auto& b) {
        if (a.second.isValid() != b.second.isValid()) return a.second.isValid();
        if (!a.second.isValid()) return false;
        return a.second > b.second;
    });
    std::vector<int> sortida;
    sortida.reserve(triades.size());
    for (const auto& t : triades) sortida.push_back(t.first);
    return sortida;
}

std::pair<QString, QString> targeta_reinici_pendent(const EstatReiniciPendent& estat) {
    if (!estat.pending)
        return {QStringLiteral("?"), QStringLiteral("lectura incompleta · Vardel no afirma que estigui bé")};
    if (!*estat.pending) return {QStringLiteral("NO"), QStringLiteral("cap indicador local detectat")};
    const QString si = QStringLiteral("SÍ");
    if (estat.signals.size() == 1) {
        if (estat.signals.front().contains(u"PendingFileRenameOperations") &&
            !estat.pending_file_operations.empty()) {
            return {si, QStringLiteral("PendingFileRenameOperations · %1 operació(ns)")
                            .arg(estat.pending_file_operations.size())};
        }
        return {si, estat.signals.front()};
    }
    return {si, QStringLiteral("%1 indicadors detectats").arg(estat.signals.size())};
}

QStringList linies_detall_actualitzacio(const EntradaHistorialActualitzacio& e,
                                        const EstatReiniciPendent& estat) {
    LiniesDetall l;
    l.camp(QStringLiteral("CRITERI VARDEL"), e.criterion)
        .camp(QStringLiteral("RESULTAT"), e.result_text)
        .camp(QStringLiteral("OPERACIÓ"), e.operation_text)
        .camp(QStringLiteral("DATA"), text_data_actualitzacio(e))
        .camp(QStringLiteral("HRESULT"), _hresult_hex(e.hresult))
        .buida()
        .camp(QStringLiteral("TÍTOL"), e.title)
        .buida()
        .linia(QStringLiteral("DESCRIPCIÓ:"))
        .linia(o_guio(e.description))
        .buida()
        .camp(QStringLiteral("CLIENT"), e.client)
        .camp(QStringLiteral("UPDATE ID"), e.update_id)
        .camp(QStringLiteral("REVISIÓ"), e.revision ? QString::number(*e.revision) : QString())
        .camp(QStringLiteral("SUPORT"), e.support_url)
        .buida()
        .linia(QStringLiteral("REINICI PENDENT — INDICADORS LOCALS:"));
    if (estat.signals.isEmpty()) {
        l.linia(QStringLiteral("Cap indicador detectat."));
    } else {
        for (const QString& s : estat.signals) l.linia(QStringLiteral("• ") + s);
        if (!estat.pending_file_operations.empty()) {
            l.linia(QStringLiteral("• PendingFileRenameOperations conté %1 operació(ns).")
                        .arg(estat.pending_file_operations.size()));
        }
    }
    l.nota(QStringLiteral("Aquesta pantalla és historial. Una actualització fallada en el passat no vol dir "
                          "automàticament que el PC tingui ara un problema."))
        .linia(QStringLiteral("Vardel no ha fet cap cerca en línia i no ha instal·lat, descarregat ni "
                              "desinstal·lat cap actualització."));
    return l.linies();
}

QString explicar_senyal_reinici(const QString& senyal) {
    if (senyal.contains(u"Component Based Servicing"))
        return QStringLiteral(
            "Windows té una operació de manteniment de components pendent de completar amb un reinici.");
    if (senyal.contains(u"Windows Update: RebootRequired"))
        return QStringLiteral(
            "Windows Update ha deixat marcada explícitament una actualització que necessita reiniciar el PC "
            "per "
            "acabar.");
    if (senyal.contains(u"PendingFileRenameOperations"))
        return QStringLiteral(
            "Windows té fitxers pendents de substituir, moure o eliminar en el proper reinici. Pot venir de "
            "Windows "
            "Update, d'un controlador o d'un altre instal·lador.");
    return QStringLiteral(
        "Windows informa d'un indicador local de reinici pendent, però Vardel encara no té una explicació "
        "específica per aquest indicador.");
}

QString subtitol_vista_reinici_pendent(const EstatReiniciPendent& estat) {
    if (!estat.pending)
        return QStringLiteral("LECTURA INCOMPLETA · Vardel no pot confirmar si hi ha un reinici pendent.");
    if (!*estat.pending) return QStringLiteral("Vardel no detecta cap indicador local de reinici pendent.");
    return QStringLiteral("Windows mostra %1 indicador(s) de reinici pendent.").arg(estat.signals.size());
}

QString text_vista_reinici_pendent(const EstatReiniciPendent& estat) {
    QStringList l;
    if (!estat.signals.isEmpty()) {
        for (qsizetype i = 0; i < estat.signals.size(); ++i) {
            l << QStringLiteral("%1. INDICADOR:").arg(i + 1) << estat.signals[i] << QString()
              << QStringLiteral("QUÈ VOL DIR:") << explicar_senyal_reinici(estat.signals[i]) << QString()
              << QString(60, u'-') << QString();
        }
    } else if (estat.pending.has_value() && !*estat.pending) {
        l << QStringLiteral("No s'ha detectat cap indicador local de reinici pendent.") << QString();
    } else if (!estat.pending) {
        l << QStringLiteral("Vardel no ha pogut completar totes les comprovacions del reinici pendent.")
          << QStringLiteral("No interpreta aquesta falta de dades com un «tot bé».") << QString();
        for (const QString& e : estat.read_errors) l << QStringLiteral("• LECTURA: ") + e;
        if (!estat.read_errors.isEmpty()) l << QString();
    }

    if (!estat.pending_file_operations.empty()) {
        l << QString() << QStringLiteral("OPERACIONS PENDENTS QUE WINDOWS TÉ REGISTRADES:")
          << QStringLiteral("Total: %1").arg(estat.pending_file_operations.size()) << QString();
        int n = 0;
        for (const OperacioPendent& op : estat.pending_file_operations) {
            l << QStringLiteral("%1. ").arg(++n) +
                     (op.operation.isEmpty() ? QStringLiteral("Operació") : op.operation)
              << QStringLiteral("   ORIGEN: ") + o_guio(op.source)
              << QStringLiteral("   DESTÍ:  ") + o_guio(op.destination);
            if (op.replace_existing)
                l << QStringLiteral("   NOTA: Windows marca el destí per reemplaçar l'existent.");
            l << QString();
        }
    } else if (estat.pending.value_or(false) &&
               std::any_of(estat.signals.begin(), estat.signals.end(),
                           [](const QString& s) { return s.contains(u"PendingFileRenameOperations"); })) {
        l << QString() << QStringLiteral("OPERACIONS PENDENTS:")
          << QStringLiteral(
                 "Windows marca PendingFileRenameOperations, però Vardel no ha pogut desglossar cap "
                 "parella origen/destí.")
          << QString();
    }

    l << QStringLiteral("IMPORTANT:")
      << QStringLiteral(
             "Això no és una ordre de Vardel. Vardel només està llegint els indicadors i les operacions "
             "que Windows ha deixat al sistema.")
      << QString()
      << QStringLiteral("Vardel NO esborra cap clau ni valor del Registre i NO executa cap operació pendent.")
      << QString()
      << QStringLiteral(
             "Que una operació continuï pendent després d'un reinici no significa automàticament una "
             "avaria. Vardel intenta identificar quin fitxer o component la manté activa.")
      << QString() << QStringLiteral("COM ARREGLAR-HO:");

    if (!estat.pending) {
        l << QStringLiteral("Vardel no té prou dades per ordenar cap reparació ni cap reinici.")
          << QStringLiteral(
                 "Prem Actualitzar i torna-ho a comprovar. Si continua INCOMPLET, obre Windows Update i "
                 "revisa si Windows mostra alguna acció pendent.");
    } else if (*estat.pending) {
        l << QStringLiteral("1. Guarda els documents i tanca els programes que estiguis utilitzant.")
          << QStringLiteral("2. Si Windows Update està treballant, deixa que acabi abans de reiniciar.")
          << QStringLiteral(
                 "3. Fes INICI → Engegar/Apagar → REINICIA. És millor «Reinicia» que apagar i tornar a "
                 "engegar.")
          << QStringLiteral("4. Torna a Vardel i prem Actualitzar. Si l'avís desapareix: RESOLT.")
          << QStringLiteral(
                 "5. Si continua pendent, utilitza «Investigar fitxer». Si hi ha més d'una operació, "
                 "Vardel et deixarà triar quina vols investigar.");
    } else {
        l << QStringLiteral("No hi ha cap reinici pendent confirmat; no cal fer res.");
    }
    return l.join(u'\n');
}

std::vector<OperacioPendent> operacions_investigables(const EstatReiniciPendent& estat) {
    std::vector<OperacioPendent> sortida;
    for (const OperacioPendent& op : estat.pending_file_operations) {
        const QString origen = op.source.trimmed();
        if (!origen.isEmpty() && origen != u"—") sortida.push_back(op);
    }
    return sortida;
}

QString informe_investigacio_fitxer(const InvestigacioFitxerPendent& inv) {
    const MetadadesFitxer& m = inv.metadata;
    QStringList l;
    l << QStringLiteral("CRITERI VARDEL: ") + o_guio(inv.criterion) << QString();
    l << QStringLiteral("RUTA: ") + o_guio(inv.path);
    if (!inv.not_opened.isEmpty()) {
        l << QStringLiteral("EXISTEIX ARA: — (no comprovat)")
          << QStringLiteral("NO OBERT: ") + inv.not_opened;
    } else {
        l << QStringLiteral("EXISTEIX ARA: ") + (inv.exists ? QStringLiteral("SÍ") : QStringLiteral("NO"));
    }
    l << QStringLiteral("MIDA: ") +
             (inv.exists ? bytes_humans(static_cast<double>(inv.size)) : QStringLiteral("—"));
    QString modificat = QStringLiteral("—");
    if (inv.modified) {
        modificat = inv.modified->isValid() ? inv.modified->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                            : inv.modified->toString();
    }
    l << QStringLiteral("MODIFICAT: ") + o_guio(modificat) << QString();
    l << QStringLiteral("METADADES DEL FITXER:")
      << QStringLiteral("Fabricant / empresa: ") + o_guio(m.company)
      << QStringLiteral("Producte: ") + o_guio(m.product)
      << QStringLiteral("Descripció: ") + o_guio(m.description)
      << QStringLiteral("Versió del fitxer: ") + o_guio(m.file_version)
      << QStringLiteral("Versió del producte: ") + o_guio(m.product_version)
      << QStringLiteral("Nom original: ") + o_guio(m.original_filename) << QString();
    l << QStringLiteral("SIGNATURA DIGITAL:") << QStringLiteral("Estat: ") + o_guio(m.signature_status)
      << QStringLiteral("Signant: ") + o_guio(m.signer) << QString();
    l << QStringLiteral("SHA-256:");
    if (!inv.sha256.isEmpty()) {
        l << inv.sha256;
    } else if (!inv.hash_error.isEmpty()) {
        l << QStringLiteral("No calculat: ") + inv.hash_error;
    } else {
        l << QStringLiteral("—");
    }
    l << QString() << QStringLiteral("PROCESSOS QUE VARDEL L'HA TROBAT UTILITZANT:");
    if (inv.processes.empty() && inv.process_scan_errors > 0) {
        l << QStringLiteral("No s'ha pogut comprovar: ") + (inv.process_scan_error.trimmed().isEmpty()
                                                                ? QStringLiteral("tasklist no ha respost.")
                                                                : inv.process_scan_error.trimmed());
    } else if (inv.processes.empty()) {
        l << QStringLiteral("Cap procés detectat amb aquest mòdul carregat en la comprovació ràpida.");
    } else {
        for (const ProcesAmbModul& p : inv.processes) {
            l << QStringLiteral("• ") + o_guio(p.name) + QStringLiteral(" · PID ") + QString::number(p.pid) +
                     QStringLiteral(" · ") +
                     (p.found_by.isEmpty() ? QStringLiteral("coincidència") : p.found_by);
        }
    }
    l << QString() << QStringLiteral("SERVEIS POSSIBLEMENT RELACIONATS:")
      << QStringLiteral("Aquesta relació és per nom/ruta semblant; és una pista, no una prova.");
    if (m.services.empty()) {
        l << QStringLiteral("Cap servei relacionat trobat pel criteri de nom/ruta.");
    } else {
        for (const ServeiRelacionat& s : m.services) {
            l << QStringLiteral("• %1 (%2)")
                     .arg(o_guio(s.display_name.isEmpty() ? s.name : s.display_name), o_guio(s.name))
              << QStringLiteral("  Estat: %1 · Inici: %2 · PID: %3")
                     .arg(o_guio(s.state), o_guio(s.start_mode), QString::number(s.pid))
              << QStringLiteral("  Ruta: ") + o_guio(s.path);
        }
    }
    if (!m.error.isEmpty()) l << QString() << QStringLiteral("AVÍS DE METADADES: ") + m.error;
    l << QString() << QStringLiteral("CONCLUSIÓ PROVISIONAL:") << o_guio(inv.summary) << QString()
      << QStringLiteral("IMPORTANT:")
      << QStringLiteral(
             "Vardel NO ha eliminat el fitxer, NO ha aturat cap procés, NO ha modificat cap servei i NO ha "
             "esborrat PendingFileRenameOperations.");
    return l.join(u'\n');
}

}  // namespace vardel
