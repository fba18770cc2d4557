#ifndef CONSOLEUILIBRARYCREATOR_H
#define CONSOLEUILIBRARYCREATOR_H

#include <QObject>
#include <QString>

class QSettings;
class QThread;

// Console front end of the library jobs: runs one job on its worker thread while
// the caller waits in a local event loop, printing progress on standard output.
// Lives on the main thread; the workers' signals reach it queued.
class ConsoleUILibraryCreator : public QObject
{
    Q_OBJECT
public:
    explicit ConsoleUILibraryCreator(QSettings *settings, QObject *parent = nullptr);

    // Each returns true (or 0 for repairLibrary) when the job succeeded.
    bool createLibrary(const QString &name, const QString &path);
    bool updateLibrary(const QString &path);
    bool addExistingLibrary(const QString &name, const QString &path);
    bool removeLibrary(const QString &name);
    bool rescanXMLInfoLibrary(const QString &path);
    int repairLibrary(const QString &path);

protected slots:
    void newComic(const QString &relativeComicPath, const QString &coverPath);
    void manageCreatingError(const QString &error);
    void manageUpdatingError(const QString &error);
    void done();

private:
    // False when the worker ended the event loop because the archive library could not be loaded.
    bool runAndWait(QThread *worker);
    bool checkFolder(const QString &path) const;
    static QString cleanedPath(const QString &path);
    static QString metadataFolder(const QString &cleanPath);

    QSettings *m_settings;
    quint32 m_numComicsProcessed = 0;
    bool m_updateFailed = false;
    bool m_creationFailed = false;
    bool m_jobFailed = false;
};

#endif
