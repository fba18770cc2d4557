#ifndef PACKAGEMANAGER_H
#define PACKAGEMANAGER_H

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

// Writes and unpacks covers packages (".clc": a tar of a library's metadata folder) with the
// 7-Zip program in "utils" beside the executable. Lives on the caller's thread; each command
// returns at once and reports by exported(), imported() or failed() through the event loop. One
// command at a time: a new one drops the previous process.
//
// The live database is packed as a consistent snapshot (VACUUM INTO), not as the file in use.
// A package is listed before it is unpacked and refused when an entry is absolute, climbs out
// with "..", or is anything but a plain file or folder; an existing library database at the
// destination is backed up before the package may replace it.
class PackageManager : public QObject
{
    Q_OBJECT
public:
    explicit PackageManager(QObject *parent = nullptr);
    ~PackageManager() override;

    // Packs `sourceFolder` (a library's ".zimbrellibrary" folder) into `destination` + ".clc".
    void createPackage(const QString &sourceFolder, const QString &destination);
    // Unpacks `packageFile` into `destinationFolder` (the new library's root).
    void extractPackage(const QString &packageFile, const QString &destinationFolder);

    static QString programPath();

    // Why a package listing is refused; empty when every entry may be unpacked. `listing` is the
    // program's technical listing ("l -slt").
    static QString unsafeEntryReason(const QString &listing);
    // The entry paths of such a listing.
    static QStringList listedPaths(const QString &listing);

public slots:
    // Stops the running command; no signal follows.
    void cancel();

signals:
    void exported();
    void imported();
    void failed(QString error);

private:
    enum class Step { Idle, Snapshot, PackFolder, PackSnapshot, List, Extract };

    void run(Step step, const QStringList &arguments, const QString &workingDirectory = QString());
    void stepFinished(int exitCode, QProcess::ExitStatus status);
    void fail(const QString &error);
    void finishExtractListing();
    void reset();

    bool m_exporting = false;
    QProcess *m_process = nullptr;
    Step m_step = Step::Idle;
    std::shared_ptr<QTemporaryDir> m_staging;
    QObject *m_snapshotWatcher = nullptr;
    quint64 m_generation = 0;    // bumped by every new command and by cancel()
    QString m_packageFile;
    QString m_destinationFolder;
    QString m_snapshotEntry;
};

#endif
