#pragma once

#include <QString>
#include <vector>

class QWidget;

// The module room: one button per diagnostic module, five a row. GUI thread only.
namespace vardel {

struct ModulSala {
    QString text;
    void (*obrir)(QWidget* parent);
};

// The 35 buttons in screen order, row by row.
const std::vector<ModulSala>& moduls_sala_vardel();

// Builds and shows a room whose buttons open `moduls` with the room as their parent, so that
// each window opened shows in front of it; closing the room hands them to `parent` (the main
// window). The room is a top-level window of its own, not kept in front of `parent`, and goes
// when `parent` goes. Returns the room.
QWidget* crear_sala_moduls_vardel(QWidget* parent, std::vector<ModulSala> moduls);

// Declared with the other control room openers in core/obridors.h:
// void obrir_sala_moduls_vardel(QWidget* parent);

}  // namespace vardel
