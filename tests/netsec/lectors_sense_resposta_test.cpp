// Every network and security reader whose script prints one object on every path (an envelope
// with its rows and each query's failure), answered by a PowerShell that ran nothing: no output,
// `null`, or an empty list. Each is a failed reading with its reason, never "0 amenaces", "0
// volums" or "0 regles".
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

#include "comu/nucli_executor.h"
#include "netsec/amenaces_defender.h"
#include "netsec/bitlocker.h"
#include "netsec/comparticions.h"
#include "netsec/dns_hosts.h"
#include "netsec/obridors.h"
#include "netsec/tallafoc.h"
#include "netsec/usuaris_locals.h"
#include "netsec/xarxa.h"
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
    {"BitLocker",
     [] {
         const LecturaBitLocker l = llegir_bitlocker_windows();
         return resumir(l, l.volumes.size() + l.events.size());
     }, 2},
    {"Defender threats",
     [] {
         const LecturaAmenacesDefender l = llegir_amenaces_defender_windows();
         return resumir(l, l.detections.size());
     }},
    {"shares",
     [] {
         const LecturaComparticions l = llegir_comparticions_windows();
         return resumir(l, l.shares.size());
     }},
    {"firewall rules",
     [] {
         const LecturaReglesTallafoc l = llegir_regles_tallafoc_windows();
         return resumir(l, l.rules.size());
     }},
    {"DNS servers",
     [] {
         const LecturaDnsHosts l = llegir_dns_hosts_vardel();
         Lectura r = resumir(l, l.adapters.size() + l.cache.size());
         r.parts_sense_motiu = (l.servidors_no_llegits ? 0 : 1) + (l.cau_no_llegida ? 0 : 1);
         return r;
     }},
    {"local users",
     [] {
         const LecturaUsuaris l = llegir_usuaris_windows();
         return resumir(l, l.users.size());
     }},
    {"network adapters", [] { return resumir(llegir_xarxa_windows()); }},
};

}  // namespace

TEST(LectorsXarxaSeguretatSenseResposta, CapRespostaEsUnaLecturaFallidaAmbElMotiu) {
    for (const char* resposta : {"", "\r\n", "null", "[]"}) {
        for (const proves::LectorResumit& l : LECTORS) {
            SCOPED_TRACE(std::string(l.nom) + " answered «" + resposta + "»");
            proves::PowerShellFals ps;
            ps.entorn.administrador = true;
            ps.respondre("", acabat(0, resposta));
            const Lectura r = l.llegir();
            EXPECT_EQ(r.files, 0u);
            EXPECT_EQ(r.parts_sense_motiu, 0);
            EXPECT_EQ(r.errors.filter(TEXT_POWERSHELL_SENSE_RESPOSTA).size(), l.parts)
                << r.errors.join(u" | "_s).toStdString();
        }
    }
}

// The envelope tells "nothing found" from "nothing ran": one that holds no rows is a clean read.
TEST(LectorsXarxaSeguretatSenseResposta, UnSobreSenseFilesEsUnaLecturaNeta) {
    proves::PowerShellFals ps;
    ps.respondre("Get-MpThreat",
                 acabat(0, "{\"Detections\":[],\"ThreatError\":null,\"DetectionError\":null}"));
    ps.respondre("Get-SmbShare", acabat(0, "{\"Shares\":[],\"Error\":null}"));
    EXPECT_TRUE(llegir_amenaces_defender_windows().errors.isEmpty());
    EXPECT_TRUE(llegir_comparticions_windows().errors.isEmpty());
}

// An envelope without its rows ({"Error":null}, {}) is no reading: never "0 …", nor one row made
// of the envelope itself.
TEST(LectorsXarxaSeguretatSenseResposta, UnSobreSenseLesSevesFilesEsUnaLecturaFallida) {
    proves::comprovar_lectors_sense_files(LECTORS);
}

// Rows that are all texts (records ConvertTo-Json wrote past its depth) are no rows read.
TEST(LectorsXarxaSeguretatSenseResposta, FilesQueSonTotesTextosSonUnaLecturaFallida) {
    proves::comprovar_lectors_files_de_text(LECTORS);
}

TEST(LectorsXarxaSeguretatSenseResposta, LesFinestresDUnSobreSenseFilesMostrenGuions) {
    proves::comprovar_finestres_sense_files({
        {"BitLocker", [](QWidget* p) { obrir_bitlocker_windows(p); }},
        {"Defender threats", &obrir_amenaces_defender_windows},
        {"local users", &obrir_usuaris_windows},
        {"shares", &obrir_comparticions_windows},
        {"firewall rules", &obrir_regles_tallafoc},
    });
}
