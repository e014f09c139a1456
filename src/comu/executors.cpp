#include "comu/executors.h"

#include <algorithm>
#include <cstring>

#include "comu/consulta_consola.h"
#include "comu/format.h"
#include "comu/nucli_executor.h"
#include "comu/taules_pagines_codi.h"
#include "comu/text.h"
#include "plataforma/codificacio.h"
#include "plataforma/entorn.h"

namespace vardel {

namespace {

bool es_utf8_valid(std::string_view d, bool& te_no_ascii) {
    te_no_ascii = false;
    const auto* p = reinterpret_cast<const unsigned char*>(d.data());
    const size_t n = d.size();
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n) {
            unsigned long long bloc;
            std::memcpy(&bloc, p + i, 8);
            if ((bloc & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        te_no_ascii = true;
        size_t len;
        unsigned minim;
        unsigned codi;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, minim = 0x80, codi = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, minim = 0x800, codi = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, minim = 0x10000, codi = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            codi = (codi << 6) | (p[i + k] & 0x3F);
        }
        if (codi < minim || codi > 0x10FFFF || (codi >= 0xD800 && codi <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::optional<QString> decodificar_taula(std::string_view d, const char16_t (&taula)[128]) {
    QString resultat(static_cast<qsizetype>(d.size()), Qt::Uninitialized);
    char16_t* desti = reinterpret_cast<char16_t*>(resultat.data());
    for (size_t i = 0; i < d.size(); ++i) {
        const auto c = static_cast<unsigned char>(d[i]);
        if (c < 0x80) {
            desti[i] = c;
        } else {
            const char16_t u = taula[c - 0x80];
            if (u == 0) return std::nullopt;
            desti[i] = u;
        }
    }
    return resultat;
}

}  // namespace

std::optional<QString> decodificar_pagina_codi(std::string_view data, unsigned pagina) {
    switch (pagina) {
        case 437:
            return decodificar_taula(data, taules_codi::CP437);
        case 850:
            return decodificar_taula(data, taules_codi::CP850);
        case 1252:
            return decodificar_taula(data, taules_codi::CP1252);
        case 65001: {
            bool no_ascii = false;
            if (!es_utf8_valid(data, no_ascii)) return std::nullopt;
            return qs(data);
        }
        default: {
            const auto text = plataforma::Codificacio::actual().decodificar(data, pagina);
            if (!text) return std::nullopt;
            return qs(*text);
        }
    }
}

QString _decode_windows_console_bytes(std::string_view data) {
    if (data.empty()) return {};
    const auto zeros = static_cast<size_t>(std::count(data.begin(), data.end(), '\0'));
    const bool bom = data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
                     static_cast<unsigned char>(data[1]) == 0xFE;
    if (bom || zeros > std::max<size_t>(4, data.size() / 8)) {
        const size_t unitats = data.size() / 2;
        std::u16string text(unitats, u'\0');
        for (size_t i = 0; i < unitats; ++i) {
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                            (static_cast<unsigned char>(data[2 * i + 1]) << 8));
        }
        QString resultat = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        // Lone surrogates and an odd final byte become U+FFFD.
        resultat = QString::fromUtf8(resultat.toUtf8());
        if (data.size() % 2 != 0) resultat += QChar(QChar::ReplacementCharacter);
        qsizetype inici = 0;
        while (inici < resultat.size() && resultat[inici] == QChar(0xFEFF)) ++inici;
        return resultat.mid(inici);
    }

    bool no_ascii = false;
    const bool utf8 = es_utf8_valid(data, no_ascii);
    // A tool that prints UTF-8 is read as UTF-8 before any code page could mangle it.
    if (utf8) return qs(data);

    const auto& codificacio = plataforma::Codificacio::actual();
    const bool windows = plataforma::Entorn::actual().es_windows();
    std::vector<unsigned> pagines;
    if (windows && codificacio.pagina_oem() > 0) pagines.push_back(codificacio.pagina_oem());
    pagines.push_back(windows && codificacio.pagina_ansi() > 0 ? codificacio.pagina_ansi() : 65001);
    for (unsigned p : {65001u, 850u, 437u, 1252u}) pagines.push_back(p);
    std::vector<unsigned> provades;
    for (unsigned pagina : pagines) {
        if (std::find(provades.begin(), provades.end(), pagina) != provades.end()) continue;
        provades.push_back(pagina);
        if (auto text = decodificar_pagina_codi(data, pagina)) return *text;
    }
    return qs(data);
}

RespostaPowerShell _ps_json_readonly(const QString& script, double timeout, const EntornFill& entorn) {
    return executar_powershell_json(script, timeout, regles_ps_compartides(timeout), entorn);
}

RespostaPowerShell _ps_objecte_readonly(const QString& script, double timeout, const EntornFill& entorn) {
    return executar_powershell_json(script, timeout, sempre_objecte(regles_ps_compartides(timeout)), entorn);
}

QString sortida_i_errors(const ResultatFill& fill) {
    QStringList parts;
    for (const QString* flux : {&fill.sortida, &fill.errors}) {
        const QString text = flux->trimmed();
        if (!text.isEmpty()) parts << text;
    }
    return parts.join(u'\n');
}

RespostaConsola executar_consulta_consola(const QStringList& args, double timeout, const QString& temps_esgotat,
                                          const QString& codi_sense_text) {
    RespostaConsola resposta;
    try {
        OrdreFill ordre;
        ordre.args = args;
        ordre.timeout = timeout;
        const ResultatFill r = executar_fill(ordre);
        if (auto error = error_no_acabat(r, temps_esgotat.isEmpty() ? QStringLiteral("La consulta ha superat %1 segons.")
                                                                             .arg(numero_curt(timeout))
                                                                     : temps_esgotat)) {
            resposta.error = std::move(error);
            return resposta;
        }
        resposta.codi = r.codi;
        const QString unit = sortida_i_errors(r);
        if (r.codi != 0 && unit.isEmpty()) {
            resposta.error = (codi_sense_text.isEmpty() ? QStringLiteral("La consulta ha retornat el codi %1.")
                                                        : codi_sense_text)
                                 .arg(r.codi);
            return resposta;
        }
        resposta.text = unit;
    } catch (const std::exception& e) {
        resposta.text.clear();
        resposta.error = qs(e.what());
    }
    return resposta;
}

RespostaText _executar_text_readonly(const QStringList& args, double timeout) {
    RespostaConsola r = executar_consulta_consola(args, timeout);
    return {std::move(r.text), std::move(r.error)};
}

}  // namespace vardel
