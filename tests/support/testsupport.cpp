/*
 * Shared helpers for tests, built around run(), which starts an external tool, waits for it and
 * reduces the outcome to one number. sqlite() and makeTranslation() go through it and turn a
 * failure into a marker text or an error message. The folder functions only return templates for
 * temporary folders and create nothing. crc32() stands apart and supplies the checksums of the
 * archive fixtures.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

// Bitwise CRC-32 in reflected form, as zip and RAR use it. Subtracting the low bit from 0 gives a
// mask of all ones or all zeros, so the polynomial is applied only when that bit was 1. The bytes
// "123456789" give CBF43926, and empty input gives 0.
quint32 TestSupport::crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Returns the exit code, or -1 when the program did not start, ran out of time or crashed. `out`
// is written only once the program has finished.
int TestSupport::run(const QString &program, const QStringList &arguments, const QString &workingDir,
                     QByteArray *out, int timeoutMs)
{
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    // With `out` given, standard error is kept apart and dropped, so it cannot mix into the
    // result; without it, errors reach the test's own output.
    process.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return -1;
    // A tool that reads its standard input sees the end at once instead of waiting until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool TestSupport::haveProgram(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString TestSupport::binDir()
{
    const QByteArray dir = qgetenv("ZIMBREL_BIN_DIR");
    return dir.isEmpty() ? QString() : QString::fromLocal8Bit(dir);
}

QString TestSupport::memoryFolderTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString folder = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return folder + QStringLiteral("/zimbrel-test-XXXXXX");
}

// Takes the first writable candidate whose device differs from that of `path`, so a move between
// the two must copy. An unset variable gives an empty candidate, which is skipped; with none
// suitable the result is empty.
QString TestSupport::otherFileSystemFolderTemplate(const QString &path)
{
    const QByteArray device = QStorageInfo(path).device();
    const QStringList candidates { QStringLiteral("/dev/shm"), QString::fromLocal8Bit(qgetenv("ZIMBREL_TEST_DISK_DIR")),
                                   QDir::tempPath(), QStringLiteral("/var/tmp") };
    for (const QString &candidate : candidates) {
        const QFileInfo folder(candidate);
        if (!candidate.isEmpty() && folder.isDir() && folder.isWritable() && QStorageInfo(candidate).device() != device)
            return candidate + QStringLiteral("/zimbrel-test-XXXXXX");
    }
    return {};
}

QString TestSupport::sqlite(const QString &database, const QString &sql)
{
    QByteArray out;
    // A library program writing at the same moment holds the lock for a short while: wait for
    // it as any reader of a live library does, instead of failing with "database is locked".
    if (run(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".timeout 20000"),
                                         database, sql }, {}, &out) != 0)
        return QStringLiteral("<sqlite3 failed>");
    // Trimming drops the last newline, which would otherwise give callers that split by line an
    // extra empty row.
    return QString::fromUtf8(out).trimmed();
}

bool TestSupport::makeTranslation(const QString &qmPath, const QString &language, const QString &context,
                                  const QList<QPair<QString, QString>> &messages, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QString lrelease = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease");
    if (!QFileInfo(lrelease).isExecutable())
        lrelease = QStandardPaths::findExecutable(QStringLiteral("lrelease"));
    if (lrelease.isEmpty())
        return fail(QStringLiteral("lrelease not found (package qt6-l10n-tools)"));

    // Texts go into XML, so "A & B" must be written as "A &amp; B".
    const auto escaped = [](const QString &text) { return text.toHtmlEscaped(); };
    // Both values go into one arg() call, so a "%2" inside the first is not taken for a
    // placeholder.
    QString ts = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                "<TS version=\"2.1\" language=\"%1\">\n<context>\n<name>%2</name>\n")
                     .arg(escaped(language), escaped(context));
    for (const auto &[source, translation] : messages)
        ts += QStringLiteral("<message>\n<source>%1</source>\n<translation>%2</translation>\n</message>\n")
                  .arg(escaped(source), escaped(translation));
    ts += QStringLiteral("</context>\n</TS>\n");

    if (!QDir().mkpath(QFileInfo(qmPath).absolutePath()))
        return fail(QStringLiteral("cannot make the folder of ") + qmPath);
    const QString tsPath = qmPath + QStringLiteral(".ts");
    QFile file(tsPath);
    // Writes are buffered, so a full disk may show only at the flush.
    if (!file.open(QIODevice::WriteOnly) || file.write(ts.toUtf8()) < 0 || !file.flush())
        return fail(QStringLiteral("cannot write ") + tsPath);
    file.close();
    QByteArray out;
    const int code = run(lrelease, { QStringLiteral("-silent"), tsPath, QStringLiteral("-qm"), qmPath }, {}, &out);
    QFile::remove(tsPath);
    // The exit code alone is not enough: the compiled file must also exist.
    if (code != 0 || !QFileInfo::exists(qmPath))
        return fail(QStringLiteral("lrelease failed: ") + QString::fromLocal8Bit(out));
    return true;
}
