#pragma once

namespace vardel {

// What Qt must be told before the application object exists; the program and every test
// call it first.
void preparar_qt_vardel();

}  // namespace vardel
