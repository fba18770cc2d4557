/*
 * Keeps reading marks for many comics in one binary file and works on the marks of one comic in
 * memory. BookmarkStore reads the whole file into a map and writes the whole map back; Bookmarks
 * owns such a store, filled in its constructor. loadForComic() picks the record and sets the key,
 * the setters then change memory only, and save() turns the current marks into a record and writes
 * the file.
 */
#include "bookmarks.h"

#include "qslog.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <exception>

namespace {
// Fixed, so files stay readable whichever Qt version the program runs on.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;
}

QString BookmarkStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/bookmarks.zimb");
}

BookmarkStore::BookmarkStore(const QString &filePath) : m_filePath(filePath) { }

// Reads the fields in the order save() writes them: the record count, then key, last page, page
// count, pages and time for each record. The two methods must change together.
void BookmarkStore::load()
{
    m_records.clear();
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    try {
        QDataStream in(&file);
        in.setVersion(streamVersion);
        // Bounds the counts read below before they drive a loop. In a file of 1000 bytes a record
        // count of 100 is refused, as 100 * 16 = 1600.
        const qint64 available = file.size();
        quint32 count = 0;
        in >> count;
        // Every record takes more than 16 bytes: a larger count means a damaged file.
        if (in.status() != QDataStream::Ok || qint64(count) * 16 > available) {
            m_records.clear();
            return;
        }
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            BookmarkRecord record;
            quint32 pages = 0;
            in >> key >> record.lastPage >> pages;
            // A page takes 4 bytes, so 251 pages cannot fit in 1000 bytes. A smaller wrong count
            // passes here and is caught by the status check after the time is read.
            if (in.status() != QDataStream::Ok || qint64(pages) * 4 > available) {
                m_records.clear();
                return;
            }
            for (quint32 p = 0; p < pages; ++p) {
                qint32 page = 0;
                in >> page;
                record.bookmarks.append(page);
            }
            in >> record.added;
            if (in.status() != QDataStream::Ok) {
                m_records.clear();
                return;
            }
            m_records.insert(key, record);
        }
    } catch (const std::exception &) {
        // Only an exception deletes the file; the damage checks above empty the map and leave the
        // file in place.
        m_records.clear();
        file.close();
        file.remove();
    }
}

BookmarkRecord BookmarkStore::value(const QString &key) const
{
    // An unknown key gives a default record: last page 0, no bookmarks and a null time.
    return m_records.value(key);
}

void BookmarkStore::insert(const QString &key, const BookmarkRecord &record)
{
    m_records.insert(key, record);
}

void BookmarkStore::remove(const QString &key)
{
    m_records.remove(key);
}

bool BookmarkStore::save()
{
    // One record goes per save, enough when a single insert took the store from 400 to 401.
    if (m_records.size() > maxRecords) {
        // The earliest save goes; a null time is earlier than any, ties go by key order.
        auto oldest = m_records.begin();
        for (auto it = m_records.begin(); it != m_records.end(); ++it) {
            const QDateTime &candidate = it.value().added;
            const QDateTime &current = oldest.value().added;
            if (current.isNull())
                break;
            if (candidate.isNull() || candidate < current)
                oldest = it;
        }
        m_records.erase(oldest);
    }

    // QSaveFile does not create missing folders, so this has to come before the open.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // Writes to a temporary file that replaces the real one only on commit(), so a failed save
    // leaves the earlier file as it was.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        QLOG_WARN().noquote() << "Unable to write the bookmarks file" << m_filePath << file.errorString();
        return false;
    }
    QDataStream out(&file);
    out.setVersion(streamVersion);
    out << quint32(m_records.size());
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        const BookmarkRecord &record = it.value();
        out << it.key() << record.lastPage << quint32(record.bookmarks.size());
        for (qint32 page : record.bookmarks)
            out << page;
        out << record.added;
    }
    if (out.status() != QDataStream::Ok || !file.commit()) {
        QLOG_WARN().noquote() << "Unable to write the bookmarks file" << m_filePath << file.errorString();
        return false;
    }
    return true;
}

Bookmarks::Bookmarks(QObject *parent) : Bookmarks(BookmarkStore::defaultFilePath(), parent) { }

Bookmarks::Bookmarks(const QString &storeFilePath, QObject *parent) : QObject(parent), m_store(storeFilePath)
{
    m_store.load();
}

// "/books/Foo.CBZ" with 1234 bytes gives "foo.cbz1234". The folder is left out, so a moved file
// keeps its marks.
QString Bookmarks::comicKey(const QString &path)
{
    // Cleaned, so that a folder given with a trailing "/" is still keyed by its name.
    const QFileInfo info(QDir::cleanPath(path));
    return info.fileName().toLower() + QString::number(info.size());
}

void Bookmarks::loadForComic(const QString &path)
{
    m_comicKey = comicKey(path);
    m_bookmarkImages.clear();
    m_recentBookmarks.clear();
    m_lastPage = 0;
    m_lastPageImage = QImage();
    const BookmarkRecord record = m_store.value(m_comicKey);
    m_lastPage = record.lastPage;
    for (qint32 page : record.bookmarks) {
        m_recentBookmarks.append(page);
        // The null image marks the page as bookmarked before its thumbnail exists; the picture is
        // set later through setBookmark().
        m_bookmarkImages.insert(page, QImage());
    }
    m_added = record.added;
}

bool Bookmarks::setBookmarks(const QList<int> &pages, int lastPage)
{
    m_lastPage = lastPage;
    for (int page : pages) {
        // -1 stands for an unused bookmark slot.
        if (page == -1)
            continue;
        m_recentBookmarks.append(page);
        m_bookmarkImages.insert(page, QImage());
    }
    return true;
}

// A page already marked only gets a new image and keeps its place. A new page goes to the front
// and the fourth pushes out the last: with 9, 5, 2 held, marking 12 leaves 12, 9, 5.
void Bookmarks::setBookmark(int page, const QImage &image)
{
    if (m_bookmarkImages.contains(page)) {
        m_bookmarkImages.insert(page, image);
        return;
    }
    m_bookmarkImages.insert(page, image);
    m_recentBookmarks.prepend(page);
    if (m_recentBookmarks.size() >= 4) {
        const int dropped = m_recentBookmarks.takeLast();
        m_bookmarkImages.remove(dropped);
    }
}

void Bookmarks::removeBookmark(int page)
{
    m_bookmarkImages.remove(page);
}

bool Bookmarks::isBookmark(int page) const
{
    return m_bookmarkImages.contains(page);
}

void Bookmarks::save()
{
    BookmarkRecord record;
    record.lastPage = m_lastPage;
    // QMap returns its keys sorted, which gives the ascending order the record promises.
    for (int page : m_bookmarkImages.keys())
        record.bookmarks.append(page);
    record.added = QDateTime::currentDateTime();
    m_store.insert(m_comicKey, record);
    if (!m_store.save())
        return; // logged by the store; the marks stay in memory
}
