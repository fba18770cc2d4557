#include "foldersremover.h"

#include "platformtrash.h"
#include "qslog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FoldersRemover::FoldersRemover(const QList<qulonglong> &folderIds, const QStringList &paths, QObject *parent)
    : QObject(parent)
    , m_folderIds(folderIds)
    , m_paths(paths)
{
}

void FoldersRemover::process()
{
    QLOG_DEBUG() << "Deleting folders" << m_paths.value(0);
    while (!m_folderIds.isEmpty() && !m_paths.isEmpty()) {
        const qulonglong folderId = m_folderIds.takeLast();
        const QString path = m_paths.takeLast();
        QString error;
        // A linked folder loses only its link: emptying it would delete the files it points to,
        // which may lie outside the library.
        const bool link = QFileInfo(path).isSymLink();
        if (PlatformTrash::moveToTrash(path, &error)
            || (link ? QFile::remove(path) : QDir(path).removeRecursively()) || !QFileInfo::exists(path)) {
            emit remove(folderId);
        } else {
            QLOG_ERROR() << "FoldersRemover: cannot delete" << path << error;
            emit removeError();
        }
    }
    emit finished();
}
