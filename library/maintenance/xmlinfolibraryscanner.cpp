/*
 * Rereads the metadata file inside comic archives on a worker thread and stores the results in the
 * library database. The thread loads the archive library, opens its own database connection, takes
 * the write lock, then goes through the rows of the whole library or of a given list of folders.
 * The rows share one transaction, and a stop request ends the loops early but still commits what
 * was done.
 */
#include "xmlinfolibraryscanner.h"

#include "archive/compressedarchive.h"
#include "comicinfoxml.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "initialcomicinfoextractor.h"
#include "qslog.h"
#include "zimbrelutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

namespace Zimbrel {

XMLInfoLibraryScanner::XMLInfoLibraryScanner() = default;

// The thread uses this object's members, so it has to end before they are destroyed. The wait can
// last as long as the comic being read.
XMLInfoLibraryScanner::~XMLInfoLibraryScanner()
{
    stopRequested = true;
    wait();
}

QList<qulonglong> XMLInfoLibraryScanner::subtreeFolderIds(const QModelIndex &folder, int idRole)
{
    QList<qulonglong> ids;
    // An index without a model gives an empty list, with which a folder scan reads nothing.
    if (!folder.isValid() || !folder.model())
        return ids;
    iterateModelTree(folder, folder.model(), [&ids, idRole](const QModelIndex &index) {
        ids.append(index.data(idRole).toULongLong());
        return true;
    });
    return ids;
}

void XMLInfoLibraryScanner::stop()
{
    stopRequested = true;
}

void XMLInfoLibraryScanner::run()
{
    std::unique_ptr<QLibrary> archiveLibrary(load7zLibrary());
    if (!archiveLibrary->load()) {
        QLOG_ERROR() << "Loading 7z.dll : " << archiveLibrary->errorString();
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::exit(archiveLibraryMissingExitCode); }, Qt::QueuedConnection);
        return;
    }

    // Opened here because a Qt SQL connection may be used only in the thread that created it.
    QSqlDatabase db = DataBaseManagement::loadDatabase(metadataPath);
    if (!db.isValid() || !db.isOpen()) {
        const QString message = QStringLiteral("Unable to open database at: %1").arg(metadataPath);
        QLOG_ERROR() << "ComicInfo.xml rescan failed:" << message;
        if (db.isValid())
            DataBaseManagement::removeConnection(db);
        emit failed(message);
        return;
    }
    // The write lock is taken at once: with another writer on the library every row would fail
    // on its own, unseen, and the scan would still end as a success.
    QSqlQuery begin(db);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        const QString message
            = QStringLiteral("Unable to start the ComicInfo.xml rescan: %1").arg(begin.lastError().text());
        // Releases the statement before its connection is removed; Qt warns about a connection
        // that queries still use.
        begin = QSqlQuery();
        QLOG_ERROR() << message;
        db.close();
        DataBaseManagement::removeConnection(db);
        emit failed(message);
        return;
    }
    begin = QSqlQuery();

    if (!folderMode) {
        QSqlQuery query(db);
        // Rows are read once in order, so Qt need not cache the results of a large library.
        query.setForwardOnly(true);
        if (query.exec(
                QStringLiteral("SELECT * FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id)")))
            processRows(query, db);
        else {
            QLOG_ERROR() << "ComicInfo.xml rescan: unable to list comics:" << query.lastError().text();
        }
    } else {
        for (const qulonglong folderId : std::as_const(folderIds)) {
            if (stopRequested)
                break;
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.prepare(
                QStringLiteral("SELECT * FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) "
                               "WHERE c.parentId = :parentId"));
            query.bindValue(QStringLiteral(":parentId"), folderId);
            if (query.exec())
                processRows(query, db);
        }
    }

    QString commitError;
    // Reached after a stop as well, so comics finished before it keep their new data. A failed
    // commit is rolled back, and its signal is sent after the connection is gone.
    if (!db.commit()) {
        commitError
            = QStringLiteral("Unable to save the ComicInfo.xml rescan: %1").arg(db.lastError().text());
        QLOG_ERROR() << commitError;
        db.rollback();
    }
    db.close();
    DataBaseManagement::removeConnection(db);
    if (!commitError.isEmpty())
        emit failed(commitError);
}

void XMLInfoLibraryScanner::processRows(QSqlQuery &query, QSqlDatabase &db)
{
    // Column positions are looked up once, ahead of the loop, as they are the same for all rows of
    // the query.
    const QSqlRecord record = query.record();
    const int fileNameColumn = record.indexOf(QStringLiteral("fileName"));
    const int pathColumn = record.indexOf(QStringLiteral("path"));
    const QString root = QDir::cleanPath(libraryPath);

    // The stop flag is tested between comics, so one already started is finished and saved.
    while (!stopRequested && query.next()) {
        const QString path = query.value(pathColumn).toString();
        emit comicScanned(path, query.value(fileNameColumn).toString());

        // The join makes "comicInfoId" equal to the id of the comic_info row, and that is the row
        // to update.
        ComicInfo info = DBHelper::getComicInfoFromQuery(query, QStringLiteral("comicInfoId"));
        // Pages count from 1: a missing value, 0 or -3 gives 1, while 5 stays 5.
        const int coverPage = info.coverPage.isNull() ? 1 : std::max(1, info.coverPage.toInt());
        InitialComicInfoExtractor extractor(root + path, QStringLiteral("None"), coverPage, true);
        extractor.extract();
        // The parser fills `info` on top of the stored values, and the row is written only when it
        // reports success.
        if (parseComicInfoXml(extractor.getXMLInfoRawData(), info))
            DBHelper::updateComicInfo(info, db);
    }
}

} // namespace Zimbrel
