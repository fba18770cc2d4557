// The viewer link between two real processes: this test runs the service, a
// client program of ours speaks to it over the local socket.
#include "libraryfixtures.h"
#include "zimbrellocalserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/stat.h>

using namespace LibraryFixtures;

// Runs the service inside the test and talks to it through viewerlinkclient, a separate process
// whose exit code and printed lines are the result. Each test function creates its own
// ZimbrelLocalServer on the stack, so the endpoint is released again when the function ends.
// initTestCase() builds one sample library that all of them share, and what a test stores there
// stays for the following ones. Stored values are checked with sql() directly in the database
// file, apart from what the service itself reports.
class tst_ZimbrelLocalServer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    Library m_library;
    // -1 and 0 mean not registered and not created yet; initTestCase() fails if either is left so.
    int m_libraryId = -1;
    qulonglong m_readingList = 0;

    struct Result {
        // Stays -1 when the client did not start or had to be killed, so a comparison with 0 also
        // catches those cases.
        int exitCode = -1;
        QStringList lines;
    };

    // Runs the client while this thread's event loop serves the connection.
    Result runClient(const QStringList &arguments, int timeoutMs = 30000)
    {
        Result result;
        QProcess process;
        process.setProgram(qEnvironmentVariable("ZIMBREL_BIN_DIR") + "/viewerlinkclient");
        process.setArguments(arguments);
        // The client may end while waitForStarted() is still blocking. The spy is connected before
        // the start and checked before the wait, because wait() would not count a signal that has
        // already come.
        QSignalSpy finished(&process, &QProcess::finished);
        process.start();
        if (!process.waitForStarted(10000))
            return result;
        if (finished.isEmpty() && !finished.wait(timeoutMs)) {
            // The process must be gone before the QProcess is destroyed at the end of this
            // function.
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        // Skipping empty parts drops the one after the last newline, so the number of lines is
        // what the client really printed.
        result.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return result;
    }

    // The answer is plain text with columns joined by "|", so two columns with 7 and 3 come back
    // as "7|3".
    QString sql(const QString &statement) { return sqlite(m_library.databaseFile, statement); }

    qulonglong comic(const QString &path) const { return m_library.comics.value(path); }

private slots:
    void initTestCase();
    void requestComic_data();
    void requestComic();
    void storeReadingState_data();
    void storeReadingState();
    void concurrentViewers();
    void ignoredMessages_data();
    void ignoredMessages();
    void stalledLengthIsDropped();
    void messageSizeIsLimited_data();
    void messageSizeIsLimited();
    void endpointIsUserOnly();
    void singleInstanceProbe();
};

void tst_ZimbrelLocalServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(createSample(m_dir.filePath("library"), m_library));
    m_libraryId = registerLibrary("Comics", m_library.path);
    QVERIFY(m_libraryId >= 0);

    // last_insert_rowid() belongs to the connection that made the insert, so both statements go in
    // one call.
    m_readingList = sql(QStringLiteral("INSERT INTO reading_list (name, ordering) VALUES ('Weekend', 0); "
                                       "SELECT last_insert_rowid();"))
                            .toULongLong();
    QVERIFY(m_readingList > 0);
    int ordering = 0;
    // The two comics lie in different folders, so a reading list answer cannot be mistaken for a
    // folder answer.
    for (const QString &path : { QStringLiteral("/DC/batman.cbz"), QStringLiteral("/loose.cbz") }) {
        sql(QStringLiteral("INSERT INTO comic_reading_list (reading_list_id, comic_id, ordering) VALUES (%1, %2, %3)")
                    .arg(m_readingList)
                    .arg(comic(path))
                    .arg(ordering++));
    }
    // The inserts above return nothing that is checked, so the rows are counted here.
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM comic_reading_list WHERE reading_list_id = %1").arg(m_readingList)),
             QStringLiteral("2"));
}

void tst_ZimbrelLocalServer::requestComic_data()
{
    QTest::addColumn<QString>("comicPath");
    QTest::addColumn<int>("sourceKind");
    QTest::addColumn<bool>("useReadingList");
    QTest::addColumn<QStringList>("siblings");
    QTest::addColumn<QStringList>("split"); // piece bytes, pause ms

    // In plain string order, as requestComic() sorts the answer: "issue 1.cbz" comes before "issue
    // 10.cbz" because "." sorts before "0", and "issue 10.cbz" before "issue 2.cbz".
    const QStringList spiderMan { "issue 1.cbz", "issue 10.cbz", "issue 2.cbz" };
    QTest::addRow("folder") << "/Marvel/Spider-Man/issue 2.cbz" << 0 << false << spiderMan << QStringList();
    // A real reading list id is sent along with kind 0 and must make no difference to the
    // siblings.
    QTest::addRow("folder ignores the source id") << "/Marvel/Spider-Man/issue 1.cbz" << 0 << true << spiderMan
                                                  << QStringList();
    QTest::addRow("reading list") << "/DC/batman.cbz" << 1 << true << QStringList { "batman.cbz", "loose.cbz" }
                                  << QStringList();
    // Kind 2 with the reading list's id still gives the comics of the folder, so loose.cbz must be
    // absent.
    QTest::addRow("other kinds mean a folder") << "/DC/batman.cbz" << 2 << true << QStringList { "batman.cbz" }
                                               << QStringList();
    // Three bytes at a time with 40 ms between them: even the length arrives split, and the
    // service has to put the message together over several reads.
    QTest::addRow("written in small pieces with pauses")
            << "/Marvel/Spider-Man/issue 10.cbz" << 0 << false << spiderMan << QStringList { "3", "40" };
    QTest::addRow("unknown comic") << "" << 0 << false << QStringList() << QStringList();
}

void tst_ZimbrelLocalServer::requestComic()
{
    QFETCH(QString, comicPath);
    QFETCH(int, sourceKind);
    QFETCH(bool, useReadingList);
    QFETCH(QStringList, siblings);
    QFETCH(QStringList, split);

    ZimbrelLocalServer server;
    QVERIFY(server.isListening());
    // An empty path stands for a comic that does not exist, asked for with an id outside the
    // sample library.
    const qulonglong id = comicPath.isEmpty() ? 987654 : comic(comicPath);
    QStringList args { "request", QString::number(m_libraryId), QString::number(sourceKind),
                       QString::number(useReadingList ? m_readingList : 0), QString::number(id) };
    // Appends nothing for most rows; the client then sends its message without pauses.
    args << split;
    const Result r = runClient(args);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.lines.isEmpty());

    if (comicPath.isEmpty()) {
        // An unknown comic still gets an answer and a clean exit; only the flag at the end
        // differs.
        QVERIFY2(r.lines.first().endsWith("exists=0"), qPrintable(r.lines.first()));
        return;
    }
    // The library's copy, not the record the viewer sent.
    const QString name = QFileInfo(comicPath).fileName();
    QVERIFY2(r.lines.first().startsWith(QStringLiteral("comic %1 %2 parent=").arg(id).arg(name)), qPrintable(r.lines.first()));
    QVERIFY(r.lines.first().endsWith("exists=1"));
    QStringList got;
    // The name starts at the third word and may itself contain spaces. section() from index 2
    // keeps them, so a line ending in "issue 10.cbz" gives the whole name and not just "issue".
    for (const QString &line : r.lines.mid(1))
        got << line.section(' ', 2);
    got.sort();
    QCOMPARE(got, siblings);
}

void tst_ZimbrelLocalServer::storeReadingState_data()
{
    QTest::addColumn<bool>("withNext");
    QTest::addRow("state only") << false;
    QTest::addRow("state and the next comic") << true;
}

void tst_ZimbrelLocalServer::storeReadingState()
{
    QFETCH(bool, withNext);
    // Each row has its own target, so the second cannot pass on values stored by the first.
    const qulonglong target = comic(withNext ? "/Marvel/Spider-Man/issue 1.cbz" : "/DC/batman.cbz");
    const qulonglong next = comic("/Marvel/Spider-Man/issue 2.cbz");
    // A template used with several ids: it leads from a comic to its comic_info row, where the
    // reading state is kept.
    const QString infoOf = QStringLiteral("(SELECT comicInfoId FROM comic WHERE id = %1)");
    // Put back to unopened first, so a 1 at the end can only come from this run.
    sql(QStringLiteral("UPDATE comic_info SET hasBeenOpened = 0, currentPage = 1 WHERE id = %1").arg(infoOf.arg(next)));

    ZimbrelLocalServer server;
    QSignalSpy updated(&server, &ZimbrelLocalServer::comicUpdated);
    // After the library and comic ids come the page 7, the first bookmark 3 and the brightness 40,
    // the values looked up in the database below.
    QStringList args { "send", QString::number(m_libraryId), QString::number(target), "7", "3", "40" };
    if (withNext)
        args << QString::number(next);
    // Edited in the library; the client sends a copy with other values there.
    sql(QStringLiteral("UPDATE comic_info SET title = 'Edited in library', rating = 5 WHERE id = %1").arg(infoOf.arg(target)));
    const Result r = runClient(args);
    QCOMPARE(r.exitCode, 0);
    // The client can exit before the service has handled its message, so the signal is waited for.
    // Once it has come, the database is read.
    QTRY_COMPARE(updated.count(), 1);
    QCOMPARE(updated.first().at(0).toULongLong(), qulonglong(m_libraryId));
    QCOMPARE(updated.first().at(1).value<ComicDB>().id, target);
    QCOMPARE(updated.first().at(1).value<ComicDB>().info.currentPage, 7);

    // The opening time differs from run to run, so SQL only tests that it is set and prints 1.
    QCOMPARE(sql(QStringLiteral("SELECT currentPage, bookmark1, brightness, hasBeenOpened, lastTimeOpened > 0 FROM comic_info WHERE id = %1")
                         .arg(infoOf.arg(target))),
             QStringLiteral("7|3|40|1|1"));
    // What the viewer does not own stays as the library has it.
    QCOMPARE(sql(QStringLiteral("SELECT title, rating = 5 FROM comic_info WHERE id = %1").arg(infoOf.arg(target))),
             QStringLiteral("Edited in library|1"));
    // The next comic is marked as opened only when its id was sent; in the other row it keeps the
    // 0 from above.
    QCOMPARE(sql(QStringLiteral("SELECT hasBeenOpened FROM comic_info WHERE id = %1").arg(infoOf.arg(next))),
             withNext ? QStringLiteral("1") : QStringLiteral("0"));
}

void tst_ZimbrelLocalServer::concurrentViewers()
{
    ZimbrelLocalServer server;
    QSignalSpy updated(&server, &ZimbrelLocalServer::comicUpdated);
    const QStringList paths { "/Marvel/Spider-Man/issue 1.cbz", "/Marvel/Spider-Man/issue 2.cbz",
                              "/Marvel/Spider-Man/issue 10.cbz", "/loose.cbz" };
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < paths.size(); ++i) {
        auto p = std::make_unique<QProcess>();
        // All clients are started before any is waited for, so that their connections can overlap.
        p->start(qEnvironmentVariable("ZIMBREL_BIN_DIR") + "/viewerlinkclient",
                 { "send", QString::number(m_libraryId), QString::number(comic(paths.at(i))), QString::number(11 + i),
                   "2", "50" });
        clients.push_back(std::move(p));
    }
    for (auto &p : clients)
        QTRY_VERIFY_WITH_TIMEOUT(p->state() == QProcess::NotRunning, 30000);
    for (auto &p : clients)
        QCOMPARE(p->exitCode(), 0);
    QTRY_COMPARE(updated.count(), int(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        // Each comic was sent a page of its own, 11 to 14 in the order of the paths, so a state
        // stored for the wrong comic shows up here.
        QCOMPARE(sql(QStringLiteral("SELECT currentPage FROM comic_info WHERE id = "
                                    "(SELECT comicInfoId FROM comic WHERE id = %1)")
                             .arg(comic(paths.at(i)))),
                 QString::number(11 + i));
    }
}

void tst_ZimbrelLocalServer::ignoredMessages_data()
{
    QTest::addColumn<QByteArray>("hex");
    // type 5 with a library id; a type 0 whose body is cut short; an empty body.
    QTest::addRow("unknown type") << QByteArray("0000000905" "0000000000000001");
    // The first four bytes are the length of the body, and the body starts with the type byte.
    // Here the length is 3: the type and two more bytes.
    QTest::addRow("short type 0 body") << QByteArray("0000000300" "0000");
    QTest::addRow("empty body") << QByteArray("00000000");
    // 0x0d is 13: one byte of type, eight of library id and four of a record that ends there. The
    // length itself is correct, so only reading the record can fail.
    QTest::addRow("type 1 with a cut-short record") << QByteArray("0000000d01" "0000000000000001" "00000000");
    // Four bytes of ff are -1 as a signed length, with no body after them.
    QTest::addRow("negative length") << QByteArray("ffffffff");
}

void tst_ZimbrelLocalServer::ignoredMessages()
{
    QFETCH(QByteArray, hex);
    // The whole table in a fixed order, so that any changed value in any row makes the two texts
    // differ.
    const QString before = sql("SELECT * FROM comic_info ORDER BY id");
    ZimbrelLocalServer server;
    QSignalSpy updated(&server, &ZimbrelLocalServer::comicUpdated);
    const Result r = runClient({ "raw", QString::fromLatin1(hex) });
    QCOMPARE(r.exitCode, 0);
    // Nothing follows the word, so the service sent no bytes back.
    QCOMPARE(r.lines.value(0), QStringLiteral("reply "));
    QCOMPARE(updated.count(), 0);
    QCOMPARE(sql("SELECT * FROM comic_info ORDER BY id"), before);
}

void tst_ZimbrelLocalServer::stalledLengthIsDropped()
{
    const QString before = sql("SELECT * FROM comic_info ORDER BY id");
    ZimbrelLocalServer server;
    // Sends two of the four length bytes and then nothing more. The service has to give up the
    // connection by itself, which the client reports as "dropped".
    const Result r = runClient({ "stall", "0000" });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.lines.value(0), QStringLiteral("dropped"));
    QCOMPARE(sql("SELECT * FROM comic_info ORDER BY id"), before);
}

void tst_ZimbrelLocalServer::messageSizeIsLimited_data()
{
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<bool>("served");
    // The limit is inclusive: 16777216 bytes are served and 16777217 are not.
    QTest::addRow("16 MiB") << qint64(16 * 1024 * 1024) << true;
    QTest::addRow("one byte over 16 MiB") << qint64(16 * 1024 * 1024 + 1) << false;
}

// A well-formed request padded to a given size: the service reads up to 16 MiB and refuses any
// longer message without serving it, so no peer can make it buffer without bound.
void tst_ZimbrelLocalServer::messageSizeIsLimited()
{
    QFETCH(qint64, bodyBytes);
    QFETCH(bool, served);
    ZimbrelLocalServer server;
    const qulonglong id = comic("/DC/batman.cbz");
    // The request is the same in both rows apart from its padding, so a difference in the answer
    // comes from the size alone.
    const Result r = runClient({ "padded", QString::number(m_libraryId), QString::number(id), QString::number(bodyBytes) });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.lines.value(0), served ? QStringLiteral("comic %1 exists=1").arg(id) : QStringLiteral("dropped"));
}

void tst_ZimbrelLocalServer::endpointIsUserOnly()
{
    ZimbrelLocalServer server;
    QVERIFY(server.isListening());
    // The socket is a file with the endpoint's name in the temporary folder, which main() has
    // redirected.
    const QString path = QDir::tempPath() + "/" + QLatin1String(viewerLinkEndpointName);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    // 0077 covers the permission bits of group and others. Mode 0700 leaves 0, while 0755 would
    // leave 055 and fail.
    QCOMPARE(int(info.st_mode & 0077), 0);
    QCOMPARE(info.st_uid, ::getuid());
}

void tst_ZimbrelLocalServer::singleInstanceProbe()
{
    // The services of the earlier tests are destroyed by now, so nothing listens at the endpoint.
    QCOMPARE(runClient({ "probe" }).lines.value(0), QStringLiteral("not running"));
    {
        // The block ends this service before the next step puts a dead socket in the same place.
        ZimbrelLocalServer server;
        QVERIFY(ZimbrelLocalServer::isRunning());
        QCOMPARE(runClient({ "probe" }).lines.value(0), QStringLiteral("running"));
    }
    // An endpoint left behind by a process that died answers nobody.
    const QString path = QDir::tempPath() + "/" + QLatin1String(viewerLinkEndpointName);
    // Binding creates the socket file, and the script exits without listening on it or removing
    // it. bind() fails if the path exists, so exit code 0 also shows that the service above took
    // its file away.
    const QByteArray script = "import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.bind(sys.argv[1])\n";
    QProcess python;
    python.start("python3", { "-c", QString::fromLatin1(script), path });
    QVERIFY(python.waitForFinished(10000));
    QCOMPARE(python.exitCode(), 0);
    // The file is there, yet both probes below must say that nothing runs: being present is not
    // enough, something has to answer.
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(runClient({ "probe" }).lines.value(0), QStringLiteral("not running"));
    QVERIFY(!ZimbrelLocalServer::isRunning());
    // A new service replaces it.
    ZimbrelLocalServer server;
    QVERIFY(server.isListening());
    QCOMPARE(runClient({ "probe" }).lines.value(0), QStringLiteral("running"));
}

int main(int argc, char *argv[])
{
    IsolatedEnvironment environment;
    // The endpoint lives in the temporary folder: one of our own.
    const QString tmp = environment.path() + "/tmp";
    QDir().mkpath(tmp);
    // Set before the first use of the temporary path and inherited by the client processes, so
    // that both sides look for the endpoint in the same folder.
    qputenv("TMPDIR", tmp.toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    tst_ZimbrelLocalServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zimbrellocalserver.moc"
