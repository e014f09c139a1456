#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/valors.h"
#include "health/cbs_finestres.h"
#include "health/cbs_sr.h"
#include "health/obridors.h"

namespace vardel {

namespace {

const QString SELECCIONA = QStringLiteral("Selecciona un grup [SR].");

// The window's own state: the shown group and its view, and the widgets below the table.
struct EstatSr {
    int mostrat = -1;
    bool totes = false;
    QListWidget* llista = nullptr;
    QPlainTextEdit* text = nullptr;
    QLabel* titol_linies = nullptr;
    QPushButton* vista = nullptr;
};

QString hora_grup(const GrupCbsSr& g) {
    const QString inici = text_moment_cbs(g.start);
    if (g.end && g.end != g.start) return inici + QStringLiteral(" → ") + text_moment_cbs(g.end);
    return inici;
}

std::vector<FilaTaula> files(const LecturaCbsSr& r, const QStringList&) {
    std::vector<FilaTaula> sortida;
    const auto& grups = r.analysis.groups;
    for (std::size_t i = 0; i < grups.size(); ++i) {
        const GrupCbsSr& g = grups[i];
        FilaTaula f;
        f.valors = {QString::number(i + 1),
                    hora_grup(g),
                    QString::number(g.total_lines),
                    QString::number(g.suspicious_count),
                    QString::number(g.items.size()),
                    QString::number(g.cannot_repair),
                    o_guio(g.criterion)};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

void buidar_grup(FinestraModul& f, EstatSr& e) {
    e.mostrat = -1;
    e.llista->clear();
    e.text->setPlainText(SELECCIONA);
    for (int i = 1; i <= 3; ++i) f.targeta(i)->establir(QStringLiteral("—"), QString());
}

void mostrar_grup(FinestraModul& f, EstatSr& e) {
    const LecturaCbsSr& r = f.resultat<LecturaCbsSr>();
    const auto& grups = r.analysis.groups;
    if (e.mostrat < 0 || static_cast<std::size_t>(e.mostrat) >= grups.size()) {
        e.llista->clear();
        e.text->setPlainText(SELECCIONA);
        return;
    }
    const GrupCbsSr& g = grups[static_cast<std::size_t>(e.mostrat)];
    e.llista->clear();
    e.llista->addItems(g.items);
    f.targeta(1)->establir(QString::number(g.suspicious_count),
                           QStringLiteral("hash: %1 · corrupció: %2 · no reparables: %3")
                               .arg(g.hash_mismatch)
                               .arg(g.corruption)
                               .arg(g.cannot_repair));
    f.targeta(2)->establir(
        QString::number(g.items.size()),
        QStringLiteral("%1 fitxer(s) · %2 component(s)").arg(g.files.size()).arg(g.components.size()));
    f.targeta(3)->establir(o_guio(g.criterion), g.summary);

    QStringList l{QStringLiteral("CRITERI VARDEL: ") + o_guio(g.criterion),
                  QStringLiteral("RESUM: ") + o_guio(g.summary),
                  QStringLiteral("INICI: ") + text_moment_cbs(g.start),
                  QStringLiteral("FINAL: ") + text_moment_cbs(g.end),
                  QStringLiteral("FITXER: ") + o_guio(r.path),
                  QString(),
                  QStringLiteral("IMPORTANT:"),
                  QStringLiteral("Vardel només ha llegit el registre. No ha reparat ni modificat res."),
                  QString(),
                  QString(95, QLatin1Char('=')),
                  QString()};
    if (!e.totes) {
        e.titol_linies->setText(QStringLiteral("LÍNIES SOSPITOSES DEL GRUP"));
        e.vista->setText(QStringLiteral("Veure totes [SR]"));
        for (const LiniaSospitosaCbs& s : g.suspicious_lines) {
            l << QStringLiteral("[%1]").arg(s.category.isEmpty() ? QStringLiteral("REVISAR") : s.category)
              << s.line << QString();
        }
        if (g.suspicious_lines.empty())
            l << QStringLiteral("(Vardel no ha trobat cap línia sospitosa en aquest grup.)");
    } else {
        e.titol_linies->setText(QStringLiteral("TOTES LES LÍNIES [SR] DEL GRUP"));
        e.vista->setText(QStringLiteral("Veure només sospitoses"));
        if (g.lines.isEmpty()) {
            l << QStringLiteral("(sense línies [SR])");
        } else {
            l << g.lines;
        }
    }
    e.text->setPlainText(l.join(QLatin1Char('\n')));
}

QWidget* zona_linies(FinestraModul& f, EstatSr& e) {
    auto* divisio = new QSplitter(Qt::Horizontal, &f);
    divisio->setChildrenCollapsible(false);

    QFrame* esquerra = panell_vardel(divisio);
    auto* de = new QVBoxLayout(esquerra);
    de->setContentsMargins(10, 8, 10, 8);
    de->addWidget(etiqueta_vardel(QStringLiteral("FITXERS / COMPONENTS DETECTATS"),
                                  QStringLiteral("CardTitle.TLabel"), esquerra));
    e.llista = new QListWidget(esquerra);
    e.llista->setObjectName(QStringLiteral("elements"));
    anell_focus(e.llista);
    de->addWidget(e.llista, 1);

    QFrame* dreta = panell_vardel(divisio);
    auto* dd = new QVBoxLayout(dreta);
    dd->setContentsMargins(10, 8, 10, 8);
    auto* capcalera = new QHBoxLayout;
    e.titol_linies =
        etiqueta_vardel(QStringLiteral("LÍNIES SOSPITOSES"), QStringLiteral("CardTitle.TLabel"), dreta);
    e.titol_linies->setObjectName(QStringLiteral("titol_linies"));
    capcalera->addWidget(e.titol_linies, 1);
    e.vista = new QPushButton(QStringLiteral("Veure totes [SR]"), dreta);
    e.vista->setObjectName(QStringLiteral("vista"));
    capcalera->addWidget(e.vista);
    dd->addLayout(capcalera);
    e.text = text_registre_cbs(dreta);
    e.text->setPlainText(SELECCIONA);
    dd->addWidget(e.text, 1);

    divisio->addWidget(esquerra);
    divisio->addWidget(dreta);
    divisio->setStretchFactor(0, 1);
    divisio->setStretchFactor(1, 3);
    divisio->setSizes({340, 1020});
    return divisio;
}

}  // namespace

QPlainTextEdit* text_registre_cbs(QWidget* pare) {
    auto* t = new QPlainTextEdit(pare);
    t->setObjectName(QStringLiteral("linies"));
    t->setReadOnly(true);
    t->setLineWrapMode(QPlainTextEdit::NoWrap);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    t->document()->setDocumentMargin(8);
    aplicar_estil(t, QStringLiteral("Diagnostic.TText"));
    return t;
}

QVBoxLayout* cos_finestra_cbs(FinestraModul& f) {
    // The frame lays its body out on a scrolled widget, the one that holds the table's panel.
    QWidget* marc = f.taula()->parentWidget();
    return marc->parentWidget() != nullptr ? qobject_cast<QVBoxLayout*>(marc->parentWidget()->layout())
                                           : nullptr;
}

void taula_cinc_files(FinestraModul& f) {
    // The table shows five rows and scrolls; what is left goes to the lines below.
    QTreeView* vista = f.taula()->vista();
    const int fila = vista->fontMetrics().height() + 10;
    const int capcalera = vista->fontMetrics().height() + 14;
    QWidget* marc = f.taula()->parentWidget();
    marc->setFixedHeight(capcalera + 5 * fila + 22);
    if (QVBoxLayout* arrel = cos_finestra_cbs(f)) arrel->setStretchFactor(marc, 0);
    vista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    f.sense_seleccio_ni_detall();
}

void obrir_cbs_sfc_windows(QWidget* parent) {
    auto estat = std::make_shared<EstatSr>();
    DescripcioModul<LecturaCbsSr> d;
    d.titol = QStringLiteral("Vardel - Detall SFC al CBS.log");
    d.capcalera = QStringLiteral("DETALL SFC DEL CBS.LOG — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel separa grups [SR] recents i busca hash que no coincideix, corrupció, fitxers no reparables i "
        "reparacions registrades. No modifica, neteja ni repara el CBS.log.");
    d.mida = {1450, 840};
    d.mida_minima = {1050, 650};
    d.nom_fil = QStringLiteral("VardelCBS80");
    d.text_lectura =
        QStringLiteral("Separant grups [SR] i buscant hash, corrupció i elements no reparables...");
    d.periode_ms = 120;
    d.text_actualitzar = QStringLiteral("Analitzar CBS / SFC");
    d.targetes = {QStringLiteral("GRUPS [SR]"), QStringLiteral("LÍNIES SOSPITOSES"),
                  QStringLiteral("FITXERS / COMPONENTS"), QStringLiteral("CRITERI DEL GRUP")};
    d.columnes = {{QStringLiteral("num"), QStringLiteral("#"), 50, Alineacio::Centre},
                  {QStringLiteral("hora"), QStringLiteral("Hora"), 330, Alineacio::Esquerra},
                  {QStringLiteral("linies"), QStringLiteral("Línies"), 90, Alineacio::Centre},
                  {QStringLiteral("sosp"), QStringLiteral("Sospitoses"), 100, Alineacio::Centre},
                  {QStringLiteral("fitxers"), QStringLiteral("Fitxers/elements"), 135, Alineacio::Centre},
                  {QStringLiteral("fallades"), QStringLiteral("No reparables"), 120, Alineacio::Centre},
                  {QStringLiteral("criteri"), QStringLiteral("Criteri"), 120, Alineacio::Centre}};
    d.botons = {{QStringLiteral("CBS complet de les franges"), [](FinestraModul& f) {
                     const LecturaCbsSr& r = f.resultat<LecturaCbsSr>();
                     if (r.analysis.groups.empty()) {
                         missatge_info(&f, QStringLiteral("Vardel"),
                                       QStringLiteral("Primer cal que Vardel hagi separat els grups [SR]."));
                         return;
                     }
                     obrir_cbs_complet_sfc(&f, r.analysis.groups);
                 }}};
    d.llegir = &llegir_cbs_sfc_windows;
    d.files = &files;
    d.estat_final = [](const LecturaCbsSr& r) {
        if (!r.errors.isEmpty())
            return QStringLiteral("Lectura parcial · ") + r.errors.join(QStringLiteral(" · "));
        return o_guio(r.analysis.criterion) + QStringLiteral(" · ") +
               (r.analysis.summary.isEmpty() ? QStringLiteral("Lectura acabada.") : r.analysis.summary);
    };
    d.construir = [estat](FinestraModul& f) {
        taula_cinc_files(f);
        f.zona_extra()->addWidget(etiqueta_vardel(QStringLiteral("COMPROVACIONS / GRUPS [SR] RECENTS"),
                                                  QStringLiteral("CardTitle.TLabel"), &f));
        if (QVBoxLayout* arrel = cos_finestra_cbs(f)) arrel->addWidget(zona_linies(f, *estat), 1);
        QObject::connect(f.taula(), &TaulaVardel::seleccio_canviada, &f, [&f, estat] {
            f.protegir([&] {
                const int r = f.registre_seleccionat();
                if (r < 0) return;
                estat->mostrat = r;
                estat->totes = false;
                mostrar_grup(f, *estat);
            });
        });
        QObject::connect(estat->vista, &QPushButton::clicked, &f, [&f, estat] {
            f.protegir([&] {
                if (estat->mostrat < 0) return;
                estat->totes = !estat->totes;
                mostrar_grup(f, *estat);
            });
        });
    };
    d.en_pintat = [estat](FinestraModul& f) {
        const LecturaCbsSr& r = f.resultat<LecturaCbsSr>();
        estat->totes = false;
        if (!r.errors.isEmpty()) {
            // A failed reading shows nothing of the one before.
            f.targeta(0)->establir(QStringLiteral("—"), QString());
            buidar_grup(f, *estat);
            return;
        }
        f.targeta(0)->establir(
            QString::number(r.analysis.group_count),
            QStringLiteral("%1 grup(s) amb incidències").arg(r.analysis.recent_suspicious_groups));
        const int i = r.analysis.selected_index;
        if (i < 0 || i >= f.taula()->nombre_files()) {
            buidar_grup(f, *estat);
            return;
        }
        f.taula()->seleccionar_fila(i);
        estat->mostrat = i;
        mostrar_grup(f, *estat);
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
