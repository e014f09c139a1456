#pragma once

#include <QString>
#include <vector>

#include "comu/executors.h"

// What Windows shares on the local network, read only: the reader, its print-share test and
// its criterion. The reader may run on any thread and never throws for a failed read.
namespace vardel {

// One share, keys as Windows' fields.
struct ComparticioWindows {
    QString name;
    QString path;
    QString description;
    // An administrative or internal share: its special flag, the administrative bit of its
    // type, or a name Windows keeps for its own (ADMIN$, IPC$, print$, a drive letter and $).
    // Any other name ending in "$" is a user's hidden share.
    bool special = false;
    // The name ends with "$": Windows does not list it to the network; anyone may name a
    // share so.
    bool hidden = false;
    long long current_users = 0;
    QString type;
    QString criterion;  // "SISTEMA", "IMPRESSIÓ", "VIGILAR" or "BÉ"
};

struct LecturaComparticions : LecturaAmbErrors {
    std::vector<ComparticioWindows> shares;
};

extern const QString SCRIPT_COMPARTICIONS;

bool _comparticio_es_impressio(const ComparticioWindows& item);
// Tests whether a non-empty path still exists (a file-system call: a worker's job).
QString _criteri_comparticio_vardel(const ComparticioWindows& item);
LecturaComparticions llegir_comparticions_windows();

}  // namespace vardel
