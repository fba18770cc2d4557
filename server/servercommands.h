#ifndef SERVERCOMMANDS_H
#define SERVERCOMMANDS_H

#include <QFileInfoList>
#include <QString>
#include <QStringList>

class QCoreApplication;
class QCommandLineParser;
class QSettings;
class QTextStream;

// Command handlers of the console server. Each registers its own positional
// arguments, lets the parser handle help and bad options, checks the argument
// count and returns the process exit code.
namespace ServerCommands {

enum ExitCode {
    Success = 0,
    Failure = 1,
    LibraryBusy = 3,
    RestoreRollbackFailed = 4,
    RestoreUpdateFailed = 5,
    ArchiveLibraryMissing = 700,
};

// The settings file shared by the two library programs.
QString settingsFilePath();

// Writes `line` and a line end, flushing the stream.
void printLine(QTextStream &out, const QString &line);

int start(QCoreApplication &app, QCommandLineParser &parser, const QStringList &positional, QSettings *settings,
          QTextStream &out);
int createLibraryCommand(QCoreApplication &app, QCommandLineParser &parser, QSettings *settings);
int addLibraryCommand(QCoreApplication &app, QCommandLineParser &parser, QSettings *settings);
int backupLibraryCommand(QCoreApplication &app, QCommandLineParser &parser, QTextStream &out);
int listBackupsCommand(QCoreApplication &app, QCommandLineParser &parser, QTextStream &out);
int restoreLibraryCommand(QCoreApplication &app, QCommandLineParser &parser, QSettings *settings, QTextStream &out);
int repairLibraryDbCommand(QCoreApplication &app, QCommandLineParser &parser, QTextStream &out);
int setPortCommand(QCoreApplication &app, QCommandLineParser &parser, QTextStream &out);

// Managed backups of a library that pass validation, newest first.
QFileInfoList listManagedBackups(const QString &libraryPath);

// Registers the command word and its arguments, processes the command line and
// checks the count (a negative count is not checked). Ends the process on help or
// on a wrong count, as the parser does.
QStringList prepareCommand(QCoreApplication &app, QCommandLineParser &parser, const QString &command,
                           const QString &description, const QList<QStringList> &arguments, int count);

}

#endif
