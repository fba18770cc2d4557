#ifndef FOLDERSREMOVER_H
#define FOLDERSREMOVER_H

#include <QList>
#include <QObject>
#include <QStringList>

// Deletes folders with everything inside: to the desktop trash, or deleted outright when the trash
// cannot take them; a folder that is already gone counts as removed. Last folder first; each is
// named by its folder id, never by a model index, which does not outlive a reload of the tree.
// Made without a parent and run by process() on a worker thread; signals reach the owner queued.
class FoldersRemover : public QObject
{
    Q_OBJECT
public:
    FoldersRemover(const QList<qulonglong> &folderIds, const QStringList &paths, QObject *parent = nullptr);

public slots:
    void process();

signals:
    void remove(qulonglong folderId);
    void removeError();
    void finished();

private:
    QList<qulonglong> m_folderIds;
    QStringList m_paths;
};

#endif
