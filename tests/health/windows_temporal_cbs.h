#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "comu/text.h"
#include "plataforma/entorn.h"
#include "suport/falsos.h"

namespace vardel::proves {

// A Windows folder of the test's own, with the system folder pointing into it and CBS.log at
// its place under Logs\CBS, for the CBS readers.
struct WindowsTemporal {
    QTemporaryDir dir;
    EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> s{entorn};
    WindowsTemporal() {
        entorn.sistema = u8(dir.filePath(QStringLiteral("Windows/System32")));
        QDir(dir.path()).mkpath(QStringLiteral("Windows/Logs/CBS"));
    }
    QString ruta() const { return dir.filePath(QStringLiteral("Windows/Logs/CBS/CBS.log")); }
    void escriure(const std::string& bytes) const {
        QFile f(ruta());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
};

}  // namespace vardel::proves
