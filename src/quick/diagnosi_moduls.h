#pragma once

#include <string_view>

#include "quick/diagnosi_solucions.h"

// The checks that go through other modules' readings, and the problems that only give
// guidance. Called by diagnosticar_solucio_rapida_vardel only.
namespace vardel::diagnosi {

OpinioSolucio resultat(const QString& criteri, const QString& opinio, const QString& detall);
OpinioSolucio lector_absent(const QString& opinio);

OpinioSolucio arrencada(std::string_view id);
OpinioSolucio defender();
OpinioSolucio seguretat_sospita();
OpinioSolucio reinici_pendent();
OpinioSolucio neteja(std::string_view id);
OpinioSolucio errors_windows();
OpinioSolucio navegadors(std::string_view id);
OpinioSolucio copies_nuvol();
// Guidance only; none for an identifier that is not one of them.
std::optional<OpinioSolucio> guia(std::string_view id);

}  // namespace vardel::diagnosi
