#ifndef COMICFILESMANAGER_H
#define COMICFILESMANAGER_H

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>

// Copies or moves comic files into a folder of a library. Made without a parent, set up, moved to
// a worker thread whose start runs process(); deleted after finished(). cancel() may be called
// from the owner's thread: it takes effect before the next file. A file whose name already exists
// in its target is skipped, never overwritten, and a half-written copy never appears under the
// target name. Signals reach the owner queued.
class ComicFilesManager : public QObject
{
    Q_OBJECT
public:
    using FileList = QList<QPair<QString, QString>>;    // source file, folder below the target ("/" itself)

    explicit ComicFilesManager(QObject *parent = nullptr);

    // Dropped comic files go to the target folder itself; a dropped folder brings every comic
    // file below it, keeping the folder's own name and its sub-folders below the target.
    static FileList filesFromDroppedUrls(const QList<QUrl> &urls);

    void setComics(const FileList &comics) { m_comics = comics; }
    void setDestinationFolderPath(const QString &path);
    void setDestinationFolderId(qulonglong id) { m_destinationFolderId = id; }
    void setMove(bool move) { m_move = move; }

    // Copies `source` to `target` through a temporary file in the target's folder, flushed to disk
    // before it takes the target name; fails when `target` exists.
    [[nodiscard]] static bool copyFile(const QString &source, const QString &target, QString *error = nullptr);

public slots:
    void process();
    void cancel();

signals:
    void currentComic(QString path);
    void progress(int handled);
    void finished();
    void success(qulonglong destinationFolderId);

private:
    bool m_move = false;
    std::atomic_bool m_cancelRequested { false };
    FileList m_comics;
    QString m_destinationFolderPath;
    qulonglong m_destinationFolderId = 0;
};

#endif
