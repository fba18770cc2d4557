#ifndef COMICINFOREPAIRER_H
#define COMICINFOREPAIRER_H

#include <QImage>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

class QLibrary;
class QSettings;
class QSqlQuery;

namespace Zimbrel {

// Finds the comics of a library that lack a page count, a cover file or a usable cover ratio and
// repairs them from their files. Each comic is its own transaction; a cover file is replaced by
// writing the new one aside and keeping the old one until the row change is committed, so a crash
// never leaves a comic without a cover. Runs on its own thread holding both maintenance lock
// files; the owner reads the result fields after the thread has finished.
class ComicInfoRepairer : public QThread {
    Q_OBJECT
public:
    explicit ComicInfoRepairer(QSettings *settings);
    ~ComicInfoRepairer() override;

    // Does nothing while a run is going on.
    void repair(const QString &libraryPath, const QString &metadataPath, bool removeStaleLock);

    // Result of the last run.
    int repairedCount = 0;
    int failedCount = 0;
    int missingCount = 0;
    bool stopped = false;
    QString errorText;
    QStringList failedPaths;
    QStringList missingPaths;
    bool lockBusy = false;
    bool lockHolderOnThisHost = false;
    QString lockHolder;
    QString lockDetails;

    // Batch size of the row reader.
    static constexpr int batchSize = 1000;

public slots:
    void stop();

signals:
    void comicProcessed(QString relativePath, QString coverPath);
    void failed(QString error);

protected:
    void run() override;

private:
    struct Record {
        int kind = 0; // 0 page count missing, 1 cover file missing, 2 cover ratio unusable
        qulonglong id = 0;
        QString hash;
        int coverPage = 1;
        bool usesExternalCover = false;
        QStringList paths;
    };
    struct Batch {
        QList<Record> records;
        qulonglong lastId = 0;
        bool reachedEnd = true;
    };
    struct Extraction {
        int pages = 0;
        QImage cover;
        int width = 0;
        int height = 0;
        QByteArray xml;
        bool validCover = false;
    };

    bool readBatch(qulonglong afterId, Batch &batch, QString &error);
    // False ends the run (the archive library could not be loaded).
    bool processRecord(const Record &record);
    bool repairRecord(const Record &record, const QString &filePath, const QString &coverPath);
    Extraction reextract(const QString &filePath, int coverPage, bool withXml) const;
    bool runUpdate(QSqlQuery &query);
    bool installCover(QSqlQuery &query, const QString &coverPath, const QImage &image);
    void cleanUpInterruptedRepair();
    QString coverPathForHash(const QString &hash) const;

    QSettings *m_settings = nullptr;
    QString m_libraryPath;
    QString m_metadataPath;
    bool m_importXml = false;
    bool m_removeStaleLock = false;
    std::atomic_bool m_stopRequested { false };
    QSqlDatabase m_db;
    std::unique_ptr<QLibrary> m_archiveLibrary;
    bool m_archiveLibraryLoaded = false;
};

} // namespace Zimbrel

#endif
