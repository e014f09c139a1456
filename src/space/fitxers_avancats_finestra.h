#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "comu/lectura_magatzem.h"
#include "comu/treball.h"
#include "space/decisions_duplicats.h"
#include "space/fitxers_avancats.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace vardel {

class TaulaVardel;
class TargetaResum;

// The advanced files window: one analysis of a chosen folder on a worker, its four answers in
// eight cards and five tabs, and the manual decision of each duplicate copy, stored at once on
// a worker of its own. It never deletes, moves or renames anything. GUI thread only: the stored
// decisions are read, a decision saved and a report written each on a worker; closing it stops
// its analysis, not a decision being saved.
class FinestraFitxersAvancats : public QWidget {
public:
    explicit FinestraFitxersAvancats(QWidget* parent);
    ~FinestraFitxersAvancats() override;

    // The threshold choice's bytes ("10 MB" for any text it does not know).
    static long long bytes_llindar(const QString& triat);

    void iniciar();
    void aturar();
    void triar_carpeta();
    void decidir(const QString& decisio);
    void obrir_assistent();
    void obrir_carpeta();
    void guardar_informe();
    void grup_anterior();
    void grup_seguent();
    void seguent_pendent();
    // Switches to the duplicates tab with group `n` selected; false when there is none.
    bool seleccionar_grup(int n);
    int grup_actual() const;

    bool ocupat() const { return ocupat_; }
    // A decision is being saved: the decision buttons stay disabled until it has been.
    bool desant() const { return desant_; }
    // The stored decisions are being read (also a read that has let the store's turn pass).
    bool llegint_decisions() const { return lectura_decisions_.en_curs(); }
    // A report is being written.
    bool desant_informe() const { return desant_informe_; }
    const std::optional<ResultatFitxersAvancats>& resultat() const { return resultat_; }
    const MagatzemDecisionsDuplicats& magatzem() const { return magatzem_; }

    QLineEdit* var_arrel = nullptr;
    QComboBox* var_llindar = nullptr;
    QPushButton* btn_analitzar = nullptr;
    QPushButton* btn_aturar = nullptr;
    QLabel* lbl_estat = nullptr;
    QProgressBar* progres = nullptr;
    std::vector<TargetaResum*> targetes;  // the eight cards, in order
    QTabWidget* pestanyes = nullptr;
    QTreeWidget* arbre_duplicats = nullptr;
    TaulaVardel* taula_grans = nullptr;
    TaulaVardel* taula_extensions = nullptr;
    TaulaVardel* taula_revisio = nullptr;
    TaulaVardel* taula_antics = nullptr;
    QLabel* lbl_navegacio = nullptr;
    QPushButton* btn_seguent_pendent = nullptr;
    QPushButton* btn_grup_seguent = nullptr;
    QPushButton* btn_grup_anterior = nullptr;
    QLabel* lbl_decisio = nullptr;
    QPushButton* btn_conservar = nullptr;
    QPushButton* btn_sobrant = nullptr;
    QPushButton* btn_sense = nullptr;
    QPushButton* btn_assistent = nullptr;
    QLabel* lbl_fitxer = nullptr;
    QPushButton* btn_obrir_carpeta = nullptr;
    QPushButton* btn_informe = nullptr;

    // Whole rows of groups the duplicates tab shows (with its tab current).
    int files_grups_a_la_vista() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void construir();
    // The groups' tree never shorter than FILES_GRUPS_MINIMES rows of the running font; short
    // of height the cards' details go to their tooltips, and shorter still the body scrolls.
    // Run again as the window is shown or resized.
    void ajustar_targetes();
    void restaurar_controls();
    void en_progres(const ProgresFitxersAvancats& p);
    void en_fet(ResultatFitxersAvancats r);
    void en_error(const QString& text);
    void pintar();
    void buidar();
    void pintar_revisio();
    void pintar_targetes_decisions();
    void refrescar_decisions();
    // Reads the stored decisions again while they are not known (a file another program held,
    // a read that did not come back): at the window's opening, at the user's next action and by
    // the window itself a moment after a read failed.
    void llegir_decisions();
    void decisions_llegides(CarregaDecisions carrega);
    void decisions_no_llegides(const QString& estat);
    // A group's state and a copy's decision as the rows show them: none while the stored
    // decisions are not known, where "SENSE DECIDIR" would be a claim.
    ResumDecisionsGrup resum_grup(const GrupDuplicatsAvancat& g) const;
    QString decisio_copia(const QString& hash, const QString& ruta) const;
    void seleccio_canviada();
    void decisio_desada(MagatzemDecisionsDuplicats::Canvi canvi, const QString& decisio, const QString& ruta);
    const GrupDuplicatsAvancat* grup_de_numero(int n) const;
    // The selected row of the duplicates tab: (group number, copy index or -1), while that
    // tab is current.
    std::optional<std::pair<int, int>> significat_seleccionat() const;
    QString ruta_actual() const;
    void protegir(const std::function<void()>& accio);

    QString text_navegacio_inicial_;
    QString text_decisio_inicial_;
    QString text_fitxer_inicial_;
    std::optional<ResultatFitxersAvancats> resultat_;
    MagatzemDecisionsDuplicats magatzem_;
    std::vector<QString> rutes_grans_;
    std::vector<QString> rutes_antics_;
    Treball treball_;
    bool ocupat_ = false;
    bool desant_ = false;
    bool desant_informe_ = false;
    // What the decision line says while the stored decisions are not known.
    QString estat_decisions_;
    QStringList avisos_decisions_;
    QTimer* reintent_decisions_ = nullptr;
    LecturaMagatzem<CarregaDecisions> lectura_decisions_;
    QGridLayout* graella_targetes_ = nullptr;
    std::function<void()> programar_targetes_;
};

}  // namespace vardel
