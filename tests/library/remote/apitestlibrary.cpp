/*
 * Sets up a temporary comic library with known contents and a running server for the API tests.
 * The constructor only describes the archives; building writes them to disk, scans the folder and
 * registers the library, and has to come before the lookups by path, which ask the library's
 * database through SQL. Starting the server publishes it in the global httpServer pointer, and
 * stopping it takes that back. Page contents for comparison are read with the unzip tool and not
 * through the library's own code.
 */
#include "apitestlibrary.h"

#include "librarycreator.h"
#include "libraryfixtures.h"
#include "libraryscan.h"
#include "naturalorder.h"
#include "testsupport.h"
#include "zimbrelhttpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace {

using ComicFixtures::Entry;
using ComicFixtures::Packer;

// The seed keeps pictures apart: seed 2 with three pages uses images 200 to 202, so no two comics
// share a page while a comic has at most 100.
QList<Entry> pages(int count, int seed)
{
    QList<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.append({ QStringLiteral("page_%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')),
                         ComicFixtures::pageImage(seed * 100 + i) });
    return entries;
}

} // namespace

ApiTestLibrary::ApiTestLibrary()
    : m_dir(std::make_unique<QTemporaryDir>())
{
    m_root = m_dir->path() + QStringLiteral("/Comics");
    // Reading order is not archive order: the pages are stored in reverse.
    QList<Entry> reversed = pages(4, 1);
    std::reverse(reversed.begin(), reversed.end());
    // Names are picked to test sorting: "issue 10" must follow "issue 2", and "Vol 2", "vol 9" and
    // the folder "Vol 10" mix case and kind. The hand-written entries use image numbers from 900
    // up, beyond those pages() gives for seeds 1 to 8.
    m_comics = {
        { QStringLiteral("/Series/issue 1.cbz"), reversed, Packer::ZipStored },
        { QStringLiteral("/Series/issue 2.cbz"), pages(3, 2), Packer::ZipDeflated },
        { QStringLiteral("/Series/issue 10.cbz"), pages(2, 3), Packer::ZipStored },
        { QStringLiteral("/Order/Vol 2.cbz"), pages(1, 4), Packer::ZipStored },
        { QStringLiteral("/Order/vol 9.cbz"), pages(1, 5), Packer::ZipStored },
        { QStringLiteral("/Order/Vol 10/inner.cbz"), pages(2, 6), Packer::ZipStored },
        { QStringLiteral("/Nested/Sub/a.cbz"), pages(1, 7), Packer::ZipStored },
        { QStringLiteral("/Nested/Sub/b.cbz"), pages(1, 8), Packer::ZipStored },
        { QStringLiteral("/Big/big.cbz"),
          { { QStringLiteral("a.jpg"), ComicFixtures::pageImage(900) },
            { QStringLiteral("b.png"), ComicFixtures::noisePage(QSize(300, 300), 7, "PNG") },
            { QStringLiteral("c.jpg"), ComicFixtures::pageImage(901) } },
          Packer::ZipStored },
        { QStringLiteral("/Png/pictures.cbz"),
          { { QStringLiteral("1.png"), ComicFixtures::pageImage(950, "PNG") },
            { QStringLiteral("2.png"), ComicFixtures::pageImage(951, "PNG") } },
          Packer::ZipDeflated },
    };
}

ApiTestLibrary::~ApiTestLibrary()
{
    // Runs before the members are destroyed, so the server is gone before the temporary folder is
    // deleted.
    stopServer();
}

bool ApiTestLibrary::scan(const QString &root, QString *error)
{
    return LibraryScan::scan(root, error);
}

bool ApiTestLibrary::build(QString *error)
{
    for (const ComicFile &comic : std::as_const(m_comics)) {
        // Relative paths begin with a slash, so they can be appended to the root directly.
        const QString file = m_root + comic.relativePath;
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!ComicFixtures::makeArchive(file, comic.packer, comic.entries, error))
            return false;
    }
    if (!scan(m_root, error))
        return false;
    // Registering comes after the scan, and a negative id counts as failure.
    m_libraryId = LibraryFixtures::registerLibrary(name(), m_root);
    return m_libraryId >= 0;
}

// The new library sits beside the first in the same temporary folder and goes away with it. Its id
// is only returned, -1 on failure; m_libraryId and the lookups by path stay with the first
// library.
int ApiTestLibrary::addLibrary(const QString &name, const QList<ComicFile> &comics, QString *error)
{
    const QString root = m_dir->path() + QLatin1Char('/') + name;
    for (const ComicFile &comic : comics) {
        const QString file = root + comic.relativePath;
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!ComicFixtures::makeArchive(file, comic.packer, comic.entries, error))
            return -1;
    }
    if (!scan(root, error))
        return -1;
    return LibraryFixtures::registerLibrary(name, root);
}

bool ApiTestLibrary::startServer(QString *error)
{
    {
        // Port 0: the system picks a free port for the listener.
        QSettings settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("listener/port"), 0);
        settings.setValue(QStringLiteral("listener/host"), QStringLiteral("127.0.0.1"));
        // The values must be in the file before the server is created, and the block ends the
        // QSettings object's life by then.
        settings.sync();
    }
    m_server = std::make_unique<ZimbrelHttpServer>();
    // The global pointer owns nothing; m_server does, so stopServer() has to clear it.
    httpServer = m_server.get();
    m_server->start(0);
    // The port the system chose is known only after the start. A text that is no number gives 0,
    // which counts as not started.
    m_port = quint16(m_server->getPort().toUInt());
    if (m_port == 0 && error)
        *error = QStringLiteral("server did not start");
    return m_port != 0;
}

// May be called twice or without a start, as the destructor calls it again after a test has done
// so.
void ApiTestLibrary::stopServer()
{
    if (m_server) {
        m_server->stop();
        // The pointer is cleared before the server is deleted, and only if it still points to this
        // one, so another instance's server stays published.
        if (httpServer == m_server.get())
            httpServer = nullptr;
        m_server.reset();
    }
    m_port = 0;
}

QString ApiTestLibrary::databaseFile() const
{
    return libraryDatabaseFilePath(m_root);
}

QString ApiTestLibrary::sql(const QString &statement) const
{
    return LibraryFixtures::sqlite(databaseFile(), statement);
}

// Quotes are doubled for the SQL text, so "it's" becomes "it''s". An answer that is no number
// gives 0.
qulonglong ApiTestLibrary::comicId(const QString &relativePath) const
{
    QString escaped = relativePath;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return sql(QStringLiteral("SELECT id FROM comic WHERE path = '%1';").arg(escaped)).toULongLong();
}

qulonglong ApiTestLibrary::folderId(const QString &relativePath) const
{
    // The root folder is answered with the fixed id 1, without asking the database.
    if (relativePath == QLatin1String("/"))
        return 1;
    QString escaped = relativePath;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return sql(QStringLiteral("SELECT id FROM folder WHERE path = '%1';").arg(escaped)).toULongLong();
}

// The hash is stored with the comic's info row, so the path has to be joined to it through
// comicInfoId.
QString ApiTestLibrary::comicHash(const QString &relativePath) const
{
    QString escaped = relativePath;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return sql(QStringLiteral("SELECT ci.hash FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id "
                              "WHERE c.path = '%1';")
                       .arg(escaped));
}

// Returns the bytes of every page or, if a call of unzip fails, an empty list; a partly read
// archive is never handed back.
QList<QByteArray> ApiTestLibrary::pagesInReadingOrder(const QString &archivePath, QString *error)
{
    QByteArray listing;
    if (TestSupport::run(QStringLiteral("unzip"), { QStringLiteral("-Z1"), archivePath }, {}, &listing) != 0) {
        if (error)
            *error = QStringLiteral("unzip -Z1 failed");
        return {};
    }
    QStringList names;
    for (const QByteArray &line : listing.split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        // Folder entries end in a slash and are no pages.
        if (!name.isEmpty() && !name.endsWith(QLatin1Char('/')))
            names.append(name);
    }
    // Puts the archive's listing into reading order: an archive stored as page_004 to page_001
    // yields page_001 first.
    std::sort(names.begin(), names.end(), naturalLessThan);
    QList<QByteArray> pages;
    for (const QString &name : std::as_const(names)) {
        QByteArray bytes;
        // With -p the file's bytes go to standard output, with no names or messages mixed in, so
        // they can be compared as they are.
        if (TestSupport::run(QStringLiteral("unzip"), { QStringLiteral("-p"), archivePath, name }, {}, &bytes) != 0) {
            if (error)
                *error = QStringLiteral("unzip -p failed for ") + name;
            return {};
        }
        pages.append(bytes);
    }
    return pages;
}
