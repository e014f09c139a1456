// The status probes, their answers with PowerShell's warning lines around them.
#include <gtest/gtest.h>

#include "comu/text.h"
#include "core/instantanies_quadre.h"
#include "core/sondes_estat.h"
#include "suport/avisos_powershell.h"
#include "suport_sondes.h"

using namespace vardel;
using proves::LecturaResumida;

namespace {

// A probe has no error list: what it did not read stays unknown.
LecturaResumida llegits(int n) {
    return {static_cast<std::size_t>(n), n == 0 ? QStringList{QStringLiteral("sense dada")} : QStringList{}};
}

}  // namespace

TEST(SondesAmbAvisos, UnAvisAlVoltantDeLaRespostaNoEsUnaLecturaFallida) {
    proves::RellotgeFals rellotge;
    SubstitucioRellotge s{rellotge};
    _dash_reiniciar_confirmacio_defender();
    proves::comprovar_avisos_powershell({
        {"Defender probe",
         {{u8(SCRIPT_DEFENDER), u"core/defender_actiu.json"}},
         [] {
             const LecturaDefender l = _dash_llegir_defender_windows();
             return llegits(l.state == u"NO_DATA" ? 0 : 1);
         }},
        {"slow status",
         {{"Get-NetFirewallProfile", u"core/estat_lent_be.json"},
          {u8(SCRIPT_DEFENDER), u"core/defender_actiu.json"}},
         [] {
             _dash_reiniciar_confirmacio_defender();
             const InstantaniaLenta l = _dash_slow_status_windows();
             return llegits((l.firewall ? 1 : 0) + (l.bitlocker ? 1 : 0) + (l.disk_health ? 1 : 0) +
                            (l.device_errors ? 1 : 0) + (l.defender ? 1 : 0));
         }},
    });
    _dash_reiniciar_confirmacio_defender();
}
