#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "core/instantanies_quadre.h"

// The main window's eight quick status cards: what each shows and at which level.
namespace vardel {

// The card levels; INFO is shown as INCOMPLET.
enum class NivellEstat { OK, VIGILAR, ATENCIO, INFO };
QString text_nivell_estat(NivellEstat nivell);  // "OK", "VIGILAR", "ATENCIO", "INFO"

struct CasellaEstat {
    QString value;
    QString detail;
    NivellEstat level = NivellEstat::INFO;

    bool operator==(const CasellaEstat&) const = default;
};

// The groups, in card order; also the main window's card keys.
inline const std::array<QString, 8> GRUPS_ESTAT_RAPID = {
    QStringLiteral("battery"),   QStringLiteral("network"), QStringLiteral("security"),
    QStringLiteral("time"),      QStringLiteral("updates"), QStringLiteral("bitlocker"),
    QStringLiteral("integrity"), QStringLiteral("devices")};

struct EstatRapidPrincipal {
    CasellaEstat battery{QStringLiteral("—"), QStringLiteral("sense dada"), NivellEstat::INFO};
    CasellaEstat network{QStringLiteral("—"), QStringLiteral("sense dada"), NivellEstat::INFO};
    CasellaEstat security{QStringLiteral("COMPROVANT"), QStringLiteral("Defender + Firewall"),
                          NivellEstat::INFO};
    CasellaEstat time{QStringLiteral("COMPROVANT"), QStringLiteral("Sincronització Windows"),
                      NivellEstat::INFO};
    CasellaEstat updates{QStringLiteral("COMPROVANT"), QStringLiteral("reinici / actualitzacions"),
                         NivellEstat::INFO};
    CasellaEstat bitlocker{QStringLiteral("COMPROVANT"), QStringLiteral("xifrat del sistema"),
                           NivellEstat::INFO};
    CasellaEstat integrity{QStringLiteral("COMPROVANT"), QStringLiteral("última verificació guardada"),
                           NivellEstat::INFO};
    CasellaEstat devices{QStringLiteral("COMPROVANT"), QStringLiteral("codis d'error"), NivellEstat::INFO};
    bool defender_retry_needed = false;
    int defender_retry_after_ms = 0;
    // Set only when the record could not be built at all; then every card is INCOMPLET.
    std::optional<QString> error;

    // The group of a key of GRUPS_ESTAT_RAPID; null for any other key.
    const CasellaEstat* grup(const QString& clau) const;
    CasellaEstat* grup(const QString& clau);
};

// Blocks for one slow snapshot (seconds, up to about a minute): worker threads only.
// Never throws for a failed reading.
EstatRapidPrincipal _main_quick_status_windows();

// The integrity card from the newest SFC report in carpeta_reparacions_integritat().
CasellaEstat _main_integrity_last_status();
// The same from a given folder (no value: the folder could not be had).
CasellaEstat _main_integrity_status_de_carpeta(const std::optional<QString>& carpeta);

// The groups judged from one slow snapshot (security, time, updates, bitlocker, devices).
void _main_aplicar_instantania_lenta(const InstantaniaLenta& slow, EstatRapidPrincipal& estat);

// The battery and network groups from the information facility.
void _main_aplicar_bateria_xarxa(EstatRapidPrincipal& estat);

}  // namespace vardel
