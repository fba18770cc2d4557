/*
 * Turns the steps of a run into JSON lines and appends them to one file. The typed write methods
 * build an object with a "type" and hand it to writeRecord, which writes it, flushes it and
 * reports the result. A journal is opened first with open or openForAppend, then takes records,
 * and writeFooter ends it. Nothing here clears `failed` once it is set, so a caller may write
 * several records and check it afterwards.
 */
#include "journalwriter.h"

#include "fileoperations.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonValue>

namespace OrganizeFiles {

namespace {

QString typeKey()
{
    return QStringLiteral("type");
}

} // namespace

JournalWriter::JournalWriter(const QString &libraryPath)
    : libraryPath(QDir::cleanPath(libraryPath))
{
}

// Records hold paths relative to the library with a leading slash: for the library "/lib",
// "/lib/a/../b/x.cbz" becomes "/b/x.cbz". A path outside the library keeps its "..", as in
// "/../other/x.cbz".
QString JournalWriter::relativePath(const QString &absolute) const
{
    return QLatin1Char('/') + QDir(libraryPath).relativeFilePath(QDir::cleanPath(absolute));
}

bool JournalWriter::open(const QString &base)
{
    const QString folder = journalFolderPath(libraryPath);
    if (!QDir().mkpath(folder)) {
        failed = true;
        errorText = QCoreApplication::translate("OrganizeFiles", "%1 could not be created").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // A run started in the same millisecond as another must not take over its journal.
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    // NewOnly makes the open fail on an existing file, so a taken name moves the stamp on by one:
    // after 1700000000000 comes 1700000000001.
    for (int attempt = 0;; ++attempt, ++stamp) {
        journalPath = folder + QLatin1Char('/') + QString::number(stamp) + QStringLiteral(".jsonl");
        file.setFileName(journalPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text))
            break;
        // Only a name already taken is worth another try. When the file does not exist the open
        // failed for another reason, and a later stamp would not help.
        if (!QFileInfo::exists(journalPath) || attempt >= 1000) {
            failed = true;
            errorText = file.errorString();
            // Cleared so that it cannot name the journal of another run.
            journalPath.clear();
            return false;
        }
    }
    QJsonObject header;
    header.insert(typeKey(), QStringLiteral("header"));
    header.insert(QStringLiteral("version"), 1);
    header.insert(QStringLiteral("startedAt"), QDateTime::currentSecsSinceEpoch());
    header.insert(QStringLiteral("base"), relativePath(base));
    return writeRecord(header);
}

// ExistingOnly keeps a missing journal from being created here as a file without a header. Unlike
// open, a failure leaves journalPath set.
bool JournalWriter::openForAppend(const QString &path)
{
    journalPath = path;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::ExistingOnly)) {
        failed = true;
        errorText = file.errorString();
        return false;
    }
    return true;
}

bool JournalWriter::writeRecord(const QJsonObject &record)
{
    if (!file.isOpen()) {
        // errorText is left alone, so the reason of an earlier failed open still stands.
        failed = true;
        return false;
    }
    // Compact JSON escapes line feeds inside strings, so a record stays on one line whatever its
    // file names hold.
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    // In text mode the line feed may grow into two bytes; the device reports the bytes it was given.
    const qint64 written = file.write(line);
    if (written != line.size() || !file.flush()) {
        failed = true;
        errorText = file.errorString();
        return false;
    }
    return true;
}

bool JournalWriter::writeCreatedDir(const QString &folder)
{
    return writeRecord({ { typeKey(), QStringLiteral("createdDir") }, { QStringLiteral("path"), relativePath(folder) } });
}

// Call it before the file is moved: the identity is read from the file at `from`. When it is 0 the
// record goes without the "file" field.
bool JournalWriter::writeMove(quint64 comicId, const QString &from, const QString &to, const QString &then)
{
    QJsonObject record { { typeKey(), QStringLiteral("move") }, { QStringLiteral("comicId"), double(comicId) },
        { QStringLiteral("from"), relativePath(from) }, { QStringLiteral("to"), relativePath(to) } };
    // Identities are 64-bit: as texts they pass through the reader exactly.
    if (const quint64 identity = fileIdentity(from))
        record.insert(QStringLiteral("file"), QString::number(identity));
    if (!then.isEmpty())
        record.insert(QStringLiteral("then"), relativePath(then));
    return writeRecord(record);
}

bool JournalWriter::writeCopy(const QString &from, const QString &to, const QString &partial)
{
    return writeRecord({ { typeKey(), QStringLiteral("copy") }, { QStringLiteral("from"), relativePath(from) },
        { QStringLiteral("to"), relativePath(to) }, { QStringLiteral("partial"), relativePath(partial) } });
}

bool JournalWriter::writeLibraryUpdated()
{
    return writeRecord({ { typeKey(), QStringLiteral("libraryUpdated") },
        { QStringLiteral("at"), QDateTime::currentSecsSinceEpoch() } });
}

bool JournalWriter::writeMoveFailed(quint64 comicId, const QString &from, const QString &to)
{
    return writeRecord({ { typeKey(), QStringLiteral("moveFailed") }, { QStringLiteral("comicId"), double(comicId) },
        { QStringLiteral("from"), relativePath(from) }, { QStringLiteral("to"), relativePath(to) } });
}

namespace {

// Both record types carry the same fields, so a failed exchange can be matched with its
// announcement. The identities come from the caller, who reads them before the swap; read again
// afterwards, they would have changed places.
QJsonObject exchangeRecord(const JournalWriter &writer, const QString &type, const FileExchange &exchange)
{
    // Identities are 64-bit: as texts they pass through the reader exactly.
    return { { typeKey(), type }, { QStringLiteral("comicId"), double(exchange.comicId) },
        { QStringLiteral("otherComicId"), double(exchange.otherComicId) },
        { QStringLiteral("from"), writer.relativePath(exchange.from) }, { QStringLiteral("to"), writer.relativePath(exchange.to) },
        { QStringLiteral("fromFile"), QString::number(exchange.fromFile) },
        { QStringLiteral("toFile"), QString::number(exchange.toFile) } };
}

} // namespace

bool JournalWriter::writeExchange(const FileExchange &exchange)
{
    return writeRecord(exchangeRecord(*this, QStringLiteral("exchange"), exchange));
}

bool JournalWriter::writeExchangeFailed(const FileExchange &exchange)
{
    return writeRecord(exchangeRecord(*this, QStringLiteral("exchangeFailed"), exchange));
}

bool JournalWriter::writeRemovedDir(const QString &folder)
{
    return writeRecord({ { typeKey(), QStringLiteral("removedDir") }, { QStringLiteral("path"), relativePath(folder) } });
}

bool JournalWriter::writeRemovedFolder(const QVariantMap &row)
{
    return writeRecord({ { typeKey(), QStringLiteral("removedFolder") }, { QStringLiteral("row"), QJsonObject::fromVariantMap(row) } });
}

bool JournalWriter::writeCreatedFolder(quint64 id)
{
    return writeRecord({ { typeKey(), QStringLiteral("createdFolder") }, { QStringLiteral("id"), double(id) } });
}

// "complete" speaks of the journal, not of the moves: a run with failed moves still writes true
// when its records up to here were written. After the close, more records need openForAppend.
void JournalWriter::writeFooter()
{
    QJsonObject footer;
    footer.insert(typeKey(), QStringLiteral("footer"));
    footer.insert(QStringLiteral("finishedAt"), QDateTime::currentSecsSinceEpoch());
    footer.insert(QStringLiteral("complete"), !failed);
    writeRecord(footer);
    file.close();
}

void pruneJournals(const QString &libraryPath)
{
    QDir folder(journalFolderPath(libraryPath));
    const QStringList names = folder.entryList({ QStringLiteral("*.jsonl") }, QDir::Files, QDir::Name);
    // The names are millisecond stamps of equal length, so sorting by name puts the oldest first.
    // With 12 journals, i takes 0 and 1 and the ten newest stay; with ten or fewer nothing is
    // removed.
    for (qsizetype i = 0; i + 10 < names.size(); ++i)
        folder.remove(names.at(i));
}

}
