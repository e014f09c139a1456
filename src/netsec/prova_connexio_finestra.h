#pragma once

#include <optional>

#include "netsec/prova_connexio.h"

class QWidget;

namespace vardel {

// The connection test window over `parent`, testing `principal` at once on its worker with
// `sondes` (the real probes unless a test gives its own); each step shows as it ends.
QWidget* obrir_prova_connexio_vardel(QWidget* parent, const std::optional<AdaptadorXarxa>& principal,
                                     SondesConnexio sondes = sondes_connexio_reals());

}  // namespace vardel
