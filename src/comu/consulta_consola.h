#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "comu/nucli_executor.h"

// A console tool's answer for the readers that judge its exit code themselves; the shared
// runner `_executar_text_readonly` is this without the code. Blocking; any thread; never throws.
namespace vardel {

// A child's standard output and standard error, each trimmed, the non-empty ones joined by
// a line break: what a console tool said, whatever the stream.
QString sortida_i_errors(const ResultatFill& fill);

struct RespostaConsola {
    QString text;
    std::optional<QString> error;  // it did not end, or ended non-zero saying nothing
    std::optional<int> codi;       // its exit code, when it ended
};

// As `_executar_text_readonly`: a non-zero code with text is an answer, and `codi` says it.
// A reader with texts of its own gives them: the whole time-out text, and the text of a
// non-zero code with nothing printed, "%1" standing for the code.
RespostaConsola executar_consulta_consola(const QStringList& args, double timeout,
                                          const QString& temps_esgotat = {}, const QString& codi_sense_text = {});

}  // namespace vardel
