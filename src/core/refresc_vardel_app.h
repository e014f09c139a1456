#pragma once

#include <QObject>
#include <QPointer>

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

// The main window's refresh: connected to `VardelApp::actualitzacio_demanada`, it reads on
// a worker ("VardelPrincipalRefresc"), paints on the GUI thread, then starts the quick
// status. A press while a read is under way does nothing more. Owned by the window.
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

    QPointer<VardelApp> app_;
    Lector lector_;
    TreballadorEstatRapid estat_rapid_;
    bool llegint_ = false;
};

}  // namespace vardel
