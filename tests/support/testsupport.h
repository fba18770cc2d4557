#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TestSupport {

// Runs a program to completion; returns its exit code, or -1 when it could not start.
// Standard output is stored in `out` when given.
int run(const QString &program, const QStringList &arguments, const QString &workingDir = {},
        QByteArray *out = nullptr, int timeoutMs = 60000);

// True when `program` can be found on PATH.
bool haveProgram(const QString &program);

// The folder holding the built programs (and utils/7z.so).
QString binDir();

}

#endif
