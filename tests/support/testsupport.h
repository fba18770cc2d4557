#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace TestSupport {

// CRC-32 (IEEE 802.3, reflected), as zip, PNG and both RAR formats use it.
quint32 crc32(const QByteArray &bytes);

// Runs a program to completion; returns its exit code, or -1 when it could not start.
// Standard output is stored in `out` when given.
int run(const QString &program, const QStringList &arguments, const QString &workingDir = {},
        QByteArray *out = nullptr, int timeoutMs = 60000);

// True when `program` can be found on PATH.
bool haveProgram(const QString &program);

// The folder holding the built programs (and utils/7z.so).
QString binDir();

// A QTemporaryDir template in memory (/dev/shm) where there is one, else in the temporary
// folder: for tests of locking and file steps whose waits must not depend on how fast a busy
// disk syncs.
QString memoryFolderTemplate();

// A QTemporaryDir template on another file system than `path` (memory for a folder on disk,
// the disk for a folder in memory); empty when this machine has no second one.
QString otherFileSystemFolderTemplate(const QString &path);

// Runs `sql` through the sqlite3 program on `database`; its standard output, trimmed, or
// "<sqlite3 failed>".
QString sqlite(const QString &database, const QString &sql);

// A real translation file made by Qt's lrelease from (source, translation) pairs of one
// context; false (with `error` filled) when lrelease is missing or fails.
bool makeTranslation(const QString &qmPath, const QString &language, const QString &context,
                     const QList<QPair<QString, QString>> &messages, QString *error = nullptr);

}

#endif
