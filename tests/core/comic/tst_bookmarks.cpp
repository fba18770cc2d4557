/*
 * Exercises Bookmarks and BookmarkStore against one store file inside a temporary directory. Tests
 * that save read the result back through a second object or a raw stream, so their comparisons
 * cover what reached the disk and not what was still in memory. BookmarkStore is used directly
 * where damaged bytes, raw keys or the record limit matter. The store file is deleted before each
 * run, while comic files created along the way stay in the directory.
 */
#include "comic/bookmarks.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Creates a file of exactly the given size, because the size is part of the comic key. WriteOnly
// truncates a file left by an earlier run. If opening fails the path is still returned, and the
// failure shows up in the caller's comparisons.
QString makeFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'x'));
    return path;
}
}

class tst_Bookmarks : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // The data folder is not created here. The test that writes raw bytes makes it itself; the
    // others leave that to save().
    QString store() const { return m_dir.filePath(QStringLiteral("data/bookmarks.zimb")); }

private slots:
    // Qt Test runs this before each test function and each data row. Removing a store that does
    // not exist merely returns false, which is ignored.
    void init() { QFile::remove(store()); }

    void comicKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("key");
        // The key is the lower-cased file name followed directly by the size in bytes, so a
        // 1234-byte "Issue 01.CBZ" gives "issue 01.cbz1234".
        QTest::addRow("file") << QStringLiteral("Issue 01.CBZ") << qint64(1234) << QStringLiteral("issue 01.cbz1234");
        QTest::addRow("empty file") << QStringLiteral("e.cbr") << qint64(0) << QStringLiteral("e.cbr0");
    }

    void comicKey()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, key);
        QCOMPARE(Bookmarks::comicKey(makeFile(m_dir.filePath(name), size)), key);
    }

    void folderKey_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addRow("plain") << QString();
        QTest::addRow("trailing slash") << QStringLiteral("/");
        // QFileInfo::fileName() is empty for a path ending in "/" and "." for one ending in "/.",
        // so the key can't come from the raw path.
        QTest::addRow("trailing dot") << QStringLiteral("/.");
    }

    // An image folder is keyed by its own name, however the path to it is written.
    void folderKey()
    {
        QFETCH(QString, suffix);
        const QString folder = m_dir.filePath(QStringLiteral("Saga Vol 1"));
        QVERIFY(QDir().mkpath(folder));
        const QString key = Bookmarks::comicKey(folder + suffix);
        // A directory's reported size depends on the file system, so the expected number is read
        // at run time.
        QCOMPARE(key, QStringLiteral("saga vol 1") + QString::number(QFileInfo(folder).size()));
    }

    void fourthBookmarkDropsTheOldest()
    {
        Bookmarks marks(store());
        const QString comic = makeFile(m_dir.filePath(QStringLiteral("a.cbz")), 10);
        marks.loadForComic(comic);
        for (int page : {3, 7, 12})
            marks.setBookmark(page, QImage());
        // Setting page 7 again must neither move it to the front nor use up a slot: the recent
        // list stays 12, 7, 3 and does not become 7, 12, 3.
        marks.setBookmark(7, QImage(2, 2, QImage::Format_RGB32)); // a thumbnail only
        QCOMPARE(marks.recentBookmarks(), (QList<int>{12, 7, 3}));
        // With three pages held, adding 20 pushes out 3, the last of the recent list, while 7
        // keeps its thumbnail.
        marks.setBookmark(20, QImage());
        QCOMPARE(marks.getBookmarkPages(), (QList<int>{7, 12, 20}));
        QVERIFY(!marks.isBookmark(3));
        QVERIFY(!marks.getBookmarkImage(7).isNull());
        marks.setLastPage(15);
        marks.save();

        // Reopened: the saved pages come back ascending, so the highest is dropped next.
        Bookmarks again(store());
        again.loadForComic(comic);
        QCOMPARE(again.getLastPage(), 15);
        QCOMPARE(again.getBookmarkPages(), (QList<int>{7, 12, 20}));
        QVERIFY(again.added().isValid());
        // After the reload 20 is last in line, so adding 1 leaves 1, 7 and 12. Without a reload,
        // page 7 would have been the one to go.
        again.setBookmark(1, QImage());
        QCOMPARE(again.getBookmarkPages(), (QList<int>{1, 7, 12}));
    }

    void removedBookmarkStaysInRecentList()
    {
        Bookmarks marks(store());
        marks.loadForComic(makeFile(m_dir.filePath(QStringLiteral("b.cbz")), 11));
        marks.setBookmark(1, QImage());
        marks.setBookmark(2, QImage());
        // Removal clears the bookmark but leaves 2 in the recent list, where it still takes one of
        // three places. That is why adding 4 leaves two bookmarks, 3 and 4.
        marks.removeBookmark(2);
        marks.setBookmark(3, QImage());
        QCOMPARE(marks.recentBookmarks(), (QList<int>{3, 2, 1}));
        marks.setBookmark(4, QImage()); // drops page 1, the last of the recent list
        QCOMPARE(marks.getBookmarkPages(), (QList<int>{3, 4}));
    }

    void libraryMarksAreAdded()
    {
        Bookmarks marks(store());
        // The negative page is skipped without failing the call, and the second argument becomes
        // the last page.
        QVERIFY(marks.setBookmarks({4, -1, 9}, 6));
        QCOMPARE(marks.getBookmarkPages(), (QList<int>{4, 9}));
        QCOMPARE(marks.getLastPage(), 6);
    }

    void sameNameAndSizeShareARecord()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("one"))));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("two"))));
        const QString first = makeFile(m_dir.filePath(QStringLiteral("one/c.cbz")), 50);
        // Same name and size in another folder gives the same key, c.cbz50, so this copy picks up
        // the marks saved for the first.
        const QString second = makeFile(m_dir.filePath(QStringLiteral("two/c.cbz")), 50);
        const QString resized = makeFile(m_dir.filePath(QStringLiteral("two/d.cbz")), 51);
        {
            Bookmarks marks(store());
            marks.loadForComic(first);
            marks.setBookmark(5, QImage());
            marks.setLastPage(8);
            marks.save();
        }
        Bookmarks marks(store());
        marks.loadForComic(second);
        QCOMPARE(marks.getLastPage(), 8);
        QCOMPARE(marks.getBookmarkPages(), QList<int>{5});
        // Switching comics on the same object must clear the previous state: d.cbz51 has no
        // record, so last page 8 and bookmark 5 may not carry over.
        marks.loadForComic(resized);
        QCOMPARE(marks.getLastPage(), 0);
        QVERIFY(marks.getBookmarkPages().isEmpty());
    }

    void fileFormatIsReadable()
    {
        // Written big-endian as a count followed by key, last page, page list and time.
        Bookmarks marks(store());
        marks.loadForComic(makeFile(m_dir.filePath(QStringLiteral("f.cbz")), 3));
        marks.setBookmark(2, QImage());
        marks.setLastPage(4);
        marks.save();
        QFile file(store());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDataStream in(&file);
        // Must match the version used for writing, since the encoding of types such as QDateTime
        // can differ between stream versions.
        in.setVersion(QDataStream::Qt_6_4);
        quint32 count = 0;
        QString key;
        qint32 last = 0;
        QList<qint32> pages;
        QDateTime added;
        in >> count >> key >> last >> pages >> added;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(count, 1u);
        QCOMPARE(key, QStringLiteral("f.cbz3"));
        QCOMPARE(last, 4);
        QCOMPARE(pages, QList<qint32>{2});
        QVERIFY(qAbs(added.secsTo(QDateTime::currentDateTime())) < 600);
        // Nothing may follow the single record; an extra field added to the format would fail
        // here.
        QVERIFY(in.atEnd());
    }

    void damagedFileGivesAnEmptyStore_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("garbage") << QByteArray("\xff\xff\xff\xff garbage", 13);
        // The explicit length is needed because the data starts with a zero byte. Built from the
        // pointer alone, the array would be empty and this row would repeat the last one.
        QTest::addRow("cut record") << QByteArray("\x00\x00\x00\x02\x00\x00\x00\x04\x00\x61", 10);
        QTest::addRow("empty") << QByteArray();
    }

    void damagedFileGivesAnEmptyStore()
    {
        QFETCH(QByteArray, content);
        QVERIFY(QDir().mkpath(QFileInfo(store()).path()));
        QFile file(store());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the buffered bytes, so load() sees the whole content.
        file.close();
        BookmarkStore bookmarks(store());
        bookmarks.load();
        QCOMPARE(bookmarks.size(), 0);
        // The next save replaces the damaged file with a good one.
        bookmarks.insert(QStringLiteral("k"), BookmarkRecord{1, {2}, QDateTime::currentDateTime()});
        QVERIFY(bookmarks.save());
        BookmarkStore reread(store());
        reread.load();
        QCOMPARE(reread.keys(), QList<QString>{QStringLiteral("k")});
    }

    void storeKeepsAtMostFourHundredRecords()
    {
        BookmarkStore bookmarks(store());
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        // Times rise by one second per record and all lie about a day back, making comic0 the
        // oldest and keeping every one older than the records added later.
        for (int i = 0; i < BookmarkStore::maxRecords; ++i)
            bookmarks.insert(QStringLiteral("comic%1").arg(i), BookmarkRecord{i, {}, base.addSecs(i + 10)});
        QVERIFY(bookmarks.save());
        BookmarkStore full(store());
        full.load();
        QCOMPARE(full.size(), 400);

        // The 401st comic removes the oldest save (comic0) before writing.
        full.insert(QStringLiteral("newcomer"), BookmarkRecord{1, {}, QDateTime::currentDateTime()});
        QVERIFY(full.save());
        BookmarkStore after(store());
        after.load();
        QCOMPARE(after.size(), 400);
        QVERIFY(!after.keys().contains(QStringLiteral("comic0")));
        QVERIFY(after.keys().contains(QStringLiteral("newcomer")));
        QCOMPARE(after.value(QStringLiteral("comic399")).lastPage, 399);

        // A record without a time counts as the oldest of all.
        after.insert(QStringLiteral("zzz"), BookmarkRecord{});
        after.insert(QStringLiteral("newest"), BookmarkRecord{3, {}, QDateTime::currentDateTime()});
        QVERIFY(after.save());
        BookmarkStore last(store());
        last.load();
        QCOMPARE(last.size(), 401); // one record dropped per save
        QVERIFY(!last.keys().contains(QStringLiteral("zzz")));
    }

    void saveBeforeLoadingUsesTheEmptyKey()
    {
        Bookmarks marks(store());
        // No comic has been loaded, yet the save still writes a record instead of skipping it.
        marks.setLastPage(2);
        marks.save();
        BookmarkStore bookmarks(store());
        bookmarks.load();
        QCOMPARE(bookmarks.keys(), QList<QString>{QString()});
    }
};

// Runs without a GUI application, which is enough because QImage does not need one. The moc
// include below is required since the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_Bookmarks)
#include "tst_bookmarks.moc"
