#pragma once

#include <QString>

class QWidget;

namespace vardel {

// The palette. Windows name a style, never a colour.
inline constexpr const char* VARDEL_COLOR_FONS = "#11151c";
inline constexpr const char* VARDEL_COLOR_PANELL = "#1a202b";
inline constexpr const char* VARDEL_COLOR_OK = "#62d394";
inline constexpr const char* VARDEL_COLOR_VIGILAR = "#f0a63b";
inline constexpr const char* VARDEL_COLOR_ATENCIO = "#ff6666";
inline constexpr const char* VARDEL_COLOR_INFO = "#73a7ff";

// Sets a named style ("Title.TLabel", "Panel.TFrame", ...) on a widget; the application
// style sheet gives it its look.
void aplicar_estil(QWidget* widget, const QString& nom);
// The application style sheet built from the palette.
QString full_estil_vardel();

}  // namespace vardel
