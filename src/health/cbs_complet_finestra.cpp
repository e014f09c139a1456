#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <memory>

#include "comu/finestra_modul.h"
#include "comu/valors.h"
#include "health/cbs_complet.h"
#include "health/cbs_finestres.h"
#include "health/obridors.h"

namespace vardel {

namespace {

const QString SENSE_FRANGES = QStringLiteral("No hi ha franges per analitzar.");

struct EstatComplet {
    QPlainTextEdit* text = nullptr;
};

QString franja(const std::optional<MomentCbs>& a, const std::optional<MomentCbs>& b) {
    return text_moment_cbs(a) + QStringLiteral(" → ") + text_moment_cbs(b);
}

std::vector<FilaTaula> files(const LecturaCbsComplet& r, const QStringList&) {
    std::vector<FilaTaula> sortida;
    for (std::size_t i = 0; i < r.windows.size(); ++i) {
        const FranjaCbs& w = r.windows[i];
        FilaTaula f;
        f.valors = {QString::number(i + 1),
                    franja(w.window_start, w.window_end),
                    QString::number(w.lines.size()),
                    QString::number(w.interesting.size()),
                    QString::number(w.counts.fallada),
                    QString::number(w.counts.hash),
                    QString::number(w.counts.corrupcio),
                    QString::number(w.counts.avis),
                    o_guio(w.criterion)};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

void mostrar_franja(FinestraModul& f, EstatComplet& e, int i) {
    const LecturaCbsComplet& r = f.resultat<LecturaCbsComplet>();
    if (i < 0 || static_cast<std::size_t>(i) >= r.windows.size()) return;
    const FranjaCbs& w = r.windows[static_cast<std::size_t>(i)];
    f.targeta(1)->establir(QString::number(w.interesting.size()),
                           QStringLiteral("fallades %1 · hash %2 · corrupció %3 · avisos %4")
                               .arg(w.counts.fallada)
                               .arg(w.counts.hash)
                               .arg(w.counts.corrupcio)
                               .arg(w.counts.avis));
    f.targeta(2)->establir(QString::number(w.items.size()),
                           QStringLiteral("fitxers/components/noms extrets"));
    f.targeta(3)->establir(o_guio(w.criterion), w.summary);

    QStringList l{QStringLiteral("CRITERI VARDEL: ") + o_guio(w.criterion),
                  QStringLiteral("RESUM: ") + o_guio(w.summary),
                  QStringLiteral("FRANJA SFC: ") + franja(w.start, w.end),
                  QStringLiteral("FRANJA CBS LLEGIDA: ") + franja(w.window_start, w.window_end),
                  QStringLiteral("LÍNIES CBS DINS FRANJA: ") + QString::number(w.lines.size()),
                  QString(),
                  QStringLiteral("ELEMENTS DETECTATS:")};
    for (const QString& nom : w.items) l << QStringLiteral("  • ") + nom;
    if (w.items.isEmpty()) l << QStringLiteral("  (cap)");
    l << QString() << QStringLiteral("LÍNIES INTERESSANTS:") << QString();
    for (const LiniaSospitosaCbs& s : w.interesting) {
        l << QStringLiteral("[%1]").arg(s.category.isEmpty() ? QStringLiteral("REVISAR") : s.category)
          << s.line << QString();
    }
    if (w.interesting.empty())
        l << QStringLiteral("(Vardel no ha trobat cap línia interessant en aquesta franja.)");
    e.text->setPlainText(l.join(QLatin1Char('\n')));
}

}  // namespace

void obrir_cbs_complet_sfc(QWidget* parent, const std::vector<GrupCbsSr>& sr_groups) {
    auto estat = std::make_shared<EstatComplet>();
    DescripcioModul<LecturaCbsComplet> d;
    d.titol = QStringLiteral("Vardel - CBS complet al voltant d'SFC");
    d.capcalera = QStringLiteral("CBS COMPLET AL VOLTANT D'SFC — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix el CBS.log complet dins la franja de cada comprovació d'SFC, amb 45 segons de marge "
        "abans i "
        "després. Busca errors, avisos, hash, corrupció i elements no reparables. No modifica ni repara "
        "res.");
    d.mida = {1450, 840};
    d.mida_minima = {1050, 650};
    d.nom_fil = QStringLiteral("VardelCBSComplet");
    d.text_lectura = QStringLiteral("Llegint el CBS.log complet al voltant de les comprovacions d'SFC...");
    d.periode_ms = 120;
    d.text_actualitzar = QStringLiteral("Analitzar CBS complet");
    d.targetes = {QStringLiteral("FRANGES ANALITZADES"), QStringLiteral("LÍNIES INTERESSANTS"),
                  QStringLiteral("ELEMENTS DETECTATS"), QStringLiteral("CRITERI")};
    d.columnes = {{QStringLiteral("num"), QStringLiteral("#"), 50, Alineacio::Centre},
                  {QStringLiteral("hora"), QStringLiteral("Franja"), 330, Alineacio::Esquerra},
                  {QStringLiteral("linies"), QStringLiteral("Línies CBS"), 90, Alineacio::Centre},
                  {QStringLiteral("interessants"), QStringLiteral("Interessants"), 100, Alineacio::Centre},
                  {QStringLiteral("fallades"), QStringLiteral("Fallades"), 90, Alineacio::Centre},
                  {QStringLiteral("hash"), QStringLiteral("Hash"), 80, Alineacio::Centre},
                  {QStringLiteral("corrupcio"), QStringLiteral("Corrupció"), 90, Alineacio::Centre},
                  {QStringLiteral("avis"), QStringLiteral("Avisos"), 80, Alineacio::Centre},
                  {QStringLiteral("criteri"), QStringLiteral("Criteri"), 110, Alineacio::Centre}};
    // The spans are fixed for the window's life: every reading analyses the same ones.
    d.llegir = [grups = sr_groups] { return llegir_cbs_complet_franjes_windows(grups); };
    d.files = &files;
    d.estat_final = [](const LecturaCbsComplet& r) {
        if (!r.errors.isEmpty())
            return QStringLiteral("Lectura parcial · ") + r.errors.join(QStringLiteral(" · "));
        return QStringLiteral("Lectura acabada · %1 franja(es).").arg(r.windows.size());
    };
    d.construir = [estat](FinestraModul& f) {
        taula_cinc_files(f);
        estat->text = text_registre_cbs(&f);
        if (QVBoxLayout* arrel = cos_finestra_cbs(f)) arrel->addWidget(estat->text, 1);
        QObject::connect(f.taula(), &TaulaVardel::seleccio_canviada, &f, [&f, estat] {
            f.protegir([&] { mostrar_franja(f, *estat, f.registre_seleccionat()); });
        });
    };
    d.en_pintat = [estat](FinestraModul& f) {
        const LecturaCbsComplet& r = f.resultat<LecturaCbsComplet>();
        if (!r.errors.isEmpty()) {
            // A failed reading shows nothing of the one before.
            f.targeta(0)->establir(QStringLiteral("—"), QStringLiteral("franges d'SFC trobades"));
            f.targeta(1)->establir(QStringLiteral("—"), QString());
            f.targeta(2)->establir(QStringLiteral("—"), QString());
            f.targeta(3)->establir(QStringLiteral("—"), SENSE_FRANGES);
            estat->text->clear();
            return;
        }
        f.targeta(0)->establir(QString::number(r.windows.size()), QStringLiteral("franges d'SFC trobades"));
        if (r.windows.empty()) {
            f.targeta(1)->establir(QStringLiteral("0"), f.targeta(1)->detall()->text());
            f.targeta(2)->establir(QStringLiteral("0"), f.targeta(2)->detall()->text());
            f.targeta(3)->establir(QStringLiteral("—"), SENSE_FRANGES);
            estat->text->clear();
            return;
        }
        // The oldest span needing attention, else the last one.
        int triada = static_cast<int>(r.windows.size()) - 1;
        for (std::size_t i = 0; i < r.windows.size(); ++i) {
            if (r.windows[i].criterion == QLatin1StringView("VIGILAR")) {
                triada = static_cast<int>(i);
                break;
            }
        }
        f.taula()->seleccionar_fila(triada);
        mostrar_franja(f, *estat, triada);
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
