#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vardel {

// UTF-8 std::string (plataforma's currency) to and from QString.
inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string u8(const QString& text) {
    return text.toStdString();
}

}  // namespace vardel
