#include "comu/lector_windows.h"

#include <algorithm>

namespace vardel {

std::optional<std::vector<json>> files_resposta(const std::optional<json>& valor) {
    if (!valor || valor->is_null()) return std::vector<json>{};
    if (valor->is_array()) return valor->get<std::vector<json>>();
    if (valor->is_object()) return std::vector<json>{*valor};
    return std::nullopt;
}

FilesAmbError files_amb_error(const json& valor, std::string_view clau, std::string_view clau_error) {
    if (!valor.is_object()) return {};
    FilesAmbError r;
    r.error = text_json(valor, clau_error).trimmed();
    const auto files = valor.find(clau);
    if (files == valor.end()) return r;
    if (files->is_null())
        r.files.emplace();
    else if (files->is_array())
        r.files = files->get<std::vector<json>>();
    else if (files->is_object())
        r.files = std::vector<json>{*files};
    // Rows that are all texts are records ConvertTo-Json wrote past its depth
    // ("@{Name=…; Enabled=True}"): nothing of them was read.
    if (r.files && !r.files->empty() &&
        std::all_of(r.files->begin(), r.files->end(), [](const json& f) { return f.is_string(); }))
        r.files.reset();
    return r;
}

FilesAmbError files_amb_error(const std::optional<json>& valor, std::string_view clau,
                              std::string_view clau_error) {
    if (!valor) return {};
    return files_amb_error(*valor, clau, clau_error);
}

QString text_codi(const TaulaCodis& taula, long long codi, QStringView per_defecte) {
    for (const CodiText& entrada : taula) {
        if (entrada.codi == codi) return entrada.text.toString();
    }
    return per_defecte.toString().arg(codi);
}

QString text_codi(const TaulaCodis& taula, std::optional<long long> codi, QStringView per_defecte) {
    if (!codi) return {};
    return text_codi(taula, *codi, per_defecte);
}

QString text_codi_llegit(const TaulaCodis& taula, const QString& codi, QStringView per_defecte) {
    const QString net = codi.trimmed();
    if (net.isEmpty()) return QStringLiteral("—");
    bool ok = false;
    const long long n = net.toLongLong(&ok);
    if (!ok) return net;
    return text_codi(taula, n, per_defecte);
}

}  // namespace vardel
