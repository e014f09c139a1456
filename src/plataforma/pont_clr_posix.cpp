// The .NET Framework runtime host exists on Windows only.
#include "plataforma/pont_clr.h"

namespace vardel::plataforma {

RespostaPont executar_pont_clr(const std::string&, std::string_view, std::string_view) {
    return {false, "el pont amb .NET només existeix a Windows"};
}

}  // namespace vardel::plataforma
