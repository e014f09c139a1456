#pragma once

#include <QString>
#include <functional>

#include "comu/missatges.h"

class QWidget;

namespace vardel {

// The message boxes of the start-up and the login, replaceable so that their sequence is
// tested without a modal loop. By default the program's own boxes (comu/missatges.h).
struct DialegsVardel {
    std::function<bool(QWidget*, const QString&, const QString&)> pregunta =
        [](QWidget* p, const QString& t, const QString& x) { return pregunta_si_no(p, t, x); };
    std::function<void(QWidget*, const QString&, const QString&)> info = &missatge_info;
    std::function<void(QWidget*, const QString&, const QString&)> avis = &missatge_avis;
    std::function<void(QWidget*, const QString&, const QString&)> error = &missatge_error;
};

}  // namespace vardel
