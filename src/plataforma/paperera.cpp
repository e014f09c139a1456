#include "plataforma/paperera.h"

namespace vardel::plataforma {

void GanxoPaperera::entre_passos(const std::string&) const {}

}  // namespace vardel::plataforma
