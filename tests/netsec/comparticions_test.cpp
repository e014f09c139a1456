#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <set>

#include "comu/finestra_modul.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "netsec/comparticions.h"
#include "netsec/obridors.h"
#include "plataforma/unitats.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport_netsec.h"
#include "suport/powershell_fals.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

// The folders that exist on the fake computer.
class UnitatsAmbCarpetes : public plataforma::Unitats {
public:
    std::set<std::string> carpetes;
    mutable int preguntes = 0;
    std::optional<std::uint32_t> atributs(const std::string& ruta) const override {
        ++preguntes;
        if (carpetes.count(ruta) == 0) return std::nullopt;
        return 0x10u;
    }
};

struct Maquina {
    proves::PowerShellFals ps;
    UnitatsAmbCarpetes unitats;
    plataforma::Substitucio<plataforma::Unitats> s{unitats};
    Maquina() {
        unitats.carpetes = {"D:\\Dades", "D:\\Copies", "D:\\Musica", "C:\\Users\\Public",
                            "C:\\Windows\\system32\\spool\\drivers"};
    }
};

const ComparticioWindows* per_nom(const LecturaComparticions& l, const QString& nom) {
    for (const ComparticioWindows& c : l.shares) {
        if (c.name == nom) return &c;
    }
    return nullptr;
}

TEST(Comparticions, JutjadesPelQueDiuWindowsINoPelDollar) {
    Maquina m;
    m.ps.respondre_fixture(u8(SCRIPT_COMPARTICIONS), u"netsec/comparticions_smb.json");
    const LecturaComparticions l = llegir_comparticions_windows();
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    ASSERT_EQ(l.shares.size(), 9u);

    // Special ones first, then by name without regard to case.
    QStringList ordre;
    for (const ComparticioWindows& c : l.shares) ordre << c.name;
    EXPECT_EQ(ordre, (QStringList{u"ADMIN$"_s, u"C$"_s, u"IPC$"_s, u"print$"_s, u"Antiga"_s,
                                  u"Brother HL-L2350DW"_s, u"Buida"_s, u"copies$"_s, u"Dades"_s}));

    struct Cas {
        QString nom;
        QString criteri;
        bool especial;
        bool oculta;
        bool impressio;
    };
    const Cas casos[] = {
        {u"ADMIN$"_s, u"SISTEMA"_s, true, true, false},
        {u"IPC$"_s, u"SISTEMA"_s, true, true, false},
        // A "$" hides a share from the network; anyone may do it, so it says nothing of who made it.
        {u"copies$"_s, u"BÉ"_s, false, true, false},
        // The printer-driver share, which SMB reports as not special, is still Windows' own.
        {u"print$"_s, u"SISTEMA"_s, true, true, false},
        {u"Brother HL-L2350DW"_s, u"IMPRESSIÓ"_s, false, false, true},
        {u"Antiga"_s, u"VIGILAR"_s, false, false, false},
        {u"Buida"_s, u"BÉ"_s, false, false, false},
        {u"Dades"_s, u"BÉ"_s, false, false, false},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom.toStdString());
        const ComparticioWindows* c = per_nom(l, cas.nom);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->criterion, cas.criteri);
        EXPECT_EQ(c->special, cas.especial);
        EXPECT_EQ(c->hidden, cas.oculta);
        EXPECT_EQ(_comparticio_es_impressio(*c), cas.impressio);
    }
    const ComparticioWindows* dades = per_nom(l, u"Dades"_s);
    EXPECT_EQ(dades->description, u"Fotos de la família"_s);
    EXPECT_EQ(dades->current_users, 2);
    const ComparticioWindows* buida = per_nom(l, u"Buida"_s);
    EXPECT_EQ(buida->path, QString());
    EXPECT_EQ(buida->type, QString());
    EXPECT_EQ(buida->current_users, 0);
    // Special shares and print queues are judged without touching their paths.
    EXPECT_EQ(m.unitats.preguntes, 3);
}

TEST(Comparticions, LesDeWindowsSonDeSistemaAmbSpecialFals) {
    Maquina m;
    m.ps.respondre_fixture(u8(SCRIPT_COMPARTICIONS), u"netsec/comparticions_sistema_sense_special.json");
    const LecturaComparticions l = llegir_comparticions_windows();
    ASSERT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    QStringList ordre;
    for (const ComparticioWindows& c : l.shares) ordre << c.name + u'|' + c.criterion;
    EXPECT_EQ(ordre, (QStringList{u"ADMIN$|SISTEMA"_s, u"C$|SISTEMA"_s, u"d$|SISTEMA"_s, u"IPC$|SISTEMA"_s,
                                  u"print$|SISTEMA"_s, u"CC$|BÉ"_s, u"copies$|BÉ"_s, u"IPC$ vell|BÉ"_s}));
    for (const ComparticioWindows& c : l.shares)
        EXPECT_EQ(c.special, c.criterion == u"SISTEMA") << u8(c.name);

    QWidget pare;
    obrir_comparticions_windows(&pare);
    QPointer<FinestraModul> f = proves::finestra_modul_oberta(u"Comparticions"_s);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"5"_s);
    QStringList tipus;
    for (int i = 0; i < f->taula()->nombre_files(); ++i) tipus << f->taula()->valor(i, u"tipus"_s);
    EXPECT_EQ(tipus, (QStringList{u"Sistema"_s, u"Sistema"_s, u"Sistema"_s, u"Sistema"_s, u"Sistema"_s,
                                  u"Usuari · oculta ($)"_s, u"Usuari · oculta ($)"_s, u"Usuari"_s}));
    delete f.data();
    proves::esperar_treballs();
}

TEST(Comparticions, BrancaWin32ShareJutjaPelTipusNumeric) {
    Maquina m;
    m.ps.respondre_fixture(u8(SCRIPT_COMPARTICIONS), u"netsec/comparticions_win32.json");
    const LecturaComparticions l = llegir_comparticions_windows();
    ASSERT_TRUE(l.errors.isEmpty());
    ASSERT_EQ(l.shares.size(), 5u);
    EXPECT_EQ(per_nom(l, u"IPC$"_s)->criterion, u"SISTEMA"_s);
    EXPECT_EQ(per_nom(l, u"Epson"_s)->criterion, u"IMPRESSIÓ"_s);
    EXPECT_EQ(per_nom(l, u"Public"_s)->criterion, u"BÉ"_s);
    long long usuaris = 0;
    for (const auto& c : l.shares) usuaris += c.current_users;
    EXPECT_EQ(usuaris, 0);

    // The administrative bit of Win32_Share's type makes a share special even when the
    // flag says otherwise; the print-queue code is a print share with or without it.
    ComparticioWindows c;
    c.type = u"2147483649"_s;
    EXPECT_TRUE(_comparticio_es_impressio(c));
    c.type = u"0"_s;
    EXPECT_FALSE(_comparticio_es_impressio(c));
    for (const QString& t : {u"Printer"_s, u" print "_s, u"PrintQueue"_s}) {
        c.type = t;
        EXPECT_TRUE(_comparticio_es_impressio(c)) << t.toStdString();
    }
    c.type = u"Printed"_s;
    EXPECT_FALSE(_comparticio_es_impressio(c));
    c.description = u"Generic / Text Only"_s;
    EXPECT_TRUE(_comparticio_es_impressio(c));
}

TEST(Comparticions, FormesIFallades) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        std::size_t comparticions;
        QString error;  // empty: none
    };
    const Cas casos[] = {
        {"una sola", proves::acabat(0, proves::fixture(u"netsec/comparticions_una.json")), 1, {}},
        {"cap", proves::acabat(0, proves::fixture(u"netsec/comparticions_cap.json")), 0, {}},
        {"sortida buida", proves::acabat(0, ""), 0, TEXT_POWERSHELL_SENSE_RESPOSTA},
        {"consulta fallada dins l'script",
         proves::acabat(0, proves::fixture(u"netsec/comparticions_error_smb.json")), 1,
         u"No s'han pogut llegir les comparticions (Get-SmbShare: Acceso denegado.)"_s},
        {"forma inesperada", proves::acabat(0, "\"text\""), 0, u"Format de comparticions inesperat."_s},
        {"temps esgotat", proves::temps_esgotat(), 0, u"La consulta ha superat el límit de 30 segons."_s},
        {"codi de sortida", proves::acabat(1, "", "Get-SmbShare : error"), 0, u"Get-SmbShare : error"_s},
        {"json trencat", proves::acabat(0, "{\"Shares\":["), 0, {}},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        Maquina m;
        m.ps.respondre(u8(SCRIPT_COMPARTICIONS), cas.resposta);
        const LecturaComparticions l = llegir_comparticions_windows();
        EXPECT_EQ(l.shares.size(), cas.comparticions);
        if (std::string(cas.nom) == "json trencat") {
            ASSERT_EQ(l.errors.size(), 1);
            EXPECT_TRUE(l.errors[0].startsWith(u"No s'ha pogut interpretar la resposta de Windows"_s));
        } else if (cas.error.isEmpty()) {
            EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
        } else {
            EXPECT_EQ(l.errors, QStringList{cas.error});
        }
    }
    proves::EntornFals fora;
    fora.windows = false;
    plataforma::Substitucio<plataforma::Entorn> s(fora);
    EXPECT_EQ(llegir_comparticions_windows().errors,
              QStringList{u"Aquesta funció només està disponible a Windows."_s});
}

TEST(Comparticions, FinestraCompteFiltraIDetalla) {
    Maquina m;
    m.ps.respondre_fixture(u8(SCRIPT_COMPARTICIONS), u"netsec/comparticions_smb.json");
    QWidget pare;
    obrir_comparticions_windows(&pare);
    QPointer<FinestraModul> f = proves::finestra_modul_oberta(u"Comparticions"_s);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));

    const QStringList valors{u"9"_s, u"5"_s, u"4"_s, u"4"_s};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), valors[i]) << i;
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · 9 compartició(ns)."_s);
    EXPECT_EQ(f->taula()->nombre_files(), 9);
    EXPECT_EQ(f->etiqueta_controls()->text(),
              u"9 mostrades de 9 · les comparticions acabades en $ solen ser internes de Windows."_s);
    EXPECT_EQ(f->taula()->valor(2, u"ruta"_s), u"—"_s);  // IPC$
    EXPECT_EQ(f->taula()->valor(2, u"tipus"_s), u"Sistema"_s);
    EXPECT_EQ(f->taula()->etiqueta_color(2), u"vardel_note"_s);
    EXPECT_EQ(f->taula()->valor(3, u"tipus"_s), u"Sistema"_s);              // print$
    EXPECT_EQ(f->taula()->etiqueta_color(4), u"vardel_watch"_s);            // Antiga
    EXPECT_EQ(f->taula()->valor(7, u"tipus"_s), u"Usuari · oculta ($)"_s);  // copies$

    struct Filtre {
        QString nom;
        int files;
    };
    for (const Filtre& filtre :
         {Filtre{u"USUARI"_s, 5}, Filtre{u"SISTEMA"_s, 4}, Filtre{u"AMB USUARIS"_s, 3}}) {
        f->control(0)->setCurrentText(filtre.nom);
        EXPECT_EQ(f->taula()->nombre_files(), filtre.files) << filtre.nom.toStdString();
        EXPECT_EQ(f->targeta(0)->valor()->text(), u"9"_s);
    }
    EXPECT_EQ(f->taula()->valor(0, u"nom"_s), u"C$"_s);

    {
        proves::DialegsGuionats caixes;
        f->control(0)->setCurrentText(u"TOTES"_s);
        f->obrir_detall();
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_EQ(caixes[0].text, u"Selecciona primer una compartició."_s);
    }
    f->taula()->seleccionar_fila(8);  // Dades
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"Dades · D:\\Dades · 2 usuari(s)"_s);
    f->taula()->seleccionar_fila(6);  // Buida
    EXPECT_EQ(f->etiqueta_seleccio()->text(), u"Buida · sense ruta · 0 usuari(s)"_s);
    FinestraDetall* detall = proves::obrir_detall_de(*f);
    ASSERT_NE(detall, nullptr);
    EXPECT_EQ(detall->windowTitle(), u"Vardel - Detall compartició"_s);
    EXPECT_EQ(
        detall->text()->toPlainText(),
        u"CRITERI VARDEL: BÉ\n\nNOM: Buida\nRUTA: —\nTIPUS: Compartició creada\nUSUARIS CONNECTATS ARA: 0\n"
        u"TIPUS WINDOWS: —\nDESCRIPCIÓ: —\n\nVardel no ha creat, eliminat ni modificat permisos de cap "
        u"compartició."_s);
    delete f.data();
    proves::esperar_treballs();
}

TEST(Comparticions, FinestraAmbLaLecturaFalladaDiuQuinaPart) {
    Maquina m;
    m.ps.respondre(u8(SCRIPT_COMPARTICIONS), proves::temps_esgotat());
    QWidget pare;
    obrir_comparticions_windows(&pare);
    QPointer<FinestraModul> f = proves::finestra_modul_oberta(u"Comparticions"_s);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"No s'ha pogut llegir res · La consulta ha superat el límit de 30 segons."_s);
    // Nothing was read: no count of 0 that would read as "no shares".
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->targeta(i)->valor()->text(), u"—"_s);
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    delete f.data();
    proves::esperar_treballs();
}

}  // namespace
}  // namespace vardel
