#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>

#include "comu/treball.h"

#include "core/refresc_estat_rapid.h"
#include "core/refresc_principal.h"

namespace vardel {

class VardelApp;

// Paints a quick-status record on the main window's eight cards and its summary line; a
// record with `error` paints every card "INCOMPLET" / "no s'ha pogut llegir".
void pintar_estat_rapid_vardel(VardelApp& app, const EstatRapidPrincipal& estat);
// The six slow cards "COMPROVANT" / "lectura en curs..." and the summary "comprovant...".
void pintar_estat_rapid_comprovant(VardelApp& app);
// Paints what a refresh read: cards, footer, processes and drives, in the refresh's order.
void pintar_dades_refresc(VardelApp& app, const DadesRefresc& dades);

// What the status lines say when "Actualitzar" finds a reading still running.
inline const QString TEXT_LECTURA_EN_CURS = QStringLiteral("La lectura anterior encara està en curs.");
inline const QString TEXT_LECTURA_ABANDONADA =
    QStringLiteral("La lectura anterior no ha respost a temps: se'n comença una de nova.");
inline const QString TEXT_ESTAT_RAPID_EN_CURS =
    QStringLiteral("ESTAT VARDEL: la lectura anterior encara està en curs...");

// A refresh that has not answered in this time is abandoned by the next "Actualitzar".
inline constexpr std::chrono::milliseconds LIMIT_REFRESC{30000};

// The main window's refresh: connected to `VardelApp::actualitzacio_demanada`, it reads on
// a worker ("VardelPrincipalRefresc"), paints on the GUI thread, then starts the quick
// status. A press while a read is under way says so in the footer and reads nothing more;
// once the read has gone past LIMIT_REFRESC the press drops it (its late result is never
// painted) and reads again. A quick status still running is said on the summary line.
// Owned by the window.
class RefrescVardelApp : public QObject {
    Q_OBJECT

public:
    using Lector = std::function<DadesRefresc()>;

    explicit RefrescVardelApp(VardelApp* app, Lector lector = {},
                              TreballadorEstatRapid::Constructor estat_rapid = _main_quick_status_windows);

    void actualitzar();
    bool llegint() const { return llegint_; }
    TreballadorEstatRapid* estat_rapid() { return &estat_rapid_; }

Q_SIGNALS:
    // A refresh was painted (or failed with its box); for tests and the footer.
    void acabat();

private:
    void rebre(const DadesRefresc& dades);

    void comencar();

    QPointer<VardelApp> app_;
    Lector lector_;
    TreballadorEstatRapid estat_rapid_;
    bool llegint_ = false;
    Treball treball_;
    std::chrono::steady_clock::time_point inici_;
};

}  // namespace vardel
