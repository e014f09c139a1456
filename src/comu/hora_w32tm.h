#pragma once

#include <QString>
#include <optional>

// What a "w32tm /query /status" text says of the clock, judged once for the dashboard, the
// main window's quick status, the time module and the quick clock check. Pure; any thread.
namespace vardel {

// The leap indicator of a status report: the number on its first line, which every
// language prints right before its bracket ("Leap Indicator: 3(not synchronized)",
// "Sprungindikator: 3(nicht synchronisiert)", "Indicateur de saut : 3(non synchronisé)");
// none when the text is no status report (an error message, another tool's text, nothing).
std::optional<int> indicador_salt_w32tm(const QString& status);

// True when the text names a clock that runs on its own or is not synchronised, in the
// words English and Spanish Windows use ("Local CMOS Clock", "Stratum: 0", "Leap
// Indicator: 3"...), in any case and with or without accents.
bool marca_hora_no_sincronitzada_w32tm(const QString& text);

// The judgement of one status text: false when it shows a clock that is not synchronised
// (a marker, or leap indicator 3, which means so in every language); none when it is no
// status report, since a text that does not say how the clock is proves nothing; else true.
std::optional<bool> hora_sincronitzada_w32tm(const QString& status);

}  // namespace vardel
