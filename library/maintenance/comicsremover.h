#ifndef COMICSREMOVER_H
#define COMICSREMOVER_H

#include <QModelIndex>
#include <QModelIndexList>
#include <QObject>
#include <QStringList>

// Deletes comic files: each goes to the desktop trash, or is deleted when the trash cannot take
// it. Works from the last file to the first so that the receiver can drop model rows as they
// come. Made without a parent and run by process() on a worker thread; signals reach the owner
// queued.
class ComicsRemover : public QObject
{
    Q_OBJECT
public:
    ComicsRemover(const QModelIndexList &indexes, const QStringList &paths, qulonglong parentId,
                  QObject *parent = nullptr);

public slots:
    void process();

signals:
    void remove(int row);
    void removeError();
    void finished();
    void removedItemsFromFolder(qulonglong folderId);

private:
    QModelIndexList m_indexes;
    QStringList m_paths;
    qulonglong m_parentId;
};

#endif
