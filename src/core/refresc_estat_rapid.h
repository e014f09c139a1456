#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "comu/cua_missatges.h"
#include "core/estat_rapid_principal.h"

namespace vardel {

// When to compute the quick status again: while Defender waits for its confirmation,
// max(500, retry_after_ms), or 8000 ms when the record gives none; otherwise no value.
std::optional<int> retard_reintent_estat_rapid(const EstatRapidPrincipal& estat);

// The main window's quick-status run: one detached worker "VardelPrincipalQuick" builds
// the record, the GUI thread polls for it every 150 ms, and a doubtful Defender reading
// schedules one more run by itself. GUI thread only.
class TreballadorEstatRapid : public QObject {
    Q_OBJECT

public:
    using Constructor = std::function<EstatRapidPrincipal()>;
    // Starts the named detached worker; throws when no thread can be had.
    using IniciadorFil = std::function<void(const QString& nom, std::function<void()> cos)>;

    explicit TreballadorEstatRapid(QObject* pare = nullptr,
                                   Constructor constructor = _main_quick_status_windows,
                                   IniciadorFil iniciador = iniciar_fil_treball);
    ~TreballadorEstatRapid() override;

    // Starts a run unless one is under way (then nothing happens and it returns false).
    // `comencat` is emitted before the worker starts; a worker that cannot start gives
    // an `estat_rebut` with `error` at once and leaves the run idle.
    bool iniciar();
    bool ocupat() const { return ocupat_; }

Q_SIGNALS:
    // Paint the six slow cards "COMPROVANT" and the summary line "comprovant...".
    void comencat();
    // The record (or one with `error`); paint the eight cards and the summary line.
    void estat_rebut(const vardel::EstatRapidPrincipal& estat);

private:
    void consultar();

    Constructor constructor_;
    IniciadorFil iniciador_;
    std::shared_ptr<CuaMissatges> cua_;
    QTimer consulta_;
    QTimer reintent_;
    bool ocupat_ = false;
};

}  // namespace vardel
