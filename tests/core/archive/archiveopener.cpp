// Opens the archive named on the command line inside the event loop and prints
// what it found; ends with the exit code the archive layer asks for.
#include "archive/compressedarchive.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTimer::singleShot(0, &app, [&app, path] {
        CompressedArchive archive(path);
        std::printf("tools=%d valid=%d files=%d\n", archive.toolsLoaded(), archive.isValid(), archive.getNumFiles());
        std::fflush(stdout);
        if (archive.toolsLoaded())
            app.quit();
    });
    const int code = app.exec();
    std::printf("exec=%d\n", code);
    return code;
}
