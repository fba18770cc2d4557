#include "comicsremover.h"

#include "platformtrash.h"
#include "qslog.h"

#include <QFile>

ComicsRemover::ComicsRemover(const QModelIndexList &indexes, const QStringList &paths, qulonglong parentId,
                             QObject *parent)
    : QObject(parent)
    , m_indexes(indexes)
    , m_paths(paths)
    , m_parentId(parentId)
{
}

void ComicsRemover::process()
{
    while (!m_indexes.isEmpty() && !m_paths.isEmpty()) {
        const QModelIndex index = m_indexes.takeLast();
        const QString path = m_paths.takeLast();
        QString error;
        if (PlatformTrash::moveToTrash(path, &error) || QFile::remove(path)) {
            emit remove(index.row());
        } else {
            QLOG_ERROR() << "ComicsRemover: cannot delete" << path << error;
            emit removeError();
        }
    }
    emit finished();
    emit removedItemsFromFolder(m_parentId);
}
