#pragma once

// Internal to the Win32 forms: UTF-8 at the interface, UTF-16 for the W functions.

#include <windows.h>

#include <climits>
#include <memory>
#include <string>
#include <string_view>

namespace vardel::plataforma::win {

// Invalid UTF-8 becomes U+FFFD; the interface only carries valid UTF-8 text.
inline std::wstring a_utf16(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int mida = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), mida, nullptr, 0);
    if (n <= 0) return {};
    std::wstring resultat(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), mida, resultat.data(), n);
    return resultat;
}

// A lone surrogate (possible in Windows names) becomes U+FFFD.
inline std::string a_utf8(std::wstring_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int mida = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), mida, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string resultat(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), mida, resultat.data(), n, nullptr, nullptr);
    return resultat;
}

// Frees what the system allocated with LocalAlloc for us.
struct AlliberarLocal {
    void operator()(void* p) const {
        if (p != nullptr) LocalFree(p);
    }
};

// The system's own text for a Win32 error code, in the user's language, without the
// trailing line break; "Error Windows <code>" when the system has none.
inline std::string text_error(DWORD codi) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        codi, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const std::unique_ptr<wchar_t, AlliberarLocal> propietari(text);
    std::wstring missatge;
    if (n > 0 && text != nullptr) missatge.assign(text, n);
    const auto final = missatge.find_last_not_of(L" \t\r\n");
    missatge.erase(final == std::wstring::npos ? 0 : final + 1);
    const auto inici = missatge.find_first_not_of(L" \t\r\n");
    missatge.erase(0, inici == std::wstring::npos ? missatge.size() : inici);
    if (missatge.empty()) return "Error Windows " + std::to_string(codi);
    return a_utf8(missatge);
}

// An absolute path whose every name is written out ("C:\a\b", "\\server\share\b"): no "."
// or ".." and no empty name, so that its "\\?\" form names what it names.
inline bool ruta_absoluta_neta(const std::wstring& text) {
    std::size_t inici = 0;
    const wchar_t unitat = static_cast<wchar_t>(text.empty() ? 0 : (text[0] | 0x20));
    if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\' && unitat >= L'a' && unitat <= L'z') {
        inici = 3;
    } else if (text.rfind(L"\\\\", 0) == 0) {
        inici = 2;
    } else {
        return false;
    }
    while (inici < text.size()) {
        std::size_t fi = text.find(L'\\', inici);
        if (fi == std::wstring::npos) fi = text.size();
        const std::wstring_view nom(text.data() + inici, fi - inici);
        if (nom.empty() || nom == L"." || nom == L"..") return false;
        inici = fi + 1;
    }
    return true;
}

// A path in the extended form that CreateFileW and friends accept beyond MAX_PATH:
// forward slashes become backslashes, a relative path is made absolute, "\\?\" paths and
// device paths ("\\.\") stay as they are, and a UNC path becomes "\\?\UNC\server\share".
// A name that ends in a dot or a blank keeps it: GetFullPathNameW would take it off and name
// another file ("a." is not "a").
inline std::wstring ruta_extesa(std::string_view ruta) {
    std::wstring text = a_utf16(ruta);
    for (wchar_t& c : text) {
        if (c == L'/') c = L'\\';
    }
    if (text.empty()) return text;
    if (text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0) return text;
    if ((text.back() == L'.' || text.back() == L' ') && ruta_absoluta_neta(text))
        return text.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + text.substr(2) : L"\\\\?\\" + text;
    std::wstring absoluta(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(text.c_str(), static_cast<DWORD>(absoluta.size()), absoluta.data(), nullptr);
        if (n == 0) return text;  // the open that follows reports the path's own error
        if (n < absoluta.size()) {
            absoluta.resize(n);
            break;
        }
        absoluta.assign(n, L'\0');
    }
    if (absoluta.rfind(L"\\\\?\\", 0) == 0 || absoluta.rfind(L"\\\\.\\", 0) == 0) return absoluta;
    if (absoluta.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + absoluta.substr(2);
    return L"\\\\?\\" + absoluta;
}

}  // namespace vardel::plataforma::win
