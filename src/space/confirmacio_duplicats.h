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

enum class EstatComprovacio { Clau, Remot, Error, Interromput };

// What one check left for a candidate: with `Clau`, the first check's key or the whole
// content's hash.
struct ComprovacioCandidat {
    EstatComprovacio estat = EstatComprovacio::Error;
    QString clau;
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
    // Optional, in place of `completa` one candidate at a time: the whole check of a subgroup
    // (the survivors sharing size and first key, in candidate order), one answer per member in
    // that order, with the question to ask between blocks. A throw counts as `Error` for all.
    std::function<std::vector<ComprovacioCandidat>(const std::vector<std::size_t>&, const std::function<bool()>&)>
        completa_subgrup;
    // On the caller's thread, in the order above; false ends the confirmation at once.
    // `sobreviu`: a whole hash of this candidate follows.
    std::function<bool(std::size_t, const ComprovacioCandidat&, bool sobreviu)> en_primera;
    std::function<bool(std::size_t, const ComprovacioCandidat&)> en_completa;
};

// What confirming a sub-group by comparison asks of its engine, by candidate index; every
// hook runs on the worker that confirms the sub-group.
struct ComparacioSubgrup {
    // The path to read.
    std::function<QString(std::size_t)> ruta;
    // Before a file is read: no value when it may be read, else its answer (remote, error).
    std::function<std::optional<ComprovacioCandidat>(std::size_t)> abans;
    // After it was read whole: false when it changed meanwhile (then an error). Empty: never.
    std::function<bool(std::size_t)> despres;
    // Its whole check on its own, for a file that turned out to differ from the first.
    std::function<ComprovacioCandidat(std::size_t)> sola;
};

// A sub-group's answers (see `completa_subgrup`) with one file hashed: its first readable file
// is read whole and hashed, the others read beside it and given its hash when their bytes
// are the same; a file that differs gets `sola`, and a first file that fails or changes
// proves nothing, so the others start again with another first.
std::vector<ComprovacioCandidat> confirmar_per_comparacio(const std::vector<std::size_t>& membres,
                                                          const std::function<bool()>& aturat,
                                                          const ComparacioSubgrup& c);

// The worker count `fils` stands for.
int fils_confirmacio(int fils);

// Runs both checks over `candidats` and hands every answer over; false when a callback ended
// it. No worker outlives the call.
bool confirmar_duplicats(const std::vector<CandidatDuplicat>& candidats, const ConfirmacioDuplicats& c);

}  // namespace vardel
