#ifndef FOLDERSREMOVER_H
#define FOLDERSREMOVER_H

#include <QModelIndex>
#include <QModelIndexList>
#include <QObject>
#include <QStringList>

// Deletes folders with everything inside: to the desktop trash, or deleted outright when the trash
// cannot take them; a folder that is already gone counts as removed. Last folder first. Made
// without a parent and run by process() on a worker thread; signals reach the owner queued.
class FoldersRemover : public QObject
{
    Q_OBJECT
public:
    FoldersRemover(const QModelIndexList &indexes, const QStringList &paths, QObject *parent = nullptr);

public slots:
    void process();

signals:
    void remove(QModelIndex index);
    void removeError();
    void finished();

private:
    QModelIndexList m_indexes;
    QStringList m_paths;
};

#endif
