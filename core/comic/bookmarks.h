#ifndef BOOKMARKS_H
#define BOOKMARKS_H

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// One comic's saved marks in the bookmarks file.
struct BookmarkRecord {
    qint32 lastPage = 0;
    QList<qint32> bookmarks; // ascending
    QDateTime added;         // time of the save
};

// Every saved record, keyed by comic key, read from and written back to the
// bookmarks file as a whole. Keeps at most maxRecords records.
class BookmarkStore
{
public:
    static constexpr int maxRecords = 400;

    // "bookmarks.zimb" in the program's application-local data folder.
    static QString defaultFilePath();

    explicit BookmarkStore(const QString &filePath = defaultFilePath());

    // A missing or damaged file gives an empty store.
    void load();
    BookmarkRecord value(const QString &key) const;
    void insert(const QString &key, const BookmarkRecord &record);
    void remove(const QString &key);
    // Drops the oldest record first when the store is over its limit.
    [[nodiscard]] bool save();

    QString filePath() const { return m_filePath; }
    int size() const { return int(m_records.size()); }
    QList<QString> keys() const { return m_records.keys(); }

private:
    QString m_filePath;
    QMap<QString, BookmarkRecord> m_records;
};

// The reading marks of the comic a document has open: the last page read and up
// to three bookmarked pages, each with a thumbnail. Owned by its comic document
// and used on the document's thread of the moment. Pages are 0-based.
class Bookmarks : public QObject
{
    Q_OBJECT
public:
    explicit Bookmarks(QObject *parent = nullptr);
    // For tests and tools: marks kept in another bookmarks file.
    explicit Bookmarks(const QString &storeFilePath, QObject *parent = nullptr);

    // The file's name in lower case followed by its size in bytes.
    static QString comicKey(const QString &path);

    void loadForComic(const QString &path);
    bool setBookmarks(const QList<int> &pages, int lastPage);
    void setBookmark(int page, const QImage &image);
    void removeBookmark(int page);
    bool isBookmark(int page) const;
    QList<int> getBookmarkPages() const { return m_bookmarkImages.keys(); }
    QImage getBookmarkImage(int page) const { return m_bookmarkImages.value(page); }
    QList<int> recentBookmarks() const { return m_recentBookmarks; }

    int getLastPage() const { return m_lastPage; }
    void setLastPage(int page) { m_lastPage = page; }
    QImage getLastPageImage() const { return m_lastPageImage; }
    void setLastPageImage(const QImage &image) { m_lastPageImage = image; }
    QString key() const { return m_comicKey; }
    QDateTime added() const { return m_added; }

    void save();

private:
    QString m_comicKey;
    QMap<int, QImage> m_bookmarkImages;
    QList<int> m_recentBookmarks;
    int m_lastPage = 0;
    QImage m_lastPageImage;
    BookmarkStore m_store;
    QDateTime m_added;
};

#endif
