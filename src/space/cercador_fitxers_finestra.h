#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "comu/taula_vardel.h"
#include "comu/treball.h"
#include "space/cercador_fitxers.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vardel {

class TaulaVardel;

// The finder window: files (`tipus` "fitxer") or folders ("carpeta") whose names hold a word,
// below a chosen place. A top-level window of its own, closed with its master but not kept in
// front of it. GUI thread only; the search runs on a worker that never touches the window.
class CercadorFitxersVardel : public QWidget {
public:
    static constexpr int MAX_RESULTATS = 2000;

    CercadorFitxersVardel(QWidget* master, const QString& tipus = QStringLiteral("fitxer"),
                          const QString& ruta_inicial = {});
    ~CercadorFitxersVardel() override;

    void triar_carpeta();
    void iniciar();
    void aturar();
    void netejar_resultats();
    QString _path_seleccionat() const;
    void _actualitzar_botons();
    void anar_a_resultat();
    void obrir_fitxer();
    void copiar_ruta();
    void tancar();

    // True while a search (or the check of its place) runs.
    bool cercant() const { return cercant_; }

    // The yes/no question before opening a file that can run commands; tests answer it.
    std::function<bool(QWidget*, const QString& titol, const QString& text)> preguntar;

    QString tipus;
    QString ruta_inicial;
    std::shared_ptr<std::atomic<bool>> stop_event;
    std::vector<QString> resultats;  // row n holds the result "r<n+1>"

    QComboBox* var_ruta = nullptr;
    QLineEdit* var_consulta = nullptr;
    QPushButton* btn_buscar = nullptr;
    QPushButton* btn_atura = nullptr;
    QPushButton* btn_tancar = nullptr;
    QPushButton* btn_triar = nullptr;
    QPushButton* btn_netejar = nullptr;
    QLabel* lbl_estat = nullptr;
    QProgressBar* progress = nullptr;
    TaulaVardel* tree = nullptr;
    QPushButton* btn_anar = nullptr;
    QPushButton* btn_obrir = nullptr;  // file mode only
    QPushButton* btn_copiar = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool mode_carpeta() const { return tipus == u"carpeta"; }
    void _crear_ui(const QString& titol);
    void rebre(MissatgeCerca m);
    void afegir_noves();
    // A failure while handling what the workers hand over ends all handling, as a broken
    // window would.
    void protegir_recepcio(const std::function<void()>& accio);
    void _doble_clic();
    void carregar_llocs();
    void comencar(const QString& ruta, const QString& consulta, std::optional<bool> existeix);
    void acabar_cerca();
    void protegir(const std::function<void()>& accio);

    QPointer<QWidget> master_;
    Treball cerca_;
    std::vector<FilaTaula> noves_;  // results not yet in the table, added at once
    bool afegir_programat_ = false;
    bool cercant_ = false;
    bool polling_ = true;
};

}  // namespace vardel
