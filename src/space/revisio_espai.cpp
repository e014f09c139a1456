#include "space/revisio_espai.h"

#include <cmath>

#include "comu/format.h"
#include "comu/rutes_windows.h"

namespace vardel {

namespace {

constexpr long long GiB = 1073741824LL;
constexpr long long MiB_100 = 104857600LL;

}  // namespace

long long percentatge_enter(double p) {
    // nearbyint follows the default rounding mode, to nearest with ties to even.
    return static_cast<long long>(std::nearbyint(p));
}

QString darrer_component_ruta(const QString& ruta) {
    QString r = ruta;
    while (!r.isEmpty() && (r.endsWith(u'\\') || r.endsWith(u'/'))) r.chop(1);
    const qsizetype barra = std::max(r.lastIndexOf(u'\\'), r.lastIndexOf(u'/'));
    return r.mid(barra + 1);
}

RevisioEspai calcular_revisio_espai(const ResultatAnalisiEspai& r) {
    RevisioEspai v;

    // 1. Free space, at the root only.
    if (r.volume_total && *r.volume_total != 0 && r.volume_free) {
        const double p = static_cast<double>(*r.volume_free) / static_cast<double>(*r.volume_total) * 100.0;
        const QString lliure = bytes_humans(static_cast<double>(*r.volume_free));
        const QString pc = QString::number(percentatge_enter(p));
        if (p < 10) {
            v.linies << QStringLiteral("REVISAR · Espai lliure baix: %1 (%2% del volum).").arg(lliure, pc);
            v.peces << QStringLiteral("Espai lliure BAIX: %1%").arg(pc);
        } else if (p < 20) {
            v.linies << QStringLiteral("VIGILAR · Espai lliure: %1 (%2% del volum).").arg(lliure, pc);
            v.peces << QStringLiteral("Espai lliure: %1%").arg(pc);
        } else {
            v.linies << QStringLiteral("BÉ · Espai lliure: %1 (%2% del volum).").arg(lliure, pc);
            v.peces << QStringLiteral("Espai lliure: %1%").arg(pc);
        }
    } else {
        v.linies << QStringLiteral("INFORMATIU · Espai lliure: dada disponible només a l'arrel del volum.");
    }

    // 2. The recycle bin among the direct entries.
    bool paperera = false;
    for (const FilaElementDirecte& e : r.entries) {
        if (darrer_component_ruta(e.ruta).toLower() != u"$recycle.bin") continue;
        paperera = true;
        v.recycle_size += e.mida;
        v.recycle_path = e.ruta;
    }
    if (paperera) {
        const QString mida = bytes_humans(static_cast<double>(v.recycle_size));
        if (v.recycle_size >= GiB) {
            v.linies << QStringLiteral("REVISAR · Paperera: %1. Vardel no l'esborrarà sense autorització.")
                            .arg(mida);
            v.peces << QStringLiteral("Paperera: %1").arg(mida);
        } else if (v.recycle_size >= MiB_100) {
            v.linies << QStringLiteral("VIGILAR · Paperera: %1.").arg(mida);
            v.peces << QStringLiteral("Paperera: %1").arg(mida);
        } else {
            v.linies << QStringLiteral("BÉ · Paperera: %1.").arg(mida);
        }
    } else {
        v.linies << QStringLiteral(
            "INFORMATIU · Paperera: no s'ha detectat com a element directe d'aquesta ruta.");
    }

    // 3. Big files among the 50 largest.
    for (const FitxerGran& g : r.largest) {
        if (g.logica >= GiB) v.fitxers_grans_actuals.push_back(g);
    }
    if (!v.fitxers_grans_actuals.empty()) {
        const auto n = static_cast<long long>(v.fitxers_grans_actuals.size());
        v.linies << QStringLiteral("REVISAR · Entre els 50 fitxers més grans, %1 ocupen 1 GB o més.").arg(n);
        v.peces << QStringLiteral(">1 GB: %1 fitxers").arg(n);
    } else if (!r.largest.empty()) {
        v.linies << QStringLiteral("BÉ · Cap dels 50 fitxers més grans arriba a 1 GB.");
    }

    // 4. Locked system files, or else the shadow copies in use.
    QStringList noms;
    long long mida_sistema = 0;
    for (const FitxerSenseAllocacio& f : r.allocation_unknown_files) {
        if (f.codi != 32 || !es_fitxer_sistema_bloquejat(f.ruta)) continue;
        noms << darrer_component_ruta(f.ruta);
        mida_sistema += f.logica;
    }
    if (!noms.isEmpty()) {
        const QString mida = bytes_humans(static_cast<double>(mida_sistema));
        v.linies << QStringLiteral("NO TOCAR AUTOMÀTICAMENT · Sistema en ús: %1 · %2.")
                        .arg(noms.join(QStringLiteral(", ")), mida);
        v.peces << QStringLiteral("Sistema protegit: %1").arg(mida);
    } else if (r.vss_used) {
        v.linies << QStringLiteral("INFORMATIU · VSS/còpies d'ombra en ús: %1.")
                        .arg(bytes_humans(static_cast<double>(*r.vss_used)));
    }

    v.resum = v.peces.isEmpty() ? QStringLiteral("No hi ha cap avís destacat.")
                                : v.peces.join(QStringLiteral(" · "));
    return v;
}

std::vector<TargetaEspai> targetes_resultat_espai(const ResultatAnalisiEspai& r) {
    const auto b = [](long long v) { return bytes_humans(static_cast<double>(v)); };
    const auto b_abs = [](long long v) {
        return bytes_humans(v < 0 ? -static_cast<double>(v) : static_cast<double>(v));
    };
    const QString guio = QStringLiteral("—");
    const bool arrel = r.is_volume_root && r.volume_used.has_value();
    std::vector<TargetaEspai> t;

    if (arrel) {
        t.push_back({QStringLiteral("OCUPAT SEGONS WINDOWS"), b(*r.volume_used),
                     QStringLiteral("%1 lliures de %2")
                         .arg(b(r.volume_free.value_or(0)), b(r.volume_total.value_or(0)))});
    } else {
        t.push_back({QStringLiteral("OCUPAT SEGONS WINDOWS"), guio,
                     QStringLiteral("Només es mostra a l'arrel de la unitat")});
    }
    t.push_back({QStringLiteral("MIDA LÒGICA"), b(r.logical_total),
                 QStringLiteral("Contingut real dels fitxers llegits")});
    t.push_back({QStringLiteral("ESPAI FÍSIC DELS FITXERS"), b(r.physical_total),
                 QStringLiteral("AllocationSize informat directament per Windows")});
    if (arrel) {
        const long long resta = *r.volume_used - r.physical_total;
        t.push_back({QStringLiteral("PENDENT DE RECONCILIAR"), b_abs(resta),
                     resta >= 0 ? QStringLiteral(
                                      "Ocupat total menys AllocationSize mesurat; inclou fitxers del sistema "
                                      "bloquejats, VSS, reserva i metadades")
                                : QStringLiteral("La suma física supera l'ocupació informada")});
    } else {
        t.push_back({QStringLiteral("PENDENT DE RECONCILIAR"), guio,
                     QStringLiteral("Comparació disponible a l'arrel")});
    }

    t.push_back({QStringLiteral("MIDA DEL CLÚSTER"),
                 r.cluster_size && *r.cluster_size > 0 ? b(*r.cluster_size) : QStringLiteral("No disponible"),
                 QStringLiteral("Unitat mínima d'assignació del volum")});
    t.push_back({QStringLiteral("FITXERS LLEGITS"), numero_humans(static_cast<double>(r.files)),
                 QStringLiteral("%1 sense mida física").arg(r.physical_unknown)});
    // The same files on both sides: those whose allocated size is known.
    const long long diferencia = r.physical_total - r.logical_with_physical;
    if (diferencia > 0) {
        t.push_back({QStringLiteral("SOBRECOST D'ASSIGNACIÓ"), b(diferencia),
                     QStringLiteral("Només fitxers amb AllocationSize conegut")});
    } else if (diferencia < 0) {
        t.push_back(
            {QStringLiteral("ESTALVI D'ASSIGNACIÓ"), b_abs(diferencia),
             QStringLiteral(
                 "Només fitxers amb AllocationSize conegut; compressió i sparse poden reduir espai")});
    } else {
        t.push_back({QStringLiteral("DIFERÈNCIA D'ASSIGNACIÓ"), QStringLiteral("0.0 B"),
                     QStringLiteral("Entre els fitxers amb AllocationSize conegut")});
    }
    t.push_back({QStringLiteral("ELEMENTS SENSE ACCÉS"), QString::number(r.errors),
                 QStringLiteral("Fitxers o carpetes que no s'han pogut llegir")});

    if (r.reserved_bytes) {
        t.push_back({QStringLiteral("RESERVA WINDOWS"), b(*r.reserved_bytes),
                     QStringLiteral("Reserva informada per fsutil volume diskfree")});
    } else {
        t.push_back({QStringLiteral("RESERVA WINDOWS"), guio,
                     QStringLiteral("Disponible en NTFS amb permisos suficients")});
    }
    const QString sense_vss = QStringLiteral("Sense dada VSS per aquesta unitat");
    t.push_back({QStringLiteral("VSS USAT"), r.vss_used ? b(*r.vss_used) : guio,
                 r.vss_used ? QStringLiteral("Espai de còpies d'ombra realment usat") : sense_vss});
    t.push_back({QStringLiteral("VSS ASSIGNAT"), r.vss_allocated ? b(*r.vss_allocated) : guio,
                 r.vss_allocated ? QStringLiteral("Espai actualment assignat a VSS") : sense_vss});
    t.push_back({QStringLiteral("VSS MÀXIM"), r.vss_max ? b(*r.vss_max) : guio,
                 r.vss_max ? QStringLiteral("Límit màxim configurat per a VSS") : sense_vss});
    return t;
}

QString linia_sense_allocacio(const ResultatAnalisiEspai& r) {
    const CubetesSenseAllocacio c = cubetes_sense_allocacio(r.allocation_unknown_files);
    const auto b = [](long long v) { return bytes_humans(static_cast<double>(v)); };
    return QStringLiteral(
               "Sense AllocationSize: %1 fitxers · %2.  Sistema en ús: %3 / %4 · Accés denegat: %5 / %6 · "
               "Altres: %7 / %8")
        .arg(numero_humans(static_cast<double>(r.physical_unknown)), b(r.physical_unknown_logical))
        .arg(c.sistema_en_us.fitxers)
        .arg(b(c.sistema_en_us.bytes))
        .arg(c.acces_denegat.fitxers)
        .arg(b(c.acces_denegat.bytes))
        .arg(c.altres_bloquejats.fitxers + c.altres.fitxers)
        .arg(b(c.altres_bloquejats.bytes + c.altres.bytes));
}

std::vector<BlocDiagnosticWindows> executar_diagnostic_windows(const QString& unitat) {
    const QString mostrada = arrel_unitat(unitat);
    const auto arrel = arrel_unitat_per_eines(unitat);
    std::vector<BlocDiagnosticWindows> blocs;
    blocs.push_back({QStringLiteral("CÒPIES D'OMBRA / VSS"),
                     QStringLiteral("vssadmin list shadowstorage /for=") + arrel.value_or(mostrada),
                     {}});
    blocs.push_back({QStringLiteral("ESTAT D'ESPAI DEL VOLUM"),
                     QStringLiteral("fsutil volume diskfree ") + arrel.value_or(mostrada),
                     {}});
    if (!arrel) {
        for (BlocDiagnosticWindows& b : blocs) {
            b.resultat.fallada = ResultatConsultaWindows::Fallada::Altra;
            b.resultat.errors = QStringLiteral("la ruta no és l'arrel d'una unitat amb lletra.");
        }
        return blocs;
    }
    blocs[0].resultat = executar_consulta_windows(ordre_vssadmin_shadowstorage(*arrel), 30);
    blocs[1].resultat = executar_consulta_windows(ordre_fsutil_diskfree(*arrel), 30);
    return blocs;
}

QString sortida_bloc_diagnostic(const ResultatConsultaWindows& r) {
    switch (r.fallada) {
        case ResultatConsultaWindows::Fallada::NoTrobada:
            return QStringLiteral("Aquesta eina de Windows no s'ha trobat.");
        case ResultatConsultaWindows::Fallada::TempsEsgotat:
            return QStringLiteral("La consulta ha superat els 30 segons i s'ha aturat.");
        case ResultatConsultaWindows::Fallada::Altra:
            return QStringLiteral("No s'ha pogut fer la consulta: ") + r.errors.trimmed();
        case ResultatConsultaWindows::Fallada::Cap:
            break;
    }
    const QString sortida = r.sortida.trimmed();
    const QString errors = r.errors.trimmed();
    QStringList parts;
    if (!sortida.isEmpty()) parts << sortida;
    if (!errors.isEmpty()) {
        if (!parts.isEmpty()) parts << QString();
        parts << QStringLiteral("[Windows informa]") << errors;
    }
    if (parts.isEmpty()) return QStringLiteral("Sense sortida. Codi de retorn: %1").arg(r.codi);
    return parts.join(u'\n');
}

QString text_diagnostic_windows(const std::vector<BlocDiagnosticWindows>& blocs) {
    const QString ratlla(72, u'=');
    QStringList l;
    l << QStringLiteral("VARDEL — DIAGNÒSTIC D'ESPAI DE WINDOWS") << ratlla << QString();
    for (const BlocDiagnosticWindows& b : blocs) {
        l << QString() << QStringLiteral("--- %1 ---").arg(b.titol) << QStringLiteral("Ordre: ") + b.ordre
          << QString();
        l << sortida_bloc_diagnostic(b.resultat);
    }
    l << QString() << ratlla << QStringLiteral("Fi del diagnòstic. Vardel no ha modificat res.");
    return l.join(u'\n');
}

}  // namespace vardel
