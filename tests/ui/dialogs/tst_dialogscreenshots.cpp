/*
 * Opens the dialogs and the appearance page in a light and a dark built-in theme, saves pictures
 * of them, and looks for the theme's colours in the areas where they have to appear. Each check
 * follows one path: make the theme current, show the window, wait until it is exposed, grab it,
 * turn a widget's rectangle into image pixels, and search that area. The searches ask for one
 * matching pixel instead of a fixed picture, so fonts and small shifts in layout do not matter.
 * The last test also holds the theme editor's flash button and checks that another open dialog
 * changes and then changes back.
 */
#include "appearanceconfiguration.h"
#include "appearancetabwidget.h"
#include "colorschemesource.h"
#include "dialogtestsupport.h"
#include "helpaboutdialog.h"
#include "themeeditordialog.h"
#include "whatsnewdialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QHeaderView>
#include "themejson.h"
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

namespace {

// Whether some pixel of the rectangle is near the colour.
bool regionHolds(const QImage &image, const QRect &rect, const QColor &color, int tolerance = 24)
{
    // Cut to the image, so no pixel outside it is read. A rectangle entirely outside leaves
    // nothing to search and gives false.
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (pixelNear(image, x, y, color, tolerance))
                return true;
        }
    }
    return false;
}

// A colour the record keeps only inside its pictures, read from the theme's file.
QColor fileColor(const Theme &theme, const char *section, const char *key)
{
    return themeColorFromJson(theme.sourceJson.value(QLatin1String(section)).toObject().value(QLatin1String(key)));
}

// The theme as the program shows it: with the light or dark palette of its variant.
Theme showTheme(const QString &id)
{
    // Set before the theme, so both match when a dialog is built: "builtin/dark" gives the dark
    // scheme and "builtin/light" the light one.
    ColorSchemeSource::instance()->setColorScheme(id.endsWith(QLatin1String("dark")) ? ColorScheme::Dark : ColorScheme::Light);
    return applyBuiltinTheme(id);
}

// The colour that results from painting one over the other at the given opacity, channel by
// channel.
QColor blend(const QColor &over, const QColor &under, qreal opacity)
{
    // Adding 0.5 before the cut rounds to the nearest number: 250 over 32 at 0.75 is 187.5 + 8 +
    // 0.5, so 196.
    const auto mix = [opacity](int a, int b) { return int(a * opacity + b * (1 - opacity) + 0.5); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

// A grab has device pixels, while widgets measure in logical ones. At ratio 1.5 the point (10, 20)
// with size 30 x 40 becomes (15, 30) with size 45 x 60.
QRect inDevicePixels(const QRect &rect, qreal ratio)
{
    return QRect((QPointF(rect.topLeft()) * ratio).toPoint(), (QSizeF(rect.size()) * ratio).toSize());
}

}

// Each dialog on a real X screen in the light and the dark built-in theme: pictures for a
// person to look at, and the theme's colours checked where they must show.
class TestDialogScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void whatsNew_data();
    void whatsNew();
    void helpAbout_data();
    void helpAbout();
    void appearanceTabAndEditor_data();
    void appearanceTabAndEditor();

private:
    void save(const QImage &image, const QString &name);
    QString m_shots;
    QTemporaryDir m_dir;
};

void TestDialogScreenshots::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    // With the variable unset the pictures go to the temporary folder and vanish with it; set it
    // to keep them.
    m_shots = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR", m_dir.filePath(QStringLiteral("shots")));
    QVERIFY(QDir().mkpath(m_shots));
}

void TestDialogScreenshots::save(const QImage &image, const QString &name)
{
    // A failed save marks the test as failed but returns only from this helper, so the caller goes
    // on with its checks.
    QVERIFY(image.save(QDir(m_shots).filePath(name + QStringLiteral(".png"))));
}

void TestDialogScreenshots::whatsNew_data()
{
    QTest::addColumn<QString>("id");
    QTest::addRow("light") << QStringLiteral("builtin/light");
    QTest::addRow("dark") << QStringLiteral("builtin/dark");
}

void TestDialogScreenshots::whatsNew()
{
    QFETCH(QString, id);
    // The theme has to be current before the dialog is built, so that the first picture already
    // shows it.
    const Theme theme = showTheme(id);
    Zimbrel::WhatsNewDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Only the surface is grabbed, so the positions below are all measured from its corner and not
    // from the window's.
    const QImage shot = dialog.surface->grab().toImage();
    // The slash in the id would name a subfolder; "builtin/light" becomes
    // "whatsnew-builtin-light".
    save(shot, QStringLiteral("whatsnew-") + QString(id).replace('/', '-'));
    const qreal ratio = shot.devicePixelRatio();
    const WhatsNewDialogTheme &colors = theme.whatsNewDialog;
    // The margin left of the notes is the surface's own colour.
    QVERIFY(pixelNear(shot, int(20 * ratio), int(400 * ratio), colors.backgroundColor));
    // geometry() is relative to the label's parent. Moving it by the difference between its place
    // on the surface and its own pos() gives the same rectangle measured from the surface.
    QVERIFY(regionHolds(shot, inDevicePixels(dialog.titleLabel->geometry().translated(dialog.titleLabel->mapTo(dialog.surface, QPoint()) - dialog.titleLabel->pos()), ratio),
                        colors.headerTextColor));
    QVERIFY(regionHolds(shot, inDevicePixels(QRect(dialog.closeButton->pos(), dialog.closeButton->size()), ratio),
                        fileColor(theme, "whatsNewDialog", "closeButtonColor")));
    // The rays are drawn at three-quarter opacity over the surface.
    const QRect header(dialog.headerImageLabel->mapTo(dialog.surface, QPoint()), dialog.headerImageLabel->size());
    QVERIFY(regionHolds(shot, inDevicePixels(header, ratio),
                        blend(fileColor(theme, "whatsNewDialog", "headerDecorationColor"), colors.backgroundColor, 0.75), 12));
    const QRect notes(dialog.contentLabel->mapTo(dialog.surface, QPoint()), dialog.contentLabel->size());
    // The part of the notes outside the surface is not in the picture and is cut off. Smoothed
    // letters mix with the background, so text gets a wider tolerance than flat areas.
    QVERIFY(regionHolds(shot, inDevicePixels(notes.intersected(dialog.surface->rect()), ratio), colors.contentTextColor, 40));
}

void TestDialogScreenshots::helpAbout_data()
{
    // Runs with the same two rows, light and dark, and the same id column.
    whatsNew_data();
}

void TestDialogScreenshots::helpAbout()
{
    QFETCH(QString, id);
    const Theme theme = showTheme(id);
    HelpAboutDialog dialog;
    dialog.loadAboutInformation(QStringLiteral(":/files/about.html"));
    dialog.loadHelp(QStringLiteral(":/files/helpZimbrelLibrary.html"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString name = QString(id).replace('/', '-');
    // The changelog button is looked for with each tab open, since it has to keep its link colour
    // whichever page is shown.
    for (int tab = 0; tab < dialog.tabWidget->count(); ++tab) {
        dialog.tabWidget->setCurrentIndex(tab);
        // Lets the page just opened be laid out and loaded into view before it is grabbed.
        QCoreApplication::processEvents();
        const QImage shot = dialog.grab().toImage();
        save(shot, QStringLiteral("helpabout-%1-tab%2").arg(name).arg(tab));
        const qreal ratio = shot.devicePixelRatio();
        const QRect button(dialog.changelogButton->mapTo(&dialog, QPoint()), dialog.changelogButton->size());
        QVERIFY(regionHolds(shot, inDevicePixels(button, ratio), theme.helpAboutDialog.linkColor, 40));
        // The heading colour is checked on the first two tabs, 0 for about and 1 for help; later
        // ones are still saved as pictures.
        if (tab < 2) {
            QTextBrowser *browser = tab == 0 ? dialog.aboutBrowser : dialog.helpBrowser;
            // The viewport leaves out the frame and the scroll bars, so a match comes from the
            // page itself.
            const QRect page(browser->viewport()->mapTo(&dialog, QPoint()), browser->viewport()->size());
            QVERIFY(regionHolds(shot, inDevicePixels(page, ratio), theme.helpAboutDialog.headingColor, 40));
        }
    }
}

void TestDialogScreenshots::appearanceTabAndEditor_data()
{
    whatsNew_data();
}

void TestDialogScreenshots::appearanceTabAndEditor()
{
    QFETCH(QString, id);
    const QString name = QString(id).replace('/', '-');
    ThemeStore store(QStringLiteral(":/themes"), m_dir.filePath(QStringLiteral("user")), QStringLiteral("ZimbrelLibrary"));
    // One settings file for each theme, so the mode stored by the light row is not what the dark
    // row starts from.
    AppearanceConfiguration configuration(m_dir.filePath(name + QStringLiteral(".ini")));
    configuration.setThemeMode(id.endsWith(QLatin1String("dark")) ? ThemeMode::Dark : ThemeMode::Light);
    // The manager now points at two local objects; the last line of this test takes them away from
    // it again before they are destroyed.
    ThemeManager::instance()->initialize(&configuration, &store);
    // The scheme the resolution set comes back queued and resolves once more; let it,
    // so that it does not replace the preview below.
    QCoreApplication::processEvents();
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, id);

    AppearanceTabWidget tab(&configuration, &store, []() { return ThemeManager::instance()->currentTheme().sourceJson; },
                            [](const QJsonObject &json) { ThemeManager::instance()->setCurrentTheme(themeFromJson(json)); });
    tab.resize(560, 520);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    const QImage page = tab.grab().toImage();
    save(page, QStringLiteral("appearance-") + name);
    // The mode pictures are drawn: the light and dark ones in their own fills.
    const qreal ratio = page.devicePixelRatio();
    // Where the button of a mode lies in the grabbed page, in image pixels. The numbers are those
    // of ThemeMode: 1 light, 2 dark, 3 forced.
    const auto buttonRect = [&tab, ratio](int mode) {
        QAbstractButton *button = tab.modeButtons->button(mode);
        return inDevicePixels(QRect(button->mapTo(&tab, QPoint()), button->size()), ratio);
    };
    // These fills are the same in both themes. They are flat areas, so a tolerance of 2 is enough
    // and keeps similar greys from matching.
    QVERIFY(regionHolds(page, buttonRect(1), QColor(0xf4, 0xf4, 0xf4), 2));
    QVERIFY(regionHolds(page, buttonRect(2), QColor(0x2a, 0x2a, 0x2a), 2));
    QVERIFY(regionHolds(page, buttonRect(3), QColor(0xe8, 0xb8, 0x00), 4));

    QTest::mouseClick(tab.editorButton, Qt::LeftButton);
    ThemeEditorDialog *editor = tab.editor();
    QVERIFY(editor != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    const QStringList at{QStringLiteral("whatsNewDialog"), QStringLiteral("headerDecorationColor")};
    QTreeWidgetItem *item = editor->itemForPath(at);
    QVERIFY(item != nullptr);
    // A row outside the visible part would not be in the picture, and its rectangle would lie
    // outside the viewport.
    editor->tree->scrollToItem(item);
    QCoreApplication::processEvents();
    QImage shot = editor->grab().toImage();
    save(shot, QStringLiteral("themeeditor-") + name);
    const QRect row = editor->tree->visualItemRect(item);
    // The swatch fills the value column: its left edge and width come from the header and its top
    // and height from the row. Both are measured in the viewport and then mapped to the editor,
    // which is what was grabbed.
    const QRect swatch(editor->tree->viewport()->mapTo(editor, QPoint(editor->tree->header()->sectionPosition(1), row.top())),
                       QSize(editor->tree->header()->sectionSize(1), row.height()));
    QVERIFY(regionHolds(shot, inDevicePixels(swatch, ratio), QColor(0xe8, 0xb8, 0x00), 2));

    // Holding "i" flashes the value in the running program: an open dialog shows it at once.
    Zimbrel::WhatsNewDialog flashed;
    flashed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flashed));
    QCoreApplication::processEvents();
    const QRect header(flashed.headerImageLabel->mapTo(flashed.surface, QPoint()), flashed.headerImageLabel->size());
    // Read before the flash begins, as the background that the rays are mixed with in the checks
    // below.
    const QColor surface = ThemeManager::instance()->currentTheme().whatsNewDialog.backgroundColor;
    // The flash button works on the current row of the tree, so the row has to be chosen first.
    editor->tree->setCurrentItem(item);
    // Only a press, with no release, so the flash lasts while the theme and the open dialog are
    // examined.
    QTest::mousePress(editor->flashButton, Qt::LeftButton);
    QCOMPARE(fileColor(ThemeManager::instance()->currentTheme(), "whatsNewDialog", "headerDecorationColor"), QColor(0xfa, 0x00, 0xfa));
    QImage flashShot = flashed.surface->grab().toImage();
    save(flashShot, QStringLiteral("whatsnew-flashed-") + name);
    const QRect headerPixels = inDevicePixels(header, flashShot.devicePixelRatio());
    QVERIFY(regionHolds(flashShot, headerPixels, blend(QColor(0xfa, 0x00, 0xfa), surface, 0.75), 12));
    QTest::mouseRelease(editor->flashButton, Qt::LeftButton);
    flashShot = flashed.surface->grab().toImage();
    // After the release the flash colour must be gone from the header and the first colour back;
    // either check alone could miss a picture that was only partly redrawn.
    QVERIFY(!regionHolds(flashShot, headerPixels, blend(QColor(0xfa, 0x00, 0xfa), surface, 0.75), 12));
    QVERIFY(regionHolds(flashShot, headerPixels, blend(QColor(0xe8, 0xb8, 0x00), surface, 0.75), 12));
    flashed.close();
    QCOMPARE(fileColor(ThemeManager::instance()->currentTheme(), "whatsNewDialog", "headerDecorationColor"), QColor(0xe8, 0xb8, 0x00));
    // The highlight of a selected row could cover or tint the swatch, so the selection is cleared
    // before the editor is grabbed again.
    editor->tree->setCurrentItem(nullptr);
    editor->tree->clearSelection();
    QCoreApplication::processEvents();
    shot = editor->grab().toImage();
    QVERIFY(regionHolds(shot, inDevicePixels(swatch, ratio), QColor(0xe8, 0xb8, 0x00), 2));
    editor->close();
    // Must come before the function ends, because the configuration and the store are destroyed
    // there.
    ThemeManager::instance()->initialize(nullptr, nullptr);
}

QTEST_MAIN(TestDialogScreenshots)
#include "tst_dialogscreenshots.moc"
