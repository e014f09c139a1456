// The recycle-bin viewer: what the shell shows in the bin, each item's real logical size
// (folders the shell shows as 0 B included), beside what the scan measured in $Recycle.Bin.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <variant>

#include "comu/estils.h"
#include "comu/format.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/taula_vardel.h"
#include "comu/treball.h"
#include "space/fitxers_grans.h"
#include "space/obridors.h"

namespace vardel {

namespace {

QString b(long long v) {
    return bytes_humans(static_cast<double>(v));
}

struct ErrorPaperera {
    QString text;
};
using ResultatPaperera = std::variant<ErrorPaperera, std::vector<FilaPaperera>>;

}  // namespace

void obrir_paperera_analitzador(QWidget* parent, const QString& unitat, const QString& recycle_path,
                                long long recycle_size) {
    if (recycle_path.isEmpty()) {
        missatge_info(parent, QStringLiteral("Vardel"),
                      QStringLiteral("No s'ha detectat la Paperera en aquesta ruta."));
        return;
    }
    QWidget* w = finestra_secundaria(parent, QStringLiteral("Vardel - Paperera"), {1100, 650}, {820, 500});
    w->setObjectName(QStringLiteral("paperera"));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(
        etiqueta_vardel(QStringLiteral("PAPERERA — NOMÉS LECTURA"), QStringLiteral("Title.TLabel"), w));
    QLabel* estat =
        etiqueta_llarga(QStringLiteral("Vardel ha detectat %1 a $Recycle.Bin. Ara calcularà també el "
                                       "contingut de les carpetes que el Shell mostra com 0 B...")
                            .arg(b(recycle_size)),
                        QStringLiteral("Subtitle.TLabel"), w);
    estat->setObjectName(QStringLiteral("estat"));
    l->addWidget(estat);
    auto* taula = new TaulaVardel(
        {{QStringLiteral("nom"), QStringLiteral("Nom"), 260, Alineacio::Esquerra},
         {QStringLiteral("tipus"), QStringLiteral("Tipus"), 80, Alineacio::Centre},
         {QStringLiteral("shell"), QStringLiteral("Mida Shell"), 105, Alineacio::Dreta},
         {QStringLiteral("calculada"), QStringLiteral("Mida calculada"), 120, Alineacio::Dreta},
         {QStringLiteral("data"), QStringLiteral("Data"), 150, Alineacio::Centre},
         {QStringLiteral("ruta"), QStringLiteral("Ruta a la Paperera"), 420, Alineacio::Esquerra}},
        w);
    taula->setObjectName(QStringLiteral("taula"));
    l->addWidget(taula, 1);
    auto* peu = new QHBoxLayout;
    peu->addWidget(
        etiqueta_llarga(QStringLiteral("Només lectura. Vardel compara el Shell de Windows amb el contingut "
                                       "real de les carpetes. Encara no hi ha cap botó d'esborrar."),
                        QStringLiteral("Subtitle.TLabel"), w),
        1);
    peu->addWidget(boto_tancar(w));
    l->addLayout(peu);
    w->show();

    iniciar_treball<ResultatPaperera, QString>(
        w, QString(), 100,
        [unitat](CanalTreball<QString>& canal) -> ResultatPaperera {
            auto [elements, error] = _consultar_paperera_shell(unitat);
            if (error) return ErrorPaperera{*error};
            std::vector<FilaPaperera> files;
            const auto n = static_cast<long long>(elements.size());
            for (long long i = 0; i < n; ++i) {
                files.push_back(fila_paperera(elements[static_cast<std::size_t>(i)]));
                if ((i + 1) % 10 == 0)
                    canal.progres(QStringLiteral("Calculant carpetes de la Paperera... %1 de %2 elements.")
                                      .arg(i + 1)
                                      .arg(n));
            }
            return files;
        },
        {.en_progres = [estat](QString text) { estat->setText(text); },
         .en_fet =
             [estat, taula, recycle_size](ResultatPaperera r) {
                 if (const auto* e = std::get_if<ErrorPaperera>(&r)) {
                     estat->setText(QStringLiteral("No s'ha pogut consultar la Paperera: ") + e->text);
                     return;
                 }
                 auto files = std::get<std::vector<FilaPaperera>>(std::move(r));
                 std::stable_sort(
                     files.begin(), files.end(),
                     [](const FilaPaperera& a, const FilaPaperera& c) { return a.calc_size > c.calc_size; });
                 std::vector<FilaTaula> taula_files;
                 for (const FilaPaperera& f : files) {
                     FilaTaula fila;
                     fila.valors = {
                         f.name,          f.is_folder ? QStringLiteral("Carpeta") : QStringLiteral("Fitxer"),
                         b(f.shell_size), b(f.calc_size),
                         f.modified,      f.path};
                     fila.crus = {f.name, fila.valors[1], f.shell_size, f.calc_size, f.modified, f.path};
                     taula_files.push_back(std::move(fila));
                 }
                 taula->afegir_files(std::move(taula_files));
                 estat->setText(resum_paperera(files, recycle_size));
             },
         .en_error =
             [estat](const QString& text) {
                 estat->setText(QStringLiteral("No s'ha pogut consultar la Paperera: ") + text);
             }});
}

}  // namespace vardel
