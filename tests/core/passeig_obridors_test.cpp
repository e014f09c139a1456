// Every opener a window of the program names: each resolves and opens something real.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

#include "comu/obridors_per_nom.h"
#include "comu/text.h"
#include "core/quadre_comandament.h"
#include "core/sala_moduls.h"
#include "health/errors_windows_investigacio.h"
#include "quick/cataleg_solucions.h"
#include "suport/dialegs.h"
#include "suport/espera.h"
#include "suport/powershell_fals.h"

using namespace vardel;
using namespace Qt::StringLiterals;

// Stands in for the main window, whose analyser the space bridge opens.
class FinestraPrincipalFalsa : public QWidget {
    Q_OBJECT
public:
    int analitzadors = 0;
    Q_INVOKABLE void obrir_analitzador() { ++analitzadors; }
};

namespace {

struct Nom {
    QString origen;
    QString nom;
};

std::vector<Nom> noms_del_programa() {
    std::vector<Nom> noms;
    // The main window's header and its "Com funciona".
    for (const char* n : {"obrir_quadre_comandament_vardel", "obrir_solucions_rapides_vardel", "obrir_sala_moduls_vardel",
                          "obrir_com_funciona_vardel"})
        noms.push_back({u"finestra principal"_s, QString::fromLatin1(n)});
    for (const DestiQuadre& d : mapping_quadre_vardel())
        if (d.clau != u"espai") noms.push_back({u"quadre: "_s + d.clau, d.obridor});
    const std::pair<const char*, const char*> arees[] = {
        {"Disc / fitxers", ""}, {"Xarxa", ""},        {"Serveis", ""},     {"Actualitzacions", ""},
        {"Maquinari", ""},      {"Sistema", "Kernel-Power"}, {"Aplicacions", ""},
    };
    for (const auto& [area, nom] : arees)
        for (const RutaPrioritat& r : rutes_prioritat(QString::fromUtf8(area), QString::fromUtf8(nom)))
            noms.push_back({u"investigació: "_s + QString::fromUtf8(area), r.opener_name});
    for (const std::string_view n : REGISTRE_OBRIDORS_VARDEL) noms.push_back({u"catàleg"_s, qs(n)});
    return noms;
}

void assentar() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

TEST(PasseigObridors, CadaNomObreUnaFinestraDeVeritat) {
    QTemporaryDir temporal;
    ASSERT_TRUE(temporal.isValid());
    proves::PowerShellFals ps;
    ps.entorn.variables["LOCALAPPDATA"] = u8(temporal.path());
    proves::DialegsGuionats caixes;
    caixes.respondre_sempre(false);
    auto pare = std::make_unique<FinestraPrincipalFalsa>();

    std::vector<Nom> noms = noms_del_programa();
    for (const ModulSala& m : moduls_sala_vardel()) noms.push_back({u"sala"_s, m.text});
    std::size_t sala = 0;
    for (const Nom& n : noms) {
        SCOPED_TRACE((n.origen + u" · "_s + n.nom).toStdString());
        std::function<void(QWidget*)> obrir;
        if (n.origen == u"sala") {
            obrir = moduls_sala_vardel().at(sala++).obrir;
        } else {
            const auto o = n.origen == u"catàleg" ? obridor_registrat_vardel(u8(n.nom)) : obridor_per_nom(n.nom);
            ASSERT_TRUE(o.has_value()) << "nom sense obridor";
            obrir = *o;
        }
        const QWidgetList abans = QApplication::topLevelWidgets();
        caixes.oblidar();
        obrir(pare.get());
        assentar();
        std::vector<QPointer<QWidget>> noves;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!abans.contains(w) && w->isVisible()) noves.emplace_back(w);
        if (n.nom == u"obrir_analitzador_rapida_vardel") {
            EXPECT_EQ(pare->analitzadors, 1);
            continue;
        }
        EXPECT_TRUE(!noves.empty() || !caixes.empty()) << "no ha obert res";
        for (const QPointer<QWidget>& w : noves)
            if (w) w->close();
        proves::esperar_treballs();
        assentar();
    }
}

#include "passeig_obridors_test.moc"
