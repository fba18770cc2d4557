#ifndef XMLINFOLIBRARYSCANNER_H
#define XMLINFOLIBRARYSCANNER_H

#include <QPersistentModelIndex>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <atomic>

class QSqlQuery;

namespace Zimbrel {

// Item data role under which a library's folder item model answers the database id of the folder
// an index designates (unsigned 64-bit): the browsing folder model's id role, which checks that
// the two agree. The folder mode of the rescan reads it.
inline constexpr int FolderIdRole = Qt::UserRole + 3;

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
    QPersistentModelIndex folderIndex;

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
