// Every health reader whose script prints one object on every path (an envelope with its rows
// and each query's failure), answered by a PowerShell that ran nothing: no output, `null`, or
// an empty list. Each is a failed reading with its reason, never a machine with nothing to list.
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

#include "comu/lectura_esdeveniments.h"
#include "comu/nucli_executor.h"
#include "health/actualitzacions.h"
#include "health/arrencada_windows.h"
#include "health/arrencades_apagades.h"
#include "health/associacio_dispositius.h"
#include "health/errors_windows.h"
#include "health/obridors.h"
#include "health/restauracio.h"
#include "health/salut_discos.h"
#include "suport/lectura_resumida.h"
#include "suport/powershell_fals.h"
#include "suport/sobres_sense_files.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using proves::acabat;

namespace {

using Lectura = proves::LecturaResumida;
using proves::resumir;

const proves::LectorResumit LECTORS[] = {
    {"startup entries", [] { return resumir(llegir_arrencada_windows()); }},
    {"disk health", [] { return resumir(llegir_salut_discos_windows()); }},
    {"disk map", [] { return resumir(llegir_mapa_discos_errors_windows()); }},
    {"update history", [] { return resumir(llegir_historial_windows_update(300)); }},
    {"Windows errors", [] { return resumir(llegir_errors_windows(7, 500)); }},
    {"device association", [] { return resumir(llegir_deviceassociation_windows(7, 500)); }},
    {"PnP list", [] { return resumir(llegir_pnp_windows()); }},
    {"boots and shutdowns",
     [] {
         const LecturaArrencadesApagades l = llegir_arrencades_apagades_windows(30);
         return resumir(l, l.events.size());
     }},
    {"restore points",
     [] {
         const LecturaRestauracio l = llegir_restauracio_windows();
         return resumir(l, l.points.size());
     }},
    {"pending file metadata",
     [] {
         const MetadadesFitxer m = _powershell_metadades_fitxer(u"C:\\Windows\\System32\\x.dll"_s, u"xdll"_s);
         return Lectura{m.services.size(), m.error.isEmpty() ? QStringList{} : QStringList{m.error}};
     }},
};

}  // namespace

TEST(LectorsSalutSenseResposta, CapRespostaEsUnaLecturaFallidaAmbElMotiu) {
    for (const char* resposta : {"", "\r\n", "null", "[]"}) {
        for (const proves::LectorResumit& l : LECTORS) {
            SCOPED_TRACE(std::string(l.nom) + " answered «" + resposta + "»");
            proves::PowerShellFals ps;
            ps.entorn.administrador = true;
            ps.respondre("", acabat(0, resposta));
            const Lectura r = l.llegir();
            EXPECT_EQ(r.files, 0u);
            const QString errors = r.errors.join(u" | "_s);
            EXPECT_TRUE(errors.contains(TEXT_POWERSHELL_SENSE_RESPOSTA) ||
                        errors.contains(TEXT_SENSE_SOBRE_ESDEVENIMENTS))
                << errors.toStdString();
        }
    }
}

// A script that printed its answer and then ended with an error: the reading failed, and its
// error is what PowerShell wrote on standard error, not the page of JSON it printed.
TEST(LectorsSalutSenseResposta, UnGuioQueFallaDespresDEscriureDonaElSeuErrorINoLesDades) {
    const std::string dades = proves::fixture(u"health/arrencada_en.json"_s);
    for (const proves::LectorResumit& l : LECTORS) {
        SCOPED_TRACE(l.nom);
        proves::PowerShellFals ps;
        ps.entorn.administrador = true;
        ps.respondre("", acabat(1, dades, "Get-CimInstance : Acceso denegado.\r\nAt line:1 char:1"));
        const Lectura r = l.llegir();
        const QString errors = r.errors.join(u" | "_s);
        EXPECT_FALSE(errors.contains(u"OneDrive"_s)) << errors.toStdString();
        EXPECT_FALSE(errors.contains(u"{"_s)) << errors.toStdString();
    }
    // The readers that fail on any non-zero exit say what Windows said.
    proves::PowerShellFals ps;
    ps.respondre("", acabat(1, dades, "Get-CimInstance : Acceso denegado.\r\nAt line:1 char:1"));
    for (const auto& error :
         {llegir_arrencada_windows().error, llegir_salut_discos_windows().error,
          llegir_errors_windows(7, 500).error, llegir_deviceassociation_windows(7, 500).error}) {
        EXPECT_EQ(error.value_or(QString()), u"Get-CimInstance : Acceso denegado.\nAt line:1 char:1"_s);
    }
}

// The envelope tells "nothing found" from "nothing ran": an empty one is a clean empty list,
// and a failure caught inside the script is an error.
TEST(LectorsSalutSenseResposta, ElSobreBuitEsCapEntradaIElSeuErrorUnaFallada) {
    proves::PowerShellFals ps;
    ps.respondre("Win32_StartupCommand", acabat(0, "{\"Entries\":[],\"Error\":null}"));
    ps.respondre("Get-PhysicalDisk", acabat(0, "{\"Disks\":[],\"Error\":\"Acceso denegado.\"}"));
    ps.respondre("Get-Disk", acabat(0, "[{\"Number\":0}]"));
    const auto arrencada = llegir_arrencada_windows();
    EXPECT_FALSE(arrencada.error) << arrencada.error->toStdString();
    EXPECT_TRUE(arrencada.dades.empty());
    EXPECT_EQ(llegir_salut_discos_windows().error, u"Acceso denegado."_s);
    // A bare list is not what the script prints.
    const auto mapa = llegir_mapa_discos_errors_windows();
    EXPECT_EQ(mapa.error, u"Windows ha retornat un format de discos inesperat."_s);
    EXPECT_TRUE(mapa.dades.empty());
}

// An envelope without its rows ({"Error":null}, {}) is no reading: never "0 …", nor one row made
// of the envelope itself.
TEST(LectorsSalutSenseResposta, UnSobreSenseLesSevesFilesEsUnaLecturaFallida) {
    proves::comprovar_lectors_sense_files(LECTORS);
}

// Rows that are all texts (records ConvertTo-Json wrote past its depth) are no rows read.
TEST(LectorsSalutSenseResposta, FilesQueSonTotesTextosSonUnaLecturaFallida) {
    proves::comprovar_lectors_files_de_text(LECTORS);
}

TEST(LectorsSalutSenseResposta, LesFinestresDUnSobreSenseFilesMostrenGuions) {
    proves::comprovar_finestres_sense_files({
        {"restore points", &obrir_restauracio_windows},
    });
}
