#ifndef SCANFIXTURES_H
#define SCANFIXTURES_H

// Comic trees and settings for the scanning tests. Header-only, shared by this folder's tests.

#include "comicfixtures.h"
#include "libraryfixtures.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace ScanFixtures {

// `count` pages of `width` x `height`, named "p01.jpg" ...; `seed` keeps the bytes of different
// comics apart so their hashes differ.
inline QList<ComicFixtures::Entry> pages(int count, int seed, int width = 120, int height = 180)
{
    QList<ComicFixtures::Entry> list;
    for (int i = 1; i <= count; ++i)
        list.append({ QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
            ComicFixtures::pageImage(seed * 100 + i, "JPG", width, height) });
    return list;
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A cbz (stored zip) of `count` pages at `path`.
inline bool makeCbz(const QString &path, int count, int seed, QList<ComicFixtures::Entry> extra = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QList<ComicFixtures::Entry> entries = pages(count, seed);
    entries.append(extra);
    QString error;
    const bool ok = ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored, entries, &error);
    if (!ok)
        qWarning() << error;
    return ok;
}

// `head -c 524288 FILE | sha1sum` plus the size, as computed by the shell tools.
inline QString shellHash(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("sh"),
        { QStringLiteral("-c"), QStringLiteral("head -c 524288 \"$1\" | sha1sum"), QStringLiteral("sh"),
            path });
    process.waitForFinished();
    const QString digest
        = QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    return digest + QString::number(QFileInfo(path).size());
}

inline QSize imageSize(const QString &path)
{
    return QImageReader(path).size();
}

// Sets a file's modification time (seconds since the epoch).
inline bool setModified(const QString &path, qint64 seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds), QFileDevice::FileModificationTime);
}

// An INI settings file of its own for each test.
inline std::unique_ptr<QSettings> settings(const QString &folder, const QVariantMap &values = {})
{
    auto result
        = std::make_unique<QSettings>(folder + QStringLiteral("/ZimbrelLibrary.ini"), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        result->setValue(QStringLiteral("libraryConfig/") + it.key(), it.value());
    result->sync();
    return result;
}

inline QString sql(const QString &libraryPath, const QString &statement)
{
    return LibraryFixtures::sqlite(libraryPath + QStringLiteral("/.zimbrellibrary/library.zdb"), statement);
}

inline QString dump(const QString &libraryPath)
{
    return sql(libraryPath, QStringLiteral(".dump"));
}

} // namespace ScanFixtures

#endif
