#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "plataforma/substitucio.h"
#include "suport/falsos.h"

// The program's data folder is a file (another program's, or one the user made), for the life
// of this object: every store in it must say why it cannot be saved, in Catalan with the
// system's words, and nothing may be made beside it.
namespace vardel::proves {

class CarpetaDadesFitxer {
public:
    CarpetaDadesFitxer() {
        QFile f(dades_.filePath(QStringLiteral("LurviaVardel")));
        if (f.open(QIODevice::WriteOnly)) f.write("no és una carpeta");
        entorn_.windows = false;
        entorn_.variables["LOCALAPPDATA"] = dades_.path().toStdString();
    }

    // What a failure to save in it says: the reason for a file on the path, never the C++
    // library's English.
    static void comprovar_motiu(const QString& text) {
        EXPECT_TRUE(text.contains(QStringLiteral("una part del camí és un fitxer, no una carpeta; el sistema diu: ")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("filesystem error"))) << text.toStdString();
    }

    // Nothing was made where the data folder should be.
    bool intacta() const {
        return QDir(dades_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) ==
               QStringList{QStringLiteral("LurviaVardel")};
    }

private:
    QTemporaryDir dades_;
    EntornFals entorn_;
    plataforma::Substitucio<plataforma::Entorn> se_{entorn_};
};

}  // namespace vardel::proves
