#ifndef COMICDB_H
#define COMICDB_H

#include "comicinfo.h"
#include "libraryitem.h"

#include <QDataStream>
#include <QList>
#include <QMetaType>

// One comic file of a library with its metadata. A value record; two records
// are the same comic when their ids match.
class ComicDB : public LibraryItem
{
    Q_OBJECT
    Q_PROPERTY(ComicInfo info MEMBER info WRITE setInfo)

public:
    ComicDB() = default;
    ComicDB(const ComicDB &other);
    ComicDB &operator=(const ComicDB &other);
    ~ComicDB() override = default;

    bool operator==(const ComicDB &other) const { return id == other.id; }
    bool operator!=(const ComicDB &other) const { return id != other.id; }

    bool isDir() const override { return false; }

    // The title when it has text, else the file name.
    Q_INVOKABLE QString getTitleOrFileName() const;
    // The size encoded in the hash after its 40 digest digits.
    Q_INVOKABLE qulonglong getFileSize() const;
    Q_INVOKABLE QString getTitleIncludingNumber() const;
    Q_INVOKABLE QString getInfoTitle() const;

    // "key:value\r\n" lines sent by the HTTP comic replies.
    QString toKeyValueText() const;
    // Name of the folder that holds the file, or "" for a comic in the library root.
    QString getParentFolderName() const;

    // Replaces info only with the information of another row.
    void setInfo(const ComicInfo &newInfo);

    bool infoExisted = false;
    ComicInfo info;
};

// The comic record stream (see comicrecordstream.cpp).
QDataStream &operator<<(QDataStream &stream, const ComicDB &comic);
QDataStream &operator>>(QDataStream &stream, ComicDB &comic);
QDataStream &operator<<(QDataStream &stream, const QList<ComicDB> &comics);
QDataStream &operator>>(QDataStream &stream, QList<ComicDB> &comics);

Q_DECLARE_METATYPE(ComicDB)

#endif
