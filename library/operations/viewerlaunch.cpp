/*
 * Starts a detached program to read a comic: the viewer, told the comic by its ids, or a command
 * the user wrote, told the file's path. Both get their arguments as a list, so a path with blanks
 * stays one argument.
 */
#include "viewerlaunch.h"

#include "qslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

QString Zimbrel::viewerProgramPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/Zimbrel"));
}

bool openComicInViewer(const ComicDB &comic, qulonglong libraryId, const QString &libraryPath,
                       const Zimbrel::OpenComicSource &source, const QString &viewerProgram)
{
    // The fourth argument is still passed, as an empty string, when the kind is not 1.
    const QStringList arguments{
        libraryPath,
        QStringLiteral("--comicId=%1").arg(comic.id),
        QStringLiteral("--libraryId=%1").arg(libraryId),
        source.kind == 1 ? QStringLiteral("--readingListId=%1").arg(source.id) : QString(),
    };
    return QProcess::startDetached(viewerProgram, arguments, QCoreApplication::applicationDirPath());
}

QStringList splitCommandLine(const QString &command)
{
    static const QRegularExpression word(QStringLiteral("(?:\"([^\"]*)\")|(\\S+)"));
    QStringList words;
    QRegularExpressionMatchIterator matches = word.globalMatch(command);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Group 1 starts at -1 when it took no part, which tells an empty quoted word from an
        // unquoted one.
        words << (match.capturedStart(1) >= 0 ? match.captured(1) : match.captured(2));
    }
    return words;
}

bool openComicInThirdPartyReader(const QString &command, const QString &comicPath)
{
    const QStringList words = splitCommandLine(command);
    if (words.isEmpty()) {
        QLOG_DEBUG() << "Empty command";
        return false;
    }
    const QString placeholder = QStringLiteral("{comic_file_path}");
    QStringList arguments;
    bool placed = false;
    // Word 0 is the program and is left as it is. With --file={comic_file_path} and /c/a b.cbz,
    // the single argument --file=/c/a b.cbz results.
    for (int i = 1; i < words.size(); ++i) {
        QString argument = words.at(i);
        if (argument.contains(placeholder)) {
            argument.replace(placeholder, comicPath);
            placed = true;
        }
        arguments << argument;
    }
    if (!placed)
        arguments << comicPath;
    return QProcess::startDetached(words.first(), arguments, QString());
}
