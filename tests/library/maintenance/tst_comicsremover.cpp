/*
 * Checks that removed comics and folders land in the desktop trash, using real files below a
 * temporary home. The removers run directly through process() and are judged by their signals and
 * by the files and records left in the trash; PlatformTrash is also called on its own. The trash
 * in use depends on XDG_DATA_HOME, which some tests point at an unusable place, and on the file
 * system that holds the file.
 */
#include "comicsremover.h"
#include "foldersremover.h"
#include "platformtrash.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Set in initMain() before any test runs; the path helpers of the test class rely on it.
QTemporaryDir *home = nullptr;

// Creates missing parent folders, so a path such as Series/Vol 1/a.cbz is enough to build a whole
// tree.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The marker for an unreadable file keeps it apart from an empty one and shows up plainly in a
// failed comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The Path= value of an info file, decoded; empty when the file is not a valid trash record.
QString recordedPath(const QString &infoFile)
{
    const QList<QByteArray> lines = readFile(infoFile).split('\n');
    if (lines.size() < 3 || lines.at(0) != "[Trash Info]" || !lines.at(1).startsWith("Path=")
        || !QRegularExpression("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$").match(QString::fromLatin1(lines.at(2))).hasMatch())
        return {};
    // Skips the five characters of "Path=". Decoding turns b%2050%25.cbr back into "b 50%.cbr".
    return QUrl::fromPercentEncoding(lines.at(1).mid(5));
}

} // namespace

class tst_ComicsRemover : public QObject
{
    Q_OBJECT

public:
    // QTest calls this before it creates the application object, so the environment is in place
    // before any Qt code asks for it.
    static void initMain()
    {
        // Never the real user's trash.
        home = new QTemporaryDir;
        qputenv("HOME", home->path().toUtf8());
        qputenv("XDG_DATA_HOME", (home->path() + "/data").toUtf8());
    }

private slots:
    void init();
    void cleanup();
    void comicsGoToTheTrash();
    void sameNameTwice();
    void unusableTrashDeletesPlainly();
    void linkedFolderLosesOnlyItsLink();
    void missingComicIsAnError();
    void foldersGoToTheTrash();
    void goneFolderCountsAsRemoved();
    void undeletableFolderIsAnError();
    void otherFileSystemUsesItsOwnTrash();

private:
    // Stays at the usual data folder even while a test points XDG_DATA_HOME elsewhere.
    QString trash() const { return home->path() + "/data/Trash"; }
    QString comics(const QString &name) const { return home->path() + "/Comics/" + name; }
    // This and the next field name what cleanup() has to undo; empty means that there is nothing.
    QString m_mount;
    QString m_immutable;
};

void tst_ComicsRemover::init()
{
    QDir(trash()).removeRecursively();
    QDir(home->path() + "/Comics").removeRecursively();
    // Some tests redirect this variable, and the change would otherwise carry over to the next
    // one.
    qputenv("XDG_DATA_HOME", (home->path() + "/data").toUtf8());
}

// QTest calls this after failed and skipped tests as well. A mount or an immutable folder left
// behind would keep the temporary home from being deleted.
void tst_ComicsRemover::cleanup()
{
    if (!m_immutable.isEmpty())
        TestSupport::run("chattr", { "-i", m_immutable });
    m_immutable.clear();
    if (!m_mount.isEmpty())
        TestSupport::run("umount", { m_mount });
    m_mount.clear();
}

void tst_ComicsRemover::comicsGoToTheTrash()
{
    // The blank, the percent sign and the non-ASCII letters need encoding in the trash record.
    const QStringList paths { comics("a.cbz"), comics("b 50%.cbr"), comics("Ünïcode.pdf") };
    for (const QString &path : paths)
        QVERIFY(writeFile(path, path.toUtf8()));
    // Ids and paths belong together by position and are handled from the last to the first, so 7,
    // 11, 5 is reported as 5, 11, 7. The folder id 42 comes back once, after finished.
    ComicsRemover remover({ 7, 11, 5 }, paths, 42);
    QList<qulonglong> ids;
    QStringList order;
    connect(&remover, &ComicsRemover::remove, this, [&](qulonglong id) { ids << id; order << "remove"; });
    connect(&remover, &ComicsRemover::finished, this, [&] { order << "finished"; });
    connect(&remover, &ComicsRemover::removedItemsFromFolder, this, [&](qulonglong id) { order << QString::number(id); });
    QSignalSpy errors(&remover, &ComicsRemover::removeError);
    remover.process();

    QCOMPARE(ids, QList<qulonglong>({ 5, 11, 7 }));
    QCOMPARE(order, QStringList({ "remove", "remove", "remove", "finished", "42" }));
    QCOMPARE(errors.size(), 0);
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        QVERIFY(!QFile::exists(path));
        QCOMPARE(readFile(trash() + "/files/" + name), path.toUtf8());
        QCOMPARE(recordedPath(trash() + "/info/" + name + ".trashinfo"), path);
    }
    // The mask keeps only the read bits of group and others, and none may be set: the trash is
    // private to its user.
    QCOMPARE(QFileInfo(trash()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

// The second file gets a number before its extension, and its record takes the same new name, so
// the pair still belongs together and the first file is not overwritten.
void tst_ComicsRemover::sameNameTwice()
{
    QVERIFY(writeFile(comics("One/issue.cbz"), "first"));
    QVERIFY(writeFile(comics("Two/issue.cbz"), "second"));
    QVERIFY(PlatformTrash::moveToTrash(comics("One/issue.cbz")));
    QVERIFY(PlatformTrash::moveToTrash(comics("Two/issue.cbz")));

    QCOMPARE(readFile(trash() + "/files/issue.cbz"), QByteArray("first"));
    QCOMPARE(readFile(trash() + "/files/issue (2).cbz"), QByteArray("second"));
    QCOMPARE(recordedPath(trash() + "/info/issue (2).cbz.trashinfo"), comics("Two/issue.cbz"));
    // The blank sorts before the dot, which puts "issue (2)" first. Hidden files are listed too,
    // so a stray one would be noticed.
    QCOMPARE(QDir(trash() + "/info").entryList(QDir::Files | QDir::Hidden),
             QStringList({ "issue (2).cbz.trashinfo", "issue.cbz.trashinfo" }));
}

void tst_ComicsRemover::unusableTrashDeletesPlainly()
{
    // The data folder is a file: no trash can be made there.
    QVERIFY(writeFile(home->path() + "/blocked", "not a folder"));
    // No folder can be created below a regular file, whatever rights the user has, so this also
    // works for root.
    qputenv("XDG_DATA_HOME", (home->path() + "/blocked/data").toUtf8());
    QVERIFY(writeFile(comics("a.cbz"), "a"));
    QVERIFY(writeFile(comics("Folder/inside.cbz"), "b"));
    ComicsRemover comicRemover({ 1 }, { comics("a.cbz") }, 1);
    QSignalSpy removed(&comicRemover, &ComicsRemover::remove);
    // Without a trash the comic is deleted for good and reported with the same signal as one that
    // was moved.
    comicRemover.process();
    QCOMPARE(removed.size(), 1);
    QVERIFY(!QFile::exists(comics("a.cbz")));

    FoldersRemover folderRemover({ 2 }, { comics("Folder") });
    QSignalSpy folderRemoved(&folderRemover, &FoldersRemover::remove);
    folderRemover.process();
    QCOMPARE(folderRemoved.size(), 1);
    QVERIFY(!QFile::exists(comics("Folder")));
    QVERIFY(!QFile::exists(home->path() + "/blocked/data"));
}

// With the trash blocked, the remover has to delete by itself. It must take away the link and not
// follow it, or the files behind it would be lost.
void tst_ComicsRemover::linkedFolderLosesOnlyItsLink()
{
    QVERIFY(writeFile(home->path() + "/blocked", "not a folder"));
    qputenv("XDG_DATA_HOME", (home->path() + "/blocked/data").toUtf8());
    const QString elsewhere = home->path() + "/Elsewhere/Series";
    QDir(home->path() + "/Elsewhere").removeRecursively();
    QVERIFY(writeFile(elsewhere + "/a.cbz", "a"));
    QVERIFY(writeFile(elsewhere + "/Vol 2/b.cbz", "b"));
    // The empty name gives the Comics folder itself, which init() deleted and which must exist
    // before a link can be put into it.
    QVERIFY(QDir().mkpath(comics("")));
    QVERIFY(QFile::link(elsewhere, comics("Linked")));
    FoldersRemover remover({ 2 }, { comics("Linked") });
    QSignalSpy removed(&remover, &FoldersRemover::remove);
    remover.process();
    QCOMPARE(removed.size(), 1);
    QVERIFY(!QFileInfo(comics("Linked")).isSymLink());
    QCOMPARE(readFile(elsewhere + "/a.cbz"), QByteArray("a"));
    QCOMPARE(readFile(elsewhere + "/Vol 2/b.cbz"), QByteArray("b"));
}

// One failure must not end the run. Work goes from the last entry to the first, so the error for
// gone.cbz comes before there.cbz is removed.
void tst_ComicsRemover::missingComicIsAnError()
{
    QVERIFY(writeFile(comics("there.cbz"), "x"));
    ComicsRemover remover({ 21, 22 }, { comics("there.cbz"), comics("gone.cbz") }, 3);
    QSignalSpy removed(&remover, &ComicsRemover::remove);
    QSignalSpy errors(&remover, &ComicsRemover::removeError);
    QSignalSpy finished(&remover, &ComicsRemover::finished);
    remover.process();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).toULongLong(), 21u);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!QFile::exists(trash() + "/info/gone.cbz.trashinfo"));
}

void tst_ComicsRemover::foldersGoToTheTrash()
{
    QVERIFY(writeFile(comics("Series/Vol 1/a.cbz"), "a"));
    QVERIFY(writeFile(comics("Other/b.cbz"), "b"));
    FoldersRemover remover({ 4, 9 }, { comics("Series"), comics("Other") });
    QList<qulonglong> ids;
    connect(&remover, &FoldersRemover::remove, this, [&](qulonglong id) { ids << id; });
    QSignalSpy finished(&remover, &FoldersRemover::finished);
    remover.process();

    // Folders are handled from the last to the first as well.
    QCOMPARE(ids, QList<qulonglong>({ 9, 4 }));
    QCOMPARE(finished.size(), 1);
    // The folder moves as a whole, with its tree unchanged and one record for its top.
    QCOMPARE(readFile(trash() + "/files/Series/Vol 1/a.cbz"), QByteArray("a"));
    QCOMPARE(recordedPath(trash() + "/info/Series.trashinfo"), comics("Series"));
    QVERIFY(!QFile::exists(comics("Series")));
}

// Unlike a missing comic, a folder that no longer exists is reported as removed and not as an
// error.
void tst_ComicsRemover::goneFolderCountsAsRemoved()
{
    FoldersRemover remover({ 3 }, { comics("Gone") });
    QSignalSpy removed(&remover, &FoldersRemover::remove);
    QSignalSpy errors(&remover, &FoldersRemover::removeError);
    remover.process();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(errors.size(), 0);
}

// The immutable flag on the parent forbids renaming or deleting its entries, even for root, so
// Kept can be neither moved to the trash nor deleted.
void tst_ComicsRemover::undeletableFolderIsAnError()
{
    QVERIFY(writeFile(comics("Locked/Kept/a.cbz"), "a"));
    // Noted before chattr runs, so that cleanup() lifts the flag however the test ends; it is
    // cleared again if the flag could not be set.
    m_immutable = comics("Locked");
    if (TestSupport::run("chattr", { "+i", m_immutable }) != 0) {
        m_immutable.clear();
        QSKIP("chattr is not permitted here");
    }
    FoldersRemover remover({ 3 }, { comics("Locked/Kept") });
    QSignalSpy removed(&remover, &FoldersRemover::remove);
    QSignalSpy errors(&remover, &FoldersRemover::removeError);
    remover.process();
    QCOMPARE(removed.size(), 0);
    QCOMPARE(errors.size(), 1);
    QVERIFY(QFileInfo(comics("Locked/Kept")).isDir());
    // The refused move leaves no record behind.
    QCOMPARE(QDir(trash() + "/info").entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A plain rename cannot cross file systems, so a file on another mount goes to a trash at the top
// of that mount, named with the user's id.
void tst_ComicsRemover::otherFileSystemUsesItsOwnTrash()
{
    m_mount = home->path() + "/Disk";
    QVERIFY(QDir().mkpath(m_mount));
    if (TestSupport::run("mount", { "-t", "tmpfs", "-o", "size=4m", "tmpfs", m_mount }) != 0) {
        m_mount.clear();
        QSKIP("cannot mount a file system here");
    }
    QVERIFY(writeFile(m_mount + "/Comics/x.cbz", "x"));
    QString error;
    QVERIFY2(PlatformTrash::moveToTrash(m_mount + "/Comics/x.cbz", &error), qPrintable(error));
    const QString diskTrash = m_mount + "/.Trash-" + QString::number(::getuid());
    QCOMPARE(readFile(diskTrash + "/files/x.cbz"), QByteArray("x"));
    // Here the record is relative to the top of the mount, while the home trash stores the full
    // path.
    QCOMPARE(recordedPath(diskTrash + "/info/x.cbz.trashinfo"), QString("Comics/x.cbz"));
    QVERIFY(!QFile::exists(trash() + "/files/x.cbz"));
}

QTEST_GUILESS_MAIN(tst_ComicsRemover)
#include "tst_comicsremover.moc"
