#include "space/informe_fitxers_avancats.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "comu/fitxers.h"
#include "comu/format.h"
#include "comu/rellotge.h"
#include "comu/ruta_bytes.h"
#include "comu/text.h"
#include "plataforma/directoris.h"
#include "plataforma/fitxers.h"

namespace vardel {

namespace {

const QString GUIO = QStringLiteral("—");
constexpr int MAX_LLISTA_INFORME = 100;

QString n(long long v) {
    return QString::number(v);
}
QString nh(long long v) {
    return numero_humans(static_cast<double>(v));
}
QString s(long long v) {
    return bytes_humans(static_cast<double>(v));
}
QString o(const QString& t, const QString& defecte = GUIO) {
    return t.isEmpty() ? defecte : t;
}

void capcalera(QStringList& l, const QString& titol) {
    l << titol << QString(titol.size(), u'-');
}

QString linia_fitxer(const FitxerAvancat& f, bool data_primer) {
    const QString tipus = o(f.tipus, TIPUS_ALTRE);
    const QString data = _data_fitxer_vardel(f.mtime, tipus);
    const QString primer =
        data_primer ? data + QStringLiteral(" · ") + s(f.size) : s(f.size) + QStringLiteral(" · ") + data;
    return primer + QStringLiteral(" · ") + tipus + QStringLiteral(" · ") +
           o(f.criteri, QStringLiteral("REVISAR")) + QStringLiteral(" · ") + o(f.path);
}

}  // namespace

QStringList linies_informe_fitxers_avancats(const ResultatFitxersAvancats& data,
                                            const DecisionsDuplicats& decisions, const QString& moment) {
    QStringList l;
    l << QStringLiteral("LURVIA VARDEL — FITXERS AVANÇATS") << QString(72, u'=');
    if (data.cancelled) l << QStringLiteral("ANÀLISI ATURADA · resultats parcials");
    l << QStringLiteral("Data: ") + moment << QStringLiteral("Arrel analitzada: ") + o(data.root)
      << QStringLiteral("Fitxers llegits: ") + nh(data.files_scanned)
      << QStringLiteral("Carpetes llegides: ") + nh(data.dirs_scanned)
      << QStringLiteral("Mida total vista: ") + s(data.bytes_seen)
      << QStringLiteral("Errors lectura: ") + n(data.errors)
      << QStringLiteral("Enllaços/reparse ignorats: ") + n(data.links_skipped)
      << QStringLiteral("Fitxers/directoris remots o virtuals omesos: ") + n(data.remote_skipped)
      << QStringLiteral("Mida declarada de fitxers remots omesos: ") + s(data.remote_skipped_bytes)
      << QStringLiteral("Antics grans d'aplicació/sistema apartats de la pestanya: ") +
             n(data.old_app_skipped) + QStringLiteral(" · ") + s(data.old_app_skipped_bytes)
      << QString();

    const ResumGlobalDecisions g = resum_global_decisions_duplicats_vardel(data.duplicate_groups, decisions);
    capcalera(l, QStringLiteral("RESUM DE DECISIONS MANUALS"));
    l << QStringLiteral("Grups complets: ") + n(g.groups_complete)
      << QStringLiteral("Grups parcials: ") + n(g.groups_partial)
      << QStringLiteral("Grups incomplets: ") + n(g.groups_incomplete)
      << QStringLiteral("Grups sense decidir: ") + n(g.groups_undecided)
      << QStringLiteral("Fitxers marcats CONSERVAR: ") + n(g.files_keep)
      << QStringLiteral("Fitxers marcats POSSIBLE SOBRANT: ") + n(g.files_surplus)
      << QStringLiteral("Mida marcada POSSIBLE SOBRANT: ") + s(g.surplus_bytes_marked)
      << QStringLiteral("Espai repetit dins de grups amb decisió completa: ") + s(g.complete_reclaimable)
      << QString();

    capcalera(l, QStringLiteral("DUPLICATS REALS (SHA-256)"));
    l << QStringLiteral("Grups: ") + QString::number(data.duplicate_groups.size())
      << QStringLiteral("Fitxers dins de grups duplicats: ") + n(data.duplicate_files)
      << QStringLiteral("Espai potencial repetit: ") + s(data.duplicate_reclaimable) << QString();

    if (!data.remote_examples.isEmpty()) {
        capcalera(l, QStringLiteral("EXEMPLES REMOTS/VIRTUALS OMESOS"));
        for (const QString& e : data.remote_examples.mid(0, MAX_EXEMPLES_REMOTS_VARDEL))
            l << QStringLiteral("  • ") + e;
        l << QString();
    }

    int comptats = 0;
    for (const GrupDuplicatsAvancat& grup : data.duplicate_groups) {
        if (++comptats > MAX_LLISTA_INFORME) break;
        const SuggerimentConservacio sug = suggerir_conservacio_grup_vardel(grup);
        const ResumDecisionsGrup r = resum_decisions_grup_vardel(grup, decisions);
        l << QStringLiteral("GRUP %1 · %2 còpies · %3 cadascuna · potencial %4")
                 .arg(n(grup.group), n(grup.count), s(grup.size), s(grup.reclaimable))
          << QStringLiteral("Criteri: ") + o(grup.criteri, QStringLiteral("REVISAR"))
          << QStringLiteral("Tipus: ") + o(grup.tipus_resum) << QStringLiteral("Motiu: ") + o(grup.motiu)
          << QStringLiteral("Assistent: ") + o(sug.action) + QStringLiteral(" · confiança ") +
                 o(sug.confidence)
          << QStringLiteral("Candidat a conservar: ") + o(sug.candidate_path)
          << QStringLiteral("Decisió manual grup: ") + o(r.state, DECISIO_SENSE);
        for (const DetallCopiaDuplicat& d : grup.path_details) {
            l << QStringLiteral("  • [") + o(d.tipus, TIPUS_ALTRE) + QStringLiteral(" · ") +
                     o(d.criteri, QStringLiteral("REVISAR")) + QStringLiteral(" · ") +
                     llegir_decisio_duplicat_vardel(decisions, grup.hash, d.path) + QStringLiteral("] ") +
                     o(d.path);
        }
        l << QString();
    }

    l << QString();
    capcalera(l, QStringLiteral("FITXERS MÉS GROSSOS"));
    for (std::size_t i = 0; i < data.top_files.size() && i < MAX_LLISTA_INFORME; ++i)
        l << linia_fitxer(data.top_files[i], false);

    l << QString();
    capcalera(l, QStringLiteral("EXTENSIONS QUE MÉS OCUPEN"));
    for (std::size_t i = 0; i < data.extensions.size() && i < MAX_LLISTA_INFORME; ++i) {
        const EstadisticaExtensio& e = data.extensions[i];
        l << o(e.extension) + QStringLiteral(" · ") + nh(e.count) + QStringLiteral(" fitxers · ") +
                 s(e.bytes);
    }

    l << QString();
    capcalera(l, QStringLiteral("FITXERS GROSSOS ANTICS"));
    for (std::size_t i = 0; i < data.old_large.size() && i < MAX_LLISTA_INFORME; ++i)
        l << linia_fitxer(data.old_large[i], true);

    l << QString() << QStringLiteral("IMPORTANT:") << QStringLiteral("Aquest informe és només informatiu.")
      << QStringLiteral("Vardel no ha eliminat, mogut ni modificat cap fitxer.");
    return l;
}

QString guardar_informe_fitxers_avancats(const ResultatFitxersAvancats& data, const QString& carpeta_donada) {
    QString carpeta = carpeta_donada;
    try {
        if (carpeta.isEmpty()) carpeta = carpeta_fitxers_avancats_vardel();
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
    if (const auto motiu = crear_carpeta_sense_enllacos(carpeta))
        throw std::runtime_error(motiu->toStdString());
    const QDateTime ara = Rellotge::actual().ara();
    const QString segell = ara.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // A damaged decisions file reads as none here and stays where it is; one that cannot be read
    // now may hold decisions, which a report without them would call untaken.
    // On a worker: a file another program holds for a moment is waited for.
    const CarregaDecisions carrega = carregar_decisions_duplicats_vardel(
        QDir(carpeta).filePath(QStringLiteral("decisions_duplicats.json")), false, std::nullopt,
        INTENTS_LECTURA_MAGATZEM);
    if (carrega.avis)
        throw std::runtime_error(
            (*carrega.avis +
             QStringLiteral("\nSense les decisions desades, l'informe donaria cada grup per no decidit."))
                .toStdString());
    const DecisionsDuplicats& decisions = carrega.decisions;
#ifdef Q_OS_WIN
    const QString final_linia = QStringLiteral("\r\n");
#else
    const QString final_linia = QStringLiteral("\n");
#endif
    const QByteArray text =
        linies_informe_fitxers_avancats(data, decisions, ara.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            .join(final_linia)
            .toUtf8();
    return escriure_fitxer_nou(carpeta, QStringLiteral("fitxers_avancats_") + segell, QStringLiteral(".txt"),
                               text);
}

}  // namespace vardel
