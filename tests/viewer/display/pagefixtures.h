#ifndef PAGEFIXTURES_H
#define PAGEFIXTURES_H

#include "comicfixtures.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// Comics whose pages carry their page number in their colour, so a decoded
// image tells which page it is. Pages are lossless PNG files.
namespace PageFixtures {

inline QRgb colourOf(int page)
{
    // 37 is odd, so the red channel alone tells the first 256 pages apart.
    return qRgb((page * 37) % 256, (page * 91 + 40) % 256, (page * 13 + 200) % 256);
}

// The page whose colour the image's centre has, or -1.
inline int pageOf(const QImage &image)
{
    if (image.isNull())
        return -1;
    const QRgb c = image.pixel(image.width() / 2, image.height() / 2);
    for (int page = 0; page < 256; ++page)
        if (colourOf(page) == (c | 0xff000000u))
            return page;
    return -1;
}

inline QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray pagePng(int page, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colourOf(page));
    return pngOf(image);
}

inline QList<ComicFixtures::Entry> pages(const QList<QSize> &sizes)
{
    QList<ComicFixtures::Entry> entries;
    for (int i = 0; i < sizes.size(); ++i)
        entries.append({QStringLiteral("page_%1.png").arg(i + 1, 3, 10, QLatin1Char('0')), pagePng(i, sizes[i])});
    return entries;
}

inline QList<ComicFixtures::Entry> pages(int count, QSize size = QSize(60, 90))
{
    return pages(QList<QSize>(count, size));
}

// A stored zip with suffix ".cbz", or a folder of image files.
inline QString makeComic(const QString &dir, const QString &name, const QList<ComicFixtures::Entry> &entries,
                         bool folder = false)
{
    const QString path = QDir(dir).filePath(folder ? name : name + QStringLiteral(".cbz"));
    QString error;
    const bool made = folder ? ComicFixtures::writeFiles(path, entries, &error)
                             : ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored, entries, &error);
    return made ? path : QString();
}

}

#endif
