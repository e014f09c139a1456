#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "comu/ajudants_windows.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/taula_vardel.h"
#include "health/arrencada_windows.h"
#include "health/obridors.h"

namespace vardel {

namespace {

const QString TITOL_MODUL = QStringLiteral("Vardel - Arrencada Windows");

// What one reading shows: the entries with their classification, in the reader's order.
struct FilaArrencada {
    EntradaArrencada entrada;
    ClassificacioArrencada classificacio;
    QString origen;
};

struct ResultatArrencada {
    std::vector<FilaArrencada> files;
    std::optional<QString> error;
};

ResultatArrencada llegir_i_classificar() {
    ResultatArrencada r;
    // A disable or restore killed half-way is settled first, so that Windows is asked about the
    // Startup folders as they will stay.
    reconciliar_backup_arrencada();
    const auto lectura = llegir_arrencada_windows();
    r.error = lectura.error;
    for (const EntradaArrencada& e : lectura.dades) {
        r.files.push_back({e, classificar_arrencada(e), origen_arrencada(e)});
    }
    return r;
}

QString o_text(const QString& text, const QString& buit) {
    return text.isEmpty() ? buit : text;
}

const FilaArrencada* fila_de(const FinestraModul& f, int registre) {
    const auto& r = f.resultat<ResultatArrencada>();
    if (registre < 0 || registre >= static_cast<int>(r.files.size())) return nullptr;
    return &r.files[static_cast<std::size_t>(registre)];
}

// The module's own buttons, enabled together; one change at a time.
void permetre_canvis(FinestraModul& f, bool si) {
    for (int i = 0; QPushButton* b = f.boto(i); ++i) permetre_accio(b, si);
}

// ---- Restore window --------------------------------------------------------------------

void mostrar_restauracio(FinestraModul& modul, const CarregaBackupArrencada& carrega) {
    std::vector<BackupArrencada> actius;
    for (const BackupArrencada& b : carrega.registres) {
        if (b.active) actius.push_back(b);
    }

    QWidget* w =
        finestra_secundaria(&modul, QStringLiteral("Vardel - Restaurar arrencada"), {1120, 560}, {820, 440});
    auto* arrel = new QVBoxLayout(w);
    arrel->setContentsMargins(18, 16, 18, 14);
    arrel->setSpacing(6);
    arrel->addWidget(etiqueta_vardel(QStringLiteral("ARRANCADA DESACTIVADA — RESTAURACIÓ"),
                                     QStringLiteral("Title.TLabel"), w));
    QString subtitol;
    if (carrega.illegible) {
        subtitol =
            QStringLiteral(
                "No s'ha pogut llegir el fitxer de còpies de seguretat (%1). Torna-ho a provar d'aquí a una "
                "estona.")
                .arg(*carrega.illegible);
    } else if (carrega.malmes) {
        subtitol = QStringLiteral(
            "No s'ha pogut llegir el fitxer de còpies de seguretat; no hi ha cap entrada per restaurar.");
    } else if (actius.empty()) {
        subtitol = QStringLiteral("No hi ha cap entrada desactivada pendent de restaurar.");
    } else {
        subtitol = QStringLiteral("%1 entrades desactivades per Vardel.").arg(actius.size());
    }
    // Listed, never restored: an all-users entry whose copy the user's own programs could change.
    const auto no_restaurables = std::count_if(actius.begin(), actius.end(), [](const BackupArrencada& b) {
        return motiu_no_restaurable_arrencada(b).has_value();
    });
    if (no_restaurables > 0) {
        subtitol += QStringLiteral(
                        " %1 són de tots els usuaris i la seva còpia és a la carpeta de dades del teu usuari: "
                        "Vardel no les pot restaurar (en seleccionar-ne una, en diu el perquè).")
                        .arg(no_restaurables);
    }
    if (!carrega.avis.isEmpty()) subtitol += QStringLiteral("\n") + carrega.avis;
    arrel->addWidget(etiqueta_llarga(subtitol, QStringLiteral("Subtitle.TLabel"), w));

    QFrame* marc = panell_vardel(w);
    auto* dins = new QVBoxLayout(marc);
    dins->setContentsMargins(8, 8, 8, 8);
    auto* taula = new TaulaVardel(
        {{QStringLiteral("criteri"), QStringLiteral("Criteri"), 90, Alineacio::Centre},
         {QStringLiteral("tipus"), QStringLiteral("Tipus"), 150, Alineacio::Centre},
         {QStringLiteral("origen"), QStringLiteral("Origen"), 130, Alineacio::Centre},
         {QStringLiteral("nom"), QStringLiteral("Nom"), 220, Alineacio::Esquerra},
         {QStringLiteral("data"), QStringLiteral("Desactivat"), 145, Alineacio::Centre},
         {QStringLiteral("ubicacio"), QStringLiteral("Ubicació original"), 430, Alineacio::Esquerra}},
        marc);
    taula->setObjectName(QStringLiteral("taula_restaurar"));
    // A record keeps what Windows said of the entry, a command that unlocks a drive among it.
    taula->emmascarar_textos();
    std::vector<FilaTaula> files;
    std::vector<QString> ids;
    std::vector<std::optional<QString>> motius;
    for (const BackupArrencada& b : actius) {
        FilaTaula fila;
        fila.valors = {b.criterion, b.type, b.origin, b.name, b.timestamp, b.location};
        fila.registre = static_cast<int>(ids.size());
        ids.push_back(b.id);
        motius.push_back(motiu_no_restaurable_arrencada(b));
        files.push_back(std::move(fila));
    }
    taula->afegir_files(std::move(files));
    dins->addWidget(taula);
    arrel->addWidget(marc, 1);

    auto* baix = new QHBoxLayout;
    auto* nota = etiqueta_llarga(
        QStringLiteral(
            "Vardel no sobreescriu cap entrada que ja existeixi. Si hi ha conflicte, s'atura i t'ho diu."),
        QStringLiteral("CardSmall.TLabel"), w);
    baix->addWidget(nota, 1);
    QPushButton* tancar = boto_tancar(w);
    auto* restaurar = new QPushButton(QStringLiteral("Restaurar seleccionada"), w);
    restaurar->setEnabled(!actius.empty());
    baix->addWidget(tancar);
    baix->addWidget(restaurar);
    arrel->addLayout(baix);

    QPointer<FinestraModul> pmodul(&modul);
    QObject::connect(restaurar, &QPushButton::clicked, w, [w, taula, restaurar, ids, motius, pmodul] {
        protegir_accio(w, QStringLiteral("Vardel - Restaurar"), [&] {
            const int fila = taula->fila_seleccionada();
            if (fila < 0) {
                missatge_info(w, QStringLiteral("Vardel"),
                              QStringLiteral("Selecciona primer una entrada per restaurar."));
                return;
            }
            const int registre = taula->fila(fila).registre;
            if (registre < 0 || registre >= static_cast<int>(ids.size()) || pmodul.isNull()) return;
            if (const auto& motiu = motius[static_cast<std::size_t>(registre)]) {
                missatge_avis(w, QStringLiteral("Vardel - Restaurar arrencada"), *motiu);
                return;
            }
            const QString nom =
                o_text(taula->valor(fila, QStringLiteral("nom")), QStringLiteral("(sense nom)"));
            if (!pregunta_si_no(
                    w, QStringLiteral("Vardel - Restaurar arrencada"),
                    QStringLiteral("Vols RESTAURAR aquesta entrada?\n\n%1\n\nVardel intentarà tornar-la "
                                   "exactament al seu lloc original.")
                        .arg(nom))) {
                return;
            }
            if (pmodul.isNull() || pmodul->tasques_en_curs()) return;
            desactivar_boto(restaurar);
            permetre_canvis(*pmodul, false);
            const QString id = ids[static_cast<std::size_t>(registre)];
            QPointer<QWidget> pw(w);
            QPointer<QPushButton> pboto(restaurar);
            pmodul->executar_tasca<ResultatRestauracio>(
                QStringLiteral("VardelArrencadaRestaurar"), [id] { return restaurar_entrada_arrencada(id); },
                [pmodul, pw, pboto](ResultatRestauracio r) {
                    if (!pmodul.isNull()) permetre_canvis(*pmodul, true);
                    if (!pboto.isNull()) pboto->setEnabled(true);
                    QWidget* pare = pw.isNull() ? static_cast<QWidget*>(pmodul.data()) : pw.data();
                    if (!r.ok) {
                        missatge_error(pare, QStringLiteral("Vardel - Restaurar"), r.missatge);
                        return;
                    }
                    missatge_info(pare, QStringLiteral("Vardel - Restaurar"),
                                  QStringLiteral("Entrada restaurada correctament."));
                    if (!pw.isNull()) pw->close();
                    if (!pmodul.isNull()) pmodul->actualitzar();
                });
        });
    });
    w->show();
}

// Settling what a killed move left may move and compare files: off the GUI thread, and not
// while a change of this window is under way.
void obrir_restauracio(FinestraModul& modul) {
    if (modul.tasques_en_curs()) return;
    permetre_canvis(modul, false);
    QPointer<FinestraModul> pmodul(&modul);
    modul.executar_tasca<CarregaBackupArrencada>(
        QStringLiteral("VardelArrencadaCopies"), [] { return reconciliar_backup_arrencada(); },
        [pmodul](CarregaBackupArrencada carrega) {
            if (pmodul.isNull()) return;
            permetre_canvis(*pmodul, true);
            mostrar_restauracio(*pmodul, carrega);
        });
}

// ---- Disabling -------------------------------------------------------------------------

void desactivar_seleccionada(FinestraModul& f) {
    const FilaArrencada* fila = fila_de(f, f.registre_seleccionat());
    if (fila == nullptr) {
        missatge_info(&f, QStringLiteral("Vardel"),
                      QStringLiteral("Selecciona primer una entrada d'arrencada."));
        return;
    }
    const EntradaArrencada entrada = fila->entrada;
    const ClassificacioArrencada c = fila->classificacio;
    const QString origen = fila->origen;
    if (c.criteri == CRITERI_MANTENIR) {
        missatge_avis(&f, QStringLiteral("Vardel - Protecció"),
                      QStringLiteral("Aquesta entrada està marcada MANTENIR.\n\nVardel no permet "
                                     "desactivar-la des d'aquesta pantalla."));
        return;
    }
    if (origen == ORIGEN_REGISTRE_RUN) {
        if (pregunta_si_no(
                &f, QStringLiteral("Vardel - Registre només lectura"),
                QStringLiteral("Aquesta entrada d'arrencada està guardada al Registre de Windows.\n\n"
                               "NORMA VARDEL: el Registre es pot LLEGIR per diagnosticar, però Vardel NO hi "
                               "escriu mai.\n\n"
                               "Vols obrir «Aplicacions d'arrencada» de Windows per activar-la o "
                               "desactivar-la des d'allà?"))) {
            obrir_ms_settings_vardel(QStringLiteral("ms-settings:startupapps"), &f);
        }
        return;
    }
    if (!entrada_arrencada_suportada(entrada)) {
        missatge_avis(
            &f, QStringLiteral("Vardel"),
            QStringLiteral("Aquest origen encara no està suportat per a desactivació segura.\n\nNo es farà "
                           "cap canvi."));
        return;
    }
    const QString text = QStringLiteral(
                             "Vols DESACTIVAR aquesta entrada d'arrencada?\n\nNOM:\n%1\n\nCRITERI "
                             "VARDEL:\n%2\n\nTIPUS:\n%3\n\n"
                             "ORIGEN:\n%4\n\nUBICACIÓ:\n%5\n\nORDRE:\n%6\n\n"
                             "Vardel guardarà una còpia exacta abans de fer el canvi.\n"
                             "Després la podràs restaurar des de «Restaurar desactivats».")
                             .arg(o_text(entrada.name, QStringLiteral("(sense nom)")), c.criteri, c.tipus,
                                  origen, o_text(entrada.location, QStringLiteral("(sense ubicació)")),
                                  o_text(entrada.command, QStringLiteral("(sense ordre)")));
    if (!pregunta_si_no(&f, QStringLiteral("Vardel - Desactivar arrencada"), text)) return;
    if (f.tasques_en_curs()) return;
    permetre_canvis(f, false);
    QPointer<FinestraModul> pf(&f);
    f.executar_tasca<ResultatDesactivacio>(
        QStringLiteral("VardelArrencadaDesactivar"),
        [entrada] { return desactivar_entrada_arrencada(entrada); },
        [pf](ResultatDesactivacio r) {
            if (pf.isNull()) return;
            permetre_canvis(*pf, true);
            if (!r.ok) {
                QString text = r.missatge;
                if (!r.avis.isEmpty()) text += QStringLiteral("\n\n") + r.avis;
                missatge_error(pf, TITOL_MODUL, text);
                return;
            }
            QString text = QStringLiteral(
                "Entrada desactivada.\n\nLa còpia de seguretat ha quedat guardada i es pot restaurar.");
            if (!r.avis.isEmpty()) text += QStringLiteral("\n\n") + r.avis;
            missatge_info(pf, TITOL_MODUL, text);
            if (!pf.isNull()) pf->actualitzar();
        });
}

}  // namespace

void veure_arrencada_windows(QWidget* parent) {
    DescripcioModul<ResultatArrencada> d;
    d.titol = QStringLiteral("Vardel - Arrencada de Windows");
    d.titol_error = TITOL_MODUL;
    d.capcalera = QStringLiteral("ARRENCADA DE WINDOWS — MODE SEGUR");
    d.subtitol = QStringLiteral(
        "Vardel separa QUÈ ÉS de D'ON ARRANCA i dona un criteri conservador. MANTENIR queda bloquejat; les "
        "altres "
        "entrades només es desactiven amb còpia i confirmació.");
    d.mida = {1280, 680};
    d.mida_minima = {940, 540};
    d.nom_fil = QStringLiteral("VardelArrencadaWindows");
    d.text_lectura = QStringLiteral("Llegint l'arrencada de Windows...");
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 115, Alineacio::Centre},
                  {QStringLiteral("tipus"), QStringLiteral("Tipus"), 165, Alineacio::Centre},
                  {QStringLiteral("origen"), QStringLiteral("Origen"), 135, Alineacio::Centre},
                  {QStringLiteral("nom"), QStringLiteral("Nom"), 205, Alineacio::Esquerra},
                  {QStringLiteral("usuari"), QStringLiteral("Usuari"), 185, Alineacio::Esquerra},
                  {QStringLiteral("ordre"), QStringLiteral("Ordre"), 560, Alineacio::Esquerra}};
    d.text_seleccio_inicial =
        QStringLiteral("Selecciona una entrada per veure per què Vardel la classifica així.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una entrada d'arrencada.");
    // Nearest to "Actualitzar" first.
    d.botons = {{QStringLiteral("Desactivar entrada"), &desactivar_seleccionada},
                {QStringLiteral("Restaurar desactivats"), &obrir_restauracio}};
    d.llegir = &llegir_i_classificar;
    d.files = [](const ResultatArrencada& r, const QStringList&) {
        std::vector<FilaTaula> files;
        for (std::size_t i = 0; i < r.files.size(); ++i) {
            const FilaArrencada& f = r.files[i];
            FilaTaula fila;
            fila.valors = {f.classificacio.criteri, f.classificacio.tipus, f.origen,
                           f.entrada.name,          f.entrada.user,        f.entrada.command};
            fila.registre = static_cast<int>(i);
            files.push_back(std::move(fila));
        }
        return files;
    };
    d.estat_final = [](const ResultatArrencada& r) {
        if (r.error) return QStringLiteral("No s'ha pogut llegir l'arrencada.");
        if (r.files.empty()) return QStringLiteral("Windows no ha retornat cap entrada d'arrencada.");
        int mantenir = 0, opcional = 0, revisar = 0;
        for (const FilaArrencada& f : r.files) {
            const QString& c = f.classificacio.criteri;
            mantenir += c == CRITERI_MANTENIR ? 1 : 0;
            opcional += c == CRITERI_OPCIONAL ? 1 : 0;
            revisar += c == CRITERI_REVISAR ? 1 : 0;
        }
        return QStringLiteral("%1 entrades detectades · MANTENIR: %2 · OPCIONAL: %3 · REVISAR: %4")
            .arg(r.files.size())
            .arg(mantenir)
            .arg(opcional)
            .arg(revisar);
    };
    d.text_seleccio = [](const ResultatArrencada& r, int i) {
        if (i < 0 || i >= static_cast<int>(r.files.size())) return QString();
        const FilaArrencada& f = r.files[static_cast<std::size_t>(i)];
        return QStringList{o_text(f.entrada.name, QStringLiteral("(sense nom)")), f.classificacio.criteri,
                           f.classificacio.tipus, f.origen, f.classificacio.explicacio}
            .join(QStringLiteral(" · "));
    };
    d.construir = [](FinestraModul& f) { f.boto_detall()->hide(); };
    d.error_lectura = [](const ResultatArrencada& r) { return r.error; };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
