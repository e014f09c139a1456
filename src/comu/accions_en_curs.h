#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Changes to Windows the user started that outlive their window (the SFC repair): while one
// is alive, leaving the program asks first, since ending the program ends what it runs.
namespace vardel {

// Registers `descripcio` ("SFC /scannow") for its life. Any thread.
class AccioEnCurs {
public:
    explicit AccioEnCurs(QString descripcio);
    ~AccioEnCurs();
    AccioEnCurs(const AccioEnCurs&) = delete;
    AccioEnCurs& operator=(const AccioEnCurs&) = delete;

private:
    QString descripcio_;
};

// What is alive now, in the order it started. Any thread.
QStringList accions_en_curs();

// Before the program ends: true when nothing is alive, or when the user, told what is still
// running, answers yes. GUI thread.
bool confirmar_sortida_amb_accions(QWidget* pare);

}  // namespace vardel
