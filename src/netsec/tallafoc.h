#pragma once

#include <QString>
#include <vector>

#include "comu/executors.h"

// The rules Windows Firewall has loaded in its active policy store, read only. The reader
// may run on any thread and never throws for a failed read.
namespace vardel {

// Only the first rules Windows lists are read.
inline constexpr int LIMIT_REGLES_TALLAFOC = 2500;

struct ReglaTallafoc {
    QString name;
    QString group;
    bool enabled = false;
    QString direction;  // as Windows writes it: "Inbound", "Outbound"
    QString action;     // "Allow", "Block"
    QString profile;
    QString status;
    QString description;
    QString criterion;  // "BÉ" for an enabled "Allow" rule, else "INFORMATIU"
};

struct LecturaReglesTallafoc : LecturaAmbErrors {
    std::vector<ReglaTallafoc> rules;
    // Windows had more rules than the limit: every count is a lower bound.
    bool limit_reached = false;
};

extern const QString SCRIPT_REGLES_TALLAFOC;

bool _firewall_rule_enabled(const QString& value);
// "Inbound" "Entrada", "Outbound" "Sortida"; other texts trimmed, empty "—". The action's
// text is comu's _format_firewall_action.
QString _firewall_direction_cat(const QString& value);

// A count over the rules read: the number, or "<n>+ (límit)" when the limit cut the reading.
QString text_recompte_regles(long long n, const LecturaReglesTallafoc& lectura);

LecturaReglesTallafoc llegir_regles_tallafoc_windows();

}  // namespace vardel
