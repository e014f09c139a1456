#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vardel {

inline constexpr std::size_t MIDA_BLOC_SHA256 = 4u * 1024u * 1024u;

// The lower-case hexadecimal SHA-256 of a whole file, read in blocks of `chunk_size` bytes.
// Both flags (either may be null) are tested before every block, the read that meets the end
// of the file included; no value when one of them is found set, even for an empty file.
// A file that cannot be opened or read throws std::runtime_error with the system's text
// (UTF-8). Blocking; any thread.
std::optional<QString> sha256_fitxer(const QString& path, const std::atomic<bool>* stop_event = nullptr,
                                     const std::atomic<bool>* cancel_event = nullptr,
                                     std::size_t chunk_size = MIDA_BLOC_SHA256);
// The same with one question asked before every block (a worker's stop token): true ends it
// with no value. An empty function never stops.
std::optional<QString> sha256_fitxer(const QString& path, const std::function<bool()>& aturat,
                                     std::size_t chunk_size = MIDA_BLOC_SHA256);

// What `sha256_i_comparar` learnt of one file of its list.
enum class EstatComparacio {
    Igual,         // the first file: read whole; any other: the same bytes as the first
    Diferent,      // another length or other bytes than the first
    Error,         // could not be opened or read (with `error`)
    SenseComparar, // the first file failed, so nothing was compared with it
    Interromput,   // stopped before the end
};

struct ComparacioFitxer {
    EstatComparacio estat = EstatComparacio::SenseComparar;
    std::string error;  // UTF-8, the system's text
};

struct ResultatComparacio {
    std::optional<QString> sha256;  // of the first file, when `amb_hash` and it was read whole
    std::vector<ComparacioFitxer> fitxers;  // one per path, in order
};

// Reads the first file whole (and its SHA-256 when `amb_hash`) and every other side by side
// with it, dropping each at its first difference: every file read once, and only the first
// one hashed, since files of the same bytes share their hash. `aturat` is asked before every
// block. All the files are open at once: the caller bounds how many. Blocking; any thread.
ResultatComparacio sha256_i_comparar(const std::vector<QString>& rutes, const std::function<bool()>& aturat,
                                     bool amb_hash = true);

}  // namespace vardel
