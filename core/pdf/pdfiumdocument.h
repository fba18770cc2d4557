#ifndef PDFIUMDOCUMENT_H
#define PDFIUMDOCUMENT_H

#include <QFile>
#include <QImage>
#include <QString>

#include <memory>

class QPdfDocument;

// One PDF file: its page count and its pages rendered for reading. Every call
// into the PDF renderer, from any document on any thread, runs under one
// process-wide lock kept inside this class. A document is used by the thread
// that created it; several documents may live on different threads.
class PdfiumDocument
{
public:
    PdfiumDocument();
    ~PdfiumDocument();
    PdfiumDocument(const PdfiumDocument &) = delete;
    PdfiumDocument &operator=(const PdfiumDocument &) = delete;

    [[nodiscard]] bool load(const QString &path);
    int numPages();
    // ARGB32 on white, 150 dpi but at least 2560 pixels on the longer side, at
    // most 32768 a side and 16777216 pixels; a null image when the page fails.
    QImage renderPage(int index);
    // Why load or the last renderPage failed.
    QString errorString() const { return m_error; }

    // The pixel size renderPage uses for a page of the given size in points;
    // an empty size when the page cannot be rendered.
    static QSize renderSize(double widthPoints, double heightPoints);
    // Live documents, for the renderer's start and shutdown.
    static int documentCount();

private:
    QFile m_file;
    std::unique_ptr<QPdfDocument> m_document;
    bool m_loaded = false;
    QString m_error;
};

#endif
