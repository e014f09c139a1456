#include "comu/lector_windows.h"

namespace vardel {

std::optional<std::vector<json>> files_resposta(const std::optional<json>& valor) {
    if (!valor || valor->is_null()) return std::vector<json>{};
    if (valor->is_array()) return valor->get<std::vector<json>>();
    if (valor->is_object()) return std::vector<json>{*valor};
    return std::nullopt;
}

QString text_codi(const TaulaCodis& taula, long long codi) {
    for (const CodiText& entrada : taula) {
        if (entrada.codi == codi) return entrada.text.toString();
    }
    return QStringLiteral("Estat %1").arg(codi);
}

QString text_codi(const TaulaCodis& taula, std::optional<long long> codi) {
    if (!codi) return {};
    return text_codi(taula, *codi);
}

}  // namespace vardel
