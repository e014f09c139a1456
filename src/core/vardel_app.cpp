#include "core/vardel_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "comu/accessibilitat.h"
#include "comu/accions_en_curs.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/fitxers.h"
#include "comu/format.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/politica_finestres.h"
#include "comu/taula_vardel.h"
#include "comu/treball.h"
#include "core/acces_vardel.h"
#include "core/finestres_imatge.h"
#include "core/inici_vardel.h"
#include "core/login_vardel.h"
#include "core/obridors.h"
#include "core/selector_unitat_vardel.h"
#include "health/obridors.h"
#include "inventory/obridors.h"
#include "netsec/obridors.h"
#include "plataforma/entorn.h"
#include "quick/obridors.h"
#include "space/obridors.h"

namespace vardel {

namespace {

constexpr int RETARD_ARRENCADA_MS = 120;
constexpr int RETARD_MAXIMITZAR_MS = 80;
constexpr int RETARD_ACTUALITZACIO_MS = 300;
const QString TITOL_ADMIN = QStringLiteral(u"Lurvia Vardel · Administrador");
const QString TEXT_NO_REOBERT =
    QStringLiteral(u"Windows no ha pogut reobrir Vardel com administrador o s'ha cancel·lat l'autorització.");
// Off Windows: what the admin bar says instead of offering the re-launch.
const QString TEXT_ADMIN_NOMES_WINDOWS =
    QStringLiteral(u"Aquest sistema no és Windows · Vardel només es pot obrir com administrador a Windows.");

struct DefinicioRapida {
    const char* clau;
    const char16_t* titol;
    int fila;
    int columna;
    void (*obridor)(QWidget*);
};

const std::array<DefinicioRapida, 8> TARGETES_RAPIDES{{
    {"battery", u"BATERIA", 0, 0, &obrir_bateria_energia},
    {"network", u"XARXA", 0, 1, &obrir_xarxa_windows},
    {"security", u"SEGURETAT", 0, 2, &obrir_seguretat_windows},
    {"time", u"HORA / SINCRONITZACIÓ", 0, 3, &obrir_hora_sincronitzacio},
    {"updates", u"REINICI / ACTUALITZACIONS", 1, 0, [](QWidget* p) { obrir_actualitzacions_windows(p); }},
    {"bitlocker", u"BITLOCKER", 1, 1, [](QWidget* p) { obrir_bitlocker_windows(p); }},
    {"integrity", u"INTEGRITAT WINDOWS", 1, 2, &obrir_integritat_windows},
    {"devices", u"DISPOSITIUS", 1, 3, &obrir_dispositius_usb},
}};

// A frame that opens like a button: a left click released on itself or on any of its labels
// (a press dragged away and released outside does nothing), or Return or Space while it has
// the focus.
class TargetaClicable : public QFrame {
public:
    TargetaClicable(QWidget* pare, std::function<void()> en_clic)
        : QFrame(pare), en_clic_(std::move(en_clic)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            event->accept();
            premuda_ = true;
            return;
        }
        QFrame::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && premuda_) {
            event->accept();
            premuda_ = false;
            if (rect().contains(event->position().toPoint()) && en_clic_) en_clic_();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int k = event->key();
        if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) &&
            event->modifiers() == Qt::NoModifier && !event->isAutoRepeat() && en_clic_) {
            event->accept();
            en_clic_();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> en_clic_;
    bool premuda_ = false;
};

QPushButton* boto(const QString& text, QWidget* pare, const QString& estil = QStringLiteral("TButton")) {
    auto* b = new QPushButton(text, pare);
    aplicar_estil(b, estil);
    return b;
}

// The cards of a row share its width equally whatever they say: a long text wraps inside
// its card instead of widening its column.
void ajustar_a_la_targeta(std::initializer_list<QLabel*> etiquetes) {
    for (QLabel* l : etiquetes) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setWordWrap(true);
    }
}

// A centre panel's column, headed by its title on the left and `dreta` at the right end.
QVBoxLayout* columna_panell(QFrame* panell, const QString& titol, QLabel* dreta) {
    auto* columna = new QVBoxLayout(panell);
    columna->setContentsMargins(12, 8, 12, 8);
    columna->setSpacing(6);
    auto* capcalera = new QHBoxLayout;
    capcalera->addWidget(etiqueta_vardel(titol, QStringLiteral("CardTitle.TLabel"), panell));
    capcalera->addStretch(1);
    capcalera->addWidget(dreta);
    columna->addLayout(capcalera);
    return columna;
}

// The drive area is never shorter than its first card: C: and its buttons stay whole in sight
// whatever the fonts, the processes table beside it gives way, and later cards scroll.
class AreaUnitats : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize minimumSizeHint() const override {
        QSize s = QScrollArea::minimumSizeHint();
        const QWidget* contingut = widget();
        QLayout* l = contingut != nullptr ? contingut->layout() : nullptr;
        QLayoutItem* primer = l != nullptr && l->count() > 0 ? l->itemAt(0) : nullptr;
        if (primer == nullptr || primer->widget() == nullptr) return s;
        const QMargins m = l->contentsMargins();
        const int amplada = viewport()->width() - m.left() - m.right();
        int alcada =
            primer->hasHeightForWidth() ? primer->heightForWidth(amplada) : primer->sizeHint().height();
        alcada = std::max(alcada, primer->minimumSize().height());
        s.setHeight(std::max(s.height(), alcada + m.top() + m.bottom() + 2 * frameWidth()));
        return s;
    }
};

// Call only inside a catch block: the box names the failure being handled.
void avisar_modul_no_obert(QWidget* pare) {
    missatge_avis(pare, QStringLiteral("Lurvia Vardel"),
                  QStringLiteral(u"No s'ha pogut obrir el mòdul:\n") + text_excepcio_actual());
}

}  // namespace

QStringList claus_targetes_rapides() {
    QStringList claus;
    for (const auto& d : TARGETES_RAPIDES) claus << QLatin1StringView(d.clau);
    return claus;
}

std::pair<QString, QString> resum_targetes_rapides(const std::vector<QString>& nivells) {
    int b = 0, v = 0, a = 0, i = 0;
    for (const QString& n : nivells) {
        if (n == u"OK") {
            ++b;
        } else if (n == u"VIGILAR") {
            ++v;
        } else if (n == u"ATENCIO") {
            ++a;
        } else if (n == u"INFO") {
            ++i;
        }
    }
    QString text = QStringLiteral(u"ESTAT VARDEL: %1 BÉ · %2 VIGILAR · %3 ATENCIÓ").arg(b).arg(v).arg(a);
    if (i > 0) text += QStringLiteral(u" · %1 INCOMPLET").arg(i);
    const QString nivell = a > 0   ? QStringLiteral("ATENCIO")
                           : v > 0 ? QStringLiteral("VIGILAR")
                           : i > 0 ? QStringLiteral("INFO")
                                   : QStringLiteral("OK");
    return {text, nivell};
}

VardelApp::VardelApp(bool iniciar) {
    es_admin = es_administrador_windows();
    setWindowTitle(APP_TITLE);
    resize(1360, 840);
    setMinimumSize(1180, 700);
    // The main window is the root, not one of the windows the policy shapes.
    excloure_de_politica_vardel(this);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    _crear_interficie();
    instal_lar_politica_finestres_vardel();
    if (iniciar) QTimer::singleShot(RETARD_ARRENCADA_MS, this, [this] { _preparar_arrencada_vardel(); });
}

// Set once the notice's worker has left everything it reads.
struct VardelApp::FiLecturaAvis {
    std::mutex mutex;
    std::condition_variable cv;
    bool acabada = false;
    void acabar() {
        {
            const std::lock_guard bloc(mutex);
            acabada = true;
        }
        cv.notify_all();
    }
    // At most as long as a store's read may wait for its turn, twice over.
    void esperar() {
        std::unique_lock bloc(mutex);
        cv.wait_for(bloc, 2 * ESPERA_TORN_MAGATZEM, [this] { return acabada; });
    }
};

VardelApp::~VardelApp() {
    if (fi_lectura_avis_) fi_lectura_avis_->esperar();
    for (QWidget* w : std::initializer_list<QWidget*>{_presentacio_win, _login_win, _final_win}) delete w;
}

QWidget* VardelApp::propietari_inicial() {
    // While the main window is hidden, a window it owned would get no taskbar button on
    // Windows and could be lost behind others: the start-up and farewell windows stand alone
    // (this object still deletes them).
    return isVisible() ? this : nullptr;
}

void VardelApp::_preparar_arrencada_vardel() {
    if (estat_ != EstatVardel::Amagada) return;
    es_admin = es_administrador_windows();
    // Elsewhere there is no elevation to offer: a "yes" could only end in its warning.
    if (!es_admin && plataforma::Entorn::actual().es_windows()) {
        estat_ = EstatVardel::PreguntaElevacio;
        // From a folder the user's programs can change the relaunch is never offered: said
        // once, and the program goes on as it is.
        if (const QString motiu = motiu_sense_reobertura_vardel(); !motiu.isEmpty()) {
            missatge_info(propietari_inicial(), TITOL_ADMIN, motiu);
            if (estat_ == EstatVardel::Acabat) return;
            mostrar_presentacio_inicial();
            return;
        }
        const bool si = pregunta_si_no(
            propietari_inicial(), TITOL_ADMIN,
            QStringLiteral(u"Vardel no està obert com administrador.\n\nPer fer l'anàlisi completa i llegir "
                           u"correctament alguns sensors, com la temperatura de la CPU, convé obrir-lo com "
                           u"administrador.\n\nVols obrir Vardel com administrador?"));
        if (estat_ == EstatVardel::Acabat) return;
        if (si) {
            if (reobrir_programa_com_administrador()) {
                destruir_vardel();
                return;
            }
            missatge_avis(propietari_inicial(), TITOL_ADMIN,
                          TEXT_NO_REOBERT + QStringLiteral(u"\n\nVardel continuarà sense elevació."));
            if (estat_ == EstatVardel::Acabat) return;
        }
        es_admin = es_administrador_windows();
    } else if (es_admin) {
        // Already elevated by hand from a folder anyone could change: said once, and on it goes.
        if (const QString avis = avis_copia_elevada_desprotegida(); !avis.isEmpty()) {
            missatge_avis(propietari_inicial(), TITOL_ADMIN, avis);
            if (estat_ == EstatVardel::Acabat) return;
        }
        if (const QString avis = avis_dades_redirigides(); !avis.isEmpty()) {
            missatge_info(propietari_inicial(), TITOL_ADMIN, avis);
            if (estat_ == EstatVardel::Acabat) return;
        }
    }
    mostrar_presentacio_inicial();
}

void VardelApp::mostrar_presentacio_inicial() {
    if (_acces_concedit || estat_ == EstatVardel::Acabat) return;
    estat_ = EstatVardel::Presentacio;
    auto* w = new FinestraImatgeVardel(
        propietari_inicial(), QStringLiteral("Lurvia Vardel"), QStringLiteral("Presentacio.TFrame"),
        ruta_recurs_vardel({QStringLiteral("assets"), QStringLiteral("vardel_entrada.png")}));
    _presentacio_win = w;
    w->resize(1280, 800);
    auto* tira = new QFrame(w);
    aplicar_estil(tira, QStringLiteral("TiraPresentacio.TFrame"));
    auto* fila = new QHBoxLayout(tira);
    fila->setContentsMargins(8, 9, 8, 16);
    fila->setSpacing(8);
    auto* entrar = boto(QStringLiteral("Entrar"), tira, QStringLiteral("PresentacioEntrar.TButton"));
    auto* sortir = boto(QStringLiteral("Sortir"), tira, QStringLiteral("PresentacioSortir.TButton"));
    for (QPushButton* b : {entrar, sortir}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        fila->addWidget(b, 1);
    }
    w->establir_col_locacio([tira](const QRect&, const QSize& finestra) {
        tira->setGeometry(rectangle_tira_presentacio(finestra));
        tira->raise();
    });
    connect(entrar, &QPushButton::clicked, this, [this] { _anar_al_login(); });
    connect(sortir, &QPushButton::clicked, this, [this] { destruir_vardel(); });
    for (const auto tecla : {Qt::Key_Return, Qt::Key_Enter}) {
        connect(new QShortcut(QKeySequence(tecla), w), &QShortcut::activated, this,
                [this] { _anar_al_login(); });
    }
    mostrar_finestra_imatge(w, entrar);
    _llegir_avis_arrencada_desactivada();
}

void VardelApp::_llegir_avis_arrencada_desactivada() {
    // Said at every start, before an uninstall could be wanted: without Vardel what it keeps
    // disabled stays so.
    if (fi_lectura_avis_) return;
    auto fi = std::make_shared<FiLecturaAvis>();
    fi_lectura_avis_ = fi;
    // Held by the work alone: it goes when the worker has run (or could not start).
    struct Acabar {
        std::shared_ptr<FiLecturaAvis> fi;
        ~Acabar() {
            if (fi) fi->acabar();
        }
    };
    auto acabar = std::make_shared<Acabar>();
    acabar->fi = std::move(fi);
    try {
        iniciar_treball<QString>(
            this, QStringLiteral("VardelAvisArrencada"), 100,
            [acabar = std::move(acabar)](CanalTreball<SenseProgres>&) {
                return avis_arrencada_desactivada_vardel();
            },
            {.en_progres = {},
             .en_fet = [this](const QString& avis) { _mostrar_avis_arrencada_desactivada(avis); },
             // The notice is a reminder: without a worker to read it, the start goes on unsaid.
             .en_error = [](const QString&) {}});
    } catch (...) {
    }
}

void VardelApp::_mostrar_avis_arrencada_desactivada(const QString& avis) {
    if (avis.isEmpty() || estat_ == EstatVardel::Acabat || estat_ == EstatVardel::Comiat) return;
    QWidget* davant = _login_win         ? static_cast<QWidget*>(_login_win.data())
                      : _presentacio_win ? static_cast<QWidget*>(_presentacio_win.data())
                                         : propietari_inicial();
    missatge_info(davant, QStringLiteral(u"Lurvia Vardel · Entrades d'inici"), avis);
}

void VardelApp::mostrar_finestra_imatge(FinestraImatgeVardel* w, QWidget* focus) {
    // Its close box and Escape end the program; there is no way back from either screen.
    connect(w, &FinestraImatgeVardel::tancament_demanat, this, [this] { destruir_vardel(); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), w), &QShortcut::activated, this,
            [this] { destruir_vardel(); });
    // Shown maximised on the work area from the start: at its built size it could reach below a
    // laptop's taskbar until then.
    _centrar_i_maximitzar_vardel(w);
    w->show();
    // Keys reach it at once, even when it follows a message box.
    w->activateWindow();
    focus->setFocus();
    QTimer::singleShot(RETARD_MAXIMITZAR_MS, w, [w] { _centrar_i_maximitzar_vardel(w); });
}

void VardelApp::_anar_al_login() {
    if (estat_ != EstatVardel::Presentacio) return;
    if (_presentacio_win != nullptr) {
        _presentacio_win->hide();
        _presentacio_win->deleteLater();
    }
    _presentacio_win = nullptr;
    mostrar_login_vardel();
}

void VardelApp::mostrar_login_vardel() {
    if (_acces_concedit || estat_ == EstatVardel::Acabat) return;
    estat_ = EstatVardel::Login;
    auto* w = new FinestraAccesVardel(propietari_inicial(), !existeix_contrasenya_vardel(),
                                      [this] { return es_admin; });
    _login_win = w;
    connect(w, &FinestraAccesVardel::acces_concedit, this, [this] { _concedir_acces_vardel(); });
    connect(w, &FinestraAccesVardel::sortida_demanada, this, [this] { destruir_vardel(); });
    const auto tornar_a_obrir = [this, w] {
        w->hide();
        w->deleteLater();
        _login_win = nullptr;
        QTimer::singleShot(RETARD_MAXIMITZAR_MS, this, [this] { mostrar_login_vardel(); });
    };
    connect(w, &FinestraAccesVardel::contrasenya_restablerta, this, tornar_a_obrir);
    connect(w, &FinestraAccesVardel::contrasenya_creada_en_un_altre, this, tornar_a_obrir);
    w->show();
    w->activateWindow();
    w->camp_contrasenya->setFocus();
    QTimer::singleShot(RETARD_MAXIMITZAR_MS, w, [w] { _centrar_i_maximitzar_vardel(w); });
}

void VardelApp::_concedir_acces_vardel() {
    if (_acces_concedit || estat_ == EstatVardel::Acabat) return;
    _acces_concedit = true;
    if (_login_win != nullptr) {
        _login_win->hide();
        _login_win->deleteLater();
    }
    _login_win = nullptr;
    estat_ = EstatVardel::Principal;
    mostrar_maximitzada();
    activateWindow();
    es_admin = es_administrador_windows();
    QTimer::singleShot(RETARD_ACTUALITZACIO_MS, this, [this] { actualitzar_tot(); });
}

void VardelApp::mostrar_maximitzada() {
    // A minimum taller than the work area would hold the window's bottom below the taskbar.
    limitar_minim_vardel(this);
    showMaximized();
    if (!windowState().testFlag(Qt::WindowMaximized)) _centrar_i_maximitzar_vardel(this);
}

void VardelApp::mostrar_pantalla_final() {
    if (estat_ != EstatVardel::Principal) return;
    if (!confirmar_sortida_amb_accions(this)) return;
    hide();
    estat_ = EstatVardel::Comiat;
    // The picture for the room the window gets, the taskbar left out.
    QSize mida = area_treball_vardel(this).size();
    if (mida.isEmpty()) mida = PANTALLA_COMIAT_PER_DEFECTE;
    auto* w = new FinestraImatgeVardel(
        propietari_inicial(), QStringLiteral("Lurvia Vardel - Comiat"), QStringLiteral("Comiat.TFrame"),
        ruta_recurs_vardel({QStringLiteral("assets"), imatge_comiat_vardel(mida)}));
    _final_win = w;
    w->resize(1280, 800);
    auto* tancar = boto(QStringLiteral("TANCAR"), w, QStringLiteral("Comiat.TButton"));
    w->establir_col_locacio([tancar](const QRect& area, const QSize&) {
        // On the picture's button, never smaller than its text in the running font.
        QRect r = rectangle_boto_comiat(area);
        const QPoint centre = r.center();
        r.setSize(r.size().expandedTo(tancar->sizeHint()));
        r.moveCenter(centre);
        tancar->setGeometry(r);
        tancar->raise();
    });
    connect(tancar, &QPushButton::clicked, this, [this] { destruir_vardel(); });
    mostrar_finestra_imatge(w, tancar);
}

void VardelApp::destruir_vardel() {
    if (estat_ == EstatVardel::Acabat) return;
    estat_ = EstatVardel::Acabat;
    tancar_biblioteca_maquinari_vardel();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible()) w->hide();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{_presentacio_win, _login_win, _final_win}) {
        if (w != nullptr) w->deleteLater();
    }
    hide();
    QCoreApplication::exit(0);
}

void VardelApp::closeEvent(QCloseEvent* event) {
    if (estat_ == EstatVardel::Principal && !confirmar_sortida_amb_accions(this)) {
        event->ignore();
        return;
    }
    event->accept();
    destruir_vardel();
}

void VardelApp::reobrir_com_admin() {
    if (es_admin) {
        missatge_info(this, QStringLiteral("Vardel"),
                      QStringLiteral("Vardel ja està funcionant com administrador."));
        return;
    }
    if (!plataforma::Entorn::actual().es_windows()) {
        missatge_info(this, QStringLiteral("Vardel"), TEXT_ADMIN_NOMES_WINDOWS);
        return;
    }
    if (const QString motiu = motiu_sense_reobertura_vardel(); !motiu.isEmpty()) {
        missatge_info(this, QStringLiteral("Vardel"), motiu);
        return;
    }
    const bool si = pregunta_si_no(
        this, QStringLiteral("Vardel - Reobrir com administrador"),
        QStringLiteral(
            u"Windows mostrarà la finestra de Control de comptes d'usuari (UAC).\n\nVardel es tancarà i es "
            u"tornarà a obrir amb permisos d'administrador.\nNo es modificarà ni s'esborrarà res.\n\n"
            u"Continuar?"));
    if (!si) return;
    if (reobrir_programa_com_administrador()) {
        destruir_vardel();
        return;
    }
    missatge_error(this, QStringLiteral("Vardel"), TEXT_NO_REOBERT);
}

void VardelApp::obrir_analitzador(const std::optional<QString>& unitat) {
    if (unitats.isEmpty()) {
        missatge_info(this, QStringLiteral("Vardel"),
                      QStringLiteral("Encara no hi ha cap unitat disponible."));
        return;
    }
    try {
        if (!unitat) {
            obrir_selector_unitat_vardel(this, unitats);
            return;
        }
        obrir_analitzador_espai(this, *unitat);
    } catch (...) {
        avisar_modul_no_obert(this);
    }
}

void VardelApp::actualitzar_tot() {
    Q_EMIT actualitzacio_demanada();
}

void VardelApp::obrir_modul(void (*obridor)(QWidget*)) {
    try {
        obridor(this);
    } catch (...) {
        avisar_modul_no_obert(this);
    }
}

TargetaPrincipal VardelApp::_card(QWidget* pare, const QString& titol) {
    TargetaPrincipal t;
    t.box = panell_vardel(pare);
    auto* columna = new QVBoxLayout(t.box);
    columna->setContentsMargins(14, 8, 14, 8);
    columna->setSpacing(4);
    auto* lbl_titol = etiqueta_vardel(titol, QStringLiteral("CardTitle.TLabel"), t.box);
    columna->addWidget(lbl_titol);
    t.value = etiqueta_vardel(QStringLiteral(u"—"), QStringLiteral("CardValue.TLabel"), t.box);
    t.detail = etiqueta_vardel(QString(), QStringLiteral("CardSmall.TLabel"), t.box);
    ajustar_a_la_targeta({lbl_titol, t.value, t.detail});
    columna->addWidget(t.value);
    columna->addWidget(t.detail);
    return t;
}

void VardelApp::_crear_interficie() {
    // Where the work area is shorter than the page (a laptop at 125 %), the page scrolls down:
    // every card keeps its detail line, the first drive card its buttons, the processes their
    // five rows.
    auto* pagina_desplacable = new QScrollArea(this);
    pagina_desplacable->setObjectName(QStringLiteral("paginaPrincipal"));
    pagina_desplacable->setFrameShape(QFrame::NoFrame);
    pagina_desplacable->setWidgetResizable(true);
    pagina_desplacable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    aplicar_estil(pagina_desplacable, QStringLiteral("Transparent"));
    focus_segons_contingut(pagina_desplacable);
    auto* central = new QWidget;
    aplicar_estil(central, QStringLiteral("TFrame"));
    pagina_desplacable->setWidget(central);
    setCentralWidget(pagina_desplacable);
    auto* pagina = new QVBoxLayout(central);
    // Compact spacing: in a laptop's room the first drive card and the processes table keep
    // their rows in sight.
    pagina->setContentsMargins(20, 8, 20, 6);
    pagina->setSpacing(6);

    // Header.
    auto* capcalera = new QHBoxLayout;
    auto* titols = new QVBoxLayout;
    titols->setSpacing(0);
    titols->addWidget(
        etiqueta_vardel(QStringLiteral("LURVIA VARDEL"), QStringLiteral("Title.TLabel"), central));
    titols->addWidget(etiqueta_vardel(QStringLiteral(u"Sala de control del PC · Quelt · MODE SEGUR"),
                                      QStringLiteral("Subtitle.TLabel"), central));
    capcalera->addLayout(titols);
    capcalera->addStretch(1);
    capcalera->setSpacing(8);
    auto* actualitzar = boto(QStringLiteral("Actualitzar"), central);
    auto* quadre = boto(QStringLiteral("QUADRE DE COMANDAMENT"), central);
    auto* solucions = boto(QStringLiteral(u"Solucions ràpides"), central);
    auto* sala = boto(QStringLiteral("Sala de diagnosi"), central);
    auto* sortir = boto(QStringLiteral("Sortir"), central);
    for (QPushButton* b : {actualitzar, quadre, solucions, sala, sortir})
        capcalera->addWidget(b, 0, Qt::AlignVCenter);
    connect(actualitzar, &QPushButton::clicked, this, [this] { actualitzar_tot(); });
    connect(quadre, &QPushButton::clicked, this, [this] { obrir_modul(&obrir_quadre_comandament_vardel); });
    connect(solucions, &QPushButton::clicked, this, [this] { obrir_modul(&obrir_solucions_rapides_vardel); });
    connect(sala, &QPushButton::clicked, this, [this] { obrir_modul(&obrir_sala_moduls_vardel); });
    connect(sortir, &QPushButton::clicked, this, [this] { mostrar_pantalla_final(); });
    pagina->addLayout(capcalera);

    // Safety bar.
    auto* segura = new QFrame(central);
    aplicar_estil(segura, QStringLiteral("BarraSegura.TFrame"));
    auto* fila_segura = new QHBoxLayout(segura);
    fila_segura->setContentsMargins(12, 8, 12, 8);
    fila_segura->addWidget(
        etiqueta_vardel(QStringLiteral(u"✓ Mode segur: Vardel observa per defecte. Qualsevol acció que "
                                       u"modifiqui Windows requereix confirmació explícita."),
                        QStringLiteral("BarraSegura.TLabel"), segura));
    fila_segura->addStretch(1);
    pagina->addWidget(segura);

    // Admin bar, built once.
    auto* admin = new QFrame(central);
    aplicar_estil(admin,
                  es_admin ? QStringLiteral("BarraSegura.TFrame") : QStringLiteral("BarraAdminNo.TFrame"));
    auto* fila_admin = new QHBoxLayout(admin);
    fila_admin->setContentsMargins(12, es_admin ? 8 : 4, 8, es_admin ? 8 : 4);
    if (es_admin) {
        fila_admin->addWidget(
            etiqueta_vardel(QStringLiteral(u"✓ Administrador: SÍ · Anàlisi completa de Windows disponible."),
                            QStringLiteral("BarraSegura.TLabel"), admin));
        fila_admin->addStretch(1);
    } else if (!plataforma::Entorn::actual().es_windows()) {
        fila_admin->addWidget(etiqueta_vardel(QStringLiteral(u"! ") + TEXT_ADMIN_NOMES_WINDOWS,
                                              QStringLiteral("BarraAdminNo.TLabel"), admin));
        fila_admin->addStretch(1);
    } else {
        fila_admin->addWidget(
            etiqueta_vardel(QStringLiteral(u"! Administrador: NO · L'anàlisi normal funciona, però Windows "
                                           u"amagarà part de les dades protegides."),
                            QStringLiteral("BarraAdminNo.TLabel"), admin));
        fila_admin->addStretch(1);
        boto_reobrir_admin = boto(QStringLiteral("Reobrir com administrador"), admin);
        fila_admin->addWidget(boto_reobrir_admin);
        connect(boto_reobrir_admin, &QPushButton::clicked, this, [this] { reobrir_com_admin(); });
    }
    pagina->addWidget(admin);

    // Main cards.
    auto* fila_cards = new QHBoxLayout;
    fila_cards->setSpacing(10);
    cpu_card = _card(central, QStringLiteral("CPU"));
    ram_card = _card(central, QStringLiteral(u"MEMÒRIA RAM"));
    disc_card = _card(central, QStringLiteral("DISC C: / SISTEMA"));
    sys_card = _card(central, QStringLiteral("WINDOWS"));
    for (const TargetaPrincipal* t : {&cpu_card, &ram_card, &disc_card, &sys_card})
        fila_cards->addWidget(t->box, 1);
    pagina->addLayout(fila_cards);

    // Quick cards.
    auto* graella = new QGridLayout;
    graella->setHorizontalSpacing(8);
    graella->setVerticalSpacing(6);
    for (const auto& d : TARGETES_RAPIDES) {
        TargetaRapida t;
        auto* obridor = d.obridor;
        t.box = new TargetaClicable(central, [this, obridor] { obrir_modul(obridor); });
        aplicar_estil(t.box, QStringLiteral("Rapida.TFrame"));
        auto* columna = new QVBoxLayout(t.box);
        columna->setContentsMargins(12, 8, 12, 8);
        columna->setSpacing(2);
        t.title = etiqueta_vardel(QString::fromUtf16(d.titol), QStringLiteral("RapidaTitol.TLabel"), t.box);
        t.value = etiqueta_vardel(QStringLiteral(u"—"), QStringLiteral("RapidaValor.TLabel"), t.box);
        t.detail = etiqueta_vardel(QString(), QStringLiteral("RapidaDetall.TLabel"), t.box);
        aplicar_nivell(t.value, t.level);
        ajustar_a_la_targeta({t.title, t.value, t.detail});
        for (QLabel* l : {t.title, t.value, t.detail}) columna->addWidget(l);
        // Return and Space open its module: a button that says what the card shows.
        presentar_com_a_boto(t.box, {t.title, t.value, t.detail});
        columna->addStretch(1);
        graella->addWidget(t.box, d.fila, d.columna);
        quick_cards.emplace(QLatin1StringView(d.clau), t);
    }
    for (int c = 0; c < 4; ++c) graella->setColumnStretch(c, 1);
    lbl_quick_summary = etiqueta_vardel(QStringLiteral("ESTAT VARDEL: comprovant..."),
                                        QStringLiteral("ResumRapid.TLabel"), central);
    graella->addWidget(lbl_quick_summary, 2, 0, 1, 4);
    pagina->addLayout(graella);

    // Centre: processes and drives, 5 to 4.
    auto* centre = new QHBoxLayout;
    centre->setSpacing(10);
    QFrame* processos = panell_vardel(central);
    auto* col_proc = columna_panell(
        processos, QStringLiteral(u"PROCESSOS QUE MÉS RAM CONSUMEIXEN"),
        etiqueta_vardel(QStringLiteral(u"Només informació"), QStringLiteral("CardSmall.TLabel"), processos));
    proc_tree = new TaulaVardel({{QStringLiteral("nom"), QStringLiteral(u"Procés"), 340, Alineacio::Esquerra},
                                 {QStringLiteral("pid"), QStringLiteral("PID"), 80, Alineacio::Centre},
                                 {QStringLiteral("ram"), QStringLiteral("RAM"), 110, Alineacio::Dreta}},
                                processos);
    proc_tree->mostrar_almenys_files(5);
    col_proc->addWidget(proc_tree, 1);
    centre->addWidget(processos, 5);

    QFrame* discos = panell_vardel(central);
    lbl_unitats = etiqueta_vardel(QStringLiteral(u"—"), QStringLiteral("CardSmall.TLabel"), discos);
    auto* col_disc = columna_panell(discos, QStringLiteral("UNITATS CONNECTADES"), lbl_unitats);
    col_disc->addWidget(
        etiqueta_vardel(QStringLiteral(u"C: sistema · USB i discos externs apareixen automàticament."),
                        QStringLiteral("CardSmall.TLabel"), discos));
    discs_canvas = new AreaUnitats(discos);
    discs_canvas->setFrameShape(QFrame::NoFrame);
    discs_canvas->setFocusPolicy(Qt::NoFocus);
    discs_canvas->setWidgetResizable(true);
    discs_canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    aplicar_estil(discs_canvas, QStringLiteral("ZonaUnitats.TFrame"));
    discs_container = new QWidget;
    aplicar_estil(discs_container, QStringLiteral("ZonaUnitats.TFrame"));
    discs_container->setAttribute(Qt::WA_StyledBackground, true);
    discs_layout_ = new QVBoxLayout(discs_container);
    discs_layout_->setContentsMargins(4, 4, 4, 4);
    discs_layout_->setSpacing(5);
    discs_layout_->addStretch(1);
    discs_canvas->setWidget(discs_container);
    discs_canvas->viewport()->setAutoFillBackground(false);
    col_disc->addWidget(discs_canvas, 1);
    centre->addWidget(discos, 4);
    pagina->addLayout(centre, 1);

    // Footer.
    auto* peu = new QHBoxLayout;
    lbl_pc = etiqueta_vardel(QStringLiteral(u"PC: —"), QStringLiteral("Subtitle.TLabel"), central);
    lbl_xarxa = etiqueta_vardel(QStringLiteral(u"Xarxa: —"), QStringLiteral("Subtitle.TLabel"), central);
    lbl_actualitzat =
        etiqueta_vardel(QStringLiteral("Sense analitzar"), QStringLiteral("Subtitle.TLabel"), central);
    peu->addWidget(lbl_pc);
    peu->addSpacing(24);
    peu->addWidget(lbl_xarxa);
    peu->addStretch(1);
    peu->addWidget(lbl_actualitzat);
    pagina->addLayout(peu);
}

void VardelApp::pintar_targeta(const TargetaPrincipal& targeta, const QString& valor, const QString& detall) {
    if (targeta.value != nullptr) targeta.value->setText(valor);
    if (targeta.detail != nullptr) targeta.detail->setText(detall);
}

void VardelApp::_pintar_quick_card(const QString& clau, const QString& valor, const QString& detall,
                                   const QString& nivell) {
    const auto it = quick_cards.find(clau);
    if (it == quick_cards.end()) return;
    TargetaRapida& t = it->second;
    t.level = nivell;
    t.value->setText(valor);
    aplicar_nivell(t.value, nivell);
    t.detail->setText(detall);
}

void VardelApp::_actualitzar_resum_quick() {
    std::vector<QString> nivells;
    for (const QString& clau : claus_targetes_rapides()) nivells.push_back(quick_cards.at(clau).level);
    const auto [text, nivell] = resum_targetes_rapides(nivells);
    lbl_quick_summary->setText(text);
    aplicar_nivell(lbl_quick_summary, nivell);
}

void VardelApp::resum_quick_comprovant() {
    lbl_quick_summary->setText(QStringLiteral("ESTAT VARDEL: comprovant..."));
    aplicar_nivell(lbl_quick_summary, QStringLiteral("INFO"));
}

void VardelApp::establir_processos(const std::vector<FilaProcesVardel>& files) {
    proc_tree->buidar();
    std::vector<FilaTaula> noves;
    noves.reserve(files.size());
    for (const FilaProcesVardel& f : files) {
        FilaTaula fila;
        // Memory that could not be read is shown as missing and sorts as the least.
        fila.valors = {f.nom, QString::number(f.pid), f.ram ? bytes_humans(*f.ram) : QStringLiteral("—")};
        fila.crus = {f.nom, f.pid, f.ram.value_or(0)};
        noves.push_back(std::move(fila));
    }
    proc_tree->afegir_files(std::move(noves));
}

QWidget* VardelApp::crear_targeta_unitat(const DadesUnitatVardel& u) {
    const auto [nivell, insignia] = estat_espai_unitat_vardel(u.lliure, u.total, u.percentatge);
    auto* targeta = new QFrame(discs_container);
    aplicar_estil(targeta, QStringLiteral("Unitat.TFrame"));
    auto* col = new QVBoxLayout(targeta);
    col->setContentsMargins(12, 8, 12, 8);
    col->setSpacing(4);

    auto* cap = new QHBoxLayout;
    cap->addWidget(etiqueta_vardel(text_capcalera_unitat_vardel(u.punt_muntatge, u.tipus),
                                   QStringLiteral("UnitatTitol.TLabel"), targeta));
    cap->addStretch(1);
    auto* lbl_insignia = etiqueta_vardel(insignia, QStringLiteral("UnitatInsignia.TLabel"), targeta);
    aplicar_nivell(lbl_insignia, nivell);
    cap->addWidget(lbl_insignia, 0, Qt::AlignVCenter);
    col->addLayout(cap);
    col->addWidget(etiqueta_vardel(text_metadades_unitat_vardel(u.sistema_fitxers, u.etiqueta),
                                   QStringLiteral("UnitatMeta.TLabel"), targeta));
    auto* barra = new QProgressBar(targeta);
    barra->setRange(0, 100);
    barra->setValue(valor_barra_unitat_vardel(u.percentatge));
    barra->setTextVisible(false);
    barra->setAccessibleName(QStringLiteral("Ús de ") + u.punt_muntatge);
    aplicar_estil(barra, estil_barra_unitat(nivell));
    col->addWidget(barra);
    col->addWidget(etiqueta_vardel(text_us_unitat_vardel(u), QStringLiteral("UnitatUs.TLabel"), targeta));

    auto* botons = new QHBoxLayout;
    botons->addStretch(1);
    auto* analitzar = boto(QStringLiteral("Analitzar espai"), targeta);
    auto* obrir = boto(QStringLiteral("Obrir"), targeta);
    // Every drive has the same two: each says which it acts on.
    analitzar->setAccessibleName(QStringLiteral("Analitzar espai de ") + u.punt_muntatge);
    obrir->setAccessibleName(QStringLiteral("Obrir ") + u.punt_muntatge);
    botons->addWidget(analitzar);
    botons->addWidget(obrir);
    col->addLayout(botons);
    const QString punt = u.punt_muntatge;
    connect(analitzar, &QPushButton::clicked, this, [this, punt] { obrir_analitzador(punt); });
    connect(obrir, &QPushButton::clicked, this, [this, punt] { obrir_unitat_vardel(punt, this); });
    return targeta;
}

void VardelApp::establir_unitats(const std::vector<DadesUnitatVardel>& unitats_llegides) {
    while (QLayoutItem* item = discs_layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    unitats.clear();
    for (const DadesUnitatVardel& u : unitats_llegides) {
        unitats << u.punt_muntatge;
        discs_layout_->addWidget(crear_targeta_unitat(u));
    }
    if (unitats.isEmpty()) {
        auto* buit = etiqueta_vardel(QStringLiteral("No s'han trobat unitats accessibles."),
                                     QStringLiteral("UnitatBuida.TLabel"), discs_container);
        discs_layout_->addWidget(buit);
    }
    discs_layout_->addStretch(1);
    // The area's least height follows its new first card.
    discs_canvas->updateGeometry();
    lbl_unitats->setText(QString::number(unitats.size()) +
                         (unitats.size() == 1 ? QStringLiteral(" unitat") : QStringLiteral(" unitats")));
}

void VardelApp::establir_pc(const QString& text) {
    lbl_pc->setText(QStringLiteral("PC: ") + text);
}
void VardelApp::establir_xarxa(const QString& text) {
    lbl_xarxa->setText(QStringLiteral("Xarxa: ") + text);
}
void VardelApp::establir_actualitzat(const QString& text) {
    lbl_actualitzat->setText(text);
}

}  // namespace vardel
