#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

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

}  // namespace vardel
