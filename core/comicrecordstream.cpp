// The fixed order in which comics travel between the library and the viewer.
// Both ends are built from these operators, so the order here is the protocol:
// no count, tag or version; added and type appear twice because peers expect it.
#include "comicdb.h"
#include "comicinfo.h"

#include <limits>

// Writes the fields back to back with nothing to name them, so the matching reader must change in
// the same step. day, month, year and isFavorite are not sent.
QDataStream &operator<<(QDataStream &stream, const ComicInfo &info)
{
    // Sent as eight signed bytes; the reader casts back, so even an id above the signed range
    // returns unchanged.
    stream << static_cast<qint64>(info.id);
    stream << info.read;
    stream << info.edited;
    stream << info.hash;
    stream << info.existOnDb;
    stream << info.hasBeenOpened;
    // The casts fix each number at four bytes. Note that hasBeenOpened goes before rating here,
    // although the class declares them the other way round.
    stream << static_cast<qint32>(info.rating);
    stream << static_cast<qint32>(info.currentPage);
    stream << static_cast<qint32>(info.bookmark1);
    stream << static_cast<qint32>(info.bookmark2);
    stream << static_cast<qint32>(info.bookmark3);
    stream << static_cast<qint32>(info.brightness);
    stream << static_cast<qint32>(info.contrast);
    stream << static_cast<qint32>(info.gamma);
    // A QVariant writes its type and null state along with its value, so an unset field arrives
    // unset.
    stream << info.title;
    stream << info.coverPage;
    stream << info.numPages;
    stream << info.number;
    stream << info.isBis;
    stream << info.count;
    stream << info.volume;
    stream << info.storyArc;
    stream << info.arcNumber;
    stream << info.arcCount;
    stream << info.genere;
    stream << info.writer;
    stream << info.penciller;
    stream << info.inker;
    stream << info.colorist;
    stream << info.letterer;
    stream << info.coverArtist;
    stream << info.date;
    stream << info.publisher;
    stream << info.format;
    stream << info.color;
    stream << info.ageRating;
    stream << info.synopsis;
    stream << info.characters;
    stream << info.notes;
    stream << info.comicVineID;
    stream << info.lastTimeOpened;
    stream << info.coverSizeRatio;
    stream << info.originalCoverSize;
    stream << info.added;
    stream << info.type;
    // Without this second pair the reader would take editor for added, and all later fields would
    // shift with it.
    stream << info.added;
    stream << info.type;
    stream << info.editor;
    stream << info.imprint;
    stream << info.teams;
    stream << info.locations;
    stream << info.series;
    stream << info.alternateSeries;
    stream << info.alternateNumber;
    stream << info.alternateCount;
    stream << info.languageISO;
    stream << info.seriesGroup;
    stream << info.mainCharacterOrTeam;
    stream << info.review;
    stream << info.tags;
    stream << info.imageFiltersJson;
    stream << info.lastTimeImageFiltersSet;
    stream << info.lastTimeCoverSet;
    stream << info.usesExternalCover;
    stream << info.lastTimeMetadataSet;
    return stream;
}

// Does not check the status, so after a failure the record may be partly filled. The caller has to
// look at the stream's status before using it.
QDataStream &operator>>(QDataStream &stream, ComicInfo &info)
{
    // The stream operators need variables of exactly the sent width, so the numbers pass through
    // these locals. If the data ends early they are 0, and the record gets 0 rather than class
    // defaults such as -1 for a bookmark.
    qint64 id = 0;
    qint32 rating = 0, currentPage = 0, bookmark1 = 0, bookmark2 = 0, bookmark3 = 0;
    qint32 brightness = 0, contrast = 0, gamma = 0;
    stream >> id;
    info.id = static_cast<qulonglong>(id);
    stream >> info.read;
    stream >> info.edited;
    stream >> info.hash;
    stream >> info.existOnDb;
    stream >> info.hasBeenOpened;
    // Same order as the writer; the chain reads from left to right.
    stream >> rating >> currentPage >> bookmark1 >> bookmark2 >> bookmark3 >> brightness >> contrast >> gamma;
    info.rating = rating;
    info.currentPage = currentPage;
    info.bookmark1 = bookmark1;
    info.bookmark2 = bookmark2;
    info.bookmark3 = bookmark3;
    info.brightness = brightness;
    info.contrast = contrast;
    info.gamma = gamma;
    stream >> info.title;
    stream >> info.coverPage;
    stream >> info.numPages;
    stream >> info.number;
    stream >> info.isBis;
    stream >> info.count;
    stream >> info.volume;
    stream >> info.storyArc;
    stream >> info.arcNumber;
    stream >> info.arcCount;
    stream >> info.genere;
    stream >> info.writer;
    stream >> info.penciller;
    stream >> info.inker;
    stream >> info.colorist;
    stream >> info.letterer;
    stream >> info.coverArtist;
    stream >> info.date;
    stream >> info.publisher;
    stream >> info.format;
    stream >> info.color;
    stream >> info.ageRating;
    stream >> info.synopsis;
    stream >> info.characters;
    stream >> info.notes;
    stream >> info.comicVineID;
    stream >> info.lastTimeOpened;
    stream >> info.coverSizeRatio;
    stream >> info.originalCoverSize;
    stream >> info.added;
    stream >> info.type;
    // The second pair overwrites the first, so the later values win if a peer sends different
    // ones.
    stream >> info.added;
    stream >> info.type;
    stream >> info.editor;
    stream >> info.imprint;
    stream >> info.teams;
    stream >> info.locations;
    stream >> info.series;
    stream >> info.alternateSeries;
    stream >> info.alternateNumber;
    stream >> info.alternateCount;
    stream >> info.languageISO;
    stream >> info.seriesGroup;
    stream >> info.mainCharacterOrTeam;
    stream >> info.review;
    stream >> info.tags;
    stream >> info.imageFiltersJson;
    stream >> info.lastTimeImageFiltersSet;
    stream >> info.lastTimeCoverSet;
    stream >> info.usesExternalCover;
    stream >> info.lastTimeMetadataSet;
    return stream;
}

// The library item's own fields go first and the whole metadata record last, through the ComicInfo
// operator above. Any change to that operator therefore also changes this format.
QDataStream &operator<<(QDataStream &stream, const ComicDB &comic)
{
    stream << static_cast<qint64>(comic.id);
    stream << comic.name;
    stream << static_cast<qint64>(comic.parentId);
    stream << comic.path;
    stream << comic.infoExisted;
    stream << comic.info;
    return stream;
}

// Mirrors the writer, with both ids read as signed numbers and cast back. Like the ComicInfo
// reader, it leaves the status check to its caller.
QDataStream &operator>>(QDataStream &stream, ComicDB &comic)
{
    qint64 id = 0;
    qint64 parentId = 0;
    stream >> id;
    comic.id = static_cast<qulonglong>(id);
    stream >> comic.name;
    stream >> parentId;
    comic.parentId = static_cast<qulonglong>(parentId);
    stream >> comic.path;
    stream >> comic.infoExisted;
    stream >> comic.info;
    return stream;
}

// As an ordinary function it is preferred over Qt's own template for QList, so the count format is
// decided here. An empty list is sent as a zero count alone.
QDataStream &operator<<(QDataStream &stream, const QList<ComicDB> &comics)
{
    // The peers read a plain 32-bit count; a list that does not fit cannot be sent.
    if (comics.size() > std::numeric_limits<qint32>::max() - 1) {
        // Refused before anything is written, so the peer never gets the start of such a list. The
        // largest size accepted is 2147483646.
        stream.setStatus(QDataStream::WriteFailed);
        return stream;
    }
    stream << static_cast<quint32>(comics.size());
    for (const ComicDB &comic : comics)
        stream << comic;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, QList<ComicDB> &comics)
{
    // Like Qt's container readers: a status that was already bad is given back at the end,
    // and the list is judged by the status of this read alone.
    const QDataStream::Status previous = stream.status();
    // Without this an error from an earlier read would make the Ok tests below fail, even if this
    // list reads well.
    stream.resetStatus();
    // Emptied first, so that no old entries remain when the count itself cannot be read.
    comics.clear();

    quint32 count = 0;
    stream >> count;
    if (stream.status() == QDataStream::Ok) {
        // All ones is the extended-size marker of newer streams; anything at or above it is no count.
        if (count >= 0xfffffffeu) {
            // No records are read after a bad count, and the list stays empty.
            stream.setStatus(QDataStream::ReadCorruptData);
        } else {
            // Never trust a peer's count for the allocation: reserve a bounded amount.
            comics.reserve(static_cast<qsizetype>(qMin<quint32>(count, 1024)));
            // The data sets the real limit: a count of 5000000 with two records behind it reserves
            // 1024 places and stops at the third record.
            for (quint32 i = 0; i < count; ++i) {
                // A fresh record for each round, so no field carries over from the one before.
                ComicDB comic;
                stream >> comic;
                if (stream.status() != QDataStream::Ok) {
                    // All or nothing: the records already read are dropped, so a caller never sees
                    // a shortened list.
                    comics.clear();
                    break;
                }
                comics.append(comic);
            }
        }
    }

    if (previous != QDataStream::Ok) {
        // setStatus keeps the first error and ignores later ones, so the status has to be reset
        // before the old one can be put back. After an earlier ReadPastEnd, a good read fills the
        // list but the stream still reports ReadPastEnd.
        stream.resetStatus();
        stream.setStatus(previous);
    }
    return stream;
}
