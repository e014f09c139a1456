// The two guide windows of the quick solutions: the browser-data window, which only leads to
// each browser's own data-clearing page, and the what-can-I-delete guide.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "comu/estils.h"
#include "comu/ginys.h"
#include "quick/navegadors.h"
#include "quick/obridors.h"
#include "space/obridors.h"

namespace vardel {

namespace {

// Neither guide binds Escape, unlike the program's secondary windows.
QWidget* finestra_guia(QWidget* parent, const QString& titol, QSize mida, QSize minima) {
    auto* w = new QWidget(parent, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(titol);
    w->resize(mida);
    w->setMinimumSize(minima);
    aplicar_estil(w, QStringLiteral("TFrame"));
    w->setAutoFillBackground(true);
    return w;
}

QLabel* ajustada(const QString& text, const QString& estil, int amplada, QWidget* pare) {
    QLabel* l = etiqueta_llarga(text, estil, pare);
    l->setMaximumWidth(amplada);
    return l;
}

QHBoxLayout* linia_tancar(QWidget* finestra, QWidget* esquerra = nullptr) {
    auto* fila = new QHBoxLayout;
    if (esquerra != nullptr) fila->addWidget(esquerra, 1);
    fila->addStretch(esquerra == nullptr ? 1 : 0);
    fila->addWidget(boto_tancar(finestra));
    return fila;
}

}  // namespace

void obrir_cookies_navegadors_vardel(QWidget* parent) {
    QWidget* finestra = finestra_guia(parent, QStringLiteral("Vardel - Cookies i dades del navegador"),
                                      {920, 620}, {820, 520});
    auto* arrel = new QVBoxLayout(cos_desplacable(finestra));
    arrel->setContentsMargins(22, 18, 22, 18);
    arrel->setSpacing(12);
    arrel->addWidget(etiqueta_vardel(QStringLiteral("COOKIES I DADES DEL NAVEGADOR"),
                                     QStringLiteral("Title.TLabel"), finestra));
    arrel->addWidget(ajustada(QStringLiteral("Vardel et porta a la pantalla correcta del navegador, però NO "
                                             "esborra res automàticament. Les cookies poden tancar sessions de "
                                             "ChatGPT, correu, bancs i altres webs."),
                              QStringLiteral("Subtitle.TLabel"), 850, finestra));

    QFrame* avis = marc_vardel(QStringLiteral("AvisNavegador.TFrame"), finestra);
    auto* linies_avis = new QVBoxLayout(avis);
    linies_avis->setContentsMargins(14, 10, 14, 10);
    linies_avis->setSpacing(4);
    for (const QString& linia :
         {QStringLiteral("ATENCIÓ · Si només vols netejar, jo començaria per MEMÒRIA CAU."),
          QStringLiteral("Si marques COOKIES, hauràs de tornar a iniciar sessió en moltes pàgines."),
          QStringLiteral("CONTRASENYES GUARDADES I FAVORITS: Vardel recomana no tocar-los.")})
        linies_avis->addWidget(ajustada(linia, QStringLiteral("AvisNavegador.TLabel"), 830, avis));
    arrel->addWidget(avis);

    QFrame* panell = panell_vardel(finestra);
    panell->setObjectName(QStringLiteral("navegadorsVardel"));
    auto* files = new QVBoxLayout(panell);
    files->setContentsMargins(16, 12, 16, 12);
    files->setSpacing(10);
    // A few file tests: done here, on the GUI thread.
    const std::vector<NavegadorDetectat> navegadors = _navegadors_instal_lats_vardel();
    if (navegadors.empty()) {
        files->addWidget(ajustada(QStringLiteral("Vardel no ha pogut localitzar Edge, Chrome ni Firefox a les rutes "
                                                 "habituals. No significa que no hi hagi navegador instal·lat."),
                                  QStringLiteral("Subtitle.TLabel"), 800, panell));
    }
    for (const NavegadorDetectat& n : navegadors) {
        auto* fila = new QHBoxLayout;
        QLabel* nom = etiqueta_vardel(n.name, QStringLiteral("CardTitle.TLabel"), panell);
        nom->setToolTip(consell_pla(n.exe));
        fila->addWidget(nom, 1);
        auto* obrir = new QPushButton(QStringLiteral("OBRIR ESBORRAT DE DADES"), panell);
        QObject::connect(obrir, &QPushButton::clicked, finestra,
                         [finestra, n] { _obrir_navegador_pagina_vardel(n.exe, n.clear_url, finestra); });
        fila->addWidget(obrir);
        files->addLayout(fila);
    }
    arrel->addWidget(panell);
    arrel->addStretch(1);
    arrel->addLayout(linia_tancar(
        finestra, etiqueta_llarga(QStringLiteral("Cap botó d’aquesta finestra esborra dades: només obre la pàgina "
                                                 "oficial del navegador."),
                                  QStringLiteral("CardSmall.TLabel"), finestra)));
    finestra->show();
}

void obrir_que_puc_esborrar_vardel(QWidget* parent) {
    QWidget* finestra = finestra_guia(parent, QStringLiteral("Vardel - Què puc esborrar sense por?"), {1080, 720},
                                      {920, 600});
    auto* arrel = new QVBoxLayout(cos_desplacable(finestra));
    arrel->setContentsMargins(22, 18, 22, 18);
    arrel->setSpacing(12);
    arrel->addWidget(
        etiqueta_vardel(QStringLiteral("QUÈ PUC ESBORRAR SENSE POR?"), QStringLiteral("Title.TLabel"), finestra));
    arrel->addWidget(ajustada(QStringLiteral("Vardel separa el que és neteja controlada del que necessita mirar-se i "
                                             "del que no s'ha de tocar a mà. Primer mirar, després decidir."),
                              QStringLiteral("Subtitle.TLabel"), 1000, finestra));

    struct Targeta {
        const char* estil;
        QString titol, text, boto;
        void (*obrir)(QWidget*);
    };
    const Targeta targetes[] = {
        {"GuiaSegur",
         QStringLiteral("SEGUR PER NETEJAR"),
         QStringLiteral("Temporals coneguts de més de 30 dies dins de rutes autoritzades per Vardel. Es revisen "
                        "abans i la neteja necessita confirmació."),
         QStringLiteral("VEURE TEMPORALS"), &obrir_temporals_vardel},
        {"GuiaMirar",
         QStringLiteral("MIRAR ABANS"),
         QStringLiteral("Descàrregues, vídeos grossos, ZIP antics, còpies repetides i carpetes personals. Poden "
                        "ocupar molt, però poden ser teus i Vardel no els esborra a cegues."),
         QStringLiteral("ANALITZAR FITXERS"), &obrir_fitxers_avancats},
        {"GuiaNoTocar",
         QStringLiteral("NO TOCAR A MÀ"),
         QStringLiteral("Windows, Program Files, controladors, registre, carpetes de sistema i qualsevol ruta que "
                        "no s'entengui. Que una carpeta sigui grossa no vol dir que sobri."),
         QStringLiteral("VEURE CARPETES PERSONALS"), &obrir_carpetes_personals},
    };
    auto* columnes = new QGridLayout;
    columnes->setSpacing(12);
    int columna = 0;
    for (const Targeta& t : targetes) {
        const QString estil = QString::fromLatin1(t.estil);
        QFrame* targeta = marc_vardel(estil + QStringLiteral(".TFrame"), finestra);
        auto* pila = new QVBoxLayout(targeta);
        pila->setContentsMargins(16, 14, 16, 14);
        pila->setSpacing(10);
        pila->addWidget(etiqueta_vardel(t.titol, estil + QStringLiteral("Titol.TLabel"), targeta));
        pila->addWidget(ajustada(t.text, QStringLiteral("GuiaText.TLabel"), 290, targeta));
        pila->addStretch(1);
        auto* boto = new QPushButton(t.boto, targeta);
        QObject::connect(boto, &QPushButton::clicked, finestra, [finestra, obrir = t.obrir] {
            protegir_accio(finestra, QStringLiteral("Lurvia Vardel"), [&] { obrir(finestra); });
        });
        pila->addWidget(boto);
        columnes->addWidget(targeta, 0, columna);
        columnes->setColumnStretch(columna, 1);
        ++columna;
    }
    arrel->addLayout(columnes, 1);
    arrel->addLayout(linia_tancar(finestra));
    finestra->show();
}

}  // namespace vardel
