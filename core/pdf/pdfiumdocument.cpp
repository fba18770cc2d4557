/*
 * Loads a PDF and renders its pages to opaque images through Qt's PDFium-based classes. PDFium is
 * not thread-safe, so one mutex shared by all documents is held around every use of it, and pages
 * of different documents render one after another. load() has to succeed before pages can be
 * counted or rendered. Failures come back as false, 0 or a null image, in most cases with the
 * reason in m_error.
 */
#include "pdfiumdocument.h"

#include "qslog.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPdfDocument>

#include <cmath>

namespace {
// QBasicMutex is initialised at compile time, so it is ready even for code that runs during static
// initialisation.
QBasicMutex pdfiumMutex;
int pdfiumDocumentCount = 0; // guarded by pdfiumMutex

// Rejects NaN, infinity and anything below 1, which also covers zero and negative sizes.
bool usable(double w, double h)
{
    return std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1;
}
}

PdfiumDocument::PdfiumDocument()
{
    QMutexLocker lock(&pdfiumMutex);
    ++pdfiumDocumentCount;
}

PdfiumDocument::~PdfiumDocument()
{
    {
        QMutexLocker lock(&pdfiumMutex);
        // Destroyed under the lock, because closing a document calls into PDFium as well.
        m_document.reset();
        --pdfiumDocumentCount;
    }
    m_file.close();
}

// Counts living objects, including those whose load() failed or was never called.
int PdfiumDocument::documentCount()
{
    QMutexLocker lock(&pdfiumMutex);
    return pdfiumDocumentCount;
}

bool PdfiumDocument::load(const QString &path)
{
    m_file.setFileName(path);
    // Tried before the lock is taken, so a missing or unreadable file is reported without waiting
    // for another document's rendering.
    if (!m_file.open(QIODevice::ReadOnly)) {
        QLOG_DEBUG().noquote() << (QStringLiteral("unable to open file : ") + path);
        m_error = QStringLiteral("unable to open file : %1").arg(path);
        return false;
    }
    QMutexLocker lock(&pdfiumMutex);
    m_document = std::make_unique<QPdfDocument>();
    // Loading from a path is synchronous and reports why it failed.
    const QPdfDocument::Error error = m_document->load(path);
    if (error != QPdfDocument::Error::None || m_document->status() != QPdfDocument::Status::Ready) {
        QLOG_DEBUG().noquote() << "PDF load error" << int(error) << path;
        switch (error) {
        case QPdfDocument::Error::IncorrectPassword:
            m_error = QStringLiteral("the PDF is password protected");
            break;
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            m_error = QStringLiteral("the PDF uses an unsupported security scheme");
            break;
        case QPdfDocument::Error::InvalidFileFormat:
            m_error = QStringLiteral("not a PDF file");
            break;
        case QPdfDocument::Error::FileNotFound:
            m_error = QStringLiteral("unable to open file : %1").arg(path);
            break;
        default:
            m_error = QStringLiteral("the PDF cannot be read (error %1)").arg(int(error));
            break;
        }
        // The lock is still held here, as destroying the document requires.
        m_document.reset();
        return false;
    }
    m_loaded = true;
    m_error.clear();
    return true;
}

int PdfiumDocument::numPages()
{
    // Guards the pointer, which is null until a load succeeds. The flag is read without the lock,
    // so load() must have returned before other threads use the object.
    if (!m_loaded)
        return 0;
    QMutexLocker lock(&pdfiumMutex);
    return m_document->pageCount();
}

// Turns a page size in points into pixels, keeping the proportions. A 576 x 768 page is 1200 x
// 1600 at 150 dots per inch; its longer side is below 2560, so both sides grow by 1.6 to 1920 x
// 2560.
QSize PdfiumDocument::renderSize(double w, double h)
{
    if (!usable(w, h))
        return {};
    w *= 150.0 / 72.0;
    h *= 150.0 / 72.0;
    // Checked again because the multiplication can overflow to infinity.
    if (!usable(w, h))
        return {};
    double longer = std::max(w, h);
    if (longer < 2560) {
        const double up = 2560 / longer;
        w *= up;
        h *= up;
        longer = 2560;
    }
    // Two limits apply and the stricter one wins: 32768 pixels for the longer side and 16777216
    // pixels in all. A size of 65536 x 100 is halved to 32768 x 50 by the first; 6000 x 6000
    // shrinks to about 4096 x 4096 by the second.
    const double s1 = std::min(1.0, 32768 / longer);
    const double s2 = w * h > 16777216.0 ? std::sqrt(16777216.0 / (w * h)) : 1.0;
    const double s = std::min(s1, s2);
    // Rounding down stays within the limits, but could turn the short side of an extremely narrow
    // page into 0, hence the minimum of 1.
    const int pw = std::max(1, int(std::floor(s * w)));
    const int ph = std::max(1, int(std::floor(s * h)));
    return QSize(pw, ph);
}

QImage PdfiumDocument::renderPage(int index)
{
    if (!m_loaded)
        return {};
    QMutexLocker lock(&pdfiumMutex);
    if (index < 0 || index >= m_document->pageCount()) {
        // Indexes start at 0, while messages count pages from 1.
        m_error = QStringLiteral("page %1 does not exist").arg(index + 1);
        return {};
    }
    const QSizeF points = m_document->pagePointSize(index);
    const QSize size = renderSize(points.width(), points.height());
    if (size.isEmpty()) {
        m_error = QStringLiteral("page %1 has an unusable size").arg(index + 1);
        return {};
    }
    // Allocated before rendering, so a lack of memory is reported as such and no render is wasted.
    // At four bytes a pixel the size limit keeps this to 64 MiB.
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull()) {
        QLOG_DEBUG().noquote() << "Image too large, OOM";
        m_error = QStringLiteral("Image too large, OOM");
        return {};
    }
    const QImage rendered = m_document->render(index, size);
    if (rendered.isNull()) {
        m_error = QStringLiteral("page %1 cannot be rendered").arg(index + 1);
        return {};
    }
    // The renderer leaves the page background transparent.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, rendered);
    painter.end();
    // Removes the message of an earlier failed page, so that it is not taken for this one's.
    m_error.clear();
    return image;
}
