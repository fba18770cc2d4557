/*
 * Takes ids and paths off the ends of two parallel lists, so equal positions must describe the
 * same comic, and signals the outcome for each pair.
 */
#include "comicsremover.h"

#include "platformtrash.h"
#include "qslog.h"

#include <QFile>

ComicsRemover::ComicsRemover(const QList<qulonglong> &comicIds, const QStringList &paths, qulonglong parentId,
                             QObject *parent)
    : QObject(parent)
    , m_comicIds(comicIds)
    , m_paths(paths)
    , m_parentId(parentId)
{
}

void ComicsRemover::process()
{
    while (!m_comicIds.isEmpty() && !m_paths.isEmpty()) {
        const qulonglong comicId = m_comicIds.takeLast();
        const QString path = m_paths.takeLast();
        QString error;
        // Direct deletion is tried only after the trash fails.
        if (PlatformTrash::moveToTrash(path, &error) || QFile::remove(path)) {
            emit remove(comicId);
        } else {
            QLOG_ERROR() << "ComicsRemover: cannot delete" << path << error;
            emit removeError();
        }
    }
    // Both closing signals are sent even after failures or with empty lists.
    emit finished();
    emit removedItemsFromFolder(m_parentId);
}
