#include <windows.h>

#include <string>

#include "plataforma/registre.h"

namespace vardel::plataforma {

namespace {

std::wstring amplia(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring resultat(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), resultat.data(), n);
    return resultat;
}

std::string estreny(const wchar_t* text, std::size_t mida) {
    if (mida == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(mida), nullptr, 0, nullptr, nullptr);
    std::string resultat(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(mida), resultat.data(), n, nullptr, nullptr);
    return resultat;
}

std::string text_error(LSTATUS codi) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(codi), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer != nullptr) text = estreny(buffer, n);
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) text = "Error del registre";
    return text + " (codi " + std::to_string(codi) + ")";
}

ErrorRegistre error_de(LSTATUS codi, bool obrint) {
    ErrorRegistre e;
    e.codi = static_cast<std::uint32_t>(codi);
    e.text = text_error(codi);
    e.obrint_clau = obrint;
    return e;
}

HKEY clau_arrel(ArrelRegistre arrel) {
    switch (arrel) {
        case ArrelRegistre::LocalMachine:
            return HKEY_LOCAL_MACHINE;
        case ArrelRegistre::CurrentUser:
            return HKEY_CURRENT_USER;
        case ArrelRegistre::ClassesRoot:
            return HKEY_CLASSES_ROOT;
        case ArrelRegistre::Users:
            return HKEY_USERS;
    }
    return HKEY_LOCAL_MACHINE;
}

// An open key, closed when it goes out of scope.
class ClauOberta {
public:
    ClauOberta() = default;
    ~ClauOberta() {
        if (clau_ != nullptr) RegCloseKey(clau_);
    }
    ClauOberta(const ClauOberta&) = delete;
    ClauOberta& operator=(const ClauOberta&) = delete;

    LSTATUS obrir(ArrelRegistre arrel, const std::string& ruta) {
        const std::wstring w = amplia(ruta);
        return RegOpenKeyExW(clau_arrel(arrel), w.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &clau_);
    }
    HKEY get() const { return clau_; }

private:
    HKEY clau_ = nullptr;
};

}  // namespace

std::string Registre::no_disponible() const {
    return {};
}

ResultatRegistre<bool> Registre::existeix_clau(ArrelRegistre arrel, const std::string& ruta) const {
    ClauOberta clau;
    const LSTATUS s = clau.obrir(arrel, ruta);
    if (s == ERROR_SUCCESS) return {true, std::nullopt};
    if (s == ERROR_FILE_NOT_FOUND || s == ERROR_PATH_NOT_FOUND) return {false, std::nullopt};
    return {std::nullopt, error_de(s, true)};
}

ResultatRegistre<ValorRegistre> Registre::llegir_valor(ArrelRegistre arrel, const std::string& ruta,
                                                       const std::string& nom) const {
    ClauOberta clau;
    const LSTATUS s = clau.obrir(arrel, ruta);
    if (s != ERROR_SUCCESS) return {std::nullopt, error_de(s, true)};
    const std::wstring wnom = amplia(nom);
    // The value may grow between the size query and the read; try again a few times.
    std::vector<std::uint8_t> dades(256);
    for (int intent = 0; intent < 8; ++intent) {
        DWORD tipus = 0;
        DWORD mida = static_cast<DWORD>(dades.size());
        const LSTATUS r = RegQueryValueExW(clau.get(), wnom.c_str(), nullptr, &tipus, dades.data(), &mida);
        if (r == ERROR_MORE_DATA) {
            dades.resize(static_cast<std::size_t>(mida) + 16);
            continue;
        }
        if (r != ERROR_SUCCESS) return {std::nullopt, error_de(r, false)};
        dades.resize(mida);
        return {interpretar_valor_registre(tipus, std::move(dades)), std::nullopt};
    }
    return {std::nullopt, error_de(ERROR_MORE_DATA, false)};
}

ResultatRegistre<std::vector<std::string>> Registre::subclaus(ArrelRegistre arrel,
                                                              const std::string& ruta) const {
    ClauOberta clau;
    const LSTATUS s = clau.obrir(arrel, ruta);
    if (s != ERROR_SUCCESS) return {std::nullopt, error_de(s, true)};
    std::vector<std::string> noms;
    // Key names are at most 255 characters.
    wchar_t nom[256];
    for (DWORD i = 0;; ++i) {
        DWORD mida = 256;
        const LSTATUS r = RegEnumKeyExW(clau.get(), i, nom, &mida, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) return {std::nullopt, error_de(r, false)};
        noms.push_back(estreny(nom, mida));
    }
    return {std::move(noms), std::nullopt};
}

}  // namespace vardel::plataforma
