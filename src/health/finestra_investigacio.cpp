#include "health/finestra_investigacio.h"

#include <QPlainTextEdit>

#include "comu/estils.h"
#include "comu/ginys.h"

namespace vardel {

FinestraInvestigacio crear_finestra_investigacio(QWidget* pare, const QString& titol_finestra, QSize mida,
                                                 QSize minima, const QString& capcalera,
                                                 const QString& subtitol) {
    FinestraInvestigacio f;
    f.finestra = finestra_secundaria(pare, titol_finestra, mida, minima);
    f.arrel = new QVBoxLayout(f.finestra);
    f.arrel->setContentsMargins(18, 16, 18, 14);
    f.arrel->addWidget(etiqueta_vardel(capcalera, QStringLiteral("Title.TLabel"), f.finestra));
    f.arrel->addWidget(etiqueta_llarga(subtitol, QStringLiteral("Subtitle.TLabel"), f.finestra));
    auto* estat = new EtiquetaEstat(QStringLiteral("Preparant la investigació..."), QStringLiteral("Subtitle.TLabel"),
                                    f.finestra, true);
    estat->limitar_linies(LINIES_ESTAT);
    f.estat = estat;
    f.estat->setObjectName(QStringLiteral("estat"));
    f.arrel->addWidget(f.estat);
    f.barra = new QProgressBar(f.finestra);
    f.barra->setRange(0, 0);
    f.barra->setTextVisible(false);
    f.arrel->addWidget(f.barra);
    return f;
}

}  // namespace vardel
