#ifndef FILEOPERATIONS_H
#define FILEOPERATIONS_H

#include "organizetypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// File steps shared by the move and undo workers. Any thread; no state.
namespace OrganizeFiles {

struct OrderedMove {
    quint64 comicId = 0;
    QString from;
    QString to;
    bool viaTemporaryName = false;
    // On the first move of a cycle: the number of moves of the cycle, this one and those after it.
    int cycleLength = 0;
};

// Swaps the entries at two paths in one step. 0 on success, else the errno value (EINVAL or ENOSYS
// where the file system cannot, EXDEV across file systems).
int exchangeFiles(const QString &first, const QString &second);
QString errorText(int code);
// Both files can be read and hold the same bytes.
bool sameContents(const QString &a, const QString &b);
// Runs between the copy to the temporary name and its comparison with the original, with the
// temporary path: lets a test spoil a copy. Set it only while no move runs.
void setCopyVerificationHook(std::function<void(const QString &copy)> hook);

// The longest file name, in bytes, that the file system of `folder` (or of its nearest existing
// parent) takes.
int fileNameLimit(const QString &folder);
// `text` cut at a character boundary to at most `bytes` bytes in the file system's encoding.
QString cutToBytes(const QString &text, int bytes);
// path + ".zimbrel-organize", or + "-1", "-2", ... when that name is taken; the name is cut
// first when the result would be longer than the file system allows.
QString temporaryPathFor(const QString &path);
// Called with the partial file before a copy across file systems starts; false stops the move.
using CopyRecorder = std::function<bool(const QString &partial)>;
// A rename; across file systems a copy whose contents are compared before the original goes.
[[nodiscard]] bool moveFile(const QString &from, const QString &to, QString *error, const CopyRecorder &beforeCopy = {});
// The two names are spellings of one file (a change of letter case where case is ignored).
bool sameFileByName(const QString &a, const QString &b);
// Every move after the move that frees its target; a cycle starts with a move marked to go
// through a temporary name, followed by the moves into the places it frees.
QList<OrderedMove> orderMoves(const QList<FileMove> &moves);
// Removes the folders that became empty, bottom-up, never the base or anything above it.
QStringList removeEmptiedFolders(const QStringList &folders, const QString &base);
// Removes those of the folders that exist and are empty, deepest first.
QStringList removeEmptyFolders(const QStringList &folders);
bool isEmptyFolder(const QString &path);

}

#endif
