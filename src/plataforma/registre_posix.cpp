#include "plataforma/registre.h"

namespace vardel::plataforma {

namespace {

ErrorRegistre sense_registre() {
    ErrorRegistre e;
    e.codi = 0;
    e.text = REGISTRE_NO_DISPONIBLE;
    e.obrint_clau = true;
    return e;
}

}  // namespace

std::string Registre::no_disponible() const {
    return REGISTRE_NO_DISPONIBLE;
}

ResultatRegistre<bool> Registre::existeix_clau(ArrelRegistre, const std::string&) const {
    return {std::nullopt, sense_registre()};
}

ResultatRegistre<ValorRegistre> Registre::llegir_valor(ArrelRegistre, const std::string&,
                                                       const std::string&) const {
    return {std::nullopt, sense_registre()};
}

ResultatRegistre<std::vector<std::string>> Registre::subclaus(ArrelRegistre, const std::string&) const {
    return {std::nullopt, sense_registre()};
}

bool Registre::vistes_separades() const {
    return false;
}

ResultatRegistre<std::vector<std::string>> Registre::subclaus_vista(ArrelRegistre, const std::string&,
                                                                    VistaRegistre) const {
    return {std::nullopt, sense_registre()};
}

ResultatRegistre<std::vector<ValorAmbNom>> Registre::valors_clau(ArrelRegistre, const std::string&,
                                                                VistaRegistre) const {
    return {std::nullopt, sense_registre()};
}

}  // namespace vardel::plataforma
