#include <gtest/gtest.h>

#include <QLabel>

#include "comu/finestra_modul.h"
#include "comu/maquinari_windows.h"
#include "comu/nucli_executor.h"
#include "inventory/maquinari.h"
#include "inventory/obridors.h"
#include "suport/espera.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

TEST(Maquinari, PortatilAmbUnProcessadorSolICapDataMoguda) {
    PowerShellFals ps;
    ps.respondre_fixture("Win32_VideoController", u"inventory/maquinari_portatil.json");
    const ResumMaquinari r = llegir_maquinari_windows();
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join(u'|').toStdString();
    ASSERT_TRUE(r.data.has_value());
    const DadesMaquinari& d = *r.data;
    // A lone object is a list of one.
    ASSERT_EQ(d.Processors.size(), 1u);
    ASSERT_EQ(d.Video.size(), 1u);
    ASSERT_EQ(d.Memory.size(), 2u);
    EXPECT_EQ(text_model_maquinari(d), QStringLiteral("Dell Inc. Inspiron 5593"));
    EXPECT_EQ(memoria_total_maquinari(d), 17179869184u);
    // The firmware's day as written, whatever this machine's zone.
    EXPECT_EQ(detall_bios_maquinari(d.BIOS), QStringLiteral("05/07/2023"));

    const std::vector<QStringList> files = files_maquinari(d);
    const std::vector<QStringList> esperades = {
        {u"Sistema"_s, u"Fabricant / model"_s, u"Dell Inc. Inspiron 5593"_s, u"x64-based PC"_s},
        {u"Windows"_s, u"Versió"_s, u"Microsoft Windows 11 Home · 10.0.22621"_s, u"Build 22621 · 64 bits"_s},
        {u"CPU"_s, u"Processador 1"_s, u"Intel(R) Core(TM) i5-1035G1 CPU @ 1.00GHz"_s,
         u"4 nuclis · 8 lògics · màx. 1190 MHz"_s},
        {u"RAM"_s, u"BANK 0"_s, u"8.0 GB"_s, u"Samsung · M471A1K43DB1-CWE · 2666 MHz"_s},
        {u"RAM"_s, u"Mòdul 2"_s, u"8.0 GB"_s, u"SK Hynix · HMA81GS6DJR8N-XN · 2666 MHz"_s},
        {u"Placa base"_s, u"Model"_s, u"Dell Inc. · 0KHNVP"_s, u"Versió A00 · S/N /8XQ2Z13/CNCMK0009B0123/"_s},
        {u"BIOS"_s, u"Versió"_s, u"1.27.0"_s, u"Dell Inc. · 2023-07-05T00:00:00.0000000+00:00"_s},
        {u"Gràfica"_s, u"Intel(R) UHD Graphics"_s, u"31.0.101.2111"_s,
         u"1920×1080 · 60 Hz · Intel(R) UHD Graphics Family"_s},
    };
    EXPECT_EQ(files, esperades);
}

TEST(Maquinari, SobretaulaSenseMemoriaAmbDosProcessadorsIDataNoIso) {
    PowerShellFals ps;
    ps.respondre_fixture("Win32_VideoController", u"inventory/maquinari_sobretaula.json");
    const ResumMaquinari r = llegir_maquinari_windows();
    ASSERT_TRUE(r.data.has_value());
    const DadesMaquinari& d = *r.data;
    EXPECT_EQ(text_model_maquinari(d), QStringLiteral("—"));
    EXPECT_EQ(detall_bios_maquinari(d.BIOS), QStringLiteral("American Megatrends Inc."));
    const std::vector<QStringList> files = files_maquinari(d);
    int cpu = 0;
    int ram = 0;
    for (const QStringList& f : files) {
        if (f[0] == QStringLiteral("CPU")) {
            EXPECT_EQ(f[1], QStringLiteral("Processador %1").arg(++cpu));
        }
        if (f[0] == QStringLiteral("RAM")) ++ram;
        if (f[0] == QStringLiteral("BIOS")) {
            EXPECT_EQ(f[3], QStringLiteral("American Megatrends Inc. · 08/14/2020"));
        }
    }
    EXPECT_EQ(cpu, 2);
    EXPECT_EQ(ram, 0);
    EXPECT_EQ(files.back(), (QStringList{u"Gràfica"_s, u"GPU 2"_s, u"—"_s, u"0×0 · 0 Hz"_s}));

    // What Windows left empty is "—" or nothing, never a lone separator or label.
    DadesMaquinari buides;
    buides.Video.resize(1);
    buides.Video[0].Width = 1920;
    buides.Video[0].Height = 1080;
    buides.Video[0].RefreshRate = 60;
    for (const QStringList& f : files_maquinari(buides)) {
        SCOPED_TRACE(f.join(u" | "_s).toStdString());
        EXPECT_FALSE(f[2].contains(u" · "_s));
        EXPECT_FALSE(f[3].startsWith(u" · "_s) || f[3].endsWith(u" · "_s) || f[3].contains(u" ·  · "_s));
        EXPECT_FALSE(f[3].startsWith(u"Build"_s) || f[3].startsWith(u"Versió"_s) || f[3].contains(u"S/N"_s));
        if (f[0] == u"Windows"_s || f[0] == u"Placa base"_s) {
            EXPECT_EQ(f[2], u"—"_s);
            EXPECT_EQ(f[3], u""_s);
        }
        if (f[0] == u"Gràfica"_s) {
            EXPECT_EQ(f[3], u"1920×1080 · 60 Hz"_s);
        }
    }

    // The window: the first processor, no memory, the first video controller.
    QWidget pare;
    obrir_maquinari_windows(&pare);
    auto* f = pare.findChild<FinestraModul*>();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("Lectura acabada · només lectura."));
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(f->targeta(1)->valor()->text(), QStringLiteral("AMD Ryzen 5 3600 6-Core Processor"));
    EXPECT_EQ(f->targeta(1)->detall()->text(), QStringLiteral("6 nuclis · 12 lògics"));
    EXPECT_EQ(f->targeta(2)->valor()->text(), QStringLiteral("—"));
    EXPECT_EQ(f->targeta(2)->detall()->text(), QStringLiteral("0 mòdul(s)"));
    EXPECT_EQ(f->targeta(3)->valor()->text(), QStringLiteral("NVIDIA GeForce GTX 1660 SUPER"));
    EXPECT_EQ(f->targeta(4)->detall()->text(), QStringLiteral("American Megatrends Inc."));
    EXPECT_EQ(f->taula()->nombre_files(), static_cast<int>(files.size()));
    f->close();
    esperar_treballs();
}

TEST(Maquinari, FallesDeLaLectura) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        QString error;
    };
    const std::vector<Cas> casos = {
        // The script prints its object on every path: nothing of it back is no other shape, it
        // never ran.
        {"sortida buida", acabat(0, ""), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {"null", acabat(0, "null\r\n"), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {"llista buida", acabat(0, "[]"), TEXT_POWERSHELL_SENSE_RESPOSTA},
        {"sense PowerShell", no_iniciat("El sistema no pot trobar el fitxer especificat."),
         QStringLiteral("No s'ha pogut iniciar powershell.exe: El sistema no pot trobar el fitxer especificat.")},
        {"una llista", acabat(0, "[1,2]"), TEXT_MAQUINARI_INESPERAT},
        {"un text", acabat(0, "\"Win32_ComputerSystem\""), TEXT_MAQUINARI_INESPERAT},
        {"codi de sortida", acabat(1, "", "Access denied"), QStringLiteral("Access denied")},
        {"temps esgotat", temps_esgotat(), QStringLiteral("La consulta ha superat el límit de 35 segons.")},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        PowerShellFals ps;
        ps.respondre("Win32_VideoController", c.resposta);
        const ResumMaquinari r = llegir_maquinari_windows();
        EXPECT_FALSE(r.data.has_value());
        EXPECT_EQ(r.errors, QStringList{c.error});
    }
    // Off Windows too, through the runner's own text.
    PowerShellFals ps;
    ps.entorn.windows = false;
    EXPECT_EQ(llegir_maquinari_windows().errors, QStringList{QStringLiteral("Aquesta funció només està disponible a Windows.")});

    // The window after that reading: no card counts processors or modules it never saw.
    QWidget pare;
    obrir_maquinari_windows(&pare);
    auto* f = pare.findChild<FinestraModul*>();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"No s'ha pogut llegir res · Aquesta funció només està disponible a Windows."_s);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f->targeta(i)->valor()->text(), u"—"_s);
        EXPECT_EQ(f->targeta(i)->detall()->text(), u"lectura no disponible"_s);
    }
}
