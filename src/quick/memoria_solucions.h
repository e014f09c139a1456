#pragma once

#include <QString>
#include <cstdint>

#include "comu/json.h"

// Which quick solutions worked, per problem: a small JSON file in the data folder. Nothing
// else in the program reads or writes it. Any thread: the quick-solutions window reads its
// line and records a confirmation each on a worker.
namespace vardel {

inline constexpr const char* NOM_FITXER_MEMORIA_SOLUCIONS = "vardel_solucions_memoria.json";
// Far above any real memory (39 problems); a bigger file is not ours.
inline constexpr std::uint64_t MIDA_MAXIMA_MEMORIA_SOLUCIONS = std::uint64_t{1} << 20;

struct CarregaMemoriaSolucions {
    // Problem id to record (`titol`, `vegades`, `ultima_vegada` and whatever else it held),
    // in the file's order; an empty object when there is no usable file.
    ordered_json dades = ordered_json::object();
    // A file was there but could not be used: what happened, for the user.
    QString avis;
    // The file could not be used nor moved aside: no save may replace it.
    bool bloquejada = false;
};

// The memory file in the data folder. First copies, once, an older file found beside the
// program while the data folder has none (a failure there is ignored).
QString _fitxer_memoria_solucions_vardel();

// The whole memory, read for a change (on a worker: a file another program holds for a moment
// is asked again). A file that does not parse, is not an object or is too big is moved
// aside as `.bad` (never overwritten) and said in `avis`. One that cannot be read (no read
// right, held, a folder or a device in its place) stays as it is, reads as an empty memory
// and blocks every save; `avis` says why.
CarregaMemoriaSolucions _carregar_memoria_solucions_vardel();

// Writes the whole memory through the atomic writer: a failure leaves the previous file
// whole, and a memory above MIDA_MAXIMA_MEMORIA_SOLUCIONS, which no read would take, is not
// written. False on any failure, its text in `error` when given.
bool _guardar_memoria_solucions_vardel(const ordered_json& data, QString* error = nullptr);

// Records that the solution of `issue_id` worked (count plus one, title, local time) and
// saves; only that record's three fields change. Read, changed and saved in the store's turn
// (`TornMagatzem`), so that what another running copy confirmed meanwhile is kept. `avis` gets
// what the user must be told (a file set aside, the save's failure, the turn refused).
bool _marcar_solucio_funcionada_vardel(const QString& issue_id, const QString& titol,
                                       QString* avis = nullptr);

// The memory line of the quick-solutions window; `avis` as above. Never waits for the store's
// turn: while another holds it the file is read as it is, and a damaged one is set aside by a
// later read or confirmation. A file held by another program is asked again for a moment
// (`llegir_magatzem_per_canviar`): for a worker. One that could not be read gives
// TEXT_MEMORIA_NO_LLEGIDA, never the line of a solution that has not worked.
QString _text_memoria_solucio_vardel(const QString& issue_id, QString* avis = nullptr);
inline const QString TEXT_MEMORIA_NO_LLEGIDA =
    QStringLiteral("Memòria: ara no s'ha pogut llegir; no se sap si aquesta solució ja ha funcionat.");

}  // namespace vardel
