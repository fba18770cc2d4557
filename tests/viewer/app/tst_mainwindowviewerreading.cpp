// The viewer's main window as a reader meets it: dropped images with upper-case suffixes,
// the first-start release notes closed by their button, the bookmarks dialog left by its
// button, and the bookmark action in continuous mode. Real window, real cbz files and
// folders, a private X server.
#include "bookmarksdialog.h"
#include "comic/bookmarks.h"
#include "comicfixtures.h"
#include "configuration.h"
#include "mainwindowfixtures.h"
#include "mainwindowviewer.h"
#include "panels/panelfixtures.h"
#include "render.h"
#include "testsupport.h"
#include "viewer.h"
#include "whatsnewdialog.h"
#include "zimbrelslider.h"
#include "zimbrelversion.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace ComicFixtures;
using namespace MainWindowFixtures;
using Zimbrel::MainWindowViewer;

// Drives one real MainWindowViewer per test through its actions, synthesized events and widgets,
// then checks the window, its viewer and the stored settings. The archive and the themes are made
// once and shared, while settings and recorded messages are reset before each test and the window
// is destroyed after it. A test first writes the settings it depends on, then calls openWindow,
// and only then loads a comic inside waitLoaded. Effects that arrive through the event loop are
// polled with the QTRY macros, and the others are compared at once.
class TestMainWindowViewerReading : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void droppedImageWithUpperCaseSuffixOpensItsFolder_data();
    void droppedImageWithUpperCaseSuffixOpensItsFolder();
    void releaseNotesCloseOnTheirButton();
    void bookmarksDialogHasACloseButton();
    void bookmarkActionInContinuousMode();
    void fitToggleResetsTheZoom();
    void zoomSliderPopup();

private:
    void openWindow();
    void markReleaseNotesSeen(bool seen);
    QAction *action(const char *identifier) const { return m_window->actionById(QString::fromLatin1(identifier)); }

    // Holds the shared archive and the image folders the drop test writes, and is removed with the
    // test object.
    QTemporaryDir m_dir;
    // Declared before m_window, so that on destruction the window goes first and the themes
    // outlast it.
    std::unique_ptr<ViewerThemes> m_themes;
    std::unique_ptr<MainWindowViewer> m_window;
    // Titles of the messages the window wanted to tell during the current test. An empty list at
    // the end means that it reported nothing.
    QStringList m_told;
    QString m_comic;
};

void TestMainWindowViewerReading::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Zimbrel"));
    // A failure in initTestCase makes Qt Test run none of the tests, so a machine without zip
    // stops here with a clear reason.
    QVERIFY(TestSupport::haveProgram(QStringLiteral("zip")));
    m_themes = std::make_unique<ViewerThemes>();
    QString error;
    m_comic = m_dir.filePath(QStringLiteral("comics/Six.cbz"));
    QVERIFY2(makeArchive(m_comic, Packer::ZipStored, numberedPages(6), &error), qPrintable(error));
}

void TestMainWindowViewerReading::init()
{
    freshSettings();
    // Keeps the release notes from opening over the window in tests about something else. The
    // release notes test reverses this before it opens its window.
    markReleaseNotesSeen(true);
    m_told.clear();
}

// Qt Test calls this even after a failed check has left the test early, so no window survives into
// the next test.
void TestMainWindowViewerReading::cleanup() { m_window.reset(); }

// Storing the running version stands for a start after the notes were seen; removing the key
// stands for a first start. Call it before openWindow, because the window decides while it starts.
void TestMainWindowViewerReading::markReleaseNotesSeen(bool seen)
{
    QSettings common(whatsNewSettingsFilePath(), QSettings::IniFormat);
    if (seen)
        common.setValue(QStringLiteral("LAST_VERSION_INSTALLED"), Zimbrel::version());
    else
        common.remove(QStringLiteral("LAST_VERSION_INSTALLED"));
    // Puts the change in the file before a window is built that reads it.
    common.sync();
}

void TestMainWindowViewerReading::openWindow()
{
    m_window = std::make_unique<MainWindowViewer>();
    // Records the title in place of the window's own message handling, and is set before show so
    // that messages from the first showing are caught too.
    m_window->tell = [this](QMessageBox::Icon, const QString &title, const QString &) { m_told.append(title); };
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestMainWindowViewerReading::droppedImageWithUpperCaseSuffixOpensItsFolder_data()
{
    // Each suffix also names its own folder, such as camera-JPG, so the rows do not mix their
    // images.
    QTest::addColumn<QString>("suffix");
    QTest::addRow("upper case") << "JPG";
    QTest::addRow("mixed case") << "Jpeg";
    QTest::addRow("lower case") << "jpg";
}

void TestMainWindowViewerReading::droppedImageWithUpperCaseSuffixOpensItsFolder()
{
    QFETCH(QString, suffix);
    const QString folder = m_dir.filePath(QStringLiteral("camera-") + suffix);
    QList<Entry> images;
    for (int i = 1; i <= 3; ++i)
        images.append({QStringLiteral("IMG_000%1.%2").arg(i).arg(suffix), pageImage(i)});
    QString error;
    QVERIFY2(writeFiles(folder, images, &error), qPrintable(error));
    openWindow();

    QMimeData data;
    // The second of the three images is dropped, so landing on its page can be told from simply
    // opening the folder at the start.
    data.setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/IMG_0002.") + suffix)});
    const QPoint at = m_window->rect().center();
    // The load is started inside waitLoaded. The enter event goes first, as in a real drag, where
    // a widget accepts the drag before it is offered the drop.
    QVERIFY(waitLoaded(*m_window, [&] {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &dropped);
    }));
    // The window opens the folder and not the single file: page numbers count from 0, so IMG_0002
    // is page 1, and all three images are pages.
    QCOMPARE(m_window->openComicPath(), folder);
    QTRY_COMPARE(m_window->viewer()->getCurrentPageNumber(), 1);
    QCOMPARE(m_window->viewer()->pageRender()->numPages(), 3u);
    QVERIFY2(m_told.isEmpty(), qPrintable(m_told.join(QStringLiteral(", "))));
}

// The first start shows the release notes; a real click on their close button, routed through
// the window like the pointer's, closes them.
void TestMainWindowViewerReading::releaseNotesCloseOnTheirButton()
{
    markReleaseNotesSeen(false);
    openWindow();
    // A QPointer turns null when its object is destroyed, so the last check demands that the
    // dialog is deleted and not just hidden.
    QPointer<Zimbrel::WhatsNewDialog> dialog = m_window->findChild<Zimbrel::WhatsNewDialog *>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
    const QPoint centre = dialog->closeButton->mapTo(dialog.data(), dialog->closeButton->rect().center());
    // If another widget lay over the button, childAt would return that one. A click sent straight
    // to the button would not notice.
    QCOMPARE(dialog->childAt(centre), static_cast<QWidget *>(dialog->closeButton));
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    QTRY_VERIFY(dialog.isNull());
}

void TestMainWindowViewerReading::bookmarksDialogHasACloseButton()
{
    openWindow();
    QVERIFY(waitLoaded(*m_window, [&] { m_window->openComicFromPath(m_comic); }));
    action("SHOW_BOOKMARKS_ACTION_Z")->trigger();
    BookmarksDialog *dialog = m_window->viewer()->bookmarksDialogWidget();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QPushButton *close = dialog->closeButton();
    QVERIFY(close);
    QVERIFY(close->isVisible());
    QCOMPARE(close->text(), QStringLiteral("Close"));

    // Under the thumbnails, at the right edge of the dialog's content.
    const QRect button = close->geometry();
    // The button's geometry is relative to its parent and is compared here with positions mapped
    // to the dialog, so the check relies on both having the same origin.
    for (int cell = 0; cell < 4; ++cell) {
        const QRect thumbnail(dialog->imageLabel(cell)->mapTo(dialog, QPoint(0, 0)), dialog->imageLabel(cell)->size());
        QVERIFY2(button.top() >= thumbnail.bottom(), qPrintable(QString::number(cell)));
    }
    // QRect::right() is left + width - 1 on both sides, so the two edges compare exactly.
    // contentsRect leaves out the layout's margins.
    QCOMPARE(button.right(), dialog->layout()->contentsRect().right());

    // Escape leaves it open; the button hides it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier, button.center());
    QTRY_VERIFY(!dialog->isVisible());
}

// A comic opened in continuous mode can be bookmarked at once, without scrolling first.
void TestMainWindowViewerReading::bookmarkActionInContinuousMode()
{
    // Must be stored before the window is built, so that the comic already opens in this mode.
    writeSetting("CONTINUOUS_SCROLL", true);
    openWindow();
    QVERIFY(waitLoaded(*m_window, [&] { m_window->openComicFromPath(m_comic); }));
    QVERIFY(m_window->viewer()->isContinuousScroll());
    QTRY_VERIFY(action("SET_BOOKMARK_ACTION_Z")->isEnabled());
    action("SET_BOOKMARK_ACTION_Z")->trigger();
    // Page numbers count from 0, so the list holds just the first page, where the comic opened.
    QTRY_COMPARE(m_window->viewer()->pageRender()->getBookmarks()->getBookmarkPages(), QList<int>{0});
}

// Toggling between fit to width and to height switches the mode, stores it and drops the zoom.
void TestMainWindowViewerReading::fitToggleResetsTheZoom()
{
    openWindow();
    QVERIFY(waitLoaded(*m_window, [&] { m_window->openComicFromPath(m_comic); }));
    Viewer *viewer = m_window->viewer();
    action("ADJUST_WIDTH_Z")->trigger();
    // FITMODE holds 1 for fit to width and 2 for fit to height.
    QCOMPARE(storedSetting("FITMODE").toInt(), 1);
    QTRY_COMPARE(viewer->contentLabel()->width(), viewer->width());
    // Moves the zoom away from 100, so that finding 100 after the toggle proves a reset.
    viewer->increaseZoomFactor();
    QCOMPARE(viewer->getZoomFactor(), 110);

    QAction *toggle = m_window->actionById(QStringLiteral("CHANGE_FIT_ACTION_Z"));
    QVERIFY(toggle);
    toggle->trigger();
    QCOMPARE(storedSetting("FITMODE").toInt(), 2);
    QVERIFY(action("ADJUST_HEIGHT_Z")->isChecked());
    QCOMPARE(viewer->getZoomFactor(), 100);
    QTRY_COMPARE(viewer->contentLabel()->height(), viewer->height());
    // The slider has to follow a reset that did not come from it.
    QCOMPARE(m_window->zoomSliderWidget()->slider()->value(), 100);

    toggle->trigger();
    QCOMPARE(storedSetting("FITMODE").toInt(), 1);
    QVERIFY(action("ADJUST_WIDTH_Z")->isChecked());
    QTRY_COMPARE(viewer->contentLabel()->width(), viewer->width());
}

// The zoom slider pops up under the tool bar with the focus, zooms the page, and goes again.
void TestMainWindowViewerReading::zoomSliderPopup()
{
    // The popup's expected position is worked out from the tool bar's height, so the bar has to be
    // showing.
    writeSetting("SHOW_TOOLBARS", true);
    openWindow();
    QVERIFY(waitLoaded(*m_window, [&] { m_window->openComicFromPath(m_comic); }));
    Viewer *viewer = m_window->viewer();
    action("ADJUST_WIDTH_Z")->trigger();
    QTRY_COMPARE(viewer->contentLabel()->width(), viewer->width());
    // The width at zoom 100, from which the zoomed width is computed below.
    const int fitted = viewer->contentLabel()->width();
    // The popup takes the keyboard focus of the active window.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    ZimbrelSlider *slider = m_window->zoomSliderWidget();
    QVERIFY(!slider->isVisible());
    m_window->zoomSliderAction()->trigger();
    QTRY_VERIFY(slider->isVisible());
    QToolBar *toolBar = m_window->findChild<QToolBar *>();
    QVERIFY(toolBar);
    QCOMPARE(slider->pos(), QPoint(250, toolBar->frameSize().height()));
    QTRY_VERIFY(slider->hasFocus());

    slider->slider()->setValue(150);
    QCOMPARE(viewer->getZoomFactor(), 150);
    // At 150 the page is one and a half times as wide: 800 pixels would become 1200. Multiplying
    // before dividing keeps the integer result from losing the half.
    QTRY_COMPARE(viewer->contentLabel()->width(), fitted * 3 / 2);

    // The same action that opened the popup closes it.
    m_window->zoomSliderAction()->trigger();
    QTRY_VERIFY(!slider->isVisible());
}

// The class is declared in a source file, so its moc output has to be included at the end for the
// slots to be found.
QTEST_MAIN(TestMainWindowViewerReading)
#include "tst_mainwindowviewerreading.moc"
