#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "comu/ginys.h"
#include "comu/inici_qt.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

// A menu entry as it reads: without its accelerator mark and its shortcut.
QString net(QString text) {
    text = text.section(u'\t', 0, 0);
    text.remove(u'&');
    return text;
}

// The test entry loads Qt's translation as the program does: Qt's own menus speak Catalan.
TEST(TextosQt, ElsMenusDeQtParlenCatala) {
    const QString fitxer = QDir(carpeta_traduccions_qt_vardel()).filePath(u"qtbase_ca.qm"_s);
    ASSERT_TRUE(QFileInfo::exists(fitxer)) << fitxer.toStdString();
#ifdef _WIN32
    // Beside the program only, as its DLLs.
    EXPECT_EQ(QDir(carpeta_traduccions_qt_vardel()).absolutePath(),
              QDir(QCoreApplication::applicationDirPath() + u"/translations"_s).absolutePath());
#endif
    QLineEdit camp;
    camp.setText(u"text"_s);
    const std::unique_ptr<QMenu> menu(camp.createStandardContextMenu());
    QStringList entrades;
    for (const QAction* a : menu->actions()) {
        if (!a->isSeparator()) entrades << net(a->text());
    }
    EXPECT_EQ(entrades, (QStringList{u"Desfés"_s, u"Refés"_s, u"Retalla"_s, u"Copia"_s, u"Enganxa"_s,
                                     u"Suprimeix"_s, u"Selecciona-ho tot"_s}));
    // The scroll bar builds its menu as it opens; its entries are these texts.
    EXPECT_EQ(QScrollBar::tr("Scroll here"), u"Desplaça aquí"_s);
    EXPECT_EQ(QScrollBar::tr("Top"), u"Part superior"_s);
}

// The folder chooser where the system has none of its own (here, and offscreen under Wine):
// Qt's, in Catalan, every column whole, the name taking what is left.
TEST(TextosQt, ElSelectorDeCarpetesParlaCatalaINoTallaLaData) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& nom : {u"Documents"_s, u"Fotos de l'estiu"_s, u"Projectes"_s})
        ASSERT_TRUE(QDir(dir.path()).mkdir(nom));
    QWidget pare;
    pare.resize(800, 600);
    pare.show();
    QStringList etiquetes, botons, columnes;
    QString data_mostrada, data_carpeta;
    bool vista = false;
    int sobrant = -1;
    QStringList tallades;
    QString mides;
    bool tota_la_pantalla = false;
    int intents = 0;
    std::function<void()> mirar = [&] {
        auto* dialeg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* arbre = dialeg != nullptr ? dialeg->findChild<QTreeView*>(u"treeView"_s) : nullptr;
        // The listing fills in on a thread of Qt's: measured once its rows are there.
        if (arbre == nullptr || arbre->model()->rowCount(arbre->rootIndex()) < 3) {
            if (++intents < 200)
                QTimer::singleShot(20, mirar);
            else if (dialeg != nullptr)
                dialeg->reject();
            return;
        }
        vista = true;
        const QModelIndex primera = arbre->model()->index(0, 3, arbre->rootIndex());
        data_mostrada = primera.data().toString();
        data_carpeta = QLocale(QLocale::Catalan).toString(
            QFileInfo(dir.filePath(arbre->model()->index(0, 0, arbre->rootIndex()).data().toString())).lastModified(),
            QLocale::ShortFormat);
        for (const QLabel* l : dialeg->findChildren<QLabel*>()) {
            if (l->isVisible()) etiquetes << l->text();
        }
        for (const QPushButton* b : dialeg->findChildren<QPushButton*>()) {
            if (b->isVisible()) botons << net(b->text());
        }
        const QHeaderView* capcalera = arbre->header();
        mides = QStringLiteral("diàleg %1, vista %2:").arg(dialeg->width()).arg(arbre->viewport()->width());
        int suma = 0;
        for (int i = 0; i < capcalera->count(); ++i) {
            if (capcalera->isSectionHidden(i)) continue;
            columnes << capcalera->model()->headerData(i, Qt::Horizontal).toString();
            suma += capcalera->sectionSize(i);
            mides += QStringLiteral(" %1").arg(capcalera->sectionSize(i));
            const int cal = std::max(capcalera->sectionSizeHint(i),
                                     static_cast<const QAbstractItemView*>(arbre)->sizeHintForColumn(i));
            if (i > 0 && capcalera->sectionSize(i) < cal) tallades << columnes.back();
        }
        sobrant = arbre->viewport()->width() - suma;
        tota_la_pantalla = dialeg->width() >= dialeg->screen()->availableGeometry().width();
        dialeg->reject();
    };
    QTimer::singleShot(0, mirar);
    EXPECT_TRUE(triar_carpeta_vardel(&pare, u"Vardel - Tria carpeta"_s, dir.path()).isEmpty());
    ASSERT_TRUE(vista) << "the chooser never listed the folder";
    EXPECT_TRUE(etiquetes.contains(u"Cerca a:"_s)) << etiquetes.join(u" | "_s).toStdString();
    EXPECT_TRUE(botons.contains(u"Tria"_s)) << botons.join(u" | "_s).toStdString();
    EXPECT_TRUE(botons.contains(u"Cancel·la"_s)) << botons.join(u" | "_s).toStdString();
    EXPECT_EQ(columnes, (QStringList{u"Nom"_s, u"Mida"_s, u"Tipus"_s, u"Data de modificació"_s}));
    // Its dates as the program writes them, not in the system's locale ("17 Dec 2026").
    EXPECT_EQ(QLocale().language(), QLocale::Catalan);
    EXPECT_EQ(data_mostrada, data_carpeta);
    EXPECT_TRUE(tallades.isEmpty()) << tallades.join(u", "_s).toStdString() << " " << mides.toStdString();
    // The dialog grows until every column fits; only a screen too narrow for them (Wine's
    // offscreen one, 800 pixels wide, with its wider type and date texts) leaves it scrolling.
    EXPECT_TRUE(sobrant >= 0 || tota_la_pantalla) << "the view scrolls across: " << mides.toStdString();
}

}  // namespace
}  // namespace vardel
