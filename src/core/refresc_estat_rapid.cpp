#include "core/refresc_estat_rapid.h"

#include <algorithm>

#include "comu/rellotge.h"
#include "comu/treball.h"

namespace vardel {

namespace {

constexpr int PERIODE_CONSULTA_MS = 150;
constexpr int REINTENT_MINIM_MS = 500;
constexpr int REINTENT_PER_DEFECTE_MS = 8000;

}  // namespace

std::optional<int> retard_reintent_estat_rapid(const EstatRapidPrincipal& estat) {
    if (!estat.defender_retry_needed) return std::nullopt;
    const int r = estat.defender_retry_after_ms > 0 ? estat.defender_retry_after_ms : REINTENT_PER_DEFECTE_MS;
    return std::max(REINTENT_MINIM_MS, r);
}

TreballadorEstatRapid::TreballadorEstatRapid(QObject* pare, Constructor constructor)
    : QObject(pare), constructor_(std::move(constructor)) {
    reintent_.setSingleShot(true);
    // A run already under way when the retry comes makes the retry do nothing.
    connect(&reintent_, &QTimer::timeout, this, [this] { iniciar(); });
}

TreballadorEstatRapid::~TreballadorEstatRapid() = default;

bool TreballadorEstatRapid::iniciar() {
    if (ocupat_) {
        if (Rellotge::actual().monotonic() - inici_ < LIMIT_ESTAT_RAPID) return false;
        treball_.cancel_lar();
    }
    ocupat_ = true;
    inici_ = Rellotge::actual().monotonic();
    Q_EMIT comencat();
    treball_ = iniciar_treball<EstatRapidPrincipal>(
        this, QStringLiteral("VardelPrincipalQuick"), PERIODE_CONSULTA_MS,
        [constructor = constructor_](CanalTreball<SenseProgres>&) {
            return constructor ? constructor() : EstatRapidPrincipal{};
        },
        {{},
         [this](EstatRapidPrincipal e) { rebre(std::move(e)); },
         [this](const QString& text) {
             EstatRapidPrincipal fallat;
             fallat.error = text;
             rebre(std::move(fallat));
         }});
    return true;
}

void TreballadorEstatRapid::rebre(EstatRapidPrincipal estat) {
    ocupat_ = false;
    Q_EMIT estat_rebut(estat);
    if (estat.error) return;
    if (const auto retard = retard_reintent_estat_rapid(estat)) reintent_.start(*retard);
}

}  // namespace vardel
