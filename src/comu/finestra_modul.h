#pragma once

#include <QFrame>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <any>
#include <concepts>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "comu/cua_missatges.h"
#include "comu/linies_detall.h"
#include "comu/taula_vardel.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The frame every module window is built on. A module describes its own parts in a
// DescripcioModul and calls obrir_finestra_modul; the frame does the rest: layout, worker
// thread, queue, busy flag, status lines, error path, selection line and detail window.
// Everything here runs on the GUI thread except a description's `llegir`.
//
//   void obrir_restauracio_windows(QWidget* parent) {
//       DescripcioModul<LecturaRestauracio> d;
//       d.titol = u"Vardel - Restauració del sistema"_s;
//       d.titol_error = u"Vardel - Restauració"_s;
//       d.capcalera = ...; d.subtitol = ...; d.mida = {1420, 820}; d.mida_minima = {1080, 650};
//       d.nom_fil = u"VardelRestauracioWindows"_s;
//       d.text_lectura = u"Llegint punts de restauració i espai VSS..."_s;
//       d.targetes = {u"PUNTS DE RESTAURACIÓ"_s, ...};
//       d.columnes = {{u"criteri"_s, u"Criteri Vardel"_s, 130, Alineacio::Centre}, ...};
//       d.text_seleccio_inicial = ...; d.text_sense_seleccio = ...;
//       d.llegir = &llegir_restauracio_windows;
//       d.valors_targetes = [](const LecturaRestauracio& r) { ... };
//       d.files = [](const LecturaRestauracio& r, const QStringList&) { ... registre = i ... };
//       d.text_acabat = [](const LecturaRestauracio& r) { return u"%1 punt(s) de restauració."_s.arg(...); };
//       d.text_seleccio = ...;
//       d.detall = [](const LecturaRestauracio& r, int i) {
//           DetallModul det{...};
//           det.linies = LiniesDetall().criteri(...).camp(u"DESCRIPCIÓ"_s, ...)
//                            .tancament(u"Vardel no ha creat ni esborrat cap punt."_s).linies();
//           return std::optional(det);
//       };
//       obrir_finestra_modul(parent, std::move(d));
//   }
namespace vardel {

class FinestraModul;

// ---- Message boxes of the frame and the module room -----------------------------------

enum class TipusCaixa { Info, Avis, Error };
using FuncioCaixa =
    std::function<void(QWidget* pare, TipusCaixa tipus, const QString& titol, const QString& text)>;

// Shows a box through comu/missatges.h, or through the function a test installed.
void mostrar_caixa_modul(QWidget* pare, TipusCaixa tipus, const QString& titol, const QString& text);

// Tests: routes the boxes to `funcio` for the scope of the object.
class SubstitucioCaixes {
public:
    explicit SubstitucioCaixes(FuncioCaixa funcio);
    ~SubstitucioCaixes();
    SubstitucioCaixes(const SubstitucioCaixes&) = delete;
    SubstitucioCaixes& operator=(const SubstitucioCaixes&) = delete;

private:
    FuncioCaixa anterior_;
};

// The text of the exception being handled; "Error desconegut" when it has none. Call only
// inside a catch block.
QString text_excepcio_actual();
// What an event handler does with a failure that has no box of its own (a module room
// button whose opener fails): it goes to the program's log as "<accio>: <text>", the
// window stays as it was. Call only inside a catch block.
void informar_error_gui_vardel(const QString& accio);

// ---- Cards and the detail window -------------------------------------------------------

// A summary card: title, value (first "—") and detail line (first empty).
class TargetaResum : public QFrame {
public:
    explicit TargetaResum(const QString& titol, QWidget* pare = nullptr);
    void establir(const QString& valor, const QString& detall);
    QLabel* titol() const { return titol_; }
    QLabel* valor() const { return valor_; }
    QLabel* detall() const { return detall_; }

private:
    QLabel* titol_;
    QLabel* valor_;
    QLabel* detall_;
};

struct ValorTargeta {
    QString valor;
    QString detall;
};

// What the read-only detail window shows.
struct DetallModul {
    QString titol;      // "Vardel - Detall del punt de restauració"
    QString capcalera;  // "DETALL DEL PUNT DE RESTAURACIÓ — NOMÉS LECTURA"
    QStringList linies;
    QSize mida{920, 600};
    QSize mida_minima{};  // none when empty
};

// The detail window: owned by `pare`, in front of it, destroyed when closed.
class FinestraDetall : public QWidget {
public:
    FinestraDetall(QWidget* pare, const DetallModul& detall);
    // Builds and shows one.
    static FinestraDetall* obrir(QWidget* pare, const DetallModul& detall);
    QPlainTextEdit* text() const { return text_; }

private:
    QPlainTextEdit* text_;
};

// An optional read-only combo box of the controls panel ("Filtre:", "Ordenar:").
struct ControlModul {
    QString titol;
    QStringList opcions;
    int inicial = 0;
};

// A module's own button, placed in the top bar left of the refresh button (the first one
// nearest to it). A failure inside `accio` is shown in a warning box.
struct BotoModul {
    QString text;
    std::function<void(FinestraModul&)> accio;
};

// ---- The description a module gives ----------------------------------------------------

// The parts that do not depend on the result's type.
struct AparencaModul {
    QString titol;        // "Vardel - Restauració del sistema"
    QString titol_error;  // the error box's title ("Vardel - Restauració"); empty: `titol`
    QString capcalera;    // "RESTAURACIÓ DEL SISTEMA — NOMÉS LECTURA"
    QString subtitol;
    QSize mida{1420, 820};
    QSize mida_minima{1080, 650};

    QString nom_fil;       // "VardelRestauracioWindows"
    QString text_lectura;  // the worker's first status ("Llegint punts de restauració...")
    int periode_ms = 100;  // queue poll period
    QString text_actualitzar = QStringLiteral("Actualitzar");
    QString prefix_acabat = QStringLiteral("Lectura acabada · ");
    QString prefix_parcial = QStringLiteral("Lectura parcial · ");

    QStringList targetes;  // card titles, 3 to 5
    std::vector<ControlModul> controls;
    std::vector<ColumnaTaula> columnes;
    QString text_seleccio_inicial;  // "Selecciona un punt per veure el detall."
    QString text_sense_seleccio;    // "Selecciona primer un punt de restauració."
    std::vector<BotoModul> botons;

    // The file-measuring modules' wording.
    void com_analisi() {
        text_actualitzar = QStringLiteral("Analitzar");
        prefix_acabat = QStringLiteral("Anàlisi acabada · ");
        prefix_parcial = QStringLiteral("Anàlisi parcial · ");
    }
};

// R is the reader's plain result (a LecturaAmbErrors record, a ParellLectura, ...). It must
// be default-constructible and copyable. Every function but `llegir` runs on the GUI thread
// and reads the stored result, which is replaced as a whole when a reading ends.
template <class R>
struct DescripcioModul : AparencaModul {
    // Worker thread: no widget, no window state. Give one of the two; the second may post
    // the module's own message kinds (handled by `en_missatge`).
    std::function<R()> llegir;
    std::function<R(CuaMissatges&)> llegir_amb_cua;

    // One value and detail per card.
    std::function<std::vector<ValorTargeta>(const R&)> valors_targetes;
    // The rows, given the controls' chosen texts (one per control). Each row's `registre`
    // names its record for `text_seleccio` and `detall`; left at -1 it is the row's position.
    std::function<std::vector<FilaTaula>(const R&, const QStringList& triats)> files;
    // The controls panel's information text at the right.
    std::function<QString(const R&)> text_controls;
    // The reading's error texts; by default R's `errors` list or `error` text.
    std::function<QStringList(const R&)> errors;
    // What follows `prefix_acabat` when there are no errors; by default "només lectura.".
    std::function<QString(const R&)> text_acabat;
    // Replaces the whole final status line when given.
    std::function<QString(const R&)> estat_final;
    std::function<QString(const R&, int registre)> text_seleccio;
    // No value: nothing opens.
    std::function<std::optional<DetallModul>(const R&, int registre)> detall;

    // Optional hooks: once the frame is built (before the first reading is shown); after
    // each repaint; once a reading has ended well and the window is idle with its final
    // status (a box about the result belongs here); and for each message of a kind of the
    // module's own.
    std::function<void(FinestraModul&)> construir;
    std::function<void(FinestraModul&)> en_pintat;
    std::function<void(FinestraModul&)> en_acabat;
    std::function<void(FinestraModul&, const MissatgeCua&)> en_missatge;
};

// The description with its result type erased; built by obrir_finestra_modul.
struct ComportamentModul {
    std::function<std::any()> buit;
    std::function<std::any(CuaMissatges&)> llegir;
    std::function<std::vector<ValorTargeta>(const std::any&)> valors_targetes;
    std::function<std::vector<FilaTaula>(const std::any&, const QStringList&)> files;
    std::function<QString(const std::any&)> text_controls;
    std::function<QString(const std::any&)> estat_final;
    std::function<QString(const std::any&, int)> text_seleccio;
    std::function<std::optional<DetallModul>(const std::any&, int)> detall;
    std::function<void(FinestraModul&)> construir;
    std::function<void(FinestraModul&)> en_pintat;
    std::function<void(FinestraModul&)> en_acabat;
    std::function<void(FinestraModul&, const MissatgeCua&)> en_missatge;
};

// ---- The window ------------------------------------------------------------------------

class FinestraModul : public QWidget {
    Q_OBJECT

public:
    FinestraModul(QWidget* pare, AparencaModul aparenca, ComportamentModul comportament);
    ~FinestraModul() override;

    // Starts a reading unless one is running.
    void actualitzar();
    // Repaints cards and rows from the stored result, without reading.
    void repintar();
    // Opens the selected row's detail, or says to select one first.
    void obrir_detall();
    // Runs `feina` on a worker named `nom_fil`, apart from the reading (a module button's
    // action); `en_acabat` gets its result on the GUI thread while the window exists. A failure
    // gives the error box titled after the module. The busy flag is left alone.
    template <class T>
    void executar_tasca(const QString& nom_fil, std::function<T()> feina, std::function<void(T)> en_acabat) {
        iniciar_tasca(
            nom_fil, [f = std::move(feina)] { return std::any(f()); },
            [g = std::move(en_acabat)](std::any& a) {
                if (g) g(std::any_cast<T>(std::move(a)));
            });
    }
    bool tasques_en_curs() const { return !tasques_.empty(); }
    void establir_estat(const QString& text);

    bool ocupat() const { return ocupat_; }
    // The selected row's record, or -1.
    int registre_seleccionat() const;
    template <class R>
    const R& resultat() const {
        return std::any_cast<const R&>(resultat_);
    }
    // The controls' chosen texts, one per control.
    QStringList triats() const;

    const AparencaModul& aparenca() const { return aparenca_; }
    QWidget* pare_modul() const { return pare_; }
    TaulaVardel* taula() const { return taula_; }
    TargetaResum* targeta(int i) const;
    QComboBox* control(int i) const;
    QPushButton* boto(int i) const;
    QLabel* etiqueta_estat() const { return estat_; }
    QLabel* etiqueta_seleccio() const { return seleccio_; }
    QLabel* etiqueta_controls() const { return info_controls_; }
    QPushButton* boto_actualitzar() const { return actualitzar_; }
    QPushButton* boto_detall() const { return detall_; }
    QPushButton* boto_tancar() const { return tancar_; }
    // An empty area between the cards and the table for a module's own widgets.
    QVBoxLayout* zona_extra() const { return zona_extra_; }

private:
    struct Tasca {
        std::shared_ptr<CuaMissatges> cua;
        std::function<void(std::any&)> en_acabat;
    };

    void iniciar_tasca(const QString& nom_fil, std::function<std::any()> feina,
                       std::function<void(std::any&)> en_acabat);
    void construir();
    void consultar_cua();
    void consultar_tasques();
    void aturar_consulta_si_cal();
    void acabar_lectura(std::any dades);
    void acabar_amb_error(const QString& text);
    void pintar();
    void seleccionar();
    void protegir(const std::function<void()>& accio);
    QString titol_error() const;

    AparencaModul aparenca_;
    ComportamentModul comportament_;
    QWidget* pare_;
    // One queue per reading, so that nothing of an earlier reading reaches a later one.
    std::shared_ptr<CuaMissatges> cua_;
    std::vector<Tasca> tasques_;
    std::any resultat_;
    bool ocupat_ = false;
    bool pintant_ = false;
    QTimer* consulta_ = nullptr;

    QLabel* estat_ = nullptr;
    QPushButton* actualitzar_ = nullptr;
    QPushButton* tancar_ = nullptr;
    std::vector<QPushButton*> botons_;
    std::vector<TargetaResum*> targetes_;
    std::vector<QComboBox*> controls_;
    QLabel* info_controls_ = nullptr;
    QVBoxLayout* zona_extra_ = nullptr;
    TaulaVardel* taula_ = nullptr;
    QLabel* seleccio_ = nullptr;
    QPushButton* detall_ = nullptr;
};

namespace detall_finestra_modul {

template <class R>
QStringList errors_per_defecte(const R& r) {
    if constexpr (requires {
                      { r.errors } -> std::convertible_to<QStringList>;
                  }) {
        QStringList sortida;
        for (const QString& e : r.errors) {
            if (!e.trimmed().isEmpty()) sortida.append(e);
        }
        return sortida;
    } else if constexpr (requires {
                             { *r.error } -> std::convertible_to<QString>;
                         }) {
        if (r.error && !r.error->trimmed().isEmpty()) return {*r.error};
        return {};
    } else {
        return {};
    }
}

template <class R>
const R& com(const std::any& a) {
    return std::any_cast<const R&>(a);
}

}  // namespace detall_finestra_modul

// Builds the module window over `pare`, shows it and starts its first reading; returns at
// once, without waiting for the reading. An exception while building reaches the caller.
template <class R>
FinestraModul* obrir_finestra_modul(QWidget* pare, DescripcioModul<R> d) {
    using detall_finestra_modul::com;
    ComportamentModul c;
    c.buit = [] { return std::any(R{}); };
    if (d.llegir_amb_cua) {
        c.llegir = [f = std::move(d.llegir_amb_cua)](CuaMissatges& cua) { return std::any(f(cua)); };
    } else if (d.llegir) {
        c.llegir = [f = std::move(d.llegir)](CuaMissatges&) { return std::any(f()); };
    }
    if (d.valors_targetes) {
        c.valors_targetes = [f = std::move(d.valors_targetes)](const std::any& a) { return f(com<R>(a)); };
    }
    if (d.files) {
        c.files = [f = std::move(d.files)](const std::any& a, const QStringList& t) {
            return f(com<R>(a), t);
        };
    }
    if (d.text_controls) {
        c.text_controls = [f = std::move(d.text_controls)](const std::any& a) { return f(com<R>(a)); };
    }
    c.estat_final = [errors = std::move(d.errors), acabat = std::move(d.text_acabat),
                     final = std::move(d.estat_final), prefix_acabat = d.prefix_acabat,
                     prefix_parcial = d.prefix_parcial](const std::any& a) {
        const R& r = com<R>(a);
        if (final) return final(r);
        const QStringList llista = errors ? errors(r) : detall_finestra_modul::errors_per_defecte(r);
        if (!llista.isEmpty()) return prefix_parcial + llista.join(QStringLiteral(" · "));
        return prefix_acabat + (acabat ? acabat(r) : QStringLiteral("només lectura."));
    };
    if (d.text_seleccio) {
        c.text_seleccio = [f = std::move(d.text_seleccio)](const std::any& a, int i) {
            return f(com<R>(a), i);
        };
    }
    if (d.detall) {
        c.detall = [f = std::move(d.detall)](const std::any& a, int i) { return f(com<R>(a), i); };
    }
    c.construir = std::move(d.construir);
    c.en_pintat = std::move(d.en_pintat);
    c.en_acabat = std::move(d.en_acabat);
    c.en_missatge = std::move(d.en_missatge);
    auto* finestra = new FinestraModul(pare, std::move(static_cast<AparencaModul&>(d)), std::move(c));
    finestra->show();
    finestra->actualitzar();
    return finestra;
}

}  // namespace vardel
