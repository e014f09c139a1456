/*
 * Checks how a user's folders are found off Windows: first the parser of user-dirs text alone,
 * then the lookup that reads the file from disk. The parser tests pass in the text, the key and
 * the home folder. The lookup test writes a real file in a temporary home and points the
 * substituted environment at it, so the machine's own folders play no part.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "plataforma/carpetes_usuari.h"
#include "suport/falsos.h"

namespace vardel::plataforma {
namespace {

TEST(ValorUserDirs, NomesLesDuesFormesDelFitxer) {
    const std::string text =
        "# This file is written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Escriptori\"\n"
        "XDG_DOWNLOAD_DIR=\"/mnt/dades/Baixades\"\n"
        "  XDG_DOCUMENTS_DIR=\"$HOME/Els \\\"meus\\\" documents/\"  # comentari\n"
        "XDG_MUSIC_DIR=\"$HOME\"\n"
        "XDG_PICTURES_DIR=\"$(rm -rf ~)/x\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/$USER/v\"\n"
        "XDG_TEMPLATES_DIR=$HOME/Plantilles\n"
        "XDG_PUBLICSHARE_DIR=\"relatiu/public\"\n"
        "XDG_DESKTOP_DIR_X=\"$HOME/no\"\n";
    const std::string home = "/home/anna/";
    // The home ends in a slash, yet the result has just one there. A match by prefix would also
    // take XDG_DESKTOP_DIR_X, whose line comes later, and give "/home/anna/no".
    EXPECT_EQ(valor_user_dirs(text, "XDG_DESKTOP_DIR", home), "/home/anna/Escriptori");
    EXPECT_EQ(valor_user_dirs(text, "XDG_DOWNLOAD_DIR", home), "/mnt/dades/Baixades");
    // Leading spaces and the trailing comment are ignored, \" becomes a plain quote and the final
    // slash goes.
    EXPECT_EQ(valor_user_dirs(text, "XDG_DOCUMENTS_DIR", home), "/home/anna/Els \"meus\" documents");
    // The home folder itself means the folder is switched off.
    EXPECT_EQ(valor_user_dirs(text, "XDG_MUSIC_DIR", home), std::nullopt);
    // Nothing but the leading $HOME is expanded, and nothing else is run.
    EXPECT_EQ(valor_user_dirs(text, "XDG_PICTURES_DIR", home), std::nullopt);
    EXPECT_EQ(valor_user_dirs(text, "XDG_VIDEOS_DIR", home), std::nullopt);
    // A value without quotes is refused, and so is a relative one below.
    EXPECT_EQ(valor_user_dirs(text, "XDG_TEMPLATES_DIR", home), std::nullopt);
    EXPECT_EQ(valor_user_dirs(text, "XDG_PUBLICSHARE_DIR", home), std::nullopt);
    EXPECT_EQ(valor_user_dirs(text, "XDG_ABSENT_DIR", home), std::nullopt);
    // The last line of a key counts.
    EXPECT_EQ(valor_user_dirs(text + "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", "XDG_DESKTOP_DIR", home),
              "/home/anna/Desk");
}

TEST(CarpetesUsuari, ElFitxerDeLUsuariOElNomAngles) {
    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    QDir(dir.path()).mkpath(QStringLiteral(".config"));
    QFile f(dir.path() + QStringLiteral("/.config/user-dirs.dirs"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents de feina\"\n");
    f.close();
    proves::EntornFals entorn;
    entorn.windows = false;
    entorn.usuari = home;
    Substitucio<Entorn> s(entorn);
    EXPECT_EQ(CarpetesUsuari::actual().ruta(CarpetaUsuari::Documents).ruta, home + "/Documents de feina");
    EXPECT_EQ(CarpetesUsuari::actual().ruta(CarpetaUsuari::Musica).ruta, home + "/Music");
    // This folder does not exist, so no file is found and the English name comes back; the earlier
    // answer must not be kept.
    entorn.variables["XDG_CONFIG_HOME"] = home + "/buit";
    EXPECT_EQ(CarpetesUsuari::actual().ruta(CarpetaUsuari::Documents).ruta, home + "/Documents");
}

}  // namespace
}  // namespace vardel::plataforma
