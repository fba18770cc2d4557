#include "databasemanagement.h"
#include "search/partedsearch.h"
#include "search/queryparser.h"
#include "search/searchfunctions.h"
#include "search/searchquery.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The queries as they were written before the search had functions of its own: every free-text
// term one LIKE per column, every comic of every folder matched. The new forms must give exactly
// these rows, in this order.
const QString plainFolderHead = QStringLiteral(
    "SELECT f.* FROM folder f WHERE f.id <> 1 AND f.id IN (SELECT c.parentId FROM comic c "
    "INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) LEFT JOIN folder f ON (f.id = c.parentId) WHERE ");
const QString plainFolderTail = QStringLiteral(") ORDER BY f.parentId,f.name");
const QString plainComicHead = QStringLiteral(
    "SELECT ci.number,ci.title,c.fileName,ci.numPages,c.id,c.parentId,c.path,ci.hash,ci.read,"
    "ci.currentPage,ci.rating,ci.hasBeenOpened,ci.date,ci.added,ci.type,ci.lastTimeOpened,"
    "ci.series,ci.volume,ci.storyArc FROM comic c INNER JOIN comic_info ci "
    "ON (c.comicInfoId = ci.id) LEFT JOIN folder f ON (f.id == c.parentId) WHERE ");
const QString plainComicTail = QStringLiteral(" LIMIT :limit");

// Rows as text, with each value's type, so 1 and "1" or a blob and its text differ.
QStringList rows(QSqlQuery &query)
{
    QStringList out;
    while (query.next()) {
        QStringList row;
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i) {
            const QVariant value = query.value(i);
            row << QString::fromLatin1(value.typeName()) + QLatin1Char('=')
                    + (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

QStringList plainRows(QSqlDatabase &db, const QString &text, bool folders)
{
    const QueryNode tree = QueryParser().parse(text);
    if (!tree.usesKnownFields())
        return {}; // no statement runs for a field that names nothing
    QString sql = folders ? plainFolderHead : plainComicHead;
    tree.buildSqlString(sql, 0, false);
    sql += folders ? plainFolderTail : plainComicTail;
    QSqlQuery query(db);
    if (!query.prepare(sql))
        return { QStringLiteral("<prepare failed: %1>").arg(query.lastError().text()) };
    if (!folders)
        query.bindValue(QStringLiteral(":limit"), comicSearchLimit);
    tree.bindValues(query, 0);
    if (!query.exec())
        return { QStringLiteral("<exec failed: %1>").arg(query.lastError().text()) };
    return rows(query);
}

QStringList searchRows(QSqlDatabase &db, const QString &text, bool folders)
{
    QSqlQuery query = folders ? folderSearchQuery(db, text) : comicSearchQuery(db, text);
    return rows(query);
}

// Searches over every library of at least one comic are made in `parts` ranges while it lives.
class Parallelism
{
public:
    explicit Parallelism(int parts) { PartedSearch::setParallelism(1, parts); }
    ~Parallelism() { PartedSearch::setParallelism(defaultSpan, std::min(4, QThread::idealThreadCount())); }
    static constexpr qint64 defaultSpan = 16384;
};

// The statement a search left: the ranges' found ids, or the whole search as one statement.
bool ranInParts(const QSqlQuery &query)
{
    return query.lastQuery().contains(QStringLiteral(" IN (")) && !query.lastQuery().contains(QStringLiteral("LIKE"))
        && !query.lastQuery().contains(QStringLiteral("zimbrel_"));
}

bool exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        qWarning() << sql << query.lastError().text();
        return false;
    }
    return true;
}

} // namespace

class tst_SearchFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void likeAnyIsLikeOnEveryValue_data();
    void likeAnyIsLikeOnEveryValue();
    void likeAnyRefusesWhatLikeRefuses();
    void searchesGiveThePlainRows_data();
    void searchesGiveThePlainRows();
    void folderStateNeverOutlivesItsSearch();
    void partsAreUsedOnlyWhereTheyAgree_data();
    void partsAreUsedOnlyWhereTheyAgree();
    void partsReadTheFileTheSearchHasOpen();
    void partsSeeOneLibraryWhileItIsWritten();

private:
    bool populate();
    QString copyOfLibrary(const QString &name) const;

    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    QSqlDatabase m_utf16;
};

void tst_SearchFunctions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("library.zdb"));
    {
        QSqlDatabase created = DataBaseManagement::createDatabase(file);
        QVERIFY(created.isOpen());
        DataBaseManagement::removeConnection(created);
    }
    m_db = DataBaseManagement::loadDatabaseFromFile(file);
    QVERIFY(m_db.isOpen());
    QVERIFY(populate());
    // Otherwise both sides would run the plain SQL and prove nothing.
    QVERIFY(SearchFunctions::install(m_db));
    QSqlQuery probe(m_db);
    QVERIFY(probe.exec(QStringLiteral("SELECT zimbrel_like_any('%%moon%%', NULL, 'MOONBOUND')")));
    QVERIFY(probe.next());
    QCOMPARE(probe.value(0).toInt(), 1);

    m_utf16 = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("utf16"));
    m_utf16.setDatabaseName(m_dir.filePath(QStringLiteral("utf16.db")));
    QVERIFY(m_utf16.open());
    QVERIFY(exec(m_utf16, QStringLiteral("PRAGMA encoding = 'UTF-16le'")));
    QVERIFY(exec(m_utf16, QStringLiteral("CREATE TABLE t (x)")));
    QVERIFY(SearchFunctions::install(m_utf16));
}

void tst_SearchFunctions::cleanupTestCase()
{
    DataBaseManagement::removeConnection(m_db);
    DataBaseManagement::removeConnection(m_utf16);
}

// Nested folders (some empty, names with wildcards, quotes, accents and mixed case), 1500 comics
// with sparse metadata drawn from the same awkward words, and a few values only raw SQL makes: a
// blob, text holding a NUL, an empty text.
bool tst_SearchFunctions::populate()
{
    const QStringList words { QStringLiteral("Moonbound"), QStringLiteral("MOONBOUND"), QStringLiteral("moonbound"),
                              QStringLiteral("Starfall"), QStringLiteral("Solara"), QStringLiteral("Tales"),
                              QStringLiteral("50% Off"), QStringLiteral("a_b"), QStringLiteral("axb"),
                              QStringLiteral("O'Brien"), QStringLiteral("\"Quoted\""), QStringLiteral("Ünïcode"),
                              QStringLiteral("ünïcode"), QStringLiteral("Élan"), QStringLiteral("élan"),
                              QStringLiteral("12"), QStringLiteral("1.5"), QStringLiteral("100"),
                              QStringLiteral("Aurora") };
    QRandomGenerator random(2024);
    auto word = [&] { return words.at(int(random.bounded(words.size()))); };
    auto maybe = [&](int oneIn) { return random.bounded(oneIn) == 0 ? QVariant() : QVariant(word() + ' ' + word()); };
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    if (!m_db.transaction())
        return false;
    QSqlQuery query(m_db);
    const int folders = 60;
    for (int id = 2; id < 2 + folders; ++id) {
        const int parent = id < 12 ? 1 : 2 + int(random.bounded(id - 2));
        query.prepare(QStringLiteral("INSERT INTO folder (id, parentId, name, path, type, completed, finished, "
                                     "added, updated) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // Some names repeat under one parent, so the sort meets ties.
        const QString name = id % 9 == 0 ? QStringLiteral("Same Name") : word() + QStringLiteral(" %1").arg(id % 7);
        for (const QVariant &value : { QVariant(id), QVariant(parent), QVariant(name),
                                       QVariant(QStringLiteral("/%1/%2").arg(parent).arg(id)),
                                       QVariant(int(random.bounded(5))), QVariant(int(random.bounded(2))),
                                       QVariant(int(random.bounded(2))), QVariant(now),
                                       QVariant(now - qint64(random.bounded(60)) * 86400) })
            query.addBindValue(value);
        if (!query.exec())
            return false;
    }
    for (int id = 1; id <= 1500; ++id) {
        query.prepare(QStringLiteral("INSERT INTO comic_info (id, hash, title, number, series, writer, synopsis, "
                                     "tags, rating, read, type, added, numPages) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant &value :
             { QVariant(id), QVariant(QStringLiteral("hash%1").arg(id)), maybe(6),
               random.bounded(4) == 0 ? QVariant() : QVariant(QString::number(random.bounded(1, 150))), maybe(3),
               maybe(2), maybe(4), maybe(8), QVariant(int(random.bounded(6))), QVariant(int(random.bounded(2))),
               QVariant(int(random.bounded(5))), QVariant(now - qint64(random.bounded(90)) * 86400),
               QVariant(int(random.bounded(5, 300))) })
            query.addBindValue(value);
        if (!query.exec())
            return false;
        // Empty folders stay empty; some comics sit in the root.
        const int folder = random.bounded(15) == 0 ? 1 : 2 + int(random.bounded(folders - 5));
        query.prepare(QStringLiteral("INSERT INTO comic (id, parentId, comicInfoId, fileName, path) "
                                     "VALUES (?, ?, ?, ?, ?)"));
        const QString fileName = word() + QStringLiteral(" %1.cbz").arg(id);
        for (const QVariant &value : { QVariant(id), QVariant(folder), QVariant(id), QVariant(fileName),
                                       QVariant(QLatin1Char('/') + fileName) })
            query.addBindValue(value);
        if (!query.exec())
            return false;
    }
    return exec(m_db, QStringLiteral("UPDATE comic_info SET title = X'6d6f6f6e626f756e64' WHERE id = 7"))
        && exec(m_db, QStringLiteral("UPDATE comic_info SET title = 'zz' || char(0) || 'nullhidden' WHERE id = 8"))
        && exec(m_db, QStringLiteral("UPDATE comic_info SET series = '', writer = NULL WHERE id = 9"))
        && exec(m_db, QStringLiteral("UPDATE comic_info SET notes = 'nowhere else' WHERE id = 10"))
        && m_db.commit();
}

// A file of its own holding the test library, for a test that changes it or how it is opened.
QString tst_SearchFunctions::copyOfLibrary(const QString &name) const
{
    const QString file = m_dir.filePath(name);
    QFile::remove(file);
    return QFile::copy(m_dir.filePath(QStringLiteral("library.zdb")), file) ? file : QString();
}

void tst_SearchFunctions::likeAnyIsLikeOnEveryValue_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("values");
    // Values as SQL expressions: the comparison must agree, null and 0 included.
    const QStringList values { "NULL, NULL", "NULL, 'Moonbound'", "'x', NULL", "'x', 'y'", "'', NULL",
                               "X'6d6f6f6e', 'x'", "'ab' || char(0) || 'moon', NULL", "12, 1.5",
                               "'ÉLAN', 'élan'", "'a_b', 'axb'", "'50% off', NULL", "'[AT]', '@x'",
                               "'{at}', '`X'", "'mo' || char(233) || 'on', 'MOO'", "X'ff6d6f6f6e', ''" };
    const QStringList patterns { "%%moon%%", "%%MOON%%", "%%%%", "%%élan%%", "%%a_b%%", "%%50%%", "%%1.5%%",
                                 "%%12%%", "moon", "%%x%%", "%%y%%", "_", "", "%%[at]%%", "%%{AT}%%", "%%@%%",
                                 "%%`x%%", "%%ON%%", "%%moo%", "%moon", "%%o%%n%%" };
    for (const QString &pattern : patterns) {
        for (const QString &value : values)
            QTest::addRow("%s on %s", qPrintable(pattern), qPrintable(value)) << pattern << value;
    }
}

void tst_SearchFunctions::likeAnyIsLikeOnEveryValue()
{
    QFETCH(QString, pattern);
    QFETCH(QString, values);
    const QStringList parts = values.split(QStringLiteral(", "));
    // Text of a UTF-16 database is matched as UTF-8 too.
    for (QSqlDatabase *db : { &m_db, &m_utf16 }) {
        QSqlQuery query(*db);
        query.prepare(QStringLiteral("SELECT zimbrel_like_any(:p, %1), (%2 LIKE :p OR %3 LIKE :p) FROM "
                                     "(SELECT 1 UNION ALL SELECT 2)")
                          .arg(values, parts.at(0), parts.at(1)));
        query.bindValue(QStringLiteral(":p"), pattern);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        // The second row meets the pattern SQLite kept from the first.
        for (int row = 0; row < 2; ++row) {
            QVERIFY(query.next());
            QCOMPARE(query.value(0).isNull(), query.value(1).isNull());
            QCOMPARE(query.value(0).toInt(), query.value(1).toInt());
        }
    }
    // The same through stored columns, whose values SQLite hands over without a final NUL.
    QSqlQuery stored(m_db);
    QVERIFY(stored.exec(QStringLiteral("DROP TABLE IF EXISTS temp.pair")));
    QVERIFY(stored.exec(QStringLiteral("CREATE TEMP TABLE pair AS SELECT %1 AS a, %2 AS b").arg(parts.at(0), parts.at(1))));
    stored.prepare(QStringLiteral("SELECT zimbrel_like_any(:p, a, b), (a LIKE :p OR b LIKE :p) FROM temp.pair"));
    stored.bindValue(QStringLiteral(":p"), pattern);
    QVERIFY2(stored.exec(), qPrintable(stored.lastError().text()));
    QVERIFY(stored.next());
    QCOMPARE(stored.value(0).isNull(), stored.value(1).isNull());
    QCOMPARE(stored.value(0).toInt(), stored.value(1).toInt());
}

void tst_SearchFunctions::likeAnyRefusesWhatLikeRefuses()
{
    // SQLite refuses LIKE patterns beyond its limit; the search must fail the same way, not match.
    const QString pattern = QStringLiteral("%%") + QString(60000, QLatin1Char('m')) + QStringLiteral("%%");
    for (const QString &sql : { QStringLiteral("SELECT zimbrel_like_any(:p, NULL)"), QStringLiteral("SELECT NULL LIKE :p") }) {
        QSqlQuery query(m_db);
        QVERIFY(query.prepare(sql));
        query.bindValue(QStringLiteral(":p"), pattern);
        QVERIFY(!query.exec());
        QVERIFY2(query.lastError().text().contains(QStringLiteral("too complex")), qPrintable(query.lastError().text()));
    }
    QSqlQuery search = folderSearchQuery(m_db, QString(60000, QLatin1Char('m')));
    QVERIFY(!search.next());
}

void tst_SearchFunctions::searchesGiveThePlainRows_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text :
         { "moonbound", "MOONBOUND", "moon", "Ünïcode", "ünïcode", "élan", "ÉLAN", "50%", "%", "_", "a_b", "o'brien",
           "\"O'Brien\"", "\"\\\"Quoted\\\"\"", "12", "1.5", "nowhere", "nullhidden", "not moonbound",
           "moonbound or tales", "moonbound tales", "(starfall or solara) not read:true", "not (not moonbound)",
           "title:moon", "title==moonbound", "title:50%", "number>=10", "number<=12", "folder:aurora",
           "folder:\"same name\"", "filename:cbz", "foldertype:manga", "type:web", "added>30", "updated>30",
           "rating>=3 not moonbound", "completed:true moonbound", "read:false or folder:tales", "hash:hash1",
           "series:\"\"", "nosuchfield:x", "not nosuchfield:x" })
        QTest::addRow("%s", text) << QString::fromUtf8(text);
    // The deepest searches the parser takes (they run as plain SQL).
    QString negations = QStringLiteral("moonbound");
    for (int i = 0; i < 32; ++i)
        negations = QStringLiteral("not (starfall or ") + negations + QLatin1Char(')');
    QTest::addRow("negated groups") << negations;
}

void tst_SearchFunctions::searchesGiveThePlainRows()
{
    QFETCH(QString, text);
    for (bool folders : { true, false }) {
        const QStringList expected = plainRows(m_db, text, folders);
        QVERIFY(expected.isEmpty() || !expected.first().startsWith(QLatin1Char('<')));
        QCOMPARE(searchRows(m_db, text, folders), expected);
        // Split at other places, the ranges (some of them empty) must add up to the same rows.
        for (int parts : { 2, 3, 7, 64 }) {
            const Parallelism parallel(parts);
            QCOMPARE(searchRows(m_db, text, folders), expected);
        }
    }
}

// The found folders belong to one execution: a search right after data changed, or the same
// statement run again, matches afresh.
void tst_SearchFunctions::folderStateNeverOutlivesItsSearch()
{
    const QString text = QStringLiteral("moonbound");
    QCOMPARE(searchRows(m_db, text, true), plainRows(m_db, text, true));
    QVERIFY(m_db.transaction());
    QVERIFY(exec(m_db, QStringLiteral("UPDATE comic SET parentId = 3 WHERE parentId IN (2, 4, 5)")));
    QVERIFY(exec(m_db, QStringLiteral("UPDATE comic_info SET title = 'gone', series = NULL, writer = NULL, "
                                      "synopsis = NULL, tags = NULL WHERE id IN (SELECT comicInfoId FROM comic "
                                      "WHERE parentId = 6)")));
    const QStringList after = plainRows(m_db, text, true);
    QCOMPARE(searchRows(m_db, text, true), after);

    QSqlQuery again = folderSearchQuery(m_db, text);
    const QStringList first = rows(again);
    QVERIFY(again.exec());
    QCOMPARE(rows(again), first);
    QCOMPARE(first, after);
    QVERIFY(m_db.rollback());
}

void tst_SearchFunctions::partsAreUsedOnlyWhereTheyAgree_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("inParts");
    QTest::addRow("a large library") << QString() << true;
    QTest::addRow("inside a transaction") << QStringLiteral("BEGIN") << false;
    // The ranges could not share one snapshot there.
    QTest::addRow("a WAL library") << QStringLiteral("PRAGMA journal_mode = WAL") << false;
}

// Where the ranges cannot be read as one library, the search is one statement, with the same rows.
void tst_SearchFunctions::partsAreUsedOnlyWhereTheyAgree()
{
    QFETCH(QString, setup);
    QFETCH(bool, inParts);
    const QString file = copyOfLibrary(QStringLiteral("agree.zdb"));
    QVERIFY(!file.isEmpty());
    QSqlDatabase db = DataBaseManagement::loadDatabaseFromFile(file);
    QVERIFY(db.isOpen());
    if (!setup.isEmpty())
        QVERIFY(exec(db, setup));
    const Parallelism parallel(4);
    for (const QString &text : { QStringLiteral("moonbound"), QStringLiteral("nowhere"), QStringLiteral("number>=10") }) {
        for (bool folders : { true, false }) {
            const QStringList expected = plainRows(db, text, folders);
            QSqlQuery query = folders ? folderSearchQuery(db, text) : comicSearchQuery(db, text);
            QCOMPARE(ranInParts(query), inParts);
            QCOMPARE(rows(query), expected);
        }
    }
    if (setup == QLatin1String("BEGIN"))
        QVERIFY(exec(db, QStringLiteral("ROLLBACK")));
    DataBaseManagement::removeConnection(db);
}

// A restore renames another file over the library while connections to the old one are open:
// their searches must read the file they have open, not the one now at its path.
void tst_SearchFunctions::partsReadTheFileTheSearchHasOpen()
{
    const QString file = copyOfLibrary(QStringLiteral("moved.zdb"));
    QVERIFY(!file.isEmpty());
    QSqlDatabase db = DataBaseManagement::loadDatabaseFromFile(file);
    QVERIFY(db.isOpen());
    const QString text = QStringLiteral("moonbound");
    const QStringList comics = plainRows(db, text, false);
    const QStringList folders = plainRows(db, text, true);
    QVERIFY(!comics.isEmpty() && !folders.isEmpty());

    const QString replacement = copyOfLibrary(QStringLiteral("replacement.zdb"));
    QVERIFY(!replacement.isEmpty());
    {
        QSqlDatabase other = DataBaseManagement::loadDatabaseFromFile(replacement);
        QVERIFY(exec(other, QStringLiteral("UPDATE comic_info SET title = 'x', series = NULL, writer = NULL, "
                                           "synopsis = NULL, tags = NULL WHERE id % 2 = 0")));
        DataBaseManagement::removeConnection(other);
    }
    QVERIFY(QFile::rename(file, file + QStringLiteral(".old")));
    QVERIFY(QFile::rename(replacement, file));

    const Parallelism parallel(4);
    QCOMPARE(searchRows(db, text, false), comics);
    QCOMPARE(searchRows(db, text, true), folders);
    DataBaseManagement::removeConnection(db);
}

// One word moves between the first and the last comic, in different folders, in one transaction
// after another. Every search sees exactly one comic and one folder holding it: ranges read at
// different moments would see none or both.
void tst_SearchFunctions::partsSeeOneLibraryWhileItIsWritten()
{
    const QString file = copyOfLibrary(QStringLiteral("written.zdb"));
    QVERIFY(!file.isEmpty());
    {
        QSqlDatabase db = DataBaseManagement::loadDatabaseFromFile(file);
        QVERIFY(exec(db, QStringLiteral("UPDATE comic SET parentId = 2 WHERE id = 1")));
        QVERIFY(exec(db, QStringLiteral("UPDATE comic SET parentId = (SELECT max(id) FROM folder) WHERE id = "
                                        "(SELECT max(id) FROM comic)")));
        QVERIFY(exec(db, QStringLiteral("UPDATE comic_info SET title = 'zebrafish' WHERE id = 1")));
        DataBaseManagement::removeConnection(db);
    }

    // More ranges than threads: some wait for a thread, or run one after another on the caller's.
    const Parallelism parallel(64);
    std::atomic_bool stop { false };
    std::atomic_int writes { 0 };
    std::atomic_int searches { 0 };
    std::atomic_int wrong { 0 };
    std::atomic_int refused { 0 };
    std::atomic_int otherErrors { 0 };
    std::thread writer([&] {
        QSqlDatabase db = DataBaseManagement::loadDatabaseFromFile(file);
        for (bool last = true; !stop; last = !last) {
            const bool moved = db.transaction()
                && exec(db, QStringLiteral("UPDATE comic_info SET title = CASE WHEN id = 1 THEN %1 ELSE %2 END "
                                           "WHERE id IN (1, (SELECT max(id) FROM comic_info))")
                                .arg(last ? QStringLiteral("'plain'") : QStringLiteral("'zebrafish'"),
                                     last ? QStringLiteral("'zebrafish'") : QStringLiteral("'plain'")))
                && db.commit();
            if (!moved)
                db.rollback();
            writes += moved ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        DataBaseManagement::removeConnection(db);
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            QSqlDatabase db = DataBaseManagement::loadDatabaseFromFile(file);
            QElapsedTimer timer;
            timer.start();
            // Until the writer has moved the word often and the searches have met it on every
            // side; the time only bounds a writer or reader that makes no progress at all.
            while ((writes < 40 || searches < 60) && timer.elapsed() < 120000) {
                const bool folders = (searches + r) % 2 == 0;
                QSqlQuery query = folders ? folderSearchQuery(db, QStringLiteral("zebrafish"))
                                          : comicSearchQuery(db, QStringLiteral("zebrafish"));
                int found = 0;
                while (query.next())
                    ++found;
                ++searches;
                // While the writer commits, the library may refuse a reader its lock past the
                // busy wait: that search says so, and is no answer about where the word is.
                if (query.lastError().type() != QSqlError::NoError) {
                    const bool locked = (query.lastError().nativeErrorCode().toInt() & 0xff) == 5; // SQLITE_BUSY
                    (locked ? refused : otherErrors) += 1;
                    continue;
                }
                wrong += found == 1 ? 0 : 1;
            }
            DataBaseManagement::removeConnection(db);
        });
    }
    for (std::thread &reader : readers)
        reader.join();
    stop = true;
    writer.join();
    qInfo() << searches << "searches," << refused << "refused the lock," << writes << "moves";
    QVERIFY(writes > 10);
    QVERIFY(searches > refused);
    QCOMPARE(otherErrors.load(), 0);
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(tst_SearchFunctions)

#include "tst_searchfunctions.moc"
