#include "plataforma/hibernacio.h"

#include <cstdlib>

#include "plataforma/entorn.h"
#include "plataforma/registre.h"
#include "plataforma/unitats.h"

namespace vardel::plataforma {

namespace {

constexpr std::uint32_t ATRIBUT_CARPETA = 0x10;

// A value read as a whole number: a DWORD or QWORD, or a text holding one. Anything else,
// like a missing value, tells nothing.
std::optional<bool> valor_enter(const Registre& registre, const char* clau, const char* nom) {
    const ResultatRegistre<ValorRegistre> r = registre.llegir_valor(ArrelRegistre::LocalMachine, clau, nom);
    if (!r.valor) return std::nullopt;
    if (r.valor->numero) return *r.valor->numero != 0;
    const std::string& text = r.valor->text;
    if (text.empty()) return std::nullopt;
    char* fi = nullptr;
    const long long n = std::strtoll(text.c_str(), &fi, 10);
    if (fi == text.c_str() || *fi != '\0') return std::nullopt;
    return n != 0;
}

}  // namespace

std::string unitat_de_system_root(const std::optional<std::string>& system_root) {
    const std::string arrel = system_root.value_or("C:\\Windows");
    const auto lletra = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (arrel.size() >= 2 && lletra(arrel[0]) && arrel[1] == ':') return arrel.substr(0, 2);
    return "C:";
}

EstatHibernacio llegir_estat_hibernacio() {
    EstatHibernacio e;
    const Entorn& entorn = Entorn::actual();
    if (!entorn.es_windows()) return e;

    const std::string fitxer = unitat_de_system_root(entorn.variable("SystemRoot")) + "\\hiberfil.sys";
    const std::optional<std::uint32_t> atributs = Unitats::actual().atributs(fitxer);
    e.fitxer_hibernacio = atributs.has_value() && (*atributs & ATRIBUT_CARPETA) == 0;

    const Registre& registre = Registre::actual();
    if (!registre.no_disponible().empty()) return e;
    e.hibernacio = valor_enter(registre, CLAU_POWER, "HibernateEnabled");
    if (!e.hibernacio) e.hibernacio = valor_enter(registre, CLAU_POWER, "HibernateEnabledDefault");
    e.inici_rapid = valor_enter(registre, CLAU_POWER_SESSIO, "HiberbootEnabled");
    if (!e.hibernacio && *e.fitxer_hibernacio) e.hibernacio = true;
    return e;
}

}  // namespace vardel::plataforma
