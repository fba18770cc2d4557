/*
 * Turns one comic file into a page count, a cover with its full size and, on request, the raw
 * ComicInfo.xml. extract() picks the path by suffix: PDFs are rendered page by number, other files
 * are opened as archives whose chosen entry goes to decodeCover(). The results stay in members, so
 * the getters mean something only once extract() has returned. Failures show there too, as a null
 * or placeholder cover, a page count of 0 or a cleared supported flag.
 */
#include "initialcomicinfoextractor.h"

#include "archive/compressedarchive.h"
#include "comic/comic.h"
#include "comic/zimbrelepub.h"
#include "naturalorder.h"
#include "pdf/pdfiumdocument.h"
#include "qslog.h"
#include "zimbrelutils.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <atomic>
#include <memory>

// Stands outside the namespaces because Q_INIT_RESOURCE cannot be used inside one.
static void initMaintenanceResources()
{
    // The placeholder lives in this static library's resources, which need an explicit hook.
    static const bool done = [] {
        Q_INIT_RESOURCE(maintenance);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Nothing resets this, so once one extraction finds the library missing, later archive extractions
// return at once. Atomic because extractors run on several threads.
std::atomic_bool archiveLibraryMissing { false };

// The size saveCover scales a cover of `size` to (rounded as QImage's scaling rounds), so the page
// can be decoded at that size at once.
QSize thumbnailSize(const QSize &size)
{
    // A header without a readable size ends here; the invalid result makes decodeCover() skip the
    // scaled read.
    if (size.width() < 1 || size.height() < 1)
        return {};
    // Upright and square pages become 480 wide, wide ones 640 wide, and pages more than twice as
    // tall as wide 960 high: 1000x1500 gives 480x720, 2000x1000 gives 640x320, 500x2000 gives
    // 240x960.
    qreal factor = 480.0 / size.width();
    if (size.width() > size.height())
        factor = 640.0 / size.width();
    else if (double(size.width()) / double(size.height()) < 0.5)
        factor = 960.0 / size.height();
    // A very thin page would round to a side of 0: 1x4000 has factor 0.24, so its width is held at
    // 1.
    return QSize(std::max(1, qRound(factor * size.width())), std::max(1, qRound(factor * size.height())));
}

// The placeholder goes to disk as it is, at the writer's default quality; written aside and renamed.
void savePlaceholder(const QString &path, const QImage &image)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QImageWriter writer(&file, QFileInfo(path).suffix().toLower().toLatin1());
    if (!writer.write(image)) {
        file.cancelWriting();
        return;
    }
    (void)file.commit();
}

} // namespace

QString comicHash(const QFileInfo &fileInfo)
{
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    QFile file(fileInfo.absoluteFilePath());
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(comicHashPrefixSize);
        sha1.addData(head);
        file.close();
    }
    // The digest fills exactly 40 characters, so the size starts at index 40, where
    // LibraryCreator::updatePass() reads it back. Files with the same first 512 KiB and the same
    // size share a hash even if they differ further on.
    return QString::fromLatin1(sha1.result().toHex()) + QString::number(fileInfo.size());
}

namespace Zimbrel {

// Cover pages count from 1; LibraryCreator passes 0 when none is recorded, which becomes the first
// page.
InitialComicInfoExtractor::InitialComicInfoExtractor(
    const QString &filePath, const QString &coverTargetPath, int coverPage, bool readXml)
    : m_filePath(filePath)
    , m_coverTargetPath(coverTargetPath)
    , m_coverPage(coverPage < 1 ? 1 : coverPage)
    , m_readXml(readXml)
{
}

QImage InitialComicInfoExtractor::placeholderCover()
{
    // Must come before the static below: the image is loaded only once, so a load without the
    // resource would stay null.
    initMaintenanceResources();
    static const QImage image(QStringLiteral(":/images/notCover.png"));
    return image;
}

bool InitialComicInfoExtractor::archiveLibraryUnavailable()
{
    return archiveLibraryMissing.load();
}

// QPixmap belongs to the GUI thread; workers take getCoverImage() instead.
QPixmap InitialComicInfoExtractor::getCover() const
{
    return QPixmap::fromImage(m_cover);
}

void InitialComicInfoExtractor::extract()
{
    if (!QFileInfo::exists(m_filePath)) {
        m_cover = placeholderCover();
        QLOG_WARN() << "Extracting cover: file not found " << m_filePath;
        return;
    }
    if (QFileInfo(m_filePath).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        extractPdf();
    else
        extractArchive();
}

void InitialComicInfoExtractor::extractPdf()
{
    std::unique_ptr<PdfiumDocument> pdf(new PdfiumDocument);
    if (!pdf->load(m_filePath))
        return;
    m_numPages = pdf->numPages();
    // The page count is kept although there is no cover. Archives differ: they fall back to page
    // 1.
    if (m_numPages < m_coverPage) {
        QLOG_WARN() << "Extracting cover: requested cover index greater than numPages " << m_filePath;
        return;
    }
    // The renderer counts from 0, so cover page 1 is index 0.
    const QImage image = pdf->renderPage(m_coverPage - 1);
    if (image.isNull())
        return;
    m_cover = image;
    m_coverSize = { image.width(), image.height() };
    m_validCover = true;
    if (!m_coverTargetPath.isEmpty())
        (void)saveCover(m_coverTargetPath, image);
}

void InitialComicInfoExtractor::extractArchive()
{
    if (archiveLibraryMissing.load())
        return;

    CompressedArchive archive(m_filePath);
    if (!archive.toolsLoaded()) {
        QLOG_WARN() << "Extracting cover: 7z lib not loaded";
        archiveLibraryMissing = true;
        return;
    }
    if (!archive.isValid()) {
        QLOG_WARN() << "Extracting cover: file format not supported " << m_filePath;
    }

    // An archive that cannot be read goes on with no entries, so that it ends in the same branches
    // as one without pages.
    const QStringList entries = archive.isValid() ? archive.getFileNames() : QStringList();

    if (m_readXml) {
        for (int i = 0; i < entries.size(); ++i) {
            const QString &entry = entries.at(i);
            // Only the last path part is compared, so a ComicInfo.xml in a subfolder counts too;
            // the first match wins.
            const QString last = entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
            if (last.compare(QLatin1String("ComicInfo.xml"), Qt::CaseInsensitive) == 0) {
                m_xmlRawData = archive.getRawDataAtIndex(i);
                break;
            }
        }
    }

    // Comes after the XML step so that "None" still delivers the metadata; the page count stays 0.
    if (m_coverTargetPath == QLatin1String("None"))
        return;

    int coverEntry = -1;
    if (isEpubFile(m_filePath)) {
        const ZimbrelEpub::ScanInfo scan = FileComic::epubScanInfo(entries, archive, m_coverPage);
        if (!scan.error.isEmpty() || scan.pageCount < 1) {
            QLOG_INFO() << "Skipping EPUB, it is not an image based comic" << m_filePath << scan.error;
            // LibraryCreator::insertComic() refuses a file with this flag cleared. The placeholder
            // is kept in memory only, not written to the target.
            m_supported = false;
            m_cover = placeholderCover();
            return;
        }
        m_numPages = scan.pageCount;
        coverEntry = scan.coverIndex;
    } else {
        QStringList pages = FileComic::filterImageEntries(entries);
        std::sort(pages.begin(), pages.end(), naturalLessThan);
        m_numPages = pages.size();
        if (m_numPages < m_coverPage)
            m_coverPage = 1;
        // Pages are sorted but raw data is fetched by archive position, so the name is looked up
        // in the unsorted list: with entries b.jpg, a.jpg, page 1 is a.jpg at index 1.
        coverEntry = m_numPages < 1 ? -1 : entries.indexOf(pages.at(m_coverPage - 1));
    }

    if (m_numPages == 0) {
        QLOG_WARN() << "Extracting cover: empty comic " << m_filePath;
        m_cover = placeholderCover();
        if (!m_coverTargetPath.isEmpty())
            savePlaceholder(m_coverTargetPath, m_cover);
        return;
    }
    if (coverEntry < 0) {
        QLOG_WARN() << "Extracting cover: unable to resolve cover image " << m_filePath;
        m_cover = placeholderCover();
        return;
    }

    decodeCover(archive.getRawDataAtIndex(coverEntry));
}

void InitialComicInfoExtractor::decodeCover(const QByteArray &data)
{
    QImage image;
    QSize fullSize;
    if (!m_coverTargetPath.isEmpty()) {
        // Decoding at thumbnail size lets the JPEG decoder skip most of the work.
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Asked before any decoding, so the size check below can turn a huge picture away without
        // reading its pixels.
        fullSize = reader.size();
        const QSize target = thumbnailSize(fullSize);
        if (exceedsImageAllocationLimit(fullSize)) {
            // Scaled reading would keep the memory down, not the work: a bomb is not decoded.
            QLOG_WARN() << "Extracting cover: the cover declares" << fullSize << "pixels, more than allowed" << m_filePath;
            m_cover = placeholderCover();
            savePlaceholder(m_coverTargetPath, m_cover);
            return;
        }
        if (target.isValid()) {
            reader.setScaledSize(target);
            reader.setQuality(100);
            image = reader.read();
        }
        // Covers both a header without a size and a failed scaled read: the data is decoded in
        // full, and the full size is then taken from the result.
        if (image.isNull()) {
            image = QImage::fromData(data);
            fullSize = image.size();
        }
    } else {
        image = QImage::fromData(data);
        fullSize = image.size();
    }

    if (image.isNull()) {
        // Not a picture, or one past the programs' image size limit: the comic gets the default cover.
        QLOG_WARN() << "Extracting cover: unable to load image from extracted cover " << m_filePath;
        m_cover = placeholderCover();
        if (!m_coverTargetPath.isEmpty())
            savePlaceholder(m_coverTargetPath, m_cover);
        return;
    }
    m_cover = image;
    // Taken from the page, not from the decoded image: a 1000x1500 page read at 480x720 still
    // reports 1000x1500.
    m_coverSize = { fullSize.width(), fullSize.height() };
    m_validCover = true;
    if (!m_coverTargetPath.isEmpty())
        (void)saveCover(m_coverTargetPath, image);
}

} // namespace Zimbrel
