#include "foldersremover.h"

#include "platformtrash.h"
#include "qslog.h"

#include <QDir>
#include <QFileInfo>

FoldersRemover::FoldersRemover(const QModelIndexList &indexes, const QStringList &paths, QObject *parent)
    : QObject(parent)
    , m_indexes(indexes)
    , m_paths(paths)
{
}

void FoldersRemover::process()
{
    QLOG_DEBUG() << "Deleting folders" << m_paths.value(0);
    while (!m_indexes.isEmpty() && !m_paths.isEmpty()) {
        const QModelIndex index = m_indexes.takeLast();
        const QString path = m_paths.takeLast();
        QString error;
        if (PlatformTrash::moveToTrash(path, &error) || QDir(path).removeRecursively()
            || !QFileInfo::exists(path)) {
            emit remove(index);
        } else {
            QLOG_ERROR() << "FoldersRemover: cannot delete" << path << error;
            emit removeError();
        }
    }
    emit finished();
}
