#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <set>

#include "comu/json.h"
#include "health/arrencada_windows.h"
#include "plataforma/entorn.h"
#include "plataforma/substitucio.h"
#include "suport/carpeta_canviada.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

// Disabling entry i of the user's Startup folder (a file of its own, outside the data folder; not
// a shortcut, which Qt on Windows follows as a link, as the folder's copy does too),
// and which of entries 0 to n the data folder `dades` holds disabled, read without the program.
proves::MagatzemProvat desactivacions(const QString& arrel, int n) {
    const QString roaming = arrel + u"/Roaming"_s;
    const QString startup = roaming + u"/Microsoft/Windows/Start Menu/Programs/Startup"_s;
    EXPECT_TRUE(QDir().mkpath(startup));
    const auto nom = [](int i) { return u"Entrada %1"_s.arg(i); };
    proves::MagatzemProvat m;
    m.desar = [=](int i) -> std::optional<QString> {
        // The data folder the case set, and a Startup folder outside it.
        const plataforma::Entorn& cas = plataforma::Entorn::actual();
        proves::EntornFals entorn;
        entorn.windows = false;
        entorn.variables = {{"LOCALAPPDATA", cas.variable("LOCALAPPDATA").value_or(std::string())},
                            {"APPDATA", roaming.toStdString()},
                            {"USERNAME", "tobwe"},
                            {"USERDOMAIN", "DESKTOP-7AAMJLF"},
                            {"COMPUTERNAME", "DESKTOP-7AAMJLF"}};
        entorn.executable = cas.executable_propi();
        const plataforma::Substitucio<plataforma::Entorn> se(entorn);
        const QString fitxer = startup + u'/' + nom(i) + u".bat"_s;
        QFile f(fitxer);
        if (!f.open(QIODevice::WriteOnly) || f.write("enllaç " + QByteArray::number(i)) < 0)
            return u"no s'ha pogut preparar l'entrada"_s;
        f.close();
        const ResultatDesactivacio r = desactivar_entrada_arrencada(
            {nom(i), nom(i) + u".bat"_s, u"Startup"_s, u"DESKTOP-7AAMJLF\\tobwe"_s});
        if (r.ok) {
            EXPECT_FALSE(proves::hi_es(fitxer)) << "acknowledged, and still in the Startup folder";
            return std::nullopt;
        }
        EXPECT_FALSE(r.missatge.isEmpty());
        // Refused: nothing moved, or the file back where it was.
        EXPECT_TRUE(proves::hi_es(fitxer)) << r.missatge.toStdString();
        QFile::remove(fitxer);
        return r.missatge;
    };
    m.claus = [=](const QString& dades) {
        std::set<int> claus;
        QFile f(dades + u"/arrencada_desactivada.json"_s);
        if (!f.open(QIODevice::ReadOnly)) return claus;
        const auto valor = analitzar_json(f.readAll());
        if (!valor || !valor->is_array()) return claus;
        for (const json& r : *valor) {
            if (!r.is_object() || r.value("active", false) != true || !r.contains("id")) continue;
            const QString id = QString::fromStdString(r.value("id", std::string()));
            const QString nom_registre = QString::fromStdString(r.value("name", std::string()));
            if (!proves::hi_es(dades + u"/startup_disabled/"_s + id + u".bat"_s)) continue;
            for (int i = 0; i <= n; ++i)
                if (nom_registre == nom(i)) claus.insert(i);
        }
        return claus;
    };
    return m;
}

// The startup backup with its data folder moved, replaced by an older copy, or its link turned
// while an entry is disabled: each disable it acknowledged is found, in the folder the user's
// path leads to, as an active record whose file is in that folder's startup_disabled; one that
// was not is refused with its reason, and its file is back in the Startup folder.
TEST(ArrencadaCarpetaCanviada, CapDesactivacioReconegudaNoEsPerd) {
    QTemporaryDir dir;
    proves::provar_carpeta_canviada(dir.path(), desactivacions(dir.path(), 4));
}

}  // namespace
}  // namespace vardel
