#pragma once

#include <QFrame>
#include <QLabel>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <concepts>
#include <functional>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "comu/emmascarament.h"
#include "comu/linies_detall.h"
#include "comu/taula_vardel.h"
#include "comu/treball.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QVBoxLayout;

// The frame every module window is built on. A module describes its own parts in a
// DescripcioModul and calls obrir_finestra_modul; the frame does the rest: layout, the
// reading's worker and hand-off (comu/treball.h), busy flag, status lines, error path,
// selection line and detail window. Everything here runs on the GUI thread except a
// description's readers. A window that closes drops its reading's late result.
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

// ---- Failures -------------------------------------------------------------------------

// What an event handler does with a failure that has no box of its own (a module room
// button whose opener fails): it goes to the program's log as "<accio>: <text>", the
// window stays as it was. Call only inside a catch block.
void informar_error_gui_vardel(const QString& accio);

// ---- Cards and the detail window -------------------------------------------------------

// A summary card: title, value (first "—") and detail line (first empty).
class TargetaResum : public QFrame {
public:
    explicit TargetaResum(const QString& titol, QWidget* pare = nullptr);
    QSize sizeHint() const override;
    void establir(const QString& valor, const QString& detall);
    QLabel* titol() const { return titol_; }
    QLabel* valor() const { return valor_; }
    QLabel* detall() const { return detall_; }
    // Short of height, the detail line gives way to what is below: hidden, whole in the card's
    // tooltip.
    void amagar_detall(bool amagat);
    bool detall_amagat() const;

private:
    QLabel* titol_;
    QLabel* valor_;
    QLabel* detall_;
};

struct ValorTargeta {
    QString valor;
    QString detall;
};

// The card of a reading that failed: "—" and what could not be read, never a count of 0 that
// reads as "none found".
inline const QString TEXT_LECTURA_NO_DISPONIBLE = QStringLiteral("lectura no disponible");
inline ValorTargeta targeta_no_llegida(const QString& detall = TEXT_LECTURA_NO_DISPONIBLE) {
    return {QStringLiteral("—"), detall};
}
// The count line of a list that a reading did not read: no count, which would read as "none".
inline const QString TEXT_LLISTA_NO_LLEGIDA =
    QStringLiteral("No s'ha pogut llegir la llista; el motiu és a la línia d'estat.");
// A count with its detail when it was read, else the failed reading's card.
inline ValorTargeta targeta_comptador(bool llegit, long long n, const QString& detall) {
    return llegit ? ValorTargeta{QString::number(n), detall} : targeta_no_llegida();
}

// How the final status line of a reading that got nothing begins; its reasons follow.
inline const QString PREFIX_RES_LLEGIT = QStringLiteral("No s'ha pogut llegir res · ");

// A button of the detail window, left of "Tancar"; `accio` gets the detail window (the owner
// of any box it shows). A failure inside it is shown in a warning box.
struct BotoDetall {
    QString text;
    std::function<void(QWidget*)> accio;
};

// What the read-only detail window shows.
struct DetallModul {
    QString titol;      // "Vardel - Detall del punt de restauració"
    QString capcalera;  // "DETALL DEL PUNT DE RESTAURACIÓ — NOMÉS LECTURA"
    QStringList linies;
    QSize mida{920, 600};
    QSize mida_minima{};  // none when empty
    std::vector<BotoDetall> botons{};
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

// A notebook tab with a list of its own, for a module that shows several (processes and
// services). Its controls repaint only its own table.
struct AparencaPestanya {
    QString titol;  // the tab's text
    std::vector<ControlModul> controls;
    QString text_controls_inicial;  // the controls panel's text at the right, before the first paint
    std::vector<ColumnaTaula> columnes;
    // The selection line with "Veure detall" under the table; false: neither.
    bool amb_seleccio = true;
    QString text_seleccio_inicial;
    QString text_sense_seleccio;
    // Buttons at the right of the selection line, left of "Veure detall".
    std::vector<BotoModul> botons;
};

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
    // An "Aturar" button beside the refresh button, enabled while a reading runs: it asks the
    // reading to stop (CanalTreball::aturat), whose partial result is then shown.
    bool amb_aturar = false;
    QString text_aturant = QStringLiteral("Aturant...");
    QString prefix_acabat = QStringLiteral("Lectura acabada · ");
    QString prefix_parcial = QStringLiteral("Lectura parcial · ");
    // A reading that got none of what it asked (DescripcioModul::no_ha_llegit_res): it says it
    // read nothing, then why.
    QString prefix_res = PREFIX_RES_LLEGIT;

    QStringList targetes;  // card titles, 3 to 5
    std::vector<ControlModul> controls;
    std::vector<ColumnaTaula> columnes;
    QString text_seleccio_inicial;  // "Selecciona un punt per veure el detall."
    QString text_sense_seleccio;    // "Selecciona primer un punt de restauració."
    std::vector<BotoModul> botons;
    // Without tabs: buttons on the selection line, left of "Veure detall".
    std::vector<BotoModul> botons_seleccio{};

    // With tabs: the notebook's named style ("Vardel.TNotebook") and each tab's parts, copied
    // by obrir_finestra_modul from the description's `pestanyes`; the single-table fields
    // above (controls, columnes, selection texts) are then unused.
    QString estil_pestanyes;
    std::vector<AparencaPestanya> aparenca_pestanyes;

    // The file-measuring modules' wording.
    void com_analisi() {
        text_actualitzar = QStringLiteral("Analitzar");
        prefix_acabat = QStringLiteral("Anàlisi acabada · ");
        prefix_parcial = QStringLiteral("Anàlisi parcial · ");
        prefix_res = QStringLiteral("No s'ha pogut analitzar res · ");
    }
};

// One tab's parts that read the result, as the single table's in DescripcioModul.
template <class R>
struct PestanyaModul : AparencaPestanya {
    std::function<std::vector<FilaTaula>(const R&, const QStringList& triats)> files;
    // The controls panel's text at the right, given how many rows the tab now shows.
    std::function<QString(const R&, const QStringList& triats, int mostrades)> text_controls;
    // Whether the tab's list was read, as DescripcioModul::llista_llegida.
    std::function<bool(const R&, const QStringList& triats)> llegida;
    std::function<QString(const R&, int registre)> text_seleccio;
    std::function<std::optional<DetallModul>(const R&, int registre)> detall;
};

// R is the reader's plain result (a LecturaAmbErrors record, a ParellLectura, ...). It must
// be default-constructible and movable. P is the module's own progress message (a struct,
// or a std::variant of several), if it has one. Every function but the readers runs on the
// GUI thread and reads the stored result, which is replaced as a whole when a reading ends.
template <class R, class P = SenseProgres>
struct DescripcioModul : AparencaModul {
    // Worker thread: no widget, no window state. Give one of the three. The second posts
    // the module's own typed progress (handled by `en_progres`) and may test the window's
    // stop (the window closing asks it); the third posts status lines for the status line.
    std::function<R()> llegir;
    std::function<R(CanalTreball<P>&)> llegir_amb_progres;
    std::function<R(const std::function<void(const QString&)>& estat)> llegir_amb_estat;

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
    // Replaces the whole final status line when given, but for a reading that got nothing.
    std::function<QString(const R&)> estat_final;
    // Whether a reading with errors got none of what it asked. When it did not, the final status
    // line is `prefix_res` and the errors, whatever `prefix_parcial` or `estat_final` would say:
    // a partial reading's line would claim a part was read. None: a reading always gets a part.
    std::function<bool(const R&)> no_ha_llegit_res;
    // A reading that failed as a whole: its reason, which follows the final status line and
    // is shown in the error box titled after the module. No value: it did not fail.
    std::function<std::optional<QString>(const R&)> error_lectura;
    // Whether the list behind the table (given the controls' chosen texts) was read. When it
    // was not, the count line at the right of the controls says TEXT_LLISTA_NO_LLEGIDA,
    // whatever `text_controls` or a hook wrote there. By default it was read unless
    // `error_lectura` gives a reason.
    std::function<bool(const R&, const QStringList& triats)> llista_llegida;
    std::function<QString(const R&, int registre)> text_seleccio;
    // No value: nothing opens.
    std::function<std::optional<DetallModul>(const R&, int registre)> detall;
    // Tabs instead of the single table: each with its own controls, rows, selection and detail.
    std::vector<PestanyaModul<R>> pestanyes;

    // Optional hooks: once the frame is built (before the first reading is shown); after
    // each repaint; once a reading has ended well and the window is idle with its final
    // status (a box about the result belongs here); and for each progress message of the
    // module's own.
    std::function<void(FinestraModul&)> construir;
    std::function<void(FinestraModul&)> en_pintat;
    std::function<void(FinestraModul&)> en_acabat;
    std::function<void(FinestraModul&, const P&)> en_progres;
};

// The description with its result type hidden behind the frame's calls; built by
// obrir_finestra_modul.
class ModelModul {
public:
    virtual ~ModelModul() = default;
    // Starts the reading on its worker; it ends in FinestraModul::acabar_lectura or
    // acabar_amb_error.
    virtual Treball iniciar_lectura(FinestraModul& finestra) = 0;
    // Cards and every table; or one table (tab) alone.
    virtual void pintar(FinestraModul& finestra) = 0;
    virtual void pintar_taula(FinestraModul& finestra, int pestanya) = 0;
    virtual QString estat_final() const = 0;
    virtual std::optional<QString> error_lectura() const = 0;
    virtual std::optional<QString> text_seleccio(int pestanya, int registre) const = 0;
    virtual std::optional<DetallModul> detall(int pestanya, int registre) const = 0;
    virtual void construir(FinestraModul& finestra) = 0;
    virtual void en_acabat(FinestraModul& finestra) = 0;
    // False until a reading has ended and its result is stored: there is nothing to paint.
    virtual bool te_resultat() const = 0;
};

template <class R>
class ModelAmbResultat : public ModelModul {
public:
    R resultat{};
};

// ---- The window ------------------------------------------------------------------------

class FinestraModul : public QWidget {
    Q_OBJECT

public:
    FinestraModul(QWidget* pare, AparencaModul aparenca, std::unique_ptr<ModelModul> model);
    ~FinestraModul() override;

    // Starts a reading unless one is running.
    void actualitzar();
    // Repaints cards and rows from the stored result, without reading.
    void repintar();
    // Opens the selected row's detail (of the tab), or says to select one first.
    void obrir_detall(int pestanya = 0);
    // Runs `feina` on a worker named `nom_fil`, apart from the reading (a module button's
    // action); `en_acabat` gets its result on the GUI thread while the window exists. A failure
    // gives the error box titled after the module. The busy flag is left alone.
    template <class T>
    void executar_tasca(const QString& nom_fil, std::function<T()> feina, std::function<void(T)> en_acabat) {
        ++tasques_;
        iniciar_treball<T>(
            this, nom_fil, aparenca_.periode_ms,
            [f = std::move(feina)](CanalTreball<SenseProgres>&) { return f(); },
            ReceptorTreball<T>{{},
                               [this, g = std::move(en_acabat)](T t) {
                                   --tasques_;
                                   protegir([&] {
                                       if (g) g(std::move(t));
                                   });
                               },
                               [this](const QString& text) {
                                   --tasques_;
                                   caixa_error(text);
                               }});
    }
    bool tasques_en_curs() const { return tasques_ > 0; }
    void establir_estat(const QString& text);

    // The reading's end, called by the model on the GUI thread.
    void acabar_lectura();
    void acabar_amb_error(const QString& text);
    // Runs `accio`; a failure is shown in a warning box titled after the module.
    void protegir(const std::function<void()>& accio);

    bool ocupat() const { return ocupat_; }
    // True once a reading has ended well and its result is stored.
    bool te_resultat() const { return model_ != nullptr && model_->te_resultat(); }
    // The selected row's record (of the tab), or -1.
    int registre_seleccionat(int pestanya = 0) const;
    // The stored result; std::bad_cast when R is not the module's type.
    template <class R>
    const R& resultat() const {
        const auto* m = dynamic_cast<const ModelAmbResultat<R>*>(model_.get());
        if (m == nullptr) throw std::bad_cast();
        return m->resultat;
    }
    // The controls' chosen texts (of the tab), one per control.
    QStringList triats(int pestanya = 0) const;

    const AparencaModul& aparenca() const { return aparenca_; }
    QWidget* pare_modul() const { return pare_; }
    // Each takes the tab; without tabs there is one, 0. Null for what the tab lacks.
    TaulaVardel* taula(int pestanya = 0) const;
    TargetaResum* targeta(int i) const;
    QComboBox* control(int i) const { return control(0, i); }
    QComboBox* control(int pestanya, int i) const;
    QPushButton* boto(int i) const;
    // A tab's own button (AparencaPestanya::botons).
    QPushButton* boto_pestanya(int pestanya, int i) const;
    QLabel* etiqueta_estat() const { return estat_; }
    QLabel* etiqueta_seleccio(int pestanya = 0) const;
    QLabel* etiqueta_controls(int pestanya = 0) const;
    QPushButton* boto_actualitzar() const { return actualitzar_; }
    // Null without `amb_aturar`.
    QPushButton* boto_aturar() const { return aturar_; }
    // Asks the running reading to stop; nothing when none runs.
    void aturar();
    QPushButton* boto_detall(int pestanya = 0) const;
    QPushButton* boto_tancar() const { return tancar_; }
    // For a module whose rows say everything: no selection line and no detail button.
    void sense_seleccio_ni_detall(int pestanya = 0);
    // The notebook, or null without tabs.
    QTabWidget* pestanyes() const { return pestanyes_; }
    int nombre_taules() const { return static_cast<int>(panells_.size()); }
    // An empty area between the cards and the table for a module's own widgets.
    QVBoxLayout* zona_extra() const { return zona_extra_; }

private:
    // One list: its controls panel, table, selection line and buttons.
    struct Panell {
        AparencaPestanya aparenca;
        std::vector<QComboBox*> controls;
        QLabel* info = nullptr;
        TaulaVardel* taula = nullptr;
        QLabel* seleccio = nullptr;
        QPushButton* detall = nullptr;
        std::vector<QPushButton*> botons;
    };
    void construir();
    void construir_panell(QVBoxLayout* on, Panell& panell, QWidget* pare);
    void pintar();
    void pintar_taula(int pestanya);
    void seleccionar(int pestanya);
    const Panell* panell(int pestanya) const;
    void caixa_error(const QString& text);
    // Once, as the first reading ends: see enfocar_resultat_o_accio.
    void enfocar_en_llegir();
    QString titol_error() const;
    // Every text of the window and of the windows it owns (labels, tooltips, plain texts, table
    // rows) through the one mask, so that no text a module wrote by itself shows a password.
    void emmascarar_textos();

    AparencaModul aparenca_;
    std::unique_ptr<ModelModul> model_;
    QWidget* pare_;
    Treball lectura_;
    int tasques_ = 0;
    bool ocupat_ = false;
    bool pintant_ = false;
    bool llegida_ = false;

    QLabel* estat_ = nullptr;
    QPushButton* actualitzar_ = nullptr;
    QPushButton* aturar_ = nullptr;
    QPushButton* tancar_ = nullptr;
    std::vector<QPushButton*> botons_;
    std::vector<TargetaResum*> targetes_;
    QVBoxLayout* zona_extra_ = nullptr;
    QTabWidget* pestanyes_ = nullptr;
    std::vector<Panell> panells_;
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

// The frame's worker messages: the status line, the module's progress.
template <class P>
using ProgresFrame = std::variant<QString, P>;

template <class R, class P>
class Model final : public ModelAmbResultat<R> {
public:
    explicit Model(DescripcioModul<R, P> d) : d_(std::move(d)) {}

    Treball iniciar_lectura(FinestraModul& f) override {
        using Pr = ProgresFrame<P>;
        auto feina = [llegir = d_.llegir, amb_progres = d_.llegir_amb_progres,
                      amb_estat = d_.llegir_amb_estat, text = d_.text_lectura](CanalTreball<Pr>& canal) -> R {
            if (!text.isEmpty()) canal.progres(Pr(std::in_place_index<0>, text));
            if (amb_progres) {
                CanalTreball<P> propi(canal.token_compartit(), [&canal](P p) {
                    canal.progres(Pr(std::in_place_index<1>, std::move(p)));
                });
                return amb_progres(propi);
            }
            if (amb_estat)
                return amb_estat(
                    [&canal](const QString& t) { canal.progres(Pr(std::in_place_index<0>, t)); });
            if (llegir) return llegir();
            throw std::runtime_error("El mòdul no té lector.");
        };
        return iniciar_treball<R, Pr>(
            &f, d_.nom_fil, d_.periode_ms, std::move(feina),
            ReceptorTreball<R, Pr>{[this, &f](Pr p) { progres(f, std::move(p)); },
                                   [this, &f](R r) {
                                       this->resultat = std::move(r);
                                       te_resultat_ = true;
                                       f.acabar_lectura();
                                   },
                                   [&f](const QString& text) { f.acabar_amb_error(text); }});
    }

    void pintar(FinestraModul& f) override;
    void pintar_taula(FinestraModul& f, int pestanya) override;
    QString estat_final() const override {
        const R& r = this->resultat;
        QStringList llista = d_.errors ? d_.errors(r) : errors_per_defecte(r);
        // Each on its own first: one that Windows cut ends part way, which only its end tells.
        for (QString& e : llista) e = emmascarar_per_mostrar(e);
        const QString motius = llista.join(QStringLiteral(" · "));
        if (!llista.isEmpty() && d_.no_ha_llegit_res && d_.no_ha_llegit_res(r)) return d_.prefix_res + motius;
        if (d_.estat_final) return d_.estat_final(r);
        if (!llista.isEmpty()) return d_.prefix_parcial + motius;
        return d_.prefix_acabat + (d_.text_acabat ? d_.text_acabat(r) : QStringLiteral("només lectura."));
    }
    std::optional<QString> error_lectura() const override {
        if (!d_.error_lectura) return std::nullopt;
        return d_.error_lectura(this->resultat);
    }
    std::optional<QString> text_seleccio(int p, int i) const override {
        const auto& f = d_.pestanyes.empty() ? d_.text_seleccio : pestanya(p).text_seleccio;
        if (!f) return std::nullopt;
        return f(this->resultat, i);
    }
    std::optional<DetallModul> detall(int p, int i) const override {
        const auto& f = d_.pestanyes.empty() ? d_.detall : pestanya(p).detall;
        if (!f) return std::nullopt;
        return f(this->resultat, i);
    }
    void construir(FinestraModul& f) override {
        if (d_.construir) d_.construir(f);
    }
    void en_acabat(FinestraModul& f) override {
        if (d_.en_acabat) d_.en_acabat(f);
    }
    bool te_resultat() const override { return te_resultat_; }

private:
    const PestanyaModul<R>& pestanya(int p) const { return d_.pestanyes.at(static_cast<std::size_t>(p)); }

    void progres(FinestraModul& f, ProgresFrame<P> p) {
        if (!f.ocupat()) return;
        if (p.index() == 0) {
            f.establir_estat(std::get<0>(p));
        } else if (d_.en_progres) {
            f.protegir([&] { d_.en_progres(f, std::get<1>(p)); });
        }
    }

    // A list the reading did not read has no count on its count line.
    void recompte(FinestraModul& f, int p) {
        QLabel* info = f.etiqueta_controls(p);
        if (info == nullptr) return;
        const auto& llegida = d_.pestanyes.empty() ? d_.llista_llegida : pestanya(p).llegida;
        const bool si = llegida ? llegida(this->resultat, f.triats(p)) : !error_lectura();
        if (!si) info->setText(TEXT_LLISTA_NO_LLEGIDA);
    }

    DescripcioModul<R, P> d_;
    bool te_resultat_ = false;
};

}  // namespace detall_finestra_modul

// Builds the module window over `pare`, shows it and starts its first reading; returns at
// once, without waiting for the reading. An exception while building reaches the caller.
template <class R, class P>
FinestraModul* obrir_finestra_modul(QWidget* pare, DescripcioModul<R, P> d) {
    AparencaModul aparenca = d;
    for (const PestanyaModul<R>& p : d.pestanyes) aparenca.aparenca_pestanyes.push_back(p);
    auto* finestra = new FinestraModul(pare, std::move(aparenca),
                                       std::make_unique<detall_finestra_modul::Model<R, P>>(std::move(d)));
    finestra->show();
    finestra->actualitzar();
    return finestra;
}

// The repaint needs the window's widgets.
template <class R, class P>
void detall_finestra_modul::Model<R, P>::pintar(FinestraModul& f) {
    const R& r = this->resultat;
    if (d_.valors_targetes) {
        const std::vector<ValorTargeta> valors = d_.valors_targetes(r);
        for (std::size_t i = 0; i < valors.size(); ++i) {
            if (TargetaResum* t = f.targeta(static_cast<int>(i)))
                t->establir(valors[i].valor, valors[i].detall);
        }
    }
    for (int p = 0; p < f.nombre_taules(); ++p) pintar_taula(f, p);
    if (d_.en_pintat) d_.en_pintat(f);
    // After the hook, which may have written a count of its own.
    for (int p = 0; p < f.nombre_taules(); ++p) recompte(f, p);
}

template <class R, class P>
void detall_finestra_modul::Model<R, P>::pintar_taula(FinestraModul& f, int p) {
    const R& r = this->resultat;
    QLabel* info = f.etiqueta_controls(p);
    if (d_.pestanyes.empty()) {
        if (d_.files) f.taula(p)->afegir_files(d_.files(r, f.triats(p)));
        if (info != nullptr && d_.text_controls) info->setText(d_.text_controls(r));
        recompte(f, p);
        return;
    }
    const PestanyaModul<R>& t = pestanya(p);
    const QStringList triats = f.triats(p);
    std::vector<FilaTaula> files;
    if (t.files) files = t.files(r, triats);
    const int mostrades = static_cast<int>(files.size());
    f.taula(p)->afegir_files(std::move(files));
    if (info != nullptr && t.text_controls) info->setText(t.text_controls(r, triats, mostrades));
    recompte(f, p);
}

}  // namespace vardel
