#ifndef COMICFIXTURES_H
#define COMICFIXTURES_H

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Builders of real comic files for tests, made at run time with Debian's tools
// (zip, 7z, tar, arj) or written directly (RAR, PDF). Each returns false and
// fills `error` when the file could not be made.
namespace ComicFixtures {

struct Entry {
    QString name; // "/"-separated path inside the archive; a trailing "/" makes a directory
    QByteArray data;
};

enum class Packer {
    ZipStored,   // zip -0
    ZipDeflated, // zip -9
    SevenZip,    // 7z a -t7z
    Tar,         // tar --format=ustar
    Arj,         // arj a
    Rar4Stored,  // written by RarFixture
    Rar5Stored,  // written by RarFixture
};

// A small, valid image whose bytes differ for every `number` ("JPG" or "PNG").
QByteArray pageImage(int number, const char *format = "JPG", int width = 60, int height = 90);

// A PNG page of one plain colour, for tests that look for that colour on the screen.
QByteArray plainPage(const QColor &colour, QSize size = QSize(300, 450));

// `count` entries "page_001.jpg" ... holding pageImage(1) ...
QList<Entry> numberedPages(int count, const QString &pattern = QStringLiteral("page_%1.jpg"), int digits = 3);

// A page of a scan's size and cost to decode: a colour with random speckles on every fourth
// pixel of every fourth row, JPEG at quality 85; distinct for every seed.
QByteArray scanLikePage(int seed, QSize size);
// `count` entries "page_001.jpg" ...: eight distinct scan-like pages, then copies of one more.
QList<Entry> scanLikePages(int count, QSize size);
// A drawn page of a scan's size: panels with black borders, shaded fills, figures, hatching
// and lettered balloons, with a scan's faint grain; JPEG at quality 85, distinct for every seed.
QByteArray drawnPage(int seed, QSize size);
// `count` entries "page_001.jpg" ... of drawn pages, eight distinct, then copies of one more.
QList<Entry> drawnPages(int count, QSize size);
// A page of random pixels in `format` (at `quality`, -1 the format's default): as large as a
// page of its size gets, and as costly to decode; distinct for every seed.
QByteArray noisePage(QSize size, quint32 seed, const char *format, int quality = -1);

// An image bomb: a valid PNG of `declared` transparent black pixels (RGBA) that is small on
// disk (a 17000 x 17000 one takes 7 MB and 1.1 GB once decoded). Made directly, row data and
// all, so that a reader without a size limit decodes it whole.
QByteArray imageBomb(QSize declared);

// Packs `entries`, in the given order where the tool keeps it, into `archivePath`.
bool makeArchive(const QString &archivePath, Packer packer, const QList<Entry> &entries, QString *error = nullptr);

// Writes entries as files below `folder` (folders are created as needed).
bool writeFiles(const QString &folder, const QList<Entry> &entries, QString *error = nullptr);

// A PDF with one page per size (in points), each page filled with a grey square.
QByteArray makePdf(const QList<QSizeF> &pageSizes);

// An image-only EPUB's entries: mimetype, container, package and one XHTML page
// per image (each showing one picture). Pack with makeEpub.
QList<Entry> imageEpubEntries(int pages);
// Packs entries as an EPUB with zip -X, the "mimetype" entry (if any) first and stored.
bool makeEpub(const QString &path, const QList<Entry> &entries, QString *error = nullptr);

}

#endif
