#pragma once

#include <QString>
#include <string>
#include <string_view>

// Paths whose bytes are not valid UTF-8 (a folder named in Latin-1 on Linux) travel through
// QString without loss: each byte that is not part of a valid UTF-8 sequence becomes the lone
// surrogate U+DC80 + (byte - 0x80), which no valid text holds, and comes back as the same byte.
// Valid UTF-8 is unchanged both ways.
namespace vardel {

QString qs_ruta(std::string_view bytes);
std::string u8_ruta(const QString& ruta);
// True when the path leads to a folder, asked with the path's own bytes.
bool es_carpeta_ruta(const QString& ruta);

}  // namespace vardel
