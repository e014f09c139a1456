#include "plataforma/esborrat_segur.h"

namespace vardel::plataforma {

void GanxoEsborrat::abans_desvincular(const std::string&) const {}

}  // namespace vardel::plataforma
