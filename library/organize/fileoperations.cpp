/*
 * Moves files, plans the order of a batch of moves and clears away folders left empty.
 * orderMoves() only arranges a batch and touches no file; moveFile() does one move, by a rename
 * where possible and between file systems by a checked copy followed by deleting the original. The
 * copy keeps a name from temporaryPathFor() until its contents are confirmed. Failures come back
 * as errno values or as text in an out parameter.
 */
#include "fileoperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OrganizeFiles {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("OrganizeFiles", text);
}

} // namespace

// False can also mean that a file could not be opened or read. Two empty files are equal.
bool sameContents(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!first.atEnd()) {
        const QByteArray left = first.read(chunk);
        const QByteArray right = second.read(chunk);
        // A failed read gives an empty array; if both reads failed, the two would compare as
        // equal.
        if (left.isEmpty() && first.error() != QFileDevice::NoError)
            return false;
        if (left != right)
            return false;
    }
    return second.atEnd();
}

namespace {

// A rename that never replaces an existing target (QFile::rename would copy across file systems
// by itself, without the checks below). 0 on success, else the errno value.
int renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two codes mean that the flag or the call is not supported. Others, such as EEXIST or
    // EXDEV, go to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: test first; the maintenance lock keeps other runs away.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

std::function<void(const QString &)> &copyVerificationHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// The copy goes to a temporary name beside the target first, so a target that exists is always
// whole. `mismatch` tells a copy that was made but differs from the original.
bool copyInto(const QString &from, const QString &to, QString *copyError, bool *mismatch, const CopyRecorder &beforeCopy)
{
    const QString partial = temporaryPathFor(to);
    // The recorder learns the temporary path before the file exists, and its refusal ends the copy
    // with nothing to clean up.
    if (beforeCopy && !beforeCopy(partial)) {
        *copyError = tr("the copy could not be recorded");
        return false;
    }
    QFile source(from);
    if (!source.copy(partial)) {
        *copyError = source.errorString();
        QFile::remove(partial);
        return false;
    }
    if (copyVerificationHook())
        copyVerificationHook()(partial);
    if (!sameContents(from, partial)) {
        QFile::remove(partial);
        *mismatch = true;
        *copyError = tr("the copy did not have the same contents as the original");
        return false;
    }
    if (const int code = renameNoReplace(partial, to)) {
        *copyError = errorText(code);
        QFile::remove(partial);
        return false;
    }
    return true;
}

// More slashes come first, so /c/a/b precedes /c/a and a parent is looked at after its listed
// children.
QStringList deepestFirst(const QStringList &folders)
{
    QStringList list = folders;
    list.removeDuplicates();
    std::stable_sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    return list;
}

} // namespace

QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

void setCopyVerificationHook(std::function<void(const QString &)> hook)
{
    copyVerificationHook() = std::move(hook);
}

int exchangeFiles(const QString &first, const QString &second)
{
    const QByteArray a = QFile::encodeName(first);
    const QByteArray b = QFile::encodeName(second);
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// The folder may not exist yet, so the nearest existing parent is asked. The limit is in bytes;
// 255 is used when the system gives none.
int fileNameLimit(const QString &folder)
{
    QString existing = QDir::cleanPath(folder);
    while (!QFileInfo(existing).isDir() && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    const long limit = ::pathconf(QFile::encodeName(existing).constData(), _PC_NAME_MAX);
    return limit > 0 ? int(qMin(limit, 4096L)) : 255;
}

// Counts bytes in the file name encoding but cuts between characters: in UTF-8, "éab" cut to 3
// bytes gives "éa", since é takes 2.
QString cutToBytes(const QString &text, int bytes)
{
    if (QFile::encodeName(text).size() <= bytes)
        return text;
    QString cut;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        const int size = int(QFile::encodeName(character).size());
        if (used + size > bytes)
            break;
        cut += character;
        used += size;
        i += length - 1;
    }
    return cut;
}

QString temporaryPathFor(const QString &path)
{
    const QString folder = QFileInfo(path).path();
    const QString name = QFileInfo(path).fileName();
    const int limit = fileNameLimit(folder);
    // The suffix stays whole and the name gives way: with a limit of 255 and the 17 characters of
    // the first suffix, at most 238 bytes of the name remain.
    auto make = [&](const QString &suffix) {
        return folder + QLatin1Char('/') + cutToBytes(name, limit - int(suffix.size())) + suffix;
    };
    QString candidate = make(QStringLiteral(".zimbrel-organize"));
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = make(QStringLiteral(".zimbrel-organize-") + QString::number(n));
    return candidate;
}

bool sameFileByName(const QString &a, const QString &b)
{
    const quint64 identity = fileIdentity(a);
    return a != b && a.compare(b, Qt::CaseInsensitive) == 0 && identity != 0 && identity == fileIdentity(b);
}

bool moveFile(const QString &from, const QString &to, QString *error, const CopyRecorder &beforeCopy)
{
    if (from == to)
        return true;
    if (from.compare(to, Qt::CaseInsensitive) != 0) {
        const int code = renameNoReplace(from, to);
        if (code == 0)
            return true;
        const QString renameError = errorText(code);
        // Only a move between file systems to a free name goes on to the copy; another error is
        // final.
        if (QFileInfo::exists(to) || code != EXDEV) {
            *error = renameError;
            return false;
        }
        QString copyError;
        bool mismatch = false;
        if (!copyInto(from, to, &copyError, &mismatch, beforeCopy)) {
            *error = mismatch ? copyError : tr("%1 (copy also failed: %2)").arg(renameError, copyError);
            return false;
        }
        if (QFile::remove(from))
            return true;
        // Takes the copy back, so that a failed move does not leave the file in both places.
        QFile::remove(to);
        *error = tr("the original could not be deleted after it was copied");
        return false;
    }

    // Only the letter case differs. Where case matters the rename goes straight to the new name in
    // one step; where it does not, the target is the file itself and the rename goes through a
    // temporary name.
    const int direct = renameNoReplace(from, to);
    if (direct == 0)
        return true;
    // EEXIST with the same identity means the target is the file under its other spelling; a
    // different file there is an error.
    if (direct != EEXIST || fileIdentity(from) == 0 || fileIdentity(from) != fileIdentity(to)) {
        *error = errorText(direct);
        return false;
    }
    const QString temporary = temporaryPathFor(from);
    if (const int code = renameNoReplace(from, temporary)) {
        *error = errorText(code);
        return false;
    }
    if (const int code = renameNoReplace(temporary, to)) {
        *error = errorText(code);
        renameNoReplace(temporary, from);
        return false;
    }
    return true;
}

// A move whose target is another move's source has to wait for it: with A to B and B to C, the
// second goes first. If C to A is added, all three wait, so the first is marked for a temporary
// name and the order is A to B, C to A, B to C; B is free for the marked file only after the last.
// Sources must be distinct, and so must targets, ignoring case, because byFrom and dependant hold
// one index per entry.
QList<OrderedMove> orderMoves(const QList<FileMove> &moves)
{
    const int count = int(moves.size());
    QHash<QString, int> byFrom;
    byFrom.reserve(count);
    for (int i = 0; i < count; ++i)
        byFrom.insert(moves.at(i).from.toLower(), i);
    QList<int> dependant(count, -1);
    QList<bool> blocked(count, false);
    for (int i = 0; i < count; ++i) {
        const int j = byFrom.value(moves.at(i).to.toLower(), -1);
        // A change of letter case alone makes a move find itself, which is no reason to wait.
        if (j >= 0 && j != i) {
            blocked[i] = true;
            dependant[j] = i;
        }
    }

    QList<OrderedMove> ordered;
    ordered.reserve(count);
    QList<bool> emitted(count, false);
    auto emitChain = [&](int start, bool viaTemporary) {
        const qsizetype first = ordered.size();
        for (int k = start; k >= 0 && !emitted.at(k); k = dependant.at(k)) {
            emitted[k] = true;
            const FileMove &m = moves.at(k);
            ordered.append({ m.comicId, m.from, m.to, k == start && viaTemporary, 0 });
        }
        if (viaTemporary)
            ordered[first].cycleLength = int(ordered.size() - first);
    };
    for (int i = 0; i < count; ++i)
        if (!blocked.at(i) && !emitted.at(i))
            emitChain(i, false);
    // What is left waits in a circle; its first move carries the cycle length, the others 0.
    for (int i = 0; i < count; ++i)
        if (!emitted.at(i))
            emitChain(i, true);
    return ordered;
}

bool isEmptyFolder(const QString &path)
{
    // Hidden and System make dot files, broken links and the like count as contents.
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Climbs from each folder through parents that have become empty and stops below base. The key's
// final slash keeps out base itself and its neighbours: base /c gives /c/, which /comics does not
// start with.
QStringList removeEmptiedFolders(const QStringList &folders, const QString &base)
{
    const QString key = QDir::cleanPath(base).toLower() + QLatin1Char('/');
    QStringList removed;
    for (const QString &folder : deepestFirst(folders)) {
        QString d = QDir::cleanPath(folder);
        while (d.toLower().startsWith(key)) {
            if (!QFileInfo(d).isDir() || !isEmptyFolder(d))
                break;
            const QString parent = QFileInfo(d).path();
            if (!QDir().rmdir(d))
                break;
            removed.append(d);
            d = parent;
        }
    }
    return removed;
}

// Does not climb: a parent goes only if it is listed too.
QStringList removeEmptyFolders(const QStringList &folders)
{
    QStringList removed;
    for (const QString &folder : deepestFirst(folders)) {
        if (QFileInfo(folder).isDir() && isEmptyFolder(folder) && QDir().rmdir(folder))
            removed.append(folder);
    }
    return removed;
}

}
