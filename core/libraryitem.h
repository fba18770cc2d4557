#ifndef LIBRARYITEM_H
#define LIBRARYITEM_H

#include <QObject>
#include <QString>

// What a folder and a comic of a library have in common. A value record that
// happens to be a QObject (for QML); copies never carry QObject identity.
class LibraryItem : public QObject
{
    Q_OBJECT
public:
    LibraryItem() = default;
    LibraryItem(const LibraryItem &other);
    LibraryItem &operator=(const LibraryItem &other);
    ~LibraryItem() override = default;

    virtual bool isDir() const = 0;

    QString name; // shown name of the file or folder
    QString path; // relative to the library root, "/" separated, leading "/"
    qulonglong parentId = 0;
    qulonglong id = 0;
};

#endif
