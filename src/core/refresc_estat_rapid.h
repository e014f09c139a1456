#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "comu/treball.h"
#include "core/estat_rapid_principal.h"

namespace vardel {

// Longer than the slowest quick status its children's time-outs allow (about a minute).
inline constexpr std::chrono::milliseconds LIMIT_ESTAT_RAPID{120000};

// When to compute the quick status again: while Defender waits for its confirmation,
// max(500, retry_after_ms), or 8000 ms when the record gives none; otherwise no value.
std::optional<int> retard_reintent_estat_rapid(const EstatRapidPrincipal& estat);

// The main window's quick-status run: one worker "VardelPrincipalQuick" builds the record,
// handed over to the GUI thread at a 150 ms poll, and a doubtful Defender reading schedules
// one more run by itself. GUI thread only.
class TreballadorEstatRapid : public QObject {
    Q_OBJECT

public:
    using Constructor = std::function<EstatRapidPrincipal()>;

    explicit TreballadorEstatRapid(QObject* pare = nullptr,
                                   Constructor constructor = _main_quick_status_windows);
    ~TreballadorEstatRapid() override;

    // Starts a run unless one is under way (then nothing happens and it returns false); a
    // run that has gone past LIMIT_ESTAT_RAPID is dropped (its late record is never handed
    // over) and a new one starts.
    // `comencat` is emitted before the worker starts; a failing worker, or one that cannot
    // start, gives an `estat_rebut` with `error` and leaves the run idle.
    bool iniciar();
    bool ocupat() const { return ocupat_; }
    // A doubtful reading's run is waiting to start.
    bool reintent_programat() const { return reintent_.isActive(); }

Q_SIGNALS:
    // Paint the six slow cards "COMPROVANT" and the summary line "comprovant...".
    void comencat();
    // The record (or one with `error`); paint the eight cards and the summary line.
    void estat_rebut(const vardel::EstatRapidPrincipal& estat);

private:
    void rebre(EstatRapidPrincipal estat);

    Constructor constructor_;
    QTimer reintent_;
    bool ocupat_ = false;
    Treball treball_;
    std::chrono::steady_clock::time_point inici_;
};

}  // namespace vardel
