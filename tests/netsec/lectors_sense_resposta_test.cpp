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
#include "netsec/tallafoc.h"
#include "netsec/usuaris_locals.h"
#include "netsec/xarxa.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using proves::acabat;

namespace {

struct Lectura {
    std::size_t files = 0;
    QStringList errors;
    int parts_sense_motiu = 0;  // parts of the reading that failed without their reason
};

template <class L>
Lectura de(const L& l, std::size_t files) {
    return {files, l.errors};
}

struct Lector {
    const char* nom;
    int parts;  // the scripts the reader runs, each of which must fail
    std::function<Lectura()> llegir;
};

const Lector LECTORS[] = {
    {"BitLocker", 2,
     [] {
         const LecturaBitLocker l = llegir_bitlocker_windows();
         return de(l, l.volumes.size() + l.events.size());
     }},
    {"Defender threats", 1,
     [] {
         const LecturaAmenacesDefender l = llegir_amenaces_defender_windows();
         return de(l, l.detections.size());
     }},
    {"shares", 1,
     [] {
         const LecturaComparticions l = llegir_comparticions_windows();
         return de(l, l.shares.size());
     }},
    {"firewall rules", 1,
     [] {
         const LecturaReglesTallafoc l = llegir_regles_tallafoc_windows();
         return de(l, l.rules.size());
     }},
    {"DNS servers", 1,
     [] {
         const LecturaDnsHosts l = llegir_dns_hosts_vardel();
         Lectura r = de(l, l.adapters.size() + l.cache.size());
         r.parts_sense_motiu = (l.servidors_no_llegits ? 0 : 1) + (l.cau_no_llegida ? 0 : 1);
         return r;
     }},
    {"local users", 1,
     [] {
         const LecturaUsuaris l = llegir_usuaris_windows();
         return de(l, l.users.size());
     }},
    {"network adapters", 1,
     [] {
         const auto r = llegir_xarxa_windows();
         return Lectura{r.dades.size(), r.error ? QStringList{*r.error} : QStringList{}};
     }},
};

}  // namespace

TEST(LectorsXarxaSeguretatSenseResposta, CapRespostaEsUnaLecturaFallidaAmbElMotiu) {
    for (const char* resposta : {"", "\r\n", "null", "[]"}) {
        for (const Lector& l : LECTORS) {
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
