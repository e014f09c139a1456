// The analyser's secondary windows: the review lines, the files without allocated size, the
// Windows diagnosis and the before/after comparison. Each shows the result it was opened from.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "comu/dades_espai_windows.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/rutes_windows.h"
#include "comu/taula_vardel.h"
#include "comu/treball.h"
#include "plataforma/entorn.h"
#include "space/analitzador_espai_finestra.h"
#include "space/revisio_espai.h"

namespace vardel {

namespace {

// As the analyser's own queue.
constexpr int PERIODE_CUA_MS = 100;

// Above 2^53 bytes, about 9 petabytes, the cast to double would start to round; below that the
// formatter gets the exact count.
QString b(long long v) {
    return bytes_humans(static_cast<double>(v));
}

// An absent reading shows as a dash, while a reading of zero is still formatted as a size, so "not
// known" and "nothing there" stay apart on screen.
QString opcional_bytes(const std::optional<long long>& v) {
    return v ? b(*v) : QStringLiteral("—");
}
QString opcional_numero(const std::optional<long long>& v) {
    return v ? numero_humans(static_cast<double>(*v)) : QStringLiteral("—");
}
// For differences, where the sign tells growth from shrinkage. A change of exactly 0 still gets a
// figure; the dash is kept for a change that could not be worked out.
QString canvi_bytes(const std::optional<long long>& v) {
    return v ? bytes_humans_signat(static_cast<double>(*v)) : QStringLiteral("—");
}
QString canvi_numero(const std::optional<long long>& v) {
    return v ? numero_humans_signat(static_cast<double>(*v)) : QStringLiteral("—");
}

}  // namespace

// Builds one label for each line held in revisio_vardel_linies_. The labels take the texts as they
// are now, so a later analysis that refills the list does not alter a window already open.
void AnalitzadorEspai::veure_detalls_revisio() {
    if (revisio_vardel_linies_.isEmpty()) {
        missatge_info(this, QStringLiteral("Vardel"),
                      QStringLiteral("Encara no hi ha cap diagnòstic per mostrar."));
        return;
    }
    QWidget* w =
        finestra_secundaria(this, QStringLiteral("Vardel - Què convé revisar"), {900, 440}, {700, 360});
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(
        etiqueta_vardel(QStringLiteral("VARDEL — QUÈ CONVÉ REVISAR"), QStringLiteral("Title.TLabel"), w));
    auto* panell = panell_vardel(w);
    auto* pl = new QVBoxLayout(panell);
    // The panel adds no space of its own: the distance between lines comes from each label's
    // margins, 8 below one and 8 above the next, so 16 in all.
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    for (const QString& linia : revisio_vardel_linies_) {
        QLabel* e = etiqueta_llarga(linia, QStringLiteral("RevisioLinia.TLabel"), panell);
        // 820 is the width left for the text and 24 makes up for the 12 of margin on each side set
        // just below. Change those margins and this sum has to follow, or the text wraps at
        // another width.
        e->setMaximumWidth(820 + 24);
        e->setContentsMargins(12, 8, 12, 8);
        pl->addWidget(e);
    }
    l->addWidget(panell);
    l->addWidget(etiqueta_llarga(
        QStringLiteral("Aquest bloc només informa. Cap d'aquestes accions s'executa automàticament."),
        QStringLiteral("Subtitle.TLabel"), w));
    // The stretch takes the spare height, so that a short list stays together at the top and the
    // close button at the bottom.
    l->addStretch(1);
    l->addWidget(boto_tancar(w), 0, Qt::AlignRight);
    w->show();
}

// Lists the files whose allocated size could not be obtained, with their logical size and the
// Windows error code. The rows are built from allocation_unknown_files_ as it stands at this
// moment; the open window does not follow later scans.
void AnalitzadorEspai::veure_fitxers_sense_allocation() {
    if (allocation_unknown_files_.empty()) {
        missatge_info(this, QStringLiteral("Vardel"),
                      QStringLiteral("No hi ha fitxers pendents d'AllocationSize."));
        return;
    }
    QWidget* w = finestra_secundaria(this, QStringLiteral("Vardel - Fitxers sense AllocationSize"),
                                     {1100, 650}, {800, 500});
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(
        etiqueta_vardel(QStringLiteral("FITXERS SENSE ALLOCATIONSIZE"), QStringLiteral("Title.TLabel"), w));
    long long total = 0;
    // The total is of logical sizes, the only size known for these files, so it says nothing of
    // the space they really take on the disk.
    for (const FitxerSenseAllocacio& f : allocation_unknown_files_) total += f.logica;
    // Nothing is sorted in this method: the rows go in the vector's order, so the promise of
    // biggest to smallest in this text rests on the vector arriving already sorted. Both values go
    // in through a single arg call, which never looks for place markers inside the inserted texts.
    l->addWidget(etiqueta_vardel(
        QStringLiteral("%1 fitxers · %2 de mida lògica. Ordenats de més gran a més petit.")
            .arg(numero_humans(static_cast<double>(allocation_unknown_files_.size())), b(total)),
        QStringLiteral("Subtitle.TLabel"), w));
    l->addWidget(etiqueta_vardel(
        QStringLiteral("WinError 32 = fitxer en ús o bloquejat · WinError 5 = accés denegat."),
        QStringLiteral("Subtitle.TLabel"), w));
    auto* taula =
        new TaulaVardel({{QStringLiteral("fitxer"), QStringLiteral("Fitxer"), 650, Alineacio::Esquerra},
                         {QStringLiteral("mida"), QStringLiteral("Mida lògica"), 120, Alineacio::Dreta},
                         {QStringLiteral("error"), QStringLiteral("WinError"), 80, Alineacio::Centre},
                         {QStringLiteral("motiu"), QStringLiteral("Motiu"), 190, Alineacio::Esquerra}},
                        w);
    std::vector<FilaTaula> files;
    for (const FitxerSenseAllocacio& f : allocation_unknown_files_) {
        FilaTaula fila;
        // The values follow the order of the columns declared above, so a column added or moved
        // there must be changed here and in crus too. Code 0 means that no error number was kept,
        // and shows as a dash.
        fila.valors = {f.ruta, b(f.logica), f.codi == 0 ? QStringLiteral("—") : QString::number(f.codi),
                       descripcio_winerror(f.codi)};
        // The same four columns with the size and the code still as numbers: a file of 2048 bytes
        // keeps 2048 here, while valors holds only its formatted text.
        fila.crus = {f.ruta, f.logica, f.codi, descripcio_winerror(f.codi)};
        files.push_back(std::move(fila));
    }
    taula->afegir_files(std::move(files));
    l->addWidget(taula, 1);
    l->addWidget(
        etiqueta_llarga(QStringLiteral("Aquesta llista és informativa. Vardel no modifica aquests fitxers."),
                        QStringLiteral("Subtitle.TLabel"), w));
    l->addWidget(boto_tancar(w), 0, Qt::AlignRight);
    w->show();
}

// Shows what the system's own tools say about the drive. It opens the window with a waiting text,
// starts the work and returns; the answer replaces that text later, from the callbacks at the end.
void AnalitzadorEspai::diagnostic_windows() {
    // The main window says whether the process is elevated; another parent lets the tools
    // run and print what Windows refuses.
    const QVariant es_admin = master_ ? master_->property("es_admin") : QVariant();
    // Elsewhere there is no elevation to offer: the tools run and say what they cannot do.
    if (es_admin.isValid() && !es_admin.toBool() && plataforma::Entorn::actual().es_windows()) {
        // Reached only when the owner states outright that it is not elevated. Without an owner,
        // or with one that lacks the property, the QVariant is invalid and the question is
        // skipped.
        const bool si =
            pregunta_si_no(this, QStringLiteral("Vardel - Permisos d'administrador"),
                           QStringLiteral("Per consultar completament VSS i altres dades protegides de "
                                          "Windows, Vardel necessita permisos d'administrador.\n\nVols "
                                          "reobrir Vardel com administrador ara?"));
        // master_ cannot be null here, since a valid es_admin was read from it. The queued call
        // runs once control is back in the event loop, so the restart does not begin while this
        // method is still on the stack.
        if (si) QMetaObject::invokeMethod(master_, "reobrir_com_admin", Qt::QueuedConnection);
        // Either answer ends here: after a "no" the diagnosis window is not opened.
        return;
    }
    // The root is only for the titles; the work further down gets unitat_ itself.
    const QString arrel = arrel_unitat(unitat_);
    QWidget* w = finestra_secundaria(this, QStringLiteral("Vardel - Diagnòstic Windows - ") + arrel,
                                     {950, 650}, {760, 500});
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 14);
    // A deep folder's path never widens the window.
    auto* capcalera = new EtiquetaRetallada(QStringLiteral("DIAGNÒSTIC WINDOWS — "), arrel, w);
    aplicar_estil(capcalera, QStringLiteral("Title.TLabel"));
    l->addWidget(capcalera);
    l->addWidget(
        etiqueta_llarga(QStringLiteral("Només consulta. No modifica el volum. Si Windows exigeix permisos "
                                       "d'administrador, Vardel mostrarà l'error."),
                        QStringLiteral("Subtitle.TLabel"), w));
    auto* text = new QPlainTextEdit(w);
    // Without wrapping, the tools' lines keep their breaks and any alignment by spaces; long ones
    // scroll sideways.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setReadOnly(true);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    aplicar_estil(text, QStringLiteral("Diagnostic.TText"));
    // Stays in view until one of the two callbacks replaces it, so the window is not blank while
    // the tools run.
    text->setPlainText(QStringLiteral("Consultant vssadmin i fsutil (fins a 30 segons cadascun)..."));
    l->addWidget(text, 1);
    l->addWidget(boto_tancar(w), 0, Qt::AlignRight);
    w->show();

    // The two tools run on a worker so that the window never freezes; the text is the same.
    iniciar_treball<QString>(w, QStringLiteral("VardelDiagnosticEspai"), PERIODE_CUA_MS,
                             [unitat = unitat_](CanalTreball<SenseProgres>&) {
                                 // The drive is captured by copy and nothing else is, so the
                                 // worker reads no member of this window while the GUI thread may
                                 // be changing or destroying it. The result travels as plain text,
                                 // and only the callbacks touch the text widget, which is a child
                                 // of w.
                                 return text_diagnostic_windows(executar_diagnostic_windows(unitat));
                             },
                             {.en_progres = {},
                              .en_fet = [text](const QString& t) { text->setPlainText(t); },
                              .en_error =
                                  [text](const QString&) {
                                      // The failure's own message is dropped. The fixed sentence
                                      // takes the place of the waiting text, which would otherwise
                                      // stay there as if the tools were still running.
                                      text->setPlainText(QStringLiteral("No s'ha pogut fer la consulta."));
                                  }});
}

// Puts the last two snapshots side by side, from a comparison already worked out: this method only
// formats it. It needs comparacio_actual_ to hold a value, and without one it says so and opens
// nothing.
void AnalitzadorEspai::veure_abans_despres() {
    if (!comparacio_actual_) {
        missatge_info(this, QStringLiteral("Vardel"),
                      QStringLiteral("Encara no hi ha dues anàlisis per comparar."));
        return;
    }
    // The reference is used only until this method returns. The callbacks-free window keeps
    // formatted texts, so comparacio_actual_ can be replaced while it is open.
    const ComparacioSnapshots& c = *comparacio_actual_;
    QWidget* w =
        finestra_secundaria(this, QStringLiteral("Vardel - Abans / després"), {900, 590}, {720, 480});
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(
        etiqueta_vardel(QStringLiteral("VARDEL — ABANS / DESPRÉS"), QStringLiteral("Title.TLabel"), w));
    // The headline rests on free space alone. If either snapshot lacks that figure there is no
    // change to sum up, and a sentence says so in place of a misleading zero.
    const QString resum = c.volume_free.canvi ? resum_canvi_espai(*c.volume_free.canvi)
                                              : QStringLiteral("Sense dada d'espai lliure per comparar.");
    l->addWidget(etiqueta_vardel(resum, QStringLiteral("CardTitle.TLabel"), w));
    // A snapshot without a timestamp shows a dash, so the line keeps its shape whichever side is
    // missing.
    l->addWidget(etiqueta_vardel(QStringLiteral("Abans: %1   ·   Després: %2")
                                     .arg(c.timestamp_abans.value_or(QStringLiteral("—")),
                                          c.timestamp_despres.value_or(QStringLiteral("—"))),
                                 QStringLiteral("Subtitle.TLabel"), w));
    auto* taula =
        new TaulaVardel({{QStringLiteral("concepte"), QStringLiteral("Concepte"), 220, Alineacio::Esquerra},
                         {QStringLiteral("abans"), QStringLiteral("Abans"), 180, Alineacio::Dreta},
                         {QStringLiteral("despres"), QStringLiteral("Després"), 180, Alineacio::Dreta},
                         {QStringLiteral("canvi"), QStringLiteral("Canvi"), 180, Alineacio::Dreta}},
                        w);
    std::vector<FilaTaula> files;
    // Adds a row whose change is taken from camp and not subtracted here. Each of the three cells
    // falls back to a dash on its own, so a figure known on one side only still shows that side.
    const auto fila_bytes = [&](const char16_t* concepte, const CanviCamp& camp) {
        FilaTaula f;
        f.valors = {QString::fromUtf16(concepte), opcional_bytes(camp.abans), opcional_bytes(camp.despres),
                    canvi_bytes(camp.canvi)};
        files.push_back(std::move(f));
    };
    // The same row for plain counts, which must not go through the byte format: 2048 files are not
    // 2 KB.
    const auto fila_numero = [&](const char16_t* concepte, const CanviCamp& camp) {
        FilaTaula f;
        f.valors = {QString::fromUtf16(concepte), opcional_numero(camp.abans), opcional_numero(camp.despres),
                    canvi_numero(camp.canvi)};
        files.push_back(std::move(f));
    };
    // The calls set the order of the rows on screen. Sizes come first and the two counts last,
    // each through the helper that matches its unit.
    fila_bytes(u"Ocupat segons Windows", c.volume_used);
    fila_bytes(u"Espai lliure", c.volume_free);
    fila_bytes(u"Mida lògica", c.logical_total);
    fila_bytes(u"Espai físic mesurat", c.physical_total);
    fila_bytes(u"Paperera", c.recycle_size);
    fila_bytes(u"VSS usat", c.vss_used);
    fila_bytes(u"Reserva Windows", c.reserved_bytes);
    fila_numero(u"Fitxers llegits", c.files);
    fila_numero(u"Elements sense accés", c.errors);
    // Both helpers write into files by reference, so every row has to be added before this move
    // empties it.
    taula->afegir_files(std::move(files));
    l->addWidget(taula, 1);
    l->addWidget(etiqueta_llarga(
        QStringLiteral("Criteri: menys de 100 MB = activitat normal · 100 MB a 1 GB = canvi moderat · "
                       "1 GB o més = canvi important. Vardel no atribueix automàticament la causa."),
        QStringLiteral("Subtitle.TLabel"), w));
    l->addWidget(boto_tancar(w), 0, Qt::AlignRight);
    w->show();
}

}  // namespace vardel
