#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The owner login. First-run mode creates the password (two fields); normal mode checks it.
// The derivation runs on one worker thread ("VardelAcces") while the controls wait disabled,
// so that a slow file cannot freeze the window. GUI thread.
namespace vardel {

class FinestraAccesVardel : public QWidget {
    Q_OBJECT

public:
    // `es_admin` is asked when the reset is pressed.
    FinestraAccesVardel(QWidget* parent, bool primera_entrada, std::function<bool()> es_admin);

    bool primera_entrada() const { return primera_entrada_; }
    bool ocupada() const { return ocupada_; }

    // The enter button, Return.
    void entrar();
    // The reset button.
    void reset();
    // The check box.
    void mostrar_ocultar();

    QLineEdit* camp_contrasenya = nullptr;
    QLineEdit* camp_repeticio = nullptr;  // first-run mode only
    QCheckBox* check_mostrar = nullptr;
    QLabel* lbl_estat = nullptr;
    QPushButton* boto_entrar = nullptr;
    QPushButton* boto_sortir = nullptr;
    QPushButton* boto_restablir = nullptr;  // normal mode only

Q_SIGNALS:
    void acces_concedit();
    // "Sortir", Escape or the close box: the program ends.
    void sortida_demanada();
    // The access file was deleted: the login opens again in first-run mode.
    void contrasenya_restablerta();
    // First-run mode, and another copy created the password meanwhile: the login opens again,
    // now to enter it.
    void contrasenya_creada_en_un_altre();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Resultat {
        bool ok = false;
        std::optional<QString> error;
        std::optional<QString> apartat;
        bool ja_n_hi_havia = false;
    };
    void en_curs(bool si);
    void rebre(const Resultat& resultat);

    bool primera_entrada_;
    bool ocupada_ = false;
    std::function<bool()> es_admin_;
    QLabel* marca_ = nullptr;
    QFrame* panell_ = nullptr;
};

}  // namespace vardel
