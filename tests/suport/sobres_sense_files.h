#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <span>
#include <utility>
#include <vector>

#include "comu/finestra_modul.h"
#include "comu/taula_vardel.h"
#include "suport/espera.h"
#include "suport/lectura_resumida.h"
#include "suport/powershell_fals.h"

// The windows of the envelope readers answered with an envelope that lacks its rows
// ({"Error":null}, {}): a reading that got nothing, every card "—" and no row, never "0 …" or one
// row made of the envelope, and a status line that says nothing was read.
namespace vardel::proves {

// Each reader of the table answered so: no row, and a reason for each of its parts.
inline void comprovar_lectors_sense_files(std::span<const LectorResumit> lectors) {
    for (const char* resposta : {"{\"Error\":null}", "{}"}) {
        for (const LectorResumit& l : lectors) {
            SCOPED_TRACE(std::string(l.nom) + " answered «" + resposta + "»");
            PowerShellFals ps;
            ps.entorn.administrador = true;
            ps.respondre("", acabat(0, resposta));
            const LecturaResumida r = l.llegir();
            EXPECT_EQ(r.files, 0u);
            EXPECT_EQ(r.parts_sense_motiu, 0);
            EXPECT_GE(r.errors.size(), l.parts) << r.errors.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

// What ConvertTo-Json writes for records nested past its -Depth: each row the text of a
// hashtable. One envelope holds every rows key the envelope readers name (each reader reads its
// own and leaves the others), so that every reader of a table meets its rows so written.
inline std::string sobre_de_files_de_text() {
    const std::string fila = R"(["@{Name=Microsoft Print to PDF; Enabled=True; Status=OK}","@{Name=Fax; Enabled=False; Status=OK}"])";
    std::string sobre = "{";
    for (const char* clau : {"Volumes", "Events", "Detections", "Shares", "Rules", "Adapters", "Cache", "Users",
                             "Devices", "Disks", "Tasks", "Printers", "Drivers", "PageFiles", "Entries", "Points",
                             "Services"})
        sobre += std::string("\"") + clau + "\":" + fila + ",";
    return sobre + R"("Error":null,"ErrorId":null})";
}

// Each reader of the table answered with its rows all texts: no row, and a reason for each of
// its parts, never "0 …".
inline void comprovar_lectors_files_de_text(std::span<const LectorResumit> lectors) {
    for (const LectorResumit& l : lectors) {
        SCOPED_TRACE(std::string(l.nom) + " answered with rows of text");
        PowerShellFals ps;
        ps.entorn.administrador = true;
        ps.respondre("", acabat(0, sobre_de_files_de_text()));
        const LecturaResumida r = l.llegir();
        EXPECT_EQ(r.files, 0u);
        EXPECT_EQ(r.parts_sense_motiu, 0);
        EXPECT_GE(r.errors.size(), l.parts) << r.errors.join(QStringLiteral(" | ")).toStdString();
    }
}

using ObrirFinestra = void (*)(QWidget*);

inline void comprovar_finestres_sense_files(
    const std::vector<std::pair<const char*, ObrirFinestra>>& finestres) {
    for (const char* resposta : {"{\"Error\":null}", "{}"}) {
        for (const auto& [nom, obrir] : finestres) {
            SCOPED_TRACE(std::string(nom) + " answered «" + resposta + "»");
            PowerShellFals ps;
            ps.entorn.administrador = true;
            ps.respondre("", acabat(0, resposta));
            QWidget pare;
            obrir(&pare);
            auto* f = pare.findChild<FinestraModul*>();
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
            EXPECT_EQ(f->taula()->nombre_files(), 0);
            ASSERT_NE(f->targeta(0), nullptr);
            for (int i = 0; f->targeta(i) != nullptr; ++i)
                EXPECT_EQ(f->targeta(i)->valor()->text(), QStringLiteral("—")) << "card " << i;
            EXPECT_TRUE(f->etiqueta_estat()->text().startsWith(PREFIX_RES_LLEGIT))
                << f->etiqueta_estat()->text().toStdString();
            f->close();
            esperar_treballs();
        }
    }
}

}  // namespace vardel::proves
