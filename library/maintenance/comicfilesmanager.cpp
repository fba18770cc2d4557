/*
 * Copies or moves a prepared list of comics below a destination folder, one after another.
 * filesFromDroppedUrls makes the pairs of source and folder that process walks through; for each
 * pair it creates the folder, then tries a rename for a move and copyFile otherwise. A file that
 * fails is logged and the loop goes on. The cancel flag is shared with the owner's thread and read
 * before each file, so a copy under way is completed.
 */
#include "comicfilesmanager.h"

#include "comic/comic.h"
#include "platformtrash.h"
#include "qslog.h"
#include "zimbrelconstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <unistd.h>

ComicFilesManager::ComicFilesManager(QObject *parent)
    : QObject(parent)
{
}

void ComicFilesManager::setDestinationFolderPath(const QString &path)
{
    m_destinationFolderPath = QDir::cleanPath(path);
}

ComicFilesManager::FileList ComicFilesManager::filesFromDroppedUrls(const QList<QUrl> &urls)
{
    FileList files;
    for (const QUrl &url : urls) {
        // A url that is no local file gives an empty path and is passed over below.
        QString path = url.toLocalFile();
        // With a trailing slash QFileInfo would see an empty file name and so no suffix. A lone
        // "/" stays.
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        if (path.isEmpty())
            continue;

        if (comicExtensions.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive)) {
            files.append({ path, QStringLiteral("/") });
            continue;
        }
        QLOG_DEBUG() << "XXXXXXXXXXXX :" << path;
        const QFileInfo dropped(path);
        if (!dropped.isDir())
            continue;
        QLOG_DEBUG() << "origin path prior to absoluteFilePath : " << path;
        // The dropped folder's parent is cut away, so the folder's own name stays in the result.
        const QString origin = QDir::cleanPath(dropped.absoluteFilePath());
        const QString parent = QFileInfo(origin).absolutePath();
        QLOG_DEBUG() << "origin path : " << origin;
        for (const QString &comic : findValidComicFilesInFolder(origin)) {
            const QString comicFolder = QFileInfo(comic).absolutePath();
            QLOG_DEBUG() << "comic path : " << comicFolder;
            QLOG_DEBUG() << "full comic path : " << comic;
            // For the dropped folder /data/in/Series and a comic in /data/in/Series/Vol1, the
            // parent is /data/in and /Series/Vol1 remains. Under the root nothing is cut, since
            // its only slash is the leading one.
            QString relative = comicFolder.mid(parent == QStringLiteral("/") ? 0 : parent.size());
            if (!relative.startsWith('/'))
                relative.prepend('/');
            files.append({ comic, relative });
        }
    }
    return files;
}

bool ComicFilesManager::copyFile(const QString &source, const QString &target, QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // exists follows links, so a dangling link needs its own test to count as taken. This check
    // only saves work; the rename at the end decides.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return fail(QStringLiteral("the target exists: ") + target);

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + source + QStringLiteral(": ") + in.errorString());

    const QFileInfo targetInfo(target);
    // Being in the same folder makes the last step a rename within one file system. a.cbz is
    // written as .a.cbz.part- plus a uuid.
    const QString temporary = targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
        + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QStringLiteral("cannot write in ") + targetInfo.absolutePath() + QStringLiteral(": ")
                    + out.errorString());

    QByteArray buffer(1 << 20, Qt::Uninitialized);
    QString problem;
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        // A negative count is an error and 0 is the end of the file; confusing them would pass a
        // cut-off copy as complete.
        if (read < 0) {
            problem = QStringLiteral("cannot read ") + source + QStringLiteral(": ") + in.errorString();
            break;
        }
        if (read == 0)
            break;
        if (out.write(buffer.constData(), read) != read) {
            problem = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString();
            break;
        }
    }
    // flush hands QFile's buffer to the system and fsync waits for the disk. The order matters, as
    // fsync knows nothing of bytes still in the buffer.
    if (problem.isEmpty() && (!out.flush() || ::fsync(out.handle()) != 0))
        problem = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString();
    out.close();
    if (problem.isEmpty()) {
        // Set before the rename, so the file already has its permissions when it appears.
        out.setPermissions(in.permissions());
        if (!renameNoReplace(temporary, target))
            problem = QStringLiteral("cannot create ") + target + QStringLiteral(": ")
                + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!problem.isEmpty()) {
        QFile::remove(temporary);
        return fail(problem);
    }
    return true;
}

void ComicFilesManager::process()
{
    int handled = 0;
    bool anyDone = false;
    for (const auto &[source, relativeFolder] : std::as_const(m_comics)) {
        if (m_cancelRequested)
            break;
        // The doubled slash from the join is folded here: /lib with the folder / gives /lib.
        const QString targetFolder = QDir::cleanPath(m_destinationFolderPath + QStringLiteral("/") + relativeFolder);
        QLOG_DEBUG() << "crear : " << targetFolder;
        // A folder that cannot be made shows up as a failed rename or copy below.
        QDir().mkpath(targetFolder);
        const QString target = targetFolder + QStringLiteral("/") + QFileInfo(source).fileName();

        bool done = false;
        QString error;
        // A move within one file system is a rename; elsewhere the file is copied first and the
        // source deleted only once the copy is complete.
        if (m_move && renameNoReplace(source, target)) {
            done = true;
        } else if (m_move && errno == EEXIST) {
            // errno is still the rename's, so no call may come between the two conditions. Other
            // errors, such as a move to another file system, go on to the copy.
            QLOG_WARN() << "ComicFilesManager: skipped" << source << "the target exists:" << target;
        } else if (copyFile(source, target, &error)) {
            done = true;
            // The comic has reached its target, so this still counts as done, with both files left
            // in place.
            if (m_move && !QFile::remove(source)) {
                QLOG_WARN() << "ComicFilesManager: copied but could not delete" << source;
            }
        } else {
            QLOG_WARN() << "ComicFilesManager: skipped" << source << error;
        }
        anyDone = anyDone || done;
        // Skipped files are counted too, so the number reaches the length of the list unless the
        // run is cancelled.
        emit progress(++handled);
    }
    // One file placed is enough, even if others were skipped or the run was cancelled.
    if (anyDone)
        emit success(m_destinationFolderId);
    emit finished();
}

void ComicFilesManager::cancel()
{
    QLOG_DEBUG() << "Operation canceled";
    // process does not reset the flag, so an object once cancelled handles no further files.
    m_cancelRequested = true;
}
