// File operations over a database and its side files, and the restore marker.

#include "databasemaintenancehooks.h"
#include "databasemaintenanceprivate.h"
#include "databasemanagement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace DatabaseMaintenance {

// Syncing a file does not make its directory entry durable, so a rename or removal needs its
// folder synced as well. Callers here ignore the result, because by then the change has already
// taken place.
bool syncFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The file must already exist, since it is opened without O_CREAT.
bool syncFile(const QString &filePath, QString *error)
{
    const QByteArray native = QFile::encodeName(filePath);
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // errno is read before close(), which could overwrite it.
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// Tries renameat2() first. EINVAL or ENOSYS means that the kernel or file system does not support
// the flag, and a hard link followed by removal of the old name takes its place; other errors,
// such as an existing destination, end the attempt at once.
bool renameNoReplace(const QString &from, const QString &to, QString *error)
{
    const QByteArray nativeFrom = QFile::encodeName(from);
    const QByteArray nativeTo = QFile::encodeName(to);
    // Both ways fail when the destination exists, so nothing can be overwritten even by a
    // file appearing between a check and the rename.
    if (::renameat2(AT_FDCWD, nativeFrom.constData(), AT_FDCWD, nativeTo.constData(),
                    RENAME_NOREPLACE) == 0) {
        // done
    } else if (errno != EINVAL && errno != ENOSYS) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    } else if (::link(nativeFrom.constData(), nativeTo.constData()) == 0) {
        // For a moment the file has both names. If the old one cannot be removed, the new one is
        // taken back, so a failure leaves the file where it was.
        if (::unlink(nativeFrom.constData()) != 0) {
            // The second unlink() may change errno, so the cause of the failure is saved first.
            const int saved = errno;
            ::unlink(nativeTo.constData());
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(saved));
            return false;
        }
    } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV) {
        // File systems without hard links: check, then rename.
        if (QFileInfo::exists(to) || ::rename(nativeFrom.constData(), nativeTo.constData()) != 0) {
            if (error)
                *error = QFileInfo::exists(to) ? QStringLiteral("destination exists")
                                               : QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    } else {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    syncFolder(QFileInfo(to).absolutePath());
    // A move between folders changes two directories, and each needs its own sync.
    if (QFileInfo(from).absolutePath() != QFileInfo(to).absolutePath())
        syncFolder(QFileInfo(from).absolutePath());
    return true;
}

bool copyFileDurably(const QString &from, const QString &to, QString *error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error)
            *error = source.errorString();
        return false;
    }
    // QSaveFile would replace an existing file on commit, so the refusal has to come from here.
    if (QFileInfo::exists(to)) {
        if (error)
            *error = QStringLiteral("destination exists");
        return false;
    }
    // QSaveFile writes a temporary file, flushes it to disk and renames it into place.
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        if (error)
            *error = target.errorString();
        return false;
    }
    QByteArray buffer;
    while (!source.atEnd()) {
        // Reading at most 1 << 20 = 1048576 bytes at a time keeps memory use small for a large
        // database.
        buffer = source.read(1 << 20);
        // After a read error the source may never reach its end, and without this exit the loop
        // would not stop.
        if (buffer.isEmpty() && source.error() != QFileDevice::NoError)
            break;
        if (target.write(buffer) != buffer.size())
            break;
    }
    // A short write in mid-file leaves the source before its end and is caught here. If the write
    // of the last chunk fails, the source is at its end, but QSaveFile remembers the error and
    // commit() fails.
    if (source.error() != QFileDevice::NoError || !source.atEnd()) {
        if (error)
            *error = source.error() != QFileDevice::NoError ? source.errorString() : target.errorString();
        target.cancelWriting();
        return false;
    }
    if (!target.commit()) {
        if (error)
            *error = target.errorString();
        return false;
    }
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

// The contents must reach the disk before the rename; otherwise a power loss could leave the final
// name on incomplete data. Both paths must be on one file system, as rename() cannot cross between
// two. On failure the source stays, and backupDatabase() removes it itself.
bool replaceFileDurably(const QString &from, const QString &to, QString *error)
{
    if (!syncFile(from, error))
        return false;
    const QByteArray nativeFrom = QFile::encodeName(from);
    const QByteArray nativeTo = QFile::encodeName(to);
    // rename() swaps the name in one step: readers see the old file or the new one, never none.
    if (::rename(nativeFrom.constData(), nativeTo.constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

}

using namespace DatabaseMaintenance;

// Goes on after a failure so that as many files as possible are removed, and returns true when
// there was nothing to remove.
bool DataBaseManagement::removeDatabaseFiles(const QString &databaseFile)
{
    bool ok = true;
    bool removedAny = false;
    for (const QString &file : databaseFileSet(databaseFile)) {
        // exists() follows symbolic links and is false for a dangling one, so links are tested
        // separately to have them removed too.
        if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
            continue;
        if (QFile::remove(file))
            removedAny = true;
        else
            ok = false;
    }
    if (removedAny)
        syncFolder(QFileInfo(databaseFile).absolutePath());
    return ok;
}

// Files are paired by index, so databaseFileSet() must give the same order for both paths. Side
// files that do not exist are skipped.
bool DataBaseManagement::moveDatabaseFiles(const QString &from, const QString &to, QString *error)
{
    const QStringList sources = databaseFileSet(from);
    const QStringList destinations = databaseFileSet(to);
    QList<int> moved;
    for (int i = 0; i < sources.size(); ++i) {
        if (!QFileInfo::exists(sources[i]))
            continue;
        if (QFileInfo::exists(destinations[i]) || !renameNoReplace(sources[i], destinations[i])) {
            // If files 0 and 1 have moved and file 2 fails, 1 is moved back first and then 0, so
            // the database is not left split between two places.
            for (auto it = moved.crbegin(); it != moved.crend(); ++it)
                renameNoReplace(destinations[*it], sources[*it]);
            if (error)
                *error = QStringLiteral("Unable to move %1 to %2").arg(sources[i], destinations[i]);
            return false;
        }
        moved << i;
    }
    return true;
}

bool DataBaseManagement::copyDatabaseFiles(const QString &from, const QString &to, QString *error)
{
    const QString folder = QFileInfo(to).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Unable to create recovery folder: %1").arg(folder);
        return false;
    }
    const QStringList sources = databaseFileSet(from);
    const QStringList destinations = databaseFileSet(to);
    QStringList copied;
    for (int i = 0; i < sources.size(); ++i) {
        if (!QFileInfo::exists(sources[i]))
            continue;
        if (!copyFileDurably(sources[i], destinations[i])) {
            // Only copies made by this call are deleted. A file that already stood at a
            // destination caused the failure but is not in the list, so it stays.
            for (const QString &file : std::as_const(copied))
                QFile::remove(file);
            if (error)
                *error = QStringLiteral("Unable to preserve damaged database: %1").arg(sources[i]);
            return false;
        }
        copied << destinations[i];
    }
    return true;
}

// Writes two lines, for example "original=1" and "stage=" with the given text. Because QSaveFile
// renames the finished file into place, a reader finds the previous marker or the new one, not a
// half-written one.
bool DataBaseManagement::writeRestoreMarker(const QString &markerPath, bool hadOriginal,
                                            const QString &stage, QString *error)
{
    QSaveFile marker(markerPath);
    if (!marker.open(QIODevice::WriteOnly)) {
        if (error)
            *error = marker.errorString();
        return false;
    }
    const QByteArray content = QByteArray(hadOriginal ? "original=1\n" : "original=0\n")
            + "stage=" + stage.toUtf8() + "\n";
    if (marker.write(content) != content.size() || !marker.commit()) {
        if (error)
            *error = marker.errorString();
        return false;
    }
    syncFolder(QFileInfo(markerPath).absolutePath());
    return true;
}

// Only builds the path; copyDatabaseFiles() creates the folder. The milliseconds keep apart two
// copies made within the same second.
QString DataBaseManagement::damagedCopyPath(const QString &libraryPath)
{
    return libraryDataFolderPath(libraryPath) + QStringLiteral("/recovery/library-%1-damaged.zdb")
            .arg(DatabaseMaintenanceHooks::now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
}

// The template needs two place markers: %1 takes the version passed in and %2 takes
// kCurrentVersion.
QString DataBaseManagement::newerVersionError(const QString &messageTemplate, const QString &version)
{
    return messageTemplate.arg(version, QString::fromLatin1(kCurrentVersion));
}
