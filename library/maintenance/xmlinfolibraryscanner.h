#ifndef XMLINFOLIBRARYSCANNER_H
#define XMLINFOLIBRARYSCANNER_H

#include <QList>
#include <QModelIndex>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <atomic>

class QSqlQuery;

namespace Zimbrel {

// Reads the ComicInfo.xml of every comic of a library again, or of every comic below one folder
// (depth-first, the folder itself first), and writes what it finds into the library database in
// one transaction. Runs on its own thread; signals are queued to receivers elsewhere. The owner
// fills the public fields, then calls start(). In folder mode the model is only read, while the
// owner leaves it unchanged. Takes no maintenance lock.
class XMLInfoLibraryScanner : public QThread {
    Q_OBJECT
public:
    XMLInfoLibraryScanner();
    ~XMLInfoLibraryScanner() override;

    QString libraryPath;
    QString metadataPath;
    std::atomic_bool stopRequested { false };
    bool folderMode = false;
    // The folders of the folder mode, in the order they are read: a folder before its subfolders,
    // depth first. Ids, not model indexes: the tree lives on the owner's thread, which may read it
    // again while the rescan runs.
    QList<qulonglong> folderIds;

    // The ids of `folder` and every folder below it, depth first, the folder itself first, read
    // at `idRole` of its model. On the model's own thread.
    static QList<qulonglong> subtreeFolderIds(const QModelIndex &folder, int idRole);

public slots:
    void stop();

signals:
    void comicScanned(QString relativePath, QString fileName);
    // The scan could not start (database missing or not openable) or could not be saved; nothing
    // was changed.
    void failed(QString error);

protected:
    void run() override;

private:
    void processRows(QSqlQuery &query, QSqlDatabase &db);
};

} // namespace Zimbrel

#endif
