/*
 * Repairs the metadata rows of one library on a thread of its own: rows without a page count (kind
 * 0), without a cover file (kind 1) or without a usable cover ratio (kind 2). repair sets the
 * inputs and clears the results; run then takes the lock, makes a backup, tidies up after an
 * interrupted run and reads the rows in batches by rising id. Each record goes through
 * processRecord to repairRecord, which changes row and cover file together. A comic that fails is
 * counted and passed over, while a lock, backup, database or archive library failure ends the run.
 */
#include "comicinforepairer.h"

#include "archive/compressedarchive.h"
#include "comicinfoxml.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "initialcomicinfoextractor.h"
#include "librarymaintenancelock.h"
#include "qslog.h"
#include "zimbrelutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace {

// Both are appended to the full cover name: h.jpg gives h.jpg.repair-new.jpg for the image to be
// installed and h.jpg.repair-old for the one set aside. cleanUpInterruptedRepair finds leftovers
// by these endings.
const QString newSuffix = QStringLiteral(".repair-new.jpg");
const QString oldSuffix = QStringLiteral(".repair-old");

// NULL, text that is no number, zero, negative values, infinity and NaN all count as unusable.
bool usableRatio(const QVariant &value)
{
    bool ok = false;
    const double ratio = value.toDouble(&ok);
    return !value.isNull() && ok && std::isfinite(ratio) && ratio > 0;
}

} // namespace

namespace Zimbrel {

ComicInfoRepairer::ComicInfoRepairer(QSettings *settings)
    : m_settings(settings)
{
}

ComicInfoRepairer::~ComicInfoRepairer()
{
    // The thread works on this object's members, so they must outlive it. The flag shortens the
    // wait to the comic in hand.
    m_stopRequested = true;
    wait();
}

void ComicInfoRepairer::repair(const QString &libraryPath, const QString &metadataPath, bool removeStaleLock)
{
    // A call during a run is ignored, because the thread is using the members set below.
    if (isRunning())
        return;
    m_libraryPath = QDir::cleanPath(libraryPath);
    m_metadataPath = QDir::cleanPath(metadataPath);
    m_removeStaleLock = removeStaleLock;
    // Read on the caller's thread before the start, so the whole run uses one value. Without
    // settings the XML import is off.
    m_importXml = m_settings
        ? m_settings->value(QStringLiteral("libraryConfig/IMPORT_COMIC_INFO_XML_METADATA"), false).toBool()
        : false;
    // A stop left over from an earlier run would otherwise end this one at once.
    m_stopRequested = false;
    repairedCount = failedCount = missingCount = 0;
    stopped = false;
    errorText.clear();
    failedPaths.clear();
    missingPaths.clear();
    lockBusy = false;
    lockHolderOnThisHost = false;
    lockHolder.clear();
    lockDetails.clear();
    start();
}

void ComicInfoRepairer::stop()
{
    // Only sets a flag, which the thread looks at between comics and while reading rows.
    m_stopRequested = true;
}

QString ComicInfoRepairer::coverPathForHash(const QString &hash) const
{
    return m_metadataPath + QStringLiteral("/covers/") + hash + QStringLiteral(".jpg");
}

void ComicInfoRepairer::run()
{
    LibraryMaintenanceLock lock(m_libraryPath);
    if (!lock.tryLock(m_removeStaleLock)) {
        // A busy lock is not reported through failed; the owner learns of it from lockBusy and the
        // holder's fields. Other lock errors are reported.
        lockBusy = lock.isBusy();
        lockHolder = lock.lockHolder;
        lockHolderOnThisHost = lock.lockHolderOnThisHost;
        errorText = lock.errorMessage();
        if (!lockBusy)
            emit failed(errorText);
        return;
    }

    QString error;
    // Comes before the clean-up and the first update, so nothing is changed without a backup.
    if (!DataBaseManagement::backupDatabase(m_libraryPath, BackupReason::BeforeRepair, &error)) {
        errorText = QStringLiteral("Unable to back up library database: %1").arg(error);
        QLOG_ERROR() << errorText;
        emit failed(errorText);
        return;
    }

    m_db = DataBaseManagement::loadDatabase(m_metadataPath);
    if (!m_db.isValid() || !m_db.isOpen()) {
        errorText = QStringLiteral("Unable to open database at: %1").arg(m_metadataPath);
        // A connection that failed to open can still be registered and then has to be removed.
        if (m_db.isValid())
            DataBaseManagement::removeConnection(m_db);
        emit failed(errorText);
        return;
    }

    // Needs the lock, since the files of another repair still running would look like leftovers.
    cleanUpInterruptedRepair();

    // Batches continue after the last id examined, not the last one repaired, so a comic that
    // cannot be repaired is met once per run and the loop comes to an end.
    qulonglong afterId = 0;
    for (;;) {
        if (m_stopRequested) {
            stopped = true;
            break;
        }
        Batch batch;
        if (!readBatch(afterId, batch, error)) {
            errorText = error;
            emit failed(errorText);
            break;
        }
        bool endRun = false;
        for (const Record &record : std::as_const(batch.records)) {
            if (m_stopRequested) {
                stopped = true;
                break;
            }
            if (!processRecord(record)) {
                endRun = true;
                break;
            }
        }
        // A stop during reading can leave a batch without records, so the loop above never sees
        // it. reachedEnd is false then, and the check at the top of the next round sets stopped.
        if (endRun || stopped || !errorText.isEmpty() || batch.reachedEnd)
            break;
        afterId = batch.lastId;
    }

    m_db.close();
    DataBaseManagement::removeConnection(m_db);
    // Only the wrapper object goes. The library stays in memory, and m_archiveLibraryLoaded stays
    // true, so a later run does not load it again.
    m_archiveLibrary.reset();
}

void ComicInfoRepairer::cleanUpInterruptedRepair()
{
    QDir covers(m_metadataPath + QStringLiteral("/covers"));
    if (!covers.exists())
        return;
    const QStringList olds = covers.entryList({ QLatin1Char('*') + oldSuffix }, QDir::Files | QDir::Hidden);
    for (const QString &name : olds) {
        const QString oldPath = covers.filePath(name);
        const QString coverPath = oldPath.left(oldPath.size() - oldSuffix.size());
        // An old file without its cover means the run ended between the two renames in
        // installCover, so the old cover is put back. If a cover is in place, the old one is
        // surplus.
        if (QFileInfo::exists(coverPath))
            QFile::remove(oldPath);
        else
            QFile::rename(oldPath, coverPath);
    }
    // An image still under its temporary name was never followed by a commit, so its row is
    // unchanged and will be found again.
    const QStringList news = covers.entryList({ QLatin1Char('*') + newSuffix }, QDir::Files | QDir::Hidden);
    for (const QString &name : news)
        QFile::remove(covers.filePath(name));
}

bool ComicInfoRepairer::readBatch(qulonglong afterId, Batch &batch, QString &error)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // There is no LIMIT, because how many rows it takes to fill a batch is unknown; reading simply
    // stops early. The order puts comics sharing one metadata row next to each other.
    query.prepare(QStringLiteral(
        "SELECT ci.id, ci.hash, ci.numPages, ci.coverSizeRatio, ci.coverPage, ci.usesExternalCover, c.path "
        "FROM comic_info ci INNER JOIN comic c ON c.comicInfoId = ci.id WHERE ci.id > :afterId "
        "ORDER BY ci.id, c.id"));
    query.bindValue(QStringLiteral(":afterId"), afterId);
    if (!query.exec()) {
        error = query.lastError().text();
        QLOG_ERROR() << "Unable to load comics for repair:" << error;
        return false;
    }

    // Holds unless a stop request or a full batch ends the reading early.
    batch.reachedEnd = true;
    bool havePrevious = false;
    qulonglong previousId = 0;
    bool previousRecorded = false;
    while (query.next()) {
        if (m_stopRequested) {
            batch.reachedEnd = false;
            break;
        }
        const qulonglong id = query.value(0).toULongLong();
        const QString path = query.value(6).toString();
        // A further comic of the same metadata row. It only adds its path, and not even that if
        // the row needed no repair.
        if (havePrevious && id == previousId) {
            if (previousRecorded)
                batch.records.last().paths.append(path);
            continue;
        }
        // Tested only when a new id begins, so the last record has all its paths by now. lastId
        // has not moved yet, so the row just read opens the next batch.
        if (batch.records.size() >= batchSize) {
            batch.reachedEnd = false;
            break;
        }
        havePrevious = true;
        previousId = id;
        // Moves over sound rows as well, so the next batch does not check them again.
        batch.lastId = id;

        const QString hash = query.value(1).toString();
        const QVariant numPages = query.value(2);
        // The widest repair is tested first and wins: restoring a page count also sees to cover
        // and ratio, and making a cover also writes the ratio. -1 stands for a sound row.
        int kind = -1;
        if (numPages.isNull() || numPages.toInt() < 1)
            kind = 0;
        else if (!QFileInfo::exists(coverPathForHash(hash)))
            kind = 1;
        else if (!usableRatio(query.value(3)))
            kind = 2;
        previousRecorded = kind >= 0;
        if (!previousRecorded)
            continue;

        Record record;
        record.kind = kind;
        record.id = id;
        record.hash = hash;
        const QVariant coverPage = query.value(4);
        record.coverPage = coverPage.isNull() ? 1 : coverPage.toInt();
        record.usesExternalCover = query.value(5).toBool();
        record.paths.append(path);
        batch.records.append(record);
    }
    return true;
}

bool ComicInfoRepairer::processRecord(const Record &record)
{
    const QString coverPath = coverPathForHash(record.hash);
    QString filePath;
    QString relativePath;
    // The comics behind these paths share one metadata row, so the first path that is a file will
    // do.
    for (const QString &path : record.paths) {
        const QFileInfo info(m_libraryPath + path);
        if (info.exists() && info.isFile()) {
            filePath = QDir::cleanPath(info.absoluteFilePath());
            relativePath = path;
            break;
        }
    }
    // A missing file is counted apart from failures and its row is left alone. Returning true lets
    // the run go on.
    if (filePath.isEmpty()) {
        relativePath = record.paths.isEmpty() ? QString() : record.paths.first();
        ++missingCount;
        missingPaths.append(relativePath);
        emit comicProcessed(relativePath, coverPath);
        return true;
    }

    const bool isPdf = QFileInfo(filePath).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    // Loaded at most once, and only when an archive has to be opened: PDFs do without it, and so
    // does kind 2, which reads just the cover image. A failed load ends the run, as other archives
    // would need it too.
    if ((record.kind == 0 || record.kind == 1) && !isPdf && !m_archiveLibraryLoaded) {
        m_archiveLibrary.reset(load7zLibrary());
        m_archiveLibrary->setLoadHints(QLibrary::PreventUnloadHint);
        if (!m_archiveLibrary->load()) {
            errorText = m_archiveLibrary->errorString();
            emit failed(errorText);
            return false;
        }
        m_archiveLibraryLoaded = true;
    }

    if (repairRecord(record, filePath, coverPath)) {
        ++repairedCount;
    } else {
        ++failedCount;
        failedPaths.append(relativePath);
    }
    emit comicProcessed(relativePath, coverPath);
    return true;
}

ComicInfoRepairer::Extraction ComicInfoRepairer::reextract(
    const QString &filePath, int coverPage, bool withXml) const
{
    // Pages count from 1, so a stored 0 or negative number means the first page.
    coverPage = std::max(1, coverPage);
    Extraction result;
    {
        InitialComicInfoExtractor extractor(filePath, QString(), coverPage, withXml);
        extractor.extract();
        result.pages = extractor.getNumPages();
        result.cover = extractor.getCoverImage();
        result.width = extractor.getOriginalCoverSize().first;
        result.height = extractor.getOriginalCoverSize().second;
        result.xml = extractor.getXMLInfoRawData();
        result.validCover = extractor.hasValidCover();
    }
    // The comic has pages but the chosen one gave no cover, as with page 30 of 24, so page 1 is
    // tried. If page 1 was asked for already, a second pass would only repeat the first. XML is
    // requested again only if none was found.
    if (result.pages > 0 && !result.validCover && coverPage > 1) {
        InitialComicInfoExtractor extractor(filePath, QString(), 1, withXml && result.xml.isEmpty());
        extractor.extract();
        result.pages = extractor.getNumPages();
        result.cover = extractor.getCoverImage();
        result.width = extractor.getOriginalCoverSize().first;
        result.height = extractor.getOriginalCoverSize().second;
        result.validCover = extractor.hasValidCover();
        if (result.xml.isEmpty())
            result.xml = extractor.getXMLInfoRawData();
    }
    return result;
}

bool ComicInfoRepairer::repairRecord(const Record &record, const QString &filePath, const QString &coverPath)
{
    if (record.kind == 1) {
        const Extraction extraction = reextract(filePath, record.coverPage, false);
        // The height is a divisor further down, so it must be at least 1.
        if (!extraction.validCover || extraction.cover.isNull() || extraction.height < 1)
            return false;
        QStringList clauses = { QStringLiteral("originalCoverSize = :originalCoverSize"),
            QStringLiteral("coverSizeRatio = :coverSizeRatio") };
        // The new cover comes from the comic itself, so the row must no longer claim an external
        // one.
        if (record.usesExternalCover)
            clauses << QStringLiteral("usesExternalCover = 0") << QStringLiteral("lastTimeCoverSet = 0");
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("UPDATE comic_info SET %1 WHERE id = :id")
                          .arg(clauses.join(QStringLiteral(", "))));
        // A page of 1000 by 1500 is stored as 1000x1500 with a ratio of about 0.667.
        query.bindValue(QStringLiteral(":originalCoverSize"),
            QStringLiteral("%1x%2").arg(extraction.width).arg(extraction.height));
        query.bindValue(
            QStringLiteral(":coverSizeRatio"), double(extraction.width) / double(extraction.height));
        query.bindValue(QStringLiteral(":id"), record.id);
        // Passed on prepared but not executed, because installCover has to run it inside its
        // transaction.
        return installCover(query, coverPath, extraction.cover);
    }

    if (record.kind == 2) {
        // The ratio is taken from the cover file itself, so the comic need not be opened.
        const QImage existing(coverPath);
        if (existing.isNull() || existing.height() < 1)
            return false;
        QSqlQuery query(m_db);
        query.prepare(
            QStringLiteral("UPDATE comic_info SET coverSizeRatio = :coverSizeRatio WHERE id = :id"));
        query.bindValue(
            QStringLiteral(":coverSizeRatio"), double(existing.width()) / double(existing.height()));
        query.bindValue(QStringLiteral(":id"), record.id);
        return runUpdate(query);
    }

    // A missing page count.
    const ComicInfo info = DBHelper::loadComicInfo(record.hash, m_db);
    QImage existingCover;
    bool keepCover = false;
    // An external cover cannot be made again from the comic, so it is kept as long as it still
    // loads. If it does not, a page of the comic takes its place.
    if (info.existOnDb && info.usesExternalCover.toBool()) {
        existingCover = QImage(coverPath);
        keepCover = !existingCover.isNull();
    }
    const Extraction extraction = reextract(filePath, record.coverPage, m_importXml);
    // Without a page count there is nothing to repair here, even if the cover is kept.
    if (!info.existOnDb || extraction.pages <= 0)
        return false;
    if (!keepCover && (!extraction.validCover || extraction.cover.isNull() || extraction.height < 1))
        return false;

    // Parsing works on a copy, so the stored ratio tested below is still the one from the row.
    ComicInfo parsedInfo = info;
    const bool parsed = m_importXml && parseComicInfoXml(extraction.xml, parsedInfo);

    QStringList clauses = { QStringLiteral("numPages = :numPages") };
    // A kept cover's ratio is written only if the stored one is unusable. The binding further down
    // repeats these conditions and must change along with them, so that placeholders and values
    // match.
    const bool writeRatio = !keepCover || !usableRatio(info.coverSizeRatio);
    if (keepCover) {
        if (writeRatio)
            clauses << QStringLiteral("coverSizeRatio = :coverSizeRatio");
    } else {
        clauses << QStringLiteral("originalCoverSize = :originalCoverSize")
                << QStringLiteral("coverSizeRatio = :coverSizeRatio");
        if (record.usesExternalCover)
            clauses << QStringLiteral("usesExternalCover = 0") << QStringLiteral("lastTimeCoverSet = 0");
    }
    if (parsed) {
        // arg fills both places: a column named title gives title = :title.
        for (const QString &column : comicInfoXmlColumns())
            clauses << QStringLiteral("%1 = :%1").arg(column);
    }

    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("UPDATE comic_info SET %1 WHERE id = :id").arg(clauses.join(QStringLiteral(", "))));
    query.bindValue(QStringLiteral(":numPages"), extraction.pages);
    query.bindValue(QStringLiteral(":id"), record.id);
    if (keepCover) {
        if (writeRatio)
            query.bindValue(QStringLiteral(":coverSizeRatio"),
                double(existingCover.width()) / double(std::max(1, existingCover.height())));
    } else {
        query.bindValue(QStringLiteral(":originalCoverSize"),
            QStringLiteral("%1x%2").arg(extraction.width).arg(extraction.height));
        query.bindValue(
            QStringLiteral(":coverSizeRatio"), double(extraction.width) / double(extraction.height));
    }
    if (parsed)
        bindComicInfoXmlColumns(query, parsedInfo);

    return keepCover ? runUpdate(query) : installCover(query, coverPath, extraction.cover);
}

bool ComicInfoRepairer::runUpdate(QSqlQuery &query)
{
    if (!m_db.transaction()) {
        QLOG_ERROR() << "Unable to start comic info repair transaction:" << m_db.lastError().text();
        return false;
    }
    // Exactly one row has to change. Zero means it has gone since the batch was read, and that
    // counts as a failure.
    if (!query.exec() || query.numRowsAffected() != 1) {
        QLOG_ERROR() << "Unable to update repaired comic info:" << query.lastError().text();
        m_db.rollback();
        return false;
    }
    if (!m_db.commit()) {
        QLOG_ERROR() << "Unable to commit repaired comic info:" << m_db.lastError().text();
        m_db.rollback();
        return false;
    }
    return true;
}

bool ComicInfoRepairer::installCover(QSqlQuery &query, const QString &coverPath, const QImage &image)
{
    const QString newFile = coverPath + newSuffix;
    // Empty when there is no cover yet; the later steps test this to know whether there is one to
    // set aside or restore.
    const QString oldFile = QFileInfo::exists(coverPath) ? coverPath + oldSuffix : QString();

    QDir().mkpath(QFileInfo(coverPath).absolutePath());
    // Saving the image is the slow part, so it is done before the transaction opens.
    if (!saveCover(newFile, image)) {
        QFile::remove(newFile);
        QLOG_ERROR() << "Unable to save temporary repaired cover:" << newFile;
        return false;
    }
    if (!m_db.transaction()) {
        QFile::remove(newFile);
        QLOG_ERROR() << "Unable to start comic info repair transaction:" << m_db.lastError().text();
        return false;
    }
    if (!query.exec() || query.numRowsAffected() != 1) {
        QFile::remove(newFile);
        m_db.rollback();
        QLOG_ERROR() << "Unable to update repaired comic info:" << query.lastError().text();
        return false;
    }
    // QFile::rename does not overwrite, so the old cover has to leave its name first. The row is
    // already updated but not committed, and a rollback still undoes it.
    if (!oldFile.isEmpty() && !QFile::rename(coverPath, oldFile)) {
        QFile::remove(newFile);
        m_db.rollback();
        QLOG_ERROR() << "Unable to back up existing cover:" << coverPath;
        return false;
    }
    if (!QFile::rename(newFile, coverPath)) {
        if (!oldFile.isEmpty())
            QFile::rename(oldFile, coverPath);
        m_db.rollback();
        QLOG_ERROR() << "Unable to install repaired cover:" << coverPath;
        return false;
    }
    // The commit comes last because renames can be reversed by hand, while a committed row cannot
    // be rolled back.
    if (m_db.commit()) {
        // Kept until now, as it was the only way back to the previous cover.
        if (!oldFile.isEmpty())
            QFile::remove(oldFile);
        return true;
    }

    // Fetched before the rollback, which may replace the last error.
    const QString commitError = m_db.lastError().text();
    // The new cover must be gone before the old one can take its name again, so the restore is
    // tried only if the removal worked or no file was there.
    if (QFileInfo::exists(coverPath) && !QFile::remove(coverPath)) {
        QLOG_ERROR() << "Unable to remove failed repaired cover:" << coverPath;
    } else if (!oldFile.isEmpty() && !QFile::rename(oldFile, coverPath)) {
        QLOG_ERROR() << "Unable to restore previous cover:" << oldFile;
    }
    m_db.rollback();
    QLOG_ERROR() << "Unable to commit repaired comic info:" << commitError;
    return false;
}

} // namespace Zimbrel
