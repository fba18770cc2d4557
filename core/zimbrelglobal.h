#ifndef ZIMBRELGLOBAL_H
#define ZIMBRELGLOBAL_H

#include <QMetaType>
#include <QObject>

// Enumerations shared by every program; registered so that QVariant, QML and
// queued signals carry them by name.
namespace Zimbrel {
Q_NAMESPACE

// Reading type of a comic or a folder; stored as its number in the library database.
enum class FileType : qint32 {
    Comic = 0,
    Manga = 1,
    WesternManga = 2,
    WebComic = 3,
    Yonkoma = 4,
};
Q_ENUM_NS(FileType)

// Marks drawn by the cover flow over each cover.
enum ZimbrelComicReadStatus : qint32 {
    Unread = 0,
    Read = 1,
    Opened = 2,
};
Q_ENUM_NS(ZimbrelComicReadStatus)

// Label colour numbers; a label stores its colour by name (see labelColorName).
enum LabelColors : qint32 {
    Red = 1,
    Orange,
    Yellow,
    Green,
    Cyan,
    Blue,
    Violet,
    Purple,
    Pink,
    White,
    Light,
    Dark,
};
Q_ENUM_NS(LabelColors)

} // namespace Zimbrel

#endif
