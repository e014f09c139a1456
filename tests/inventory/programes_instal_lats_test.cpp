/*
 * Checks how installed programs are read from the registry, grouped, filtered, ordered and shown
 * in their window. A small fake machine holds three registry areas, whose entries are chosen to be
 * kept, dropped or matched with one another. The reader turns them into a list, and the summary
 * and the filter work on that list without changing it. The same data then goes through the real
 * window, where the tests wait for the background reading before looking at labels, colours and
 * the detail text.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <map>

#include "comu/finestra_modul.h"
#include "comu/text.h"
#include "inventory/obridors.h"
#include "inventory/programes_instal_lats.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/inventari_fals.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

// Short names for the builders of text and numeric registry values, so the tables below stay
// readable.
const auto sz = valor_sz;
const auto dword = valor_dword;

// Must be alive while the reader runs, since the reader takes no argument and finds the fake
// registry through the substitution. `s` is built from `registre`, so it has to be declared after
// it; it is then also destroyed first.
struct Maquina {
    PowerShellFals ps;
    RegistreProgramesFals registre;
    plataforma::Substitucio<plataforma::Registre> s{registre};

    // Sizes are in KiB, as the registry stores them: 5644 becomes 5779456 bytes and 1048576 is
    // exactly 1 GiB, right on the limit for large programs. Runtime has a text where the system
    // component mark should be a number, and this must not hide it.
    Maquina() {
        registre.arees["HKLM 64"] = {
            {"{7-Zip}", {{"DisplayName", sz("7-Zip 23.01 (x64)")}, {"DisplayVersion", sz("23.01")},
                         {"Publisher", sz("Igor Pavlov")}, {"EstimatedSize", dword(5644)},
                         {"InstallDate", sz("20230914")},
                         {"UninstallString", sz("\"C:\\Program Files\\7-Zip\\Uninstall.exe\"")}}},
            {"Office", {{"DisplayName", sz("Microsoft 365")}, {"DisplayVersion", sz("16.0")},
                        {"Publisher", sz("Microsoft Corporation")}, {"EstimatedSize", dword(1048576)},
                        {"InstallDate", sz("20240102")}, {"WindowsInstaller", dword(1)}}},
            {"KB123", {{"DisplayName", sz("Update KB123")}, {"ParentKeyName", sz("Office")}}},
            {"Driver", {{"DisplayName", sz("Component")}, {"SystemComponent", dword(1)}}},
            {"NoName", {{"Publisher", sz("Nobody")}}},
            {"ILLEGIBLE", {}},
            {"Runtime", {{"DisplayName", sz("VC++ Runtime")}, {"DisplayVersion", sz("14.38")},
                         {"Publisher", sz("Microsoft Corporation")}, {"EstimatedSize", dword(2048)},
                         {"SystemComponent", sz("no")}, {"InstallDate", sz("2023-09-14")}}},
        };
        // Runtime32 shares its name with Runtime but not its version, and its component mark of 0
        // means it is listed. The other entry has a size that is not a number, which must be read
        // as no size and not as a failure.
        registre.arees["HKLM 32"] = {
            {"Runtime32", {{"DisplayName", sz("VC++ Runtime")}, {"DisplayVersion", sz("14.36")},
                           {"Publisher", sz("Microsoft Corporation")}, {"SystemComponent", dword(0)}}},
            {"Sense", {{"DisplayName", sz("Eina sense editor")}, {"EstimatedSize", sz("no és un número")},
                       {"InstallDate", sz("20231231")}}},
        };
        // Differs from the 64-bit 7-Zip entry in case, outer spaces and a space after the version,
        // so the two match only once both texts are trimmed and case is ignored.
        registre.arees["HKCU"] = {
            {"7zip-user", {{"DisplayName", sz("  7-zip 23.01 (X64) ")}, {"DisplayVersion", sz("23.01 ")},
                           {"EstimatedSize", dword(10)}}},
        };
    }
};

// Finds an entry by its registry key, which is unique in this data while names are not. The
// pointer is into the vector passed in, and null means the key was not listed.
const EntradaPrograma* per_clau(const std::vector<EntradaPrograma>& items, const QString& clau) {
    for (const auto& p : items) {
        if (p.registry_key == clau) return &p;
    }
    return nullptr;
}

}  // namespace

TEST(ProgramesInstallats, TresAreesRepetitsIOrdre) {
    Maquina m;
    const auto r = llegir_programes_instal_lats_windows();
    ASSERT_FALSE(r.error) << r.error->toStdString();
    // The order of the views matters as well as the set: both machine views come before the user's
    // own.
    EXPECT_EQ(m.registre.vistes_llegides, (std::vector<std::string>{"HKLM 64", "HKLM 32", "HKCU"}));
    // Never listed: a subcomponent, a system component, no name, an unreadable key. The
    // repeated pair first (by size), then by size, then by name.
    QStringList claus;
    for (const auto& p : r.dades) claus << p.registry_key;
    EXPECT_EQ(claus, (QStringList{QStringLiteral("{7-Zip}"), QStringLiteral("7zip-user"), QStringLiteral("Office"),
                                  QStringLiteral("Runtime"), QStringLiteral("Sense"), QStringLiteral("Runtime32")}));

    const EntradaPrograma* zip = per_clau(r.dades, QStringLiteral("{7-Zip}"));
    const EntradaPrograma* zip_usuari = per_clau(r.dades, QStringLiteral("7zip-user"));
    EXPECT_TRUE(zip->duplicate_registry);
    EXPECT_TRUE(zip_usuari->duplicate_registry);
    EXPECT_EQ(zip->duplicate_group, 1);
    EXPECT_EQ(zip_usuari->duplicate_group, 1);
    EXPECT_EQ(zip->origin, QStringLiteral("HKLM 64"));
    EXPECT_EQ(zip_usuari->origin, QStringLiteral("HKCU"));
    // The name is stored without its outer spaces but keeps its own case; case is ignored just for
    // matching.
    EXPECT_EQ(zip_usuari->name, QStringLiteral("7-zip 23.01 (X64)"));
    EXPECT_EQ(zip->install_date, QStringLiteral("14/09/2023"));
    EXPECT_EQ(zip->uninstall, QStringLiteral("\"C:\\Program Files\\7-Zip\\Uninstall.exe\""));
    EXPECT_EQ(zip->criterion, QStringLiteral("BÉ"));
    // The user entry has a size and a version but no publisher and no date. Being repeated does
    // not hide that it is incomplete.
    EXPECT_EQ(zip_usuari->criterion, QStringLiteral("INFO INCOMPLETA"));
    // Two versions of one name are two programs.
    EXPECT_FALSE(per_clau(r.dades, QStringLiteral("Runtime"))->duplicate_registry);
    EXPECT_EQ(per_clau(r.dades, QStringLiteral("Runtime"))->size_bytes, 2097152);
    // A date not written as eight digits is kept as it stands, and a missing one becomes a dash.
    EXPECT_EQ(per_clau(r.dades, QStringLiteral("Runtime"))->install_date, QStringLiteral("2023-09-14"));
    EXPECT_EQ(per_clau(r.dades, QStringLiteral("Runtime32"))->install_date, QStringLiteral("—"));
    EXPECT_EQ(per_clau(r.dades, QStringLiteral("Runtime32"))->origin, QStringLiteral("HKLM 32"));
    EXPECT_TRUE(per_clau(r.dades, QStringLiteral("Office"))->windows_installer);
    EXPECT_EQ(per_clau(r.dades, QStringLiteral("Sense"))->size_bytes, 0);

    const ResumProgrames s = resum_programes_vardel(r.dades);
    EXPECT_EQ(s.total, 6);
    // The two entries without a usable size, Sense and Runtime32, are left out of this count and
    // add nothing to the total.
    EXPECT_EQ(s.with_size, 4);
    EXPECT_EQ(s.size_total, 5779456 + 10240 + 1073741824 + 2097152);
    EXPECT_EQ(s.large, 1);
    EXPECT_EQ(s.incomplete, 2);
    // Groups and entries are counted apart: one repeated program makes one group with two entries.
    EXPECT_EQ(s.duplicate_groups, 1);
    EXPECT_EQ(s.duplicate_registry_entries, 2);

    // The filter returns positions in the list in display order, and this turns them into registry
    // keys that can be compared. The date order has to work on real dates and not on the shown
    // text: 02/01/2024 comes before 31/12/2023 as the newer one, though as text it would sort the
    // other way.
    const auto noms = [&](const QString& filtre, const QString& ordre) {
        QStringList n;
        for (int i : programes_mostrats(r.dades, filtre, ordre)) n << r.dades[static_cast<std::size_t>(i)].registry_key;
        return n;
    };
    // Office is exactly 1 GiB, so the limit itself counts as large.
    EXPECT_EQ(noms(QStringLiteral("1 GB O MÉS"), QStringLiteral("MIDA")), QStringList{QStringLiteral("Office")});
    // Both sizes are 0, so the name settles the order.
    EXPECT_EQ(noms(QStringLiteral("SENSE MIDA"), QStringLiteral("MIDA")),
              (QStringList{QStringLiteral("Sense"), QStringLiteral("Runtime32")}));
    EXPECT_EQ(noms(QStringLiteral("SENSE EDITOR"), QStringLiteral("NOM")),
              (QStringList{QStringLiteral("7zip-user"), QStringLiteral("Sense")}));
    EXPECT_EQ(noms(QStringLiteral("ENTRADES REPETIDES"), QStringLiteral("MIDA")),
              (QStringList{QStringLiteral("{7-Zip}"), QStringLiteral("7zip-user")}));
    // Newest first; a text that is not a date, and "—", after every date.
    EXPECT_EQ(noms(QStringLiteral("TOTS"), QStringLiteral("DATA")),
              (QStringList{QStringLiteral("Office"), QStringLiteral("Sense"), QStringLiteral("{7-Zip}"),
                           QStringLiteral("7zip-user"), QStringLiteral("Runtime"), QStringLiteral("Runtime32")}));
    // An empty publisher sorts ahead of the others, and of the two entries without one, the name
    // beginning with 7 comes first.
    EXPECT_EQ(noms(QStringLiteral("TOTS"), QStringLiteral("EDITOR")).first(), QStringLiteral("7zip-user"));
}

// With no separate views the machine area must be read once. Reading it under both names would
// list its programs twice and mark them as repeated.
TEST(ProgramesInstallats, UnWindowsDe32BitsTeUnaSolaVista) {
    Maquina m;
    m.registre.separades = false;
    const auto r = llegir_programes_instal_lats_windows();
    ASSERT_FALSE(r.error);
    // The fake's 64-bit area is still filled but not read, so the user's 7-Zip entry has no
    // partner here.
    EXPECT_EQ(m.registre.vistes_llegides, (std::vector<std::string>{"HKLM 32", "HKCU"}));
    // The one machine view read once: nothing comes twice.
    long long repetits = 0;
    for (const auto& p : r.dades) repetits += p.duplicate_registry ? 1 : 0;
    EXPECT_EQ(repetits, 0);
}

// Two different reasons for having no list need two different texts: the system is not Windows, or
// it counts as Windows but has no registry.
TEST(ProgramesInstallats, SenseRegistreISenseWindows) {
    {
        PowerShellFals ps;
        // The inner block ends this fake environment before the second one is created.
        ps.entorn.windows = false;
        const auto r = llegir_programes_instal_lats_windows();
        EXPECT_TRUE(r.dades.empty());
        EXPECT_EQ(r.error, QStringLiteral("Aquesta funció només està disponible a Windows."));
    }
#ifndef _WIN32  // Windows has a registry
    // No fake registry is installed this time, so the reader meets the one of the system running
    // the test.
    PowerShellFals ps;
    const auto r = llegir_programes_instal_lats_windows();
    EXPECT_TRUE(r.dades.empty());
    EXPECT_EQ(r.error, QStringLiteral("El registre de Windows no existeix en aquest sistema."));
#endif
}

// The date is rearranged by position with no calendar check, so 20231399 becomes 99/13/2023. Sizes
// go from KiB to bytes, 2048 giving 2097152.
TEST(ProgramesInstallats, TextsDeDataIMida) {
    EXPECT_EQ(_netejar_data_programa(QStringLiteral(" 20230914 ")), QStringLiteral("14/09/2023"));
    EXPECT_EQ(_netejar_data_programa(QStringLiteral("20231399")), QStringLiteral("99/13/2023"));
    EXPECT_EQ(_netejar_data_programa(QStringLiteral("2023-09-14")), QStringLiteral("2023-09-14"));
    EXPECT_EQ(_netejar_data_programa(QString()), QStringLiteral("—"));
    EXPECT_EQ(_mida_programa_bytes(QStringLiteral("2048")), 2097152);
    EXPECT_EQ(_mida_programa_bytes(QStringLiteral("1048576")), UN_GIB);
    // Zero, negative, non-numeric, empty and too large a number all end as 0, the value that means
    // no known size.
    for (const char* v : {"0", "-5", "abc", "", "99999999999999999999"})
        EXPECT_EQ(_mida_programa_bytes(QString::fromLatin1(v)), 0) << v;
}

// Goes through the window as a user would: open, read the cards, select a row and open its detail.
// The uninstall command is on show there, and the test ends by checking that no process was
// requested.
TEST(ProgramesInstallats, FinestraTargetesEstatIDetallSenseExecutarRes) {
    Maquina m;
    DialegsGuionats caixes;
    QWidget pare;
    obrir_programes_instal_lats(&pare);
    auto* f = pare.findChild<FinestraModul*>();
    ASSERT_NE(f, nullptr);
    // The list is read in the background, so the labels are final only when the window is no
    // longer busy.
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), QStringLiteral("6 entrades llegides · només lectura."));
    EXPECT_EQ(f->targeta(0)->valor()->text(), QStringLiteral("6"));
    // The card shows the number of repeated groups, and its detail line the number of entries in
    // them.
    EXPECT_EQ(f->targeta(3)->valor()->text(), QStringLiteral("1"));
    EXPECT_EQ(f->targeta(3)->detall()->text(), QStringLiteral("2 entrades · només informatiu"));
    EXPECT_EQ(f->etiqueta_controls()->text(),
              QStringLiteral("6 mostrats de 6 · entrada repetida és informatiu, no demostra dues instal·lacions."));
    // Largest first; the repeated row is blue, an incomplete one yellow even when repeated.
    EXPECT_EQ(f->taula()->valor(0, QStringLiteral("nom")), QStringLiteral("Microsoft 365"));
    EXPECT_EQ(f->taula()->etiqueta_color(0), QString());
    EXPECT_EQ(f->taula()->etiqueta_color(1), QStringLiteral("vardel_note"));
    // By size the user's 10 KiB entry comes fourth, after 1 GiB, 5.5 MB and 2 MB. It is both
    // repeated and incomplete, and the colour for incomplete wins.
    EXPECT_EQ(f->taula()->valor(3, QStringLiteral("nom")), QStringLiteral("7-zip 23.01 (X64)"));
    EXPECT_EQ(f->taula()->etiqueta_color(3), QStringLiteral("vardel_info"));
    f->taula()->seleccionar_fila(1);
    // 5779456 bytes over 1048576 is 5.51, shown with one decimal.
    EXPECT_EQ(f->etiqueta_seleccio()->text(), QStringLiteral("7-Zip 23.01 (x64) · Igor Pavlov · 5.5 MB"));
    f->obrir_detall();
    FinestraDetall* detall = nullptr;
    // The detail window is looked for among the children of the module window by its C++ type,
    // which also gives access to its text.
    for (QWidget* w : f->findChildren<QWidget*>()) {
        if (auto* d = dynamic_cast<FinestraDetall*>(w)) detall = d;
    }
    ASSERT_NE(detall, nullptr);
    const QString text = detall->text()->toPlainText();
    // The command must appear exactly as registered, quotes included.
    EXPECT_TRUE(text.contains(QStringLiteral("ORDRE DE DESINSTAL·LACIÓ QUE WINDOWS TÉ REGISTRADA:\n\"C:\\Program "
                                             "Files\\7-Zip\\Uninstall.exe\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("ENTRADA REPETIDA NOM+VERSIÓ: Sí")));
    // Shown, never run.
    EXPECT_TRUE(m.ps.processos.peticions.empty());
    f->close();
    // Waits for background work to finish while the fake machine still exists, since it is
    // destroyed when the test returns.
    esperar_treballs();
}
