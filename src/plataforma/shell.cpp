#include "plataforma/shell.h"

#include "plataforma/elevacio.h"

namespace vardel::plataforma {

namespace {

bool verb_predeterminat(const std::string& verb) {
    return verb.empty() || verb == "open";
}

std::string text_verb_refusat(const std::string& verb) {
    return "Vardel s'executa com a administrador i només obre fitxers i programes amb els drets del teu "
           "usuari, a través de l'escriptori de Windows. L'acció «" +
           verb + "» no es pot demanar així: no s'ha obert res.";
}

}  // namespace

// Elevated, the desktop's shell by way of plataforma/elevacio, which asks it of the facility in
// force and never comes back here while elevated.

ResultatShell Shell::executar(const std::string& verb, const std::string& fitxer,
                              const std::string& parametres, const std::string& carpeta) {
    if (!copia_elevada()) return executar_propi(verb, fitxer, parametres, carpeta);
    if (!verb_predeterminat(verb)) return ResultatShell{false, 0, text_verb_refusat(verb)};
    return executar_com_usuari(fitxer, parametres);
}

bool Shell::obrir_predeterminat(const std::string& adreca, std::string& error) {
    if (!copia_elevada()) return obrir_predeterminat_propi(adreca, error);
    return obrir_com_usuari(adreca, error);
}

bool Shell::iniciar_programa(const std::string& programa, const std::vector<std::string>& arguments,
                             std::string& error) {
    if (!copia_elevada()) return iniciar_programa_propi(programa, arguments, error);
    return iniciar_com_usuari(programa, arguments, error);
}

}  // namespace vardel::plataforma
