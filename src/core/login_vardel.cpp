#include "core/login_vardel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "comu/accessibilitat.h"
#include "comu/estils.h"
#include "comu/fitxers.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/treball.h"
#include "core/acces_vardel.h"
#include "plataforma/entorn.h"

namespace vardel {

namespace {

constexpr int AMPLADA_PANELL = 610;
constexpr int ALCADA_PANELL = 430;

QLineEdit* camp(QWidget* pare) {
    auto* c = new QLineEdit(pare);
    aplicar_estil(c, QStringLiteral("AccesCamp.TEntry"));
    c->setEchoMode(QLineEdit::Password);
    c->setFrame(true);
    return c;
}

}  // namespace

FinestraAccesVardel::FinestraAccesVardel(QWidget* parent, bool primera_entrada,
                                         std::function<bool()> es_admin)
    : QWidget(parent, Qt::Window), primera_entrada_(primera_entrada), es_admin_(std::move(es_admin)) {
    setWindowTitle(QStringLiteral(u"Lurvia Vardel - Accés"));
    setAttribute(Qt::WA_StyledBackground, true);
    aplicar_estil(this, QStringLiteral("Acces.TFrame"));
    resize(1100, 720);

    marca_ = etiqueta_vardel(QStringLiteral("Lurvia Vardel"), QStringLiteral("AccesMarca.TLabel"), this);
    marca_->move(18, 14);

    panell_ = new QFrame(this);
    aplicar_estil(panell_, QStringLiteral("AccesPanell.TFrame"));
    panell_->setFixedSize(AMPLADA_PANELL, ALCADA_PANELL);

    auto* columna = new QVBoxLayout(panell_);
    columna->setContentsMargins(14, 26, 14, 16);
    columna->setSpacing(0);

    auto* titol =
        etiqueta_vardel(QStringLiteral(u"ACCÉS A VARDEL"), QStringLiteral("AccesTitol.TLabel"), panell_);
    titol->setAlignment(Qt::AlignHCenter);
    columna->addWidget(titol);
    columna->addSpacing(6);
    auto* instruccio = etiqueta_vardel(
        primera_entrada_ ? QStringLiteral("Primera entrada: crea la contrasenya del propietari.")
                         : QStringLiteral("Introdueix la contrasenya per entrar."),
        QStringLiteral("AccesInstruccio.TLabel"), panell_);
    instruccio->setAlignment(Qt::AlignHCenter);
    columna->addWidget(instruccio);
    columna->addSpacing(primera_entrada_ ? 14 : 22);

    auto* formulari = new QVBoxLayout;
    formulari->setContentsMargins(70 - 14, 0, 70 - 14, 0);
    formulari->setSpacing(4);
    QLabel* etiqueta =
        etiqueta_vardel(QStringLiteral("Contrasenya"), QStringLiteral("AccesEtiqueta.TLabel"), panell_);
    formulari->addWidget(etiqueta);
    camp_contrasenya = camp(panell_);
    anomenar_per_etiqueta(etiqueta, camp_contrasenya);
    formulari->addWidget(camp_contrasenya);
    if (primera_entrada_) {
        formulari->addSpacing(8);
        QLabel* repeticio = etiqueta_vardel(QStringLiteral("Repeteix la contrasenya"),
                                            QStringLiteral("AccesEtiqueta.TLabel"), panell_);
        formulari->addWidget(repeticio);
        camp_repeticio = camp(panell_);
        anomenar_per_etiqueta(repeticio, camp_repeticio);
        formulari->addWidget(camp_repeticio);
    }
    formulari->addSpacing(8);
    check_mostrar = new QCheckBox(QStringLiteral("Mostrar contrasenya"), panell_);
    aplicar_estil(check_mostrar, QStringLiteral("AccesMostrar.TCheckbutton"));
    formulari->addWidget(check_mostrar);
    formulari->addSpacing(6);
    lbl_estat = etiqueta_vardel(QString(), QStringLiteral("AccesEstat.TLabel"), panell_);
    lbl_estat->setMinimumHeight(22);
    formulari->addWidget(lbl_estat);
    formulari->addSpacing(6);

    auto* botons = new QHBoxLayout;
    botons->setSpacing(10);
    boto_entrar = new QPushButton(
        primera_entrada_ ? QStringLiteral("Guardar i entrar") : QStringLiteral("Entrar"), panell_);
    aplicar_estil(boto_entrar, QStringLiteral("AccesEntrar.TButton"));
    boto_sortir = new QPushButton(QStringLiteral("Sortir"), panell_);
    aplicar_estil(boto_sortir, QStringLiteral("AccesSortir.TButton"));
    botons->addWidget(boto_entrar, 1);
    botons->addWidget(boto_sortir, 1);
    formulari->addLayout(botons);
    if (!primera_entrada_) {
        formulari->addSpacing(8);
        boto_restablir = new QPushButton(QStringLiteral("Restablir contrasenya"), panell_);
        aplicar_estil(boto_restablir, QStringLiteral("AccesPetit.TButton"));
        formulari->addWidget(boto_restablir, 0, Qt::AlignHCenter);
    }
    columna->addLayout(formulari);
    columna->addStretch(1);
    auto* nota = etiqueta_vardel(
        QStringLiteral(
            u"La contrasenya no es guarda en text normal: Vardel en conserva només una verificació PBKDF2."),
        QStringLiteral("AccesNota.TLabel"), panell_);
    nota->setAlignment(Qt::AlignHCenter);
    nota->setWordWrap(true);
    columna->addWidget(nota);

    connect(check_mostrar, &QCheckBox::toggled, this, [this] { mostrar_ocultar(); });
    connect(boto_entrar, &QPushButton::clicked, this, [this] { entrar(); });
    connect(boto_sortir, &QPushButton::clicked, this, [this] { Q_EMIT sortida_demanada(); });
    if (boto_restablir != nullptr) connect(boto_restablir, &QPushButton::clicked, this, [this] { reset(); });
    for (const auto tecla : {Qt::Key_Return, Qt::Key_Enter}) {
        connect(new QShortcut(QKeySequence(tecla), this), &QShortcut::activated, this, [this] { entrar(); });
    }
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            [this] { Q_EMIT sortida_demanada(); });

    setFocusProxy(camp_contrasenya);
    camp_contrasenya->setFocus();
}

void FinestraAccesVardel::mostrar_ocultar() {
    const auto mode = check_mostrar->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    camp_contrasenya->setEchoMode(mode);
    if (camp_repeticio != nullptr) camp_repeticio->setEchoMode(mode);
}

void FinestraAccesVardel::en_curs(bool si) {
    ocupada_ = si;
    for (QWidget* w : std::initializer_list<QWidget*>{camp_contrasenya, camp_repeticio, check_mostrar,
                                                      boto_entrar, boto_restablir}) {
        permetre_accio(w, !si);
    }
    if (si) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}

void FinestraAccesVardel::entrar() {
    if (ocupada_) return;
    const QString contrasenya = camp_contrasenya->text();
    if (contrasenya.isEmpty()) {
        lbl_estat->setText(QStringLiteral("Escriu una contrasenya."));
        camp_contrasenya->setFocus();
        return;
    }
    if (primera_entrada_ && camp_repeticio->text() != contrasenya) {
        lbl_estat->setText(QStringLiteral("Les dues contrasenyes no coincideixen."));
        return;
    }
    en_curs(true);
    const bool crear = primera_entrada_;
    iniciar_treball<Resultat>(
        this, QStringLiteral("VardelAcces"), 50,
        [crear, contrasenya, desament = std::make_shared<DesamentMagatzem>()](CanalTreball<SenseProgres>&) {
            Resultat r;
            if (crear) {
                const ResultatDesament d = guardar_contrasenya_vardel(contrasenya);
                r.ok = !d.error.has_value();
                r.error = d.error;
                r.apartat = d.apartat;
                r.ja_n_hi_havia = d.ja_n_hi_havia;
            } else {
                const ComprovacioAcces c = comprovar_acces_vardel(contrasenya);
                r.ok = c.ok;
                r.error = c.illegible;
            }
            return r;
        },
        {.en_progres = {},
         .en_fet = [this](const Resultat& r) { rebre(r); },
         .en_error =
             [this, crear](const QString& error) {
                 Resultat r;
                 if (crear) r.error = error;
                 rebre(r);
             }});
}

void FinestraAccesVardel::rebre(const Resultat& r) {
    en_curs(false);
    if (primera_entrada_) {
        if (r.ja_n_hi_havia) {
            missatge_avis(this, QStringLiteral("Vardel"), r.error.value_or(QString()));
            Q_EMIT contrasenya_creada_en_un_altre();
            return;
        }
        if (!r.ok) {
            missatge_error(this, QStringLiteral("Vardel"),
                           QStringLiteral(u"No s'ha pogut guardar l'accés:\n") + r.error.value_or(QString()));
            camp_contrasenya->setFocus();
            return;
        }
        if (r.apartat) {
            missatge_avis(this, QStringLiteral("Vardel"),
                          QStringLiteral(u"L'antic fitxer d'accés estava malmès i s'ha conservat a part:\n") +
                              *r.apartat);
        }
        Q_EMIT acces_concedit();
        return;
    }
    if (r.ok) {
        Q_EMIT acces_concedit();
        return;
    }
    if (r.error) {
        // Not judged: the password stays for another try.
        lbl_estat->setText(QStringLiteral("No s'ha pogut llegir el fitxer d'accés."));
        missatge_error(this, QStringLiteral("Vardel"), *r.error);
        camp_contrasenya->setFocus();
        return;
    }
    lbl_estat->setText(QStringLiteral("Contrasenya incorrecta."));
    camp_contrasenya->clear();
    camp_contrasenya->setFocus();
}

void FinestraAccesVardel::reset() {
    if (ocupada_) return;
    if (!es_admin_ || !es_admin_()) {
        // Elsewhere Vardel cannot be elevated: the reset is the access file removed by hand.
        missatge_info(
            this, QStringLiteral("Vardel"),
            plataforma::Entorn::actual().es_windows()
                ? QStringLiteral("Per restablir la contrasenya cal executar Vardel com administrador.")
                : QStringLiteral("Vardel només es pot obrir com administrador a Windows. En aquest "
                                 "sistema, per restablir la contrasenya cal esborrar el fitxer "
                                 "d'accés de Vardel:\n%1")
                      .arg(QDir::toNativeSeparators(fitxer_acces_vardel())));
        return;
    }
    if (!pregunta_si_no(
            this, QStringLiteral("Vardel - Restablir contrasenya"),
            QStringLiteral(u"Això elimina NOMÉS la clau d'accés de Vardel.\nNo toca Windows ni cap "
                           u"dada.\n\nContinuar?"))) {
        return;
    }
    // The access file's turn may be another copy's for seconds: on a worker, as the save.
    en_curs(true);
    // The failure's reason, when there is one, after the sentence that says what failed.
    using Restabliment = std::optional<QString>;
    const auto acabar = [this](const Restabliment& motiu) {
        en_curs(false);
        if (!motiu) {
            Q_EMIT contrasenya_restablerta();
            return;
        }
        QString text = QStringLiteral("No s'ha pogut restablir la contrasenya.");
        if (!motiu->isEmpty()) text += u'\n' + *motiu;
        missatge_error(this, QStringLiteral("Vardel"), text);
    };
    iniciar_treball<Restabliment>(
        this, QStringLiteral("VardelAcces"), 50,
        [desament = std::make_shared<DesamentMagatzem>()](CanalTreball<SenseProgres>&) -> Restabliment {
            QString motiu;
            if (restablir_contrasenya_vardel(&motiu)) return std::nullopt;
            return motiu;
        },
        {.en_progres = {},
         .en_fet = acabar,
         .en_error = [acabar](const QString& error) { acabar(error); }});
}

void FinestraAccesVardel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    panell_->move(std::max(0, (width() - AMPLADA_PANELL) / 2), std::max(0, (height() - ALCADA_PANELL) / 2));
}

void FinestraAccesVardel::closeEvent(QCloseEvent* event) {
    event->accept();
    Q_EMIT sortida_demanada();
}

}  // namespace vardel
