/*
 * Starts the real ZimbrelLibraryServer as a child process and judges it from outside, by its exit
 * code, printed text, log file, settings file, SQLite databases and HTTP replies. A one-shot
 * command goes through run(), while a server that has to keep running is prepared with
 * setUpProcess(), watched through its log or its sockets and ended with a signal. The commands of
 * one test share the temporary home in m_home, so a library created by one is known to the next
 * and their order matters. The comics are small archives made on the spot, and the program's
 * databases are read back with sqlite() to compare what it stored with what it said.
 */
#include "comicfixtures.h"
#include "initialcomicinfoextractor.h"
#include "maintenancefixtures.h"
#include "qrcodetext.h"
#include "testsupport.h"
#include "viewerlink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace MaintenanceFixtures;

namespace {

// What one command left behind. An exit code of -1 stands for a program that did not start,
// crashed or was killed for running too long, so a test that expects a real code fails in those
// cases.
struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Listening on port 0 makes the system choose an unused port, and the probe gives it up again on
// return. Nothing holds the number after that, so callers pass it to a server right away. The
// result is 0 when no port could be had.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QString serverProgram()
{
    return TestSupport::binDir() + QStringLiteral("/ZimbrelLibraryServer");
}

// Writes a cbz of `pages` small JPEG pages with Debian's zip, and a ComicInfo.xml when one is given.
bool makeCbz(const QString &path, int pages, int seed = 0, const QByteArray &comicInfo = {})
{
    // The pages live here only until zip has packed them; the folder goes away on return.
    QTemporaryDir work;
    QStringList names;
    for (int i = 0; i < pages; ++i) {
        QImage image(60, 90, QImage::Format_RGB32);
        // The hue moves 40 degrees a page and 7 a seed, so that neighbouring pages and comics
        // differ: the second page with seed 3 gets (40 + 21) % 360 = 61. The tenth page of a comic
        // has the hue of its first again, as 9 * 40 is 360.
        image.fill(QColor::fromHsv((i * 40 + seed * 7) % 360, 200, 200));
        // Two digits with a leading zero keep names in page order up to page 99. The HTTP test
        // takes page01.jpg out of the archive by this name.
        const QString name = QStringLiteral("page%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'));
        if (!image.save(work.filePath(name), "JPEG"))
            return false;
        names << name;
    }
    if (!comicInfo.isEmpty()) {
        QFile xml(work.filePath(QStringLiteral("ComicInfo.xml")));
        // A short write counts as a failure too, otherwise a comic with a cut-off ComicInfo.xml
        // would go into the test.
        if (!xml.open(QIODevice::WriteOnly) || xml.write(comicInfo) != comicInfo.size())
            return false;
        names << QStringLiteral("ComicInfo.xml");
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // zip runs inside the work folder so that the entries have bare names such as page01.jpg. The
    // archive's own path has to be absolute for that reason, since a relative one would be taken
    // from the work folder. zip adds to an archive that already exists, so callers give a new
    // path.
    return TestSupport::run(QStringLiteral("zip"), QStringList{ QStringLiteral("-q"), QFileInfo(path).absoluteFilePath() } + names,
                            work.path())
        == 0;
}

// Paints QR text rows back into modules (light where a block is drawn) and decodes the picture
// with zbarimg; empty when nothing decodes.
QString decodeQrRows(const QStringList &rows)
{
    // The first row sets the width for the whole picture, and cells beyond it in a longer row are
    // left out. With no rows the image is null, saving it fails and the result is empty.
    const int width = rows.isEmpty() ? 0 : int(rows.first().size());
    const int scale = 8;
    // Each character is one module wide and two modules high, hence the doubled height: 15 rows of
    // 29 characters become 232 x 240 pixels at 8 pixels a module.
    QImage image(width * scale, int(rows.size()) * 2 * scale, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < width && x < rows.at(y).size(); ++x) {
            const QChar c = rows.at(y).at(x);
            // A full block lights both modules of its cell, U+2580 the upper one and U+2584 the
            // lower one; anything else leaves both black. An upper half block in text row 5
            // therefore paints module row 10 and leaves row 11 dark.
            const bool upperLight = c == QChar(0x2588) || c == QChar(0x2580);
            const bool lowerLight = c == QChar(0x2588) || c == QChar(0x2584);
            if (upperLight)
                painter.fillRect(x * scale, y * 2 * scale, scale, scale, Qt::white);
            if (lowerLight)
                painter.fillRect(x * scale, (y * 2 + 1) * scale, scale, scale, Qt::white);
        }
    }
    // Painting has to be over before the image is saved below.
    painter.end();
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    if (!image.save(png))
        return {};
    QByteArray decoded;
    // With --raw zbarimg prints the decoded text without the symbol type in front, so that the
    // result can be compared with an address directly once the line end is trimmed off.
    if (TestSupport::run(QStringLiteral("zbarimg"), { QStringLiteral("-q"), QStringLiteral("--raw"), png }, {}, &decoded) != 0)
        return {};
    return QString::fromUtf8(decoded).trimmed();
}

// The program that makes one file operation of a real process fail, loaded with LD_PRELOAD.
QString renameFaultLibrary()
{
    return TestSupport::binDir() + QStringLiteral("/librenamefault.so");
}

}

// Runs the real console program with a home of its own, so that settings, the
// library registry, logs and the local-socket endpoint never leak between cases.
class tst_ZimbrelLibraryServer : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() before each test function and each data row, which also deletes the
    // folder of the case before. The helpers below use it without a check, so they may be called
    // only after init().
    std::unique_ptr<QTemporaryDir> m_home;

    QProcessEnvironment environment() const
    {
        // Starts from the caller's environment so that PATH and the like still work, then replaces
        // the folders. HOME alone would not do: an XDG variable already set by the caller takes
        // precedence over it and would lead the program to the real user's data.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_home->path();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        // The server's local socket is made under this folder too. The running-server case of
        // restoreFailureExitCodes looks for it there.
        env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
        // Keeps Qt's messages on standard error even when it is not a terminal, instead of letting
        // them go to a system log. They then end up in RunResult::err and in the text of a failed
        // check.
        env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        return env;
    }

    // The place the program derives from XDG_DATA_HOME. Tests write settings here before the
    // program has ever run and read its log from here, so this path must stay in step with
    // environment().
    QString dataFolder() const { return m_home->path() + QStringLiteral("/data/Zimbrel/ZimbrelLibrary"); }
    QString settingsFile() const { return dataFolder() + QStringLiteral("/ZimbrelLibrary.ini"); }
    QString logFile() const { return dataFolder() + QStringLiteral("/zimbrellibrary.log"); }

    // Sets everything but the arguments and does not start the process, for servers that must go
    // on running beside the test. run() builds on it as well.
    void setUpProcess(QProcess &process) const
    {
        process.setProcessEnvironment(environment());
        process.setProgram(serverProgram());
    }

    // Runs one command to its end and collects its result, blocking the test meanwhile. A program
    // that outlasts `timeoutMs` is killed, and what it had printed until then is still returned,
    // which helps to see where it hung.
    RunResult run(const QStringList &arguments, const QByteArray &input = {}, int timeoutMs = 120000) const
    {
        QProcess process;
        setUpProcess(process);
        process.setArguments(arguments);
        process.start();
        RunResult result;
        // The result still has its -1 here, so a missing program cannot pass for one that failed
        // in the expected way.
        if (!process.waitForStarted())
            return result;
        if (!input.isEmpty())
            process.write(input);
        // Closed even when there is no input: a command that asks something then reads end of file
        // instead of waiting until the time limit. Input written just before is still delivered
        // first.
        process.closeWriteChannel();
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            // Waits once more so that the killed process is gone before its QProcess is destroyed.
            process.waitForFinished();
        }
        // exitCode() has a meaning only after a normal exit, so a crash is turned into -1 rather
        // than into whatever number is left there.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // A folder of comics, inside the temporary home.
    QString makeComicTree(const QString &name, int comics)
    {
        // Everything goes into Series/, one level down, so that a test can remove that folder and
        // leave only the metadata folder. The index serves as the seed, which gives each comic its
        // own colours. Two comics are Series/Issue 1.cbz and Series/Issue 2.cbz with three pages
        // each; an empty result means that one could not be made.
        const QString root = m_home->path() + QLatin1Char('/') + name;
        for (int i = 0; i < comics; ++i)
            if (!makeCbz(root + QStringLiteral("/Series/Issue %1.cbz").arg(i + 1), 3, i))
                return {};
        return root;
    }

    // Polls the log every 100 ms until it holds the text. The whole file is searched, so a line
    // that an earlier command of the same test wrote also counts; look for text that only the
    // awaited step writes.
    bool waitForLog(const QString &text, int timeoutMs = 30000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            // Opened anew each time, because the program may not have created the file yet and
            // goes on writing to it.
            QFile log(logFile());
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains(text.toUtf8()))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // Empty when there is no log, which is an ordinary state: a command may end before it writes
    // one.
    QString logText() const
    {
        QFile log(logFile());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

private slots:
    // Qt Test calls this before each test function and before each of its data rows, so the rows
    // of a table do not see each other's libraries or settings.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // The folders are made here because the environment names them as if they were there.
        // Programs expect a temporary folder to exist and do not create it.
        for (const char *sub : { "data", "config", "cache", "runtime", "tmp" })
            QVERIFY(QDir().mkpath(m_home->path() + QLatin1Char('/') + QLatin1String(sub)));
        // Qt wants the runtime folder to be open to its owner alone and prints a warning for other
        // permissions.
        QFile::setPermissions(m_home->path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Each row is one whole command line with its exit code and a text to look for on standard
    // output. No library is registered in a row's home, so the rows cover what the program decides
    // from its arguments and from missing folders or names.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");

        QTest::addRow("no arguments") << QStringList{} << 1 << "Usage:";
        QTest::addRow("help") << QStringList{ "--help" } << 0 << "headless (no gui) version";
        QTest::addRow("help of create-library") << QStringList{ "create-library", "--help" } << 0 << "Library name";
        // Command names are case-sensitive: this one gets the usage text and starts no server.
        QTest::addRow("capitalised command") << QStringList{ "Start" } << 1 << "Usage:";
        QTest::addRow("unknown command") << QStringList{ "frobnicate" } << 1 << "Usage:";
        QTest::addRow("version wins over start") << QStringList{ "--version", "start" } << 0
                                                 << "ZimbrelLibraryServer 10.3.0";
        QTest::addRow("system info wins over a command")
            << QStringList{ "--system-info", "create-library", "x", "/nonexistent" } << 0 << "SYSTEM INFORMATION";
        QTest::addRow("update-library with two paths") << QStringList{ "update-library", "/a", "/b" } << 1 << "Usage:";
        QTest::addRow("create-library without path") << QStringList{ "create-library", "x" } << 1 << "Usage:";
        // Compare with the next row: an option that no command knows is an error, while one that
        // belongs to another command is let through.
        QTest::addRow("unknown option") << QStringList{ "list-libraries", "--frobnicate" } << 1 << "";
        QTest::addRow("port beside list-libraries") << QStringList{ "list-libraries", "--port", "5" } << 0 << "";
        QTest::addRow("list-libraries with extra words") << QStringList{ "list-libraries", "x", "y" } << 0 << "";
        // The two dashes end the options, without which -1 would be read as an option and never
        // reach the port check. 0 and 65536 lie just outside the accepted range of 1 to 65535, and
        // 8080x checks that a number with something behind it is not cut down to 8080.
        for (const char *port : { "0", "65536", "-1", "8080x" })
            QTest::addRow("set-port %s", port) << QStringList{ "set-port", "--", port } << 1 << "Invalid server port";
        QTest::addRow("start with bad port") << QStringList{ "start", "--port", "65536" } << 1
                                             << "Error: 65536 is not a valid port";
        // The level in capitals is refused with the usage text, before anything is served.
        QTest::addRow("start with bad log level") << QStringList{ "start", "--loglevel", "INFO" } << 1 << "Usage:";
        QTest::addRow("create-library on a missing folder")
            << QStringList{ "create-library", "x", "/nonexistent/folder" } << 1 << "Directory not found.";
        QTest::addRow("rescan on a missing folder") << QStringList{ "rescan-xml-info", "/nonexistent/folder" } << 1
                                                    << "Directory not found.";
        QTest::addRow("repair on a missing folder") << QStringList{ "repair-library", "/nonexistent/folder" } << 1
                                                    << "Directory not found.";
        QTest::addRow("remove an unknown library") << QStringList{ "remove-library", "nothing" } << 1
                                                   << "No Library named \"nothing\" in database.";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        const RunResult result = run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.out.contains(expected), qPrintable(result.out + result.err));
        // A refused start must not have served first. The rows that merely contain the word start
        // further on are left out, since only the first argument is looked at.
        if (arguments.value(0) == QLatin1String("start"))
            QVERIFY(!logText().contains(QStringLiteral("Running on")));
    }

    // Follows one settings file through two accepted ports and a refused one.
    void setPortStoresAndClearsCachedPort()
    {
        QDir().mkpath(dataFolder());
        {
            // The inner block matters: QSettings writes its values to the file at the latest when
            // it is destroyed, and the program reads that file in the next step.
            QSettings settings(settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("listener/port"), QStringLiteral("9000"));
            settings.setValue(QStringLiteral("listener/cachedPort"), QStringLiteral("8080"));
        }
        // Both ends of the valid range. The first round finds a cached port and has to remove it;
        // the second starts without one and must not bring it back.
        for (const QString &port : { QStringLiteral("1"), QStringLiteral("65535") }) {
            const RunResult result = run({ QStringLiteral("set-port"), port });
            QCOMPARE(result.exitCode, 0);
            QSettings settings(settingsFile(), QSettings::IniFormat);
            QCOMPARE(settings.value(QStringLiteral("listener/port")).toString(), port);
            QVERIFY(!settings.contains(QStringLiteral("listener/cachedPort")));
        }
        // The bytes of the file are kept, not only the port, so that a refused port is shown to
        // change nothing at all, other keys included.
        const QByteArray before = [&] {
            QFile file(settingsFile());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QCOMPARE(run({ QStringLiteral("set-port"), QStringLiteral("0") }).exitCode, 1);
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // A comic whose first page declares 17000 x 17000 pixels (7 MB on disk, 1.1 GB decoded):
    // the program's image limit keeps it from being decoded, and the comic gets the default cover.
    void imageBombCoverIsTheDefaultCover()
    {
        const QString root = m_home->path() + QStringLiteral("/Bombs");
        QVERIFY(QDir().mkpath(root));
        QString error;
        QVERIFY2(ComicFixtures::makeArchive(root + QStringLiteral("/bomb.cbz"), ComicFixtures::Packer::ZipStored,
                                            { { QStringLiteral("p1.png"), ComicFixtures::imageBomb(QSize(17000, 17000)) },
                                              { QStringLiteral("p2.jpg"), ComicFixtures::pageImage(2) } },
                                            &error),
                 qPrintable(error));
        const RunResult result = run({ QStringLiteral("create-library"), QStringLiteral("bombs"), root });
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.contains(QStringLiteral("Number of comics processed = 1")));
        const QString database = root + QStringLiteral("/.zimbrellibrary/library.zdb");
        const QString hash = sqlite(database, QStringLiteral("SELECT hash FROM comic_info"));
        // The page that is not decoded still counts as a page, so the comic has both.
        QCOMPARE(sqlite(database, QStringLiteral("SELECT numPages FROM comic_info")), QStringLiteral("2"));
        // Covers are named after the comic's hash, which is why the hash is read from the database
        // first. If the file were missing the image would be null and its size would not match.
        const QImage cover(root + QStringLiteral("/.zimbrellibrary/covers/") + hash + QStringLiteral(".jpg"));
        QCOMPARE(cover.size(), Zimbrel::InitialComicInfoExtractor::placeholderCover().size());
    }

    // One library goes through its whole life here. Each step needs the state left by the one
    // before, so steps cannot be moved or dropped on their own.
    void libraryJobs()
    {
        const QString root = makeComicTree(QStringLiteral("My Comics"), 3);
        QVERIFY(!root.isEmpty());

        RunResult result = run({ QStringLiteral("create-library"), QStringLiteral("comics"), root });
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.startsWith(QStringLiteral("Processing comics...")), qPrintable(result.out));
        QVERIFY(result.out.contains(QStringLiteral("Done!\nNumber of comics processed = 3\n")));
        const QString database = root + QStringLiteral("/.zimbrellibrary/library.zdb");
        QCOMPARE(sqlite(database, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("3"));

        result = run({ QStringLiteral("list-libraries") });
        QCOMPARE(result.exitCode, 0);
        // The comparison is with the complete output, which also shows that nothing else is
        // registered.
        QCOMPARE(result.out, QStringLiteral("comics : %1\n").arg(root));

        // A name may be registered only once, for create-library as for add-library below. The two
        // commands word the message a little differently and both texts are compared in full.
        result = run({ QStringLiteral("create-library"), QStringLiteral("comics"), root });
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QStringLiteral("A Library named \"comics\" already exists in database.\n"));

        result = run({ QStringLiteral("add-library"), QStringLiteral("comics"), root });
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QStringLiteral("A Library named \"comics\" already exists in the database.\n"));

        // A new name is used so that the check for a taken name passes and the one for a missing
        // data folder is reached.
        const QString empty = m_home->path() + QStringLiteral("/empty");
        QVERIFY(QDir().mkpath(empty));
        result = run({ QStringLiteral("add-library"), QStringLiteral("other"), empty });
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QStringLiteral("No data folder found in path: %1\n").arg(empty));

        result = run({ QStringLiteral("update-library"), empty });
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.out.contains(QStringLiteral("Error updating library! ")), qPrintable(result.out));

        // Seed 100 gives a first-page hue of 340, away from the 0, 7 and 14 of the three comics
        // already there.
        QVERIFY(makeCbz(root + QStringLiteral("/Series/Issue 4.cbz"), 2, 100));
        result = run({ QStringLiteral("update-library"), root });
        QCOMPARE(result.exitCode, 0);
        // Only the new comic is processed, although the library holds four afterwards: an update
        // leaves the known ones alone.
        QVERIFY2(result.out.contains(QStringLiteral("Done!\nNumber of comics processed = 1\n")), qPrintable(result.out));
        QCOMPARE(sqlite(database, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("4"));

        result = run({ QStringLiteral("rescan-xml-info"), root });
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.startsWith(QStringLiteral("Scanning comics")), qPrintable(result.out));

        result = run({ QStringLiteral("remove-library"), QStringLiteral("comics") });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("Library removed : comics\n"));
        // Removing a library only takes it off the list. Its database stays on disk, and the next
        // step depends on that to add the folder again.
        QVERIFY(QFile::exists(database));

        // The slash at the end is dropped before the path is stored, so that one folder is not
        // listed in two spellings.
        result = run({ QStringLiteral("add-library"), QStringLiteral("again"), root + QStringLiteral("/") });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("Library added : again at %1\n").arg(root));
        QCOMPARE(run({ QStringLiteral("list-libraries") }).out, QStringLiteral("again : %1\n").arg(root));
    }

    // The jobs read their switches from the shared settings file, as the library manager writes them.
    void jobsReadTheLibrarySettings_data()
    {
        QTest::addColumn<bool>("importXml");
        QTest::addColumn<QString>("title");
        QTest::addRow("ComicInfo.xml imported") << true << QStringLiteral("Imported Title");
        QTest::addRow("ComicInfo.xml ignored") << false << QString();
    }

    void jobsReadTheLibrarySettings()
    {
        QFETCH(bool, importXml);
        QFETCH(QString, title);
        QDir().mkpath(dataFolder());
        {
            // Written in a block of its own so that the value is in the file before create-library
            // reads it.
            QSettings settings(settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("libraryConfig/IMPORT_COMIC_INFO_XML_METADATA"), importXml);
        }
        const QString root = m_home->path() + QStringLiteral("/tagged");
        QVERIFY(makeCbz(root + QStringLiteral("/Issue 1.cbz"), 2, 0,
                        "<?xml version=\"1.0\"?>\n<ComicInfo><Title>Imported Title</Title></ComicInfo>\n"));
        const RunResult result = run({ QStringLiteral("create-library"), QStringLiteral("tagged"), root });
        QCOMPARE(result.exitCode, 0);
        // A comic without a title may have NULL there; coalesce turns that into empty text, so the
        // ignored case does not depend on which of the two is stored. The join goes through
        // comicInfoId because the title belongs to comic_info, not to comic.
        QCOMPARE(sqlite(root + QStringLiteral("/.zimbrellibrary/library.zdb"),
                        QStringLiteral("SELECT coalesce(ci.title, '') FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId")),
                 title);
    }

    // create-library over a folder that already holds a database updates it; when that update
    // fails the command fails and the folder is not registered.
    void createOverAFailingUpdateRegistersNothing()
    {
        const QString root = makeComicTree(QStringLiteral("unmounted"), 2);
        // Creating and then removing leaves a database on disk with no registration. That is the
        // state in which the second create-library has to update instead of building a new
        // database.
        QCOMPARE(run({ QStringLiteral("create-library"), QStringLiteral("first"), root }).exitCode, 0);
        QCOMPARE(run({ QStringLiteral("remove-library"), QStringLiteral("first") }).exitCode, 0);
        // Only the metadata folder is left, as on a share that is not mounted: the update refuses.
        QVERIFY(QDir(root + QStringLiteral("/Series")).removeRecursively());

        const RunResult result = run({ QStringLiteral("create-library"), QStringLiteral("second"), root });
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.out.contains(QStringLiteral("\nError updating library! ")), qPrintable(result.out));
        QCOMPARE(run({ QStringLiteral("list-libraries") }).out, QString());
        // The refused update has not taken the missing files for deleted ones: both comics are
        // still in the database although their folder is gone.
        QCOMPARE(sqlite(root + QStringLiteral("/.zimbrellibrary/library.zdb"), QStringLiteral("SELECT count(*) FROM comic")),
                 QStringLiteral("2"));
    }

    // A program copied away from its archive library cannot read comics: every job says so and fails.
    void jobsFailWithoutTheArchiveLibrary_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addRow("create-library") << QStringLiteral("create-library");
        QTest::addRow("update-library") << QStringLiteral("update-library");
        QTest::addRow("rescan-xml-info") << QStringLiteral("rescan-xml-info");
    }

    void jobsFailWithoutTheArchiveLibrary()
    {
        QFETCH(QString, command);
        const QString root = makeComicTree(QStringLiteral("comics"), 1);
        // The other two jobs need a library to work on, made with the complete program. For
        // create-library the folder must stay untouched, or it would update an existing database
        // instead.
        if (command != QLatin1String("create-library"))
            QCOMPARE(run({ QStringLiteral("create-library"), QStringLiteral("comics"), root }).exitCode, 0);
        const QString alone = m_home->path() + QStringLiteral("/alone");
        QVERIFY(QDir().mkpath(alone));
        // Only the executable is copied, without the files that lie beside it in the build folder.
        // The copy keeps the permissions and so can be run.
        QVERIFY(QFile::copy(serverProgram(), alone + QStringLiteral("/ZimbrelLibraryServer")));

        QProcess process;
        process.setProcessEnvironment(environment());
        QStringList arguments{ command };
        if (command == QLatin1String("create-library"))
            arguments << QStringLiteral("comics");
        // Started by hand because run() uses the program in the build folder, not this copy. The
        // library path comes last for each command, after the name where create-library takes one.
        process.start(alone + QStringLiteral("/ZimbrelLibraryServer"), arguments << root);
        QVERIFY(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(out.contains(QStringLiteral("\nUnable to load the archive library.\n")), qPrintable(out));
        // The failed job must not leave its library on the list.
        if (command == QLatin1String("create-library"))
            QCOMPARE(run({ QStringLiteral("list-libraries") }).out, QString());
    }

    void unreadableFolderKeepsItsComics()
    {
        // Root reads every folder, so the update runs as another user for whom one is unreadable.
        if (::geteuid() != 0 || !TestSupport::haveProgram(QStringLiteral("setpriv")))
            QSKIP("needs root and setpriv to run the update as an ordinary user");
        // The library is created while every folder can still be read, so that it knows all three
        // comics before one folder is closed.
        const QString root = makeComicTree(QStringLiteral("shared"), 2);
        QVERIFY(makeCbz(root + QStringLiteral("/Locked/Issue 9.cbz"), 2, 50));
        QCOMPARE(run({ QStringLiteral("create-library"), QStringLiteral("shared"), root }).exitCode, 0);
        const QString database = root + QStringLiteral("/.zimbrellibrary/library.zdb");
        QCOMPARE(sqlite(database, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("3"));

        // The build folder may sit where the other user cannot reach it (a private home, a
        // private temporary folder): that user runs a copy of the program and its utils/.
        const QString program = m_home->path() + QStringLiteral("/program");
        QVERIFY(QDir().mkpath(program));
        QCOMPARE(TestSupport::run(QStringLiteral("cp"), { QStringLiteral("-a"), serverProgram(),
                                                          TestSupport::binDir() + QStringLiteral("/utils"), program }),
                 0);
        // The other user has to write to the database, the settings and the log, so the whole home
        // changes hands and not only the comics.
        QCOMPARE(TestSupport::run(QStringLiteral("chown"), { QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), m_home->path() }),
                 0);
        // The supplementary groups are dropped as well; otherwise the process would keep those of
        // root and might get access through them.
        const QStringList asNobody{ QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                    QStringLiteral("--clear-groups") };
        // A trial run that only prints the version. If it fails, the folders above the home keep
        // that user out, which says nothing about the update, so the test is skipped instead of
        // failed.
        if (TestSupport::run(QStringLiteral("setpriv"),
                             asNobody + QStringList{ program + QStringLiteral("/ZimbrelLibraryServer"), QStringLiteral("--version") })
            != 0)
            QSKIP("the temporary folder is not reachable by the user nobody");
        // No permission is left, not even for the owner. For the new user the folder can then
        // still be seen from its parent, but not listed.
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/Locked"), QFileDevice::Permissions()));
        QProcess update;
        update.setProcessEnvironment(environment());
        update.start(QStringLiteral("setpriv"),
                     asNobody + QStringList{ program + QStringLiteral("/ZimbrelLibraryServer"), QStringLiteral("update-library"), root });
        QVERIFY(update.waitForFinished(60000));
        // Access is given back before the results are checked, so that a failed check does not
        // leave a closed folder behind.
        QFile::setPermissions(root + QStringLiteral("/Locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(update.exitCode() == 0, update.readAllStandardOutput().constData());
        // A folder that cannot be read is not an empty one: its comic stays. The total of three
        // below shows that the others were neither lost nor entered twice.
        QCOMPARE(sqlite(database, QStringLiteral("SELECT count(*) FROM comic WHERE fileName = 'Issue 9.cbz'")),
                 QStringLiteral("1"));
        QCOMPARE(sqlite(database, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("3"));
    }

    // Takes one library through listing, backup, restore and repair. The commands run one after
    // the other on the same database, so the last checks also show that the refused ones did it no
    // harm.
    void databaseCommands()
    {
        const QString root = makeComicTree(QStringLiteral("lib"), 2);
        QCOMPARE(run({ QStringLiteral("create-library"), QStringLiteral("lib"), root }).exitCode, 0);

        // No managed backups yet.
        RunResult result = run({ QStringLiteral("list-backups"), root });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QString());

        const QString backupsFolder = root + QStringLiteral("/.zimbrellibrary/backups");
        QDir().mkpath(backupsFolder);
        const QString older = QStringLiteral("library-20260101-101010-db-9.16.0-manual.zdb");
        const QString newer = QStringLiteral("library-20261201-101010-db-9.16.0-manual.zdb");
        for (const QString &name : { older, newer }) {
            bool copied = false;
            // VACUUM INTO writes a complete, valid database of its own. That is needed here
            // because a file is listed only if it is really a database, not just for its name.
            sqlite(root + QStringLiteral("/.zimbrellibrary/library.zdb"),
                   QStringLiteral("VACUUM INTO '%1/%2';").arg(backupsFolder, name), &copied);
            QVERIFY(copied);
        }
        // Neither a stray file nor a broken file under a backup name is a backup to offer.
        for (const QString &name : { QStringLiteral("notes.txt"), QStringLiteral("library-20261225-101010-db-9.16.0-manual.zdb") }) {
            // Opening and closing leaves an empty file. The one with a backup name is dated 25
            // December 2026, later than both real backups, so it would come first if names alone
            // decided.
            QFile file(backupsFolder + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        result = run({ QStringLiteral("list-backups"), root });
        QCOMPARE(result.exitCode, 0);
        // One line for each backup, its name and its full path with a tab between, the newest
        // first. %1 and %3 each stand twice in a line because the path ends in the name.
        QCOMPARE(result.out, QStringLiteral("%1\t%2/%1\n%3\t%2/%3\n").arg(newer, backupsFolder, older));

        const QString destination = m_home->path() + QStringLiteral("/copy.zdb");
        result = run({ QStringLiteral("backup-library"), root, destination });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("Backup created: %1\n").arg(destination));
        QCOMPARE(sqlite(destination, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));

        // The live database as its own destination has to be refused, as the backup would
        // otherwise write over what it reads.
        result = run({ QStringLiteral("backup-library"), root, root + QStringLiteral("/.zimbrellibrary/library.zdb") });
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.out.startsWith(QStringLiteral("Backup failed: ")));

        result = run({ QStringLiteral("restore-library"), root, destination });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("Database restored (version 9.16.0)\n"));

        const QString garbage = m_home->path() + QStringLiteral("/garbage.zdb");
        {
            QFile file(garbage);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A page's worth of text without an SQLite header: the file exists and is not empty,
            // so it is its content that must be refused.
            file.write(QByteArray(4096, 'x'));
        }
        result = run({ QStringLiteral("restore-library"), root, garbage });
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.out.startsWith(QStringLiteral("Restore failed: ")));

        result = run({ QStringLiteral("repair-library-db"), root });
        QCOMPARE(result.exitCode, 0);
        // Comes after the failed restore on purpose: the database that was live before it is still
        // valid, and below it still has both comics.
        QCOMPARE(result.out, QStringLiteral("Library database is already valid.\n"));
        QCOMPARE(sqlite(root + QStringLiteral("/.zimbrellibrary/library.zdb"), QStringLiteral("SELECT count(*) FROM comic")),
                 QStringLiteral("2"));
    }

    void repairPromptThroughTerminal_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("exitCode");
        // Blanks around the answer and its case do not matter. No and an empty line both decline,
        // in keeping with the capital N in the prompt, and end with exit code 1.
        QTest::addRow("upper-case yes with blanks") << QStringLiteral("  YES  ") << 0;
        QTest::addRow("y") << QStringLiteral("y") << 0;
        QTest::addRow("no") << QStringLiteral("n") << 1;
        QTest::addRow("empty line") << QString() << 1;
    }

    // The answer goes through a pseudo-terminal made by script(1), because run() gives the program
    // only a pipe, which it closes before waiting.
    void repairPromptThroughTerminal()
    {
        QFETCH(QString, answer);
        QFETCH(int, exitCode);
        if (!TestSupport::haveProgram(QStringLiteral("script")))
            QSKIP("script(1) is needed for a pseudo-terminal");
        const QString root = makeComicTree(QStringLiteral("locked"), 1);
        QCOMPARE(run({ QStringLiteral("create-library"), QStringLiteral("locked"), root }).exitCode, 0);

        // A repair lock left by a process on another machine: the program must ask before taking it.
        QFile lock(root + QStringLiteral("/.zimbrellibrary/repair.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Three lines: process number, application and host. All three come back in the prompt
        // checked below.
        lock.write("4242\nZimbrelLibrary\nfar-away-host\n");
        lock.close();

        QProcess terminal;
        terminal.setProcessEnvironment(environment());
        // script hands this to a shell, so the paths are quoted to survive blanks.
        const QString command = QStringLiteral("'%1' repair-library '%2'").arg(serverProgram(), root);
        // The e among the options makes script return the exit code of the program it ran; without
        // it the check of exitCode below would see the code of script itself. The transcript goes
        // to /dev/null, as the screen is read from the pipe.
        terminal.start(QStringLiteral("script"), { QStringLiteral("-qec"), command, QStringLiteral("/dev/null") });
        QVERIFY(terminal.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        QByteArray screen;
        // The prompt does not end its line, so it is recognised by its last characters. Output may
        // arrive in pieces and is gathered until they are there or 30 seconds have passed.
        while (!screen.contains("[y/N] ") && timer.elapsed() < 30000) {
            terminal.waitForReadyRead(200);
            screen += terminal.readAll();
        }
        QVERIFY2(screen.contains("The library is locked by a repair started by ZimbrelLibrary (PID 4242) on far-away-host."),
                 screen.constData());
        QVERIFY(screen.contains("Remove the lock and continue? [y/N] "));
        terminal.write(answer.toUtf8() + "\n");
        QVERIFY(terminal.waitForFinished(60000));
        screen += terminal.readAll();
        QCOMPARE(terminal.exitCode(), exitCode);
        if (exitCode == 0)
            QVERIFY2(screen.contains("Repaired: "), screen.constData());
    }

    // An update killed while it copies its automatic backup leaves nothing under a backup name:
    // the list stays clean, the next update still makes its backup, and what is listed restores.
    void killedBackupLeavesNoBrokenBackup()
    {
        const QString root = makeComicTree(QStringLiteral("killed"), 2);
        QCOMPARE(run({ QStringLiteral("create-library"), QStringLiteral("killed"), root }).exitCode, 0);
        const QString database = root + QStringLiteral("/.zimbrellibrary/library.zdb");
        const QString backups = root + QStringLiteral("/.zimbrellibrary/backups");
        // With no earlier backup left the next update has to make one. Removing a folder that is
        // not there succeeds too.
        QVERIFY(QDir(backups).removeRecursively());
        // Enough data that the copy takes a while and can be caught half-way.
        bool filled = false;
        // The recursive query counts to 96 and stores a random block of 1 MiB for each number,
        // about 100 million bytes in all.
        sqlite(database,
               QStringLiteral("CREATE TABLE ballast (data BLOB);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 96) "
                              "INSERT INTO ballast SELECT randomblob(1048576) FROM n;"),
               &filled);
        QVERIFY(filled);
        // The measure for "half-way": the file caught below must be smaller than this.
        const qint64 liveSize = QFileInfo(database).size();

        QProcess update;
        setUpProcess(update);
        update.setArguments({ QStringLiteral("update-library"), root });
        update.start();
        QVERIFY(update.waitForStarted());
        QString caught;
        qint64 caughtSize = 0;
        QElapsedTimer timer;
        timer.start();
        // Looks again without a pause, because the copy may be in progress only for a moment.
        while (caught.isEmpty() && timer.elapsed() < 60000 && update.state() == QProcess::Running) {
            // Hidden files are included so that the copy is found under whatever name it has while
            // unfinished.
            for (const QFileInfo &file : QDir(backups).entryInfoList(QDir::Files | QDir::Hidden)) {
                if (file.size() > 0) {
                    ::kill(pid_t(update.processId()), SIGSTOP);
                    caught = file.fileName();
                    // Asked from a new QFileInfo, since `file` still holds the size from before
                    // the process was stopped.
                    caughtSize = QFileInfo(file.absoluteFilePath()).size();
                    break;
                }
            }
        }
        // SIGKILL also ends a stopped process and leaves it no chance to tidy up, much as a power
        // cut would.
        update.kill();
        QVERIFY(update.waitForFinished(10000));
        // Missing the moment is reported apart from a wrong result: without a caught copy the rest
        // would prove nothing.
        QVERIFY2(!caught.isEmpty(), "the update finished before its backup could be caught");
        QVERIFY2(caughtSize < liveSize, qPrintable(QStringLiteral("%1 was complete").arg(caught)));

        RunResult result = run({ QStringLiteral("list-backups"), root });
        QCOMPARE(result.exitCode, 0);
        // The partial file may still be on disk, but it is not offered as a backup.
        QCOMPARE(result.out, QString());

        // The next update is not fooled into thinking a recent backup exists.
        result = run({ QStringLiteral("update-library"), root });
        QVERIFY2(result.exitCode == 0, qPrintable(result.out));
        result = run({ QStringLiteral("list-backups"), root });
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Exactly one: the backup of the update that just ran, without the remains of the killed
        // one.
        QCOMPARE(lines.size(), 1);
        // The part after the tab is the full path, which restore-library takes below.
        const QString listed = lines.first().section(QLatin1Char('\t'), 1);
        QVERIFY2(listed.endsWith(QStringLiteral("-auto-update.zdb")), qPrintable(listed));
        QVERIFY(quickCheckOk(listed));

        result = run({ QStringLiteral("restore-library"), root, listed });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("Database restored (version 9.16.0)\n"));
        QCOMPARE(sqlite(database, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("2"));
    }

    // Code 3 means that the restore was refused because the library is in use, 5 that the backup
    // is in place but the update after it failed, and 4 that the previous database could not be
    // put back. The last column tells which database is live afterwards, 2 comics for the
    // untouched one and 1 for the backup; the rollback row is checked in another way.
    void restoreFailureExitCodes_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("comicsAfter");
        QTest::addRow("maintenance lock held by another process")
            << "lock" << 3 << "Restore failed: " << "2";
        QTest::addRow("a library server is running")
            << "server" << 3 << "Restore failed: stop ZimbrelLibraryServer and other Zimbrel applications first.\n" << "2";
        QTest::addRow("the update after the restore fails")
            << "update" << 5 << "Restore succeeded, but the library update failed.\n" << "1";
        QTest::addRow("putting the previous database back fails")
            << "rollback" << 4 << "Restore failed: " << "";
    }

    // restore-library tells each kind of failure apart by its exit code.
    void restoreFailureExitCodes()
    {
        QFETCH(QString, situation);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QFETCH(QString, comicsAfter);
        const QString root = makeComicTree(QStringLiteral("restored"), 1);
        QCOMPARE(run({ QStringLiteral("create-library"), QStringLiteral("restored"), root }).exitCode, 0);
        const QString database = root + QStringLiteral("/.zimbrellibrary/library.zdb");
        // The backup holds one comic, the live database two.
        QString backup = m_home->path() + QStringLiteral("/one-comic.zdb");
        // Taken before the second comic is added. From then on the number of comics alone shows
        // whether the live database is the old one or the restored one.
        QCOMPARE(run({ QStringLiteral("backup-library"), root, backup }).exitCode, 0);
        QVERIFY(makeCbz(root + QStringLiteral("/Series/Issue 2.cbz"), 2, 7));
        QCOMPARE(run({ QStringLiteral("update-library"), root }).exitCode, 0);
        QCOMPARE(sqlite(database, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("2"));

        // Declared outside the branches so that the lock holder or the server lives on while the
        // restore runs.
        QProcess holder;
        // A copy for the restore alone: the rollback case adds the failing rename to it, and the
        // commands that prepare and check the library must not be affected.
        QProcessEnvironment environment = this->environment();
        QStringList arguments{ QStringLiteral("restore-library"), root };
        if (situation == QLatin1String("lock")) {
            holder.setProcessEnvironment(environment);
            holder.start(TestSupport::binDir() + QStringLiteral("/dbmaintenancehelper"),
                         { QStringLiteral("lock"), root, QStringLiteral("both") });
            // The helper reports once it has the lock. Starting the restore earlier could let it
            // get in first and succeed.
            QVERIFY(holder.waitForReadyRead(30000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        } else if (situation == QLatin1String("server")) {
            setUpProcess(holder);
            holder.setArguments({ QStringLiteral("start"), QStringLiteral("--port"), QString::number(freePort()) });
            holder.start();
            QVERIFY(holder.waitForStarted());
            // The restore asks whether the viewer link's socket answers, and the server opens
            // it only after its start-up work: wait for that socket, not for the first log line.
            const QString endpoint = m_home->path() + QStringLiteral("/tmp/") + QLatin1String(viewerLinkEndpointName);
            // A new socket for each try, as a failed connection says only that the server is not
            // ready yet. One try takes a second at most.
            const auto answers = [&endpoint] {
                QLocalSocket socket;
                socket.connectToServer(endpoint);
                return socket.waitForConnected(1000);
            };
            QTRY_VERIFY2_WITH_TIMEOUT(answers(), qPrintable(logText()), 60000);
        } else if (situation == QLatin1String("update")) {
            // Only the metadata folder is left, as on a share that is not mounted: the update refuses.
            QVERIFY(QDir(root + QStringLiteral("/Series")).removeRecursively());
            // The restore itself needs no comics and succeeds; only the update asked for here
            // finds Series/ gone. One comic in the database afterwards shows that the backup stays
            // in place.
            arguments << QStringLiteral("--update-library");
        } else if (situation == QLatin1String("rollback")) {
            // A backup of an old schema whose upgrade fails, and a rename that fails when the
            // previous database is put back.
            QVERIFY(QFileInfo::exists(renameFaultLibrary()));
            backup = m_home->path() + QStringLiteral("/old-broken.zdb");
            bool made = false;
            // The database claims schema 9.8.0 but has none of the tables an upgrade works on. The
            // upgrade therefore fails after the previous database has been moved aside, which
            // forces the program to put it back.
            sqlite(backup, QStringLiteral("CREATE TABLE db_info (version TEXT NOT NULL); INSERT INTO db_info VALUES ('9.8.0');"),
                   &made);
            QVERIFY(made);
            environment.insert(QStringLiteral("LD_PRELOAD"), renameFaultLibrary());
            // The text is compared with the end of the source path, so only moving the set-aside
            // database fails, with an input/output error, while other renames of the restore work.
            environment.insert(QStringLiteral("ZIMBREL_FAIL_RENAME_FROM"), QStringLiteral("library.zdb.rollback"));
        }
        // Put in last because the rollback case changes `backup`. Position 2 is right behind the
        // library folder and in front of --update-library where that was added.
        arguments.insert(2, backup);

        QProcess restore;
        restore.setProcessEnvironment(environment);
        restore.start(serverProgram(), arguments);
        QVERIFY(restore.waitForFinished(120000));
        const QString out = QString::fromUtf8(restore.readAllStandardOutput());
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(restore.exitStatus(), QProcess::NormalExit);
        QVERIFY2(out.contains(expected), qPrintable(out));
        QCOMPARE(restore.exitCode(), exitCode);

        if (situation == QLatin1String("server")) {
            ::kill(pid_t(holder.processId()), SIGTERM);
            QVERIFY(holder.waitForFinished(10000));
        } else if (situation == QLatin1String("lock")) {
            // The helper keeps the lock until its standard input is closed and then ends by
            // itself.
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(10000));
        }
        if (situation == QLatin1String("rollback")) {
            // The previous database is not lost: it waits beside the live one for the recovery.
            QCOMPARE(sqlite(database + QStringLiteral(".rollback"), QStringLiteral("SELECT count(*) FROM comic")),
                     QStringLiteral("2"));
            // The file beside it is kept as well, so that a later recovery can see that a restore
            // was not finished.
            QVERIFY(QFileInfo::exists(database + QStringLiteral(".restore")));
        } else {
            QCOMPARE(sqlite(database, QStringLiteral("SELECT count(*) FROM comic")), comicsAfter);
        }
    }

    // The code printed at start-up takes a phone to the printed address, port included.
    void startPrintsQrCodeOfItsAddress()
    {
        if (!TestSupport::haveProgram(QStringLiteral("zbarimg")))
            QSKIP("zbarimg is not installed");
        const QString root = makeComicTree(QStringLiteral("shown"), 1);
        QCOMPARE(run({ QStringLiteral("create-library"), QStringLiteral("shown"), root }).exitCode, 0);
        const int port = freePort();
        QProcess server;
        setUpProcess(server);
        server.setArguments({ QStringLiteral("start"), QStringLiteral("--port"), QString::number(port) });
        server.start();
        QVERIFY(server.waitForStarted());
        // Either line ends the wait. The first call has already used up its 30 seconds when the
        // second text is looked for, so one second is enough there, and a machine without a
        // network takes the full time.
        const bool started = waitForLog(QStringLiteral("Running on"), 30000)
                || waitForLog(QStringLiteral("no global network interfaces"), 1000);
        // The rows of the code are logged after the address, so they get a moment to arrive.
        QTest::qWait(500);
        // Read before the server is told to stop, and checked only after it has ended: a failed
        // check then leaves no server running.
        const QString log = logText();
        ::kill(pid_t(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(10000));
        QVERIFY2(started, qPrintable(log));
        if (!log.contains(QStringLiteral("Running on")))
            QSKIP("this machine has no global network interface to show");

        // Level, time and text of a log line. Exactly one blank is taken after the time, so that
        // blanks at the start of a code row, which are dark modules, stay in the captured text.
        static const QRegularExpression logLine(QStringLiteral("^[A-Z]+ +\\S+ (.*)$"));
        QString address;
        QStringList rows;
        for (const QString &line : log.split(QLatin1Char('\n'))) {
            const QString text = logLine.match(line).captured(1);
            if (address.isEmpty()) {
                // The address is what follows the 11 characters of "Running on ". Lines before it
                // are passed over.
                if (text.startsWith(QStringLiteral("Running on ")))
                    address = text.mid(11).trimmed();
                continue;
            }
            // Empty lines between the address and the code are skipped, but only until the first
            // row has been found.
            if (text.isEmpty() && rows.isEmpty())
                continue;
            static const QRegularExpression qrRow(QStringLiteral("^[ \u2580\u2584\u2588]+$"));
            // The first line with anything but blocks and blanks ends the code, and so does an
            // empty one.
            if (!qrRow.match(text).hasMatch())
                break;
            rows << text;
        }
        QCOMPARE(address, QStringLiteral("%1:%2").arg(address.section(QLatin1Char(':'), 0, 0)).arg(port));
        // The smallest QR code has 21 modules a side, which takes 11 text rows at two modules a
        // row. Fewer rows mean that the log was read wrongly or cut short.
        QVERIFY2(rows.size() > 10, qPrintable(log));
        QCOMPARE(decodeQrRows(rows), address);
    }

    // Checks the text rows directly, without a server or a network, so a fault in the drawing can
    // be told from one in the start-up.
    void qrCodeDecodesToAddress()
    {
        if (!TestSupport::haveProgram(QStringLiteral("zbarimg")))
            QSKIP("zbarimg is not installed");
        const QString address = QStringLiteral("192.168.1.20:8080");
        const QStringList rows = qrCodeTextRows(address);
        QVERIFY(!rows.isEmpty());
        const int width = rows.first().size();
        // Equal widths matter to decodeQrRows(), which sizes its picture by the first row.
        for (const QString &row : rows)
            QCOMPARE(row.size(), width);
        // Two text rows of full blocks above and below: the quiet zone.
        for (int i : { 0, 1, int(rows.size()) - 2, int(rows.size()) - 1 })
            QCOMPARE(rows.at(i), QString(width, QChar(0x2588)));

        QCOMPARE(decodeQrRows(rows), address);
    }

    // Prepares three libraries in different bad states and starts the server once over all of
    // them. The broken one is there to show that its failure does not keep the others from being
    // upgraded, recovered and updated.
    void startRecoversUpgradesAndUpdates()
    {
        // An old library, made from the old schema's own statements.
        const QString old = m_home->path() + QStringLiteral("/old");
        QVERIFY(QDir().mkpath(old + QStringLiteral("/.zimbrellibrary")));
        QVERIFY(createOlderDatabase(old + QStringLiteral("/.zimbrellibrary/library.zdb"), QStringLiteral("9.8.0")));
        QCOMPARE(run({ QStringLiteral("add-library"), QStringLiteral("old"), old }).exitCode, 0);

        // A library whose upgrade cannot succeed: it must not stop the others from being served.
        const QString broken = m_home->path() + QStringLiteral("/broken");
        QVERIFY(QDir().mkpath(broken + QStringLiteral("/.zimbrellibrary")));
        // Only a version is stored, with none of the tables that the upgrade from 9.8.0 changes.
        sqlite(broken + QStringLiteral("/.zimbrellibrary/library.zdb"),
               QStringLiteral("CREATE TABLE db_info (version TEXT NOT NULL); INSERT INTO db_info VALUES ('9.8.0');"));
        QCOMPARE(run({ QStringLiteral("add-library"), QStringLiteral("broken"), broken }).exitCode, 0);

        // A library whose restore was killed half-way.
        const QString root = makeComicTree(QStringLiteral("restored"), 2);
        QCOMPARE(run({ QStringLiteral("create-library"), QStringLiteral("restored"), root }).exitCode, 0);
        const QString backup = m_home->path() + QStringLiteral("/backup.zdb");
        QCOMPARE(run({ QStringLiteral("backup-library"), root, backup }).exitCode, 0);
        QProcess restorer;
        restorer.setProcessEnvironment(environment());
        // The helper carries out a restore and reports the stage named here when it gets there, so
        // that it can be killed at a known point instead of after a guessed time.
        restorer.start(TestSupport::binDir() + QStringLiteral("/dbmaintenancehelper"),
                       { QStringLiteral("restore"), root, backup, QStringLiteral("original-moved") });
        QVERIFY(restorer.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        QByteArray said;
        while (!said.contains("stage original-moved") && timer.elapsed() < 30000) {
            restorer.waitForReadyRead(200);
            said += restorer.readAllStandardOutput();
        }
        QVERIFY2(said.contains("stage original-moved"), said.constData());
        // Killed outright, so the helper cannot clean up and the recovery is left to the server.
        restorer.kill();
        QVERIFY(restorer.waitForFinished());
        const QString metadata = root + QStringLiteral("/.zimbrellibrary");
        const QStringList leftOver = QDir(metadata).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(leftOver.size() > 1, qPrintable(leftOver.join(QLatin1Char(' '))));

        QDir().mkpath(dataFolder());
        {
            QSettings settings(settingsFile(), QSettings::IniFormat);
            // Without this the server would write no "Done updating libraries" line, which the
            // test waits for.
            settings.setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_AT_STARTUP"), true);
        }
        QProcess server;
        setUpProcess(server);
        server.setArguments({ QStringLiteral("start"), QStringLiteral("--port"), QString::number(freePort()) });
        server.start();
        QVERIFY(server.waitForStarted());
        // The update comes after recovery and upgrade, so once this line is in the log the results
        // of all three can be checked.
        QVERIFY2(waitForLog(QStringLiteral("Done updating libraries"), 60000), qPrintable(logText()));
        QVERIFY(logText().contains(QStringLiteral("Starting libraries update")));
        QVERIFY(logText().contains(QStringLiteral("ERROR")));
        QVERIFY2(logText().contains(QStringLiteral("Unable to upgrade library")), qPrintable(logText()));
        // The failed upgrade has left the old version number in place, so the database does not
        // pass for a current one.
        QCOMPARE(sqlite(broken + QStringLiteral("/.zimbrellibrary/library.zdb"), QStringLiteral("SELECT version FROM db_info")),
                 QStringLiteral("9.8.0"));

        const QString oldDatabase = old + QStringLiteral("/.zimbrellibrary/library.zdb");
        QCOMPARE(sqlite(oldDatabase, QStringLiteral("SELECT version FROM db_info")), QStringLiteral("9.16.0"));
        // The upgrade has to keep the data, not only raise the version: this title comes from the
        // old database.
        QCOMPARE(sqlite(oldDatabase, QStringLiteral("SELECT title FROM comic_info WHERE id = 1")), QStringLiteral("First"));
        QVERIFY(!QDir(old + QStringLiteral("/.zimbrellibrary/backups"))
                     .entryList({ QStringLiteral("*before-upgrade*") }, QDir::Files)
                     .isEmpty());

        QVERIFY(quickCheckOk(metadata + QStringLiteral("/library.zdb")));
        // Both comics are there again although the restore was killed with the original moved
        // aside.
        QCOMPARE(sqlite(metadata + QStringLiteral("/library.zdb"), QStringLiteral("SELECT count(*) FROM comic")),
                 QStringLiteral("2"));

        ::kill(server.processId(), SIGTERM);
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitCode(), 0);
        // Only the database and the id file remain beside the folders: no marker, copy or lock.
        const QStringList files = QDir(metadata).entryList(QDir::Files | QDir::Hidden);
        // entryList sorts by name, so the order of the expected list is fixed.
        QCOMPARE(files, QStringList({ QStringLiteral("id"), QStringLiteral("library.zdb") }));
    }

    void startServesAndShutsDownOnSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addRow("SIGTERM") << int(SIGTERM);
        QTest::addRow("SIGINT") << int(SIGINT);
    }

    // Takes one server from start to stop: it serves a library and a page, turns a second start
    // away, and then ends in order on the signal of the data row.
    void startServesAndShutsDownOnSignal()
    {
        QFETCH(int, signal);
        const QString root = makeComicTree(QStringLiteral("served"), 2);
        QCOMPARE(run({ QStringLiteral("create-library"), QStringLiteral("served"), root }).exitCode, 0);

        const int port = freePort();
        QVERIFY(port > 0);
        QProcess server;
        setUpProcess(server);
        server.setArguments({ QStringLiteral("start"), QStringLiteral("--port"), QString::number(port) });
        server.start();
        QVERIFY(server.waitForStarted());
        QVERIFY2(waitForLog(QStringLiteral("ZimbrelLibrary starting")), qPrintable(logText()));
        const QString log = logText();
        QVERIFY(log.contains(QStringLiteral("---------- System & configuration ----------")));
        QVERIFY(log.contains(QStringLiteral("> STATUS: OK")));

        // The server answers over real HTTP.
        QNetworkAccessManager manager;
        QByteArray body;
        QElapsedTimer timer;
        timer.start();
        int status = 0;
        // The log line seen above does not yet mean that the port is open. A refused connection
        // has no HTTP status and gives 0, so the request is repeated until 200 comes or 20 seconds
        // are over.
        while (timer.elapsed() < 20000 && status != 200) {
            QNetworkReply *reply =
                manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/v2/libraries").arg(port))));
            // A loop of its own waits for this one reply, so that the test reads top to bottom.
            QEventLoop loop;
            connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            body = reply->readAll();
            reply->deleteLater();
            if (status != 200)
                QTest::qWait(100);
        }
        QCOMPARE(status, 200);
        QVERIFY2(body.contains("served"), body.constData());

        // A remote reader opens a comic into its session and reads its first page.
        qlonglong libraryId = -1;
        // The id is looked up by name in the server's own answer. Going through QVariant accepts
        // it as a number or as text.
        for (const QJsonValue &library : QJsonDocument::fromJson(body).array())
            if (library.toObject().value(QStringLiteral("name")).toString() == QLatin1String("served"))
                libraryId = library.toObject().value(QStringLiteral("id")).toVariant().toLongLong();
        QVERIFY2(libraryId >= 0, body.constData());
        const QString database = root + QStringLiteral("/.zimbrellibrary/library.zdb");
        const QString comicId = sqlite(database, QStringLiteral("SELECT id FROM comic WHERE fileName = 'Issue 1.cbz'"));
        const QString comicUrl = QStringLiteral("http://127.0.0.1:%1/v2/library/%2/comic/%3").arg(port).arg(libraryId).arg(comicId);
        // Each request carries the same x-request-id, by which the server knows them as one
        // reader. With another value the page request would not belong to the comic opened before
        // it.
        const auto fetch = [&](const QString &url, int *code) {
            QNetworkRequest request{ QUrl(url) };
            request.setRawHeader("x-request-id", "server-test");
            QNetworkReply *reply = manager.get(request);
            QEventLoop loop;
            connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            *code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray data = reply->readAll();
            reply->deleteLater();
            return data;
        };
        fetch(comicUrl, &status);
        QCOMPARE(status, 200);
        QByteArray page;
        timer.restart();
        // 412 is taken to mean that the page is not ready yet, as the comic is still being opened.
        // Any other status ends the loop at once and is judged below.
        do {
            page = fetch(comicUrl + QStringLiteral("/page/0"), &status);
        } while (status == 412 && timer.elapsed() < 20000);
        QCOMPARE(status, 200);
        QByteArray expected;
        // Page 0 of the server is page01.jpg in the archive. unzip writes the entry's bytes to
        // standard output, and the server has to deliver exactly those, not a picture encoded
        // again.
        QCOMPARE(TestSupport::run(QStringLiteral("unzip"),
                                  { QStringLiteral("-p"), root + QStringLiteral("/Series/Issue 1.cbz"), QStringLiteral("page01.jpg") },
                                  {}, &expected),
                 0);
        QCOMPARE(page, expected);

        // A second start sees the first one and leaves.
        const RunResult second = run({ QStringLiteral("start"), QStringLiteral("--port"), QString::number(freePort()) });
        QCOMPARE(second.exitCode, 0);
        QVERIFY(logText().contains(QStringLiteral("another instance of ZimbrelLibrary is running")));

        ::kill(server.processId(), signal);
        QVERIFY(server.waitForFinished(10000));
        // A normal exit shows that the program handled the signal; the default action would have
        // ended it as a crash.
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        QVERIFY(logText().contains(QStringLiteral("ZimbrelLibrary closed with exit code : 0")));
        const QStringList locks =
            QDir(root + QStringLiteral("/.zimbrellibrary")).entryList({ QStringLiteral("*.lock") }, QDir::Files);
        // A lock left behind would stand in the way of later work on the library.
        QVERIFY2(locks.isEmpty(), qPrintable(locks.join(QLatin1Char(' '))));
        QCOMPARE(sqlite(root + QStringLiteral("/.zimbrellibrary/library.zdb"), QStringLiteral("PRAGMA quick_check")),
                 QStringLiteral("ok"));

        // The temporary port was stored as the port, the configured one kept aside.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("listener/port")).toInt(), port);
        QVERIFY(settings.contains(QStringLiteral("listener/cachedPort")));
    }
};

// No display is needed: the images are only filled, painted with rectangles and saved, which works
// without a GUI application object.
QTEST_GUILESS_MAIN(tst_ZimbrelLibraryServer)
#include "tst_zimbrellibraryserver.moc"
