#ifndef ZIMBRELEPUB_H
#define ZIMBRELEPUB_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamEntityResolver>

#include <functional>

// Decides whether an EPUB book is image based (every reading-order page shows
// one picture and almost no text) and lists its pages as archive entries.
// Pure functions of the archive's content, read through the callbacks given.
namespace ZimbrelEpub {

struct PageEntry {
    QString path;     // normalised entry path
    int position = -1; // position among the archive's file entries
};

struct PageIndex {
    QList<PageEntry> pages;
    bool fixedLayout = false;
    QString coverPath;
    QString error; // empty on success
};

struct ScanInfo {
    int pageCount = 0;
    int coverIndex = -1;
    QString error;
};

// Bytes of the file entry at a position.
using EntryReader = std::function<QByteArray(int position)>;
// Whether an entry name is a supported image; an empty filter accepts all.
using ImageFilter = std::function<bool(const QString &name)>;

QString normalisedPath(const QString &path);

PageIndex pageIndex(const QStringList &fileNames, const EntryReader &reader, const ImageFilter &filter);
ScanInfo scanInfo(const QStringList &fileNames, const EntryReader &reader, int coverPage, const ImageFilter &filter);

}

// Answers every undeclared entity (such as "&nbsp;") with a single blank.
class HtmlEntityResolver : public QXmlStreamEntityResolver
{
public:
    QString resolveUndeclaredEntity(const QString &name) override;
};

#endif
