#include "journalwriter.h"
#include "moveworker.h"
#include "organizefixtures.h"
#include "organizelibraryupdate.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <cstdio>

using namespace OrganizeFiles;
using namespace OrganizeFixtures;

// A run killed with SIGKILL at random points: every file is at its old or its new place, and
// the undo from the journal puts back the rest, with the database matching the files.
// The child is this program started with "--child <library> <moves file>": it runs the move
// worker with the database update and prints a line per progress signal.

namespace {

int runChild(const QString &root, const QString &movesFile)
{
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
    worker.basePath = root + QStringLiteral("/in");
    worker.moves = moves;
    worker.pruneEmptiedFolders = true;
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

}

class tst_OrganizeCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRunIsUndone_data();
    void killedRunIsUndone();

private:
    QTemporaryDir m_template;
    QString templateRoot() const { return m_template.path() + "/lib"; }
};

constexpr int kComics = 30;

void tst_OrganizeCrash::initTestCase()
{
    // Scanned once; every case runs on a copy.
    QList<QPair<QString, Metadata>> comics;
    for (int i = 1; i <= kComics; ++i)
        comics.append({ QString("/in/old %1/c%2.cbz").arg(i % 4).arg(i), { QString("S%1").arg(i % 5), QString::number(i), "", "P" } });
    QVERIFY(makeLibrary(templateRoot(), comics));
}

void tst_OrganizeCrash::killedRunIsUndone_data()
{
    QTest::addColumn<int>("killAfter"); // progress lines read before the kill; -1 a random count
    QTest::addRow("before the first move") << 0;
    QTest::addRow("random point 1") << -1;
    QTest::addRow("random point 2") << -1;
    QTest::addRow("random point 3") << -1;
    QTest::addRow("while the library is updated") << 1000;
}

void tst_OrganizeCrash::killedRunIsUndone()
{
    QFETCH(int, killAfter);
    constexpr int count = kComics;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    if (killAfter < 0)
        killAfter = 1 + int(random.bounded(count - 1));
    qInfo() << "seed" << seed << "kill after" << killAfter << "progress lines";

    QTemporaryDir dir;
    const QString root = dir.path() + "/lib";
    QVERIFY(copyLibrary(templateRoot(), root));
    const QStringList filesBefore = filesOnDisk(root);
    const QString rowsBefore = sql(root, "SELECT id, path, parentId FROM comic ORDER BY id");
    const QList<FileMove> moves = planMoves(root, root + "/in", OrganizeIntoFolders, "{publisher}/{series}/{number:000}");
    QCOMPARE(moves.size(), count);
    QFile list(dir.path() + "/moves.txt");
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Text));
    for (const FileMove &m : moves)
        list.write(QString("%1|%2|%3\n").arg(m.comicId).arg(m.from, m.to).toUtf8());
    list.close();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { "--child", root, list.fileName() });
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

    // Each file is at its old place or at its new one, never both, never neither.
    for (const FileMove &m : moves)
        QVERIFY2(QFile::exists(m.from) != QFile::exists(m.to), qPrintable(m.from));
    QCOMPARE(sql(root, "PRAGMA quick_check"), QString("ok"));

    const QStringList journals = QDir(journalFolderPath(root)).entryList({ "*.jsonl" }, QDir::Files, QDir::Name);
    if (journals.isEmpty()) {
        // Killed before the journal existed: nothing may have moved.
        QCOMPARE(filesOnDisk(root), filesBefore);
        return;
    }
    QCOMPARE(journals.size(), 1);
    QList<FileFailure> failures;
    QString error;
    QVERIFY2(undoLastRun(root, journalFolderPath(root) + "/" + journals.first(), &failures, &error, {}, {}), qPrintable(error));
    QVERIFY(failures.isEmpty());
    QCOMPARE(filesOnDisk(root), filesBefore);
    QCOMPARE(sql(root, "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
    QString why;
    QVERIFY2(filesMatchDatabase(root, &why), qPrintable(why));
    QVERIFY(!QFileInfo::exists(root + "/in/P"));
}

int main(int argc, char *argv[])
{
    LibraryFixtures::IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    tst_OrganizeCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_organizecrash.moc"
