#include "comicfixtures.h"
#include "configuration.h"
#include "gotoflowwidget.h"
#include "mainwindowfixtures.h"
#include "mainwindowviewer.h"
#include "panels/panelfixtures.h"
#include "viewer.h"

#include <QAction>
#include <QOpenGLContext>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ComicFixtures;

// The window shown and read on a platform without OpenGL (offscreen here; a remote display
// without GL on a user's machine): it must draw and page like anywhere else, the go-to flow
// included, instead of going down at its first paint.
class TestMainWindowViewerOffscreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
        QCoreApplication::setApplicationName(QStringLiteral("Zimbrel"));
        QOpenGLContext probe;
        if (probe.create())
            QSKIP("this platform has OpenGL");
        m_themes = std::make_unique<ViewerThemes>();
    }
    void cleanupTestCase() { m_themes.reset(); }
    void showsAndPagesWithoutOpenGL();

private:
    std::unique_ptr<ViewerThemes> m_themes;
};

void TestMainWindowViewerOffscreen::showsAndPagesWithoutOpenGL()
{
    QTemporaryDir dir;
    const QString comic = dir.filePath(QStringLiteral("comic.cbz"));
    QString error;
    QVERIFY2(makeArchive(comic, Packer::ZipStored, numberedPages(5), &error), qPrintable(error));
    MainWindowFixtures::freshSettings();

    Zimbrel::MainWindowViewer window;
    window.tell = [](QMessageBox::Icon, const QString &, const QString &) {};
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy loaded(window.viewer(), &Viewer::comicLoaded);
    window.openComicFromPath(comic);
    QVERIFY(loaded.wait(10000));
    QTest::qWait(100);

    window.actionById(QStringLiteral("SHOW_FLOW_ACTION_Z"))->trigger();
    QTRY_VERIFY(window.viewer()->goToFlowIsVisible());
    window.viewer()->goToFlowWidget()->repaint();
    QTest::qWait(100);

    // The flow's tool bar still takes the reader to a page.
    emit window.viewer()->goToFlowWidget()->goToPage(3);
    QTRY_COMPARE(window.viewer()->getCurrentPageNumber(), 3);
    window.repaint();
    QTest::qWait(100);
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestMainWindowViewerOffscreen)
#include "tst_mainwindowvieweroffscreen.moc"
