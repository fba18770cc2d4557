// Labels, reading lists and favourites.
#include "dbhelper.h"

#include "databasemanagement.h"

#include "qslog.h"
#include "zimbrelutils.h"

#include <QSqlError>

namespace {

// Where a new member goes: after every member counted so far. The plain count would tie an
// existing member once one in front of it was removed, so the highest ordering in the counted
// set is taken into account too.
qlonglong nextOrdering(QSqlDatabase &db, const QString &countStatement, const QString &keyName, const QVariant &key)
{
    // The statement must return the count in its first column and the highest ordering in its
    // second. It decides which members are counted, so the result is meant for that set.
    QSqlQuery query(db);
    query.prepare(countStatement);
    if (!keyName.isEmpty())
        query.bindValue(keyName, key);
    // Without a result, numbering starts at 0.
    if (!query.exec() || !query.next())
        return 0;
    const qlonglong count = query.value(0).toLongLong();
    const QVariant highest = query.value(1);
    // With orderings 0, 1, 2 and the first removed, the count is 2 and the highest is 2, so the
    // result is 3, where the count alone would tie with the last member. On an empty set max() is
    // NULL and the count, 0, is used.
    return highest.isNull() ? count : std::max(count, highest.toLongLong() + 1);
}

// Counts inside the write transaction, so two connections appending at once cannot both take
// the same ordering. Every comic takes up the next ordering; one the list already holds keeps its
// place, one the database refuses (an unknown id) is skipped. False when the transaction failed or
// no comic that was missing from the list went in.
bool appendComics(QSqlDatabase &db, const QList<ComicDB> &comics, const QString &countStatement,
                  const QString &countKeyName, const QVariant &countKey, const QString &insertStatement,
                  const QString &memberStatement, const QString &keyName, const QVariant &key, bool traceError)
{
    if (!DataBaseManagement::beginWriteTransaction(db))
        return false;
    int inserted = 0;
    int refused = 0;
    {
        // Read once and then advanced locally, which holds because the write transaction keeps
        // other writers out until the commit. The block ends the life of both queries before the
        // commit or rollback.
        qlonglong ordering = nextOrdering(db, countStatement, countKeyName, countKey);
        QSqlQuery query(db);
        query.prepare(insertStatement);
        QSqlQuery member(db);
        member.prepare(memberStatement);
        for (const ComicDB &comic : comics) {
            query.bindValue(keyName, key);
            query.bindValue(QStringLiteral(":comic_id"), comic.id);
            // The number is used up whether or not the insert succeeds. Starting at 3 with comics
            // A, B and C, where B is already a member, A gets 3 and C gets 5. Such gaps do no
            // harm, since readers only sort by this column.
            query.bindValue(QStringLiteral(":ordering"), ordering++);
            // A refused insert undoes only its own statement, so the loop can carry on within the
            // same transaction.
            if (query.exec()) {
                ++inserted;
                continue;
            }
            member.bindValue(keyName, key);
            member.bindValue(QStringLiteral(":comic_id"), comic.id);
            // Tells the two reasons for a failed insert apart: a row found means the comic was
            // already a member, which is no failure, while no row means the database refused it.
            if (!member.exec() || !member.next())
                ++refused;
        }
        if (traceError) {
            QLOG_TRACE() << query.lastError().text();
        }
    }
    // With only existing members, or no comics at all, nothing is refused and the result is true.
    // One inserted and two refused is also kept; none inserted and one refused is rolled back.
    if ((refused == 0 || inserted > 0) && db.commit())
        return true;
    // Reached after a failed commit too, so the connection is not left inside an open transaction.
    db.rollback();
    return false;
}

// All positions or none: a failed statement rolls the transaction back.
bool writeOrdering(QSqlDatabase &db, const QString &statement, const QString &idName, const QList<qulonglong> &ids,
                   const QString &keyName = {}, const QVariant &key = {}, bool trace = false)
{
    // Gives each id its place in the list as its ordering, starting from 0. The optional key
    // limits the update to one label or reading list.
    if (!DataBaseManagement::beginWriteTransaction(db))
        return false;
    bool ok = true;
    {
        QSqlQuery query(db);
        // A failed prepare ends the loop on its first pass and leads to the rollback, even though
        // no statement ran.
        ok = query.prepare(statement);
        int position = 0;
        for (qulonglong id : ids) {
            if (!ok)
                break;
            if (!keyName.isEmpty())
                query.bindValue(keyName, key);
            query.bindValue(idName, id);
            query.bindValue(QStringLiteral(":ordering"), position++);
            // An id that matches no row is not an error: the update succeeds without effect and
            // its position is simply left unused. If an id occurs twice, the later position stays.
            ok = query.exec();
            if (trace) {
                QLOG_TRACE() << query.lastError().databaseText() << "-" << query.lastError().driverText();
            }
        }
    }
    if (ok && db.commit())
        return true;
    db.rollback();
    return false;
}

} // namespace

// Returns the id of the new label, or 0 if the insert failed.
qulonglong DBHelper::insertLabel(const QString &name, int colour, QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO label (name, color, ordering) VALUES (:name, :color, :ordering)"));
    query.bindValue(QStringLiteral(":name"), name);
    // An unknown colour has an empty name; it must not become NULL, which the column refuses.
    const QString colourName = labelColorName(colour);
    query.bindValue(QStringLiteral(":color"), colourName.isNull() ? QStringLiteral("") : colourName);
    // The colour number doubles as the ordering, so getLabels shows labels grouped by colour and
    // sorted by name within each colour.
    query.bindValue(QStringLiteral(":ordering"), colour);
    if (!query.exec())
        return 0;
    return query.lastInsertId().toULongLong();
}

bool DBHelper::renameLabel(qulonglong labelId, const QString &name, QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE label SET name = :name WHERE id = :id"));
    query.bindValue(QStringLiteral(":name"), name);
    query.bindValue(QStringLiteral(":id"), labelId);
    // Without the row count, renaming a label that does not exist would count as success.
    const bool ok = query.exec() && query.numRowsAffected() > 0;
    QLOG_DEBUG() << query.lastError().databaseText();
    return ok;
}

// Returns the new id, or 0 on failure. parentId is bound as a number and so is never NULL, which
// means getReadingLists, asking for NULL parents, does not return rows made here; they are found
// as sublists of their parent.
qulonglong DBHelper::insertReadingList(const QString &name, qulonglong parentId, int ordering, QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO reading_list (name, parentId, ordering) VALUES (:name, :parentId, :ordering)"));
    query.bindValue(QStringLiteral(":name"), name);
    query.bindValue(QStringLiteral(":parentId"), parentId);
    query.bindValue(QStringLiteral(":ordering"), ordering);
    if (!query.exec())
        return 0;
    return query.lastInsertId().toULongLong();
}

bool DBHelper::insertComicsInFavorites(const QList<ComicDB> &comics, QSqlDatabase &db)
{
    // The list id 1 is written into the count statement, so that one has no key to bind. The
    // insert and the membership test share the placeholder :list_id, as appendComics binds the
    // same key to both.
    return appendComics(db, comics,
                 QStringLiteral("SELECT count(*), max(ordering) FROM comic_default_reading_list WHERE default_reading_list_id = 1"),
                 {}, {},
                 QStringLiteral("INSERT INTO comic_default_reading_list (default_reading_list_id, comic_id, ordering) "
                                "VALUES (:list_id, :comic_id, :ordering)"),
                 QStringLiteral("SELECT 1 FROM comic_default_reading_list WHERE default_reading_list_id = :list_id "
                                "AND comic_id = :comic_id"),
                 QStringLiteral(":list_id"), 1, true);
}

bool DBHelper::insertComicsInLabel(const QList<ComicDB> &comics, qulonglong labelId, QSqlDatabase &db)
{
    // The label is passed twice because the count and the insert bind their keys separately. Here
    // the count covers this label only.
    return appendComics(db, comics, QStringLiteral("SELECT count(*), max(ordering) FROM comic_label WHERE label_id = :label_id"),
                 QStringLiteral(":label_id"), labelId,
                 QStringLiteral("INSERT INTO comic_label (label_id, comic_id, ordering) VALUES (:label_id, :comic_id, :ordering)"),
                 QStringLiteral("SELECT 1 FROM comic_label WHERE label_id = :label_id AND comic_id = :comic_id"),
                 QStringLiteral(":label_id"), labelId, true);
}

// If the target list has orderings 0 and 1 while the whole table has 10 rows with a highest
// ordering of 7, the first new comic gets 10. The numbers within one list therefore need not be
// consecutive.
bool DBHelper::insertComicsInReadingList(const QList<ComicDB> &comics, qulonglong readingListId, QSqlDatabase &db)
{
    // Counted over every reading list, so new members also go after the target list's own.
    return appendComics(db, comics, QStringLiteral("SELECT count(*), max(ordering) FROM comic_reading_list"), {}, {},
                 QStringLiteral("INSERT INTO comic_reading_list (reading_list_id, comic_id, ordering) "
                                "VALUES (:reading_list_id, :comic_id, :ordering)"),
                 QStringLiteral("SELECT 1 FROM comic_reading_list WHERE reading_list_id = :reading_list_id "
                                "AND comic_id = :comic_id"),
                 QStringLiteral(":reading_list_id"), readingListId, false);
}

void DBHelper::deleteComicsFromLabel(const QList<ComicDB> &comics, qulonglong labelId, QSqlDatabase &db)
{
    QLOG_DEBUG() << "deleteComicsFromLabel----------------------------------";
    (void)DataBaseManagement::beginWriteTransaction(db);
    QSqlQuery query(db);
    // Both ids are needed: the comic keeps its other labels, and its own row in the library is not
    // touched. The remaining members keep their orderings, which leaves the gaps that nextOrdering
    // allows for.
    query.prepare(QStringLiteral("DELETE FROM comic_label WHERE comic_id = :comic_id AND label_id = :label_id"));
    for (const ComicDB &comic : comics) {
        query.bindValue(QStringLiteral(":comic_id"), comic.id);
        query.bindValue(QStringLiteral(":label_id"), labelId);
        query.exec();
        QLOG_DEBUG() << "cid = " << comic.id << "lid = " << labelId;
        QLOG_DEBUG() << query.lastError().databaseText() << "-" << query.lastError().driverText();
    }
    db.commit();
}

void DBHelper::deleteComicsFromReadingList(const QList<ComicDB> &comics, qulonglong readingListId, QSqlDatabase &db)
{
    QLOG_DEBUG() << "deleteComicsFromReadingList----------------------------------";
    (void)DataBaseManagement::beginWriteTransaction(db);
    QSqlQuery query(db);
    // Removes members of this list only. Comics that getReadingListFullContent returns from a
    // sublist have to be removed through that sublist's id.
    query.prepare(QStringLiteral("DELETE FROM comic_reading_list WHERE comic_id = :comic_id AND reading_list_id = :reading_list_id"));
    for (const ComicDB &comic : comics) {
        query.bindValue(QStringLiteral(":comic_id"), comic.id);
        query.bindValue(QStringLiteral(":reading_list_id"), readingListId);
        query.exec();
    }
    db.commit();
}

// Takes ids of lists, not of comics. The order is used for sublists by getReadingListFullContent,
// while getReadingLists sorts the top level by name.
bool DBHelper::setReadingListsOrdering(const QList<qulonglong> &listIds, QSqlDatabase &db)
{
    return writeOrdering(db, QStringLiteral("UPDATE reading_list SET ordering = :ordering WHERE id = :id"),
                  QStringLiteral(":id"), listIds);
}

// The ids are comics'. The condition on list 1 is part of the statement, so no extra key is
// passed.
bool DBHelper::setFavoritesOrdering(const QList<qulonglong> &comicIds, QSqlDatabase &db)
{
    return writeOrdering(db,
                  QStringLiteral("UPDATE comic_default_reading_list SET ordering = :ordering "
                                 "WHERE comic_id = :comic_id AND default_reading_list_id = 1"),
                  QStringLiteral(":comic_id"), comicIds);
}

// The same comic can have a different position under each label, so the label is bound as the key
// together with each comic.
bool DBHelper::setLabelComicsOrdering(qulonglong labelId, const QList<qulonglong> &comicIds, QSqlDatabase &db)
{
    return writeOrdering(db,
                  QStringLiteral("UPDATE comic_label SET ordering = :ordering WHERE comic_id = :comic_id AND label_id = :label_id"),
                  QStringLiteral(":comic_id"), comicIds, QStringLiteral(":label_id"), labelId);
}

// Renumbers the given comics from 0 within this one list. An id belonging to a sublist matches no
// row here and only uses up a position.
bool DBHelper::setReadingListComicsOrdering(qulonglong readingListId, const QList<qulonglong> &comicIds, QSqlDatabase &db)
{
    return writeOrdering(db,
                  QStringLiteral("UPDATE comic_reading_list SET ordering = :ordering "
                                 "WHERE comic_id = :comic_id AND reading_list_id = :reading_list_id"),
                  QStringLiteral(":comic_id"), comicIds, QStringLiteral(":reading_list_id"), readingListId, true);
}
