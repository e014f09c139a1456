#pragma once

#include <QString>

namespace vardel {

// The folder "reparacions_integritat" inside the data folder, where the controlled SFC
// repair keeps its reports; created with its parents on every call. Throws
// std::filesystem::filesystem_error when it cannot be created.
QString carpeta_reparacions_integritat();

}  // namespace vardel
