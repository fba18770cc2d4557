// The real library manager, started as a child process with a home, XDG folders and temporary
// folder of its own. Libraries are made by the real scanner (the console program's
// create-library), what the program did is read from its log lines and settings, and its
// servers are reached from outside: the HTTP server with curl, the single-instance endpoint
// with a second start.
#include "programsandbox.h"
#include "xscreen.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace ProgramSandbox;

namespace {

const char *const attemptingLine = "ZimbrelLibrary attempting to start";
const char *const anotherInstanceLine = "another instance of ZimbrelLibrary is running";

}

class TestZimbrelLibraryProgram : public QObject
{
    Q_OBJECT

private slots:
    void unknownLogLevelShowsHelpAndFails_data();
    void unknownLogLevelShowsHelpAndFails();
    void secondStartEndsAndLeavesTheFirstRunning_data();
    void secondStartEndsAndLeavesTheFirstRunning();
    void startupReportMarksMissingLibrary();
    void servesTheLibrariesOverHttp();
    void comicFlowShowsCovers();
    void terminationSignalQuitsInOrder_data();
    void terminationSignalQuitsInOrder();
};

void TestZimbrelLibraryProgram::unknownLogLevelShowsHelpAndFails_data()
{
    QTest::addColumn<QString>("level");
    QTest::addRow("warning") << "warning";
    QTest::addRow("capitals") << "INFO";
    QTest::addRow("empty") << "";
    QTest::addRow("garbage") << "verbose;rm";
}

void TestZimbrelLibraryProgram::unknownLogLevelShowsHelpAndFails()
{
    QFETCH(QString, level);
    Sandbox sandbox;
    Run run(sandbox, { QStringLiteral("--loglevel"), level });
    QVERIFY(run.started());
    const int code = run.finish();
    QVERIFY2(code > 0, qPrintable(QString::number(code)));
    const QString output = run.output();
    QVERIFY2(output.contains(QLatin1String("--loglevel <loglevel>")), qPrintable(output));
    QVERIFY(output.simplified().contains(QLatin1String("Set log level. Valid values: trace, info, debug, warn, error.")));
    // Nothing was started: no log line, no endpoint.
    QVERIFY(!output.contains(QLatin1String(attemptingLine)));
    QVERIFY(!sandbox.endpointAnswers());
}

// The second start runs at the level under test; what it logs before it ends shows the level.
void TestZimbrelLibraryProgram::secondStartEndsAndLeavesTheFirstRunning_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("infoLines");
    QTest::addColumn<bool>("warnLine");
    QTest::addRow("default") << QStringList() << false << false;
    QTest::addRow("error") << QStringList { "--loglevel", "error" } << false << false;
    QTest::addRow("warn") << QStringList { "--loglevel", "warn" } << false << true;
    QTest::addRow("info") << QStringList { "--loglevel", "info" } << true << true;
    QTest::addRow("debug") << QStringList { "--loglevel", "debug" } << true << true;
    QTest::addRow("trace") << QStringList { "--loglevel=trace" } << true << true;
}

void TestZimbrelLibraryProgram::secondStartEndsAndLeavesTheFirstRunning()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, infoLines);
    QFETCH(bool, warnLine);
    Sandbox sandbox;
    Run first(sandbox, {});
    QVERIFY(first.started());
    QTRY_VERIFY_WITH_TIMEOUT(sandbox.endpointAnswers() || !first.running(), 120000);
    QVERIFY2(first.running(), qPrintable(first.output()));

    Run second(sandbox, arguments);
    QVERIFY(second.started());
    QCOMPARE(second.finish(), 0);
    const QString output = second.output();
    QCOMPARE(output.contains(QLatin1String(attemptingLine)), infoLines);
    QCOMPARE(output.contains(QLatin1String("---------- System & configuration ----------")), infoLines);
    QCOMPARE(output.contains(QLatin1String("Zimbrel version: 10.3.0")), infoLines);
    QCOMPARE(output.contains(QLatin1String("WARN ")) && output.contains(QLatin1String(anotherInstanceLine)), warnLine);
    QVERIFY(!output.contains(QLatin1String("ZimbrelLibrary starting")));
    // The archive library is beside the programs, so the report has no error line.
    QVERIFY2(!output.contains(QLatin1String("ERROR")), qPrintable(output));

    QVERIFY(first.running());
    QVERIFY(sandbox.endpointAnswers());
}

void TestZimbrelLibraryProgram::startupReportMarksMissingLibrary()
{
    Sandbox sandbox;
    QVERIFY(sandbox.createLibrary(QStringLiteral("Kept"), QStringLiteral("kept"), 1));
    QVERIFY(sandbox.createLibrary(QStringLiteral("Gone"), QStringLiteral("gone"), 1));
    QVERIFY(QDir(sandbox.path(QStringLiteral("gone"))).removeRecursively());

    Run first(sandbox, { QStringLiteral("--loglevel"), QStringLiteral("info") });
    QVERIFY(first.started());
    // The log is written by a thread of its own: the report is complete once the line after
    // it has come, whatever the endpoint says.
    QTRY_VERIFY_WITH_TIMEOUT(first.output().contains(QLatin1String("ZimbrelLibrary starting")) || !first.running(), 120000);
    QVERIFY2(first.running(), qPrintable(first.output()));

    const QString output = first.output();
    const QStringList lines = output.split(QLatin1Char('\n'));
    auto statusAfter = [&lines](const QString &name) {
        for (int i = 0; i + 1 < lines.size(); ++i) {
            if (lines.at(i).contains(QStringLiteral("    %1 [").arg(name)))
                return lines.at(i + 1).section(QStringLiteral("> STATUS: "), 1);
        }
        return QStringLiteral("<no line>");
    };
    QCOMPARE(statusAfter(QStringLiteral("Gone")), QStringLiteral("WARNING! Library does not exist on disk"));
    QCOMPARE(statusAfter(QStringLiteral("Kept")), QStringLiteral("OK"));
    QVERIFY(output.contains(QLatin1String("server : enabled")));
    QVERIFY(output.contains(QLatin1String("ZimbrelLibrary starting")));
}

void TestZimbrelLibraryProgram::servesTheLibrariesOverHttp()
{
    Sandbox sandbox;
    QVERIFY(sandbox.createLibrary(QStringLiteral("Comics"), QStringLiteral("comics"), 2));
    const QString database = sandbox.path(QStringLiteral("comics/.zimbrellibrary/library.zdb"));
    const QString comicId = TestSupport::sqlite(database, QStringLiteral("SELECT id FROM comic WHERE fileName = 'Issue 2.cbz'"));
    QVERIFY2(comicId.toInt() > 0, qPrintable(comicId));

    Run run(sandbox, {});
    QVERIFY(run.started());
    QTRY_VERIFY_WITH_TIMEOUT(sandbox.endpointAnswers() || !run.running(), 120000);
    QVERIFY2(run.running(), qPrintable(run.output()));

    // The HTTP server starts once the window is shown: until then nothing listens on its port.
    int status = -1;
    QByteArray libraries;
    QTRY_VERIFY_WITH_TIMEOUT((libraries = curl(sandbox, QStringLiteral("/v2/libraries"), QStringLiteral("reader-1"), &status),
                              status != -1)
                                 || !run.running(),
                             120000);
    QVERIFY2(run.running(), qPrintable(run.output()));
    QCOMPARE(status, 200);
    const QJsonArray list = QJsonDocument::fromJson(libraries).array();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Comics"));
    const int libraryId = list.first().toObject().value(QStringLiteral("id")).toInt();
    QVERIFY(libraryId > 0);

    // A page as a remote reader reads it: the comic opened into the reader's session first.
    const QString comicPath = QStringLiteral("/v2/library/%1/comic/%2").arg(libraryId).arg(comicId);
    curl(sandbox, comicPath + QStringLiteral("/remote"), QStringLiteral("reader-1"), &status);
    QCOMPARE(status, 200);
    // The comic opens on its own thread: until the page is read the server answers 412, and a
    // reader asks again, as the protocol says.
    QByteArray page;
    QTRY_VERIFY_WITH_TIMEOUT((page = curl(sandbox, comicPath + QStringLiteral("/page/1/remote"), QStringLiteral("reader-1"), &status),
                              status != 412),
                             30000);
    QCOMPARE(status, 200);
    QCOMPARE(page, ComicFixtures::numberedPages(3).at(1).data);
    QVERIFY(run.running());
}

// The classic view's cover flow shows the covers on the X screen, read from outside the
// program: the current comic's colour at the centre, the next ones' beside it.
void TestZimbrelLibraryProgram::comicFlowShowsCovers()
{
    QVERIFY(TestSupport::haveProgram(QStringLiteral("import")));
    QVERIFY(TestSupport::haveProgram(QStringLiteral("xdotool")));
    Sandbox sandbox;
    const auto cover = [](int index) { return QColor::fromHsv(index * 30, 255, 255); };
    for (int i = 0; i < 12; ++i) {
        QVERIFY(ComicFixtures::makeArchive(sandbox.path(QStringLiteral("comics/Comic %1.cbz").arg(i + 1, 2, 10, QLatin1Char('0'))),
                                           ComicFixtures::Packer::ZipStored,
                                           { { QStringLiteral("page.png"), ComicFixtures::plainPage(cover(i)) } }));
    }
    QVERIFY(sandbox.scanLibrary(QStringLiteral("Comics"), QStringLiteral("comics")));

    Run run(sandbox, {});
    QVERIFY(run.started());
    QString window;
    const auto findWindow = [&] {
        QByteArray out;
        TestSupport::run(QStringLiteral("xdotool"),
                         { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(run.processId()) },
                         {}, &out, 10000);
        window = QString::fromUtf8(out).section(QLatin1Char('\n'), 0, 0).trimmed();
        return !window.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(findWindow() || !run.running(), 120000);
    QVERIFY2(run.running(), qPrintable(run.output()));
    TestSupport::run(QStringLiteral("xdotool"), { QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0") });
    TestSupport::run(QStringLiteral("xdotool"),
                     { QStringLiteral("windowsize"), window, QStringLiteral("1920"), QStringLiteral("1080") });

    // Nothing else in the window is as colourful as a card: icons cover a few hundred pixels.
    QImage screen;
    const auto keep = qScopeGuard([&] { TestSupport::keepScreenshot(screen, QStringLiteral("comicflow")); });
    int current = 0, next = 0, afterNext = 0;
    const auto flowShowsCovers = [&](const QImage &shot) {
        current = TestSupport::pixelsOf(shot, shot.rect(), cover(0));
        next = TestSupport::pixelsOfHue(shot, shot.rect(), cover(1));
        afterNext = TestSupport::pixelsOfHue(shot, shot.rect(), cover(2));
        return current > 5000 && next > 1000 && afterNext > 1000;
    };
    QVERIFY2(TestSupport::waitForScreen(flowShowsCovers, 120000, &screen),
             qPrintable(QStringLiteral("cover 1: %1 pixels, cover 2: %2, cover 3: %3 on the screen").arg(current).arg(next).arg(afterNext)));
}

void TestZimbrelLibraryProgram::terminationSignalQuitsInOrder_data()
{
    QTest::addColumn<int>("signal");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGINT") << int(SIGINT);
}

// A desktop session ends its programs with SIGTERM. Killed, the program would leave the lock of
// a settings write it was in for the next start to wait on, and forget its window.
void TestZimbrelLibraryProgram::terminationSignalQuitsInOrder()
{
    QFETCH(int, signal);
    Sandbox sandbox;
    QVERIFY(sandbox.createLibrary(QStringLiteral("Comics"), QStringLiteral("comics"), 1));
    Run run(sandbox, { QStringLiteral("--loglevel"), QStringLiteral("debug") });
    QVERIFY(run.started());
    QTRY_VERIFY_WITH_TIMEOUT(run.output().contains(QLatin1String("window shown: true")) || !run.running(), 120000);
    QVERIFY2(run.running(), qPrintable(run.output()));
    QVERIFY(!QSettings(sandbox.settingsFile(), QSettings::IniFormat).contains(QStringLiteral("libraryConfig/MAIN_WINDOW_GEOMETRY")));

    QCOMPARE(::kill(pid_t(run.processId()), signal), 0);
    QCOMPARE(run.finish(), 0);
    QVERIFY(run.output().contains(QLatin1String("Termination signal received, shutting down")));
    QVERIFY(QSettings(sandbox.settingsFile(), QSettings::IniFormat).contains(QStringLiteral("libraryConfig/MAIN_WINDOW_GEOMETRY")));
    QCOMPARE(QDir(sandbox.appLocalData()).entryList({ QStringLiteral("*.lock") }, QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!sandbox.endpointAnswers());
}

QTEST_GUILESS_MAIN(TestZimbrelLibraryProgram)
#include "tst_zimbrellibraryprogram.moc"
