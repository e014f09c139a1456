#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "comu/reparacions.h"

using namespace vardel;

namespace {

QString escriure(const QTemporaryDir& dir, const QByteArray& text, qint64 mida_final = 0) {
    const QString ruta = dir.filePath(QStringLiteral("SFC_20250314_101500.txt"));
    QFile f(ruta);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    if (mida_final > 0) {
        EXPECT_TRUE(f.resize(mida_final));
    }
    return ruta;
}

}  // namespace

TEST(InformeSfc, LlegeixNomesElQueCal) {
    QTemporaryDir dir;
    // What the card needs at the head, then 64 GB of item lists (a sparse file: nothing on
    // the disk). Read whole, it would take minutes and all the memory.
    const QByteArray cap =
        "REPARACIÓ SFC\r\nCriteri: REVISAR\r\n\r\nVERIFICACIÓ DESPRÉS\r\nCriteri: BÉ\r\n\r\nCOMPARACIÓ\r\n"
        "Encara presents: 2\r\n  - a\r\n  - b\r\nNous després: 0\r\n";
    const auto r = llegir_informe_sfc(escriure(dir, cap, 64LL << 30));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->criteri, QStringLiteral("BÉ"));
    EXPECT_EQ(r->pendents, 2);
    EXPECT_EQ(r->nous, 0);
}

TEST(InformeSfc, BlocDeVerificacioILiniesLlargues) {
    QTemporaryDir dir;
    struct Cas {
        QByteArray text;
        const char* criteri;
        std::optional<long long> pendents, nous;
    };
    const Cas casos[] = {
        // The repair's own criterion before the heading is not the verification's.
        {"Criteri: REVISAR\nVERIFICACIÓ DESPRÉS\nResultat: x\nCOMPARACIÓ\nCriteri: BÉ\n", "", {}, {}},
        // Without the heading, the whole report up to "COMPARACIÓ" is the block.
        {"Capçalera\n  criteri:  VIGILAR \nCOMPARACIÓ\nEncara presents: 3 elements\n", "VIGILAR", 3, {}},
        {"Cap\nCOMPARACIÓ\nCriteri: BÉ\nNous després: cap\n", "", {}, {}},
        // The heading in the middle of a line: what follows it starts the block.
        {"x VERIFICACIÓ DESPRÉS Criteri: res\nCriteri: OK\n", "res", {}, {}},
        // A line of 20 MB: judged on its beginning, without holding it.
        {"VERIFICACIÓ DESPRÉS\nCriteri: BÉ " + QByteArray(20 << 20, 'x') + "\nNous després: 4\n",
         nullptr,
         {},
         4},
        // Undecodable bytes are replaced, not fatal.
        {"VERIFICACIÓ DESPRÉS\nCriteri: B\xff\xfe\nEncara presents: 1", "B\uFFFD\uFFFD", 1, {}},
    };
    for (const Cas& c : casos) {
        const auto r = llegir_informe_sfc(escriure(dir, c.text));
        ASSERT_TRUE(r);
        if (c.criteri) {
            EXPECT_EQ(r->criteri, QString::fromUtf8(c.criteri)) << c.text.left(60).toStdString();
        } else {
            EXPECT_TRUE(r->criteri.startsWith(QStringLiteral("BÉ xxx")));
            EXPECT_LT(r->criteri.size(), 10000);
        }
        EXPECT_EQ(r->pendents, c.pendents) << c.text.left(60).toStdString();
        EXPECT_EQ(r->nous, c.nous) << c.text.left(60).toStdString();
    }
    EXPECT_FALSE(llegir_informe_sfc(dir.filePath(QStringLiteral("no_hi_es.txt"))));
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs in its file system: the FIFO case runs on Linux only";
#else
    // A FIFO named as a report is not waited for.
    const QString fifo = dir.filePath(QStringLiteral("SFC_fifo.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(llegir_informe_sfc(fifo));
#endif
}
