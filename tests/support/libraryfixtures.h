#ifndef LIBRARYFIXTURES_H
#define LIBRARYFIXTURES_H

// Library databases for tests: a real library.zdb made through the database layer in a folder the
// test owns, a handful of folders and comics, and the sqlite3 command-line tool to check files
// from outside. Header-only so that only tests that link Zimbrel::LibraryDb pay for it.

#include "databasemanagement.h"
#include "dbhelper.h"
#include "testsupport.h"
#include "zimbrellibraries.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace LibraryFixtures {

// A comic hash as the scanner makes it: 40 hex digits of SHA-1 followed by the file size.
inline QString fakeHash(const QString &seed, qint64 size = 1000)
{
    return QString::fromLatin1(QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha1).toHex())
        + QString::number(size);
}

// Runs `sql` through the sqlite3 program on `databaseFile`; returns its standard output, trimmed.
// `ok` (when given) tells whether sqlite3 ran and exited with 0.
inline QString sqlite(const QString &databaseFile, const QString &sql, bool *ok = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), databaseFile, sql });
    const bool finished = process.waitForStarted() && process.waitForFinished(30000);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// What createSample made, by relative path.
struct Library {
    QString path;         // the library root
    QString dataFolder;   // <root>/.zimbrellibrary
    QString databaseFile; // <root>/.zimbrellibrary/library.zdb
    QHash<QString, qulonglong> folders; // "/Marvel" -> folder id
    QHash<QString, qulonglong> comics;  // "/Marvel/Spider-Man/issue 1.cbz" -> comic id
    QHash<QString, QString> hashes;     // comic path -> comic hash
};

// Creates the metadata folder and an empty library database (root folder only) in `libraryPath`.
inline bool createEmpty(const QString &libraryPath, Library *library = nullptr)
{
    if (!QDir().mkpath(libraryDataFolderPath(libraryPath)))
        return false;
    const QString file = libraryDatabaseFilePath(libraryPath);
    bool ok = false;
    {
        QSqlDatabase db = DataBaseManagement::createDatabase(file);
        ok = db.isOpen();
        DataBaseManagement::removeConnection(db);
    }
    if (library) {
        library->path = libraryPath;
        library->dataFolder = libraryDataFolderPath(libraryPath);
        library->databaseFile = file;
        library->folders.insert(QStringLiteral("/"), 1);
    }
    return ok;
}

// Adds a folder row below `parentPath` ("/" for the root); returns its id.
inline qulonglong addFolder(QSqlDatabase &db, Library &library, const QString &parentPath, const QString &name)
{
    Folder folder(name, (parentPath == QLatin1String("/") ? QString() : parentPath) + QLatin1Char('/') + name);
    folder.parentId = library.folders.value(parentPath, 1);
    folder.knownParent = true;
    const qulonglong id = DBHelper::insertFolder(folder, db);
    library.folders.insert(folder.path, id);
    return id;
}

// Adds a comic file row (with a new metadata row) in the folder at `folderPath`; returns its id.
inline qulonglong addComic(QSqlDatabase &db, Library &library, const QString &folderPath, const QString &fileName,
                           int numPages = 20, const QString &hash = QString())
{
    const QString path = (folderPath == QLatin1String("/") ? QString() : folderPath) + QLatin1Char('/') + fileName;
    const QString comicHash = hash.isEmpty() ? fakeHash(path) : hash;
    ComicDB comic = DBHelper::loadComicByHash(fileName, path, comicHash, db);
    comic.parentId = library.folders.value(folderPath, 1);
    if (!comic.info.existOnDb)
        comic.info.numPages = numPages;
    const qulonglong id = DBHelper::insertComic(comic, db, false);
    library.comics.insert(path, id);
    library.hashes.insert(path, comicHash);
    return id;
}

// A small library:
//   /Marvel/Spider-Man/issue 1.cbz, issue 2.cbz, issue 10.cbz
//   /Marvel/X-Men/                 (empty)
//   /DC/batman.cbz
//   /loose.cbz                     (in the root)
inline bool createSample(const QString &libraryPath, Library &library)
{
    if (!createEmpty(libraryPath, &library))
        return false;
    QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
    if (!db.isOpen())
        return false;
    db.transaction();
    addFolder(db, library, QStringLiteral("/"), QStringLiteral("Marvel"));
    addFolder(db, library, QStringLiteral("/Marvel"), QStringLiteral("Spider-Man"));
    addFolder(db, library, QStringLiteral("/Marvel"), QStringLiteral("X-Men"));
    addFolder(db, library, QStringLiteral("/"), QStringLiteral("DC"));
    addComic(db, library, QStringLiteral("/Marvel/Spider-Man"), QStringLiteral("issue 1.cbz"));
    addComic(db, library, QStringLiteral("/Marvel/Spider-Man"), QStringLiteral("issue 2.cbz"));
    addComic(db, library, QStringLiteral("/Marvel/Spider-Man"), QStringLiteral("issue 10.cbz"));
    addComic(db, library, QStringLiteral("/DC"), QStringLiteral("batman.cbz"));
    addComic(db, library, QStringLiteral("/"), QStringLiteral("loose.cbz"));
    const bool ok = db.commit();
    DataBaseManagement::removeConnection(db);
    return ok;
}

// Registers the library in the (test-isolated) settings and returns its registry id.
inline int registerLibrary(const QString &name, const QString &libraryPath)
{
    ZimbrelLibraries libraries;
    libraries.addLibrary(name, libraryPath);
    libraries.save();
    return libraries.getId(name);
}

// Counts Qt warnings about removing a connection that is still in use, on any thread. Install it
// in initTestCase (after the test framework installed its own handler) and check `count` in
// cleanup.
class ConnectionWarningGuard
{
public:
    static void install()
    {
        previous() = qInstallMessageHandler(&ConnectionWarningGuard::handler);
    }
    static int count() { return counter().loadRelaxed(); }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QAtomicInt &counter()
    {
        static QAtomicInt value;
        return value;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(QLatin1String("still in use")) || message.contains(QLatin1String("duplicate connection name")))
            counter().fetchAndAddRelaxed(1);
        if (previous())
            previous()(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message));
    }
};

// Points HOME, the XDG folders and TMPDIR at a private temporary folder before the application
// object exists, so registry and settings never touch the user's files or another test's. The
// folder is in memory: every settings save and library write is synced, and a busy disk must not
// decide how long it takes.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment()
        : m_dir(std::make_unique<QTemporaryDir>(TestSupport::memoryFolderTemplate()))
    {
        const QString root = m_dir->path();
        for (const char *name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR" }) {
            const QString folder = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(name, folder.toLocal8Bit());
        }
    }
    QString path() const { return m_dir->path(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace LibraryFixtures

// A test main with an isolated environment and the library programs' application name.
#define ZIMBREL_LIBRARY_TEST_MAIN(TestObject) ZIMBREL_LIBRARY_TEST_MAIN_WITH(TestObject, QCoreApplication)
// The same for tests with widgets (the includer includes <QApplication>).
#define ZIMBREL_LIBRARY_WIDGET_TEST_MAIN(TestObject) ZIMBREL_LIBRARY_TEST_MAIN_WITH(TestObject, QApplication)
#define ZIMBREL_LIBRARY_TEST_MAIN_WITH(TestObject, Application)                                             \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        LibraryFixtures::IsolatedEnvironment environment;                                                    \
        Application app(argc, argv);                                                                         \
        QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));                             \
        TestObject test;                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

#endif
