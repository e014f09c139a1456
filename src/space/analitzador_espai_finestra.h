#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "space/analitzador_espai.h"
#include "space/historial_analisis.h"

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTimer;
class QVBoxLayout;

namespace vardel {

class TaulaVardel;
class TargetaResum;

// What the scan's worker hands to the window: the status line or the engine's progress and
// pulse, every 100 ms, then how the scan ended.
using ProgresEscaneigEspai = std::variant<QString, ProgresAnalisiEspai, PulsAnalisiEspai>;
struct FiEscaneigEspai {
    enum Tipus { Fet, Aturat, Absent, Fatal } tipus = Fatal;
    std::optional<ResultatAnalisiEspai> resultat;  // Fet
    long long fitxers = 0;                         // Aturat: the files counted
    QString text;                                  // Absent: the path; Fatal: the failure
};

// The space analyser of one drive: logical against allocated size, the Windows reserve and
// shadow copies, the review lines, navigation below the drive root and the before/after
// comparison. A top-level window owned by `master`; GUI thread only. Its scan runs on an
// unnamed worker that never touches the window.
class AnalitzadorEspai : public QWidget {
    Q_OBJECT

public:
    // `unitat` is the drive's root (such as "C:\"), the place navigation never leaves.
    AnalitzadorEspai(QWidget* master, const QString& unitat);
    ~AnalitzadorEspai() override;

    void iniciar();
    void aturar();
    void tancar();
    void pujar_nivell();
    void tornar_arrel();

    void veure_fitxers_sense_allocation();
    void diagnostic_windows();
    void veure_duplicats();
    void veure_fitxers_grans();
    void veure_detalls_revisio();
    void veure_paperera();
    void veure_abans_despres();

    // The health viewers the analyser hosts; they need no analyser.
    static void veure_errors_windows(QWidget* parent);
    static void veure_salut_discos(QWidget* parent);
    static void veure_arrencada_windows(QWidget* parent);

    // For tests and the window's own checks.
    const QString& unitat() const { return unitat_; }
    const QString& ruta_actual() const { return ruta_actual_; }
    bool ocupat() const { return escaneig_ != nullptr; }
    // The drive's snapshot is being saved to the history, on a worker.
    bool desant_historial() const { return desant_historial_; }
    const QStringList& revisio_vardel_linies() const { return revisio_vardel_linies_; }
    const std::optional<ComparacioSnapshots>& comparacio_actual() const { return comparacio_actual_; }
    long long recycle_size() const { return recycle_size_; }
    TaulaVardel* taula_carpetes() const { return taula_carpetes_; }
    TaulaVardel* taula_grans() const { return taula_grans_; }
    TargetaResum* targeta(const QString& titol_inicial) const;
    QLabel* etiqueta_estat() const { return estat_; }
    QLabel* etiqueta_resum() const { return resum_; }
    QLabel* etiqueta_allocacio() const { return allocacio_; }
    QLabel* etiqueta_revisio() const { return revisio_; }
    QLabel* etiqueta_abans_despres() const { return abans_despres_; }
    QPushButton* boto(const QString& text) const;
    // The pane of the cards and the notes above the tables.
    QScrollArea* area_targetes() const { return area_dalt_; }
    // Enters the folder of a row of the folder table, as a double click or Enter does.
    void _enter_carpeta_fila(int fila);
    // The unit tests' history file (the user's one when empty).
    void establir_ruta_historial(const QString& ruta) { ruta_historial_ = ruta; }

    // Short of height, the cards go compact: their details on one line (cut after a word, whole
    // in the tooltip) and the safety bar below them. Decided again whenever what the pane above
    // the tables says changes.
    bool compacte() const { return compacte_; }
    // Shorter still, the cards' details go to the cards' tooltips.
    bool detalls_amagats() const { return detalls_amagats_; }
    // Where not even that leaves the tables their rows (a laptop at 125 %), the window's body
    // grows by what is missing and scrolls down instead, the cards whole with their details.

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* objecte, QEvent* event) override;

private:
    void _repartir_alcada();
    QString _textos_dalt() const;
    void _programar_repartiment();
    void _compactar(bool compacte, int columnes);
    int _columnes_compactes(int amplada) const;
    void _allargar_cos(int alcada);
    void _amagar_detalls(bool amagats);
    void _invalidar_targetes();
    void _mostrar_progres(const ProgresEscaneigEspai& progres);
    void _acabar_escaneig(FiEscaneigEspai fi);
    void _crear_ui();
    TargetaResum* _card(const QString& titol);
    void _netejar_resultats();
    void _canvi_ruta_i_analitza(const QString& ruta);
    void _actualitzar_botons_navegacio();
    void _acabar_ocupat();
    void _sense_resultat(bool aturada);
    void _mostrar_resultats(const ResultatAnalisiEspai& r);
    void _actualitzar_revisio_vardel(const ResultatAnalisiEspai& r);
    void _gestionar_abans_despres(const ResultatAnalisiEspai& r);
    void _mostrar_abans_despres(const RegistreSnapshot& registre);
    QPushButton* _boto(const QString& text, void (AnalitzadorEspai::*accio)());

    QWidget* master_;
    QString unitat_;
    QString ruta_actual_;
    QString ruta_historial_;

    std::shared_ptr<EscaneigEspai> escaneig_;  // the running scan, if any

    std::map<int, QString> carpetes_paths_;
    QStringList revisio_vardel_linies_;
    std::optional<QString> recycle_path_;
    long long recycle_size_ = 0;
    std::vector<FitxerGran> fitxers_grans_actuals_;
    std::vector<FitxerSenseAllocacio> allocation_unknown_files_;
    std::optional<ComparacioSnapshots> comparacio_actual_;
    std::optional<SnapshotAnalisi> snapshot_anterior_;
    bool desant_historial_ = false;
    // Each analysis's save, so that an earlier one ending late does not fill the panel.
    int desament_historial_ = 0;

    QLabel* titol_ = nullptr;
    QLabel* ruta_ = nullptr;
    QLabel* estat_ = nullptr;
    QProgressBar* progres_ = nullptr;
    std::vector<TargetaResum*> targetes_;
    QStringList titols_targetes_;
    QLabel* allocacio_ = nullptr;
    QLabel* revisio_ = nullptr;
    QLabel* abans_despres_ = nullptr;
    QLabel* resum_ = nullptr;
    TaulaVardel* taula_carpetes_ = nullptr;
    TaulaVardel* taula_grans_ = nullptr;
    std::vector<QPushButton*> botons_;

    QPushButton* analitzar_ = nullptr;
    QPushButton* pujar_ = nullptr;
    QPushButton* arrel_ = nullptr;
    QPushButton* aturar_ = nullptr;
    QPushButton* veure_fitxers_ = nullptr;
    QPushButton* veure_paperera_ = nullptr;
    QPushButton* buscar_duplicats_ = nullptr;
    QPushButton* veure_grans_ = nullptr;
    QPushButton* abans_despres_boto_ = nullptr;
    QPushButton* veure_detalls_ = nullptr;

    QSplitter* divisio_vertical_ = nullptr;
    QScrollArea* area_dalt_ = nullptr;
    QWidget* dalt_ = nullptr;
    QVBoxLayout* dalt_l_ = nullptr;
    QWidget* baix_ = nullptr;
    QWidget* segura_ = nullptr;
    QGridLayout* graella_ = nullptr;
    bool compacte_ = false;
    int columnes_ = 4;
    bool detalls_amagats_ = false;
    int allargament_ = 0;  // the split's least height while the body is made taller; 0 when not
    bool divisio_de_l_usuari_ = false;
    bool repartiment_pendent_ = false;
    QString textos_repartits_;  // the texts above the tables when the height was last shared out
};

}  // namespace vardel
