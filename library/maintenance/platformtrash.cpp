/*
 * Moves a file or folder into a trash folder by renaming it, after writing a small record of its
 * origin. The trash is chosen by comparing device numbers, because a rename cannot cross file
 * systems: the home trash when they match, otherwise one at the item's mount point. The record is
 * created first and its name decides the name of the trashed item; if the rename then fails, the
 * record is removed again. Failures of system calls travel through errno, so its text has to be
 * read before another call changes it.
 */
#include "platformtrash.h"

#include "qslog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Uses lstat(), so a symbolic link is judged by where the link itself lies and not by its target.
// On failure `device` is left alone and errno tells the reason.
bool deviceOf(const QString &path, dev_t &device)
{
    struct stat info;
    if (::lstat(encoded(path).constData(), &info) != 0)
        return false;
    device = info.st_dev;
    return true;
}

// The closest folder at or above `path` that exists.
QString existingAncestor(QString path)
{
    while (!QFileInfo::exists(path) && path != QStringLiteral("/"))
        path = QFileInfo(path).absolutePath();
    return path;
}

// The mount point holding `path`: the highest folder above it on the same device.
QString mountPointOf(const QString &path)
{
    dev_t device {};
    if (!deviceOf(path, device))
        return {};
    QString current = QFileInfo(path).absolutePath();
    // For "/media/disk/a/b.cbz" the walk starts at "/media/disk/a", climbs to "/media/disk", and
    // stops there because "/media" is on another device. The root is its own parent and needs the
    // separate test.
    for (;;) {
        if (current == QStringLiteral("/"))
            return current;
        const QString parent = QFileInfo(current).absolutePath();
        dev_t parentDevice {};
        if (!deviceOf(parent, parentDevice) || parentDevice != device)
            return current;
        current = parent;
    }
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Reads errno as it stands, so call it straight after the failing system call.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Creates `path` as a private folder, or accepts it when it is one already (never a link).
bool ensurePrivateFolder(const QString &path)
{
    // Creating first and looking afterwards leaves no gap between a check and the mkdir(). With
    // EEXIST, lstat() rejects a file or a link under that name.
    if (::mkdir(encoded(path).constData(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat info;
    return ::lstat(encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ensureTrash(const QString &trash)
{
    // The order matters: the outer folder must exist before its two subfolders can be made.
    return ensurePrivateFolder(trash) && ensurePrivateFolder(trash + QStringLiteral("/files"))
        && ensurePrivateFolder(trash + QStringLiteral("/info"));
}

// Writes the info file under a free name and returns that name; the name is taken atomically
// (link(2) refuses an existing file), so two processes never share it.
QString reserveInfo(const QString &trash, const QString &fileName, const QByteArray &content, QString *error)
{
    const QString info = trash + QStringLiteral("/info/");
    // The record is written in full under a hidden unique name first, so a ".trashinfo" file never
    // appears half written.
    const QString temporary = info + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QFile file(temporary);
        // fsync() puts the content on disk before the record gets its final name. A short write
        // counts as a failure too.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(content) != content.size()
            || !file.flush() || ::fsync(file.handle()) != 0) {
            setError(error, QStringLiteral("cannot write in the trash: ") + file.errorString());
            file.close();
            QFile::remove(temporary);
            return {};
        }
    }

    const QFileInfo original(fileName);
    const QString stem = original.completeBaseName();
    const QString suffix = original.suffix().isEmpty() ? QString() : QStringLiteral(".") + original.suffix();
    for (int n = 1; n < 10000; ++n) {
        // The second try for "book.cbz" is "book (2).cbz", and "a.tar.gz" becomes "a.tar (2).gz".
        // A name such as ".hidden" has an empty stem, so the number goes at its end: ".hidden
        // (2)".
        const QString name = n == 1 ? fileName
                                    : (stem.isEmpty() ? fileName + QStringLiteral(" (%1)").arg(n)
                                                      : stem + QStringLiteral(" (%1)").arg(n) + suffix);
        const QString infoFile = info + name + QStringLiteral(".trashinfo");
        // An item may lie in "files" without a record; taking its name would make the later rename
        // fail.
        if (QFileInfo::exists(trash + QStringLiteral("/files/") + name))
            continue;
        // The link gives the finished file a second name, so removing the temporary one leaves the
        // record in place.
        if (::link(encoded(temporary).constData(), encoded(infoFile).constData()) == 0) {
            QFile::remove(temporary);
            return name;
        }
        // EEXIST means that the name is taken and the next number is worth trying. Other errors
        // would repeat for any name.
        if (errno != EEXIST)
            break;
    }
    setError(error, QStringLiteral("cannot reserve a name in the trash: ") + systemError());
    QFile::remove(temporary);
    return {};
}

} // namespace

bool renameNoReplace(const QString &from, const QString &to)
{
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL comes from a file system that lacks the flag and ENOSYS from a kernel that lacks the
    // call; these two go on to the fallback. Other errors, such as EEXIST, are final and stay in
    // errno for the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // File systems without an atomic no-replace rename: check, then rename.
    struct stat info;
    // lstat() also finds a dangling link at the target. errno is set by hand because a successful
    // call does not set it, and callers build their message from it.
    if (::lstat(encoded(to).constData(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

QString PlatformTrash::homeTrashPath()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as it would depend on the current folder.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
}

bool PlatformTrash::moveToTrash(const QString &path, QString *error)
{
    const QFileInfo item(path);
    // exists() follows links, so a link with a missing target needs the second test to be
    // accepted.
    if (!item.exists() && !item.isSymLink()) {
        setError(error, QStringLiteral("no such file or folder: ") + path);
        return false;
    }
    const QString absolute = QDir::cleanPath(item.absoluteFilePath());
    if (absolute == QStringLiteral("/")) {
        setError(error, QStringLiteral("the root folder cannot be trashed"));
        return false;
    }

    const QString homeTrash = homeTrashPath();
    dev_t itemDevice {}, trashDevice {};
    // The home trash may not have been created yet; its closest existing ancestor shows which file
    // system it would be on.
    if (!deviceOf(absolute, itemDevice) || !deviceOf(existingAncestor(homeTrash), trashDevice)) {
        setError(error, QStringLiteral("cannot inspect ") + path + QStringLiteral(": ") + systemError());
        return false;
    }

    QString trash = homeTrash;
    QString recordedPath = absolute;
    if (itemDevice != trashDevice) {
        const QString top = mountPointOf(absolute);
        if (top.isEmpty()) {
            setError(error, QStringLiteral("cannot find the mount point of ") + path);
            return false;
        }
        // For user 1000, "/media/disk/books/a.cbz" goes to "/media/disk/.Trash-1000" and is
        // recorded as "books/a.cbz".
        trash = QDir::cleanPath(top + QStringLiteral("/.Trash-") + QString::number(::getuid()));
        // Paths in a mount point's trash are relative to it, so the disk can move.
        recordedPath = QDir(top).relativeFilePath(absolute);
    } else if (!QDir().mkpath(QFileInfo(homeTrash).absolutePath())) {
        setError(error, QStringLiteral("cannot create the trash folder ") + homeTrash);
        return false;
    }
    if (!ensureTrash(trash)) {
        setError(error, QStringLiteral("cannot use the trash folder ") + trash + QStringLiteral(": ") + systemError());
        return false;
    }
    // The added slash keeps a neighbour such as "Trash2" from being taken for something inside
    // "Trash".
    if (absolute == trash || absolute.startsWith(trash + QStringLiteral("/"))) {
        setError(error, QStringLiteral("the item is inside the trash already"));
        return false;
    }

    // Percent-encoding keeps the record to one line per field, even for a name with a line break:
    // "my book.cbz" becomes "my%20book.cbz", with the slashes left as they are.
    const QByteArray content = QByteArrayLiteral("[Trash Info]\nPath=")
        + QUrl::toPercentEncoding(recordedPath, "/") + QByteArrayLiteral("\nDeletionDate=")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1()
        + QByteArrayLiteral("\n");
    const QString name = reserveInfo(trash, item.fileName(), content, error);
    if (name.isEmpty())
        return false;

    if (!renameNoReplace(absolute, trash + QStringLiteral("/files/") + name)) {
        // Saved before the record is removed, since that call may change errno.
        const QString reason = systemError();
        QFile::remove(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        setError(error, QStringLiteral("cannot move ") + path + QStringLiteral(" to the trash: ") + reason);
        return false;
    }
    QLOG_DEBUG() << "moved to the trash:" << absolute << "as" << name;
    return true;
}
