#include "core/sala_moduls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/politica_finestres.h"
#include "core/com_funciona.h"
#include "core/obridors.h"
#include "health/obridors.h"
#include "inventory/obridors.h"
#include "netsec/obridors.h"
#include "quick/obridors.h"
#include "space/obridors.h"

namespace vardel {

namespace {

constexpr int COLUMNES_SALA = 5;

void obrir_actualitzacions(QWidget* parent) {
    obrir_actualitzacions_windows(parent);
}
void obrir_bitlocker(QWidget* parent) {
    obrir_bitlocker_windows(parent);
}

// The room owns the windows it opens, so that a window system shows each one in front of it,
// active (Windows keeps an owned window above its owner; a window manager focuses a window
// transient for the focused one). Closing the room hands them to the main window.
class SalaModuls : public QWidget {
public:
    explicit SalaModuls(QWidget* principal) : QWidget(nullptr, Qt::Window), principal_(principal) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (!event->isAccepted()) return;
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isWindow()) continue;
            const bool visible = w->isVisible();
            const QRect lloc = w->geometry();
            const Qt::WindowStates estat = w->windowState();
            w->setParent(principal_.data(), w->windowFlags());
            if (!visible) continue;
            w->setGeometry(lloc);
            w->setWindowState(estat);
            w->show();
        }
    }

private:
    QPointer<QWidget> principal_;
};

// An opener that fails while building its window leaves the room as it was; the failure
// goes to the log, with no box. The room comes back to the front when what it opened closes.
void obrir_protegit(const QString& boto, void (*obrir)(QWidget*), QWidget* sala) {
    try {
        obrir_des_de_vardel(sala, [&] { obrir(sala); });
    } catch (...) {
        informar_error_gui_vardel(boto);
    }
}

}  // namespace

const std::vector<ModulSala>& moduls_sala_vardel() {
    static const std::vector<ModulSala> moduls = {
        {QStringLiteral("Arrencada Windows"), &veure_arrencada_windows},
        {QStringLiteral("Salut discos"), &veure_salut_discos},
        {QStringLiteral("Errors Windows"), &veure_errors_windows},
        {QStringLiteral("Xarxa"), &obrir_xarxa_windows},
        {QStringLiteral("Processos / serveis"), &obrir_processos_serveis},
        {QStringLiteral("Dispositius / USB"), &obrir_dispositius_usb},
        {QStringLiteral("Programes"), &obrir_programes_instal_lats},
        {QStringLiteral("Actualitzacions"), &obrir_actualitzacions},
        {QStringLiteral("Bateria / energia"), &obrir_bateria_energia},
        {QStringLiteral("Seguretat"), &obrir_seguretat_windows},
        {QStringLiteral("Restauració"), &obrir_restauracio_windows},
        {QStringLiteral("Controladors"), &obrir_controladors_windows},
        {QStringLiteral("Maquinari"), &obrir_maquinari_windows},
        {QStringLiteral("Tasques"), &obrir_tasques_programades_windows},
        {QStringLiteral("Amenaces"), &obrir_amenaces_defender_windows},
        {QStringLiteral("Usuaris"), &obrir_usuaris_windows},
        {QStringLiteral("Connexions / ports"), &obrir_connexions_ports},
        {QStringLiteral("Comparticions"), &obrir_comparticions_windows},
        {QStringLiteral("Temporals"), &obrir_temporals_vardel},
        {QStringLiteral("Impressores"), &obrir_impressores_windows},
        {QStringLiteral("Arrencades / apagades"), &obrir_arrencades_apagades},
        {QStringLiteral("Activació Windows"), &obrir_activacio_windows},
        {QStringLiteral("Carpetes personals"), &obrir_carpetes_personals},
        {QStringLiteral("BitLocker / xifrat"), &obrir_bitlocker},
        {QStringLiteral("TPM / Secure Boot"), &obrir_tpm_secureboot},
        {QStringLiteral("Memòria virtual"), &obrir_memoria_virtual},
        {QStringLiteral("Regles tallafoc"), &obrir_regles_tallafoc},
        {QStringLiteral("DNS / HOSTS"), &obrir_dns_hosts},
        {QStringLiteral("Hora / sincronització"), &obrir_hora_sincronitzacio},
        {QStringLiteral("Integritat Windows"), &obrir_integritat_windows},
        {QStringLiteral("Exclusions Defender"), &obrir_exclusions_defender},
        {QStringLiteral("Accés remot"), &obrir_acces_remot_windows},
        {QStringLiteral("Fitxers avançats"), &obrir_fitxers_avancats},
        {QStringLiteral("Solucions ràpides"), &obrir_solucions_rapides_vardel},
        {QStringLiteral("QUADRE DE COMANDAMENT"), &obrir_quadre_comandament_vardel},
    };
    return moduls;
}

QWidget* crear_sala_moduls_vardel(QWidget* parent, std::vector<ModulSala> moduls) {
    auto* sala = new SalaModuls(parent);
    sala->setAttribute(Qt::WA_DeleteOnClose);
    sala->setWindowTitle(QStringLiteral("Lurvia Vardel - Sala de diagnosi"));
    // Owned by the main window without being kept in front of it.
    if (parent != nullptr) QObject::connect(parent, &QObject::destroyed, sala, &QObject::deleteLater);

    // Short of room (a laptop at 125 %), the buttons go to fewer columns and the body scrolls
    // down, never across, and no button is narrower than its text.
    auto* arrel = new QVBoxLayout(cos_desplacable(sala));
    arrel->setContentsMargins(24, 14, 24, 22);
    arrel->setSpacing(0);

    auto* com_funciona = new QPushButton(QStringLiteral("Com funciona Vardel"), sala);
    QPushButton* tancar = boto_tancar(sala);
    arrel->addLayout(capcalera_producte_vardel(
        sala, QStringLiteral("SALA DE DIAGNOSI · TOTS ELS MÒDULS"),
        QStringLiteral(
            "Aquí conservem tota la selva de botons: diagnosi a fons i dades per ensenyar a una IA."),
        {com_funciona, tancar}));
    arrel->addSpacing(8 + 4);

    QFrame* cos = panell_vardel(sala);
    auto* graella = new QGridLayout(cos);
    graella->setContentsMargins(0, 0, 0, 0);
    graella->setSpacing(0);
    const int n = static_cast<int>(moduls.size());
    std::vector<QWidget*> celles;
    int mes_ample = 0;
    for (int i = 0; i < n; ++i) {
        const ModulSala& modul = moduls[static_cast<std::size_t>(i)];
        auto* boto = new QPushButton(modul.text, cos);
        boto->setObjectName(QStringLiteral("modul_sala_%1").arg(i + 1));
        boto->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        boto->setMinimumHeight(boto->sizeHint().height() + 8);
        // Each button fills its cell with 7 px around it.
        auto* cella = new QWidget(cos);
        // Ignored width: the columns stay equal whatever the texts' lengths.
        cella->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        auto* marge = new QVBoxLayout(cella);
        marge->setContentsMargins(7, 7, 7, 7);
        marge->addWidget(boto);
        mes_ample = std::max(mes_ample, boto->sizeHint().width() + 14);
        celles.push_back(cella);
        QObject::connect(boto, &QPushButton::clicked, sala,
                         [sala, text = modul.text, obrir = modul.obrir] { obrir_protegit(text, obrir, sala); });
    }
    // Equal columns, each as wide as the widest text needs: as many as the width holds, up to five.
    auto columnes = std::make_shared<int>(0);
    const auto repartir = [graella, celles, mes_ample, columnes, cos, n](int ample) {
        const int c = std::clamp(ample / std::max(1, mes_ample), 1, COLUMNES_SALA);
        if (c == *columnes) return;
        *columnes = c;
        for (QWidget* cella : celles) graella->removeWidget(cella);
        for (int i = 0; i < COLUMNES_SALA; ++i) {
            graella->setColumnStretch(i, i < c ? 1 : 0);
            graella->setColumnMinimumWidth(i, i < c ? mes_ample : 0);
        }
        const int files = (n + c - 1) / c;
        for (int f = 0; f < std::max(files, graella->rowCount()); ++f) graella->setRowStretch(f, f < files ? 1 : 0);
        for (int i = 0; i < n; ++i) graella->addWidget(celles[static_cast<std::size_t>(i)], i / c, i % c);
        cos->updateGeometry();
    };
    QScrollArea* area = area_cos_desplacable(sala);
    const QMargins marges = arrel->contentsMargins();
    repartir(COLUMNES_SALA * mes_ample);
    reajustar_en_canviar(sala, [area, marges, repartir] {
        repartir(area->viewport()->width() - marges.left() - marges.right());
    });
    arrel->addWidget(cos, 1);

    // The policy limits this minimum to a smaller screen; the columns follow what is left.
    sala->setMinimumSize(arrel->minimumSize().expandedTo(QSize(1050, 650)));

    QObject::connect(com_funciona, &QPushButton::clicked, sala, [sala, text = com_funciona->text()] {
        obrir_protegit(text, &obrir_com_funciona_vardel, sala);
    });

    sala->show();
    QTimer::singleShot(80, sala, [sala] { _centrar_i_maximitzar_vardel(sala); });
    return sala;
}

void obrir_sala_moduls_vardel(QWidget* parent) {
    crear_sala_moduls_vardel(parent, moduls_sala_vardel());
}

}  // namespace vardel
