/*
 * Turns facts already gathered about Defender into one verdict, running no query itself.
 * Defender's own facts are judged first; unless they give ACTIVE, the security centre's products
 * are then searched for another antivirus that is on, and finding one replaces the first verdict.
 * The functions share no state, so the result depends on the arguments alone.
 */
#include "comu/defender_windows.h"

namespace vardel {

namespace {

// The first matching test wins, so passive mode outranks a stopped service or a disabled
// antivirus. An optional without a value equals neither true nor false: a missing fact never
// counts as a problem.
LecturaDefender classificar_estat(const FetsDefender& f) {
    LecturaDefender l;
    // Without a status reading, even a stopped service only reaches `detail`; `ok` stays without a
    // value.
    if (!f.estat_llegit) {
        if (!f.servei.isEmpty()) l.detail = QStringLiteral("servei WinDefend: ") + f.servei;
        return l;
    }
    if (f.mode.toLower().contains(QStringLiteral("passive"))) {
        l.state = DEFENDER_PASSIVE;
        l.detail = QStringLiteral("mode passiu");
        if (!f.servei.isEmpty()) l.detail += QStringLiteral(" · WinDefend ") + f.servei;
        return l;
    }
    if (!f.servei.isEmpty() && f.servei.toLower() != QStringLiteral("running")) {
        l.ok = false;
        l.state = DEFENDER_SERVICE_STOPPED;
        l.detail = QStringLiteral("servei WinDefend ") + f.servei;
        return l;
    }
    if (f.servei_antimalware == false) {
        l.ok = false;
        l.state = DEFENDER_SERVICE_STOPPED;
        l.detail = QStringLiteral("servei antimalware no actiu");
        return l;
    }
    if (f.antivirus == false) {
        l.ok = false;
        l.state = DEFENDER_DISABLED;
        l.detail = QStringLiteral("antivirus desactivat");
        return l;
    }
    if (f.temps_real == false) {
        l.ok = false;
        l.state = DEFENDER_REALTIME_OFF;
        l.detail = QStringLiteral("protecció en temps real desactivada");
        return l;
    }
    // Both must be known to be true; one of them missing falls through to the partial reading,
    // still NO_DATA.
    if (f.antivirus == true && f.temps_real == true) {
        l.ok = true;
        l.state = DEFENDER_ACTIVE;
        QStringList parts{QStringLiteral("antivirus actiu"), QStringLiteral("temps real actiu")};
        if (!f.mode.isEmpty()) parts << QStringLiteral("mode ") + f.mode;
        l.detail = parts.join(QStringLiteral(" · "));
        return l;
    }
    l.detail = QStringLiteral("lectura parcial");
    return l;
}

}  // namespace

// For example, 0x41010 gives owner 0, scanner 1 and signatures 1: not Windows' own, on, out of
// date.
std::optional<EstatProducte> _descodificar_product_state(long long product_state) {
    if (product_state <= 0) return std::nullopt;
    EstatProducte e;
    e.de_windows = ((product_state >> 8) & 0xF) == 1;
    e.activat = ((product_state >> 12) & 0xF) == 1;
    e.al_dia = ((product_state >> 4) & 0xF) == 0;
    return e;
}

QStringList altres_antivirus_actius(const std::vector<ProducteAntivirus>& productes) {
    QStringList noms;
    for (const ProducteAntivirus& p : productes) {
        const auto estat = _descodificar_product_state(p.product_state);
        if (!estat) continue;
        // Either sign is enough: the owner bits or the program's prefix.
        const bool de_windows =
            estat->de_windows ||
            p.product_exe.trimmed().startsWith(QStringLiteral("windowsdefender:"), Qt::CaseInsensitive);
        const QString nom = p.name.trimmed();
        if (de_windows || !estat->activat || nom.isEmpty() || noms.contains(nom)) continue;
        noms << nom;
    }
    return noms;
}

LecturaDefender classificar_fets_defender(const FetsDefender& fets) {
    LecturaDefender l = classificar_estat(fets);
    if (l.state == DEFENDER_ACTIVE) return l;
    const QStringList altres = altres_antivirus_actius(fets.productes);
    if (altres.isEmpty()) return l;
    // Starts from a fresh reading, so the detail of Defender's own state is dropped.
    LecturaDefender altre;
    altre.ok = true;
    altre.state = DEFENDER_OTHER_ANTIVIRUS;
    altre.other_antivirus = altres.join(QStringLiteral(", "));
    altre.detail = QStringLiteral("protegit per ") + altre.other_antivirus;
    return altre;
}

}  // namespace vardel
