// Every network and security reader, its answers with PowerShell's warning lines around them.
#include <gtest/gtest.h>

#include "comu/seguretat_windows.h"
#include "netsec/amenaces_defender.h"
#include "netsec/bitlocker.h"
#include "netsec/comparticions.h"
#include "netsec/dns_hosts.h"
#include "netsec/escriptori_remot.h"
#include "netsec/exclusions_defender.h"
#include "netsec/tallafoc.h"
#include "netsec/tpm_secureboot.h"
#include "netsec/usuaris_locals.h"
#include "netsec/xarxa.h"
#include "suport/avisos_powershell.h"

using namespace vardel;
using proves::resumir;

TEST(LectorsXarxaSeguretatAmbAvisos, UnAvisAlVoltantDeLaRespostaNoEsUnaLecturaFallida) {
    proves::comprovar_avisos_powershell({
        {"BitLocker",
         {{"Get-BitLockerVolume", u"netsec/bitlocker_volums.json"},
          {"Get-WinEvent", u"netsec/bitlocker_esdeveniments.json"}},
         [] {
             const LecturaBitLocker l = llegir_bitlocker_windows();
             return resumir(l, l.volumes.size() + l.events.size());
         }},
        {"Defender threats",
         {{"", u"netsec/amenaces.json"}},
         [] {
             const LecturaAmenacesDefender l = llegir_amenaces_defender_windows();
             return resumir(l, l.detections.size());
         }},
        {"Defender exclusions",
         {{"", u"netsec/exclusions.json"}},
         [] {
             const LecturaExclusionsDefender l = llegir_exclusions_defender();
             return resumir(l, l.items.size());
         }},
        {"shares",
         {{"", u"netsec/comparticions_smb.json"}},
         [] {
             const LecturaComparticions l = llegir_comparticions_windows();
             return resumir(l, l.shares.size());
         }},
        {"firewall rules",
         {{"", u"netsec/regles_tallafoc.json"}},
         [] {
             const LecturaReglesTallafoc l = llegir_regles_tallafoc_windows();
             return resumir(l, l.rules.size());
         }},
        {"DNS servers and cache",
         {{"", u"netsec/dns.json"}},
         [] {
             const LecturaDnsHosts l = llegir_dns_hosts_vardel();
             return resumir(l, l.adapters.size() + l.cache.size());
         }},
        {"local users",
         {{"", u"netsec/usuaris_locals.json"}},
         [] {
             const LecturaUsuaris l = llegir_usuaris_windows();
             return resumir(l, l.users.size());
         }},
        {"network adapters",
         {{"", u"netsec/xarxa_adaptadors.json"}},
         [] { return resumir(llegir_xarxa_windows()); }},
        {"remote desktop",
         {{"", u"netsec/acces_remot.json"}},
         [] {
             const LecturaAccesRemot l = llegir_acces_remot_windows();
             return resumir(l, l.allow_rdp ? 1u : 0u);
         }},
        {"TPM and Secure Boot",
         {{"", u"netsec/tpm_preparat.json"}},
         [] {
             const LecturaTpmSecureBoot l = llegir_tpm_secureboot_windows();
             return resumir(l, (l.tpm.present ? 1u : 0u) + (l.secure_boot ? 1u : 0u));
         }},
        {"security overview",
         {{"", u"netsec/seguretat_defender_actiu.json"}},
         [] {
             const LecturaSeguretat l = llegir_seguretat_windows();
             return resumir(l, l.antivirus.size() + l.firewall.size());
         }},
    });
}
