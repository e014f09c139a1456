// Every inventory reader whose script prints one object on every path (an envelope with its
// rows and each query's failure), answered by a PowerShell that ran nothing: no output, `null`,
// or an empty list. Each is a failed reading with its reason, never a machine without devices,
// USB disks, tasks, printers, drivers or page files.
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

#include "comu/nucli_executor.h"
#include "inventory/controladors.h"
#include "inventory/dispositius_usb.h"
#include "inventory/impressores.h"
#include "inventory/memoria_virtual.h"
#include "inventory/obridors.h"
#include "inventory/tasques_programades.h"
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
    {"devices", [] { return resumir(llegir_dispositius_windows()); }},
    {"USB disks", [] { return resumir(llegir_discs_usb_windows()); }},
    {"scheduled tasks",
     [] {
         const LecturaTasquesProgramades l = llegir_tasques_programades_windows();
         return resumir(l, l.tasks.size());
     }},
    {"printers",
     [] {
         const LecturaImpressores l = llegir_impressores_windows();
         return resumir(l, l.printers.size());
     }},
    {"drivers",
     [] {
         const LecturaControladors l = llegir_controladors_windows();
         return resumir(l, l.drivers.size());
     }},
    {"page files",
     [] {
         const LecturaMemoriaVirtual l = llegir_memoria_virtual_vardel();
         return resumir(l, l.pagefiles.size());
     }},
};

}  // namespace

TEST(LectorsInventariSenseResposta, CapRespostaEsUnaLecturaFallidaAmbElMotiu) {
    for (const char* resposta : {"", "\r\n", "null", "[]"}) {
        for (const proves::LectorResumit& l : LECTORS) {
            SCOPED_TRACE(std::string(l.nom) + " answered «" + resposta + "»");
            proves::PowerShellFals ps;
            ps.respondre("", acabat(0, resposta));
            const Lectura r = l.llegir();
            EXPECT_EQ(r.files, 0u);
            EXPECT_EQ(r.errors, QStringList{TEXT_POWERSHELL_SENSE_RESPOSTA});
        }
    }
}

// The USB disks go out in an envelope: an empty one is a machine without USB disks, a failing
// script says what Windows said, never the rows it printed first.
TEST(LectorsInventariSenseResposta, DiscsUsbEnUnSobre) {
    proves::PowerShellFals ps;
    ps.respondre("Win32_DiskDrive", acabat(0, "{\"Disks\":[]}"));
    auto r = llegir_discs_usb_windows();
    EXPECT_FALSE(r.error) << r.error->toStdString();
    EXPECT_TRUE(r.dades.empty());
    ps.respondre("Win32_DiskDrive", acabat(0, proves::fixture(u"inventory/discs_usb.json"_s)));
    r = llegir_discs_usb_windows();
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.dades.empty());
    ps.respondre("Win32_DiskDrive", acabat(1, proves::fixture(u"inventory/discs_usb.json"_s),
                                           "Get-CimInstance : Acceso denegado."));
    r = llegir_discs_usb_windows();
    EXPECT_EQ(r.error, u"Get-CimInstance : Acceso denegado."_s);
    EXPECT_TRUE(r.dades.empty());
}

// An envelope without its rows ({"Error":null}, {}) is no reading: never "0 …", nor one row made
// of the envelope itself.
TEST(LectorsInventariSenseResposta, UnSobreSenseLesSevesFilesEsUnaLecturaFallida) {
    proves::comprovar_lectors_sense_files(LECTORS);
}

// Rows that are all texts (records ConvertTo-Json wrote past its depth) are no rows read.
TEST(LectorsInventariSenseResposta, FilesQueSonTotesTextosSonUnaLecturaFallida) {
    proves::comprovar_lectors_files_de_text(LECTORS);
}

TEST(LectorsInventariSenseResposta, LesFinestresDUnSobreSenseFilesMostrenGuions) {
    proves::comprovar_finestres_sense_files({
        {"scheduled tasks", &obrir_tasques_programades_windows},
        {"printers", &obrir_impressores_windows},
    });
}
