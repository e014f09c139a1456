#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>

#include "comu/nucli_executor.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "inventory/suport_controladors.h"
#include "netsec/bitlocker.h"
#include "netsec/obridors.h"
#include "netsec/suport_netsec.h"
#include "suport/dialegs.h"
#include "suport/formes_clau.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace vardel::proves;
using namespace Qt::StringLiterals;

namespace {

const std::string VOLUMS = "Get-BitLockerVolume";
const std::string ESDEVENIMENTS = "Get-WinEvent";

// The passwords the event fixture carries, whole and across the 900-character cut.
const QStringList CLAUS{u"111122-333344-555566-777788-999900-121212-343434-565656"_s,
                        u"482019 772341 009812 334455 667788 991122 445566 778899"_s,
                        u"246801-135792-864209-975310-112358-132134-558914-423337"_s};

class RellotgeMadrid : public Rellotge {
public:
    QTimeZone zona() const override { return QTimeZone(QByteArrayLiteral("Europe/Madrid")); }
};

VolumBitLocker volum(const QString& estat, double percentatge, const QString& proteccio) {
    VolumBitLocker v;
    v.volume_status = estat;
    v.percentage = percentatge;
    v.protection = proteccio;
    return v;
}

TEST(BitLocker, CriteriIExplicacio) {
    const QString regla1 = u"El disc continua xifrat"_s;
    const QString regla2 = u"La protecció BitLocker està aturada"_s;
    const QString regla3 = u"La protecció BitLocker està activa"_s;
    const QString regla4 = u"Aquest volum no està xifrat"_s;
    const QString regla5 = u"Windows no ha donat prou informació"_s;
    const std::vector<std::tuple<VolumBitLocker, QString, QString, qsizetype>> casos{
        {volum(u"FullyEncrypted"_s, 100, u"Off"_s), u"VIGILAR"_s, regla1, 5},
        {volum(u"FullyEncrypted"_s, 100, u" on "_s), u"BÉ"_s, regla3, 1},
        {volum(u"FullyEncrypted"_s, 100, u"1"_s), u"BÉ"_s, regla3, 1},
        // Never encrypted and so unprotected: a choice, not a fault.
        {volum(u"FullyDecrypted"_s, 0, u"Off"_s), u"INFORMATIU"_s, regla4, 2},
        {volum(u"FullyDecrypted"_s, 0, u"0"_s), u"INFORMATIU"_s, regla4, 2},
        {volum(u"FullyDecrypted"_s, 0, u"Unknown"_s), u"INFO INCOMPLETA"_s, regla4, 2},
        {volum(u"EncryptionInProgress"_s, 1, u"Unknown"_s), u"INFO INCOMPLETA"_s, regla5, 1},
        {volum(u"EncryptionInProgress"_s, 99.0, u"Off"_s), u"VIGILAR"_s, regla1, 5},
        {volum(u"EncryptionInProgress"_s, 98.9, u"Off"_s), u"VIGILAR"_s, regla2, 3},
        {volum(u""_s, 0, u""_s), u"INFO INCOMPLETA"_s, regla5, 1},
    };
    for (const auto& [v, criteri, explicacio, passos] : casos) {
        EXPECT_EQ(_criteri_bitlocker_vardel(v), criteri) << u8(v.volume_status) << " " << u8(v.protection);
        const auto [text, llista] = _explicacio_bitlocker_vardel(v);
        EXPECT_TRUE(text.startsWith(explicacio)) << u8(text);
        EXPECT_EQ(llista.size(), passos);
    }
    EXPECT_EQ(_explicacio_bitlocker_vardel(volum(u"FullyEncrypted"_s, 100, u"On"_s)).second,
              QStringList{u"No cal canviar res."_s});

    EXPECT_EQ(_bitlocker_protection_text(u"Off"_s), u"Protecció aturada"_s);
    EXPECT_EQ(_bitlocker_protection_text(u"Unknown"_s), u"Unknown"_s);
    EXPECT_EQ(_bitlocker_protection_text(u" "_s), u"—"_s);
    EXPECT_EQ(_bitlocker_volume_text(u"DecryptionPaused"_s), u"Desxifrat pausat"_s);
    EXPECT_EQ(_bitlocker_volume_text(u"fullyencrypted"_s), u"fullyencrypted"_s);
    EXPECT_EQ(_bitlocker_percentage_text(json(99.6)), u"100%"_s);
    EXPECT_EQ(_bitlocker_percentage_text(json("x")), u"—"_s);
}

TEST(BitLocker, ClausDeRecuperacioEmmascarades) {
    const QString oculta = CLAU_OCULTA;
    const std::vector<std::pair<QString, QString>> casos{
        {u"Clau: "_s + CLAUS[0] + u"."_s, u"Clau: "_s + oculta + u"."_s},
        {CLAUS[1], oculta},
        {u"111122.333344.555566.777788.999900.121212.343434.565656"_s, oculta},
        {u"111122 - 333344 - 555566 - 777788 - 999900 - 121212 - 343434 - 565656"_s, oculta},
        {u"111122333344555566777788999900121212343434565656"_s, oculta},
        {CLAUS[0] + u" i "_s + CLAUS[2], oculta + u" i "_s + oculta},
        // Line ends, underscores and long blanks join groups too.
        {u"Recovery password:\r\n"_s + CLAUS[0].split(u'-').join(u"\r\n"_s), u"Recovery password:\r\n"_s + oculta},
        {CLAUS[0].split(u'-').join(u'_'), oculta},
        {CLAUS[0].split(u'-').join(u"      "_s), oculta},
        // The whole run of groups goes, so none of the password's stays.
        {u"Event 845512 123453-234564-345675-456786-567897-679008-780119-902132."_s, u"Event "_s + oculta + u"."_s},
        {u"102030-405060-708090-112233-445566-778899-101010-"_s + CLAUS[0], oculta},
        // A lone UTF-16 half anywhere does not stop the masking (it comes back as U+FFFD).
        {QString(QChar(0xD800)) + u"Clau: "_s + CLAUS[0], u"\uFFFDClau: "_s + oculta},
        // Seven groups are part of one too. Glued to a digit, a letter or an underscore it still is one.
        {u"111122-333344-555566-777788-999900-121212-343434"_s, oculta},
        {u"9"_s + CLAUS[0], oculta},
        {CLAUS[0] + u"7"_s, oculta},
        {u"x"_s + CLAUS[0], u"x"_s + oculta},
        {CLAUS[0] + u"_"_s, oculta + u"_"_s},
        {u""_s, u""_s},
    };
    for (const auto& [text, esperat] : casos) EXPECT_EQ(_redactar_claus_bitlocker(text), esperat) << u8(text);

    // Masked before the cut; what a cut leaves of one is masked too.
    const QString llarg = u"Clau: "_s + CLAUS[0] + u" fi"_s;
    EXPECT_EQ(_missatge_bitlocker_segur(llarg, 20), u"Clau: "_s + oculta);
    EXPECT_EQ(_missatge_bitlocker_segur(llarg, 6 + oculta.size() + 2), u"Clau: "_s + oculta + u" f"_s);
    const QString enganxada = u"Clau: "_s + CLAUS[0] + u"x"_s;  // not whole, so not masked whole
    EXPECT_EQ(_missatge_bitlocker_segur(enganxada, 6 + 17), u"Clau: "_s + oculta);
    EXPECT_EQ(_missatge_bitlocker_segur(u"Codi 0x8031004A"_s, 900), u"Codi 0x8031004A"_s);
}

TEST(BitLocker, LecturaDeVolumsIEsdeveniments) {
    RellotgeMadrid rellotge;
    SubstitucioRellotge s(rellotge);
    PowerShellFals ps;
    ps.entorn.administrador = true;
    ps.respondre_fixture(VOLUMS, u"netsec/bitlocker_volums.json");
    ps.respondre_fixture(ESDEVENIMENTS, u"netsec/bitlocker_esdeveniments.json");
    const LecturaBitLocker l = llegir_bitlocker_windows();
    EXPECT_TRUE(l.errors.isEmpty());
    EXPECT_FALSE(l.cal_administrador);
    QStringList volums;
    for (const VolumBitLocker& v : l.volumes) volums << v.mount + u'|' + v.criterion + u'|' + v.protectors;
    EXPECT_EQ(volums, (QStringList{u"C:|VIGILAR|Tpm"_s, u"D:|VIGILAR|RecoveryPassword, Password"_s,
                                   u"E:|INFORMATIU|"_s,
                                   u"\\\\?\\Volume{2f1c3e5a-0000-0000-0000-100000000000}\\|INFO INCOMPLETA|"_s}));
    ASSERT_EQ(l.events.size(), 4u);
    EXPECT_EQ(l.events[0].id, 845);
    EXPECT_EQ(l.events[0].log, u"Microsoft-Windows-BitLocker/BitLocker Management"_s);
    EXPECT_TRUE(l.events[0].message.endsWith(u"Recovery password: [CLAU DE RECUPERACIÓ OCULTA]."_s));
    EXPECT_EQ(l.events[1].message,
              u"Password "_s + CLAU_OCULTA + u" kept; seven groups too: "_s + CLAU_OCULTA +
                  u"; not a password: 512110190592 bytes, 2026-12-14T08:00:02.447000+01:00, "
                  u"event 24620, RecordId 123456."_s);
    EXPECT_TRUE(l.events[2].message.endsWith(u" Key: [CLAU DE RECUPERACIÓ OCULTA]"_s)) << u8(l.events[2].message.right(40));
    EXPECT_EQ(l.events[2].message.size(), 886 + CLAU_OCULTA.size());
    EXPECT_TRUE(l.events[3].message.isEmpty());
    // The scripts never name a protector's password.
    for (const std::string& script : ps.scripts()) {
        EXPECT_EQ(script.find("RecoveryPassword"), std::string::npos);
        EXPECT_EQ(script.find("Get-BitLockerVolume -MountPoint"), std::string::npos);
    }
}

TEST(BitLocker, SenseAdministradorIFallades) {
    PowerShellFals ps;
    ps.respondre_fixture(VOLUMS, u"netsec/bitlocker_sense_administrador.json");
    ps.respondre(ESDEVENIMENTS, acabat(0, R"({"Events":[],"Errors":["Microsoft-Windows-BitLocker/BitLocker Management: Attempted to perform an unauthorized operation."]})"));
    LecturaBitLocker l = llegir_bitlocker_windows();
    EXPECT_TRUE(l.cal_administrador);
    EXPECT_EQ(l.errors, QStringList{u"Esdeveniments BitLocker: Microsoft-Windows-BitLocker/BitLocker Management: "
                                    u"Attempted to perform an unauthorized operation."_s});

    // Elevated, a failed query is an error; both parts fail on their own.
    ps.entorn.administrador = true;
    ps.respondre(VOLUMS, acabat(0, R"({"Volumes":[],"Error":"Generic failure","Command":true})"));
    ps.respondre(ESDEVENIMENTS, temps_esgotat());
    l = llegir_bitlocker_windows();
    EXPECT_FALSE(l.cal_administrador);
    EXPECT_EQ(l.errors, (QStringList{u"Volums BitLocker: Generic failure"_s,
                                     u"Esdeveniments BitLocker: La consulta ha superat el límit de 35 segons."_s}));

    // No BitLocker command is an answer; a lone volume is a list of one; other shapes fail,
    // a volume outside its envelope too.
    ps.respondre(VOLUMS, acabat(0, R"({"Volumes":[],"Error":null,"Command":false})"));
    ps.respondre(ESDEVENIMENTS, acabat(0, R"({"Events":[],"Errors":[]})"));
    l = llegir_bitlocker_windows();
    EXPECT_TRUE(l.errors.isEmpty());
    EXPECT_TRUE(l.sense_bitlocker);
    EXPECT_FALSE(l.cal_administrador);
    ps.respondre(ESDEVENIMENTS, acabat(0, "\"x\""));
    EXPECT_EQ(llegir_bitlocker_windows().errors,
              QStringList{u"Esdeveniments BitLocker: Windows ha retornat un format inesperat."_s});
    ps.respondre(ESDEVENIMENTS, acabat(0, R"({"Events":[],"Errors":[]})"));
    ps.respondre(VOLUMS,
                 acabat(0, R"({"Volumes":{"MountPoint":"C:","ProtectionStatus":"On"},"Error":null})"));
    l = llegir_bitlocker_windows();
    ASSERT_EQ(l.volumes.size(), 1u);
    EXPECT_EQ(l.volumes[0].criterion, u"BÉ"_s);
    for (const char* forma : {"3", R"({"MountPoint":"C:","ProtectionStatus":"On"})"}) {
        ps.respondre(VOLUMS, acabat(0, forma));
        l = llegir_bitlocker_windows();
        EXPECT_TRUE(l.volumes.empty()) << forma;
        EXPECT_EQ(l.errors, QStringList{u"Windows ha retornat un format BitLocker inesperat."_s}) << forma;
    }

    ps.entorn.windows = false;
    EXPECT_EQ(llegir_bitlocker_windows().errors,
              QStringList{u"Aquesta funció només està disponible a Windows."_s});
}

// Every text a reading keeps, of its volumes, its events and its errors.
QStringList textos_lectura(const LecturaBitLocker& l) {
    QStringList t = l.errors;
    for (const VolumBitLocker& v : l.volumes) {
        t << v.mount << v.volume_type << v.volume_status << v.protection << v.method << v.lock << v.protectors
          << _bitlocker_protection_text(v.protection) << _bitlocker_volume_text(v.volume_status)
          << _bitlocker_percentage_text(v.percentage);
    }
    for (const EsdevenimentBitLocker& e : l.events) t << e.time_raw << e.level << e.log << e.message;
    return t;
}

void sense_grups(const QStringList& textos) {
    const QStringList grups = CLAUS[0].split(u'-');
    for (const QString& t : textos) {
        for (const QString& g : grups) EXPECT_FALSE(t.contains(g)) << u8(g) << " a: " << u8(t);
    }
}

TEST(BitLocker, CapTextDeLaLecturaMostraUnaClau) {
    PowerShellFals ps;
    ps.entorn.administrador = true;
    // Each group of the password parted as Windows may print it: line ends, blanks, underscores.
    const auto clau = [](const char* sep) { return CLAUS[0].split(u'-').join(QString::fromUtf8(sep)); };
    const std::string volums =
        R"({"Volumes":[{"MountPoint":"C:","VolumeType":")" + u8(clau("\\r\\n")) + R"(","VolumeStatus":")" +
        u8(clau("\\t")) + R"(","ProtectionStatus":")" + u8(clau("_")) + R"(","EncryptionPercentage":1.1112233334455557e47,"EncryptionMethod":")" +
        u8(clau("    ")) + R"(","LockStatus":")" + u8(clau("\\u00a0")) +
        R"(","AutoUnlockEnabled":null,"KeyProtectors":"Tpm"}],"Error":")" + u8(clau("\\n")) + R"(","Command":true})";
    const std::string esdeveniments =
        R"({"Events":[{"Time":"2026-12-15T10:20:11.4470000+01:00","Id":845,"Level":"Information","Log":"Microsoft-Windows-BitLocker/BitLocker Management","Message":"Recovery password:\r\n)" +
        u8(clau("\\r\\n")) +
        R"(\r\n"},{"Time":"2026-12-14T10:20:11.0000000+01:00","Id":24620,"Level":"Warning","Log":"x","Message":"Event 845512 )" +
        u8(CLAUS[0]) + R"(."}],"Errors":["Microsoft-Windows-BitLocker/BitLocker Operational: )" + u8(clau("\\r\\n")) +
        R"("]})";
    ps.respondre(VOLUMS, acabat(0, volums));
    ps.respondre(ESDEVENIMENTS, acabat(0, esdeveniments));
    LecturaBitLocker l = llegir_bitlocker_windows();
    ASSERT_EQ(l.volumes.size(), 1u);
    ASSERT_EQ(l.events.size(), 2u);
    EXPECT_EQ(l.volumes[0].volume_type, CLAU_OCULTA);
    EXPECT_EQ(l.volumes[0].lock, CLAU_OCULTA);
    EXPECT_EQ(l.events[0].message, u"Recovery password:\r\n"_s + CLAU_OCULTA);
    EXPECT_EQ(l.events[1].message, u"Event "_s + CLAU_OCULTA + u"."_s);
    EXPECT_EQ(l.errors, (QStringList{u"Volums BitLocker: "_s + CLAU_OCULTA,
                                     u"Esdeveniments BitLocker: Microsoft-Windows-BitLocker/BitLocker Operational: "_s +
                                         CLAU_OCULTA}));
    sense_grups(textos_lectura(l));

    // PowerShell's own error, with Windows' line ends, on standard error.
    ps.respondre(ESDEVENIMENTS, acabat(1, "", "Get-WinEvent : " + u8(clau("\r\n")) + "\r\nAt line:1 char:1"));
    l = llegir_bitlocker_windows();
    ASSERT_EQ(l.errors.size(), 2);
    EXPECT_EQ(l.errors[1], u"Esdeveniments BitLocker: Get-WinEvent : "_s + CLAU_OCULTA + u"\nAt line:1 char:1"_s);
    sense_grups(textos_lectura(l));
}

// Every shape Windows prints a password in, in each text the reader keeps: a volume error, an
// event's message, the events' errors, and PowerShell's own error on standard error.
TEST(BitLocker, CapFormaDeWindowsMostraLaClau) {
    PowerShellFals ps;
    ps.entorn.administrador = true;
    for (const FormaClau& f : formes_clau(false)) {
        const std::string text = json(u8(f.text)).dump();
        ps.respondre(VOLUMS, acabat(0, R"({"Volumes":[],"Error":)" + text + R"(,"Command":true})"));
        ps.respondre(ESDEVENIMENTS,
                     acabat(0, R"({"Events":[{"Time":"x","Id":845,"Level":"Error","Log":"L","Message":)" +
                                   text + R"(}],"Errors":[)" + text + "]}"));
        LecturaBitLocker l = llegir_bitlocker_windows();
        ASSERT_EQ(l.errors.size(), 2) << u8(f.nom);
        ASSERT_EQ(l.events.size(), 1u) << u8(f.nom);
        for (const QString& t : l.errors + QStringList{l.events[0].message})
            EXPECT_TRUE(sense_digits_de_clau(t)) << u8(f.nom) << ":\n" << u8(t);

        ps.respondre(ESDEVENIMENTS, acabat(1, "", u8(f.text)));
        l = llegir_bitlocker_windows();
        ASSERT_EQ(l.errors.size(), 2) << u8(f.nom);
        EXPECT_TRUE(l.errors[1].startsWith(u"Esdeveniments BitLocker: "_s)) << u8(l.errors[1]);
        EXPECT_TRUE(sense_digits_de_clau(l.errors[1])) << u8(f.nom) << ":\n" << u8(l.errors[1]);
    }

    // Pretty-printed, the events' errors part one password into two strings: two errors, each masked.
    ps.respondre(ESDEVENIMENTS, acabat(0, u8(errors_json_amb_sagnat())));
    const LecturaBitLocker l = llegir_bitlocker_windows();
    EXPECT_EQ(l.errors.mid(1),
              (QStringList{u"Esdeveniments BitLocker: Microsoft-Windows-BitLocker/BitLocker Operational: "_s +
                               CLAU_OCULTA,
                           u"Esdeveniments BitLocker: "_s + CLAU_OCULTA}));
}

// A cut answer of either script, at every character of the password it carries: the error
// says where the answer stopped and quotes none of it.
TEST(BitLocker, UnaRespostaTalladaNoMostraLaClau) {
    PowerShellFals ps;
    ps.entorn.administrador = true;
    const std::string esdeveniments = fixture(u"netsec/bitlocker_esdeveniments.json");
    const std::string volums = R"({"Volumes":[{"MountPoint":"C:","VolumeType":"Recovery password: )" + u8(CLAUS[0]) +
                               R"("}],"Error":null,"Command":true})";
    for (const std::string* sencer : {&esdeveniments, &volums}) {
        const bool son_volums = sencer == &volums;
        const std::size_t inici = sencer->find(u8(CLAUS[0]));
        ASSERT_NE(inici, std::string::npos);
        for (std::size_t tall = inici + 1; tall < inici + static_cast<std::size_t>(CLAUS[0].size()); ++tall) {
            ps.respondre(son_volums ? VOLUMS : ESDEVENIMENTS, acabat(0, sencer->substr(0, tall)));
            ps.respondre(son_volums ? ESDEVENIMENTS : VOLUMS,
                         acabat(0, son_volums ? R"({"Events":[],"Errors":[]})"
                                              : R"({"Volumes":[],"Error":null,"Command":true})"));
            const LecturaBitLocker l = llegir_bitlocker_windows();
            ASSERT_EQ(l.errors.size(), 1) << tall;
            EXPECT_TRUE(l.errors[0].startsWith(
                (son_volums ? u"Volums BitLocker: "_s : u"Esdeveniments BitLocker: "_s) +
                u"No s'ha pogut interpretar la resposta de Windows: JSON incomplet: s'acaba a la línia 1, columna "_s))
                << u8(l.errors[0]);
            EXPECT_FALSE(l.errors[0].contains(u"Recovery"_s)) << u8(l.errors[0]);
            sense_grups(l.errors);
        }
    }
}

QStringList columna(FinestraModul* f, const QString& id) {
    QStringList c;
    for (int i = 0; i < f->taula()->nombre_files(); ++i) c << f->taula()->valor(i, id);
    return c;
}

QPlainTextEdit* text_esdeveniments() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle().endsWith(u"Esdeveniments BitLocker"_s))
            return w->findChild<QPlainTextEdit*>();
    }
    return nullptr;
}

// Every text the window shows or lets the user copy, with any six-digit group of a password.
void sense_grups_de_claus(const QStringList& textos) {
    QStringList grups;
    for (const QString& c : CLAUS) grups << c.split(QRegularExpression(u"[ -]"_s));
    for (const QString& t : textos) {
        for (const QString& g : grups) EXPECT_FALSE(t.contains(g)) << u8(g) << " a: " << u8(t);
    }
}

TEST(FinestraBitLocker, TaulaDetallAutomaticIEsdeveniments) {
    RellotgeMadrid rellotge;
    SubstitucioRellotge s(rellotge);
    PowerShellFals ps;
    ps.entorn.administrador = true;
    ps.respondre_fixture(VOLUMS, u"netsec/bitlocker_volums.json");
    ps.respondre_fixture(ESDEVENIMENTS, u"netsec/bitlocker_esdeveniments.json");
    QWidget pare;
    obrir_bitlocker_windows(&pare, true);
    FinestraModul* f = finestra_modul_llegida(u"BitLocker"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · 4 volum(s) · 4 esdeveniment(s) recents."_s);
    EXPECT_EQ(columna(f, u"volum"_s),
              (QStringList{u"C:"_s, u"D:"_s, u"E:"_s, u"\\\\?\\Volume{2f1c3e5a-0000-0000-0000-100000000000}\\"_s}));
    EXPECT_EQ(columna(f, u"criteri"_s), (QStringList{u"VIGILAR"_s, u"VIGILAR"_s, u"INFORMATIU"_s, u"INFO INCOMPLETA"_s}));
    EXPECT_EQ(columna(f, u"percent"_s), (QStringList{u"100%"_s, u"1%"_s, u"0%"_s, u"0%"_s}));
    EXPECT_EQ(columna(f, u"protectors"_s).mid(2), (QStringList{u"—"_s, u"—"_s}));
    EXPECT_EQ(f->taula()->etiqueta_color(2), u"vardel_note"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"0"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"3"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"Protecció aturada"_s);
    EXPECT_EQ(f->targeta(3)->detall()->text(), u"100% · Xifrat complet · protectors: Tpm"_s);

    // The system drive's detail opened by itself, once.
    ASSERT_TRUE(esperar_que([f] { return detall_obert(*f) != nullptr; }));
    FinestraDetall* d = detall_obert(*f);
    const QString text = d->text()->toPlainText();
    EXPECT_TRUE(text.startsWith(u"CRITERI VARDEL: VIGILAR\n\nVOLUM: C:\n"_s)) << u8(text);
    EXPECT_TRUE(text.contains(u"DESBLOQUEIG AUTOMÀTIC: —\nTIPUS DE PROTECTOR: Tpm"_s));
    EXPECT_TRUE(text.contains(u"5. Si Windows no ofereix reprendre protecció"_s));
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"C: · Protecció aturada · Xifrat complet"_s);
    d->close();
    processar_esdeveniments();
    f->actualitzar();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    processar_esdeveniments();
    EXPECT_EQ(detall_obert(*f), nullptr);

    // The events, and every text of the module, carry no password.
    f->boto_pestanya(0, 0)->click();
    QPlainTextEdit* esdeveniments = text_esdeveniments();
    ASSERT_TRUE(esdeveniments);
    capturar(f, "bitlocker");
    capturar(esdeveniments->window(), "bitlocker_esdeveniments");
    const QString text_ev = esdeveniments->toPlainText();
    EXPECT_TRUE(text_ev.startsWith(u"2026-12-15 10:20:11 · ID 845 · Information\nLog: Microsoft-Windows-BitLocker/"
                                   u"BitLocker Management\n"_s))
        << u8(text_ev);
    EXPECT_TRUE(text_ev.contains(u"(sense missatge)\n\n"_s + QString(72, u'-')));
    QStringList textos{text_ev, f->etiqueta_estat()->text()};
    for (int i = 0; i < 4; ++i) textos << f->targeta(i)->valor()->text() << f->targeta(i)->detall()->text();
    for (int fila = 0; fila < f->taula()->nombre_files(); ++fila) {
        textos << f->taula()->fila(fila).valors;
        f->taula()->seleccionar_fila(fila);
        textos << f->etiqueta_seleccio()->text();
        FinestraDetall* det = obrir_detall_de(*f);
        ASSERT_TRUE(det);
        textos << det->text()->toPlainText();
        det->close();
    }
    sense_grups_de_claus(textos);
    tancar_finestres();
}

// The window's texts when Windows wrote a password into a volume's fields, an event and an error.
TEST(FinestraBitLocker, CapTextDeLaFinestraMostraUnaClau) {
    PowerShellFals ps;
    ps.entorn.administrador = true;
    const std::string linies = u8(CLAUS[0].split(u'-').join(u"\\r\\n"_s));
    ps.respondre(VOLUMS, acabat(0, R"({"Volumes":[{"MountPoint":"C:","VolumeType":")" + linies +
                                       R"(","VolumeStatus":"FullyEncrypted","ProtectionStatus":"On","EncryptionPercentage":100.0,"EncryptionMethod":"Key )" +
                                       linies + R"(","LockStatus":"Lock_)" + linies +
                                       R"(","AutoUnlockEnabled":null,"KeyProtectors":"Tpm"}],"Error":null,"Command":true})"));
    ps.respondre(
        ESDEVENIMENTS,
        acabat(
            0,
            R"({"Events":[{"Time":"2026-12-15T10:20:11.4470000+01:00","Id":845,"Level":"Information","Log":"L","Message":"Recovery password:\r\n)" +
                linies + R"("}],"Errors":[]})"));
    QWidget pare;
    obrir_bitlocker_windows(&pare, true);
    FinestraModul* f = finestra_modul_llegida(u"BitLocker"_s);
    ASSERT_TRUE(f);
    ASSERT_TRUE(esperar_que([f] { return detall_obert(*f) != nullptr; }));
    QStringList textos{f->etiqueta_estat()->text(), detall_obert(*f)->text()->toPlainText(),
                       f->etiqueta_seleccio()->text()};
    detall_obert(*f)->close();
    for (int i = 0; i < 4; ++i) textos << f->targeta(i)->valor()->text() << f->targeta(i)->detall()->text();
    textos << f->taula()->fila(0).valors;
    EXPECT_EQ(f->taula()->valor(0, u"tipus"_s), CLAU_OCULTA);
    f->boto_pestanya(0, 0)->click();
    QPlainTextEdit* esdeveniments = text_esdeveniments();
    ASSERT_TRUE(esdeveniments);
    EXPECT_TRUE(esdeveniments->toPlainText().contains(u"Recovery password:\r\n"_s + CLAU_OCULTA) ||
                esdeveniments->toPlainText().contains(u"Recovery password:\n"_s + CLAU_OCULTA))
        << u8(esdeveniments->toPlainText());
    textos << esdeveniments->toPlainText();
    esdeveniments->window()->close();

    // PowerShell's error, line by line, in the status line.
    ps.respondre(ESDEVENIMENTS, acabat(1, "", "Get-WinEvent : " + u8(CLAUS[0].split(u'-').join(u"\r\n"_s))));
    f->actualitzar();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura parcial · Els esdeveniments de BitLocker: Get-WinEvent : "_s + CLAU_OCULTA);
    textos << f->etiqueta_estat()->text() << f->etiqueta_estat()->toolTip();
    sense_grups_de_claus(textos);
    tancar_finestres();
}

// Fields that hold one group each show none once a line joins them (the C: card, the selection
// line), and the status line shows none of a password Windows wrapped in its errors.
TEST(FinestraBitLocker, CampsJuntatsIErrorsAjustats) {
    PowerShellFals ps;
    ps.entorn.administrador = true;
    const QStringList g = CLAU_PROVA.split(u'-');
    const QString ajustat =
        linia_format_list(u"Message"_s, u"recovery password: "_s + CLAU_PROVA + u" was backed up."_s, 23, 80);
    ps.respondre(
        VOLUMS,
        acabat(
            0,
            R"({"Volumes":[{"MountPoint":"C:","VolumeType":"OperatingSystem","VolumeStatus":")" + u8(g[1]) +
                R"(","ProtectionStatus":")" + u8(g[0]) + R"(","EncryptionPercentage":)" + u8(g[2]) +
                R"(,"EncryptionMethod":"XtsAes128","LockStatus":"Unlocked","AutoUnlockEnabled":null,"KeyProtectors":"Tpm"}],"Error":)" +
                json(u8(ajustat)).dump() + R"(,"Command":true})"));
    ps.respondre(
        ESDEVENIMENTS,
        acabat(1, "",
               u8(registre_error(u"The recovery password "_s + CLAU_PROVA + u" is not valid."_s, 120))));
    QWidget pare;
    obrir_bitlocker_windows(&pare, false);
    FinestraModul* f = finestra_modul_llegida(u"BitLocker"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->targeta(3)->detall()->text(), CLAU_OCULTA + u" · protectors: Tpm"_s);
    f->taula()->seleccionar_fila(0);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"C: · "_s + CLAU_OCULTA);
    const QString estat = f->etiqueta_estat()->text();
    EXPECT_TRUE(estat.startsWith(u"Lectura parcial · Els volums de BitLocker: Message"_s)) << u8(estat);
    EXPECT_TRUE(estat.contains(u" · Els esdeveniments de BitLocker: Get-WinEvent : The recovery password "_s))
        << u8(estat);
    for (const QString& t : {estat, f->etiqueta_estat()->toolTip()})
        EXPECT_TRUE(sense_digits_de_clau(t)) << u8(t);
    tancar_finestres();
}

// Logs that could not be read are no evidence that nothing happened: the events window says
// which could not be read and why, and "none found" only after every log was read.
TEST(FinestraBitLocker, EsdevenimentsNoLlegitsNoSonCapEsdeveniment) {
    const QString cap = u"No s'han trobat esdeveniments BitLocker recents en els logs consultats."_s;
    const QString cap_llegit =
        u"No s'han pogut llegir els logs BitLocker: Vardel no pot dir si hi ha esdeveniments recents."_s;
    const QString operational = u"Microsoft-Windows-BitLocker/BitLocker Operational: Access is denied"_s;
    const std::string esdeveniment =
        R"({"Time":"2026-12-15T10:20:11.4470000+01:00","Id":845,"Level":"Information","Log":"L","Message":"M"})";
    struct Cas {
        plataforma::ResultatProces resposta;
        QString inici;
    };
    const std::vector<Cas> casos{
        {acabat(1, "", "Get-WinEvent : Access is denied"),
         cap_llegit + u"\n• Get-WinEvent : Access is denied"_s},
        {acabat(0, R"({"Events":[],"Errors":[")" + u8(operational) + R"("]})"),
         cap_llegit + u"\n• "_s + operational},
        {acabat(0, R"({"Events":[)" + esdeveniment + R"(],"Errors":[")" + u8(operational) + R"("]})"),
         u"Alguns logs BitLocker no s'han pogut llegir:\n• "_s + operational +
             u"\n\n2026-12-15 10:20:11 · ID 845"_s},
        {acabat(0, R"({"Events":[],"Errors":[]})"), cap},
    };
    RellotgeMadrid rellotge;
    SubstitucioRellotge s(rellotge);
    PowerShellFals ps;
    ps.entorn.administrador = true;
    ps.respondre_fixture(VOLUMS, u"netsec/bitlocker_volums.json");
    QWidget pare;
    for (const Cas& c : casos) {
        SCOPED_TRACE(u8(c.inici));
        ps.respondre(ESDEVENIMENTS, c.resposta);
        obrir_bitlocker_windows(&pare, false);
        FinestraModul* f = finestra_modul_llegida(u"BitLocker"_s);
        ASSERT_TRUE(f);
        f->boto_pestanya(0, 0)->click();
        QPlainTextEdit* esdeveniments = text_esdeveniments();
        ASSERT_TRUE(esdeveniments);
        const QString text = esdeveniments->toPlainText();
        EXPECT_TRUE(text.startsWith(c.inici)) << u8(text);
        if (c.inici != cap) {
            EXPECT_FALSE(text.contains(cap)) << u8(text);
        }
        tancar_finestres();
    }
}

// Before the first reading has ended no log was read: the events window says it is reading,
// never that none was found.
TEST(FinestraBitLocker, EsdevenimentsAbansDAcabarLaLectura) {
    // Holds the reading's scripts until the test lets them go.
    struct Porta {
        std::mutex m;
        std::condition_variable cv;
        bool oberta = false;
        bool esperant = false;
    } porta;
    PowerShellFals ps;
    ps.entorn.administrador = true;
    ps.respondre_fixture(VOLUMS, u"netsec/bitlocker_volums.json");
    ps.respondre(ESDEVENIMENTS, acabat(0, R"({"Events":[],"Errors":[]})"));
    const auto respondre = ps.processos.respondre;
    ps.processos.respondre = [&porta, respondre](const plataforma::PeticioProces& p) {
        std::unique_lock l(porta.m);
        porta.esperant = true;
        porta.cv.wait(l, [&porta] { return porta.oberta; });
        l.unlock();
        return respondre(p);
    };
    const auto obrir_porta = [&porta] {
        std::lock_guard l(porta.m);
        porta.oberta = true;
        porta.cv.notify_all();
    };
    QWidget pare;
    obrir_bitlocker_windows(&pare, false);
    FinestraModul* f = nullptr;
    ASSERT_TRUE(esperar_que([&] {
        std::lock_guard l(porta.m);
        f = finestra_modul_oberta(u"BitLocker"_s);
        return f != nullptr && porta.esperant;
    }));
    ASSERT_TRUE(f->ocupat());
    f->boto_pestanya(0, 0)->click();
    QPlainTextEdit* esdeveniments = text_esdeveniments();
    const QString abans = esdeveniments != nullptr ? esdeveniments->toPlainText() : QString();
    if (esdeveniments != nullptr) esdeveniments->window()->close();
    obrir_porta();
    ASSERT_TRUE(esdeveniments);
    EXPECT_EQ(abans, u"Llegint BitLocker i esdeveniments recents..."_s);

    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    f->boto_pestanya(0, 0)->click();
    esdeveniments = text_esdeveniments();
    ASSERT_TRUE(esdeveniments);
    EXPECT_EQ(esdeveniments->toPlainText(),
              u"No s'han trobat esdeveniments BitLocker recents en els logs consultats."_s);
    tancar_finestres();
}

TEST(FinestraBitLocker, SenseAdministradorNoSonZeroVolums) {
    PowerShellFals ps;
    ps.respondre_fixture(VOLUMS, u"netsec/bitlocker_sense_administrador.json");
    ps.respondre(ESDEVENIMENTS, acabat(0, R"({"Events":[],"Errors":[]})"));
    QWidget pare;
    obrir_bitlocker_windows(&pare, true);
    FinestraModul* f = finestra_modul_llegida(u"BitLocker"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"INFO INCOMPLETA · cal administrador: Windows només mostra els volums BitLocker a un administrador."_s);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f->targeta(i)->valor()->text(), u"—"_s);
        EXPECT_EQ(f->targeta(i)->detall()->text(), u"cal administrador"_s);
    }
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    processar_esdeveniments();
    EXPECT_EQ(detall_obert(*f), nullptr);

    // Elevated with no C: volume: the card says so.
    ps.entorn.administrador = true;
    ps.respondre(VOLUMS, acabat(0, R"({"Volumes":{"MountPoint":"D:","ProtectionStatus":"On"},"Command":true})"));
    f->actualitzar();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"—"_s);
    EXPECT_EQ(f->targeta(3)->detall()->text(), u"C: no informat"_s);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · 1 volum(s) · 0 esdeveniment(s) recents."_s);
    tancar_finestres();
}

// Both scripts printed nothing: nothing was read, and the reason they share is said once, after
// the parts it stopped; a reason of each part is said with its part.
// Thirty events, the most the reading keeps: the label says whether the logs may hold more, as
// the script tells (a log that gave as many as asked), in the language Windows wrote them in.
TEST(FinestraBitLocker, ElLimitDEsdevenimentsEsDiuQueEsElLimit) {
    const auto esdeveniments = [](bool limitat, bool castella) {
        nlohmann::ordered_json events = nlohmann::ordered_json::array();
        for (int i = 0; i < 30; ++i)
            events.push_back(
                {{"Time", QStringLiteral("2026-12-%1T08:%2:00.0000000+01:00")
                              .arg(15 - i / 10)
                              .arg(10 + i, 2, 10, QChar(u'0'))
                              .toStdString()},
                 {"Id", 782},
                 {"Level", castella ? "Información" : "Information"},
                 {"Log", i % 2 ? "Microsoft-Windows-BitLocker/BitLocker Management"
                               : "Microsoft-Windows-BitLocker/BitLocker Operational"},
                 {"Message", castella ? "Se inició el cifrado de unidad BitLocker para el volumen C:."
                                      : "BitLocker Drive Encryption was started for volume C:."}});
        return acabat(0,
                      nlohmann::ordered_json{
                          {"Events", events}, {"Errors", nlohmann::json::array()}, {"Limited", limitat}}
                          .dump());
    };
    for (bool castella : {false, true}) {
        SCOPED_TRACE(castella);
        PowerShellFals ps;
        ps.entorn.administrador = true;
        ps.respondre(VOLUMS,
                     acabat(0, R"({"Volumes":{"MountPoint":"C:","ProtectionStatus":"On"},"Command":true})"));
        ps.respondre(ESDEVENIMENTS, esdeveniments(true, castella));
        QWidget pare;
        obrir_bitlocker_windows(&pare, true);
        FinestraModul* f = finestra_modul_llegida(u"BitLocker"_s);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->etiqueta_estat()->text(),
                  u"Lectura acabada · 1 volum(s) · els 30 esdeveniments més recents (el límit de la lectura; "
                  u"n'hi pot "
                  u"haver més)."_s);
        // Thirty that were all the logs held are no cut.
        ps.respondre(ESDEVENIMENTS, esdeveniments(false, castella));
        f->actualitzar();
        ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
        EXPECT_EQ(f->etiqueta_estat()->text(),
                  u"Lectura acabada · 1 volum(s) · 30 esdeveniment(s) recents."_s);
        tancar_finestres();
    }
    // What the script tells: a log that gave as many as it asked for, or more than are kept.
    const QString& script = SCRIPT_ESDEVENIMENTS_BITLOCKER;
    EXPECT_TRUE(script.contains(u"if($llegits.Count -ge 30){ $ple=$true }"_s));
    EXPECT_TRUE(script.contains(u"Limited=($ple -or $out.Count -gt 30)"_s));
}

TEST(FinestraBitLocker, CapLecturaDiuQueNoHaLlegitResIElMotiuUnCop) {
    PowerShellFals ps;
    ps.entorn.administrador = true;
    ps.respondre(VOLUMS, acabat(0, ""));
    ps.respondre(ESDEVENIMENTS, acabat(0, ""));
    QWidget pare;
    obrir_bitlocker_windows(&pare, false);
    FinestraModul* f = finestra_modul_llegida(u"BitLocker"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"No s'ha pogut llegir res · Els volums i els esdeveniments de BitLocker: "_s + TEXT_POWERSHELL_SENSE_RESPOSTA);
    ps.respondre(ESDEVENIMENTS, temps_esgotat());
    f->actualitzar();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(), u"No s'ha pogut llegir res · Els volums de BitLocker: "_s +
                                               TEXT_POWERSHELL_SENSE_RESPOSTA +
                                               u" · Els esdeveniments de BitLocker: La consulta ha superat el límit de "
                                               u"35 segons."_s);
    // The events read, none of them: a part was read.
    ps.respondre(ESDEVENIMENTS, acabat(0, R"({"Events":[],"Errors":[]})"));
    f->actualitzar();
    ASSERT_TRUE(esperar_que([f] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"Lectura parcial · Els volums de BitLocker: "_s + TEXT_POWERSHELL_SENSE_RESPOSTA);
    tancar_finestres();
}

TEST(BitLocker, ObrirLaPaginaDeWindows) {
    PowerShellFals ps;
    ShellFals shell;
    plataforma::Substitucio<plataforma::Shell> s(shell);
    shell.predeterminat_ok = true;
    EXPECT_TRUE(obrir_configuracio_bitlocker_vardel(nullptr));
    EXPECT_EQ(shell.predeterminats, std::vector<std::string>{"ms-settings:deviceencryption"});
    EXPECT_TRUE(shell.crides.empty());

    // The settings page refused: the control panel's page, from the system folder.
    shell.predeterminat_ok = false;
    EXPECT_TRUE(obrir_configuracio_bitlocker_vardel(nullptr));
    ASSERT_EQ(shell.crides.size(), 1u);
    EXPECT_EQ(shell.crides[0].fitxer, "C:\\Windows\\System32\\control.exe");
    EXPECT_EQ(shell.crides[0].parametres, "/name Microsoft.BitLockerDriveEncryption");

    // Both refused: said over the parent only.
    shell.cridat = false;
    EXPECT_FALSE(obrir_configuracio_bitlocker_vardel(nullptr));
    QWidget pare;
    DialegsGuionats guio;
    EXPECT_FALSE(obrir_configuracio_bitlocker_vardel(&pare));
    ASSERT_EQ(guio.size(), 1u);
    EXPECT_EQ(guio[0].titol, u"Vardel - BitLocker"_s);
    EXPECT_EQ(guio[0].text, u"No s'ha pogut obrir la configuració de BitLocker:\nsense shell"_s);
}

// Elevated, Control Panel and the settings page are the user's, opened by the desktop's
// shell: this copy's own would resolve them through the user's classes, as administrator.
TEST(BitLocker, ElevatLaPaginaIElTaulerDeControlPassenPerLEscriptori) {
    PowerShellFals ps;
    ps.entorn.administrador = true;
    ShellFals shell;
    plataforma::Substitucio<plataforma::Shell> s(shell);
    shell.predeterminat_ok = true;
    EXPECT_TRUE(obrir_configuracio_bitlocker_vardel(nullptr));
    ASSERT_EQ(shell.escriptori.size(), 1u);
    EXPECT_EQ(shell.escriptori[0].fitxer, "ms-settings:deviceencryption");

    shell.escriptori_refusa = {"ms-settings:deviceencryption"};
    EXPECT_TRUE(obrir_configuracio_bitlocker_vardel(nullptr));
    ASSERT_EQ(shell.escriptori.size(), 3u);
    EXPECT_EQ(shell.escriptori[2].fitxer, "C:\\Windows\\System32\\control.exe");
    EXPECT_EQ(shell.escriptori[2].parametres, "/name Microsoft.BitLockerDriveEncryption");

    shell.escriptori_ok = false;
    QWidget pare;
    DialegsGuionats guio;
    EXPECT_FALSE(obrir_configuracio_bitlocker_vardel(&pare));
    ASSERT_EQ(guio.size(), 1u);
    EXPECT_TRUE(guio[0].text.startsWith(
        u"No s'ha pogut obrir la configuració de BitLocker:\nVardel s'executa com a administrador"_s))
        << guio[0].text.toStdString();
    EXPECT_TRUE(shell.predeterminats.empty());
    EXPECT_TRUE(shell.crides.empty());
}

}  // namespace
