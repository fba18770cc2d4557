// The real viewer opened on a comic of a library that the real library manager serves: the
// viewer fetches the comic over the local socket and, when its window is closed, reports the
// reading state back, which the library manager writes into the library database (read with
// sqlite3). Both programs show their windows on this test's own X server; the viewer's is
// closed with a key press as a user would.
#include "programsandbox.h"

#include <QTest>

using namespace ProgramSandbox;

namespace {

QString xdotool(const QStringList &arguments)
{
    QByteArray out;
    if (TestSupport::run(QStringLiteral("xdotool"), arguments, {}, &out, 10000) != 0)
        return QString();
    return QString::fromUtf8(out).trimmed();
}

}

class TestZimbrelLibraryViewerLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : { "xdotool", "zip", "sqlite3" })
            QVERIFY2(TestSupport::haveProgram(QLatin1String(tool)), tool);
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under its own X server");
    }

    void viewerReportsProgressToTheWindow()
    {
        Sandbox sandbox;
        QVERIFY(sandbox.createLibrary(QStringLiteral("Comics"), QStringLiteral("comics"), 2));
        const QString root = sandbox.path(QStringLiteral("comics"));
        const QString database = root + QStringLiteral("/.zimbrellibrary/library.zdb");
        const QString comicId = TestSupport::sqlite(database, QStringLiteral("SELECT id FROM comic WHERE fileName = 'Issue 2.cbz'"));
        QVERIFY(comicId.toULongLong() != 0);
        const QString opened = QStringLiteral("SELECT ci.lastTimeOpened IS NOT NULL FROM comic c JOIN comic_info ci "
                                              "ON c.comicInfoId = ci.id WHERE c.id = %1")
                                   .arg(comicId);
        QCOMPARE(TestSupport::sqlite(database, opened), QStringLiteral("0"));
        // The viewer's own settings: its version check points at a closed loopback port.
        QDir().mkpath(sandbox.path(QStringLiteral("data/Zimbrel/Zimbrel")));
        QSettings(sandbox.path(QStringLiteral("data/Zimbrel/Zimbrel/Zimbrel.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("VERSION_CHECK_URL"), QStringLiteral("http://127.0.0.1:%1/version.txt").arg(TestSupport::freePort()));

        Run library(sandbox, { QStringLiteral("--loglevel"), QStringLiteral("info") });
        QVERIFY(library.started());
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.linkServesComic(1, comicId.toULongLong()) || !library.running(), 120000);
        QVERIFY2(library.running(), qPrintable(library.output()));

        Run viewer(program(QStringLiteral("Zimbrel")),
                   { QStringLiteral("--loglevel=debug"), QStringLiteral("--comicId=") + comicId, QStringLiteral("--libraryId=1"), root },
                   sandbox.environment());
        QVERIFY(viewer.started());
        // A request the library did not answer ends in the viewer's log and a dialog, not in a page.
        const auto requestFailed = [&viewer] { return viewer.output().contains(QLatin1String("Requesting Comic Info")); };
        QTRY_VERIFY_WITH_TIMEOUT(viewer.output().contains(QLatin1String("first page shown")) || requestFailed() || !viewer.running(), 120000);
        QVERIFY2(viewer.running() && !requestFailed(), qPrintable(viewer.output()));
        QVERIFY2(viewer.output().contains(QStringLiteral("as comic %1 of library").arg(comicId)), qPrintable(viewer.output()));

        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = xdotool({ QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--pid"), QString::number(viewer.processId()) })
                                             .section(QLatin1Char('\n'), 0, 0))
                                      .isEmpty(),
                                 30000);
        xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window });
        QCOMPARE(TestSupport::run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") }, {}, nullptr, 10000), 0);
        QCOMPARE(viewer.finish(), 0);

        // The library manager wrote what the viewer sent.
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::sqlite(database, opened), QStringLiteral("1"), 30000);
        QVERIFY(library.running());
    }
};

QTEST_GUILESS_MAIN(TestZimbrelLibraryViewerLink)
#include "tst_zimbrellibraryviewerlink.moc"
