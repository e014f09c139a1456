#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "comu/treball.h"
#include "space/duplicats.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vardel {

class TaulaVardel;
class RevisioGrupDuplicats;

// A group key: (size, hash).
using ClauGrup = std::pair<long long, QString>;
ClauGrup clau_grup(const GrupDuplicatsExactes& g);

// The minimum sizes offered, in order, and the bytes of one ("10 MB" for any other text).
const std::vector<std::pair<QString, long long>>& mides_minimes_duplicats();
long long bytes_mida_minima_duplicats(const QString& text);

// The exact-duplicates window over the analyser's path: the search on a worker, the groups
// as a two-level tree, and the guided review of one group at a time. GUI thread only.
class FinestraDuplicats : public QWidget {
public:
    FinestraDuplicats(QWidget* analitzador, const QString& ruta);
    ~FinestraDuplicats() override;

    void iniciar_cerca();
    void aturar_cerca();
    void obrir_carpeta_seleccionada();
    void revisar_grup_seleccionat();
    // The next group not marked, after `despres_de` (from the first when none).
    void obrir_seguent_pendent(const std::shared_ptr<GrupDuplicatsExactes>& despres_de = {});
    void tancar_dup();

    // Re-checks every group of the current result and drops those left with fewer than 2.
    void actualitzar_resultat_actual();
    void pintar_grups();
    void resum_despres_de_revisar();

    const QString& fase_actual() const { return fase_; }
    bool cercant() const { return treball_.en_curs(); }
    bool enviant() const { return enviant_; }
    const std::vector<std::shared_ptr<GrupDuplicatsExactes>>& grups() const { return grups_; }
    const std::optional<ResultatCercaDuplicats>& resultat_actual() const { return resultat_; }
    std::set<ClauGrup>& grups_revisats() { return revisats_; }
    RevisioGrupDuplicats* revisio() const { return revisio_.data(); }

    QTreeWidget* tree = nullptr;
    QComboBox* combo = nullptr;
    QLabel* lbl_estat = nullptr;
    QLabel* lbl_resum = nullptr;
    QPushButton* btn_aturar = nullptr;
    QPushButton* btn_iniciar = nullptr;
    QProgressBar* progres = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class RevisioGrupDuplicats;
    void en_progres(const ProgresDuplicats& p);
    void mostrar_resultat(ResultatCercaDuplicats r);
    void en_fatal(const QString& text);
    void tornar_a_repos();
    std::shared_ptr<GrupDuplicatsExactes> grup_seleccionat() const;
    void obrir_revisio(const std::shared_ptr<GrupDuplicatsExactes>& g);

    QString ruta_;
    QString fase_ = QStringLiteral("idle");
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    Treball treball_;
    bool enviant_ = false;
    std::optional<ResultatCercaDuplicats> resultat_;  // its groups live in grups_
    std::vector<std::shared_ptr<GrupDuplicatsExactes>> grups_;
    std::set<ClauGrup> revisats_;
    std::map<QTreeWidgetItem*, QString> item_paths_;
    std::map<QTreeWidgetItem*, std::shared_ptr<GrupDuplicatsExactes>> item_groups_;
    QPointer<RevisioGrupDuplicats> revisio_;
};

// The review of one group: its copies as they are now, and the send of one of them.
class RevisioGrupDuplicats : public QWidget {
public:
    RevisioGrupDuplicats(FinestraDuplicats* finestra, std::shared_ptr<GrupDuplicatsExactes> grup);

    void repintar_revisio();
    void obrir_carpeta();
    void enviar_paperera_rev();
    void actualitzar_grup_manual();
    void marcar_revisat_i_seguent();

    const std::shared_ptr<GrupDuplicatsExactes>& grup() const { return grup_; }
    TaulaVardel* taula = nullptr;
    QLabel* lbl_resum = nullptr;
    QPushButton* btn_enviar = nullptr;

private:
    void en_enviat(const QString& ruta, bool ok, const QString& text);
    QPointer<FinestraDuplicats> finestra_;
    std::shared_ptr<GrupDuplicatsExactes> grup_;
};

}  // namespace vardel
