#ifndef COMICSREMOVER_H
#define COMICSREMOVER_H

#include <QList>
#include <QObject>
#include <QStringList>

// Deletes comic files: each goes to the desktop trash, or is deleted when the trash cannot take
// it, from the last file to the first. Each success names the comic by id, never by a model row:
// the rows move while the signals are queued. Made without a parent and run by process() on a
// worker thread; signals reach the owner queued.
class ComicsRemover : public QObject
{
    Q_OBJECT
public:
    ComicsRemover(const QList<qulonglong> &comicIds, const QStringList &paths, qulonglong parentId,
                  QObject *parent = nullptr);

public slots:
    void process();

signals:
    void remove(qulonglong comicId);
    void removeError();
    void finished();
    void removedItemsFromFolder(qulonglong folderId);

private:
    QList<qulonglong> m_comicIds;
    QStringList m_paths;
    qulonglong m_parentId;
};

#endif
