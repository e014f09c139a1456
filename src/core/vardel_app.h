#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/targetes_unitat.h"

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vardel {

class FinestraAccesVardel;
class FinestraImatgeVardel;
class TaulaVardel;

// Where the program is in its life, from construction to its end.
enum class EstatVardel { Amagada, PreguntaElevacio, Presentacio, Login, Principal, Comiat, Acabat };

// A main card ("CPU", "MEMÒRIA RAM", "DISC C: / SISTEMA", "WINDOWS").
struct TargetaPrincipal {
    QFrame* box = nullptr;
    QLabel* value = nullptr;
    QLabel* detail = nullptr;
};

// A quick status card; `level` is a NivellEstat text ("OK", "VIGILAR", "ATENCIO", "INFO").
struct TargetaRapida {
    QFrame* box = nullptr;
    QLabel* title = nullptr;
    QLabel* value = nullptr;
    QLabel* detail = nullptr;
    QString level = QStringLiteral("INFO");
};

// One row of the processes table.
struct FilaProcesVardel {
    QString nom;
    long long pid = 0;
    std::optional<double> ram;  // resident bytes; none when the system did not tell
};

// The eight quick cards' keys in grid order.
QStringList claus_targetes_rapides();
// The summary line's text and level ("OK", "VIGILAR", "ATENCIO" or "INFO") for the stored
// levels of the cards.
std::pair<QString, QString> resum_targetes_rapides(const std::vector<QString>& nivells);

// The main window and the program's life: created hidden; 120 ms later the elevation
// question, then the presentation, the owner login, the main screen and the farewell.
// GUI thread only. The refresh fills the widgets through the public setters below.
class VardelApp : public QMainWindow {
    Q_OBJECT
    // Windows of other areas (the space analyser) ask their parent by these names, since
    // they may not include the control room.
    Q_PROPERTY(bool es_admin MEMBER es_admin CONSTANT)

public:
    // `iniciar` false builds the window without scheduling the start-up (tests drive it).
    explicit VardelApp(bool iniciar = true);
    ~VardelApp() override;

    bool es_admin = false;
    QStringList unitats;  // mount points of the drive cards, in card order

    EstatVardel estat() const { return estat_; }
    bool acces_concedit() const { return _acces_concedit; }

    // Start-up steps, in order.
    void _preparar_arrencada_vardel();
    void mostrar_presentacio_inicial();
    void _anar_al_login();
    void mostrar_login_vardel();
    void _concedir_acces_vardel();
    // Maximised on its screen's work area, as access shows it.
    void mostrar_maximitzada();
    void mostrar_pantalla_final();
    // Every way out: closes the hardware-monitor library, then every window, then the loop.
    void destruir_vardel();

    // Asks, then re-launches the program elevated and ends this instance.
    Q_INVOKABLE void reobrir_com_admin();
    // The space analyser on a drive, or the drive chooser when none is given. Invokable, so
    // that windows which may not include the control room call it on their parent by name.
    Q_INVOKABLE void obrir_analitzador(const std::optional<QString>& unitat = std::nullopt);
    // The "Actualitzar" button and the first refresh after access: emits
    // `actualitzacio_demanada`, which the refresh is connected to.
    void actualitzar_tot();

    // Setters for the refresh.
    static void pintar_targeta(const TargetaPrincipal& targeta, const QString& valor, const QString& detall);
    void _pintar_quick_card(const QString& clau, const QString& valor, const QString& detall,
                            const QString& nivell = QStringLiteral("INFO"));
    void _actualitzar_resum_quick();
    // The summary line while the quick status runs: "ESTAT VARDEL: comprovant..." in blue.
    void resum_quick_comprovant();
    void establir_processos(const std::vector<FilaProcesVardel>& files);
    // Rebuilds the drive cards, `unitats` and the drive count.
    void establir_unitats(const std::vector<DadesUnitatVardel>& unitats_llegides);
    void establir_pc(const QString& text);     // "PC: " + text
    void establir_xarxa(const QString& text);  // "Xarxa: " + text
    void establir_actualitzat(const QString& text);

    TargetaPrincipal cpu_card, ram_card, disc_card, sys_card;
    std::map<QString, TargetaRapida> quick_cards;
    QLabel* lbl_quick_summary = nullptr;
    TaulaVardel* proc_tree = nullptr;
    QScrollArea* discs_canvas = nullptr;
    QWidget* discs_container = nullptr;
    QLabel* lbl_unitats = nullptr;
    QLabel* lbl_pc = nullptr;
    QLabel* lbl_xarxa = nullptr;
    QLabel* lbl_actualitzat = nullptr;
    QPushButton* boto_reobrir_admin = nullptr;  // only when not elevated

    QPointer<FinestraImatgeVardel> _presentacio_win;
    QPointer<FinestraAccesVardel> _login_win;
    QPointer<FinestraImatgeVardel> _final_win;

Q_SIGNALS:
    void actualitzacio_demanada();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _crear_interficie();
    TargetaPrincipal _card(QWidget* pare, const QString& titol);
    QWidget* crear_targeta_unitat(const DadesUnitatVardel& unitat);
    void obrir_modul(void (*obridor)(QWidget*));
    // The presentation and the farewell: shown maximised on the work area, `focus` focused,
    // maximised again 80 ms later.
    void mostrar_finestra_imatge(FinestraImatgeVardel* w, QWidget* focus);
    QWidget* propietari_inicial();
    // The notice of the Startup entries Vardel keeps disabled: its store is read on a worker
    // (a lock or a slow disk may hold it), and the notice shown over the start's window in
    // front when it arrives. The worker reads what this object's scope provides: destruction
    // waits for it.
    void _llegir_avis_arrencada_desactivada();
    void _mostrar_avis_arrencada_desactivada(const QString& avis);
    struct FiLecturaAvis;
    std::shared_ptr<FiLecturaAvis> fi_lectura_avis_;

    bool _acces_concedit = false;
    EstatVardel estat_ = EstatVardel::Amagada;
    QVBoxLayout* discs_layout_ = nullptr;
};

}  // namespace vardel
