#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "comu/rellotge.h"
#include "inventory/suport_controladors.h"
#include "netsec/obridors.h"
#include "netsec/suport_netsec.h"
#include "netsec/usuaris_locals.h"
#include "suport/dialegs.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace Qt::StringLiterals;
using namespace vardel::proves;

namespace {

const std::string MARCA = "Get-LocalUser";

struct Maquina {
    PowerShellFals ps;
    Maquina() {
        ps.respondre_fixture(MARCA, u"netsec/usuaris_locals.json");
        ps.entorn.variables["USERNAME"] = "captain";
    }
};

}  // namespace

TEST(UsuarisLocals, CriteriPerRegles) {
    struct Cas {
        const char* sid;
        const char* nom;
        bool actiu;
        const char* criteri;
    };
    const Cas casos[] = {
        {"S-1-5-21-1-2-3-501", "Guest", true, "VIGILAR"},
        {"S-1-5-21-1-2-3-501", "Guest", false, "DESACTIVAT"},
        // An incomplete record comes first, even disabled.
        {"", "Antic", false, "INFO INCOMPLETA"},
        {"S-1-5-21-1-2-3-1001", "   ", true, "INFO INCOMPLETA"},
        {"S-1-5-21-1-2-3-5010", "Marta", true, "BÉ"},
        {"S-1-5-21-1-2-3-500", "Administrator", true, "BÉ"},
    };
    for (const Cas& c : casos) {
        UsuariLocal u;
        u.sid = QString::fromUtf8(c.sid);
        u.name = QString::fromUtf8(c.nom);
        u.enabled = c.actiu;
        u.admin = true;
        EXPECT_EQ(_criteri_usuari_vardel(u), QString::fromUtf8(c.criteri)) << c.sid << " " << c.nom;
    }
}

TEST(UsuarisLocals, LecturaSencera) {
    Maquina m;
    const LecturaUsuaris l = llegir_usuaris_windows();
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    EXPECT_EQ(l.current_user, u"captain"_s);
    ASSERT_EQ(l.users.size(), 5u);
    // Sorted by name without regard to case.
    EXPECT_EQ(l.users[0].name, u"Administrator"_s);
    EXPECT_EQ(l.users[1].name, u"captain"_s);
    EXPECT_EQ(l.users[2].name, u"DefaultAccount"_s);
    const UsuariLocal& capita = l.users[1];
    EXPECT_EQ(capita.admin, true);
    EXPECT_FALSE(capita.password_required);
    ASSERT_TRUE(capita.password_expires);
    EXPECT_EQ(capita.password_expires->desplacament, 3600);
    EXPECT_EQ(l.users[3].name, u"Guest"_s);
    EXPECT_EQ(l.users[3].admin, false);
    EXPECT_EQ(l.users[3].criterion, u"DESACTIVAT"_s);
    EXPECT_FALSE(l.users[3].last_logon);
    EXPECT_EQ(m.ps.crides(MARCA), 1);
    // The group is found by its well-known SID, never by a name that changes with the language.
    const std::string script = m.ps.scripts().front();
    EXPECT_NE(script.find("S-1-5-32-544"), std::string::npos);
    EXPECT_EQ(script.find("'Administrators'"), std::string::npos);
    // Nor this computer by a variable the user can set to another host's name.
    EXPECT_EQ(script.find("COMPUTERNAME"), std::string::npos);
    EXPECT_NE(script.find("'WinNT://' + [Environment]::MachineName + '/'"), std::string::npos);
}

TEST(UsuarisLocals, FormesIFallades) {
    Maquina m;
    // One account: a lone object is a list of one; a row that is no record is skipped.
    m.ps.respondre(MARCA, acabat(0, R"({"Users":{"Name":"sol","Enabled":true,"SID":"S-1-5-21-9-1001","IsAdmin":true},"Error":null,"AdminError":null})"));
    LecturaUsuaris l = llegir_usuaris_windows();
    ASSERT_EQ(l.users.size(), 1u);
    EXPECT_EQ(l.users[0].criterion, u"BÉ"_s);

    struct Cas {
        plataforma::ResultatProces resposta;
        QStringList errors;
        std::size_t comptes;
    };
    const Cas casos[] = {
        {acabat(0, "\"text\""), {u"Format d'usuaris inesperat."_s}, 0},
        {acabat(0, R"({"Users":[{"Name":"a","SID":"S-1-5-21-9-1001"},7],"Error":"Access denied","AdminError":null})"),
         {u"Comptes locals: Access denied"_s}, 1},
        {temps_esgotat(), {u"La consulta ha superat el límit de 30 segons."_s}, 0},
    };
    for (const Cas& c : casos) {
        m.ps.respondre(MARCA, c.resposta);
        l = llegir_usuaris_windows();
        EXPECT_EQ(l.errors, c.errors);
        EXPECT_EQ(l.users.size(), c.comptes);
        EXPECT_EQ(l.current_user, u"captain"_s);
    }

    // Neither Get-LocalGroupMember nor ADSI read the group: membership unknown, and said.
    m.ps.respondre_fixture(MARCA, u"netsec/usuaris_sense_administradors.json");
    l = llegir_usuaris_windows();
    ASSERT_EQ(l.users.size(), 2u);
    for (const UsuariLocal& u : l.users) EXPECT_EQ(u.admin, std::nullopt) << u.name.toStdString();
    ASSERT_EQ(l.errors.size(), 1);
    EXPECT_TRUE(l.errors[0].startsWith(u"Administradors: Get-LocalGroupMember: Failed to compare"_s));
    EXPECT_TRUE(l.errors[0].contains(u"ADSI: "_s));

    m.ps.entorn.windows = false;
    l = llegir_usuaris_windows();
    EXPECT_EQ(l.errors, QStringList{u"Aquesta funció només està disponible a Windows."_s});
}

TEST(FinestraUsuaris, TargetesFiltreIDetall) {
    Maquina m;
    RellotgeOest oest;
    SubstitucioRellotge rellotge(oest);
    QWidget pare;
    obrir_usuaris_windows(&pare);
    QPointer<FinestraModul> f = finestra_modul_llegida(u"Usuaris locals"_s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · 5 usuari(s)."_s);
    const QStringList valors{u"5"_s, u"2"_s, u"2"_s, u"captain"_s};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), valors[i]) << i;
    EXPECT_EQ(f->targeta(2)->detall()->text(), u"2 membres · 2 actiu(s)"_s);
    EXPECT_EQ(f->taula()->valor(0, u"admin"_s), u"SÍ"_s);
    // Shown in the local time of the clock (Los Angeles): 23:30 UTC is 15:30 there.
    EXPECT_EQ(f->taula()->valor(1, u"ultim"_s), u"2024-03-06 15:30:00"_s);
    EXPECT_EQ(f->taula()->valor(2, u"ultim"_s), u"—"_s);
    EXPECT_EQ(f->taula()->valor(1, u"contrasenya"_s), u"NO"_s);

    struct Filtre {
        QString nom;
        int files;
    };
    for (const Filtre& filtre : {Filtre{u"ACTIUS"_s, 2}, Filtre{u"DESACTIVATS"_s, 3}, Filtre{u"ADMINISTRADORS"_s, 2}}) {
        f->control(0)->setCurrentText(filtre.nom);
        EXPECT_EQ(f->taula()->nombre_files(), filtre.files) << filtre.nom.toStdString();
        EXPECT_EQ(f->targeta(0)->valor()->text(), u"5"_s);
    }
    f->control(0)->setCurrentText(u"TOTS"_s);
    {
        DialegsGuionats caixes;
        f->obrir_detall();
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_EQ(caixes[0].text, u"Selecciona primer un usuari."_s);
    }
    f->taula()->seleccionar_fila(1);
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"captain · actiu · administrador"_s);
    FinestraDetall* detall = obrir_detall_de(*f);
    ASSERT_NE(detall, nullptr);
    EXPECT_EQ(detall->windowTitle(), u"Vardel - Detall usuari"_s);
    EXPECT_EQ(detall->text()->toPlainText(),
              u"CRITERI VARDEL: BÉ\n\nUSUARI: captain\nNOM COMPLET: Captain of the ship\nACTIU: SÍ\n"
              u"ADMINISTRADOR: SÍ\nSID: S-1-5-21-3623811015-3361044348-30300820-1001\n"
              u"DESCRIPCIÓ: The beloved captain of this pirate ship.\n\nÚLTIM INICI: 2024-03-06 15:30:00\n"
              u"WINDOWS OBLIGA CONTRASENYA: NO\nÚLTIM CANVI CONTRASENYA: 2024-01-02 01:00:00\n"
              u"CADUCA: 2024-04-02 02:00:00\nPOT CANVIAR CONTRASENYA: SÍ\n\nNOTA: 'Windows obliga contrasenya: NO' "
              u"no demostra que el compte no tingui contrasenya; indica que aquesta propietat no l'obliga.\n\n"
              u"Vardel no ha modificat aquest compte ni cap contrasenya."_s);
    capturar(f, "usuaris_locals");

    // Membership unread: "—", never "NO", and the failure in the partial-read status.
    m.ps.respondre_fixture(MARCA, u"netsec/usuaris_sense_administradors.json");
    f->boto_actualitzar()->click();
    ASSERT_TRUE(esperar_que([&] { return !f->ocupat(); }));
    EXPECT_TRUE(f->etiqueta_estat()->text().startsWith(u"Lectura parcial · Administradors: "_s));
    EXPECT_EQ(f->taula()->valor(0, u"admin"_s), u"—"_s);
    EXPECT_EQ(f->taula()->valor(1, u"admin"_s), u"—"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"—"_s);
    f->control(0)->setCurrentText(u"ADMINISTRADORS"_s);
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    tancar_finestres();
}
