#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/substitucio.h"

namespace vardel::plataforma {

enum class ArrelRegistre { LocalMachine, CurrentUser, ClassesRoot, Users };

// Registry value types (winnt.h numbers).
inline constexpr std::uint32_t REG_TIPUS_SZ = 1;
inline constexpr std::uint32_t REG_TIPUS_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_TIPUS_BINARY = 3;
inline constexpr std::uint32_t REG_TIPUS_DWORD = 4;
inline constexpr std::uint32_t REG_TIPUS_DWORD_BIG_ENDIAN = 5;
inline constexpr std::uint32_t REG_TIPUS_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_TIPUS_QWORD = 11;

// A failure: the system's code (2 for a missing key or value, 5 for access denied) and its
// text. `obrint_clau` tells a key that could not be opened from a value that could not be
// read inside an open key.
struct ErrorRegistre {
    std::uint32_t codi = 0;
    std::string text;
    bool obrint_clau = false;

    bool no_existeix() const { return codi == 2 || codi == 3; }
};

template <class T>
struct ResultatRegistre {
    std::optional<T> valor;
    std::optional<ErrorRegistre> error;
};

struct ValorRegistre {
    std::uint32_t tipus = 0;
    std::vector<std::uint8_t> dades;      // the bytes as stored
    std::string text;                     // REG_SZ / REG_EXPAND_SZ (not expanded), UTF-8
    std::vector<std::string> textos;      // REG_MULTI_SZ, empty strings kept, in order
    std::optional<std::uint64_t> numero;  // REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_QWORD
};

// Which view of the registry a key is opened in: the 64-bit one, the 32-bit one (the
// Wow6432Node keys of a 64-bit Windows) or the process's own.
enum class VistaRegistre { Bits64, Bits32, Propia };

struct ValorAmbNom {
    std::string nom;  // UTF-8; empty for the key's default value
    ValorRegistre valor;
};

// Decodes a value's bytes by its type. Strings lose one final NUL (stored or not);
// a REG_MULTI_SZ keeps the empty strings between its terminators.
ValorRegistre interpretar_valor_registre(std::uint32_t tipus, std::vector<std::uint8_t> dades);

// The registry, read only: every key opens with KEY_READ in the 64-bit view
// (KEY_WOW64_64KEY), so a 32-bit build sees what a 64-bit one does. Any thread.
class Registre : public Facilitat<Registre> {
public:
    // Empty when the registry can be used; otherwise the reason (off Windows a fixed text).
    virtual std::string no_disponible() const;
    // true / false, or an error for any failure other than a missing key.
    virtual ResultatRegistre<bool> existeix_clau(ArrelRegistre arrel, const std::string& ruta) const;
    // A missing key or value is an error with no_existeix(); `nom` empty reads the default.
    virtual ResultatRegistre<ValorRegistre> llegir_valor(ArrelRegistre arrel, const std::string& ruta,
                                                         const std::string& nom) const;
    // The names of the direct subkeys, in the registry's order.
    virtual ResultatRegistre<std::vector<std::string>> subclaus(ArrelRegistre arrel,
                                                                const std::string& ruta) const;

    // True on a 64-bit Windows, where the two views are different keys; on a 32-bit one
    // both name the same key (and off Windows there is no registry).
    virtual bool vistes_separades() const;
    // As `subclaus`, in the view given.
    virtual ResultatRegistre<std::vector<std::string>> subclaus_vista(ArrelRegistre arrel, const std::string& ruta,
                                                                      VistaRegistre vista) const;
    // Every value of one key, in the registry's order, read with the key opened once.
    virtual ResultatRegistre<std::vector<ValorAmbNom>> valors_clau(ArrelRegistre arrel, const std::string& ruta,
                                                                  VistaRegistre vista) const;
};

inline constexpr const char* REGISTRE_NO_DISPONIBLE = "El registre de Windows no existeix en aquest sistema.";

}  // namespace vardel::plataforma
