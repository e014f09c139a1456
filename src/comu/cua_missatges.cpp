#include "comu/cua_missatges.h"

#include <thread>

#include "comu/text.h"
#include "plataforma/fils.h"

namespace vardel {

QString MissatgeCua::text() const {
    if (const QString* t = std::any_cast<QString>(&dades)) return *t;
    return {};
}

void CuaMissatges::posar(MissatgeCua missatge) {
    std::lock_guard bloc(mutex_);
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
    std::thread fil([nom = u8(nom), cos = std::move(cos)] {
        if (!nom.empty()) plataforma::anomenar_fil_actual(nom);
        try {
            cos();
        } catch (...) {
        }
    });
    fil.detach();
}

}  // namespace vardel
