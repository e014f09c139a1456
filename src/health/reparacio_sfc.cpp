#include "health/reparacio_sfc.h"

#include <QDir>
#include <QSet>
#include <exception>
#include <stdexcept>

#include "comu/fitxers.h"
#include "comu/rellotge.h"
#include "comu/reparacions.h"
#include "comu/text.h"
#include "health/cbs_sr.h"

namespace vardel {

namespace {

const QString GUIO = QStringLiteral("—");
const QString NO_LLEGIT = QStringLiteral("no llegit");

QString o_guio(const QString& text) {
    return text.trimmed().isEmpty() ? GUIO : text;
}

QString codi_o_guio(const std::optional<int>& codi) {
    return codi ? QString::number(*codi) : GUIO;
}

// A name from the log on one line of its own.
QString una_linia(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

CapturaCbsSfc no_llegida(const QString& path, const QStringList& errors) {
    CapturaCbsSfc c;
    c.path = path;
    c.error = errors.isEmpty() ? QStringLiteral("No s'ha pogut llegir el CBS.log.") : errors.join(u" · ");
    return c;
}

}  // namespace

// ---- Photographs -----------------------------------------------------------------------

ResumCbsComplet _resum_cbs_complet(const LecturaCbsComplet& full_result) {
    ResumCbsComplet r;
    QSet<QString> vists;
    for (const FranjaCbs& f : full_result.windows) {
        r.counts.fallada += f.counts.fallada;
        r.counts.hash += f.counts.hash;
        r.counts.corrupcio += f.counts.corrupcio;
        r.counts.avis += f.counts.avis;
        r.counts.reparacio += f.counts.reparacio;
        for (const QString& nom : f.items) afegir_nom_cbs(r.items, vists, nom);
    }
    r.serious = r.counts.fallada + r.counts.hash + r.counts.corrupcio;
    return r;
}

CapturaCbsSfc captura_de_lectura(const LecturaCbsComplet& lectura) {
    if (!lectura.errors.isEmpty()) return no_llegida(lectura.path, lectura.errors);
    QStringList no_cobertes;
    for (const FranjaCbs& f : lectura.windows) {
        // A span the lines read do not cover (or hold no line of) may hide anything.
        if (f.criterion == QLatin1StringView("INFO INCOMPLETA")) no_cobertes.append(f.summary);
    }
    if (!no_cobertes.isEmpty() || lectura.windows.empty()) return no_llegida(lectura.path, no_cobertes);
    CapturaCbsSfc c;
    c.summary = _resum_cbs_complet(lectura);
    c.llegit = true;
    c.path = lectura.path;
    return c;
}

CapturaCbsSfc _capturar_abans_reparacio_sfc() {
    try {
        const LecturaCbsSr sr = llegir_cbs_sfc_windows();
        if (!sr.errors.isEmpty()) return no_llegida(sr.path, sr.errors);
        if (sr.analysis.groups.empty()) {
            CapturaCbsSfc c;
            c.llegit = true;
            c.path = sr.path;
            return c;
        }
        // The newest group, not the one the [SR] analysis would show first.
        const std::vector<FranjaSfc> franja{franja_de(sr.analysis.groups.back())};
        return captura_de_lectura(llegir_cbs_complet_franjes_windows(franja, CBS_MARGE_PER_DEFECTE));
    } catch (const std::exception& e) {
        return no_llegida({}, {qs(e.what())});
    }
}

FranjaSfc franja_execucio_sfc(const std::optional<QDateTime>& inici, const std::optional<QDateTime>& final) {
    FranjaSfc f;
    if (inici) f.start = MomentCbs::de(*inici);
    if (final) {
        f.end = MomentCbs::de(*final);
        // The log stamps whole seconds: a run that ends inside a second still wrote in it.
        if (f.end && final->time().msec() > 0) ++f.end->segons;
    }
    return f;
}

CapturaCbsSfc _capturar_despres_reparacio_sfc(const ResultatIntegritat& verify_result) {
    try {
        const FranjaSfc franja = franja_execucio_sfc(verify_result.started_at, verify_result.ended_at);
        if (!franja.start || !franja.end) {
            return no_llegida({},
                              {QStringLiteral("La verificació no té hora d'inici i de final; Vardel no la "
                                              "pot situar al CBS.log.")});
        }
        return captura_de_lectura(llegir_cbs_complet_franjes_windows(std::vector<FranjaSfc>{franja}, 0));
    } catch (const std::exception& e) {
        return no_llegida({}, {qs(e.what())});
    }
}

ComparacioSfc _comparar_abans_despres_sfc(const CapturaCbsSfc& before, const CapturaCbsSfc& after) {
    ComparacioSfc c;
    if (!before.llegit || !after.llegit) return c;
    c.comparable = true;
    QSet<QString> abans;
    QSet<QString> despres;
    for (const QString& n : before.summary.items) abans.insert(n.toLower());
    for (const QString& n : after.summary.items) despres.insert(n.toLower());
    for (const QString& n : before.summary.items) {
        if (!despres.contains(n.toLower())) c.resolved.append(n);
    }
    for (const QString& n : after.summary.items) {
        (abans.contains(n.toLower()) ? c.remain : c.nous).append(n);
    }
    return c;
}

// ---- The report ------------------------------------------------------------------------

QString _fmt_integritat_dt(const std::optional<QDateTime>& dt) {
    if (!dt || !dt->isValid()) return GUIO;
    const QDateTime local = dt->toTimeZone(Rellotge::actual().zona());
    return local.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString nom_informe_sfc(const QDateTime& moment) {
    const QDateTime local = moment.toTimeZone(Rellotge::actual().zona());
    return QStringLiteral("SFC_") + local.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral(".txt");
}

QString text_informe_reparacio_sfc(const DadesReparacioSfc& data, const QDateTime& data_informe) {
    QStringList l;
    const auto items = [&l](const QStringList& noms) {
        for (const QString& n : noms) l << QStringLiteral("  - ") + una_linia(n);
    };
    const auto recompte = [](const CapturaCbsSfc& c, qsizetype n) {
        return c.llegit ? QString::number(n) : NO_LLEGIT;
    };
    const auto ruta = [&l](const QString& etiqueta, const CapturaCbsSfc& c) {
        l << etiqueta + o_guio(una_linia(c.path));
        if (!c.llegit) l << QStringLiteral("  (no llegit: ") + una_linia(c.error) + QStringLiteral(")");
    };
    const ResultatIntegritat& rep = data.repair;
    const ResultatIntegritat& ver = data.verify;

    l << QStringLiteral("LURVIA VARDEL - QUELT") << QStringLiteral("REPARACIÓ CONTROLADA SFC /SCANNOW")
      << QString(78, QLatin1Char('=')) << QStringLiteral("Data informe: ") + _fmt_integritat_dt(data_informe)
      << QString();

    l << QStringLiteral("ABANS") << QStringLiteral("-----");
    ruta(QStringLiteral("Registre CBS: "), data.before);
    l << QStringLiteral("Elements detectats: ") + recompte(data.before, data.before.summary.items.size())
      << QStringLiteral("Incidències fortes CBS: ") + recompte(data.before, data.before.summary.serious);
    items(data.before.summary.items);
    l << QString();

    l << QStringLiteral("REPARACIÓ") << QStringLiteral("---------")
      << QStringLiteral("Ordre: sfc.exe /scannow")
      << QStringLiteral("Inici: ") + _fmt_integritat_dt(rep.started_at)
      << QStringLiteral("Final: ") + _fmt_integritat_dt(rep.ended_at)
      << QStringLiteral("Durada: ") + QString::number(rep.duration_seconds.value_or(0.0), 'f', 1) +
             QStringLiteral(" s")
      << QStringLiteral("Codi: ") + codi_o_guio(rep.returncode)
      << QStringLiteral("Criteri: ") + o_guio(rep.criterion)
      << QStringLiteral("Resum: ") + o_guio(rep.summary) << QString()
      << QStringLiteral("SORTIDA SFC /SCANNOW:");
    if (rep.text.isEmpty()) {
        l << QStringLiteral("(sense text)");
    } else {
        // The output as captured; only its line ends become the report's.
        QString sortida = rep.text;
        sortida.remove(QLatin1Char('\r'));
        l << sortida.split(QLatin1Char('\n'));
    }
    l << QString();

    l << QStringLiteral("VERIFICACIÓ DESPRÉS") << QString(19, QLatin1Char('-'))
      << QStringLiteral("Ordre: sfc.exe /verifyonly")
      << QStringLiteral("Inici: ") + _fmt_integritat_dt(ver.started_at)
      << QStringLiteral("Final: ") + _fmt_integritat_dt(ver.ended_at)
      << QStringLiteral("Codi: ") + codi_o_guio(ver.returncode)
      << QStringLiteral("Criteri: ") + o_guio(ver.criterion)
      << QStringLiteral("Resum: ") + o_guio(ver.summary);
    ruta(QStringLiteral("Registre CBS després: "), data.after);
    l << QStringLiteral("Elements CBS després: ") + recompte(data.after, data.after.summary.items.size())
      << QStringLiteral("Incidències fortes CBS després: ") +
             recompte(data.after, data.after.summary.serious);
    items(data.after.summary.items);
    l << QString();

    const ComparacioSfc& c = data.comparison;
    const auto n_comp = [&c](const QStringList& noms) {
        return c.comparable ? QString::number(noms.size()) : NO_LLEGIT;
    };
    l << QStringLiteral("COMPARACIÓ") << QStringLiteral("----------");
    l << QStringLiteral("Resolts/desapareguts: ") + n_comp(c.resolved);
    items(c.resolved);
    l << QStringLiteral("Encara presents: ") + n_comp(c.remain);
    items(c.remain);
    l << QStringLiteral("Nous després: ") + n_comp(c.nous);
    items(c.nous);
    l << QString();

    l << QStringLiteral("IMPORTANT:")
      << QStringLiteral("Vardel només ha executat SFC /scannow amb confirmació explícita.")
      << QStringLiteral("No ha executat DISM /RestoreHealth ni cap altra reparació automàtica.");
    return l.join(QStringLiteral("\r\n"));
}

QString guardar_informe_reparacio_sfc(const DadesReparacioSfc& data) {
    const QDateTime nom_moment = Rellotge::actual().ara();
    QString carpeta;
    try {
        carpeta = carpeta_reparacions_integritat();
    } catch (const std::exception& e) {
        throw std::runtime_error("No s'ha pogut crear la carpeta dels informes: " + std::string(e.what()));
    }
    const QString text = text_informe_reparacio_sfc(data, Rellotge::actual().ara());
    const QString ruta = QDir::toNativeSeparators(
        QDir(QDir::fromNativeSeparators(carpeta)).filePath(nom_informe_sfc(nom_moment)));
    if (const auto error = escriure_fitxer_atomic(ruta, text.toUtf8()))
        throw std::runtime_error("No s'ha pogut escriure " + u8(ruta) + ": " + u8(*error));
    return ruta;
}

// ---- The repair's steps ----------------------------------------------------------------

DadesReparacioSfc executar_reparacio_sfc(const ReservaIntegritat& reserva,
                                         const std::function<void(ProgresReparacioSfc)>& enviar) {
    const auto avisar = [&enviar](ProgresReparacioSfc p) {
        if (enviar) enviar(std::move(p));
    };
    DadesReparacioSfc d;
    avisar(EstatReparacioSfc{QStringLiteral("1/4 · Capturant l'estat CBS ABANS...")});
    d.before = _capturar_abans_reparacio_sfc();
    avisar(FotografiaAbansSfc{d.before});
    avisar(EstatReparacioSfc{QStringLiteral("2/4 · Executant SFC /scannow. Pot trigar bastant...")});
    d.repair = executar_integritat_windows(QStringLiteral("SFC_REPAIR"), reserva);
    avisar(ResultatScannowSfc{d.repair});
    avisar(EstatReparacioSfc{QStringLiteral("3/4 · Verificant de nou amb SFC /verifyonly...")});
    d.verify = executar_integritat_windows(QStringLiteral("SFC"), reserva);
    avisar(ResultatVerificacioSfc{d.verify});
    avisar(EstatReparacioSfc{QStringLiteral("4/4 · Llegint CBS DESPRÉS i comparant...")});
    d.after = _capturar_despres_reparacio_sfc(d.verify);
    d.comparison = _comparar_abans_despres_sfc(d.before, d.after);
    try {
        d.report_path = guardar_informe_reparacio_sfc(d);
    } catch (const std::exception& e) {
        d.report_path.clear();
        d.report_error = qs(e.what());
    } catch (...) {
        d.report_path.clear();
        d.report_error = QStringLiteral("Error desconegut");
    }
    return d;
}

std::pair<QString, QString> veredicte_reparacio_sfc(const DadesReparacioSfc& data) {
    if (data.verify.criterion == QStringLiteral("BÉ") && data.after.llegit &&
        data.after.summary.serious == 0) {
        return {
            QStringLiteral("BÉ"),
            QStringLiteral("La verificació posterior no detecta problemes d'integritat i el CBS de la franja "
                           "posterior no mostra incidències fortes.")};
    }
    if (data.verify.criterion == QLatin1StringView("VIGILAR")) {
        return {
            QStringLiteral("VIGILAR"),
            QStringLiteral("Després de la reparació SFC encara detecta problemes. Vardel no farà cap segona "
                           "reparació automàtica.")};
    }
    return {
        QStringLiteral("INFORMATIU"),
        QStringLiteral("La reparació ha acabat, però cal revisar el resultat perquè la comprovació posterior "
                       "no és prou concloent.")};
}

QString valor_captura_sfc(const CapturaCbsSfc& captura) {
    return captura.llegit ? QString::number(captura.summary.items.size()) : NO_LLEGIT;
}

QString detall_abans_sfc(const CapturaCbsSfc& abans) {
    return QStringLiteral("elements · incidències CBS: ") +
           (abans.llegit ? QString::number(abans.summary.serious) : NO_LLEGIT);
}

QStringList linies_resultat_reparacio_sfc(const DadesReparacioSfc& data) {
    QStringList l;
    const auto [veredicte, resum] = veredicte_reparacio_sfc(data);
    const auto elements = [&l](const QStringList& noms) {
        for (const QString& n : noms) l << QStringLiteral("  • ") + n;
    };
    l << QStringLiteral("RESULTAT FINAL: ") + veredicte << QStringLiteral("RESUM: ") + resum << QString();

    l << QStringLiteral("ABANS") << QStringLiteral("-----");
    if (!data.before.llegit) {
        l << QStringLiteral("  (no llegit: ") + data.before.error + QStringLiteral(")");
    } else if (data.before.summary.items.isEmpty()) {
        l << QStringLiteral("  (Vardel no ha pogut extreure elements concrets.)");
    } else {
        elements(data.before.summary.items);
    }
    l << QString();

    l << QStringLiteral("SFC /SCANNOW") << QStringLiteral("------------")
      << QStringLiteral("Criteri: ") + o_guio(data.repair.criterion)
      << QStringLiteral("Resum: ") + o_guio(data.repair.summary)
      << QStringLiteral("Codi: ") + codi_o_guio(data.repair.returncode) << QString();

    l << QStringLiteral("SFC /VERIFYONLY DESPRÉS") << QStringLiteral("-----------------------")
      << QStringLiteral("Criteri: ") + o_guio(data.verify.criterion)
      << QStringLiteral("Resum: ") + o_guio(data.verify.summary);
    if (!data.after.llegit)
        l << QStringLiteral("CBS després: no llegit (") + data.after.error + QStringLiteral(")");
    l << QString();

    const ComparacioSfc& c = data.comparison;
    const auto n = [&c](const QStringList& noms) {
        return c.comparable ? QString::number(noms.size()) : NO_LLEGIT;
    };
    l << QStringLiteral("COMPARACIÓ CBS") << QStringLiteral("--------------");
    l << QStringLiteral("Resolts/desapareguts: ") + n(c.resolved);
    elements(c.resolved);
    l << QStringLiteral("Encara presents: ") + n(c.remain);
    elements(c.remain);
    l << QStringLiteral("Nous: ") + n(c.nous);
    elements(c.nous);

    if (data.report_error) {
        l << QString() << QStringLiteral("AVÍS: no s'ha pogut desar l'informe:") << *data.report_error;
    } else {
        l << QString() << QStringLiteral("INFORME DESAT:") << data.report_path;
    }
    l << QString() << QStringLiteral("SORTIDA COMPLETA DE SFC /SCANNOW:")
      << (data.repair.text.isEmpty() ? QStringLiteral("(sense text)") : data.repair.text);
    return l;
}

QString etiqueta_integritat(const QString& kind) {
    const auto t = tipus_integritat(kind);
    return t ? t->label : QString();
}

QStringList linies_resultat_integritat(const ResultatIntegritat& r) {
    QString comprovacio = etiqueta_integritat(r.kind);
    if (comprovacio.isEmpty()) comprovacio = !r.label.isEmpty() ? r.label : o_guio(r.kind);
    return {QStringLiteral("COMPROVACIÓ: ") + comprovacio,
            QStringLiteral("CRITERI VARDEL: ") + o_guio(r.criterion),
            QStringLiteral("RESULTAT: ") + o_guio(r.summary),
            QStringLiteral("CODI DE SORTIDA: ") + codi_o_guio(r.returncode),
            QString(),
            QStringLiteral("SORTIDA DE WINDOWS:"),
            r.text.isEmpty() ? QStringLiteral("(sense text)") : r.text,
            QString(),
            QStringLiteral("IMPORTANT: Vardel no ha reparat res.")};
}

}  // namespace vardel
