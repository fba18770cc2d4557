#ifndef INITIALCOMICINFOEXTRACTOR_H
#define INITIALCOMICINFOEXTRACTOR_H

#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QProcess>
#include <QString>

#include <utility>

// The comic hash: SHA-1 of the first 512 KiB of the file (the whole file when shorter) as 40
// lower-case hex digits, followed by the file size in decimal. An unreadable file hashes as empty
// input with its size.
QString comicHash(const QFileInfo &fileInfo);

// Number of bytes of a comic file that take part in its hash.
inline constexpr qint64 comicHashPrefixSize = 524288;

namespace Zimbrel {

// Opens one comic file, counts its pages, decodes the cover page, writes the cover thumbnail and
// keeps the raw ComicInfo.xml. Built for one file and dropped after `extract()`; no shared state
// beyond the process-wide "archive library unavailable" flag, so any thread may use its own.
//
// Cover target: empty decodes the cover and writes nothing; "None" skips pages and cover (archives
// only). With a target the cover is decoded straight at thumbnail size, so `getCoverImage()` is
// then the thumbnail while `getOriginalCoverSize()` is always the page's full size.
class InitialComicInfoExtractor : public QObject {
    Q_OBJECT
public:
    InitialComicInfoExtractor(
        const QString &filePath, const QString &coverTargetPath, int coverPage, bool readXml);

    // The thumbnail shown when a comic has no usable cover.
    static QImage placeholderCover();
    // Whether an earlier extraction in this process found the archive library missing.
    static bool archiveLibraryUnavailable();

public slots:
    void extract();

    int getNumPages() const { return m_numPages; }
    QPixmap getCover() const;
    QImage getCoverImage() const { return m_cover; }
    bool hasValidCover() const { return m_validCover; }
    bool isFileSupported() const { return m_supported; }
    std::pair<int, int> getOriginalCoverSize() const { return m_coverSize; }
    QByteArray getXMLInfoRawData() const { return m_xmlRawData; }

signals:
    void openingError(QProcess::ProcessError error);

private:
    void extractPdf();
    void extractArchive();
    void decodeCover(const QByteArray &data);

    QString m_filePath;
    QString m_coverTargetPath;
    int m_numPages = 0;
    std::pair<int, int> m_coverSize { 0, 0 };
    QImage m_cover;
    bool m_validCover = false;
    int m_coverPage = 1;
    bool m_supported = true;
    bool m_readXml = false;
    QByteArray m_xmlRawData;
};

} // namespace Zimbrel

#endif
