#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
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
// The same of what `llegir` gives (up to n bytes into its buffer, 0 at the end, -1 on
// failure, which throws): a file already open, such as the one a move holds.
std::optional<QString> sha256_lectura(const std::function<long long(char*, std::size_t)>& llegir,
                                      const std::function<bool()>& aturat = {},
                                      std::size_t chunk_size = MIDA_BLOC_SHA256);

// The SHA-256 state after the first bytes of a file, to go on from (see `sha256_i_comparar`).
struct PrefixSha256;

// What `sha256_i_comparar` learnt of one file of its list.
enum class EstatComparacio {
    Igual,          // the first file: read whole; any other: the same bytes as the first
    Unic,           // the first file: every other differed or failed before its end, so it was
                    // read no further (and has no hash)
    Diferent,       // another length or other bytes than the first, from `des_de` on
    Error,          // could not be opened or read (with `error`)
    SenseComparar,  // the first file failed, so nothing was compared with it
    Interromput,    // stopped before the end
};

struct ComparacioFitxer {
    EstatComparacio estat = EstatComparacio::SenseComparar;
    std::string error;  // UTF-8, the system's text
    // `Diferent`: its first byte that is not the first file's. Files that leave the first at
    // one byte may still be the same as each other: `prefix` (when hashing) is the first's
    // SHA-256 state there, to compare them from that point.
    long long des_de = 0;
    std::shared_ptr<const PrefixSha256> prefix;
};

struct ResultatComparacio {
    std::optional<QString> sha256;          // of the first file, when `amb_hash` and it was read whole
    std::vector<ComparacioFitxer> fitxers;  // one per path, in order
};

// Memory a comparison keeps the first file's latest bytes in (up to `MIDA_RETARD_SHA256`), so
// that they are hashed only once the file is known to have a copy: the hash stays that much
// behind the reading, so a first file that every other leaves within its first that many
// bytes (any file no larger) was never hashed at all. Kept by the caller
// between comparisons, one per thread, and freed with it.
inline constexpr std::size_t MIDA_RETARD_SHA256 = 16u * 1024u * 1024u;
struct MemoriaComparacio {
    // Left uninitialised, in large pages where the system gives them: a fault per small page
    // of it would cost more than hashing what it spares.
    std::unique_ptr<char[]> reserva;
    char* bytes = nullptr;
};

// Reads the first file (and its SHA-256 when `amb_hash`) and every other side by side with
// it, dropping each at its first difference, and the first too once no other is left: every
// file read at most once, and only the first one hashed, since files of the same bytes share
// their hash. With `des_de`, the files' bytes before its length are known to be the ones it
// hashed: each file is read from there on and the hash (still of the whole file) goes on
// from it. `aturat` is asked before every block. All the files are open at once: the caller
// bounds how many. With `memoria` the hash runs behind the reading (see `MemoriaComparacio`),
// and a file that differs is given a `prefix` only where another left at the same byte;
// without it, every one that differs has one. Blocking; any thread.
ResultatComparacio sha256_i_comparar(const std::vector<QString>& rutes, const std::function<bool()>& aturat,
                                     bool amb_hash = true,
                                     const std::shared_ptr<const PrefixSha256>& des_de = {},
                                     MemoriaComparacio* memoria = nullptr);

}  // namespace vardel
