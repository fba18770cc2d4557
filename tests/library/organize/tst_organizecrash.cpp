#include "fileoperations.h"
#include "journalwriter.h"
#include "moveworker.h"
#include "organizefixtures.h"
#include "organizelibraryupdate.h"
#include "organizerecovery.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace OrganizeFiles;
using namespace OrganizeFixtures;

// A run killed with SIGKILL at random points: every file is at its old or its new place, and the
// next opening of the library finds the run and either finishes it (the database follows the
// files) or undoes it from the journal, with the database matching the files either way.
// The child is this program started with "--child <library> <moves file> <base> <prune>": it
// runs the move worker with the database update and prints a line per progress signal.

namespace {

int runChild(const QString &root, const QString &movesFile, const QString &base, bool prune, bool killInCopy)
{
    // Killed while a copy to another file system is whole but not yet compared or renamed.
    if (killInCopy)
        setCopyVerificationHook([](const QString &) { ::raise(SIGKILL); });
    QList<FileMove> moves;
    QFile file(movesFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 2;
    while (!file.atEnd()) {
        const QStringList parts = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char('|'));
        if (parts.size() == 3)
            moves.append({ parts.at(0).toULongLong(), parts.at(1), parts.at(2) });
    }
    MoveWorker worker;
    worker.libraryPath = root;
    worker.basePath = base;
    worker.moves = moves;
    worker.pruneEmptiedFolders = prune;
    worker.databaseUpdater = [root](const QList<FileMove> &done, const QList<QString> &removed, const QString &journal,
                                 QString *error) { return updateLibraryDatabase(done, removed, root, journal, {}, {}, error); };
    QObject::connect(&worker, &MoveWorker::progress, [](int done) {
        std::printf("moved %d\n", done);
        std::fflush(stdout);
    });
    QObject::connect(&worker, &MoveWorker::updatingLibrary, [] {
        std::printf("updating\n");
        std::fflush(stdout);
    });
    worker.process();
    std::printf("finished\n");
    std::fflush(stdout);
    return 0;
}

// The moves as the child reads them: "id|from|to", a line each.
bool writeMovesFile(const QString &path, const QList<FileMove> &moves)
{
    QFile list(path);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    for (const FileMove &m : moves)
        list.write(QString("%1|%2|%3\n").arg(m.comicId).arg(m.from, m.to).toUtf8());
    return list.flush();
}

// A child that runs the moves and kills itself in its first copy across file systems; true when
// it died that way.
bool killedInTheFirstCopy(const QString &root, const QString &movesFile)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { "--child-copy-kill", root, movesFile, root, "0" });
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::CrashExit;
}

// The user's choice at the next opening: finish the run, else undo it.
bool settle(const QString &root, const QString &journal, bool finish, QList<FileFailure> *failures, QString *error)
{
    return finish ? finishInterruptedRun(root, journal, failures, error) : undoLastRun(root, journal, failures, error, {}, {});
}

// The console server's update of the library, as a scheduled or a command-line update runs it.
struct UpdateResult {
    int exitCode = -1;
    QString out;
};

UpdateResult updateWithTheServer(const QString &root)
{
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(TestSupport::binDir() + "/ZimbrelLibraryServer", { "update-library", root });
    if (!server.waitForFinished(120000) || server.exitStatus() != QProcess::NormalExit)
        return {};
    return { server.exitCode(), QString::fromUtf8(server.readAll()) };
}

// The cycle a renamed comic of the rename library belongs to ("/in/cycle/c2b.cbz" -> "c2"), or
// empty for a comic on no cycle of more than two.
QString longCycleOf(const QString &path)
{
    if (!path.contains(QLatin1String("/cycle/")))
        return {};
    const QString name = QFileInfo(path).completeBaseName();
    return name.chopped(1);
}

}

class tst_OrganizeCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRunIsRecovered_data();
    void killedRunIsRecovered();
    void killedDuringACopy_data();
    void killedDuringACopy();
    void killedInACycleThroughATemporaryName_data();
    void killedInACycleThroughATemporaryName();

private:
    QTemporaryDir m_template;
    QString templateRoot(const QString &plan) const { return m_template.path() + "/" + plan + "/lib"; }
};

void tst_OrganizeCrash::initTestCase()
{
    // Scanned once; every case runs on a copy.
    // Moves into new folders, chains of moves out of one folder.
    QList<QPair<QString, Metadata>> organize;
    for (int i = 1; i <= 30; ++i)
        organize.append({ QString("/in/old %1/c%2.cbz").arg(i % 4).arg(i), { QString("S%1").arg(i % 5), QString::number(i), "", "P" } });
    QVERIFY(makeLibrary(templateRoot("organize"), organize));

    // Renames in place, by the series as the new name: swaps of two names, cycles of three and
    // four, changes of letter case only, a chain and plain renames.
    QList<QPair<QString, Metadata>> rename;
    for (int i = 1; i <= 4; ++i) {
        rename.append({ QString("/in/swap/s%1x.cbz").arg(i), { QString("s%1y").arg(i) } });
        rename.append({ QString("/in/swap/s%1y.cbz").arg(i), { QString("s%1x").arg(i) } });
    }
    for (int j = 1; j <= 3; ++j) {
        rename.append({ QString("/in/cycle/c%1a.cbz").arg(j), { QString("c%1b").arg(j) } });
        rename.append({ QString("/in/cycle/c%1b.cbz").arg(j), { QString("c%1c").arg(j) } });
        rename.append({ QString("/in/cycle/c%1c.cbz").arg(j), { QString("c%1a").arg(j) } });
    }
    for (const char letter : { 'a', 'b', 'c', 'd' })
        rename.append({ QString("/in/cycle/d1%1.cbz").arg(letter), { QString("d1%1").arg(letter == 'd' ? 'a' : char(letter + 1)) } });
    for (int n = 1; n <= 5; ++n)
        rename.append({ QString("/in/case/k%1.cbz").arg(n), { QString("K%1").arg(n) } });
    rename.append({ QString("/in/chain/h1.cbz"), Metadata("h2") });
    rename.append({ QString("/in/chain/h2.cbz"), Metadata("h3") });
    for (int n = 1; n <= 4; ++n)
        rename.append({ QString("/in/plain/p%1.cbz").arg(n), { QString("q%1").arg(n) } });
    QVERIFY(makeLibrary(templateRoot("rename"), rename));
}

void tst_OrganizeCrash::killedRunIsRecovered_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<int>("killAfter"); // progress lines read before the kill; -1 a random count
    QTest::addColumn<bool>("finish"); // the choice at the next opening: finish, else undo
    for (const char *plan : { "organize", "rename" })
        for (const bool finish : { true, false }) {
            const char *choice = finish ? "finish" : "undo";
            QTest::addRow("%s, %s: before the first move", plan, choice) << plan << 0 << finish;
            for (int i = 1; i <= 4; ++i)
                QTest::addRow("%s, %s: random point %d", plan, choice, i) << plan << -1 << finish;
            QTest::addRow("%s, %s: while the library is updated", plan, choice) << plan << 1000 << finish;
        }
}

void tst_OrganizeCrash::killedRunIsRecovered()
{
    QFETCH(QString, plan);
    QFETCH(int, killAfter);
    QFETCH(bool, finish);
    QTemporaryDir dir;
    const QString root = dir.path() + "/lib";
    QVERIFY(copyLibrary(templateRoot(plan), root));
    const bool organize = plan == "organize";
    const QString base = organize ? root + "/in" : root;
    const QList<FileMove> moves = organize ? planMoves(root, base, OrganizeIntoFolders, "{publisher}/{series}/{number:000}")
                                           : planMoves(root, base, RenameInPlace, "{series}");
    const int count = int(moves.size());
    QCOMPARE(count, int(sql(root, "SELECT count(*) FROM comic").toInt()));
    // ORGANIZE_CRASH_SEED replays a seed printed by an earlier run.
    const quint32 seed = qEnvironmentVariableIsSet("ORGANIZE_CRASH_SEED") ? quint32(qEnvironmentVariableIntValue("ORGANIZE_CRASH_SEED"))
                                                                          : QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    if (killAfter < 0)
        killAfter = 1 + int(random.bounded(count - 1));
    qInfo() << "seed" << seed << "kill after" << killAfter << "progress lines";

    const QStringList filesBefore = filesOnDisk(root);
    const QString rowsBefore = sql(root, "SELECT id, path, parentId FROM comic ORDER BY id");
    QHash<quint64, QByteArray> contents; // every comic file is different
    QSet<QString> places; // the old and the new places of all files
    for (const FileMove &m : moves) {
        contents.insert(m.comicId, readAll(m.from));
        places.insert(m.from.mid(root.size()));
        places.insert(m.to.mid(root.size()));
    }
    const QString movesFile = dir.path() + "/moves.txt";
    QVERIFY(writeMovesFile(movesFile, moves));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { "--child", root, movesFile, base, organize ? "1" : "0" });
    QVERIFY(child.waitForStarted());
    int lines = 0;
    bool ended = false;
    while (lines < killAfter && !ended) {
        while (!child.canReadLine() && child.state() == QProcess::Running)
            child.waitForReadyRead(1000);
        if (!child.canReadLine()) {
            ended = true;
            break;
        }
        const QByteArray line = child.readLine();
        if (line.startsWith("moved"))
            ++lines;
        else if (line.startsWith("finished"))
            ended = true;
        else if (line.startsWith("updating") && killAfter > count)
            break;
    }
    child.kill();
    QVERIFY(child.waitForFinished(60000));

    // Nothing lost, nothing doubled, no file under a name that is neither an old nor a new place.
    const QStringList filesAfter = filesOnDisk(root);
    QCOMPARE(filesAfter.size(), filesBefore.size());
    for (const QString &file : filesAfter)
        QVERIFY2(places.contains(file), qPrintable(file));
    // Each file is at its old place or at its new one; of a cycle of more than two files, one
    // may stand at another place of its cycle, as between two swaps.
    QHash<QString, int> elsewhere;
    for (const FileMove &m : moves) {
        const QByteArray &content = contents.value(m.comicId);
        if (readAll(m.from) == content || readAll(m.to) == content)
            continue;
        const QString cycle = longCycleOf(m.from);
        QVERIFY2(!cycle.isEmpty(), qPrintable(m.from + " is at neither place"));
        QVERIFY2(++elsewhere[cycle] == 1, qPrintable(cycle + " has two files out of place"));
    }
    QCOMPARE(sql(root, "PRAGMA quick_check"), QString("ok"));

    const QStringList journals = QDir(journalFolderPath(root)).entryList({ "*.jsonl" }, QDir::Files, QDir::Name);
    if (journals.isEmpty()) {
        // Killed before the journal existed: nothing may have moved.
        QCOMPARE(filesAfter, filesBefore);
        return;
    }
    QCOMPARE(journals.size(), 1);
    const QString journal = journalFolderPath(root) + "/" + journals.first();

    // Every comic row names a file that holds that comic.
    auto rowsHoldTheirComics = [&]() {
        const QStringList rows = sql(root, "SELECT id || '|' || path FROM comic").split('\n', Qt::SkipEmptyParts);
        if (rows.size() != count)
            return false;
        for (const QString &row : rows)
            if (readAll(root + row.section('|', 1)) != contents.value(row.section('|', 0, 0).toULongLong()))
                return false;
        return true;
    };
    // The restart: the library is opened again.
    const InterruptedRun run = findInterruptedRun(root);
    QList<FileFailure> failures;
    QString error;
    QString why;
    if (!run.isValid()) {
        // Nothing to settle: nothing moved yet, or the database followed before the kill.
        QVERIFY2(filesMatchDatabase(root, &why), qPrintable(why));
        QVERIFY(rowsHoldTheirComics());
        return;
    }
    qInfo() << "the restart found the run with" << run.comicCount << "comics";
    QCOMPARE(run.journalPath, journal);
    QVERIFY(run.comicCount >= 1 && run.comicCount <= count);
    // No update runs over the cut-off run: it would drop the moved comics and add them again.
    {
        const QStringList files = filesOnDisk(root, false);
        const QString rows = sql(root, "SELECT id, path, parentId FROM comic ORDER BY id");
        const UpdateResult update = updateWithTheServer(root);
        QCOMPARE(update.exitCode, 1);
        QVERIFY2(update.out.contains("stopped before the library was updated; open the library in ZimbrelLibrary to "
                                     "finish or undo it"),
                 qPrintable(update.out));
        QCOMPARE(sql(root, "SELECT id, path, parentId FROM comic ORDER BY id"), rows);
        QCOMPARE(filesOnDisk(root, false), files);
        QCOMPARE(findInterruptedRun(root).journalPath, journal);
    }
    if (finish) {
        QVERIFY2(finishInterruptedRun(root, journal, &failures, &error), qPrintable(error));
        QVERIFY(failures.isEmpty());
        QVERIFY2(filesMatchDatabase(root, &why), qPrintable(why));
        QVERIFY(rowsHoldTheirComics());
        for (const QString &file : filesOnDisk(root))
            QVERIFY2(places.contains(file), qPrintable(file));
        QCOMPARE(filesOnDisk(root).size(), filesBefore.size());
        QCOMPARE(sql(root, "PRAGMA quick_check"), QString("ok"));
        QVERIFY(!findInterruptedRun(root).isValid());
        // Once finished, an update finds every comic where its row says and keeps the ids.
        const QString rows = sql(root, "SELECT id, path, parentId FROM comic ORDER BY id");
        const UpdateResult update = updateWithTheServer(root);
        QVERIFY2(update.exitCode == 0, qPrintable(update.out));
        QCOMPARE(sql(root, "SELECT id, path, parentId FROM comic ORDER BY id"), rows);
        // A finished run can still be undone afterwards.
    }
    QVERIFY2(undoLastRun(root, journal, &failures, &error, {}, {}), qPrintable(error));
    QVERIFY(failures.isEmpty());
    QCOMPARE(filesOnDisk(root), filesBefore);
    for (const FileMove &m : moves)
        QVERIFY2(readAll(m.from) == contents.value(m.comicId), qPrintable(m.from));
    QCOMPARE(sql(root, "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
    QVERIFY2(filesMatchDatabase(root, &why), qPrintable(why));
    QVERIFY(!QFileInfo::exists(root + "/in/P"));
    QVERIFY(!findInterruptedRun(root).isValid());
}

void tst_OrganizeCrash::killedDuringACopy_data()
{
    QTest::addColumn<bool>("finish");
    QTest::addRow("finish") << true;
    QTest::addRow("undo") << false;
}

void tst_OrganizeCrash::killedDuringACopy()
{
    // A move to another file system killed while its copy stands under a temporary name beside
    // the target: the partial copy is known to the journal, and both choices remove it.
    QFETCH(bool, finish);
    QTemporaryDir dir;
    const QString root = dir.path() + "/lib";
    QVERIFY(copyLibrary(templateRoot("organize"), root));
    const QString farTemplate = TestSupport::otherFileSystemFolderTemplate(dir.path());
    if (farTemplate.isEmpty())
        QSKIP("no second file system to copy to");
    QTemporaryDir far(farTemplate);
    QVERIFY(far.isValid());
    QVERIFY(QFile::link(far.path(), root + "/Far"));
    const auto ids = TestSupport::comicIds(libraryDatabaseFilePath(root));
    const QString from = root + "/in/old 1/c1.cbz";
    const QByteArray content = readAll(from);
    const QString movesFile = dir.path() + "/moves.txt";
    QVERIFY(writeMovesFile(movesFile, { { ids.value("/in/old 1/c1.cbz"), from, root + "/Far/c1.cbz" } }));
    const QString rowsBefore = sql(root, "SELECT id, path, parentId FROM comic ORDER BY id");

    QVERIFY(killedInTheFirstCopy(root, movesFile));
    QCOMPARE(QDir(far.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ "c1.cbz.zimbrel-organize" }));

    const InterruptedRun run = findInterruptedRun(root);
    QVERIFY(run.isValid());
    QList<FileFailure> failures;
    QString error;
    QVERIFY2(settle(root, run.journalPath, finish, &failures, &error), qPrintable(error));
    QVERIFY(failures.isEmpty());
    QVERIFY(QDir(far.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(readAll(from), content);
    QCOMPARE(sql(root, "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
    QString why;
    QVERIFY2(filesMatchDatabase(root, &why), qPrintable(why));
    QVERIFY(!findInterruptedRun(root).isValid());
}

void tst_OrganizeCrash::killedInACycleThroughATemporaryName_data()
{
    QTest::addColumn<bool>("finish");
    QTest::addRow("finish") << true;
    QTest::addRow("undo") << false;
}

void tst_OrganizeCrash::killedInACycleThroughATemporaryName()
{
    // A cycle of three across two file systems goes through a temporary name; the run is killed
    // in the copy of its second move, with the first file parked and the third in the first's
    // place. Finishing steps the third file back so the parked one can return; undoing puts
    // everything back as well.
    QFETCH(bool, finish);
    QTemporaryDir dir;
    const QString root = dir.path() + "/lib";
    const QString farTemplate = TestSupport::otherFileSystemFolderTemplate(dir.path());
    if (farTemplate.isEmpty())
        QSKIP("no second file system to copy to");
    QTemporaryDir far(farTemplate);
    QVERIFY(far.isValid());
    QVERIFY(makeLibrary(root, { { "/Near/A.cbz", {} }, { "/Near/C.cbz", {} }, { "/Far/B.cbz", {} } }));
    QVERIFY(QFile::rename(root + "/Far/B.cbz", far.path() + "/B.cbz"));
    QVERIFY(QDir().rmdir(root + "/Far"));
    QVERIFY(QFile::link(far.path(), root + "/Far"));
    const auto ids = TestSupport::comicIds(libraryDatabaseFilePath(root));
    QHash<QString, QByteArray> before;
    for (const QString &path : QStringList { "/Near/A.cbz", "/Near/C.cbz", "/Far/B.cbz" })
        before.insert(path, readAll(root + path));
    const QString rowsBefore = sql(root, "SELECT id, path, parentId FROM comic ORDER BY id");
    QList<FileMove> cycle;
    for (const auto &[from, to] : { std::pair { "/Near/A.cbz", "/Far/B.cbz" }, std::pair { "/Far/B.cbz", "/Near/C.cbz" },
             std::pair { "/Near/C.cbz", "/Near/A.cbz" } })
        cycle.append({ ids.value(from), root + from, root + to });
    const QString movesFile = dir.path() + "/moves.txt";
    QVERIFY(writeMovesFile(movesFile, cycle));

    QVERIFY(killedInTheFirstCopy(root, movesFile));
    QVERIFY(QFile::exists(root + "/Near/A.cbz.zimbrel-organize"));
    QCOMPARE(readAll(root + "/Near/A.cbz"), before.value("/Near/C.cbz"));

    const InterruptedRun run = findInterruptedRun(root);
    QVERIFY(run.isValid());
    QCOMPARE(run.comicCount, 3);
    QList<FileFailure> failures;
    QString error;
    QVERIFY2(settle(root, run.journalPath, finish, &failures, &error), qPrintable(error));
    QVERIFY(failures.isEmpty());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(readAll(root + it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(QDir(root + "/Near").entryList(QDir::Files | QDir::Hidden), QStringList({ "A.cbz", "C.cbz" }));
    QCOMPARE(QDir(far.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ "B.cbz" }));
    QCOMPARE(sql(root, "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
    QString why;
    QVERIFY2(filesMatchDatabase(root, &why), qPrintable(why));
    QVERIFY(!findInterruptedRun(root).isValid());
}

int main(int argc, char *argv[])
{
    LibraryFixtures::IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    if (argc == 6 && (qstrcmp(argv[1], "--child") == 0 || qstrcmp(argv[1], "--child-copy-kill") == 0))
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
            qstrcmp(argv[5], "1") == 0, qstrcmp(argv[1], "--child-copy-kill") == 0);
    tst_OrganizeCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_organizecrash.moc"
