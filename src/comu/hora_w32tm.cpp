#include "comu/hora_w32tm.h"

#include <QLatin1StringView>
#include <QRegularExpression>

#include "comu/dades_espai_windows.h"

namespace vardel {

std::optional<int> indicador_salt_w32tm(const QString& status) {
    // A name (not beginning with a digit or a colon), a colon (also the full-width one of
    // East Asian Windows) and the number right before its bracket.
    static const QRegularExpression linia(
        QStringLiteral(R"(^\s*[^\s:\x{FF1A}\d][^:\x{FF1A}]*[:\x{FF1A}]\s*(\d{1,2})\()"));
    for (QStringView l : QStringView(status).split(u'\n')) {
        if (l.trimmed().isEmpty()) continue;
        const QRegularExpressionMatch m = linia.match(l.toString());
        if (!m.hasMatch()) return std::nullopt;
        return m.capturedView(1).toInt();
    }
    return std::nullopt;
}

bool marca_hora_no_sincronitzada_w32tm(const QString& text) {
    const QString normal = normalitzar_text_windows(text);
    for (const char* m : {"local cmos clock", "free-running system clock", "free running system clock",
                          "stratum: 0", "estrato: 0", "leap indicator: 3", "indicador de salto: 3",
                          "sin sincronizar", "unsynchronized", "unsynchronised"}) {
        if (normal.contains(QLatin1StringView(m))) return true;
    }
    return false;
}

std::optional<bool> hora_sincronitzada_w32tm(const QString& status) {
    if (marca_hora_no_sincronitzada_w32tm(status)) return false;
    const std::optional<int> salt = indicador_salt_w32tm(status);
    if (!salt) return std::nullopt;
    return *salt != 3;
}

}  // namespace vardel
