#pragma once

// Internal to the temporary folders: what both systems' forms share.

#include <string>

namespace vardel::plataforma::temporals {

std::string nom_aleatori(const std::string& prefix);
// Why a folder of ours may no longer be read or cleaned (UTF-8).
std::string text_canviada(const std::string& ruta);

}  // namespace vardel::plataforma::temporals
