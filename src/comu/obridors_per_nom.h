#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace vardel {

using ObridorModul = std::function<void(QWidget*)>;

// The module opener named `nom` (e.g. "obrir_impressores_windows"), called with its
// flags at their defaults; no value for an unknown name.
std::optional<ObridorModul> obridor_per_nom(const QString& nom);

}  // namespace vardel
