// Every health reader, its answers with PowerShell's warning lines around them.
#include <gtest/gtest.h>

#include "health/actualitzacions.h"
#include "health/arrencada_windows.h"
#include "health/arrencades_apagades.h"
#include "health/associacio_dispositius.h"
#include "health/errors_windows.h"
#include "health/restauracio.h"
#include "health/salut_discos.h"
#include "suport/avisos_powershell.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using proves::LecturaResumida;
using proves::resumir;

TEST(LectorsSalutAmbAvisos, UnAvisAlVoltantDeLaRespostaNoEsUnaLecturaFallida) {
    proves::comprovar_avisos_powershell({
        {"startup entries",
         {{"", u"health/arrencada_en.json"}},
         [] { return resumir(llegir_arrencada_windows()); }},
        {"disk health",
         {{"", u"health/salut_discos_es.json"}},
         [] { return resumir(llegir_salut_discos_windows()); }},
        {"disk map",
         {{"", u"health/mapa_discos_es.json"}},
         [] { return resumir(llegir_mapa_discos_errors_windows()); }},
        {"update history",
         {{"", u"health/historial_wu.json"}},
         [] { return resumir(llegir_historial_windows_update(300)); }},
        {"Windows errors",
         {{"", u"health/errors_sistema_es.json"}},
         [] { return resumir(llegir_errors_windows(7, 500)); }},
        {"device association",
         {{"", u"health/deviceassociation_es.json"}},
         [] { return resumir(llegir_deviceassociation_windows(7, 500)); }},
        {"PnP list", {{"", u"health/pnp_dispositius.json"}}, [] { return resumir(llegir_pnp_windows()); }},
        {"boots and shutdowns",
         {{"", u"health/arrencades_en.json"}},
         [] {
             const LecturaArrencadesApagades l = llegir_arrencades_apagades_windows(30);
             return resumir(l, l.events.size());
         }},
        {"restore points",
         {{"", u"health/punts_restauracio.json"}},
         [] {
             const LecturaRestauracio l = llegir_restauracio_windows();
             return resumir(l, l.points.size());
         }},
        {"pending file metadata",
         {{"", u"health/metadades_fitxer.json"}},
         [] {
             const MetadadesFitxer m =
                 _powershell_metadades_fitxer(u"C:\\Windows\\System32\\x.dll"_s, u"xdll"_s);
             return LecturaResumida{m.services.size(),
                                    m.error.isEmpty() ? QStringList{} : QStringList{m.error}};
         }},
    });
}
