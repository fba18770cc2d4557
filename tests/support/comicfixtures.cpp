/*
 * Makes test pages in memory and turns them into archives, PDFs, EPUBs and one oversized PNG. The
 * page functions return encoded image bytes, and the list functions pair those bytes with names as
 * entries. makeArchive and makeEpub write the entries into a staging folder named after the target
 * plus ".files" and run a packing program on them, while RAR, PDF and the large PNG are assembled
 * directly as bytes. Random content comes from generators seeded by the caller's arguments, so it
 * repeats from run to run. Two calls for the same target path share a staging folder and must not
 * overlap.
 */
#include "comicfixtures.h"

#include "rarfixture.h"
#include "testsupport.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <functional>

namespace {

// Returning false lets a caller set the message and leave in one statement. A null `error` means
// the caller does not want the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool writeFile(const QString &path, const QByteArray &data, QString *error)
{
    // QSaveFile writes to a temporary file and moves it into place on commit, so a failed or short
    // write leaves a file already at `path` as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return fail(error, QStringLiteral("cannot write %1").arg(path));
    return true;
}

}

QByteArray ComicFixtures::pageImage(int number, const char *format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // 37 shares no factor with 360, so the hue repeats only after 360 pages; page 10 gets hue 370
    // % 360 = 10.
    image.fill(QColor::fromHsv((number * 37) % 360, 200, 230));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // A few number-dependent pixels make every page's bytes distinct.
    for (int bit = 0; bit < 16; ++bit) {
        // Each of the low 16 bits owns one 5 x 5 square, eight to a row and 6 pixels apart. Number
        // 5 sets bits 0 and 2, giving squares at x = 2 and x = 14. The last square of a row ends
        // at x = 49, so an image narrower than that loses some of the marks.
        if (number & (1 << bit))
            painter.fillRect(2 + (bit % 8) * 6, 2 + (bit / 8) * 6, 5, 5, Qt::black);
    }
    // The painter must let go of the image before it is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

QByteArray ComicFixtures::plainPage(const QColor &colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray ComicFixtures::oneBitPage(const QColor &colour, QSize size)
{
    QImage image(size, QImage::Format_Mono);
    // Pixels in this format are indexes: 0 is `colour` and 1 is white. Filling with 0 therefore
    // gives a page wholly in `colour`, stored at one bit per pixel; white stays in the palette
    // unused.
    image.setColorTable({ colour.rgb(), qRgb(255, 255, 255) });
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray ComicFixtures::scanLikePage(int seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb((seed * 37) % 256, 120, 200));
    // A generator with a fixed seed gives the same speckles on every run, so a test can make a
    // page again and compare it.
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); y += 4)
        for (int x = 0; x < size.width(); x += 4)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

namespace {

// "page_001.jpg" ...: eight distinct pages made by `make`, then copies of `sample`.
QList<ComicFixtures::Entry> eightThenCopies(int count, const std::function<QByteArray(int)> &make, int sample)
{
    QList<ComicFixtures::Entry> entries;
    // The sample is encoded once and its bytes are reused, so a long list costs at most nine
    // encodings. It is made even when `count` is 8 or less and no copy is needed.
    const QByteArray copy = make(sample);
    for (int i = 0; i < count; ++i)
        entries.append({QStringLiteral("page_%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')), i < 8 ? make(i) : copy});
    return entries;
}

}

QList<ComicFixtures::Entry> ComicFixtures::scanLikePages(int count, QSize size)
{
    // Sample 0 is also the first page, so page_009 and later hold the same bytes as page_001: 12
    // entries contain 8 different images.
    return eightThenCopies(count, [size](int seed) { return scanLikePage(seed, size); }, 0);
}

// Lays out three rows of one or two panels, paints each from back to front and then adds grain
// over the whole image. All choices draw on one generator, so adding or removing a draw changes
// everything after it. The lettering needs a QGuiApplication to exist, as Qt's fonts do.
QByteArray ComicFixtures::drawnPage(int seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(245, 240, 228));
    QRandomGenerator random(quint32(seed) * 7919u + 1u);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int margin = size.width() / 20;
    const int gutter = size.width() / 60;
    const int rows = 3;
    // Margins and gutters come off first, and the rest is shared out in whole pixels. For 1200 x
    // 1800 the margin is 60 and the gutter 20, so a panel is (1800 - 120 - 40) / 3 = 546 high; two
    // columns are (1200 - 120 - 20) / 2 = 530 wide and start at x = 60 and 610.
    const int panelHeight = (size.height() - 2 * margin - (rows - 1) * gutter) / rows;
    for (int row = 0; row < rows; ++row) {
        const int columns = 1 + int(random.bounded(2));
        const int panelWidth = (size.width() - 2 * margin - (columns - 1) * gutter) / columns;
        for (int column = 0; column < columns; ++column) {
            const QRect panel(margin + column * (panelWidth + gutter), margin + row * (panelHeight + gutter),
                              panelWidth, panelHeight);
            QLinearGradient sky(panel.topLeft(), panel.bottomLeft());
            sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 60 + int(random.bounded(80)), 230));
            sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 40 + int(random.bounded(60)), 160));
            painter.fillRect(panel, sky);
            // Figures are centred anywhere in the panel and may reach past its edge; the clip
            // keeps them out of the gutters and the neighbouring panels.
            painter.setClipRect(panel);
            // Figures: filled shapes with ink outlines.
            for (int figure = 0; figure < 3; ++figure) {
                const QPointF centre(panel.left() + random.bounded(panel.width()), panel.top() + random.bounded(panel.height()));
                // The random part lies in [0, 0.2), so the radius is between 10 and just under 30
                // percent of the panel's height.
                const qreal radius = panel.height() * (0.1 + random.bounded(0.2));
                painter.setPen(QPen(Qt::black, size.width() / 300.0));
                painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 120, 200));
                painter.drawEllipse(centre, radius * 0.7, radius);
                painter.drawRect(QRectF(centre.x() - radius * 0.5, centre.y() + radius, radius, radius * 1.4));
            }
            // Hatching in a corner of every other panel.
            if ((row + column + seed) % 2 == 0) {
                painter.setPen(QPen(QColor(30, 30, 30), size.width() / 600.0));
                // The 40 lines start 1/80 of the width apart, covering the left half of the bottom
                // edge. Each leans right by a sixth of the width while rising a third of the
                // height.
                for (int line = 0; line < 40; ++line) {
                    const qreal x = panel.left() + line * panel.width() / 80.0;
                    painter.drawLine(QPointF(x, panel.bottom()), QPointF(x + panel.width() / 6.0, panel.bottom() - panel.height() / 3.0));
                }
            }
            // A balloon with lettering.
            const QRectF balloon(panel.left() + panel.width() * 0.05, panel.top() + panel.height() * 0.05,
                                 panel.width() * 0.5, panel.height() * 0.22);
            painter.setPen(QPen(Qt::black, size.width() / 400.0));
            painter.setBrush(Qt::white);
            painter.drawEllipse(balloon);
            QFont font;
            // The size follows the page, 20 pixels at a height of 1800, and never drops below 6,
            // as a font size of zero would be invalid.
            font.setPixelSize(std::max(6, size.height() / 90));
            painter.setFont(font);
            painter.drawText(balloon.adjusted(balloon.width() * 0.15, 0, -balloon.width() * 0.15, 0),
                             Qt::AlignCenter | Qt::TextWordWrap,
                             QStringLiteral("PAGE %1 — WHERE DID THE SHIP GO? WE HAVE TO FIND IT BEFORE DAWN!").arg(seed + 1));
            // Clipping ends before the border is drawn because a thick pen is centred on the
            // panel's edge, and its outer half would be cut off. The next panel's background also
            // needs the clip gone.
            painter.setClipping(false);
            painter.setPen(QPen(Qt::black, size.width() / 200.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(panel);
        }
    }
    painter.end();
    // The grain of paper under a scanner.
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // One offset from -3 to +3 serves all three channels, so the grain changes brightness
            // and hardly the hue.
            const int grain = int(random.bounded(7)) - 3;
            const QRgb c = line[x];
            // Without the clamp a channel would wrap round: white at 255 plus 2 would become 1, a
            // dark speck.
            line[x] = qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255),
                           std::clamp(qBlue(c) + grain, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

QList<ComicFixtures::Entry> ComicFixtures::drawnPages(int count, QSize size)
{
    // Sample 8 is a ninth picture, different from the first eight. Its copies are identical down
    // to the lettering, so page_009 and every later page read "PAGE 9".
    return eightThenCopies(count, [size](int seed) { return drawnPage(seed, size); }, 8);
}

QByteArray ComicFixtures::noisePage(QSize size, quint32 seed, const char *format, int quality)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        // Writing whole rows through scanLine avoids a setPixel call per pixel. Each pixel takes
        // one 32-bit draw, whose top byte is replaced by opaque alpha.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// `pattern` needs a %1 for the number, which starts at 1. `digits` is a minimum width: with 3,
// page 7 becomes 007 and page 1000 keeps its four digits. The data is JPEG whatever extension the
// pattern names.
QList<ComicFixtures::Entry> ComicFixtures::numberedPages(int count, const QString &pattern, int digits)
{
    QList<Entry> entries;
    for (int i = 1; i <= count; ++i)
        entries.append({pattern.arg(i, digits, 10, QLatin1Char('0')), pageImage(i)});
    return entries;
}

// Stops at the first failure and leaves the files written so far. Of two entries with the same
// name the later one wins, and an empty list creates nothing, not even `folder`.
bool ComicFixtures::writeFiles(const QString &folder, const QList<Entry> &entries, QString *error)
{
    QDir root(folder);
    for (const Entry &entry : entries) {
        if (entry.name.endsWith(QLatin1Char('/'))) {
            if (!root.mkpath(entry.name))
                return fail(error, QStringLiteral("cannot create %1").arg(entry.name));
            continue;
        }
        const QString path = root.filePath(entry.name);
        // The parent folders are made for each file, so entries need no directory entry before
        // them and may come in any order.
        if (!root.mkpath(QFileInfo(path).path()) || !writeFile(path, entry.data, error))
            return fail(error, QStringLiteral("cannot write %1").arg(path));
    }
    return true;
}

bool ComicFixtures::makeArchive(const QString &archivePath, Packer packer, const QList<Entry> &entries,
                                QString *error)
{
    // The packer gets entry names relative to the staging folder, so the archive's own path has to
    // be absolute to mean the same place there.
    const QString absolute = QFileInfo(archivePath).absoluteFilePath();
    // The RAR formats need no outside program or staging folder. A directory is marked by a flag
    // here, so "art/" is passed as "art" with the flag set.
    if (packer == Packer::Rar4Stored || packer == Packer::Rar5Stored) {
        QList<RarFixture::File> files;
        for (const Entry &entry : entries) {
            const bool directory = entry.name.endsWith(QLatin1Char('/'));
            files.append({directory ? entry.name.chopped(1) : entry.name, entry.data, directory});
        }
        return writeFile(absolute, packer == Packer::Rar4Stored ? RarFixture::rar4(files) : RarFixture::rar5(files),
                         error);
    }

    const QString staging = absolute + QStringLiteral(".files");
    // A run that was cut short, or a failed writeFiles below, can leave this folder behind; its
    // old files must not mix with the new entries.
    QDir(staging).removeRecursively();
    if (!writeFiles(staging, entries, error))
        return false;
    QStringList names;
    for (const Entry &entry : entries)
        names.append(entry.name.endsWith(QLatin1Char('/')) ? entry.name.chopped(1) : entry.name);
    // zip, 7z and arj add to an archive that already exists, which would keep its old entries.
    // Removing it also makes the existence check at the end meaningful.
    QFile::remove(absolute);

    QString program;
    QStringList arguments;
    switch (packer) {
    case Packer::ZipStored:
    case Packer::ZipDeflated:
        program = QStringLiteral("zip");
        // -X keeps extra file attributes such as owner ids out of the archive.
        arguments << QStringLiteral("-q") << QStringLiteral("-X")
                  << (packer == Packer::ZipStored ? QStringLiteral("-0") : QStringLiteral("-9"));
        // Directory entries only where the caller asked for them.
        if (std::none_of(entries.cbegin(), entries.cend(),
                         [](const Entry &entry) { return entry.name.endsWith(QLatin1Char('/')); }))
            arguments << QStringLiteral("-D");
        arguments << absolute;
        names.clear();
        for (const Entry &entry : entries)
            names << entry.name;
        break;
    case Packer::SevenZip:
        program = QStringLiteral("7z");
        arguments << QStringLiteral("a") << QStringLiteral("-t7z") << QStringLiteral("-bd") << QStringLiteral("-y")
                  << absolute;
        break;
    case Packer::Tar:
        program = QStringLiteral("tar");
        // A named folder would otherwise bring its contents along, and with entries "art/" and
        // "art/1.jpg" the picture would be stored twice.
        arguments << QStringLiteral("--format=ustar") << QStringLiteral("--no-recursion") << QStringLiteral("-cf")
                  << absolute;
        break;
    case Packer::Arj:
        program = QStringLiteral("arj");
        arguments << QStringLiteral("a") << QStringLiteral("-y") << absolute;
        // arj stops at a folder name; it stores no folder entries anyway.
        names.clear();
        for (const Entry &entry : entries) {
            if (!entry.name.endsWith(QLatin1Char('/')))
                names << entry.name;
        }
        break;
    default:
        return fail(error, QStringLiteral("unknown packer"));
    }
    // Names go after the options and the archive path, in the order of the entries.
    arguments << names;
    QByteArray output;
    const int code = TestSupport::run(program, arguments, staging, &output);
    QDir(staging).removeRecursively();
    // Success takes both an exit code of 0 and an archive on disk. The program's output is filled
    // in last, so that a "%1" within it is not taken for a place marker by a later arg().
    if (code != 0 || !QFileInfo::exists(absolute))
        return fail(error, QStringLiteral("%1 failed with %2: %3").arg(program).arg(code).arg(QString::fromLocal8Bit(output)));
    return true;
}

QByteArray ComicFixtures::makePdf(const QList<QSizeF> &pageSizes)
{
    // Objects: 1 catalog, 2 pages, then per page a page object and its content stream.
    QList<QByteArray> objects;
    QByteArray kids;
    const int count = int(pageSizes.size());
    // Page i, counted from 0, is object 3 + 2i and its content is object 4 + 2i. Two pages give "3
    // 0 R 5 0 R" here, with contents in 4 and 6. The numbers are fixed before the objects exist,
    // so the order of the appends below must match.
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
    for (int i = 0; i < count; ++i) {
        const QSizeF size = pageSizes[i];
        const QByteArray w = QByteArray::number(size.width(), 'f', 2);
        const QByteArray h = QByteArray::number(size.height(), 'f', 2);
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Contents "
                       + QByteArray::number(4 + 2 * i) + " 0 R >>");
        // Multiplying by 7 modulo 10 visits ten shades before repeating and keeps neighbours
        // apart: 0.10, 0.66, 0.42 and so on, up to 0.82.
        const QByteArray grey = QByteArray::number(0.1 + 0.8 * ((i * 7) % 10) / 10.0, 'f', 2);
        // The rectangle starts at the origin, the lower left corner in PDF, and spans half of each
        // side: 306.00 by 396.00 on a 612 x 792 page.
        const QByteArray content = grey + " g 0 0 " + QByteArray::number(size.width() / 2, 'f', 2) + " "
            + QByteArray::number(size.height() / 2, 'f', 2) + " re f\n";
        // The length counts the content with its final newline, so it must be taken from the
        // finished string.
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    // The second line is a comment of bytes above 127, which tells other programs that the file is
    // binary.
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the byte position where each object begins, so the size
        // is noted before the object is added. The first one starts at 15, right after the two
        // header lines.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the head of the free list and no real object, hence the + 1 here and in the
    // trailer: two pages make 6 objects and a size of 7.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Readers find an entry by multiplication, so each must be exactly 20 bytes: ten digits, a
    // space, five digits, a space, the letter, a space and a newline.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The manifest and spine grow in the same loop that adds the pages, so the package document comes
// last. Its paths are relative to OEBPS, while a page reaches its picture through "../images". The
// cover refers to i001, which exists only when `pages` is at least 1.
QList<ComicFixtures::Entry> ComicFixtures::imageEpubEntries(int pages)
{
    QList<Entry> entries;
    entries.append({QStringLiteral("mimetype"), "application/epub+zip"});
    entries.append({QStringLiteral("META-INF/container.xml"),
                    "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
                    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                    "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
                    "</rootfiles></container>\n"});
    QByteArray manifest, spine;
    for (int i = 1; i <= pages; ++i) {
        // The padded number ties together file names, manifest ids and spine references, so all of
        // them must use this same string.
        const QByteArray n = QByteArray::number(i).rightJustified(3, '0');
        manifest += "<item id=\"p" + n + "\" href=\"pages/p" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>\n";
        manifest += "<item id=\"i" + n + "\" href=\"images/i" + n + ".jpg\" media-type=\"image/jpeg\"/>\n";
        spine += "<itemref idref=\"p" + n + "\"/>\n";
        entries.append({QStringLiteral("OEBPS/pages/p%1.xhtml").arg(QString::fromLatin1(n)),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                        "<head><title>Page " + n + "</title></head><body><div><img src=\"../images/i" + n
                            + ".jpg\" alt=\"\"/></div></body></html>\n"});
        entries.append({QStringLiteral("OEBPS/images/i%1.jpg").arg(QString::fromLatin1(n)), pageImage(i)});
    }
    entries.append({QStringLiteral("OEBPS/content.opf"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
                    "version=\"3.0\" unique-identifier=\"id\"><metadata "
                    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">x</dc:identifier>"
                    "<dc:title>T</dc:title><meta name=\"cover\" content=\"i001\"/></metadata><manifest>\n"
                        + manifest + "</manifest><spine>\n" + spine + "</spine></package>\n"});
    return entries;
}

// Runs zip up to twice, because one run has one compression level: first for the mimetype, stored,
// then for the rest, deflated. Directory entries are created in the staging folder but not packed.
bool ComicFixtures::makeEpub(const QString &path, const QList<Entry> &entries, QString *error)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString staging = absolute + QStringLiteral(".files");
    QDir(staging).removeRecursively();
    if (!writeFiles(staging, entries, error))
        return false;
    // With an old archive in place the first run would update it, and the mimetype might not come
    // first.
    QFile::remove(absolute);
    QStringList rest;
    bool hasMimetype = false;
    for (const Entry &entry : entries) {
        if (entry.name == QLatin1String("mimetype"))
            hasMimetype = true;
        else if (!entry.name.endsWith(QLatin1Char('/')))
            rest.append(entry.name);
    }
    QByteArray output;
    int code = 0;
    // Readers look for the type at a fixed place: the 30-byte zip header plus the 8 letters of the
    // name put it at byte 38, provided -X leaves no extra field and -0 leaves it uncompressed.
    // Entries without a mimetype skip this run, and the next one creates the archive.
    if (hasMimetype)
        code = TestSupport::run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-0"), absolute, QStringLiteral("mimetype")}, staging, &output);
    // After a failed first run this one is skipped, so `code` and `output` still describe the
    // failure.
    if (code == 0 && !rest.isEmpty())
        code = TestSupport::run(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-D"), QStringLiteral("-9"), absolute} + rest, staging, &output);
    QDir(staging).removeRecursively();
    if (code != 0)
        return fail(error, QStringLiteral("zip failed: %1").arg(QString::fromLocal8Bit(output)));
    return true;
}

namespace {

// PNG and the zlib checksum store the highest byte first: 300 becomes 00 00 01 2c.
void appendBigEndian(QByteArray &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    appendBigEndian(png, quint32(data.size()));
    // The checksum covers the type and the data, but the length written before them counts the
    // data alone. An empty chunk therefore has length 0 and still gets a checksum.
    const QByteArray typed = QByteArray(type) + data;
    png += typed;
    appendBigEndian(png, TestSupport::crc32(typed));
}

// Deflate's bits, least significant first; Huffman codes go in from their top bit.
class BitWriter
{
public:
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    void code(quint32 value, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    QByteArray take()
    {
        // A partly filled last byte goes out with its unused high bits as zeros. The state is not
        // cleared, so this is to be called once, after the last write.
        if (m_used > 0)
            m_out.append(char(m_byte));
        return m_out;
    }

private:
    void bit(quint32 value)
    {
        // Bits fill a byte from its lowest position upwards, so `value` must be 0 or 1.
        m_byte |= quint8(value << m_used);
        if (++m_used == 8) {
            m_out.append(char(m_byte));
            m_byte = 0;
            m_used = 0;
        }
    }
    QByteArray m_out;
    quint8 m_byte = 0;
    int m_used = 0;
};

// A zlib stream of `count` zero bytes: one literal, then copies of 258 at distance 1.
QByteArray zlibZeros(qint64 count)
{
    // The stream is built without ever holding the zeros: each copy turns 13 bits into 258 bytes.
    BitWriter writer;
    writer.bits(1, 1); // last block
    writer.bits(1, 2); // fixed Huffman codes
    const auto literalZero = [&writer] { writer.code(0x30, 8); };
    qint64 left = count;
    if (left > 0) {
        // A copy at distance 1 repeats the byte before it, so one real byte has to be there first.
        literalZero();
        --left;
    }
    for (; left >= 258; left -= 258) {
        writer.code(0xc5, 8); // length 258 (code 285)
        writer.code(0, 5);    // distance 1
    }
    // What is too short for a full copy, at most 257 bytes, is written as plain literals. For a
    // count of 1000 that is 1 literal, 3 copies making 774 bytes and 225 more literals.
    for (; left > 0; --left)
        literalZero();
    writer.code(0, 7); // end of block (code 256)
    QByteArray stream("\x78\x01", 2);
    stream += writer.take();
    // Adler-32 of zeros: the first sum stays 1, the second counts the bytes.
    appendBigEndian(stream, (quint32(count % 65521) << 16) | 1u);
    return stream;
}

} // namespace

QByteArray ComicFixtures::imageBomb(QSize declared)
{
    // The explicit length keeps the whole signature, and the one for the header fields below is
    // essential, as they contain zero bytes that would end a C string.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(declared.width()));
    appendBigEndian(header, quint32(declared.height()));
    header.append("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, adaptive filters, no interlace
    appendChunk(png, "IHDR", header);
    // Every row: filter type 0, then its pixels, all zero.
    appendChunk(png, "IDAT", zlibZeros(qint64(declared.height()) * (1 + qint64(declared.width()) * 4)));
    appendChunk(png, "IEND", {});
    return png;
}
