#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>
#include <vector>

// How a reading made of several queries says which of them failed. The reader words each
// failure "<clau>: <motiu>" with the query's own key ("source: …"), which its record and its
// tests know it by; what the user reads names the parts in Catalan, and a reason several of
// them share comes once, after all of them:
//   "L'origen, l'estat, la configuració i els servidors de l'hora: No s'ha trobat w32tm.exe."
// QtCore only; any thread.
namespace vardel {

struct NomPartLectura {
    QString clau;  // "source"
    QString nom;   // "l'origen"
};

struct PartsLectura {
    std::vector<NomPartLectura> parts;
    QString complement;  // " de l'hora": after the last name of each group
};

// "<clau>: <motiu>": how a reader words the failure of one of its parts.
QString error_de_part(const QString& clau, const QString& motiu);

// "A", "A i B", "A, B i C".
QString llista_catalana(const QStringList& noms);

// The errors for the user, in their order: each reason once, the parts it stopped named before
// it in `parts`' words; an error of no known part kept as it is, once.
QStringList motius_per_parts(const QStringList& errors, const PartsLectura& parts);

// The same for a window that holds each part's failure apart: {"els processos", error}, …
struct MotiuDePart {
    QString nom;
    const std::optional<QString>& motiu;
};
QStringList motius_per_parts(std::initializer_list<MotiuDePart> parts);

}  // namespace vardel
