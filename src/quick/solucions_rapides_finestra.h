#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "comu/lectura_magatzem.h"
#include "comu/treball.h"
#include "quick/cataleg_solucions.h"
#include "quick/cerca_solucions.h"
#include "quick/diagnosi_solucions.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

// "Què et passa?": the catalogue by category, the search with its suggestions, the check
// on demand and what it found, the memory of what worked, the settings pages and the
// deeper module. GUI thread only; the check, the memory line's read and the saving of a
// confirmation run on their own workers.
namespace vardel {

// The colour group of a criterion label: "BE", "INFO", "VIGILAR", "PROBLEMA" or "NEUTRE".
QString grup_criteri_solucio(const QString& criteri);

class FinestraSolucionsRapides : public QWidget {
public:
    // What runs the check on the worker; the diagnosis unless a test gives another.
    using Diagnosi = std::function<OpinioSolucio(const QString& issue_id)>;

    explicit FinestraSolucionsRapides(QWidget* parent, Diagnosi diagnosi = {});

    void select_issue(const QString& issue_id);
    void check_now();
    void open_deep();
    void marcar_com_funcionada();
    void acceptar_suggeriment(int fila = -1);

    QString seleccionat() const { return seleccionat_; }
    bool ocupat() const { return ocupat_; }
    // A confirmation is being saved: its button stays disabled until it has been.
    bool desant() const { return desant_; }
    // The memory line is being read (also one that has let the store's turn pass).
    bool llegint_memoria() const { return lectura_memoria_.en_curs(); }
    const QStringList& llistats() const { return llistats_; }
    const std::vector<SuggerimentSolucio>& suggeriments() const { return suggeriments_; }

    QLineEdit* cerca() const { return cerca_; }
    QListWidget* desplegable() const { return desplegable_; }
    QLabel* estat() const { return estat_; }
    QLabel* titol() const { return titol_; }
    QLabel* criteri() const { return criteri_; }
    QLabel* opinio() const { return opinio_; }
    QLabel* memoria() const { return memoria_; }
    QPlainTextEdit* detall() const { return detall_; }
    QPushButton* boto_comprovar() const { return comprovar_; }
    QPushButton* boto_deep() const { return deep_; }
    QPushButton* boto_funcionat() const { return funcionat_; }
    std::vector<QPushButton*> botons_configuracio() const;
    std::vector<QPushButton*> botons_problemes() const;

protected:
    bool eventFilter(QObject* objecte, QEvent* event) override;

private:
    void reconstruir_llista();
    void reconstruir_suggeriments();
    void mostrar_criteri(const QString& criteri);
    void mostrar_memoria();
    void posar_memoria(const QString& text);
    void avisar_memoria(const QString& avis);
    void mostrar_comprovant();
    void mostrar_sense_comprovar(const ProblemaQuotidia& p);
    void moure_suggeriment(int pas);
    // The Tab chain in reading order: the search and its problems, then the chosen problem's
    // actions, its settings buttons and its detail, whichever were made last.
    void ordenar_tabulador();
    // "AQUESTA SOLUCIÓ HA FUNCIONAT" beside the other actions, or under them.
    void disposar_accions(bool dues_files);

    Diagnosi diagnosi_;
    QPointer<QWidget> pare_;
    QString seleccionat_;
    // One check at a time, whatever is selected meanwhile: the problem it was asked for,
    // whose result is shown only while that problem is the selected one.
    bool ocupat_ = false;
    QString id_comprovant_;
    bool desant_ = false;
    // What the memory had to say, each said once in the status line.
    QStringList avisos_memoria_;
    struct LiniaMemoria {
        QString id;
        QString text;
        QString avis;
    };
    LecturaMagatzem<LiniaMemoria> lectura_memoria_;
    std::vector<SuggerimentSolucio> suggeriments_;
    QStringList llistats_;
    std::vector<QPushButton*> botons_problemes_;

    QLineEdit* cerca_ = nullptr;
    QPushButton* netejar_ = nullptr;
    QListWidget* desplegable_ = nullptr;
    QLabel* estat_ = nullptr;
    QScrollArea* area_llista_ = nullptr;
    QWidget* llista_ = nullptr;
    QVBoxLayout* disposicio_llista_ = nullptr;
    QLabel* titol_ = nullptr;
    QLabel* explicacio_ = nullptr;
    QLabel* criteri_ = nullptr;
    QLabel* opinio_ = nullptr;
    QLabel* memoria_ = nullptr;
    QPlainTextEdit* detall_ = nullptr;
    QPushButton* comprovar_ = nullptr;
    QPushButton* deep_ = nullptr;
    QPushButton* funcionat_ = nullptr;
    QFrame* dreta_ = nullptr;
    QGridLayout* accions_ = nullptr;
    bool accions_dues_files_ = false;
    QHBoxLayout* configuracio_ = nullptr;
    std::vector<QPushButton*> botons_configuracio_;
};

}  // namespace vardel
