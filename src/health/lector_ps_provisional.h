#pragma once

// Stand-ins for the shared reader kit, kept small and named so that they are replaced
// one for one when it is in place.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/json.h"

namespace vardel::salut_provisional {

inline const QString NOMES_WINDOWS = QStringLiteral("Aquesta funció només està disponible a Windows.");

// Runs a script that prints a list of objects (a lone object is a list of one) and turns
// each object with `convertir`; anything else than objects and lists gives `text_inesperat`.
// Every failure comes with an empty list.
template <class T>
ParellLectura<std::vector<T>> llegir_llista_ps(const QString& script, double timeout,
                                               const QString& text_inesperat,
                                               const std::function<T(const json&)>& convertir,
                                               const EntornFill& entorn = {}) {
    ParellLectura<std::vector<T>> r;
    const RespostaPowerShell resposta = _ps_json_readonly(script, timeout, entorn);
    if (resposta.error) {
        r.error = *resposta.error;
        return r;
    }
    if (!resposta.valor) return r;
    const json& valor = *resposta.valor;
    if (!valor.is_array() && !valor.is_object()) {
        r.error = text_inesperat;
        return r;
    }
    for (const json& element : llista_json(valor)) {
        if (element.is_object()) r.dades.push_back(convertir(element));
    }
    return r;
}

}  // namespace vardel::salut_provisional
