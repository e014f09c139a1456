#include "comu/cua_missatges.h"

#include "comu/treball.h"

namespace vardel {

QString MissatgeCua::text() const {
    if (const QString* t = std::any_cast<QString>(&dades)) return *t;
    return {};
}

void CuaMissatges::reenviar_a(std::function<void(MissatgeCua)> reenviar) {
    std::lock_guard bloc(mutex_);
    reenviar_ = std::move(reenviar);
}

void CuaMissatges::posar(MissatgeCua missatge) {
    std::lock_guard bloc(mutex_);
    if (reenviar_) {
        reenviar_(std::move(missatge));
        return;
    }
    missatges_.push_back(std::move(missatge));
}

void CuaMissatges::posar(const QString& tipus, std::any dades) {
    posar(MissatgeCua{tipus, std::move(dades)});
}

std::vector<MissatgeCua> CuaMissatges::treure_tots() {
    std::lock_guard bloc(mutex_);
    std::vector<MissatgeCua> sortida(std::make_move_iterator(missatges_.begin()),
                                     std::make_move_iterator(missatges_.end()));
    missatges_.clear();
    return sortida;
}

bool CuaMissatges::buida() const {
    std::lock_guard bloc(mutex_);
    return missatges_.empty();
}

void iniciar_fil_treball(const QString& nom, std::function<void()> cos) {
    detall_treball::llancar(nom, std::move(cos));
}

}  // namespace vardel
