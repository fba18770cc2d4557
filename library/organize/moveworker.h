#ifndef MOVEWORKER_H
#define MOVEWORKER_H

#include "organizetypes.h"

#include <QObject>
#include <QStringList>

namespace OrganizeFiles {

// What the move and undo workers report, queued to the dialog.
class OrganizeWorker : public QObject
{
    Q_OBJECT
signals:
    void progress(int done, int total, const QString &currentFile);
    void updatingLibrary();
    void finished();
};

// Carries out the moves of a run on its own thread: orders them, creates the folders they need,
// journals each move before making it and stops when the journal cannot be written (cycles of
// moves become swaps of two files in one step where the file system can), removes
// folders the run emptied, then lets the library database follow. Inputs are set before the
// thread starts and outputs read after `finished`, once the thread has been waited for.
class MoveWorker : public OrganizeWorker
{
    Q_OBJECT
public:
    QString libraryPath;
    QString basePath;
    QList<FileMove> moves;
    bool pruneEmptiedFolders = false;
    DatabaseUpdater databaseUpdater;

    QList<FileMove> doneMoves;
    QList<FileFailure> failures;
    QStringList removedFolders;
    QString journalPath;
    QString journalOpenError;
    QString journalWriteError;
    bool databaseUpdated = true;
    QString databaseError;

public slots:
    void process();
};

// Runs the undo of the last run on its own thread; `runner` does the work.
class UndoWorker : public OrganizeWorker
{
    Q_OBJECT
public:
    std::function<bool(QList<FileFailure> *, QString *, const ProgressFunction &, const std::function<void()> &)> runner;

    bool succeeded = false;
    QList<FileFailure> failures;
    QString error;

public slots:
    void process();
};

}

#endif
