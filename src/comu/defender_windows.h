#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// How a Microsoft Defender reading is judged, whoever read it (the dashboard's probe, the
// security window), and what the security centre's product state number says. QtCore only;
// nothing here throws or runs anything.
namespace vardel {

inline const QString DEFENDER_ACTIVE = QStringLiteral("ACTIVE");
inline const QString DEFENDER_PASSIVE = QStringLiteral("PASSIVE");
inline const QString DEFENDER_REALTIME_OFF = QStringLiteral("REALTIME_OFF");
inline const QString DEFENDER_SERVICE_STOPPED = QStringLiteral("SERVICE_STOPPED");
inline const QString DEFENDER_DISABLED = QStringLiteral("DISABLED");
inline const QString DEFENDER_NO_DATA = QStringLiteral("NO_DATA");
inline const QString DEFENDER_STARTING = QStringLiteral("STARTING");
// Defender is not active because another antivirus, registered and on in Windows Security
// Center, protects the PC: expected, and as good as ACTIVE.
inline const QString DEFENDER_OTHER_ANTIVIRUS = QStringLiteral("OTHER_ANTIVIRUS");

// A classified reading. `ok` is true only for ACTIVE, false for a confirmed problem and
// has no value when the reading is not enough to judge.
struct LecturaDefender {
    std::optional<bool> ok;
    QString state = DEFENDER_NO_DATA;
    QString detail = QStringLiteral("sense dada");
    // OTHER_ANTIVIRUS only: the product's name as Security Center shows it (several joined
    // by ", ").
    QString other_antivirus;
};

// One antivirus product as the security centre (root/SecurityCenter2) lists it.
struct ProducteAntivirus {
    QString name;
    long long product_state = 0;  // 0 when Windows gave none
    QString product_exe;
    QString reporting_exe;
};

// What the product state number packs: bits 8-11 the owner (1 is Windows itself), bits 12-15
// the real-time scanner (1 on), bits 4-7 the signatures (0 up to date, 1 out of date).
struct EstatProducte {
    bool de_windows = false;
    bool activat = false;
    bool al_dia = false;
};
// No value for a number that says nothing (0 or below: not given).
std::optional<EstatProducte> _descodificar_product_state(long long product_state);

// The names of the products other than Windows' own that are on, in Windows' order, each once.
QStringList altres_antivirus_actius(const std::vector<ProducteAntivirus>& productes);

// The facts a Defender reading classifies: Get-MpComputerStatus (none when it gave nothing),
// the WinDefend service's state and the security centre's products.
struct FetsDefender {
    bool estat_llegit = false;
    std::optional<bool> antivirus;
    std::optional<bool> temps_real;
    std::optional<bool> servei_antimalware;
    QString mode;    // AMRunningMode: "Normal", "Passive Mode", "Not running"...
    QString servei;  // WinDefend's status, empty when unread
    std::vector<ProducteAntivirus> productes;
};

// Passive mode, a stopped service, antivirus or real-time off, active or no data; anything
// but ACTIVE while another product is on gives OTHER_ANTIVIRUS ("protegit per <product>").
LecturaDefender classificar_fets_defender(const FetsDefender& fets);

}  // namespace vardel
