// Folder tree upkeep (children information, kinds, renames) and the row-level steps of the file
// organiser. None of these starts a transaction: callers group them.
#include "dbhelper.h"

#include "naturalorder.h"
#include "qslog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <memory>

namespace {

// The folder tree and the comics' names and hashes, read in one pass each instead of two
// queries per folder and one per comic (the comic table has no index on its folder). The lists
// keep the orders the per-folder listings give, so the first comic found below is the one the
// sorted comic listing puts first, and subfolders are met in the sorted folder listing's order.
class ChildrenInfoTree {
public:
    struct Node {
        // Stands for "not counted". A real count is never negative, so recompute always sees a
        // difference and issues an update for such a node.
        int numChildren = -1;
        QString firstChildHash;
        QList<qulonglong> subfolders;
        QList<ListedComic> comics;
    };

    // The folders below `topId` (every folder when `topId` is 0) and their comics.
    void load(QSqlDatabase &db, qulonglong topId)
    {
        // The whole folder table is needed even for a single subtree, because folderSubtree walks
        // this map to find the ids whose comics are then read.
        const QHash<qulonglong, QList<Folder>> folders = DBHelper::getFoldersByParent(db);
        // Also run by schema upgrades, on tables older than some columns: only names and hashes.
        build(folders,
            DBHelper::getListedComicsByParent(
                db, topId == 0 ? QList<qulonglong>() : DBHelper::folderSubtree(folders, topId), false));
    }

    void build(
        const QHash<qulonglong, QList<Folder>> &folders, const QHash<qulonglong, QList<ListedComic>> &comics)
    {
        // Both sizes count distinct parents, not rows, so this is an estimate and the table may
        // still grow while it is filled.
        m_nodes.reserve(folders.size() * 2 + comics.size());
        for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
            QList<qulonglong> subfolders;
            subfolders.reserve(it->size());
            for (const Folder &folder : *it) {
                subfolders.append(folder.id);
                // The hash is walked in no set order, so this node may already hold subfolders
                // from an earlier round. Filling in just the two stored values leaves that list
                // intact.
                Node &node = m_nodes[folder.id];
                node.numChildren = folder.numChildren;
                node.firstChildHash = folder.firstChildHash;
            }
            // Looked up after the children: adding them may have moved the table's entries.
            m_nodes[it.key()].subfolders = subfolders;
        }
        for (auto it = comics.cbegin(); it != comics.cend(); ++it)
            m_nodes[it.key()].comics = *it;
    }

    // A folder without a row of its own reads as not counted, with what refers to it as parent.
    Node &node(qulonglong id) { return m_nodes[id]; }

    // The hash of the comic the sorted comic listing puts first.
    static QString firstComicHash(const QList<ListedComic> &comics)
    {
        const auto less = [](const ListedComic &a, const ListedComic &b) {
            return QString::localeAwareCompare(a.fileName, b.fileName) < 0;
        };
        // The list must not be empty, since the minimum is dereferenced below. recompute checks
        // this before calling.
        const auto first = std::min_element(comics.begin(), comics.end(), less);
        // Nothing ranks below the minimum, so an entry that does not rank above it must be its
        // equal. The address test keeps the minimum from being counted as a tie with itself.
        const bool tied = std::any_of(comics.begin(), comics.end(),
            [&](const ListedComic &comic) { return &comic != &*first && !less(*first, comic); });
        if (!tied)
            return first->hash;
        // Names the comparison ranks equal: which one the listing's unstable sort puts first
        // depends on the whole sequence, so sort it as the listing does.
        QList<ListedComic> sorted = comics;
        // The comparison and the starting order both have to match the listing's. Changing either
        // may put another of the equal names first.
        std::sort(sorted.begin(), sorted.end(), less);
        return sorted.first().hash;
    }

private:
    QHash<qulonglong, Node> m_nodes;
};

// Works out numChildren and firstChildHash from the bottom of the tree upwards. One prepared
// statement and one loaded tree serve a whole run, so several calls to recompute can share them.
class ChildrenInfoUpdater {
public:
    explicit ChildrenInfoUpdater(QSqlDatabase &db)
        : m_update(db)
    {
        m_update.prepare(QStringLiteral("UPDATE folder SET numChildren = :numChildren, firstChildHash = "
                                        ":firstChildHash WHERE id = :id "));
    }

    // Must be filled through load or build before recompute is called. On an empty tree recompute
    // would count nothing and write 0 children and no hash over the folder's row.
    ChildrenInfoTree tree;

    // Counts the folder's entries and finds its first comic's hash (or, without comics, its first
    // subfolder's), writing them where they changed; subfolders first. Returns the folder's values.
    std::pair<int, QString> recompute(qulonglong folderId)
    {
        ChildrenInfoTree::Node *node = &tree.node(folderId);
        // A damaged tree whose parents loop must not recurse forever.
        if (m_visiting.contains(folderId))
            return { node->numChildren, node->firstChildHash };
        // Holds just the folders on the current path down. If A contains B and B names A as a
        // subfolder, the inner call for A returns its stored values and the recursion ends.
        m_visiting.insert(folderId);

        QString firstChildHash;
        bool haveHash = false;
        // Comics take precedence over subfolders: once there is one, its hash is used even if it
        // is empty, and no subfolder's hash replaces it.
        if (!node->comics.isEmpty()) {
            firstChildHash = ChildrenInfoTree::firstComicHash(node->comics);
            haveHash = true;
        }
        // A copy, because the recursion may add nodes and move the one `node` points to while this
        // list is being walked.
        const QList<qulonglong> subfolders = node->subfolders;
        for (const qulonglong id : subfolders) {
            // The loop goes on after a hash has been found, since each subfolder's own row has to
            // be brought up to date as well.
            const QString hash = recompute(id).second;
            if (!haveHash && !hash.isEmpty()) {
                firstChildHash = hash;
                haveHash = true;
            }
        }
        // The recursion may have grown the table: look the node up again.
        node = &tree.node(folderId);
        // Counts direct entries and nothing deeper: 2 subfolders and 5 comics give 7, however much
        // the subfolders contain.
        const int numChildren = int(subfolders.size() + node->comics.size());
        // Rows that already hold the right values are not written. A null and an empty QString
        // compare equal, so a folder without any hash does not count as changed for that reason.
        if (numChildren != node->numChildren || firstChildHash != node->firstChildHash) {
            node->numChildren = numChildren;
            node->firstChildHash = firstChildHash;
            m_update.bindValue(QStringLiteral(":numChildren"), numChildren);
            m_update.bindValue(QStringLiteral(":firstChildHash"), firstChildHash);
            m_update.bindValue(QStringLiteral(":id"), folderId);
            m_update.exec();
        }
        // Taken off again so that the set describes the current path and not all folders handled
        // so far.
        m_visiting.remove(folderId);
        return { node->numChildren, node->firstChildHash };
    }

private:
    QSqlQuery m_update;
    QSet<qulonglong> m_visiting;
};

// Sets the type on a folder, on its comics and then on everything below, depth first. It stops at
// the first failing statement and leaves the rows changed so far as they are, so undoing them is
// up to the caller's transaction.
bool setFolderTypeRecursive(qulonglong folderId, QSqlDatabase &db, Zimbrel::FileType type, QSet<qulonglong> &visited)
{
    // Unlike the set in ChildrenInfoUpdater, this one is never emptied during a run. A folder met
    // again has already been handled, so that counts as success.
    if (visited.contains(folderId))
        return true;
    visited.insert(folderId);
    {
        QSqlQuery folder(db);
        folder.prepare(QStringLiteral("UPDATE folder SET type = :type WHERE id = :id"));
        folder.bindValue(QStringLiteral(":type"), static_cast<int>(type));
        folder.bindValue(QStringLiteral(":id"), folderId);
        if (!folder.exec())
            return false;

        QSqlQuery comics(db);
        // The type is stored in comic_info, not in comic, so any other comic row that refers to
        // the same comic_info row gets the new type too.
        comics.prepare(QStringLiteral("UPDATE comic_info SET type = :type "
                                      "WHERE id IN (SELECT comicInfoId FROM comic WHERE parentId = :parentId)"));
        comics.bindValue(QStringLiteral(":type"), static_cast<int>(type));
        comics.bindValue(QStringLiteral(":parentId"), folderId);
        if (!comics.exec())
            return false;
    }

    // The ids are collected before descending, so the SELECT is finished when the updates of the
    // next level run and no statement stays open per level.
    QList<qulonglong> children;
    {
        QSqlQuery query(db);
        // Row 1 is the root that ensureFolderPath starts from. Leaving it out keeps it from being
        // taken for a child, even of itself.
        query.prepare(QStringLiteral("SELECT id FROM folder WHERE parentId = :parentId AND id <> 1"));
        query.bindValue(QStringLiteral(":parentId"), folderId);
        if (!query.exec())
            return false;
        while (query.next())
            children.append(query.value(0).toULongLong());
    }
    for (qulonglong child : std::as_const(children)) {
        if (!setFolderTypeRecursive(child, db, type, visited))
            return false;
    }
    return true;
}

// Recomputes each folder directly under the root, and through it everything below. The root row's
// own count and hash are not written. The two maps are used only when both are given; otherwise
// the tables are read here.
void updateChildrenInfoFrom(QSqlDatabase &db, const QHash<qulonglong, QList<Folder>> *folders,
    const QHash<qulonglong, QList<ListedComic>> *comics)
{
    QElapsedTimer timer;
    timer.start();

    QList<qulonglong> topLevel;
    {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT id FROM folder WHERE parentId = 1 AND id <> 1"))) {
            while (query.next())
                topLevel.append(query.value(0).toULongLong());
        }
    }
    // Shared by all top-level folders, so the tables are read once and not once for each of them.
    ChildrenInfoUpdater updater(db);
    if (folders && comics)
        updater.tree.build(*folders, *comics);
    else
        updater.tree.load(db, 0);
    for (qulonglong id : std::as_const(topLevel))
        updater.recompute(id);

    // One item, so the stream adds no blanks inside the text.
    QLOG_INFO() << qPrintable(QStringLiteral("updateChildrenInfo took %1ms").arg(timer.elapsed()));
}

} // namespace

// Recomputes the folder together with its whole subtree, as its hash may come from a subfolder
// several levels down. The returned copy carries the new values; its other fields are as loaded
// before the update.
Folder DBHelper::updateFolderChildrenInfo(qulonglong folderId, QSqlDatabase &db)
{
    Folder folder = loadFolder(folderId, db);
    ChildrenInfoUpdater updater(db);
    updater.tree.load(db, folderId);
    const std::pair<int, QString> info = updater.recompute(folderId);
    folder.numChildren = info.first;
    folder.firstChildHash = info.second;
    return folder;
}

// Climbs to the ancestor directly under the root and recomputes from there, which covers each
// parent on the way. For /a/b/c the climb goes from c to b to a, and one pass over a also updates
// b and c.
void DBHelper::updateParentsChildrenInfo(const Folder &folder, QSqlDatabase &db)
{
    Folder current = folder;
    QSet<qulonglong> visited;
    bool moved = false;
    // Stops below the root, at a parent id of 0, or at a parent already climbed from, which would
    // mean the parents form a loop.
    while (current.parentId != 1 && current.parentId != 0 && !visited.contains(current.parentId)) {
        visited.insert(current.id);
        current = loadFolder(current.parentId, db);
        moved = true;
    }
    // A folder directly under the root never enters the loop, so nothing is written for it, its
    // own values included. A climb that ended at 0 or in a loop writes nothing either.
    if (moved && current.parentId == 1)
        updateFolderChildrenInfo(current.id, db);
}

void DBHelper::updateChildrenInfo(QSqlDatabase &db)
{
    updateChildrenInfoFrom(db, nullptr, nullptr);
}

// The maps must match the tables as they are now. Stored values are compared with those in
// `folders`, so an outdated map could make a needed write look unnecessary.
void DBHelper::updateChildrenInfo(QSqlDatabase &db, const QHash<qulonglong, QList<Folder>> &folders,
    const QHash<qulonglong, QList<ListedComic>> &comics)
{
    updateChildrenInfoFrom(db, &folders, &comics);
}

bool DBHelper::setFolderType(qulonglong folderId, QSqlDatabase &db, Zimbrel::FileType type)
{
    QSet<qulonglong> visited;
    return setFolderTypeRecursive(folderId, db, type, visited);
}

// Updates the folder's own row first, then the path of all folders and comics below it. Parent ids
// do not change, so paths are all that has to follow. After a failure some rows may already be
// changed, which the caller has to roll back.
bool DBHelper::renameFolder(qulonglong folderId, const QString &newName, const QString &oldPath, const QString &newPath,
                            QSqlDatabase &db, QString *error)
{
    if (error)
        error->clear();
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    {
        QSqlQuery query(db);
        // Requiring the old path as well as the id makes the rename fail if the row has meanwhile
        // moved elsewhere.
        query.prepare(QStringLiteral("UPDATE folder SET name = :name, path = :newPath WHERE id = :id AND path = :oldPath"));
        query.bindValue(QStringLiteral(":name"), newName);
        query.bindValue(QStringLiteral(":newPath"), newPath);
        query.bindValue(QStringLiteral(":id"), folderId);
        query.bindValue(QStringLiteral(":oldPath"), oldPath);
        const bool ok = query.exec();
        // A statement that matched no row is no database error, so the error text is blank and the
        // translated message is used in its place.
        if (!ok || query.numRowsAffected() != 1) {
            const QString text = query.lastError().text();
            return fail(!text.trimmed().isEmpty()
                            ? text
                            : QCoreApplication::translate("DBHelper", "The folder entry could not be found in the library database."));
        }
    }

    // substr counts characters, so the prefix test is exact for any name (no LIKE patterns). The
    // lengths are the database's own: QString counts UTF-16 units, two for a character such as an
    // emoji, which would miss every path below such a folder.
    const QString prefix = oldPath + QLatin1Char('/');
    for (const char *table : { "folder", "comic" }) {
        QSqlQuery query(db);
        // With /a/old renamed to /a/new, the old path is 6 characters long, so /a/old/x.cbz keeps
        // its text from character 7 on, "/x.cbz", and becomes /a/new/x.cbz.
        query.prepare(QStringLiteral("UPDATE %1 SET path = :newPath || substr(path, length(:oldPath) + 1) "
                                     "WHERE substr(path, 1, length(:prefixForLength)) = :prefix")
                          .arg(QLatin1String(table)));
        query.bindValue(QStringLiteral(":newPath"), newPath);
        query.bindValue(QStringLiteral(":oldPath"), oldPath);
        query.bindValue(QStringLiteral(":prefixForLength"), prefix);
        query.bindValue(QStringLiteral(":prefix"), prefix);
        if (!query.exec())
            return fail(query.lastError().text());
    }
    return true;
}

bool DBHelper::updateComicLocation(quint64 comicId, quint64 parentId, const QString &fileName, const QString &path,
                                   QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE comic SET parentId = :parentId, fileName = :fileName, path = :path WHERE id = :id"));
    query.bindValue(QStringLiteral(":parentId"), parentId);
    query.bindValue(QStringLiteral(":fileName"), fileName);
    query.bindValue(QStringLiteral(":path"), path);
    query.bindValue(QStringLiteral(":id"), comicId);
    // An id without a row runs without error but changes nothing, so the row count is what tells
    // the caller about it.
    return query.exec() && query.numRowsAffected() == 1;
}

// Walks the path from the root, creating the folders that are missing, and returns the id of the
// last one. An empty path gives the root, 1; a failure gives 0. Folders created before a failure
// remain, with their ids in `createdIds`.
quint64 DBHelper::ensureFolderPath(const QString &relativePath, QSqlDatabase &db, QList<quint64> *createdIds)
{
    // Leading, trailing and doubled slashes do not matter: "/a//b/" yields a and b, which are
    // stored with the paths /a and /a/b.
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    quint64 parentId = 1;
    if (parts.isEmpty())
        return parentId;

    QString accumulated;
    Zimbrel::FileType inherited = loadFolder(1, db).type;
    for (const QString &part : parts) {
        accumulated += QLatin1Char('/') + part;
        const Folder existing = loadFolderByName(part, parentId, db);
        if (existing.knownId) {
            // A new folder takes the type of its nearest existing ancestor, so the type carried
            // along changes with each existing folder passed.
            inherited = existing.type;
            parentId = existing.id;
            continue;
        }
        Folder folder(part, accumulated);
        folder.parentId = parentId;
        folder.knownParent = true;
        folder.type = inherited;
        const quint64 id = insertFolder(folder, db);
        if (id == 0) {
            // Nothing below a folder that could not be made can be made either.
            QLOG_ERROR() << "ensureFolderPath: could not create" << accumulated;
            return 0;
        }
        // Parents come before their children in this list. Removing the folders again needs the
        // opposite order.
        if (createdIds)
            createdIds->append(id);
        parentId = id;
    }
    return parentId;
}

void DBHelper::syncFolderAddedFromContents(const QList<quint64> &folderIds, QSqlDatabase &db)
{
    QSqlQuery query(db);
    // MIN looks at the comics directly in the folder. Without any, or without dates on them, it
    // gives NULL and COALESCE keeps the present value.
    query.prepare(QStringLiteral("UPDATE folder SET added = COALESCE((SELECT MIN(ci.added) FROM comic c "
                                 "INNER JOIN comic_info ci ON c.comicInfoId = ci.id WHERE c.parentId = folder.id), added) "
                                 "WHERE id = :id"));
    for (quint64 id : folderIds) {
        query.bindValue(QStringLiteral(":id"), id);
        if (!query.exec()) {
            QLOG_ERROR() << "syncFolderAddedFromContents: update failed for folder" << id << query.lastError().text();
        }
    }
}

// Removes the folders that have neither comics nor subfolders. The order of `paths` matters: with
// /a/b before /a both can go, but with /a first it still has a child and stays.
void DBHelper::removeEmptyFolderPaths(const QStringList &paths, QSqlDatabase &db, QList<QVariantMap> *removedRows)
{
    for (const QString &path : paths) {
        QVariantMap row;
        {
            QSqlQuery select(db);
            // All columns are read, so that restoreFolderRows can later bring the row back with
            // its id and settings.
            select.prepare(QStringLiteral("SELECT * FROM folder WHERE path = :path AND id <> 1 "
                                          "AND NOT EXISTS (SELECT 1 FROM comic WHERE comic.parentId = folder.id) "
                                          "AND NOT EXISTS (SELECT 1 FROM folder AS child WHERE child.parentId = folder.id)"));
            select.bindValue(QStringLiteral(":path"), path);
            if (!select.exec()) {
                QLOG_ERROR() << "removeEmptyFolderPaths: select failed for" << path << select.lastError().text();
                continue;
            }
            if (!select.next())
                continue;
            const QSqlRecord record = select.record();
            for (int i = 0; i < record.count(); ++i)
                row.insert(record.fieldName(i), record.value(i));
        }

        QSqlQuery remove(db);
        remove.prepare(QStringLiteral("DELETE FROM folder WHERE id = :id"));
        remove.bindValue(QStringLiteral(":id"), row.value(QStringLiteral("id")));
        if (!remove.exec()) {
            QLOG_ERROR() << "removeEmptyFolderPaths: delete failed for" << path << remove.lastError().text();
            continue;
        }
        // Recorded only once the delete has succeeded, so the list never offers a row for
        // restoring that is still in the table.
        if (removedRows)
            removedRows->append(row);
    }
}

// The emptiness test is part of the DELETE, so a folder that has gained content is simply left
// alone. Nested folders must be listed deepest first, the reverse of the order ensureFolderPath
// collects them in.
void DBHelper::removeEmptyFolderRows(const QList<quint64> &folderIds, QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM folder WHERE id = :id AND id <> 1 "
                                 "AND NOT EXISTS (SELECT 1 FROM comic WHERE comic.parentId = folder.id) "
                                 "AND NOT EXISTS (SELECT 1 FROM folder AS child WHERE child.parentId = folder.id)"));
    for (quint64 id : folderIds) {
        query.bindValue(QStringLiteral(":id"), id);
        if (!query.exec()) {
            QLOG_ERROR() << "removeEmptyFolderRows: delete failed for folder" << id << query.lastError().text();
        }
    }
}

// Puts back rows saved by removeEmptyFolderPaths, under their old ids, so that references to those
// ids fit again. A failed insert is logged and the rest are still tried; the result then is false.
bool DBHelper::restoreFolderRows(const QList<QVariantMap> &rows, QSqlDatabase &db)
{
    QList<QVariantMap> sorted = rows;
    // Fewer slashes means higher up: /a has one and /a/b has two, so a parent is inserted before
    // its children.
    std::sort(sorted.begin(), sorted.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(QStringLiteral("path")).toString().count(QLatin1Char('/'))
            < b.value(QStringLiteral("path")).toString().count(QLatin1Char('/'));
    });

    // Column names come from the table itself; keys of the rows only select among them.
    const QSqlRecord columns = db.record(QStringLiteral("folder"));
    bool ok = true;
    for (const QVariantMap &row : std::as_const(sorted)) {
        bool idOk = false;
        const quint64 id = row.value(QStringLiteral("id")).toULongLong(&idOk);
        // A row without a usable id is passed over and does not count as a failure.
        if (!idOk || id == 0)
            continue;

        QStringList names;
        QStringList placeholders;
        QList<QVariant> values;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            const int index = columns.indexOf(it.key());
            if (index < 0)
                continue;
            const QString column = columns.fieldName(index);
            // The column lookup ignores case, so two keys differing only in case would name the
            // same column twice and make the INSERT invalid. The first one wins.
            if (names.contains(column))
                continue;
            names.append(column);
            placeholders.append(QLatin1Char(':') + column);
            values.append(it.value());
        }

        QSqlQuery insert(db);
        // A row that clashes with an existing one on a unique column is skipped without an error,
        // so existing data is kept and the result stays true.
        insert.prepare(QStringLiteral("INSERT OR IGNORE INTO folder (%1) VALUES (%2)")
                           .arg(names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))));
        for (qsizetype i = 0; i < placeholders.size(); ++i)
            insert.bindValue(placeholders.at(i), values.at(i));
        if (!insert.exec()) {
            QLOG_ERROR() << "restoreFolderRows: insert failed for" << row.value(QStringLiteral("path")).toString()
                         << insert.lastError().text();
            ok = false;
        }
    }
    return ok;
}
