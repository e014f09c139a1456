#include "core/com_funciona.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "comu/estils.h"
#include "comu/ginys.h"
#include "comu/politica_finestres.h"
#include "core/obridors.h"
#include "core/quadre_indicador.h"

namespace vardel {

const std::array<PasComFunciona, 8>& passos_com_funciona_vardel() {
    static const std::array<PasComFunciona, 8> passos{{
        {1, QStringLiteral("ENTRADA"), QStringLiteral("Accés del propietari a Lurvia Vardel.")},
        {2, QStringLiteral("PANTALLA PRINCIPAL"),
         QStringLiteral("C:, USB, CPU, RAM, processos i estat general.")},
        {3, QStringLiteral("QUADRE DE COMANDAMENT"),
         QStringLiteral("Vardel vigila. Si tot està bé: no cal fer res.")},
        {4, QStringLiteral("SOLUCIONS RÀPIDES"),
         QStringLiteral("Problemes quotidians: comprovar, opinar i portar-te on toca.")},
        {5, QStringLiteral("SALA DE DIAGNOSI"),
         QStringLiteral("La selva completa: dades tècniques per investigar a fons.")},
        {6, QStringLiteral("OPINIÓ VARDEL"),
         QStringLiteral("BÉ / VIGILAR / ATENCIÓ i una explicació entenedora.")},
        {7, QStringLiteral("ACCIÓ CONTROLADA"),
         QStringLiteral("Si cal modificar Windows: explica, pregunta i confirma abans.")},
        {8, QStringLiteral("INFORME / HISTORIAL"),
         QStringLiteral("Què s'ha vist, què s'ha fet i què ha canviat.")},
    }};
    return passos;
}

QHBoxLayout* capcalera_producte_vardel(QWidget* pare, const QString& titol, const QString& subtitol,
                                       std::initializer_list<QWidget*> botons) {
    auto* capcalera = new QHBoxLayout;
    capcalera->setSpacing(6);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(
        etiqueta_vardel(QStringLiteral("Lurvia Vardel"), QStringLiteral("Subtitle.TLabel"), pare));
    textos->addWidget(etiqueta_vardel(titol, QStringLiteral("Title.TLabel"), pare));
    textos->addWidget(etiqueta_vardel(subtitol, QStringLiteral("Subtitle.TLabel"), pare));
    capcalera->addLayout(textos, 1);
    for (QWidget* boto : botons) capcalera->addWidget(boto, 0, Qt::AlignTop);
    return capcalera;
}

void obrir_com_funciona_vardel(QWidget* parent) {
    auto* finestra = new QWidget(parent, Qt::Window);
    finestra->setAttribute(Qt::WA_DeleteOnClose);
    finestra->setObjectName(QStringLiteral("comFuncionaVardel"));
    finestra->setWindowTitle(QStringLiteral("Lurvia Vardel - Com funciona"));
    finestra->setMinimumSize(1050, 650);
    aplicar_estil(finestra, QStringLiteral("TFrame"));

    auto* arrel = new QVBoxLayout(finestra);
    arrel->setContentsMargins(24, 18, 24, 20);
    arrel->setSpacing(14);

    QPushButton* tancar = boto_tancar(finestra);
    arrel->addLayout(capcalera_producte_vardel(
        finestra, QStringLiteral("COM FUNCIONA VARDEL"),
        QStringLiteral("L'esquelet del programa: de mirar el PC fins a decidir si cal fer alguna cosa."),
        {tancar}));

    auto* cos = new QGridLayout;
    cos->setSpacing(12);
    std::vector<QFrame*> caixes;
    for (const auto& pas : passos_com_funciona_vardel()) {
        QFrame* caixa = caixa_quadre(QStringLiteral("pasComFunciona"), finestra);
        auto* pila = new QVBoxLayout(caixa);
        pila->setContentsMargins(16, 16, 16, 16);
        pila->setSpacing(8);
        pila->addStretch(1);
        auto afegir = [&](const QString& text, const QString& estil, bool ajustar) {
            QLabel* etiqueta = etiqueta_vardel(text, estil, caixa);
            etiqueta->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            if (!ajustar) {
                pila->addWidget(etiqueta, 0, Qt::AlignHCenter);
                return;
            }
            // Wrapped at 250 pixels and centred: an aligned label would lose its height for width.
            etiqueta->setWordWrap(true);
            etiqueta->setMaximumWidth(250);
            etiqueta->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            auto* fila = new QHBoxLayout;
            fila->addStretch(0);
            fila->addWidget(etiqueta, 1);
            fila->addStretch(0);
            pila->addLayout(fila);
        };
        afegir(QString::number(pas.numero), QStringLiteral("PasNumero.TLabel"), false);
        afegir(pas.titol, QStringLiteral("PasTitol.TLabel"), false);
        afegir(pas.descripcio, QStringLiteral("PasText.TLabel"), true);
        pila->addStretch(1);
        const int index = pas.numero - 1;
        cos->addWidget(caixa, index / 4, index % 4);
        caixes.push_back(caixa);
    }
    // Equal columns, each as wide as the widest step needs (measured in the program's fonts);
    // the boxes' own widths no longer count. Measured again once shown: some platforms give
    // the final fonts only then.
    auto ajustar_columnes = [caixes, cos, arrel, finestra] {
        int mes_ample = 0;
        for (QFrame* caixa : caixes) mes_ample = std::max(mes_ample, caixa->minimumSizeHint().width());
        for (int c = 0; c < 4; ++c) cos->setColumnMinimumWidth(c, mes_ample);
        arrel->invalidate();
        // At its minimum size the four equal columns still hold their steps.
        finestra->setMinimumSize(arrel->totalMinimumSize().expandedTo(QSize(1050, 650)));
    };
    finestra->ensurePolished();
    for (QFrame* caixa : caixes) caixa->setSizePolicy(QSizePolicy::Ignored, caixa->sizePolicy().verticalPolicy());
    for (int c = 0; c < 4; ++c) cos->setColumnStretch(c, 1);
    for (int f = 0; f < 2; ++f) cos->setRowStretch(f, 1);
    arrel->addLayout(cos, 1);
    ajustar_columnes();

    auto* escapar = new QShortcut(QKeySequence(Qt::Key_Escape), finestra);
    QObject::connect(escapar, &QShortcut::activated, finestra, &QWidget::close);

    finestra->show();
    ajustar_columnes();
    QPointer<QWidget> viva(finestra);
    QTimer::singleShot(80, finestra, [viva, ajustar_columnes] {
        if (!viva) return;
        ajustar_columnes();
        _centrar_i_maximitzar_vardel(viva);
    });
}

}  // namespace vardel
