#include "librarycreator.h"

#include "archive/compressedarchive.h"
#include "comicinfoxml.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "initialcomicinfoextractor.h"
#include "librarymaintenancelock.h"
#include "naturalorder.h"
#include "organizejournal.h"
#include "qslog.h"
#include "zimbrelconstants.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <optional>

namespace {

const QString metadataFolderName = QStringLiteral(".zimbrellibrary");
const QString metadataKey = QStringLiteral("/.zimbrellibrary");

bool readSetting(QSettings *settings, const char *key)
{
    if (!settings)
        return false;
    // A full key and no group state: the settings object may be read from other threads too.
    return settings->value(QStringLiteral("libraryConfig/") + QLatin1String(key), false).toBool();
}

// Natural order, and names it ranks equal (differing only in letter case) by their exact text, so
// that the disk and the database lists share one total order and pair each file with its own row.
int compareKeys(const QString &a, const QString &b)
{
    if (a == b)
        return 0;
    if (naturalLessThan(a, b))
        return -1;
    if (naturalLessThan(b, a))
        return 1;
    const int exact = QString::compare(a, b, Qt::CaseSensitive);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

// compareKeys by collation keys computed once a name: the collator ranks two texts as their
// keys compare, except that it puts an empty text first without looking at the other.
struct KeyedName {
    QString name;
    QCollatorSortKey key;
};

int compareKeyed(const KeyedName &a, const KeyedName &b)
{
    int order = 0;
    if (a.name.isEmpty() || b.name.isEmpty())
        order = a.name.isEmpty() ? (b.name.isEmpty() ? 0 : -1) : 1;
    else
        order = a.key.compare(b.key);
    if (order != 0)
        return order < 0 ? -1 : 1;
    const int exact = QString::compare(a.name, b.name, Qt::CaseSensitive);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

// `list` sorted by compareKeys of the names `nameOf` gives: the same sort over the same sequence,
// so entries the order ranks equal end up where sorting the list itself would put them.
template <typename T, typename NameOf> QList<T> inMergeOrder(const QList<T> &list, NameOf nameOf)
{
    std::vector<KeyedName> keys;
    keys.reserve(size_t(list.size()));
    for (const T &entry : list) {
        QString name = nameOf(entry);
        QCollatorSortKey key = naturalCollator.sortKey(name);
        keys.push_back({ std::move(name), std::move(key) });
    }
    std::vector<qsizetype> order(size_t(list.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
        [&keys](qsizetype a, qsizetype b) { return compareKeyed(keys[size_t(a)], keys[size_t(b)]) < 0; });
    QList<T> sorted;
    sorted.reserve(list.size());
    for (const qsizetype index : order)
        sorted.append(list.at(index));
    return sorted;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// An entry of a folder as the update lists it: its name as text and as the system has it, and its
// file information made only when asked for (most files are only compared with their rows).
class ListedEntry {
public:
    ListedEntry(const QDir &dir, QString name, QByteArray localName)
        : m_dir(&dir)
        , m_name(std::move(name))
        , m_localName(std::move(localName))
    {
    }
    const QString &fileName() const { return m_name; }
    const QByteArray &localName() const { return m_localName; }
    const QFileInfo &info() const
    {
        if (!m_info)
            m_info.emplace(m_dir->filePath(m_name));
        return *m_info;
    }

private:
    const QDir *m_dir;
    QString m_name;
    QByteArray m_localName;
    mutable std::optional<QFileInfo> m_info;
};

// The folders and files a listing of `dir` without hidden entries gives (files only where
// `keepFile` takes their names), in the directory's own order. Entries that are neither, such
// as links to nothing, are left out as such a listing leaves them. The entry types come from the
// directory itself; only links and entries of unknown type take a stat: the listing's own file
// information cost more than the walk itself.
template <typename KeepFile>
void listFolder(const QDir &dir, QList<ListedEntry> &folders, QList<ListedEntry> &files, KeepFile keepFile)
{
    DIR *stream = ::opendir(QFile::encodeName(dir.path()).constData());
    if (!stream)
        return;
    const int fd = ::dirfd(stream);
    while (const dirent *entry = ::readdir(stream)) {
        // Hidden, and "." and "..".
        if (entry->d_name[0] == '.')
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target { };
            if (::fstatat(fd, entry->d_name, &target, 0) != 0)
                continue;
            bool isLink = entry->d_type == DT_LNK;
            if (!isLink) {
                struct stat own { };
                isLink = ::fstatat(fd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
            }
            isFolder = S_ISDIR(target.st_mode);
            // A link to something else than a folder is listed with the files.
            isFile = !isFolder && (S_ISREG(target.st_mode) || isLink);
        }
        if (!isFolder && !isFile)
            continue;
        // The local name is that of the text (not the entry's own bytes), which is what file
        // information of that name would reach.
        QString name = QFile::decodeName(entry->d_name);
        if (isFolder) {
            QByteArray localName = QFile::encodeName(name);
            folders.append(ListedEntry(dir, std::move(name), std::move(localName)));
        } else if (keepFile(name)) {
            QByteArray localName = QFile::encodeName(name);
            files.append(ListedEntry(dir, std::move(name), std::move(localName)));
        }
    }
    ::closedir(stream);
}

void requestArchiveLibraryExit()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(archiveLibraryMissingExitCode); }, Qt::QueuedConnection);
}

} // namespace

LibraryCreator::LibraryCreator(QSettings *settings)
    : m_nameFilters(comicFileNameFilters)
    , m_settings(settings)
{
    setExtractionThreadCount(QThread::idealThreadCount());
    // As a directory listing applies its name filters: wildcards, letter case ignored, and a lone
    // "*" matching everything.
    if (!m_nameFilters.contains(QStringLiteral("*"))) {
        for (const QString &filter : std::as_const(m_nameFilters))
            m_nameFilterExpressions.append(QRegularExpression::fromWildcard(filter, Qt::CaseInsensitive));
        // Patterns that are "*" and a plain ASCII ending (the comic suffixes) match an ASCII name
        // exactly when it ends so, letters compared without case.
        const auto plainEnding = [](const QString &filter) {
            return filter.size() > 1 && filter.front() == QLatin1Char('*') && isAscii(filter)
                && std::none_of(filter.cbegin() + 1, filter.cend(),
                    [](QChar c) { return QStringView(u"*?[]\\").contains(c); });
        };
        if (std::all_of(m_nameFilters.cbegin(), m_nameFilters.cend(), plainEnding)) {
            for (const QString &filter : std::as_const(m_nameFilters))
                m_nameFilterEndings.append(filter.mid(1));
        }
    }
}

bool LibraryCreator::matchesNameFilters(const QString &fileName) const
{
    if (m_nameFilterExpressions.isEmpty())
        return true;
    if (!m_nameFilterEndings.isEmpty() && isAscii(fileName)) {
        return std::any_of(m_nameFilterEndings.cbegin(), m_nameFilterEndings.cend(),
            [&fileName](const QString &ending) { return fileName.endsWith(ending, Qt::CaseInsensitive); });
    }
    return std::any_of(m_nameFilterExpressions.cbegin(), m_nameFilterExpressions.cend(),
        [&fileName](const QRegularExpression &expression) { return expression.match(fileName).hasMatch(); });
}

LibraryCreator::~LibraryCreator()
{
    m_stopRequested = true;
    m_cancelled = true;
    wait();
}

void LibraryCreator::setExtractionThreadCount(int count)
{
    count = std::max(1, count);
    m_extractionPool.setMaxThreadCount(count);
    // Enough work in flight to keep every helper busy while the run thread writes rows.
    m_window = 2 * count + 2;
}

QString LibraryCreator::relativePathFor(const QString &sourcePath, const QString &entryPath)
{
    const QString root = QDir::cleanPath(sourcePath);
    const QString path = QDir::cleanPath(entryPath);
    if (root == QLatin1String("/"))
        return path;
    // Only the leading root goes: the same text further down the path is part of a name.
    if (path.startsWith(root) && (path.size() == root.size() || path.at(root.size()) == QLatin1Char('/')))
        return path.mid(root.size());
    return path;
}

QString LibraryCreator::relativePath(const QString &entryPath) const
{
    return relativePathFor(m_cleanSourcePath, entryPath);
}

QString LibraryCreator::coverPathForHash(const QString &hash) const
{
    return m_metadataPath + QStringLiteral("/covers/") + hash + QStringLiteral(".jpg");
}

void LibraryCreator::updateLibrary(const QString &source, const QString &target)
{
    m_creating = false;
    m_compareModifiedDate = readSetting(m_settings, "COMPARE_MODIFIED_DATE_ON_LIBRARY_UPDATES");
    m_singleFolder = false;
    m_sourcePath = source;
    m_metadataPath = target;
    m_mode = 1;
}

void LibraryCreator::createLibrary(const QString &source, const QString &target)
{
    m_creating = true;
    m_singleFolder = false;
    processLibrary(source, target);
}

void LibraryCreator::updateFolder(
    const QString &source, const QString &target, const QString &folder, qulonglong folderId)
{
    m_creating = false;
    m_compareModifiedDate = readSetting(m_settings, "COMPARE_MODIFIED_DATE_ON_LIBRARY_UPDATES");
    m_singleFolder = true;
    m_folderId = folderId;
    m_folderStack.clear();

    QString relative = relativePathFor(source, folder);
    if (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    const QStringList parts = relative.isEmpty() ? QStringList() : relative.split(QLatin1Char('/'));
    QLOG_DEBUG() << "folders found in relative path : " << parts << "-" << relative;

    {
        QSqlDatabase db = DataBaseManagement::loadDatabase(target);
        if (!db.isValid()) {
            QLOG_ERROR() << "Unable to find database at: " << target;
            emit failedOpeningDB(QStringLiteral("Unable to find database at: ") + target);
            return;
        }
        m_folderStack.append(std::make_shared<Folder>(DBHelper::loadFolder(1, db)));
        for (const QString &part : parts) {
            if (part.isEmpty())
                break;
            auto child
                = std::make_shared<Folder>(DBHelper::loadFolderByName(part, m_folderStack.last()->id, db));
            QLOG_DEBUG() << "Folder appended : " << child->id << " " << child->name << " " << child->parentId;
            m_folderStack.append(child);
        }
        DataBaseManagement::removeConnection(db);
    }
    QLOG_DEBUG() << "Relative path : " << relative;
    m_folderPath = folder;
    processLibrary(source, target);
}

void LibraryCreator::processLibrary(const QString &source, const QString &target)
{
    m_sourcePath = source;
    m_metadataPath = target;
    const QString version = DataBaseManagement::readDatabaseVersion(target + QStringLiteral("/library.zdb"));
    m_mode = (!version.isEmpty() || !m_creating) ? 1 : 0;
}

void LibraryCreator::stop()
{
    m_stopRequested = true;
}

void LibraryCreator::cancel()
{
    m_cancelled = true;
    m_stopRequested = true;
}

void LibraryCreator::run()
{
    m_stopRequested = false;
    m_cancelled = false;
    m_cleanSourcePath = QDir::cleanPath(m_sourcePath);
    m_importXml = readSetting(m_settings, "IMPORT_COMIC_INFO_XML_METADATA");
    m_visitedDirs.clear();
    m_newCovers.clear();

    std::unique_ptr<QLibrary> archiveLibrary(load7zLibrary());
    if (!archiveLibrary->load()) {
        QLOG_ERROR() << "Loading 7z.dll : " << archiveLibrary->errorString();
        requestArchiveLibraryExit();
        return;
    }

    if (m_mode == 0) {
        QDir().mkpath(m_metadataPath);
    } else if (!QFileInfo(m_metadataPath).isDir()) {
        // The lock files live there: without the folder the lock would fail and blame another
        // maintenance operation.
        const QString message = QStringLiteral("Unable to find database at: ") + m_metadataPath;
        QLOG_ERROR() << message;
        emit failedOpeningDB(message);
        return;
    }

    LibraryMaintenanceLock lock(m_sourcePath);
    if (!lock.tryLock(false)) {
        QLOG_ERROR() << lock.errorMessage();
        if (m_mode == 1)
            emit failedOpeningDB(lock.errorMessage());
        else
            emit failedCreatingDB(lock.errorMessage());
        return;
    }

    if (m_mode == 1)
        runUpdate();
    else
        runCreation();
    // Dropping the handle leaves the archive library loaded for the rest of the process.
}

void LibraryCreator::runUpdate()
{
    QString error;
    if (!DataBaseManagement::recoverInterruptedRestore(m_sourcePath, &error, true)) {
        QLOG_ERROR() << error;
        emit failedOpeningDB(error);
        return;
    }
    // The moved comics of a cut-off organize run would be dropped and added again under new ids,
    // losing their reading state: the library manager finishes or undoes the run first.
    if (const OrganizeFiles::InterruptedRun run = OrganizeFiles::findInterruptedRun(m_sourcePath); run.isValid()) {
        const QString message
            = QStringLiteral("An organize run of %1 in %2 stopped before the library was updated; open the library in "
                             "ZimbrelLibrary to finish or undo it. Nothing was changed: %3")
                  .arg(QDateTime::fromSecsSinceEpoch(run.startedAt).toString(Qt::ISODate),
                       QDir::toNativeSeparators(run.base), m_sourcePath);
        QLOG_ERROR() << message;
        emit failedOpeningDB(message);
        return;
    }
    QLOG_INFO() << "Starting to update folder" << m_folderPath << "in library ( " << m_sourcePath << ","
                << m_metadataPath << ")";
    if (!DataBaseManagement::backupDatabase(m_sourcePath, BackupReason::AutoUpdate, &error)) {
        const QString message = QStringLiteral("Unable to back up library database: %1").arg(error);
        QLOG_ERROR() << message;
        emit failedOpeningDB(message);
        return;
    }

    m_db = DataBaseManagement::loadDatabase(m_metadataPath);
    if (!m_db.isValid()) {
        const QString message = QStringLiteral("Unable to find database at: ") + m_metadataPath;
        QLOG_ERROR() << message;
        emit failedOpeningDB(message);
        return;
    }
    if (!m_db.isOpen()) {
        QLOG_ERROR() << "Unable to open database" << m_db.lastError().databaseText() << "-"
                     << m_db.lastError().driverText();
        const QString message
            = m_db.lastError().databaseText() + QStringLiteral("-") + m_db.lastError().driverText();
        DataBaseManagement::removeConnection(m_db);
        emit failedOpeningDB(message);
        m_creating = false;
        return;
    }
    m_connectionName = m_db.connectionName();

    if (libraryRootLooksUnmounted()) {
        // An empty root with comics on record is a disk or share that is not there right now:
        // removing everything would throw away the collection's reading state.
        const QString message
            = QStringLiteral("The library folder is empty, it may be on a disk or share that is not mounted; "
                             "nothing was changed: %1")
                  .arg(m_sourcePath);
        QLOG_ERROR() << message;
        DataBaseManagement::removeConnection(m_db);
        emit failedOpeningDB(message);
        m_creating = false;
        return;
    }

    if (!m_singleFolder) {
        m_folderStack.clear();
        m_folderStack.append(std::make_shared<Folder>(DBHelper::loadFolder(1, m_db)));
        QLOG_DEBUG() << "update whole library";
    }

    {
        QSqlQuery pragma(m_db);
        pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }
    // The write lock is taken at once: a library another program is writing to fails here, clearly,
    // instead of losing every change to "database is locked" and still reporting success.
    QSqlQuery begin(m_db);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        const QString message
            = QStringLiteral("Unable to start the library update: %1").arg(begin.lastError().text());
        begin = QSqlQuery();
        QLOG_ERROR() << message;
        m_db.close();
        DataBaseManagement::removeConnection(m_db);
        emit failedOpeningDB(message);
        m_creating = false;
        return;
    }
    begin = QSqlQuery();
    m_purgedCovers.clear();
    tuneUpdateConnection();
    loadListing();
    m_infoReader = std::make_unique<DBHelper::ComicInfoReader>(m_db);

    const QString start = m_singleFolder ? m_folderPath : m_sourcePath;
    markVisited(QFileInfo(m_sourcePath));
    if (m_singleFolder)
        markVisited(QFileInfo(start));
    updatePass(start);
    // A walk cut short by a stop has removed comics it may not have met again elsewhere (a file
    // moved to a later folder): their metadata rows must outlive this job.
    const bool walkComplete = !stopRequested();
    if (m_cancelled)
        dropActions();
    else
        drainActions();

    if (!m_cancelled) {
        if (m_singleFolder) {
            const Folder folder = DBHelper::updateFolderChildrenInfo(m_folderId, m_db);
            DBHelper::updateParentsChildrenInfo(folder, m_db);
        } else {
            // An update that wrote no folder or comic rows counts from the listing it began with.
            if (m_treeChanged)
                DBHelper::updateChildrenInfo(m_db);
            else
                DBHelper::updateChildrenInfo(m_db, m_listedFolders, m_listedComics);
            if (walkComplete)
                purgeUnusedInfo();
            else
                QLOG_INFO() << "Update stopped before its end: unused comic information kept";
        }
    }

    QString commitError;
    if (m_cancelled) {
        m_db.rollback();
        removeNewCovers();
    } else if (!m_db.commit()) {
        commitError = QStringLiteral("Unable to save the library update: %1").arg(m_db.lastError().text());
        QLOG_ERROR() << commitError;
        m_db.rollback();
        removeNewCovers();
    } else {
        // Covers of purged rows go only once the rows are gone for good.
        for (const QString &cover : std::as_const(m_purgedCovers))
            QFile::remove(cover);
    }
    m_purgedCovers.clear();
    m_newCovers.clear();
    m_listedFolders.clear();
    m_listedComics.clear();
    m_writtenAdded.clear();
    m_infoReader.reset();
    m_db.close();
    m_folderStack.clear();
    DataBaseManagement::removeConnection(m_db);

    if (!commitError.isEmpty()) {
        emit failedOpeningDB(commitError);
    } else if (!m_singleFolder) {
        if (m_creating)
            emit created();
        else
            emit updated();
        QLOG_INFO() << "Update library END";
    } else {
        emit updatedCurrentFolder(m_folderId);
    }
    m_creating = false;
}

void LibraryCreator::runCreation()
{
    QLOG_INFO() << "Starting to create new library ( " << m_sourcePath << "," << m_metadataPath << ")";
    QString error;
    if (!DataBaseManagement::prepareLibraryRecreation(m_sourcePath, &error)) {
        QLOG_ERROR() << error;
        emit failedCreatingDB(error);
        return;
    }
    m_folderStack.clear();
    QDir().mkpath(m_metadataPath + QStringLiteral("/covers"));

    m_db = DataBaseManagement::createDatabase(
        QDir::cleanPath(m_metadataPath) + QStringLiteral("/library.zdb"));
    m_connectionName = m_db.connectionName();
    if (!m_db.isOpen()) {
        QLOG_ERROR() << "Unable to create data base" << m_db.lastError().databaseText() << "-"
                     << m_db.lastError().driverText();
        const QString message
            = m_db.lastError().databaseText() + QStringLiteral("-") + m_db.lastError().driverText();
        DataBaseManagement::removeConnection(m_db);
        emit failedCreatingDB(message);
        m_creating = false;
        return;
    }

    m_folderStack.append(std::make_shared<Folder>(DBHelper::loadFolder(1, m_db)));
    const bool inTransaction = m_db.transaction();
    if (!inTransaction)
        QLOG_ERROR() << "Unable to start the library creation transaction:" << m_db.lastError().text();
    m_infoReader = std::make_unique<DBHelper::ComicInfoReader>(m_db);
    markVisited(QFileInfo(m_sourcePath));
    createWalk(m_sourcePath);
    // A creation keeps what its walk found, also after a stop request.
    drainActions();
    DBHelper::updateChildrenInfo(m_db);
    QString commitError;
    if (inTransaction && !m_db.commit()) {
        commitError = QStringLiteral("Unable to save the new library: %1").arg(m_db.lastError().text());
        QLOG_ERROR() << commitError;
        m_db.rollback();
        removeNewCovers();
    }
    m_newCovers.clear();
    m_infoReader.reset();
    m_db.close();
    m_folderStack.clear();
    DataBaseManagement::removeConnection(m_db);
    if (commitError.isEmpty()) {
        emit created();
        QLOG_INFO() << "Create library END";
    } else {
        emit failedCreatingDB(commitError);
    }
    m_creating = false;
}

bool LibraryCreator::libraryRootLooksUnmounted()
{
    QDir root(m_sourcePath);
    if (!root.exists())
        return false;
    const QStringList entries
        = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry != metadataFolderName)
            return false;
    }
    QSqlQuery query(m_db);
    return query.exec(QStringLiteral("SELECT 1 FROM comic LIMIT 1")) && query.next();
}

bool LibraryCreator::markVisited(const QFileInfo &dirInfo)
{
    QString canonical = dirInfo.canonicalFilePath();
    if (canonical.isEmpty())
        canonical = dirInfo.absoluteFilePath();
    if (m_visitedDirs.contains(canonical))
        return false;
    m_visitedDirs.insert(canonical);
    return true;
}

void LibraryCreator::enterNewFolder(const QFileInfo &dirInfo)
{
    if (!markVisited(dirInfo)) {
        QLOG_WARN() << "Skipping folder already walked (symbolic link loop?):" << dirInfo.absoluteFilePath();
        return;
    }
    QLOG_TRACE() << "Parsing folder" << dirInfo.canonicalFilePath();
    m_folderStack.append(
        std::make_shared<Folder>(dirInfo.fileName(), relativePath(dirInfo.absoluteFilePath())));
    createWalk(dirInfo.absoluteFilePath());
    m_folderStack.removeLast();
}

void LibraryCreator::createWalk(const QString &dirPath)
{
    QDir dir(dirPath);
    dir.setNameFilters(m_nameFilters);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (stopRequested())
            return;
        if (entry.isDir()) {
            enterNewFolder(entry);
        } else {
            QLOG_TRACE() << "Parsing file" << entry.filePath();
            queueInsert(entry, ActionKind::Insert);
        }
    }
}

void LibraryCreator::updatePass(const QString &dirPath)
{
    if (stopRequested())
        return;

    // A folder that cannot be listed looks empty: its rows, and the reading state in them, wait
    // until it can be read again.
    const QFileInfo dirInfo(dirPath);
    if (!dirInfo.isReadable() || !dirInfo.isExecutable()) {
        QLOG_WARN() << "Folder cannot be read, its entries are kept:" << dirPath;
        return;
    }

    // One listing for folders and files; the files are matched by name as a filtered listing
    // would, with the patterns compiled once a job. The listing's own order does not matter:
    // names in one folder are distinct, and the merge order ranks distinct names apart.
    QDir dir(dirPath);
    QList<ListedEntry> folderEntries;
    QList<ListedEntry> fileEntries;
    listFolder(dir, folderEntries, fileEntries,
        [this](const QString &fileName) { return matchesNameFilters(fileName); });
    const auto fileName = [](const ListedEntry &entry) { return entry.fileName(); };
    QList<ListedEntry> disk = inMergeOrder(folderEntries, fileName);
    const qsizetype diskFolders = disk.size();

    const qulonglong parentId = m_folderStack.last()->id;
    QList<const Folder *> folders;
    if (const auto listed = m_listedFolders.constFind(parentId); listed != m_listedFolders.cend()) {
        for (const Folder &folder : *listed)
            folders.append(&folder);
    }
    folders = inMergeOrder(folders, [](const Folder *folder) { return folder->name; });
    QList<const ListedComic *> comics;
    if (const auto listed = m_listedComics.constFind(parentId); listed != m_listedComics.cend()) {
        for (const ListedComic &comic : *listed)
            comics.append(&comic);
    }

    // Every file with a comic row of its very name and the other way round (the usual case): the
    // merge only pairs them, and only the pairs that change anything need the merge order.
    QHash<QString, qsizetype> fileIndex;
    fileIndex.reserve(fileEntries.size());
    for (qsizetype f = 0; f < fileEntries.size(); ++f)
        fileIndex.insert(fileEntries.at(f).fileName(), f);
    std::vector<qsizetype> comicOfFile(size_t(fileEntries.size()), -1);
    bool paired = fileEntries.size() == comics.size();
    for (qsizetype c = 0; paired && c < comics.size(); ++c) {
        const auto file = fileIndex.constFind(comics.at(c)->fileName);
        paired = file != fileIndex.cend() && comicOfFile[size_t(*file)] < 0;
        if (paired)
            comicOfFile[size_t(*file)] = c;
    }

    // The full metadata of the comics that may be replaced, as it stands when the pass begins.
    QHash<qulonglong, ComicInfo> fullInfo;
    std::vector<ListedComic> fallback;
    const auto comicName = [](const ListedComic *comic) { return comic->fileName; };
    bool sameNames = false;
    if (paired) {
        disk.append(fileEntries);
    } else {
        disk.append(inMergeOrder(fileEntries, fileName));
        comics = inMergeOrder(comics, comicName);
        sameNames = std::adjacent_find(comics.cbegin(), comics.cend(),
                        [](const ListedComic *a, const ListedComic *b) { return a->fileName == b->fileName; })
            != comics.cend();
    }
    if (sameNames) {
        // Rows sharing a name (a damaged database): which one the merge pairs with the file
        // depends on the order the folder's own listing gives them in, so take that listing.
        comics.clear();
        const QList<ComicDB> listing = DBHelper::getSortedComicsFromParent(parentId, m_db);
        fallback.reserve(listing.size());
        for (const ComicDB &comic : listing) {
            fallback.push_back({ comic.id, comic.name, comic.info.id, comic.info.hash, comic.info.added });
            fullInfo.insert(comic.id, comic.info);
        }
        for (const ListedComic &comic : fallback)
            comics.append(&comic);
        comics = inMergeOrder(comics, comicName);
    }
    // Added times as they stand now: this job may have written some on rows shared by content.
    QList<QVariant> added;
    added.reserve(comics.size());
    for (const ListedComic *comic : std::as_const(comics)) {
        const auto written = m_writtenAdded.constFind(comic->infoId);
        added.append(written != m_writtenAdded.cend() ? *written : comic->added);
    }

    const qsizetype folderCount = folders.size();
    const qsizetype dbSize = folderCount + comics.size();
    const auto isFolder = [folderCount](qsizetype j) { return j < folderCount; };
    const auto nameAt = [&](qsizetype j) -> const QString & {
        return isFolder(j) ? folders.at(j)->name : comics.at(j - folderCount)->fileName;
    };
    const auto addedAt = [&](qsizetype j) {
        const QVariant &value = added.at(j - folderCount);
        return value.isNull() ? qint64(0) : value.toLongLong();
    };
    // The size a comic had when it was added, from its hash: the 40 digest digits, then the size.
    const auto dbSizeAt = [&](qsizetype j) {
        const QStringView digits = QStringView(comics.at(j - folderCount)->hash).mid(40);
        // Up to 19 digits cannot overflow; anything else goes through the text conversion.
        if (digits.isEmpty() || digits.size() > 19
            || !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return digits.toULongLong();
        qulonglong size = 0;
        for (const QChar c : digits)
            size = size * 10 + (c.unicode() - u'0');
        return size;
    };
    // One stat per file met again, by the folder's descriptor: the file information's own
    // modification time goes through local time and back, several time zone checks a file.
    struct FileStat {
        bool done = false;
        qint64 size = 0;
        qint64 mtime = 0;
    };
    std::vector<FileStat> stats(disk.size());
    const int dirFd = ::open(QFile::encodeName(dirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto statAt = [&](qsizetype i) -> const FileStat & {
        FileStat &stat = stats[size_t(i)];
        if (!stat.done) {
            stat.done = true;
            struct stat buffer { };
            const int result = dirFd >= 0
                ? ::fstatat(dirFd, disk.at(i).localName().constData(), &buffer, 0)
                : ::stat(QFile::encodeName(disk.at(i).info().absoluteFilePath()).constData(), &buffer);
            if (result == 0) {
                stat.size = buffer.st_size;
                // As the file information gives it: milliseconds, then whole seconds toward zero.
                const qint64 msecs = qint64(buffer.st_mtim.tv_sec) * 1000 + buffer.st_mtim.tv_nsec / 1000000;
                stat.mtime = msecs / 1000;
            }
        }
        return stat;
    };
    const auto replaces = [&](qsizetype j, qsizetype i) {
        const FileStat &stat = statAt(i);
        const qint64 addedTime = addedAt(j);
        const bool modifiedAfterAdded = m_compareModifiedDate && addedTime != 0 && stat.mtime > addedTime;
        return qulonglong(stat.size) != dbSizeAt(j) || modifiedAfterAdded;
    };
    // A file and the comic row of its name: what the merge compares.
    std::vector<std::pair<qsizetype, qsizetype>> pairs; // (disk index, database index)
    if (paired) {
        for (qsizetype f = 0; f < fileEntries.size(); ++f)
            pairs.emplace_back(diskFolders + f, folderCount + comicOfFile[size_t(f)]);
    } else if (!sameNames) {
        // The files are in merge order now: index them again.
        for (qsizetype i = diskFolders; i < disk.size(); ++i)
            fileIndex[disk.at(i).fileName()] = i;
        for (qsizetype j = folderCount; j < dbSize; ++j) {
            if (const auto file = fileIndex.constFind(nameAt(j)); file != fileIndex.cend())
                pairs.emplace_back(*file, j);
        }
    }
    for (const auto &[i, j] : pairs) {
        if (replaces(j, i)) {
            const ListedComic &comic = *comics.at(j - folderCount);
            fullInfo.insert(comic.id, m_infoReader->loadComicInfo(comic.hash));
        }
    }
    // The record a queued change carries: what removing and replacing an entry read of it.
    const auto item = [&](qsizetype j) -> LibraryItem * {
        if (isFolder(j))
            return new Folder(*folders.at(j));
        const ListedComic &listed = *comics.at(j - folderCount);
        auto *comic = new ComicDB;
        comic->id = listed.id;
        comic->parentId = parentId;
        comic->name = listed.fileName;
        if (const auto full = fullInfo.constFind(listed.id); full != fullInfo.cend()) {
            comic->info = *full;
        } else {
            comic->info.id = listed.infoId;
            comic->info.hash = listed.hash;
            comic->info.added = added.at(j - folderCount);
            comic->info.existOnDb = true;
        }
        return comic;
    };
    // An entry that is a symbolic link pointing nowhere is on a disk or share that is not mounted
    // right now: its rows, and the reading state in them, wait for it to come back.
    auto remove = [&](qsizetype j) {
        const QFileInfo link(dir.filePath(nameAt(j)));
        if (link.isSymLink() && !link.exists()) {
            QLOG_WARN() << "Entry not available (link to a missing target), kept:" << link.filePath();
            return;
        }
        queueRemove(item(j));
    };
    // A file and the comic row of its name.
    const auto compareFile = [&](qsizetype i, qsizetype j) {
        const qint64 mtime = statAt(i).mtime;
        const qint64 addedTime = addedAt(j);
        if (replaces(j, i)) {
            QLOG_INFO() << "Repaced" << relativePath(disk.at(i).info().absoluteFilePath())
                        << " last modified:  " << mtime << " added: " << addedTime;
            queueInsert(disk.at(i).info(), ActionKind::Replace, std::unique_ptr<LibraryItem>(item(j)), mtime);
        } else if (addedTime == 0 && mtime > 0) {
            auto action = std::make_unique<Action>();
            action->kind = ActionKind::SetAdded;
            action->infoId = comics.at(j - folderCount)->infoId;
            action->added = mtime;
            queue(std::move(action));
        }
    };

    // Folders come first in both lists, so every step on folders comes before every step on files;
    // paired files are merged apart, below.
    const qsizetype diskEnd = paired ? diskFolders : disk.size();
    const qsizetype dbEnd = paired ? folderCount : dbSize;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < diskEnd || j < dbEnd) {
        if (stopRequested())
            break;

        if (j >= dbEnd) {
            const QFileInfo &entry = disk.at(i).info();
            if (i < diskFolders) {
                if (QLatin1Char('/') + entry.fileName() != metadataKey)
                    enterNewFolder(entry);
            } else {
                queueInsert(entry, ActionKind::Insert);
            }
            ++i;
            continue;
        }
        if (i >= diskEnd) {
            remove(j);
            ++j;
            continue;
        }

        const QFileInfo &entry = disk.at(i).info();
        const bool diskIsFolder = i < diskFolders;
        const QString diskKey = QLatin1Char('/') + entry.fileName();
        const bool isMetadata = diskKey == metadataKey;

        if (diskIsFolder && isFolder(j)) {
            const int order = compareKeys(diskKey, QLatin1Char('/') + nameAt(j));
            if (order == 0) {
                if (markVisited(entry)) {
                    m_folderStack.append(std::make_shared<Folder>(*folders.at(j)));
                    updatePass(entry.absoluteFilePath());
                    m_folderStack.removeLast();
                } else {
                    QLOG_WARN() << "Skipping folder already walked (symbolic link loop?):"
                                << entry.absoluteFilePath();
                }
                ++i;
                ++j;
            } else if (order < 0) {
                if (!isMetadata)
                    enterNewFolder(entry);
                ++i;
            } else {
                if (isMetadata) {
                    ++i;
                } else {
                    remove(j);
                    ++j;
                }
            }
        } else if (diskIsFolder) {
            if (!isMetadata)
                enterNewFolder(entry);
            ++i;
        } else if (isFolder(j)) {
            remove(j);
            ++j;
        } else {
            const int order = compareKeys(diskKey, QLatin1Char('/') + nameAt(j));
            if (order < 0) {
                queueInsert(entry, ActionKind::Insert);
                ++i;
            } else if (order > 0) {
                remove(j);
                ++j;
            } else {
                compareFile(i, j);
                ++i;
                ++j;
            }
        }
    }

    if (paired) {
        // Each pair is one step of the merge; those that change nothing leave no trace, and the
        // others go in the order the merge would have met them.
        std::vector<std::pair<qsizetype, qsizetype>> changing;
        for (const auto &[i, j] : pairs) {
            if (replaces(j, i) || (addedAt(j) == 0 && statAt(i).mtime > 0))
                changing.emplace_back(i, j);
        }
        const QList<std::pair<qsizetype, qsizetype>> ordered = inMergeOrder(
            QList<std::pair<qsizetype, qsizetype>>(changing.cbegin(), changing.cend()),
            [&disk](const std::pair<qsizetype, qsizetype> &pair) { return disk.at(pair.first).fileName(); });
        for (const auto &[i, j] : ordered) {
            if (stopRequested())
                break;
            compareFile(i, j);
        }
    }
    if (dirFd >= 0)
        ::close(dirFd);
}

void LibraryCreator::tuneUpdateConnection()
{
    // Room for the whole database in this connection's page cache: the update reads all of it,
    // and replacements and the children counts come back to it. No memory map: a library on a
    // share that goes away would end the program on a bus error instead of failing the job.
    const qint64 fileSize = QFileInfo(m_metadataPath + QStringLiteral("/library.zdb")).size();
    const qint64 limit = qint64(512) << 20;
    const qint64 bytes = std::clamp(fileSize + (qint64(8) << 20), qint64(8) << 20, limit);
    QSqlQuery pragma(m_db);
    pragma.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(bytes / 1024));
}

void LibraryCreator::loadListing()
{
    m_listedFolders = DBHelper::getFoldersByParent(m_db);
    // A one-folder update meets only the folders below the one it updates.
    m_listedComics = DBHelper::getListedComicsByParent(m_db,
        m_singleFolder ? DBHelper::folderSubtree(m_listedFolders, m_folderStack.last()->id)
                       : QList<qulonglong>());
    m_writtenAdded.clear();
    m_treeChanged = false;
}

void LibraryCreator::queueRemove(LibraryItem *item)
{
    auto action = std::make_unique<Action>();
    action->kind = ActionKind::Remove;
    action->item.reset(item);
    queue(std::move(action));
}

void LibraryCreator::queueInsert(
    const QFileInfo &fileInfo, ActionKind kind, std::unique_ptr<LibraryItem> old, qint64 modified)
{
    auto action = std::make_unique<Action>();
    action->kind = kind;
    action->item = std::move(old);
    action->added = modified;
    action->fileInfo = fileInfo;
    action->relativePath = relativePath(fileInfo.absoluteFilePath());
    action->chain = m_folderStack;
    action->job = std::make_shared<Job>();
    // Hashes run ahead of extractions so that decisions are never starved.
    // The helper gets a path of its own: file information objects share lazily filled caches.
    const QString filePath = fileInfo.absoluteFilePath();
    submit(
        [filePath](Job &job) {
            job.hash = comicHash(QFileInfo(filePath));
            job.hashDone = true;
        },
        action->job, 1);
    queue(std::move(action));
}

void LibraryCreator::submit(std::function<void(Job &)> work, const std::shared_ptr<Job> &job, int priority)
{
    {
        QMutexLocker locker(&m_jobMutex);
        ++m_outstandingJobs;
    }
    m_extractionPool.start(
        [this, work = std::move(work), job] {
            Job local;
            {
                QMutexLocker locker(&m_jobMutex);
                local = *job;
            }
            work(local);
            QMutexLocker locker(&m_jobMutex);
            *job = local;
            --m_outstandingJobs;
            m_jobChanged.wakeAll();
        },
        priority);
}

void LibraryCreator::queue(std::unique_ptr<Action> action)
{
    m_actions.push_back(std::move(action));
    classifyReady();
    while (qsizetype(m_actions.size()) > m_window)
        executeFront();
}

void LibraryCreator::classifyReady()
{
    while (m_classified < m_actions.size()) {
        Action &action = *m_actions[m_classified];
        if (action.job) {
            QMutexLocker locker(&m_jobMutex);
            if (!action.job->hashDone)
                return;
            action.hash = action.job->hash;
        }
        if (action.job)
            classify(action);
        ++m_classified;
    }
}

void LibraryCreator::classify(Action &action)
{
    action.coverPath = coverPathForHash(action.hash);
    // A comic whose hash is already waiting in the queue is decided when its turn comes, once the
    // earlier one is in the database; the state it sees is then what a one-by-one walk would see.
    int &pending = m_pendingHashes[action.hash];
    if (pending == 0) {
        action.decided = true;
        action.comic
            = m_infoReader->loadComicByHash(action.fileInfo.fileName(), action.relativePath, action.hash);
        action.coverExisted = QFileInfo::exists(action.coverPath);
        action.needsExtraction
            = !(action.comic.infoExisted && action.comic.info.numPages.toInt() > 0 && action.coverExisted);
        if (action.needsExtraction) {
            const QString filePath = QDir::cleanPath(action.fileInfo.absoluteFilePath());
            const QString coverPath = action.coverPath;
            const int coverPage
                = action.comic.info.coverPage.isNull() ? 0 : action.comic.info.coverPage.toInt();
            submit(
                [this, filePath, coverPath, coverPage](Job &job) {
                    job.result = extractNow(filePath, coverPath, coverPage);
                    job.extractionDone = true;
                },
                action.job, 0);
        }
    }
    ++pending;
}

void LibraryCreator::drainActions()
{
    while (!m_actions.empty())
        executeFront();
}

void LibraryCreator::dropActions()
{
    QMutexLocker locker(&m_jobMutex);
    while (m_outstandingJobs > 0)
        m_jobChanged.wait(&m_jobMutex);
    locker.unlock();
    // Covers already written for comics that will not be inserted: left behind, they would make
    // the next update take in a file without pages, and they belong to no row.
    for (const std::unique_ptr<Action> &action : m_actions) {
        if (action->decided && action->needsExtraction && !action->coverExisted && !action->comic.infoExisted)
            QFile::remove(action->coverPath);
    }
    m_actions.clear();
    m_classified = 0;
    m_pendingHashes.clear();
}

void LibraryCreator::executeFront()
{
    // Wait until the front change is decided and its extraction, if any, is done; meanwhile keep
    // deciding the changes behind it as their hashes arrive, so the helpers stay busy.
    for (;;) {
        classifyReady();
        QMutexLocker locker(&m_jobMutex);
        const Action &front = *m_actions.front();
        const bool classified = m_classified > 0;
        const bool extracting = classified && front.decided && front.needsExtraction;
        if (classified && (!extracting || front.job->extractionDone))
            break;
        const bool nextReady = m_classified < m_actions.size()
            && (!m_actions[m_classified]->job || m_actions[m_classified]->job->hashDone);
        if (!nextReady)
            m_jobChanged.wait(&m_jobMutex);
    }

    std::unique_ptr<Action> action = std::move(m_actions.front());
    m_actions.pop_front();
    --m_classified;

    switch (action->kind) {
    case ActionKind::Insert:
        m_treeChanged = true;
        insertComic(*action);
        break;
    case ActionKind::Replace:
        m_treeChanged = true;
        replaceComic(*action);
        break;
    case ActionKind::Remove:
        m_treeChanged = true;
        DBHelper::removeFromDB(action->item.get(), m_db);
        break;
    case ActionKind::SetAdded: {
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("UPDATE comic_info SET added = :added WHERE id = :id "));
        query.bindValue(QStringLiteral(":added"), action->added);
        query.bindValue(QStringLiteral(":id"), action->infoId);
        if (query.exec())
            m_writtenAdded.insert(action->infoId, action->added);
        break;
    }
    }

    if (action->job) {
        auto it = m_pendingHashes.find(action->hash);
        if (it != m_pendingHashes.end() && --it.value() <= 0)
            m_pendingHashes.erase(it);
    }
}

LibraryCreator::ExtractionResult LibraryCreator::extractNow(
    const QString &filePath, const QString &coverPath, int coverPage) const
{
    Zimbrel::InitialComicInfoExtractor extractor(filePath, coverPath, coverPage, m_importXml);
    extractor.extract();
    ExtractionResult result;
    result.supported = extractor.isFileSupported();
    result.pages = extractor.getNumPages();
    result.coverWidth = extractor.getOriginalCoverSize().first;
    result.coverHeight = extractor.getOriginalCoverSize().second;
    result.xml = extractor.getXMLInfoRawData();
    return result;
}

bool LibraryCreator::insertComic(Action &action, LibraryItem *replaced)
{
    if (!action.decided) {
        action.coverPath = coverPathForHash(action.hash);
        action.comic
            = m_infoReader->loadComicByHash(action.fileInfo.fileName(), action.relativePath, action.hash);
        action.coverExisted = QFileInfo::exists(action.coverPath);
        action.needsExtraction
            = !(action.comic.infoExisted && action.comic.info.numPages.toInt() > 0 && action.coverExisted);
    }

    ExtractionResult result;
    if (action.needsExtraction) {
        if (action.decided) {
            QMutexLocker locker(&m_jobMutex);
            result = action.job->result;
        } else {
            const int coverPage
                = action.comic.info.coverPage.isNull() ? 0 : action.comic.info.coverPage.toInt();
            result = extractNow(
                QDir::cleanPath(action.fileInfo.absoluteFilePath()), action.coverPath, coverPage);
        }
        if (!result.supported)
            return false;
        if (result.pages > 0) {
            emit comicAdded(action.relativePath, action.coverPath);
        } else if (!action.coverExisted) {
            // Not inserted: its placeholder cover must not make the next update take it in.
            QFile::remove(action.coverPath);
            return false;
        }
    }

    if (replaced)
        DBHelper::removeComicFromDB(replaced, m_db);
    insertPendingFolders(action.chain);
    ComicDB &comic = action.comic;
    const bool parsed = parseComicInfoXml(result.xml, comic.info);
    comic.info.numPages = result.pages;
    if (result.coverHeight > 0) {
        comic.info.originalCoverSize = QStringLiteral("%1x%2").arg(result.coverWidth).arg(result.coverHeight);
        comic.info.coverSizeRatio = float(result.coverWidth) / float(result.coverHeight);
    }
    const Folder &top = *action.chain.last();
    comic.parentId = top.id;
    comic.info.type = QVariant::fromValue(top.type);
    DBHelper::insertComic(comic, m_db, parsed);
    // A creation that fails starts over from an empty covers folder; only updates keep the list.
    if (m_mode == 1 && action.needsExtraction && !action.coverExisted && !comic.infoExisted)
        m_newCovers.append(action.coverPath);
    return true;
}

void LibraryCreator::removeNewCovers()
{
    for (const QString &cover : std::as_const(m_newCovers))
        QFile::remove(cover);
    m_newCovers.clear();
}

void LibraryCreator::replaceComic(Action &action)
{
    auto *old = static_cast<ComicDB *>(action.item.get());
    // A new version that cannot be read yet (still being copied, say) leaves the entry as it was,
    // with the user's metadata, for a later update to replace.
    if (!insertComic(action, old)) {
        QLOG_WARN() << "Changed comic could not be read, previous entry kept:" << action.relativePath;
        return;
    }

    ComicDB fresh
        = m_infoReader->loadComicByHash(action.fileInfo.fileName(), action.relativePath, action.hash);
    if (!fresh.info.existOnDb || fresh.info.coverSizeRatio.isNull())
        return;
    // The user's metadata and reading state follow the changed file.
    ComicInfo merged = old->info;
    merged.id = fresh.info.id;
    merged.hash = fresh.info.hash;
    merged.existOnDb = true;
    merged.numPages = fresh.info.numPages;
    merged.originalCoverSize = fresh.info.originalCoverSize;
    merged.coverSizeRatio = fresh.info.coverSizeRatio;
    merged.coverPage = 1;
    merged.added = action.added;
    if (DBHelper::updateComicInfo(merged, m_db))
        m_writtenAdded.insert(merged.id, merged.added);
}

void LibraryCreator::insertPendingFolders(const FolderChain &chain)
{
    for (qsizetype k = 1; k < chain.size(); ++k) {
        Folder &folder = *chain.at(k);
        if (folder.knownId)
            continue;
        const Folder &parent = *chain.at(k - 1);
        folder.parentId = parent.id;
        folder.knownParent = true;
        folder.type = parent.type;
        folder.id = DBHelper::insertFolder(folder, m_db);
        folder.knownId = true;
    }
}

void LibraryCreator::purgeUnusedInfo()
{
    const QString coversPath = m_metadataPath + QStringLiteral("/covers");
    if (!QDir(coversPath).exists())
        return;
    if (!m_treeChanged && !m_singleFolder) {
        // The comic rows are still those listed when the job began, each listed with its metadata
        // row: when the table holds no more rows than those the listed comics use, none is unused.
        QSet<qulonglong> used;
        for (const QList<ListedComic> &comics : std::as_const(m_listedComics)) {
            for (const ListedComic &comic : comics)
                used.insert(comic.infoId);
        }
        QSqlQuery count(m_db);
        if (count.exec(QStringLiteral("SELECT count(*) FROM comic_info")) && count.next()
            && count.value(0).toLongLong() == used.size())
            return;
    }
    {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("SELECT ci.id, ci.hash FROM comic_info ci WHERE ci.id NOT IN (SELECT "
                                       "c.comicInfoId FROM comic c)"))) {
            QLOG_ERROR() << "Error getting comics to delete";
            return;
        }
        while (query.next())
            m_purgedCovers.append(coverPathForHash(query.value(1).toString()));
    }
    // Nothing unused: the delete would find nothing either, after another pass over both tables.
    if (m_purgedCovers.isEmpty())
        return;
    // Every metadata row deleted makes the comic table's foreign key look for comics that still
    // use it, a pass over the whole table a row without an index there. For many rows an index
    // is made for the length of the delete, in a savepoint, and dropped again before the commit.
    const QString savepoint = QStringLiteral("purge_unused_info");
    const QString index = QStringLiteral("purge_unused_info_comic_info_id");
    QSqlQuery step(m_db);
    const bool inSavepoint
        = m_purgedCovers.size() >= 8 && step.exec(QStringLiteral("SAVEPOINT %1").arg(savepoint));
    const bool indexed
        = inSavepoint && step.exec(QStringLiteral("CREATE INDEX %1 ON comic (comicInfoId)").arg(index));
    const QString statement
        = QStringLiteral("DELETE FROM comic_info WHERE id NOT IN (SELECT comicInfoId FROM comic)");
    QSqlQuery purge(m_db);
    bool purged = purge.exec(statement);
    if (indexed && !step.exec(QStringLiteral("DROP INDEX %1").arg(index))) {
        // Nothing of the index may stay: undo all of it and delete without.
        step.exec(QStringLiteral("ROLLBACK TO %1").arg(savepoint));
        purged = purge.exec(statement);
    }
    if (inSavepoint)
        step.exec(QStringLiteral("RELEASE %1").arg(savepoint));
    if (!purged)
        QLOG_ERROR() << "Error purging info from comic_info";
}
