// Every inventory reader, its answers with PowerShell's warning lines around them.
#include <gtest/gtest.h>

#include "comu/maquinari_windows.h"
#include "inventory/bateria_energia.h"
#include "inventory/controladors.h"
#include "inventory/dispositius_usb.h"
#include "inventory/impressores.h"
#include "inventory/memoria_virtual.h"
#include "inventory/tasques_programades.h"
#include "suport/avisos_powershell.h"

using namespace vardel;
using proves::LecturaResumida;
using proves::resumir;

TEST(LectorsInventariAmbAvisos, UnAvisAlVoltantDeLaRespostaNoEsUnaLecturaFallida) {
    proves::comprovar_avisos_powershell({
        {"devices",
         {{"", u"inventory/dispositius.json"}},
         [] { return resumir(llegir_dispositius_windows()); }},
        {"USB disks",
         {{"", u"inventory/discs_usb.json"}},
         [] { return resumir(llegir_discs_usb_windows()); }},
        {"scheduled tasks",
         {{"", u"inventory/tasques.json"}},
         [] {
             const LecturaTasquesProgramades l = llegir_tasques_programades_windows();
             return resumir(l, l.tasks.size());
         }},
        {"printers",
         {{"", u"inventory/impressores.json"}},
         [] {
             const LecturaImpressores l = llegir_impressores_windows();
             return resumir(l, l.printers.size());
         }},
        {"drivers",
         {{"", u"inventory/controladors.json"}},
         [] {
             const LecturaControladors l = llegir_controladors_windows();
             return resumir(l, l.drivers.size());
         }},
        {"page files",
         {{"", u"inventory/fitxers_paginacio.json"}},
         [] {
             const LecturaMemoriaVirtual l = llegir_memoria_virtual_vardel();
             return resumir(l, l.pagefiles.size());
         }},
        {"hardware",
         {{"", u"inventory/maquinari_portatil.json"}},
         [] {
             const ResumMaquinari m = llegir_maquinari_windows();
             return resumir(m, m.data ? m.data->Video.size() + m.data->Processors.size() : 0);
         }},
        {"battery (WMI)",
         {{"Win32_Battery", u"inventory/bateria_wmi_portatil.json"}},
         [] {
             const auto r = llegir_bateria_vardel();
             return LecturaResumida{r.dades.name.isEmpty() ? 0u : 1u,
                                    r.error ? QStringList{*r.error} : QStringList{}};
         }},
    });
}
