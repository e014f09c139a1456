#include <windows.h>

#include <algorithm>
#include <string>

#include "plataforma/registre.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

ErrorRegistre error_de(LSTATUS codi, bool obrint) {
    ErrorRegistre e;
    e.codi = static_cast<std::uint32_t>(codi);
    e.text = win::text_error(static_cast<DWORD>(codi));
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

    LSTATUS obrir(ArrelRegistre arrel, const std::string& ruta, VistaRegistre vista = VistaRegistre::Bits64) {
        const std::wstring w = win::a_utf16(ruta);
        REGSAM acces = KEY_READ;
        if (vista == VistaRegistre::Bits64) acces |= KEY_WOW64_64KEY;
        if (vista == VistaRegistre::Bits32) acces |= KEY_WOW64_32KEY;
        return RegOpenKeyExW(clau_arrel(arrel), w.c_str(), 0, acces, &clau_);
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
    const std::wstring wnom = win::a_utf16(nom);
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
    return subclaus_vista(arrel, ruta, VistaRegistre::Bits64);
}

bool Registre::vistes_separades() const {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
        case PROCESSOR_ARCHITECTURE_ARM64:
        case PROCESSOR_ARCHITECTURE_IA64:
            return true;
        default:
            return false;
    }
}

ResultatRegistre<std::vector<std::string>> Registre::subclaus_vista(ArrelRegistre arrel, const std::string& ruta,
                                                                    VistaRegistre vista) const {
    ClauOberta clau;
    const LSTATUS s = clau.obrir(arrel, ruta, vista);
    if (s != ERROR_SUCCESS) return {std::nullopt, error_de(s, true)};
    std::vector<std::string> noms;
    // Key names are at most 255 characters.
    wchar_t nom[256];
    for (DWORD i = 0;; ++i) {
        DWORD mida = 256;
        const LSTATUS r = RegEnumKeyExW(clau.get(), i, nom, &mida, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) return {std::nullopt, error_de(r, false)};
        noms.push_back(win::a_utf8(std::wstring_view(nom, mida)));
    }
    return {std::move(noms), std::nullopt};
}

ResultatRegistre<std::vector<ValorAmbNom>> Registre::valors_clau(ArrelRegistre arrel, const std::string& ruta,
                                                                VistaRegistre vista) const {
    ClauOberta clau;
    const LSTATUS s = clau.obrir(arrel, ruta, vista);
    if (s != ERROR_SUCCESS) return {std::nullopt, error_de(s, true)};
    std::vector<ValorAmbNom> valors;
    // Value names are at most 16383 characters.
    std::vector<wchar_t> nom(16384);
    std::vector<std::uint8_t> dades(1024);
    for (DWORD i = 0;;) {
        DWORD mida_nom = static_cast<DWORD>(nom.size());
        DWORD mida = static_cast<DWORD>(dades.size());
        DWORD tipus = 0;
        const LSTATUS r = RegEnumValueW(clau.get(), i, nom.data(), &mida_nom, nullptr, &tipus, dades.data(), &mida);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r == ERROR_MORE_DATA) {
            // The same index again with room for the value (it may grow in between).
            if (dades.size() >= (std::size_t{1} << 26)) return {std::nullopt, error_de(r, false)};
            dades.resize(std::max<std::size_t>(dades.size() * 2, static_cast<std::size_t>(mida) + 16));
            continue;
        }
        if (r != ERROR_SUCCESS) return {std::nullopt, error_de(r, false)};
        valors.push_back({win::a_utf8(std::wstring_view(nom.data(), mida_nom)),
                          interpretar_valor_registre(tipus, std::vector<std::uint8_t>(dades.begin(), dades.begin() + mida))});
        ++i;
    }
    return {std::move(valors), std::nullopt};
}

}  // namespace vardel::plataforma
