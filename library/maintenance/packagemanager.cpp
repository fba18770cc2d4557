/*
 * Drives an external 7-Zip process through a chain of steps, with one slot deciding after each
 * process what comes next. Packing a folder that holds a database first copies the database on a
 * worker thread, then packs the folder without it, then adds the copy to the same tar; a folder
 * without one needs a single run. Unpacking lists the tar, checks the listing, backs up a database
 * about to be replaced, then extracts. The current step, the temporary folder and a generation
 * counter are shared by all of these, and starting or cancelling a command bumps the counter so
 * that late results are ignored.
 */
#include "packagemanager.h"

#include "databasemanagement.h"
#include "qslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent>

namespace {

const QString databaseName = QStringLiteral("library.zdb");
// SQLite puts these beside the main file, e.g. "library.zdb-wal". They belong to one state of that
// file, so packing leaves them out and unpacking removes them.
const QStringList sideFileSuffixes { QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm") };

} // namespace

PackageManager::PackageManager(QObject *parent)
    : QObject(parent)
{
}

PackageManager::~PackageManager() = default;

QString PackageManager::programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/utils/7zip");
}

void PackageManager::createPackage(const QString &sourceFolder, const QString &destination)
{
    // Must come first: it clears the staging folder and the step of the previous command, which
    // would otherwise steer this one in stepFinished().
    reset();
    m_exporting = true;
    // cleanPath() drops a trailing slash, without which fileName() would be empty: "/books/meta/"
    // becomes "/books/meta", giving the entry "meta" and the working folder "/books".
    const QFileInfo source(QDir::cleanPath(sourceFolder));
    // Made absolute because the two packing runs use different working folders, and a relative
    // name would point to a different file in each.
    m_packageFile = QFileInfo(destination + QStringLiteral(".clc")).absoluteFilePath();

    QStringList arguments { QStringLiteral("a"), QStringLiteral("-y"), QStringLiteral("-ttar"), m_packageFile,
                            source.fileName() };
    const QString liveDatabase = source.absoluteFilePath() + QStringLiteral("/") + databaseName;
    // Without a database there is nothing to snapshot. m_staging stays null, which tells
    // stepFinished() that this single run completes the package.
    if (!QFileInfo(liveDatabase).isFile()) {
        // Run from the parent folder so the package's top entry is the folder itself.
        run(Step::PackFolder, arguments, source.absolutePath());
        return;
    }

    // The database may be written while it is packed: pack a snapshot instead, added under the
    // same name by a second run. The snapshot is made on a thread of its own, because this
    // thread may hold its own connection to the database, which a second one would replace.
    m_staging = std::make_shared<QTemporaryDir>();
    if (!m_staging->isValid()) {
        fail(tr("Cannot make a copy of the library database: %1").arg(m_staging->errorString()));
        return;
    }
    // The path is the same inside the staging folder as in the package, e.g. "meta/library.zdb",
    // so the second run can add it by this relative name.
    m_snapshotEntry = source.fileName() + QStringLiteral("/") + databaseName;
    // The "-xr!" switch excludes a name at any depth, so the file in use and its side files stay
    // out of the first run.
    arguments << QStringLiteral("-xr!") + databaseName;
    for (const QString &suffix : sideFileSuffixes)
        arguments << QStringLiteral("-xr!") + databaseName + suffix;

    m_step = Step::Snapshot;
    // The worker holds its own reference: cancel() or a new command may reset m_staging while the
    // copy is still being written, and the folder must outlive that write.
    const std::shared_ptr<QTemporaryDir> staging = m_staging;
    const QString snapshot = staging->path() + QStringLiteral("/") + m_snapshotEntry;
    auto *watcher = new QFutureWatcher<QString>(this);
    m_snapshotWatcher = watcher;
    // Connected before setFuture() so that a copy which finishes very quickly is still noticed.
    connect(watcher, &QFutureWatcher<QString>::finished, this,
            [this, watcher, arguments, workingDirectory = source.absolutePath()] {
                watcher->deleteLater();
                // The worker itself cannot be interrupted, so cancelling just clears
                // m_snapshotWatcher. A result from a watcher that is no longer the current one is
                // dropped here, before it can start a process.
                if (m_snapshotWatcher != watcher)
                    return;    // cancelled or replaced meanwhile
                m_snapshotWatcher = nullptr;
                const QString error = watcher->result();
                if (!error.isEmpty()) {
                    fail(tr("Cannot make a copy of the library database: %1").arg(error));
                    return;
                }
                // Run from the parent folder so the package's top entry is the folder itself.
                run(Step::PackFolder, arguments, workingDirectory);
            });
    // The result is an error text, with an empty string meaning success. The lambda captures
    // values and never touches the object, which belongs to another thread.
    watcher->setFuture(QtConcurrent::run([staging, liveDatabase, snapshot]() -> QString {
        QString error;
        if (!QDir().mkpath(QFileInfo(snapshot).absolutePath()))
            return QStringLiteral("cannot create ") + QFileInfo(snapshot).absolutePath();
        // A failure that gives no text needs a substitute, because an empty result would be taken
        // for success.
        if (!DataBaseManagement::vacuumInto(liveDatabase, snapshot, &error))
            return error.isEmpty() ? QStringLiteral("unknown error") : error;
        return QString();
    }));
}

// Starts with the listing alone; finishExtractListing() launches the extraction once the entries
// have been accepted. Both paths are made absolute, so they don't depend on the current folder of
// the process.
void PackageManager::extractPackage(const QString &packageFile, const QString &destinationFolder)
{
    reset();
    m_exporting = false;
    m_packageFile = QFileInfo(packageFile).absoluteFilePath();
    m_destinationFolder = QFileInfo(destinationFolder).absoluteFilePath();
    // The listing and the extraction both read the file as tar, so they see the same entries.
    run(Step::List, { QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ttar"), m_packageFile });
}

// Signals are disconnected before the kill, so the ending process cannot reach stepFinished() or
// fail(). The call may block for up to five seconds. The process object is kept, and the next
// command deletes it in reset().
void PackageManager::cancel()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->disconnect();
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_snapshotWatcher = nullptr;
    m_step = Step::Idle;
    m_staging.reset();
    // Also discards a failure that fail() has already queued but not yet delivered.
    ++m_generation;
}

// Brings the object back to idle before a new command. Unlike cancel(), it also gives up the
// process object, so run() starts from a null pointer.
void PackageManager::reset()
{
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process->deleteLater();
        m_process = nullptr;
    }
    m_snapshotWatcher = nullptr;
    m_step = Step::Idle;
    m_staging.reset();
    ++m_generation;
}

// Replaces the process with a fresh one for the given step. This is often called from a slot of
// the old process, hence deleteLater() instead of a direct delete.
void PackageManager::run(Step step, const QStringList &arguments, const QString &workingDirectory)
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
    }
    // Set before start(), since the signals of the new process are interpreted by this value.
    m_step = step;
    m_process = new QProcess(this);
    if (!workingDirectory.isEmpty())
        m_process->setWorkingDirectory(workingDirectory);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A crash or kill also ends in finished(); only a failed start ends here alone.
        if (error == QProcess::FailedToStart)
            fail(m_process->errorString());
    });
    connect(m_process, &QProcess::finished, this, &PackageManager::stepFinished);
    QLOG_DEBUG() << "PackageManager: running" << programPath() << arguments;
    m_process->start(programPath(), arguments, QIODevice::ReadWrite);
}

// Ends the command at once but emits later, so createPackage() can fail before returning and its
// caller still gets the signal afterwards. The generation is copied at this point: if it was 3 and
// cancel() makes it 4, the queued signal is dropped.
void PackageManager::fail(const QString &error)
{
    QLOG_ERROR() << "PackageManager:" << error;
    m_step = Step::Idle;
    m_staging.reset();
    // Reported through the event loop, like every other outcome.
    QTimer::singleShot(0, this, [this, error, generation = m_generation] {
        if (generation == m_generation)    // not cancelled or replaced meanwhile
            emit failed(error);
    });
}

// Any nonzero exit code counts as a failure, including 7-Zip's code 1 for warnings, so a package
// with skipped files is not reported as done.
void PackageManager::stepFinished(int exitCode, QProcess::ExitStatus status)
{
    if (status != QProcess::NormalExit || exitCode != 0) {
        fail(QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed());
        return;
    }
    switch (m_step) {
    case Step::PackFolder:
        // A staging folder means that the package still lacks its database. Running inside that
        // folder gives the added entry its proper path in the tar.
        if (m_staging) {
            run(Step::PackSnapshot,
                { QStringLiteral("a"), QStringLiteral("-y"), QStringLiteral("-ttar"), m_packageFile, m_snapshotEntry },
                m_staging->path());
            return;
        }
        break;
    case Step::PackSnapshot:
        break;
    case Step::List:
        finishExtractListing();
        return;
    case Step::Snapshot:
    case Step::Extract:
    case Step::Idle:
        break;
    }
    // State is cleared before the signal, so a receiver may start the next command directly from
    // its slot without having it wiped here.
    m_step = Step::Idle;
    m_staging.reset();
    if (m_exporting)
        emit exported();
    else
        emit imported();
}

// Works as an allow-list over the lines after the dashes: a line that isn't "key = value" with a
// key of letters and spaces refuses the whole package. The first problem found is the one
// returned.
QString PackageManager::unsafeEntryReason(const QString &listing)
{
    const QStringList lines = listing.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(QStringLiteral("----------"));
    if (start < 0)
        return tr("the package cannot be listed");

    bool anyEntry = false;
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        QString key, value;
        // Splits at the first " = ", so a value may contain one too: "Path = a = b" gives the key
        // "Path" and the value "a = b".
        const qsizetype separator = line.indexOf(QStringLiteral(" = "));
        if (separator > 0) {
            key = line.left(separator);
            value = line.mid(separator + 3);
        } else if (line.endsWith(QStringLiteral(" ="))) {
            key = line.chopped(2);
        } else {
            // A name holding a line break would put the rest of it on a line of its own.
            return tr("the package holds an entry with an unreadable name");
        }
        for (const QChar c : key) {
            if (!(c.isLetter() || c == QLatin1Char(' ')))
                return tr("the package holds an entry with an unreadable name");
        }
        if (key == QStringLiteral("Path")) {
            anyEntry = true;
            // The second-character test catches drive letters, both "C:\x" and "C:x".
            if (value.startsWith(QLatin1Char('/')) || value.startsWith(QLatin1Char('\\'))
                || (value.size() > 1 && value.at(1) == QLatin1Char(':')))
                return tr("the package holds an absolute path: %1").arg(value);
            // Backslashes count as separators, so "a\..\b" is refused. Whole parts are compared,
            // so a name such as "a..b" passes.
            const QStringList parts = QString(value).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
            if (parts.contains(QStringLiteral("..")))
                return tr("the package holds a path leaving its folder: %1").arg(value);
        } else if ((key == QStringLiteral("Symbolic Link") || key == QStringLiteral("Hard Link") || key == QStringLiteral("Link"))
                   && !value.isEmpty()) {
            return tr("the package holds a link: %1").arg(value);
        } else if (key == QStringLiteral("Mode") && value.startsWith(QLatin1Char('l'))) {
            return tr("the package holds a link");
        } else if (key == QStringLiteral("Mode") && !value.isEmpty() && value.at(0) != QLatin1Char('-')
                   && value.at(0) != QLatin1Char('d')) {
            return tr("the package holds an entry that is not a file or a folder");
        }
        // Text after a line break inside a name lands on lines of its own; a "key" such as
        // "evil/../x" fails the letters test above, and a ".." value anywhere is refused here.
        if (value.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return tr("the package holds a path leaving its folder: %1").arg(value);
    }
    if (!anyEntry)
        return tr("the package is empty");
    return {};
}

// Does no checking of its own, so call it on a listing that unsafeEntryReason() has accepted.
// Without the dashes line the loop starts past the end and the result is empty.
QStringList PackageManager::listedPaths(const QString &listing)
{
    QStringList paths;
    const QStringList lines = listing.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(QStringLiteral("----------"));
    for (qsizetype i = start < 0 ? lines.size() : start + 1; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // "Path = " is seven characters long. Cleaning turns "./meta/library.zdb" into
        // "meta/library.zdb", so callers can compare the paths as text.
        if (line.startsWith(QStringLiteral("Path = ")))
            paths << QDir::cleanPath(line.mid(7));
    }
    return paths;
}

void PackageManager::finishExtractListing()
{
    const QString listing = QString::fromLocal8Bit(m_process->readAllStandardOutput());
    const QString reason = unsafeEntryReason(listing);
    if (!reason.isEmpty()) {
        fail(tr("The covers package was not unpacked: %1").arg(reason));
        return;
    }

    // Unpacking may replace the database of a library already there: keep a backup of it first,
    // and drop its side files, which would otherwise be replayed into the new file.
    const QString live = libraryDatabaseFilePath(m_destinationFolder);
    const QString packedDatabase = QString::fromLatin1(DataBaseManagement::kDataFolderName) + QStringLiteral("/")
        + databaseName;
    // The backup is needed just when both sides have a database; otherwise extraction cannot
    // overwrite one at this path.
    if (QFileInfo::exists(live) && listedPaths(listing).contains(packedDatabase)) {
        QString error;
        // A failed backup stops the command while the destination's database is still untouched.
        if (!DataBaseManagement::backupDatabase(m_destinationFolder, BackupReason::BeforeRestore, &error)) {
            fail(tr("The covers package was not unpacked: the library database there could not be backed up: %1")
                     .arg(error));
            return;
        }
        // Must follow the backup: a "-wal" file can hold committed changes that have not reached
        // the main file yet.
        for (const QString &suffix : sideFileSuffixes)
            QFile::remove(live + suffix);
    }
    // "-y" answers the overwrite questions, which nobody could answer here, and "-o" takes its
    // folder without a space between them.
    run(Step::Extract, { QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-ttar"),
                         QStringLiteral("-o") + m_destinationFolder, m_packageFile });
}
