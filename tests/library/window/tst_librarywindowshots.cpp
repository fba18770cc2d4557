// Pictures of the library window under a virtual X server, in the light and the dark built-in
// theme: the no-libraries page, a library with its side bar and tool bars, and the progress
// page. Each picture is saved for a person to look at and checked where the theme file says
// which colour must show.
#include "librarywindow.h"

#include "builtintheme.h"
#include "windowtestsupport.h"
#include "importwidget.h"
#include "libraryfixtures.h"
#include "nolibrarieswidget.h"
#include "whatsnewdialog.h"
#include "zimbrelmaintoolbar.h"
#include "zimbrelsidebar.h"
#include "zimbrelversion.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {


// A colour as the theme file gives it: section, then key.

QImage capture(QWidget *widget, const QString &name)
{
    // grab() renders the widget and its children into a pixmap, which carries the device pixel
    // ratio that at() relies on.
    const QImage image = widget->grab().toImage();
    // A failed save gives only a warning, so the colour checks still run on the image in memory.
    if (!image.save(WindowTest::screenshotPath(name)))
        qWarning("could not save %s", qPrintable(WindowTest::screenshotPath(name)));
    return image;
}

// Takes a point in widget coordinates and scales it to image pixels: with a ratio of 2, (3, 10)
// reads the pixel at (6, 20).
QColor at(const QImage &image, QPoint point)
{
    return image.pixelColor(point * image.devicePixelRatio());
}

}

class TestLibraryWindowShots : public QObject
{
    Q_OBJECT

private:
    // Belongs to the test object, so the directory outlives the window made in pages(). Assigning
    // a new one in init() deletes the previous directory with its contents.
    std::unique_ptr<QTemporaryDir> m_libraries;

private slots:
    void initTestCase()
    {
        // Stored before the first window is built, so the last installed version on record equals
        // the running one.
        QSettings(whatsNewSettingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("LAST_VERSION_INSTALLED"), Zimbrel::version());
    }

    void init()
    {
        // Runs before every row, so settings saved by one window cannot carry over into the next.
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini"));
        m_libraries = std::make_unique<QTemporaryDir>();
    }

    void pages_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("page");
        // Two themes by three pages give six rows, with names such as "library builtin_dark".
        for (const char *theme : { "builtin_light", "builtin_dark" }) {
            for (const char *page : { "nolibraries", "library", "import" })
                QTest::addRow("%s %s", page, theme) << theme << page;
        }
    }

    void pages()
    {
        QFETCH(QString, theme);
        QFETCH(QString, page);
        // The theme and the library must both be in place before the window is constructed. The
        // "nolibraries" row registers nothing and expects the page for that state.
        useBuiltinTheme(theme);
        if (page != QLatin1String("nolibraries")) {
            LibraryFixtures::Library library;
            QVERIFY(LibraryFixtures::createSample(m_libraries->filePath(QStringLiteral("Comics")), library));
            LibraryFixtures::registerLibrary(QStringLiteral("Comics"), library.path);
        }
        LibraryWindow window;
        if (page == QLatin1String("import")) {
            window.importWidget->setUpdateLook();
            window.showImportingWidget();
        }
        window.show();
        // Waits until the window is really on screen, because the points below are computed from
        // the final widget sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = capture(&window, QStringLiteral("window-%1-%2").arg(page, theme));
        QVERIFY(!image.isNull());

        QWidget *shown = window.mainWidget->currentWidget();
        // Three pixels in from the bottom left corner of the page, where background should show.
        // For a page 600 high this is (3, 597), then mapped to window coordinates because the
        // image covers the whole window.
        const QPoint corner = shown->mapTo(&window, QPoint(3, shown->height() - 3));
        if (page == QLatin1String("nolibraries")) {
            QCOMPARE(shown, window.noLibrariesWidget);
            // name() yields #rrggbb, so the comparison ignores alpha.
            QCOMPARE(at(image, corner).name(), WindowTest::themeFileColor(theme, "noLibrariesWidget", "backgroundColor").name());
        } else if (page == QLatin1String("import")) {
            QCOMPARE(shown, window.importWidget);
            QCOMPARE(at(image, corner).name(), WindowTest::themeFileColor(theme, "importWidget", "backgroundColor").name());
        } else {
            // Two pixels below the top edge and 200 left of the middle: a bar 1000 wide is sampled
            // at (300, 2).
            const QPoint inBar = window.mainToolBar->mapTo(&window, QPoint(window.mainToolBar->width() / 2 - 200, 2));
            QCOMPARE(at(image, inBar).name(), WindowTest::themeFileColor(theme, "mainToolbar", "backgroundColor").name());
            const QPoint inSideBar = window.sideBarWidget->mapTo(&window, QPoint(window.sideBarWidget->width() - 3, window.sideBarWidget->height() - 3));
            QCOMPARE(at(image, inSideBar).name(), WindowTest::themeFileColor(theme, "sidebar", "backgroundColor").name());
        }
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // QStandardPaths builds the application data path from these two names, so they must be set
    // before qExec runs the slots that use it.
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    TestLibraryWindowShots test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_librarywindowshots.moc"
