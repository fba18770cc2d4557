#ifndef FOLDER_H
#define FOLDER_H

#include "libraryitem.h"
#include "zimbrelglobal.h"

#include <QMetaType>

// One folder of a library as the database and the scanner see it.
class Folder : public LibraryItem
{
    Q_OBJECT
public:
    Folder() = default;
    // A folder already in the database: id and parent are known.
    Folder(qulonglong id, qulonglong parentId, const QString &name, const QString &path);
    Folder(const QString &name, const QString &path);
    Folder(const Folder &other);
    Folder &operator=(const Folder &other);
    ~Folder() override = default;

    bool isDir() const override { return true; }

    bool knownParent = false;
    bool knownId = false;
    bool finished = false;
    bool completed = false;
    int numChildren = -1; // -1: not counted
    QString firstChildHash;
    QString customImage;
    Zimbrel::FileType type = Zimbrel::FileType::Comic;
    qint64 added = 0; // seconds since the epoch
    qint64 updated = 0; // seconds since the epoch
};

Q_DECLARE_METATYPE(Folder)

#endif
