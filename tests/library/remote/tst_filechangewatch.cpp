// The settings file's watch: each way a file changes is counted, and a watch that loses its
// folder says so, so that its readers look at the file themselves again.
#include "filechangewatch.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

class TestFileChangeWatch : public QObject
{
    Q_OBJECT

private slots:
    void changesAreCounted_data();
    void changesAreCounted();
    void missingFolderIsNotWatched();
    void removedFolderEndsTheWatch();
};

namespace {

// The file closes and its buffer is flushed when the function returns, so a caller that gets true
// can start a watch or look for a change at once. Truncating rewrites the same file; no new one
// takes its place, which is what sets this apart from the rename case.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

void TestFileChangeWatch::changesAreCounted_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("written in place") << QStringLiteral("in place");
    QTest::addRow("replaced by a rename") << QStringLiteral("rename");
    QTest::addRow("removed") << QStringLiteral("remove");
    QTest::addRow("created") << QStringLiteral("create");
}

void TestFileChangeWatch::changesAreCounted()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // In the "create" row the file does not exist yet, so the watch must start from the folder
    // alone.
    if (how != QLatin1String("create"))
        QVERIFY(writeFile(path, "[a]\nb=1\n"));

    FileChangeWatch watch(path);
    QVERIFY(watch.isWatching());
    QCOMPARE(watch.filePath(), path);
    // Read after the first contents are written, so only the change below can raise the count.
    const quint64 before = watch.changes();

    if (how == QLatin1String("in place") || how == QLatin1String("create")) {
        QVERIFY(writeFile(path, "[a]\nb=2\n"));
    } else if (how == QLatin1String("rename")) {
        // QSaveFile writes to a temporary file and puts it in the path's place on commit. A failed
        // write makes commit() return false, so the write itself needs no check.
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[a]\nb=3\n");
        QVERIFY(file.commit());
    } else {
        QVERIFY(QFile::remove(path));
    }
    // Notices arrive through the event loop, which QTRY_VERIFY runs while it waits. One change may
    // bring several notices, hence "more than before" and not "one more".
    QTRY_VERIFY(watch.changes() > before);
    // This holds for the removed file too, as its folder is still there.
    QVERIFY(watch.isWatching());
}

void TestFileChangeWatch::missingFolderIsNotWatched()
{
    QTemporaryDir dir;
    FileChangeWatch watch(dir.filePath(QStringLiteral("absent/settings.ini")));
    QVERIFY(!watch.isWatching());
}

void TestFileChangeWatch::removedFolderEndsTheWatch()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/settings.ini");
    QVERIFY(writeFile(path, "x"));
    FileChangeWatch watch(path);
    QVERIFY(watch.isWatching());
    const quint64 before = watch.changes();
    QVERIFY(QDir(folder).removeRecursively());
    QTRY_VERIFY(!watch.isWatching());
    // Losing the folder must also count as a change, or a reader that only compares counts would
    // keep its old contents.
    QVERIFY(watch.changes() > before);
}

QTEST_GUILESS_MAIN(TestFileChangeWatch)
#include "tst_filechangewatch.moc"
