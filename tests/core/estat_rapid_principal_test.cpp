/*
 * Checks how raw readings become the tiles of the quick status, each a CasellaEstat of value,
 * detail and level. Most tests fill an InstantaniaLenta by hand, let
 * _main_aplicar_instantania_lenta write its tiles into an EstatRapidPrincipal and compare them
 * with the expected ones. Battery and network are read through a substituted SistemaInfo instead,
 * and integrity from SFC report files written to a temporary folder. One test runs the whole of
 * _main_quick_status_windows against a substituted environment. An empty optional stands for a
 * reading that was not obtained, and must never come out as a good result.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/estat_rapid_principal.h"
#include "suport_sondes.h"

using namespace vardel;
using namespace vardel::proves;

namespace {

// Only the Defender and firewall fields are set, the rest of the snapshot keeping its defaults, so
// the tile returned depends on these four arguments alone.
CasellaEstat seguretat(std::optional<bool> defender, std::optional<bool> firewall, const char* estat,
                       const char* detall = "antivirus actiu") {
    InstantaniaLenta s;
    s.defender = defender;
    s.firewall = firewall;
    s.defender_state = QString::fromUtf8(estat);
    s.defender_detail = QString::fromUtf8(detall);
    EstatRapidPrincipal e;
    _main_aplicar_instantania_lenta(s, e);
    return e.security;
}

// A null text leaves the field as the snapshot is built, which is how a test tells "never read"
// from a text that was read but is blank.
CasellaEstat bitlocker(const char* text) {
    InstantaniaLenta s;
    if (text != nullptr) s.bitlocker = QString::fromUtf8(text);
    EstatRapidPrincipal e;
    _main_aplicar_instantania_lenta(s, e);
    return e.bitlocker;
}

// The ASSERT needs a function that returns void, and on failure it leaves only this helper, not
// the test that called it. The file is closed as f goes out of scope, so the caller can read it at
// once.
void escriure(const QString& ruta, const QByteArray& text) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Builds a report with a repair, a verification and a comparison section. A null argument leaves
// its whole line out, which lets a case tell a missing line from one that says 0.
QByteArray informe(const char* criteri_verificacio, const char* presents, const char* nous) {
    // The first section always carries a criterion of its own, REVISAR, so a reader that took the
    // first "Criteri:" in the file would fail the cases that expect BÉ.
    QByteArray t = "REPARACIÓ SFC\nCriteri: REVISAR\n\nVERIFICACIÓ DESPRÉS\nResultat: sense errors\n";
    if (criteri_verificacio != nullptr) t += QByteArray("Criteri: ") + criteri_verificacio + "\n";
    t += "\nCOMPARACIÓ\n";
    if (presents != nullptr) t += QByteArray("Encara presents: ") + presents + "\n  - C:\\Windows\\x.dll\n";
    if (nous != nullptr) t += QByteArray("Nous després: ") + nous + "\n";
    return t;
}

}  // namespace

// The worst known reading decides the tile, and a missing one only keeps it from being BÉ: an
// active Defender with an unread firewall gives INCOMPLET, not OK.
TEST(EstatRapid, Seguretat) {
    EXPECT_EQ(seguretat(true, true, "ACTIVE"),
              (CasellaEstat{u"BÉ"_qs, u"Defender + Firewall"_qs, NivellEstat::OK}));
    EXPECT_EQ(seguretat(true, std::nullopt, "ACTIVE"),
              (CasellaEstat{u"INCOMPLET"_qs, u"Defender: antivirus actiu"_qs, NivellEstat::INFO}));
    // A firewall known to be off raises ATENCIÓ even while Defender is still unconfirmed; the
    // pending half does not soften it to INCOMPLET.
    EXPECT_EQ(
        seguretat(std::nullopt, false, "STARTING", "pendent de confirmar · Vardel ho tornarà a mirar"),
        (CasellaEstat{u"ATENCIÓ"_qs,
                      u"Defender: pendent de confirmar · Vardel ho tornarà a mirar · Firewall REVISAR"_qs,
                      NivellEstat::ATENCIO}));
    // The same holds the other way round: real-time protection off is enough for ATENCIÓ, and the
    // unread firewall is shown as "?".
    EXPECT_EQ(seguretat(false, std::nullopt, "REALTIME_OFF", "protecció en temps real desactivada"),
              (CasellaEstat{u"ATENCIÓ"_qs, u"Defender: protecció en temps real desactivada · Firewall ?"_qs,
                            NivellEstat::ATENCIO}));
    // The detail passed here is the helper's default, "antivirus actiu", yet the tile says
    // "pendent de confirmar": while the state is STARTING that text must not be shown as fact.
    EXPECT_EQ(seguretat(std::nullopt, true, "STARTING"),
              (CasellaEstat{u"INCOMPLET"_qs, u"Defender: pendent de confirmar"_qs, NivellEstat::INFO}));
    // Passive mode is decided by the state, as defender is empty here, and with a good firewall it
    // ranks as VIGILAR, above INCOMPLET and below ATENCIÓ.
    EXPECT_EQ(
        seguretat(std::nullopt, true, "PASSIVE"),
        (CasellaEstat{u"VIGILAR"_qs, u"Defender en mode passiu · Firewall BÉ"_qs, NivellEstat::VIGILAR}));
    EXPECT_EQ(seguretat(std::nullopt, std::nullopt, "", ""),
              (CasellaEstat{u"INCOMPLET"_qs, u"Defender: sense dada"_qs, NivellEstat::INFO}));
}

// With another antivirus in charge the tile names it from defender_other_antivirus, and neither
// the word Defender nor the sentence in defender_detail appears. The firewall alone then moves the
// level: on gives OK, off ATENCIO, unread INFO.
TEST(EstatRapid, SeguretatAmbUnAltreAntivirus) {
    const auto amb = [](std::optional<bool> firewall) {
        InstantaniaLenta s;
        s.defender = true;
        s.firewall = firewall;
        s.defender_state = QStringLiteral("OTHER_ANTIVIRUS");
        s.defender_detail = QStringLiteral("protegit per Kaspersky Standard");
        s.defender_other_antivirus = QStringLiteral("Kaspersky Standard");
        EstatRapidPrincipal e;
        _main_aplicar_instantania_lenta(s, e);
        return e.security;
    };
    EXPECT_EQ(amb(true), (CasellaEstat{u"BÉ"_qs, u"Kaspersky Standard + Firewall"_qs, NivellEstat::OK}));
    EXPECT_EQ(amb(false), (CasellaEstat{u"ATENCIÓ"_qs, u"Kaspersky Standard · Firewall REVISAR"_qs,
                                        NivellEstat::ATENCIO}));
    EXPECT_EQ(amb(std::nullopt),
              (CasellaEstat{u"INCOMPLET"_qs, u"Kaspersky Standard · Firewall ?"_qs, NivellEstat::INFO}));
}

TEST(EstatRapid, BitLocker) {
    EXPECT_EQ(bitlocker("Protecció Off · FullyEncrypted · 100%"),
              (CasellaEstat{u"VIGILAR"_qs, u"xifrat complet · protecció OFF"_qs, NivellEstat::VIGILAR}));
    // "Desxifrat complet" contains "xifrat complet", so a plain substring search would report a
    // decrypted drive as fully encrypted. The capitals of OFF also differ from the case above, and
    // both must be recognised.
    EXPECT_EQ(bitlocker("Protecció OFF · Desxifrat complet · 0%"),
              (CasellaEstat{u"VIGILAR"_qs, u"protecció OFF"_qs, NivellEstat::VIGILAR}));
    EXPECT_EQ(bitlocker("Protecció On · FullyEncrypted · 100%"),
              (CasellaEstat{u"BÉ"_qs, u"protecció activa"_qs, NivellEstat::OK}));
    // A long text loses its end at a whole word, and never half of a mask mark.
    EXPECT_EQ(bitlocker("Protecció DESCONEGUDA · Xifrant · 40% · i un text molt llarg que s'ha de tallar"),
              (CasellaEstat{u"INCOMPLET"_qs, u"Protecció DESCONEGUDA · Xifrant · 40% · i un…"_qs,
                            NivellEstat::INFO}));
    // The bracketed mark does not fit, so it goes whole, together with the separator before it:
    // the ellipsis follows "40%" directly.
    EXPECT_EQ(
        bitlocker("Protecció DESCONEGUDA · Xifrant · 40% · [CLAU DE RECUPERACIÓ OCULTA]"),
        (CasellaEstat{u"INCOMPLET"_qs, u"Protecció DESCONEGUDA · Xifrant · 40%…"_qs, NivellEstat::INFO}));
    // Masked whole before the cut: no group of a password the cut would have parted shows.
    const CasellaEstat clau =
        bitlocker("Protecció DESCONEGUDA · 111122-333344-555566-777788-999900-121212-343434-565656");
    // Once masked, the password is a single mark that does not fit either, so only the first part
    // is left before the ellipsis.
    EXPECT_EQ(clau.detail, u"Protecció DESCONEGUDA…"_qs);
    EXPECT_EQ(bitlocker(nullptr),
              (CasellaEstat{u"SENSE DADA"_qs, u"BitLocker no informat"_qs, NivellEstat::INFO}));
    EXPECT_EQ(bitlocker("  "),
              (CasellaEstat{u"SENSE DADA"_qs, u"BitLocker no informat"_qs, NivellEstat::INFO}));
}

// The same e is filled three times, so each call must overwrite what the one before left: unread,
// then bad, then good values.
TEST(EstatRapid, HoraReiniciDispositius) {
    InstantaniaLenta s;
    EstatRapidPrincipal e;
    _main_aplicar_instantania_lenta(s, e);
    EXPECT_EQ(e.time, (CasellaEstat{u"INCOMPLET"_qs, u"sense lectura"_qs, NivellEstat::INFO}));
    EXPECT_EQ(e.updates, (CasellaEstat{u"INCOMPLET"_qs, u"sense lectura"_qs, NivellEstat::INFO}));
    EXPECT_EQ(e.devices, (CasellaEstat{u"INCOMPLET"_qs, u"sense lectura"_qs, NivellEstat::INFO}));
    s.time_sync = false;
    s.pending_reboot = true;
    s.device_errors = 4;
    // The retry request and its delay are not shown in a tile; they pass through to the result
    // unchanged, 4500 ms here.
    s.defender_retry_needed = true;
    s.defender_retry_after_ms = 4500;
    _main_aplicar_instantania_lenta(s, e);
    EXPECT_EQ(e.time, (CasellaEstat{u"VIGILAR"_qs, u"hora no sincronitzada"_qs, NivellEstat::VIGILAR}));
    EXPECT_EQ(e.updates,
              (CasellaEstat{u"VIGILAR"_qs, u"Windows té un reinici pendent"_qs, NivellEstat::VIGILAR}));
    EXPECT_EQ(e.devices,
              (CasellaEstat{u"VIGILAR"_qs, u"4 dispositiu(s) amb codi d'error"_qs, NivellEstat::VIGILAR}));
    EXPECT_TRUE(e.defender_retry_needed);
    EXPECT_EQ(e.defender_retry_after_ms, 4500);
    s.time_sync = true;
    s.pending_reboot = false;
    s.device_errors = 0;
    _main_aplicar_instantania_lenta(s, e);
    EXPECT_EQ(e.time.level, NivellEstat::OK);
    EXPECT_EQ(e.updates, (CasellaEstat{u"BÉ"_qs, u"cap reinici pendent"_qs, NivellEstat::OK}));
    EXPECT_EQ(e.devices, (CasellaEstat{u"BÉ"_qs, u"cap codi d'error"_qs, NivellEstat::OK}));
}

TEST(EstatRapid, BateriaIXarxa) {
    SistemaInfoFals info;
    // Declared after info so that it is destroyed first: the substitution ends before the object
    // it points the code at is gone.
    plataforma::Substitucio<plataforma::SistemaInfo> s(info);
    // Off the mains, 20 is still VIGILAR and 21 is OK, while 7 falls to ATENCIO. An unknown plug
    // state counts as on battery, and being plugged in gives OK even at 5. 7.6 is shown rounded,
    // as 8%, and stays in the middle level.
    const struct {
        double carrega;
        std::optional<bool> endollat;
        const char* valor;
        const char* detall;
        NivellEstat nivell;
    } casos[] = {{20, false, "20%", "amb bateria", NivellEstat::VIGILAR},
                 {21, false, "21%", "amb bateria", NivellEstat::OK},
                 {7, std::nullopt, "7%", "amb bateria", NivellEstat::ATENCIO},
                 {5, true, "5%", "endollat", NivellEstat::OK},
                 {7.6, false, "8%", "amb bateria", NivellEstat::VIGILAR}};
    using T = plataforma::TipusInterficie;
    // Three interfaces give "2 interfícies": the loopback is left out, and the Wi-Fi counts once
    // although it has two addresses.
    info.ifs = std::vector{interficie("Ethernet", true, T::Ethernet, {"192.168.1.5"}),
                           interficie("Wi-Fi", true, T::Wifi, {"10.0.0.8", "169.254.1.1"}),
                           interficie("Loopback", true, T::Bucle, {"127.0.0.1"})};
    for (const auto& c : casos) {
        info.bat = plataforma::Bateria{c.carrega, c.endollat, std::nullopt};
        EstatRapidPrincipal e;
        _main_aplicar_bateria_xarxa(e);
        EXPECT_EQ(e.battery,
                  (CasellaEstat{QString::fromUtf8(c.valor), QString::fromUtf8(c.detall), c.nivell}))
            << c.carrega;
        EXPECT_EQ(e.network, (CasellaEstat{u"CONNECTADA"_qs, u"2 interfícies"_qs, NivellEstat::OK}));
    }
    info.bat.reset();
    // A 169.254 address is link-local, the kind a machine gives itself when no DHCP server
    // answers, so an interface with nothing else does not count as connected.
    info.ifs = std::vector{interficie("Ethernet", true, T::Ethernet, {"169.254.7.7"})};
    EstatRapidPrincipal e;
    _main_aplicar_bateria_xarxa(e);
    EXPECT_EQ(e.battery, (CasellaEstat{u"—"_qs, u"sense dada"_qs, NivellEstat::INFO}));
    EXPECT_EQ(e.network, (CasellaEstat{u"REVISAR"_qs, u"cap IPv4 activa"_qs, NivellEstat::VIGILAR}));
}

TEST(EstatRapid, ForaDeWindowsElsGrupsLentsSonIncomplets) {
    QTemporaryDir dades;
    EntornFals entorn;
    entorn.windows = false;
    // Points the data folder at the temporary one, as the call creates its report folder there,
    // which is checked below, and must not touch the user's own.
    entorn.variables["LOCALAPPDATA"] = dades.path().toStdString();
    SistemaInfoFals info;
    plataforma::Substitucio<plataforma::Entorn> s1(entorn);
    plataforma::Substitucio<plataforma::SistemaInfo> s2(info);
    info.ifs = std::vector<plataforma::InterficieXarxa>{};
    const EstatRapidPrincipal e = _main_quick_status_windows();
    EXPECT_EQ(e.security, (CasellaEstat{u"INCOMPLET"_qs, u"Defender: sense dada"_qs, NivellEstat::INFO}));
    EXPECT_EQ(e.time, (CasellaEstat{u"INCOMPLET"_qs, u"sense lectura"_qs, NivellEstat::INFO}));
    EXPECT_EQ(e.bitlocker.level, NivellEstat::INFO);
    EXPECT_EQ(e.devices.value, u"INCOMPLET");
    EXPECT_EQ(e.network.value, u"REVISAR");
    EXPECT_EQ(e.integrity,
              (CasellaEstat{u"SENSE DADA"_qs, u"cap verificació guardada"_qs, NivellEstat::INFO}));
    EXPECT_TRUE(QDir(dades.filePath(QStringLiteral("LurviaVardel/reparacions_integritat"))).exists());
    EXPECT_FALSE(e.defender_retry_needed);
    // Every listed key must lead to a tile, and an unknown key gives null, so a caller with a key
    // from elsewhere has to check the pointer.
    for (const QString& clau : GRUPS_ESTAT_RAPID) EXPECT_NE(e.grup(clau), nullptr);
    EXPECT_EQ(e.grup(QStringLiteral("altre")), nullptr);
}

// The date shown comes from the file name, SFC_20250314_101500 giving 14/03/2025, and a name
// without one gets a wording without a date. A good criterion, BÉ or OK, is not enough: any
// pending or new file lowers it to VIGILAR, a missing count line reading as 0.
TEST(IntegritatRapida, Informes) {
    const struct {
        const char* nom;
        QByteArray text;
        CasellaEstat esperat;
    } casos[] = {
        {"SFC_20250314_101500.txt",
         informe("BÉ", "0", "0"),
         {u"BÉ"_qs, u"última verificació 14/03/2025"_qs, NivellEstat::OK}},
        {"sfc_manual.txt",
         informe("OK", "0", "0"),
         {u"BÉ"_qs, u"última verificació correcta"_qs, NivellEstat::OK}},
        {"SFC_20250314_101500.txt",
         informe("BÉ", "2", "0"),
         {u"VIGILAR"_qs, u"2 pendents · 0 nous"_qs, NivellEstat::VIGILAR}},
        {"SFC_20250314_101500.txt",
         informe("BÉ", nullptr, "1"),
         {u"VIGILAR"_qs, u"0 pendents · 1 nous"_qs, NivellEstat::VIGILAR}},
        {"SFC_20250314_101500.txt",
         informe("VIGILAR", "0", "0"),
         {u"REVISAR"_qs, u"VIGILAR"_qs, NivellEstat::VIGILAR}},
        {"SFC_20250314_101500.txt",
         informe("—", "0", "0"),
         {u"INCOMPLET"_qs, u"informe 14/03/2025"_qs, NivellEstat::INFO}},
        {"sfc_manual.txt",
         "REPARACIÓ\nres més\n",
         {u"INCOMPLET"_qs, u"informe sense criteri"_qs, NivellEstat::INFO}},
        // The repair section's own criterion is not the verification's.
        {"SFC_20250101_000000.txt",
         informe(nullptr, "0", "0"),
         {u"INCOMPLET"_qs, u"informe 01/01/2025"_qs, NivellEstat::INFO}},
    };
    for (const auto& c : casos) {
        // A new folder for each case, since several cases share a file name and the function picks
        // one report from all it finds.
        QTemporaryDir carpeta;
        escriure(carpeta.filePath(QString::fromUtf8(c.nom)), c.text);
        EXPECT_EQ(_main_integrity_status_de_carpeta(carpeta.path()), c.esperat)
            << c.nom << " " << c.text.toStdString();
    }
}

TEST(IntegritatRapida, ElMesNouINomesFitxersSfc) {
    QTemporaryDir carpeta;
    const CasellaEstat inici{u"SENSE DADA"_qs, u"cap verificació guardada"_qs, NivellEstat::INFO};
    EXPECT_EQ(_main_integrity_status_de_carpeta(carpeta.path()), inici);
    // No folder at all, and below a path that does not exist, read the same as an empty folder: no
    // data, not an error.
    EXPECT_EQ(_main_integrity_status_de_carpeta(std::nullopt), inici);
    EXPECT_EQ(_main_integrity_status_de_carpeta(carpeta.filePath(QStringLiteral("no_hi_es"))), inici);
    // A folder with a report's name and the latest date: it must be passed over, as must
    // informe.txt below, whose content is good but whose name does not start with SFC.
    ASSERT_TRUE(QDir(carpeta.path()).mkdir(QStringLiteral("SFC_20990101_000000.txt")));
    escriure(carpeta.filePath(QStringLiteral("informe.txt")), informe("BÉ", "0", "0"));
    EXPECT_EQ(_main_integrity_status_de_carpeta(carpeta.path()), inici);

    escriure(carpeta.filePath(QStringLiteral("SFC_20250101_000000.txt")), informe("BÉ", "3", "0"));
    escriure(carpeta.filePath(QStringLiteral("SFC_20250314_101500.txt")), informe("BÉ", "0", "0"));
    // Both reports were written within moments of each other, so this one's modification time is
    // moved back 30 days to make it clearly the older. The file must be open for setFileTime, and
    // ReadWrite keeps its content where WriteOnly alone would empty it.
    QFile vell(carpeta.filePath(QStringLiteral("SFC_20250101_000000.txt")));
    ASSERT_TRUE(vell.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        vell.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
    vell.close();
    // The older report has 3 pending files and would give VIGILAR, so BÉ shows that the newer one
    // was chosen.
    EXPECT_EQ(_main_integrity_status_de_carpeta(carpeta.path()).value, u"BÉ");
}
