#include "core/refresc_estat_rapid.h"

#include <algorithm>

#include "comu/cua_missatges.h"
#include "comu/text.h"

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

TreballadorEstatRapid::TreballadorEstatRapid(QObject* pare, Constructor constructor, IniciadorFil iniciador)
    : QObject(pare),
      constructor_(std::move(constructor)),
      iniciador_(iniciador ? std::move(iniciador) : IniciadorFil(iniciar_fil_treball)),
      cua_(std::make_shared<CuaMissatges>()) {
    consulta_.setSingleShot(true);
    consulta_.setInterval(PERIODE_CONSULTA_MS);
    connect(&consulta_, &QTimer::timeout, this, &TreballadorEstatRapid::consultar);
    reintent_.setSingleShot(true);
    // A run already under way when the retry comes makes the retry do nothing.
    connect(&reintent_, &QTimer::timeout, this, [this] { iniciar(); });
}

TreballadorEstatRapid::~TreballadorEstatRapid() = default;

bool TreballadorEstatRapid::iniciar() {
    if (ocupat_) return false;
    ocupat_ = true;
    Q_EMIT comencat();
    const auto cua = cua_;
    const Constructor constructor = constructor_;
    try {
        iniciador_(QStringLiteral("VardelPrincipalQuick"), [cua, constructor] {
            EstatRapidPrincipal estat;
            try {
                estat = constructor ? constructor() : EstatRapidPrincipal{};
            } catch (const std::exception& e) {
                estat = EstatRapidPrincipal{};
                estat.error = qs(e.what());
                if (estat.error->isEmpty()) estat.error = QStringLiteral("error desconegut");
            } catch (...) {
                estat = EstatRapidPrincipal{};
                estat.error = QStringLiteral("error desconegut");
            }
            cua->posar(QStringLiteral("done"), estat);
        });
    } catch (const std::exception& e) {
        // No worker means no message will ever come: the run ends here.
        ocupat_ = false;
        EstatRapidPrincipal fallat;
        fallat.error = qs(e.what());
        Q_EMIT estat_rebut(fallat);
        return false;
    }
    consulta_.start();
    return true;
}

void TreballadorEstatRapid::consultar() {
    const auto missatges = cua_->treure_tots();
    if (missatges.empty()) {
        if (ocupat_) consulta_.start();
        return;
    }
    ocupat_ = false;
    EstatRapidPrincipal estat;
    try {
        estat = std::any_cast<EstatRapidPrincipal>(missatges.back().dades);
    } catch (const std::bad_any_cast&) {
        estat.error = QStringLiteral("resposta inesperada");
    }
    Q_EMIT estat_rebut(estat);
    if (estat.error) return;
    if (const auto retard = retard_reintent_estat_rapid(estat)) reintent_.start(*retard);
}

}  // namespace vardel
