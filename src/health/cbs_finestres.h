#pragma once

class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

namespace vardel {

class FinestraModul;

// What the two CBS windows share. GUI thread only.

// The read-only area of log lines: no word wrap, both scroll bars, the diagnostic style.
QPlainTextEdit* text_registre_cbs(QWidget* pare);
// The layout of the window's body, where the table's panel is (nullptr if the frame changed).
QVBoxLayout* cos_finestra_cbs(FinestraModul& f);
// The module frame's table five rows high, without the selection line and detail button
// (the detail is always in the window's own text area).
void taula_cinc_files(FinestraModul& finestra);

}  // namespace vardel
