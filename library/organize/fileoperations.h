#ifndef FILEOPERATIONS_H
#define FILEOPERATIONS_H

#include "organizetypes.h"

#include <QList>
#include <QString>
#include <QStringList>

// File steps shared by the move and undo workers. Any thread; no state.
namespace OrganizeFiles {

struct OrderedMove {
    quint64 comicId = 0;
    QString from;
    QString to;
    bool viaTemporaryName = false;
};

// path + ".zimbrel-organize", or + "-1", "-2", ... when that name is taken.
QString temporaryPathFor(const QString &path);
// A rename; across file systems a copy whose contents are compared before the original goes.
[[nodiscard]] bool moveFile(const QString &from, const QString &to, QString *error);
// Every move after the move that frees its target; cycles broken by a temporary name.
QList<OrderedMove> orderMoves(const QList<FileMove> &moves);
// Removes the folders that became empty, bottom-up, never the base or anything above it.
QStringList removeEmptiedFolders(const QStringList &folders, const QString &base);
// Removes those of the folders that exist and are empty, deepest first.
QStringList removeEmptyFolders(const QStringList &folders);
bool isEmptyFolder(const QString &path);

}

#endif
