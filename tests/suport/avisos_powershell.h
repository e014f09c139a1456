#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QStringView>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "suport/fixtures.h"
#include "suport/lectura_resumida.h"
#include "suport/powershell_fals.h"

// PowerShell's warning lines around a reader's answer. Under -Command, Write-Warning and a
// module's import warnings reach standard output, English or in the system's language, before
// the script's JSON or after it. A reader gives the same reading with them as without them;
// text between two documents is still no reading.
namespace vardel::proves {

struct AvisosPowerShell {
    const char* nom;
    std::string abans;
    std::string despres;
};

inline const std::vector<AvisosPowerShell>& avisos_powershell() {
    static const std::vector<AvisosPowerShell> avisos = {
        {"English warning before",
         "WARNING: The names of some imported commands from the module 'Storage' include unapproved verbs "
         "that "
         "might make them less discoverable.\r\n",
         ""},
        {"Spanish warning after", "",
         "\r\nADVERTENCIA: El módulo 'ScheduledTasks' no se cargó completamente; algunos comandos no están "
         "disponibles.\r\n"},
        {"German before, French after (with a bracket at the end)",
         "WARNUNG: Der Befehl wurde mit Einschränkungen ausgeführt.\r\n\r\n",
         "\r\nAVERTISSEMENT : Certaines propriétés n'ont pas pu être lues [Get-CimInstance]\r\n"},
    };
    return avisos;
}

// A reader and the fixtures its scripts are answered with: (marker, fixture path) pairs, the
// marker "" answering every script.
struct LectorAmbRespostes {
    const char* nom;
    std::vector<std::pair<std::string, std::u16string>> respostes;
    std::function<LecturaResumida()> llegir;
};

inline LecturaResumida llegir_amb(const LectorAmbRespostes& l,
                                  std::function<std::string(const std::string&)> transformar) {
    PowerShellFals ps;
    ps.entorn.administrador = true;
    for (const auto& [marca, ruta] : l.respostes) ps.respondre_fixture(marca, QStringView(ruta));
    ps.transformar_sortida = std::move(transformar);
    return l.llegir();
}

// The reading with PowerShell's warning lines around every answer is the reading without them;
// with a warning line between two copies of the answer it is a failed reading.
inline void comprovar_avisos_powershell(const std::vector<LectorAmbRespostes>& lectors) {
    for (const LectorAmbRespostes& l : lectors) {
        SCOPED_TRACE(l.nom);
        const LecturaResumida neta = llegir_amb(l, {});
        ASSERT_GT(neta.files, 0u) << "the fixtures give no rows: " << neta.errors.join(u" | ").toStdString();
        for (const AvisosPowerShell& a : avisos_powershell()) {
            SCOPED_TRACE(a.nom);
            const LecturaResumida r =
                llegir_amb(l, [&a](const std::string& s) { return a.abans + s + a.despres; });
            EXPECT_EQ(r.files, neta.files) << r.errors.join(u" | ").toStdString();
            EXPECT_EQ(r.errors, neta.errors);
        }
        const LecturaResumida doble = llegir_amb(l, [](const std::string& s) {
            return s + "\r\nWARNING: The module was imported again.\r\n" + s;
        });
        EXPECT_EQ(doble.files, 0u);
        EXPECT_FALSE(doble.errors.isEmpty());
    }
}

}  // namespace vardel::proves
