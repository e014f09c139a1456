#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Confirming duplicate candidates, shared by the engines that look for identical files.
// Candidates already share their size; a cheap first check of each gives a key, and only the
// files whose (size, key) another file shares are hashed whole. Both checks run on several
// threads; their answers come back on the caller's thread in a fixed order, so counters,
// events and groups follow the candidates' order and never the threads'. QtCore only.
namespace vardel {

struct CandidatDuplicat {
    std::string ruta;  // UTF-8, native separators
    long long mida = 0;
};

// `Unic`: read and found to be a copy of no other candidate, so it has no hash (a whole check
// that the engine counts as one that gave a hash).
enum class EstatComprovacio { Clau, Unic, Remot, Error, Interromput };

// What one check left for a candidate: with `Clau`, the first check's key or the whole
// content's hash.
struct ComprovacioCandidat {
    EstatComprovacio estat = EstatComprovacio::Error;
    QString clau;
};

// What confirming a subgroup by comparison asks of its engine, by candidate index, on the
// worker that confirms it. The subgroup's first readable file is read and hashed, the others
// read beside it and given its hash when their bytes are the same (files of the same bytes
// share their hash). Files that first differ from it at one byte are compared among themselves
// the same way from that byte on, their hash going on from the first's (so what they read twice
// is at most the rest of one comparing block); a file that leaves alone, or a first that every
// other left, is `Unic` and read no further. A first file that fails
// or changes proves nothing, so the others start again with another first. `despres` is asked
// of every file the comparison settles.
struct ComparacioSubgrup {
    // The path to read.
    std::function<QString(std::size_t)> ruta;
    // Before a file is read: no value when it may be read, else its answer (remote, error).
    std::function<std::optional<ComprovacioCandidat>(std::size_t)> abans;
    // After it was read whole: false when it changed meanwhile (then an error). Empty: never.
    std::function<bool(std::size_t)> despres;
};

enum class OrdreConfirmacio {
    // One candidate after another; a survivor's whole hash right after its first check.
    Candidats,
    // Every first check in candidate order, then the survivors grouped by (size, key), the
    // groups in the order their first file came, each group's files in candidate order.
    Subgrups,
};

struct ConfirmacioDuplicats {
    OrdreConfirmacio ordre = OrdreConfirmacio::Candidats;
    // 0: the first checks on as many threads as a walk has, the whole hashes on one per
    // processor, at most 8.
    int fils = 0;
    // Asked on the workers before each check; a raised stop turns what is left `Interromput`.
    // Must be safe to call from several threads.
    std::function<bool()> aturat;
    // The two checks, on the workers, by candidate index. A throw counts as `Error`.
    std::function<ComprovacioCandidat(std::size_t)> primera;
    std::function<ComprovacioCandidat(std::size_t)> completa;
    // Optional: each subgroup (the survivors sharing size and first key) confirmed at once,
    // with one file hashed: see `ComparacioSubgrup`. `completa` still checks the only readable
    // file of a subgroup, and one left beside copies proved before its first failed.
    std::optional<ComparacioSubgrup> comparacio;
    // On the caller's thread, in the order above; false ends the confirmation at once.
    // `sobreviu`: a whole hash of this candidate follows.
    std::function<bool(std::size_t, const ComprovacioCandidat&, bool sobreviu)> en_primera;
    std::function<bool(std::size_t, const ComprovacioCandidat&)> en_completa;
};

// The worker count `fils` stands for.
int fils_confirmacio(int fils);

// Runs both checks over `candidats` and hands every answer over; false when a callback ended
// it. No worker outlives the call.
bool confirmar_duplicats(const std::vector<CandidatDuplicat>& candidats, const ConfirmacioDuplicats& c);

}  // namespace vardel
