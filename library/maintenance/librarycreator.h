#ifndef LIBRARYCREATOR_H
#define LIBRARYCREATOR_H

#include "comicdb.h"
#include "dbhelper.h"
#include "folder.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <memory>

class QSettings;

// Creates a library database from a folder tree, and keeps it in step with the disk afterwards:
// a whole-library update or the update of one folder. One job per run; the run lives on the
// creator's own thread and all signals are emitted from it (receivers elsewhere get them queued).
// Hashing and cover extraction of new comics run on a small pool of helper threads, a bounded
// window ahead of the walk, while rows, their order and the signals stay on the run's thread, in
// walk order. stop() and cancel() may be called from any thread; they only set flags.
class LibraryCreator : public QThread {
    Q_OBJECT
public:
    explicit LibraryCreator(QSettings *settings);
    ~LibraryCreator() override;

    // Set-ups; each is followed by start(). `target` is the library's metadata folder.
    void updateLibrary(const QString &source, const QString &target);
    void updateFolder(
        const QString &source, const QString &target, const QString &folder, qulonglong folderId);
    // A creation; over an existing database it runs as an update that still ends with created().
    void createLibrary(const QString &source, const QString &target);
    // Chooses creation or update by whether a database exists and the job was set up as a creation.
    void processLibrary(const QString &source, const QString &target);

    // Helper threads used for cover extraction; at least 1. Defaults to the ideal thread count.
    void setExtractionThreadCount(int count);

    // The path stored for an entry of the library at `sourcePath`: the cleaned absolute path with
    // the leading library root removed, so it starts with "/".
    static QString relativePathFor(const QString &sourcePath, const QString &entryPath);

public slots:
    void stop();
    void cancel();

signals:
    void coverExtracted(QString);
    void folderUpdated(QString);
    void comicAdded(QString relativePath, QString coverPath);
    void updated();
    void created();
    void failedCreatingDB(QString);
    void failedOpeningDB(QString);
    void updatedCurrentFolder(qulonglong folderId);

protected:
    void run() override;

private:
    struct ExtractionResult {
        bool supported = true;
        int pages = 0;
        int coverWidth = 0;
        int coverHeight = 0;
        QByteArray xml;
    };

    enum class ActionKind { Insert, Replace, Remove, SetAdded };

    using FolderChain = QList<std::shared_ptr<Folder>>;

    // What the helper threads find for one comic; guarded by m_jobMutex.
    struct Job {
        bool hashDone = false;
        QString hash;
        bool extractionDone = false;
        ExtractionResult result;
    };

    // One change found by the walks, carried out later in walk order.
    struct Action {
        ActionKind kind = ActionKind::Insert;
        QString relativePath;
        QFileInfo fileInfo;
        FolderChain chain;
        QString hash;
        QString coverPath;
        // Decided ahead, in walk order, once the hash is known (false: decided when carried out).
        bool decided = false;
        ComicDB comic;
        bool coverExisted = false;
        bool needsExtraction = false;
        std::shared_ptr<Job> job;
        std::unique_ptr<LibraryItem> item; // Remove and Replace: the database entry
        qulonglong infoId = 0; // SetAdded
        qint64 added = 0; // SetAdded: the time to write; Replace: the file's modification time
    };

    void runUpdate();
    void runCreation();
    void tuneUpdateConnection();
    void loadListing();

    void createWalk(const QString &dirPath);
    void updatePass(const QString &dirPath);
    void enterNewFolder(const QFileInfo &dirInfo);
    bool markVisited(const QFileInfo &dirInfo);
    bool libraryRootLooksUnmounted();

    // `modified`: for a replacement, the file's modification time as the walk found it.
    void queueInsert(const QFileInfo &fileInfo, ActionKind kind, std::unique_ptr<LibraryItem> old = {},
        qint64 modified = 0);
    void queueRemove(LibraryItem *item);
    void queue(std::unique_ptr<Action> action);
    void classifyReady();
    void classify(Action &action);
    void submit(std::function<void(Job &)> work, const std::shared_ptr<Job> &job, int priority);
    void executeFront();
    void drainActions();
    void dropActions();

    // `replaced`: the entry the comic takes the place of, removed only once the comic goes in.
    bool insertComic(Action &action, LibraryItem *replaced = nullptr);
    void replaceComic(Action &action);
    void insertPendingFolders(const FolderChain &chain);
    ExtractionResult extractNow(const QString &filePath, const QString &coverPath, int coverPage) const;
    void purgeUnusedInfo();
    void removeNewCovers();

    QString coverPathForHash(const QString &hash) const;
    QString relativePath(const QString &entryPath) const;
    bool matchesNameFilters(const QString &fileName) const;
    bool stopRequested() const { return m_stopRequested.load(); }

    int m_mode = 0;
    QString m_sourcePath;
    QString m_metadataPath;
    QString m_folderPath;
    QStringList m_nameFilters;
    QList<QRegularExpression> m_nameFilterExpressions;
    QStringList m_nameFilterEndings; // when every filter is "*" and a plain ASCII ending
    QString m_connectionName;
    FolderChain m_folderStack;
    std::atomic_bool m_stopRequested { false };
    std::atomic_bool m_cancelled { false };
    bool m_creating = false;
    bool m_singleFolder = false;
    qulonglong m_folderId = 0;
    QSettings *m_settings = nullptr;
    bool m_compareModifiedDate = false;

    QSqlDatabase m_db;
    // The folder and comic rows an update meets, read once when it begins: the comic table has no
    // index by folder, so reading it folder by folder costs a pass over the whole table each time.
    // A folder's rows change only in its own pass, so what its pass finds is what the job began
    // with, except for added times written on shared metadata rows, kept in m_writtenAdded.
    QHash<qulonglong, QList<Folder>> m_listedFolders;
    QHash<qulonglong, QList<ListedComic>> m_listedComics;
    QHash<qulonglong, QVariant> m_writtenAdded; // by metadata row id
    bool m_treeChanged = false; // folder or comic rows written since the listing was read
    std::unique_ptr<DBHelper::ComicInfoReader> m_infoReader; // while the job's connection is open
    QString m_cleanSourcePath;
    bool m_importXml = false;
    QSet<QString> m_visitedDirs;
    QStringList m_purgedCovers;
    QStringList m_newCovers; // written by this job for rows it added; go again when they are rolled back
    std::deque<std::unique_ptr<Action>> m_actions;
    size_t m_classified = 0; // leading actions of m_actions that are classified
    QHash<QString, int> m_pendingHashes;
    QMutex m_jobMutex;
    QWaitCondition m_jobChanged;
    int m_outstandingJobs = 0;
    QThreadPool m_extractionPool;
    int m_window = 8;
};

#endif
