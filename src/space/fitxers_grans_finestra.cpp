// The big-files window: the files of 1 GiB or more among the last scan's 50 largest.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "comu/ajudants_windows.h"
#include "comu/estils.h"
#include "comu/format.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/taula_vardel.h"
#include "space/analitzador_espai.h"
#include "space/fitxers_grans.h"
#include "space/obridors.h"

namespace vardel {

namespace {

QString b(long long v) {
    return bytes_humans(static_cast<double>(v));
}

void obrir_carpeta_de_fila(QWidget* w, TaulaVardel* taula) {
    const int fila = taula->fila_seleccionada();
    if (fila < 0) {
        missatge_info(w, QStringLiteral("Vardel"),
                      QStringLiteral("Selecciona primer un fitxer de la llista."));
        return;
    }
    const QString ruta = taula->valor(fila, QStringLiteral("fitxer"));
    if (taula->fila(fila).valors.size() < 5 || ruta.isEmpty()) {
        missatge_error(w, QStringLiteral("Vardel"),
                       QStringLiteral("No s'ha pogut obtenir la ruta del fitxer seleccionat."));
        return;
    }
    const auto [ok, error] = obrir_carpeta_fitxer_windows(ruta);
    if (!ok)
        avisar_obertura_fallida_vardel(w, QStringLiteral("Vardel - Obrir carpeta"),
                                       QStringLiteral("No s'ha pogut obrir la carpeta"), error);
}

}  // namespace

void obrir_fitxers_grans_analitzador(QWidget* parent, const std::vector<FitxerGran>& fitxers) {
    if (fitxers.empty()) {
        missatge_info(parent, QStringLiteral("Vardel"),
                      QStringLiteral("No hi ha fitxers d'1 GB o més entre els 50 més grans."));
        return;
    }
    std::vector<FitxerGran> ordenats = fitxers;
    std::stable_sort(ordenats.begin(), ordenats.end(),
                     [](const FitxerGran& a, const FitxerGran& c) { return a.logica > c.logica; });

    QWidget* w =
        finestra_secundaria(parent, QStringLiteral("Vardel - Fitxers grans"), {1180, 650}, {860, 500});
    w->setObjectName(QStringLiteral("fitxers_grans"));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(
        etiqueta_vardel(QStringLiteral("FITXERS GRANS — NOMÉS LECTURA"), QStringLiteral("Title.TLabel"), w));

    const CarpetesSistema carpetes = carpetes_sistema_windows();
    std::map<QString, long long> per_categoria;
    long long total = 0;
    std::vector<FilaTaula> files;
    for (const FitxerGran& f : ordenats) {
        const auto [categoria, criteri] = classificar_fitxer_gran(f.ruta, carpetes);
        ++per_categoria[categoria];
        total += f.logica;
        FilaTaula fila;
        fila.valors = {categoria, b(f.logica), f.fisica == 0 ? QStringLiteral("—") : b(f.fisica), criteri,
                       f.ruta};
        fila.crus = {categoria, f.logica, f.fisica, criteri, f.ruta};
        files.push_back(std::move(fila));
    }
    QStringList peces;
    for (const auto& [categoria, n] : per_categoria) peces << QStringLiteral("%1: %2").arg(categoria).arg(n);
    QLabel* resum =
        etiqueta_llarga(QStringLiteral("%1 fitxers d'1 GB o més · %2 de mida lògica · ")
                                .arg(numero_humans(static_cast<double>(ordenats.size())), b(total)) +
                            peces.join(QStringLiteral(" · ")),
                        QStringLiteral("Subtitle.TLabel"), w);
    resum->setObjectName(QStringLiteral("resum"));
    l->addWidget(resum);

    auto* taula = new TaulaVardel(
        {{QStringLiteral("categoria"), QStringLiteral("Categoria"), 145, Alineacio::Centre},
         {QStringLiteral("mida"), QStringLiteral("Mida"), 105, Alineacio::Dreta},
         {QStringLiteral("disc"), QStringLiteral("Al disc"), 105, Alineacio::Dreta},
         {QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 400, Alineacio::Esquerra},
         {QStringLiteral("fitxer"), QStringLiteral("Fitxer"), 560, Alineacio::Esquerra}},
        w);
    taula->setObjectName(QStringLiteral("taula"));
    taula->afegir_files(std::move(files));
    l->addWidget(taula, 1);

    auto* peu = new QHBoxLayout;
    peu->addWidget(
        etiqueta_llarga(QStringLiteral("Vardel només classifica i et porta a la carpeta perquè tu et "
                                       "puguis situar. Aquí encara no hi ha cap botó d'esborrar."),
                        QStringLiteral("Subtitle.TLabel"), w),
        1);
    peu->addWidget(boto_tancar(w));
    auto* obrir = new QPushButton(QStringLiteral("Obrir carpeta"), w);
    obrir->setObjectName(QStringLiteral("obrir_carpeta"));
    aplicar_estil(obrir, QStringLiteral("TButton"));
    peu->addWidget(obrir);
    l->addLayout(peu);

    const auto obrir_carpeta = [w, taula] {
        protegir_accio(w, QStringLiteral("Vardel - Obrir carpeta"), [&] { obrir_carpeta_de_fila(w, taula); });
    };
    QObject::connect(obrir, &QPushButton::clicked, w, obrir_carpeta);
    QObject::connect(taula, &TaulaVardel::fila_activada, w, [obrir_carpeta](int) { obrir_carpeta(); });
    w->show();
}

}  // namespace vardel
