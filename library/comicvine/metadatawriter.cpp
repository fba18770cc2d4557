#include "metadatawriter.h"

#include "databasemanagement.h"
#include "dbhelper.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace MetadataWriter {

namespace {

// Rows changed through this connection so far; the helpers report no failures of their own.
qint64 totalChanges(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT total_changes()")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

QString tr(const char *text)
{
    return QCoreApplication::translate("ComicVineDialog", text);
}

bool write(QSqlDatabase &db, const QList<ComicDB> &comics, QString *error)
{
    if (!db.isOpen()) {
        *error = tr("The library database could not be opened.");
        return false;
    }
    if (!DataBaseManagement::beginWriteTransaction(db)) {
        *error = tr("The library database is busy or cannot be written.");
        return false;
    }
    const qint64 before = totalChanges(db);
    for (const ComicDB &comic : comics) {
        ComicInfo info = comic.info;
        DBHelper::updateComicInfo(info, db);
    }
    const qint64 after = totalChanges(db);
    if (before < 0 || after - before < comics.size()) {
        db.rollback();
        *error = tr("Not every comic could be written into the library database.");
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

} // namespace

bool writeComicsInfo(const QList<ComicDB> &comics, const QString &libraryDataPath, QString *error)
{
    QString failure;
    bool ok = false;
    {
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataPath);
        ok = write(db, comics, &failure);
        DataBaseManagement::removeConnection(db);
    }
    if (!ok && error)
        *error = failure;
    return ok;
}

} // namespace MetadataWriter
