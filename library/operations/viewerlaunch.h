#ifndef VIEWERLAUNCH_H
#define VIEWERLAUNCH_H

#include "comicdb.h"

#include <QString>
#include <QStringList>

namespace Zimbrel {

// Where a comic shown to the viewer comes from: kind 0 a folder, 1 a reading list.
struct OpenComicSource {
    int kind = 0;
    qulonglong id = 0;
};

// The viewer program beside this one.
QString viewerProgramPath();

}

// Starts the viewer, detached, on a library comic: the library root, "--comicId=", "--libraryId="
// and "--readingListId=" (empty unless the comic was opened from a reading list). The viewer
// fetches the comic from the running library over the local socket. False when it did not start.
bool openComicInViewer(const ComicDB &comic, qulonglong libraryId, const QString &libraryPath,
                       const Zimbrel::OpenComicSource &source,
                       const QString &viewerProgram = Zimbrel::viewerProgramPath());

// Starts the user's reader command on a comic file: "{comic_file_path}" in its words becomes the
// path, or the path is appended when no word holds it. The command is split into words, never
// handed to a shell. False when it is empty or did not start.
bool openComicInThirdPartyReader(const QString &command, const QString &comicPath);

// The words of a command: double-quoted runs without their quotes, otherwise runs of non-blank
// characters.
QStringList splitCommandLine(const QString &command);

#endif
