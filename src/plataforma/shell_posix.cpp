#include "plataforma/shell.h"

namespace vardel::plataforma {

namespace {
constexpr const char* kNomesWindows = "Aquesta funció només està disponible a Windows.";
}

ResultatShell Shell::executar_propi(const std::string&, const std::string&, const std::string&,
                                    const std::string&) {
    return ResultatShell{false, 0, kNomesWindows};
}

bool Shell::obrir_predeterminat_propi(const std::string&, std::string& error) {
    error = kNomesWindows;
    return false;
}

bool Shell::iniciar_programa_propi(const std::string&, const std::vector<std::string>&, std::string& error) {
    error = kNomesWindows;
    return false;
}

bool Shell::iniciar_programa_com_escriptori(const std::string&, const std::vector<std::string>&,
                                            std::string& error) {
    error = kNomesWindows;
    return false;
}

bool Shell::executar_com_escriptori(const std::string&, const std::string&, std::string& error) {
    error = kNomesWindows;
    return false;
}

}  // namespace vardel::plataforma
