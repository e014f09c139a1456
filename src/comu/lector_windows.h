#pragma once

// The reader kit: what every Windows reader of a module needs besides its own script and
// texts. QtCore and comu only, no widget; nothing here throws or shows anything.
//
// A list reader in full (the record, its script and its row conversion stay the module's):
//
//     const QString SCRIPT_IMPRESSORES = QStringLiteral(
//         "Get-CimInstance Win32_Printer | Select-Object Name,PrinterStatus | ConvertTo-Json -Compress");
//     const TaulaCodis ESTATS_IMPRESSORA = {{3, u"Inactiva"}, {4, u"Imprimint"}, {7, u"Fora de línia"}};
//
//     ParellLectura<std::vector<Impressora>> llegir_impressores_windows() {
//         return llegir_llista_ps<Impressora>(
//             SCRIPT_IMPRESSORES, 35, QStringLiteral("Resposta inesperada de les impressores."),
//             [](const json& fila) -> std::optional<Impressora> {
//                 if (!fila.is_object()) return std::nullopt;
//                 return Impressora{text_json(fila, "Name"),
//                                   text_codi(ESTATS_IMPRESSORA, enter_json(fila, "PrinterStatus"))};
//             });
//     }
//
// Tests answer the script from a fixture with the fake PowerShell of
// tests/suport/powershell_fals.h.

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "comu/executors.h"
#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"

namespace vardel {

// What every Windows-bound function gives off Windows.
inline const QString NOMES_WINDOWS = QStringLiteral("Aquesta funció només està disponible a Windows.");

// The rows of a PowerShell answer. ConvertTo-Json prints a lone object for one row and
// nothing (an empty list here) or null for none, so:
// a list → its elements; an object → a list of one; no value or null → no rows;
// anything else (a text, a number, a boolean) → no value: the answer has another shape.
std::optional<std::vector<json>> files_resposta(const std::optional<json>& valor);

// The one rule of every envelope reader, whose script prints its rows beside the failure of
// its query, {"<clau>": rows, "Error": text or null}: `files` as files_resposta gives them for
// the value of `clau`; `error` the trimmed text of `clau_error`. An answer that is not an
// object, lacks `clau` ({"Error":null}, {}) or holds there neither a list, an object nor null
// has no `files`: a failed reading with the reader's unexpected-format reason, never "0 …" nor
// the envelope taken for a row. So are rows that are all texts: records ConvertTo-Json wrote
// past its depth ("@{Name=…; Enabled=True}").
struct FilesAmbError {
    std::optional<std::vector<json>> files;
    QString error;
};
FilesAmbError files_amb_error(const json& valor, std::string_view clau,
                              std::string_view clau_error = "Error");
FilesAmbError files_amb_error(const std::optional<json>& valor, std::string_view clau,
                              std::string_view clau_error = "Error");

// Runs `script` with `_ps_json_readonly` and turns each row of its answer into a T.
// - (rows, no error) on success, also (empty, no error) when Windows listed nothing.
// - (empty, the runner's text) when the script failed, timed out or printed no JSON.
// - (empty, `text_inesperat`) when the answer is neither a list, an object nor null.
// - `convertir` gets each row as printed (usually an object) and gives no value to skip
//   it; at most `limit` converted rows are kept (the first ones, in Windows' order).
// - An exception from `convertir` becomes (empty, its text): a reader never throws.
// Blocking, any thread (worker threads; a GUI-thread caller freezes for up to `timeout`).
// T is given explicitly: `llegir_llista_ps<Fila>(...)`.
// A row conversion for readers whose rows are objects: any other row (a text, a number)
// is skipped, every object is converted by `convertir`.
template <class T, class F>
std::function<std::optional<T>(const json&)> nomes_objectes(F convertir) {
    return [convertir = std::move(convertir)](const json& fila) -> std::optional<T> {
        if (!fila.is_object()) return std::nullopt;
        return convertir(fila);
    };
}

// Runs `script` and converts the rows `triar` finds in its answer (no rows: `text_inesperat`),
// with the failure text `triar` gives beside them.
template <class T, class Triar>
ParellLectura<std::vector<T>> llegir_files_triades_ps(
    const ReglesPowerShellJson& regles, const QString& script, double timeout, const QString& text_inesperat,
    const std::function<std::optional<T>(const json&)>& convertir, std::size_t limit,
    const EntornFill& entorn, Triar triar) {
    ParellLectura<std::vector<T>> resultat;
    try {
        const RespostaPowerShell resposta = executar_powershell_json(script, timeout, regles, entorn);
        if (resposta.error) {
            resultat.error = resposta.error;
            return resultat;
        }
        const FilesAmbError triades = triar(resposta.valor);
        if (!triades.files) {
            resultat.error = text_inesperat;
            return resultat;
        }
        for (const json& fila : *triades.files) {
            if (resultat.dades.size() >= limit) break;
            if (auto convertida = convertir(fila)) resultat.dades.push_back(std::move(*convertida));
        }
        if (!triades.error.isEmpty()) resultat.error = triades.error;
    } catch (const std::exception& e) {
        resultat.dades.clear();
        resultat.error = qs(e.what());
    }
    return resultat;
}

// A reader with rules of its own (comu/nucli_executor.h) passes them first.
template <class T>
ParellLectura<std::vector<T>> llegir_llista_ps(const ReglesPowerShellJson& regles, const QString& script,
                                               double timeout, const QString& text_inesperat,
                                               std::function<std::optional<T>(const json&)> convertir,
                                               std::size_t limit = SIZE_MAX, const EntornFill& entorn = {}) {
    return llegir_files_triades_ps<T>(regles, script, timeout, text_inesperat, convertir, limit, entorn,
                                      [](const std::optional<json>& valor) {
                                          return FilesAmbError{files_resposta(valor), QString()};
                                      });
}

template <class T>
ParellLectura<std::vector<T>> llegir_llista_ps(const QString& script, double timeout,
                                               const QString& text_inesperat,
                                               std::function<std::optional<T>(const json&)> convertir,
                                               std::size_t limit = SIZE_MAX, const EntornFill& entorn = {}) {
    return llegir_llista_ps<T>(regles_ps_compartides(timeout), script, timeout, text_inesperat,
                               std::move(convertir), limit, entorn);
}

// A list reader whose script prints one envelope on every path it can take,
// {"<clau>": rows, "Error": the query's failure or null}, read by `regles` with the object form
// (comu/nucli_executor.h): no output, null or [] is the runner's error, never an empty list.
// - (rows, no error) on success, also (empty, no error) when Windows listed nothing;
// - (the rows it has, the trimmed "Error") when the query failed inside the script;
// - (empty, `text_inesperat`) for an answer that is not such an envelope, or rows of another shape;
// - rows converted as `llegir_llista_ps` converts them.
template <class T>
ParellLectura<std::vector<T>> llegir_sobre_llista_ps(const ReglesPowerShellJson& regles,
                                                     const QString& script, double timeout,
                                                     std::string_view clau, const QString& text_inesperat,
                                                     std::function<std::optional<T>(const json&)> convertir,
                                                     std::size_t limit = SIZE_MAX,
                                                     const EntornFill& entorn = {}) {
    return llegir_files_triades_ps<T>(
        sempre_objecte(regles), script, timeout, text_inesperat, convertir, limit, entorn,
        [clau](const std::optional<json>& resposta) { return files_amb_error(resposta, clau); });
}

// Code-to-text tables: the numbers Windows prints for enums (printer status, drive type,
// BitLocker protection...) and the Catalan text shown for each.
struct CodiText {
    long long codi;
    QStringView text;  // a literal: u"Inactiva"
};
using TaulaCodis = std::vector<CodiText>;

// The text of `codi` in `taula`; for a code the table lacks, `per_defecte` with the code for
// its "%1" ("Estat <codi>" unless told). With no code (nothing read), the empty text: a
// missing value is shown as missing.
QString text_codi(const TaulaCodis& taula, long long codi, QStringView per_defecte = u"Estat %1");
QString text_codi(const TaulaCodis& taula, std::optional<long long> codi,
                  QStringView per_defecte = u"Estat %1");
// A code read as text: "—" when blank, the text itself when it is not a whole number, else
// as text_codi.
QString text_codi_llegit(const TaulaCodis& taula, const QString& codi, QStringView per_defecte);

}  // namespace vardel
