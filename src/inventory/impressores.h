#pragma once

#include <QString>
#include <vector>

#include "comu/executors.h"
#include "comu/json.h"
#include "comu/lector_windows.h"

// The printers Windows has configured (Win32_Printer), read only: never prints, installs a
// driver or changes a printer. No state: any thread; the reader never throws.
namespace vardel {

extern const QString SCRIPT_IMPRESSORES;
extern const TaulaCodis PRINTER_STATUS_TEXT;
extern const TaulaCodis PRINTER_ERROR_TEXT;

// What the window says when the print spooler is not running: Windows then lists no
// printer, which is never "no printers".
extern const QString TEXT_CUA_IMPRESSIO_ATURADA;

struct Impressora {
    QString name;
    QString driver;
    QString port;
    QString share_name;
    QString location;
    QString comment;
    bool default_ = false;
    bool network = false;
    bool local = false;
    bool shared = false;
    bool work_offline = false;
    long long status = 0;
    long long error_state = 0;
    QString status_text;
    QString error_text;
    QString criterion;
};

struct LecturaImpressores : LecturaAmbErrors {
    std::vector<Impressora> printers;
};

LecturaImpressores llegir_impressores_windows();
// Turns what the script printed into the reading (also used by the tests).
void _afegir_impressores(const json& valor, LecturaImpressores& lectura);

// A code to its text ("Estat 12", "Codi 12" for an unknown one); a value that is not a whole
// number comes back as its own text, "—" when empty.
QString _printer_status_text(const QString& value);
QString _printer_error_text(const QString& value);
QString _printer_status_text(long long value);
QString _printer_error_text(long long value);

QString _criteri_impressora_vardel(const Impressora& item);

}  // namespace vardel
