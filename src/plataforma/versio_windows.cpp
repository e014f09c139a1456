/*
 * Reads the Windows name, edition, version and build from one registry key and corrects the name
 * by build number. llegir_versio_windows trims each text value it knows, then hands name and build
 * to nom_windows_per_build once the whole key is read, because the values may come in any order.
 * Nothing is kept between calls.
 */
#include "plataforma/versio_windows.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "plataforma/registre.h"

namespace vardel::plataforma {

namespace {

std::string net(const std::string& text) {
    const auto blanc = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto inici = std::find_if_not(text.begin(), text.end(), blanc);
    const auto fi = std::find_if_not(text.rbegin(), text.rend(), blanc).base();
    // For a blank text inici reaches the end and fi the beginning, so the test gives an empty
    // string instead of a reversed range.
    return inici < fi ? std::string(inici, fi) : std::string();
}

long long numero_build(const std::string& build) {
    const std::string t = net(build);
    long long n = 0;
    const auto [fi, error] = std::from_chars(t.data(), t.data() + t.size(), n);
    // The whole text must be digits: "22621" gives 22621, while "22621a" or a number too large
    // gives 0.
    if (error != std::errc() || fi != t.data() + t.size()) return 0;
    return n;
}

}  // namespace

std::string nom_windows_per_build(const std::string& nom, const std::string& build) {
    std::string resultat = net(nom);
    if (resultat.empty()) resultat = "Windows";
    if (numero_build(build) < 22000) return resultat;
    static const std::string windows10 = "windows 10";
    if (resultat.size() < windows10.size()) return resultat;
    for (std::size_t i = 0; i < windows10.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(resultat[i])) != windows10[i]) return resultat;
    }
    // Only the beginning is replaced: "Windows 10 Pro" becomes "Windows 11 Pro".
    return "Windows 11" + resultat.substr(windows10.size());
}

VersioWindows llegir_versio_windows() {
    VersioWindows v;
    const Registre& registre = Registre::actual();
    if (!registre.no_disponible().empty()) return v;
    const auto valors = registre.valors_clau(ArrelRegistre::LocalMachine, CLAU_VERSIO_WINDOWS, VistaRegistre::Bits64);
    if (!valors.valor) return v;
    std::string nom;
    for (const ValorAmbNom& valor : *valors.valor) {
        if (valor.valor.tipus != REG_TIPUS_SZ && valor.valor.tipus != REG_TIPUS_EXPAND_SZ) continue;
        std::string* desti = nullptr;
        if (valor.nom == "ProductName") desti = &nom;
        else if (valor.nom == "EditionID") desti = &v.edition;
        else if (valor.nom == "DisplayVersion") desti = &v.display_version;
        else if (valor.nom == "CurrentBuildNumber") desti = &v.build;
        if (desti != nullptr) *desti = net(valor.valor.text);
    }
    v.registry_product_name = nom.empty() ? "Windows" : nom;
    v.product_name = nom_windows_per_build(nom, v.build);
    return v;
}

}  // namespace vardel::plataforma
