/*
 * Carries out one console command on a library: checks its arguments, prepares a worker thread
 * where one is needed, waits for it and turns its signals into printed text and a result. For
 * creating, updating and rescanning, failure signals set flags that the starting method reads
 * after runAndWait returns, so the flags are cleared before the worker starts. Repairing has its
 * own loop, since it may run twice, and reads its outcome from the worker's fields. Adding and
 * removing use no worker and edit the registered libraries directly. A new library is registered
 * last, once its job or checks have succeeded.
 */
#include "consoleuilibrarycreator.h"

#include "archive/compressedarchive.h"
#include "comicinforepairer.h"
#include "librarycreator.h"
#include "xmlinfolibraryscanner.h"
#include "zimbrellibraries.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

// The stream is built at the first call and then shared, so print and printLine write through one
// buffer and their texts keep their order.
QTextStream &console()
{
    static QTextStream stream(stdout);
    stream.setEncoding(QStringConverter::Utf8);
    return stream;
}

// Flushes by hand because the text has no line end: progress dots would otherwise sit in the
// stream's buffer.
void print(const QString &text)
{
    console() << text;
    console().flush();
}

void printLine(const QString &text = QString())
{
    console() << text << Qt::endl;
}

}

ConsoleUILibraryCreator::ConsoleUILibraryCreator(QSettings *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

// Makes the path absolute, so that a registered library does not depend on the directory the
// command was run from, and tidies it as text without resolving symbolic links. Run from /srv,
// "comics/../manga/" becomes "/srv/manga".
QString ConsoleUILibraryCreator::cleanedPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Only builds the path and creates nothing: "/srv/manga" gives "/srv/manga/.zimbrellibrary".
QString ConsoleUILibraryCreator::metadataFolder(const QString &cleanPath)
{
    return QDir(cleanPath).filePath(QStringLiteral(".zimbrellibrary"));
}

bool ConsoleUILibraryCreator::checkFolder(const QString &path) const
{
    if (QFileInfo(path).isDir())
        return true;
    printLine(QStringLiteral("Directory not found."));
    return false;
}

// Callers connect their own slots first and the loop's quit is added last. All of these receivers
// live on the calling thread, so the queued calls arrive in that order: failure flags are set and
// done has printed before exec returns.
bool ConsoleUILibraryCreator::runAndWait(QThread *worker)
{
    // A worker that cannot load the archive library only ends the event loops, and its finish can
    // overwrite that exit code with a plain quit: the job would look successful. Tested here first.
    const std::unique_ptr<QLibrary> archiveLibrary(load7zLibrary());
    int code = archiveLibrary->load() ? 0 : 1;
    if (code == 0) {
        QEventLoop loop;
        connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        // quit ends the loop with 0; another value means that the worker ended the loop with its
        // own exit code.
        code = loop.exec();
        // finished is emitted slightly before the thread has really ended, and the callers destroy
        // the worker soon after this returns. Destroying a QThread that is still running aborts
        // the program.
        worker->wait();
    }
    if (code == 0)
        return true;
    printLine();
    printLine(QStringLiteral("Unable to load the archive library."));
    return false;
}

// The name is tested before the worker starts, so a duplicate name costs no scan.
bool ConsoleUILibraryCreator::createLibrary(const QString &name, const QString &path)
{
    if (!checkFolder(path))
        return false;
    const QString clean = cleanedPath(path);
    auto creator = std::make_unique<LibraryCreator>(m_settings);

    ZimbrelLibraries libraries;
    if (libraries.contains(name)) {
        printLine(QStringLiteral("A Library named \"") + name + QStringLiteral("\" already exists in database."));
        return false;
    }

    m_creationFailed = false;
    m_updateFailed = false;
    // Sets the creating mark; a folder that already holds a library database is updated instead.
    creator->createLibrary(clean, metadataFolder(clean));
    connect(creator.get(), &QThread::finished, this, &ConsoleUILibraryCreator::done);
    connect(creator.get(), &LibraryCreator::comicAdded, this, &ConsoleUILibraryCreator::newComic);
    connect(creator.get(), &LibraryCreator::failedCreatingDB, this, &ConsoleUILibraryCreator::manageCreatingError);
    // The update of a database already in the folder reports its failures here.
    connect(creator.get(), &LibraryCreator::failedOpeningDB, this, &ConsoleUILibraryCreator::manageUpdatingError);
    print(QStringLiteral("Processing comics"));
    const bool ran = runAndWait(creator.get());

    // A library whose creation failed is not registered: it would list a folder without a usable database.
    if (!ran || m_creationFailed || m_updateFailed)
        return false;
    libraries.addLibrary(name, clean);
    return libraries.save();
}

// Does not consult the registered libraries, so a folder that is not in the list can be updated
// too.
bool ConsoleUILibraryCreator::updateLibrary(const QString &path)
{
    m_updateFailed = false;
    if (!checkFolder(path))
        return false;
    const QString clean = cleanedPath(path);
    auto creator = std::make_unique<LibraryCreator>(m_settings);
    creator->updateLibrary(clean, metadataFolder(clean));
    connect(creator.get(), &QThread::finished, this, &ConsoleUILibraryCreator::done);
    connect(creator.get(), &LibraryCreator::comicAdded, this, &ConsoleUILibraryCreator::newComic);
    connect(creator.get(), &LibraryCreator::failedOpeningDB, this, &ConsoleUILibraryCreator::manageUpdatingError);
    print(QStringLiteral("Processing comics"));
    const bool ran = runAndWait(creator.get());
    // Both halves are needed: the thread can finish normally, making ran true, after
    // failedOpeningDB has set the flag.
    return ran && !m_updateFailed;
}

bool ConsoleUILibraryCreator::addExistingLibrary(const QString &name, const QString &path)
{
    if (!checkFolder(path))
        return false;
    const QString clean = cleanedPath(path);
    // Tests only that the data folder is there, not what it holds.
    if (!QFileInfo(metadataFolder(clean)).isDir()) {
        printLine(QStringLiteral("No data folder found in path: ") + clean);
        return false;
    }
    ZimbrelLibraries libraries;
    if (libraries.contains(name)) {
        printLine(QStringLiteral("A Library named \"") + name + QStringLiteral("\" already exists in the database."));
        return false;
    }
    libraries.addLibrary(name, clean);
    if (!libraries.save())
        return false;
    printLine(QStringLiteral("Library added : ") + name + QStringLiteral(" at ") + clean);
    return true;
}

// Works by name alone and checks no folder, so a library whose folder has gone can still be taken
// off the list.
bool ConsoleUILibraryCreator::removeLibrary(const QString &name)
{
    ZimbrelLibraries libraries;
    if (!libraries.contains(name)) {
        printLine(QStringLiteral("No Library named \"") + name + QStringLiteral("\" in database."));
        return false;
    }
    libraries.remove(name);
    if (!libraries.save())
        return false;
    printLine(QStringLiteral("Library removed : ") + name);
    return true;
}

bool ConsoleUILibraryCreator::rescanXMLInfoLibrary(const QString &path)
{
    if (!checkFolder(path))
        return false;
    const QString clean = cleanedPath(path);
    auto scanner = std::make_unique<Zimbrel::XMLInfoLibraryScanner>();
    m_jobFailed = false;
    connect(scanner.get(), &QThread::finished, this, &ConsoleUILibraryCreator::done);
    connect(scanner.get(), &Zimbrel::XMLInfoLibraryScanner::comicScanned, this, &ConsoleUILibraryCreator::newComic);
    // With this object as context the lambda runs on this object's thread, not the scanner's, so
    // m_jobFailed needs no lock.
    connect(scanner.get(), &Zimbrel::XMLInfoLibraryScanner::failed, this, [this](const QString &error) {
        m_jobFailed = true;
        printLine();
        printLine(QStringLiteral("Error scanning library! ") + error);
    });
    print(QStringLiteral("Scanning comics"));
    // The scanner takes its input from these fields, so they are set before runAndWait starts the
    // thread.
    scanner->libraryPath = clean;
    scanner->metadataPath = metadataFolder(clean);
    scanner->stopRequested = false;
    scanner->folderMode = false;
    const bool ran = runAndWait(scanner.get());
    return ran && !m_jobFailed;
}

// Returns an exit code rather than a bool. Comics that failed or are missing still give 0 and show
// up in the printed counts; 1 stands for a folder not found, a lock that stays in place or an
// error text from the repairer.
int ConsoleUILibraryCreator::repairLibrary(const QString &path)
{
    if (!checkFolder(path))
        return 1;
    const QString clean = cleanedPath(path);
    auto repairer = std::make_unique<Zimbrel::ComicInfoRepairer>(m_settings);
    connect(repairer.get(), &Zimbrel::ComicInfoRepairer::comicProcessed, this, &ConsoleUILibraryCreator::newComic);

    // One run of the repairer. It can be called again because each call has its own loop and waits
    // for the thread to end; the result fields are read only between or after runs, when no thread
    // is writing them.
    const auto pass = [&](bool removeStaleLock) {
        print(QStringLiteral("Repairing comics"));
        // Connected before the start and waited for unconditionally: a quick run would otherwise
        // finish unseen, leaving its progress undelivered or the loop waiting for ever.
        QEventLoop loop;
        connect(repairer.get(), &QThread::finished, &loop, &QEventLoop::quit);
        repairer->repair(clean, metadataFolder(clean), removeStaleLock);
        loop.exec();
        repairer->wait();
    };

    Zimbrel::ComicInfoRepairer &result = *repairer;
    pass(false);
    if (result.lockBusy) {
        printLine();
        // A holder on this host ends the command without an offer to remove the lock. Otherwise
        // the decision is left to the user.
        if (result.lockHolderOnThisHost) {
            printLine(QStringLiteral("A repair of this library is already running (") + result.lockHolder
                      + QStringLiteral("). Wait for it to finish."));
            return 1;
        }
        if (!result.lockHolder.isEmpty())
            printLine(QStringLiteral("The library is locked by a repair started by ") + result.lockHolder
                      + QLatin1Char('.'));
        else
            printLine(QStringLiteral("The library is locked by a repair that did not finish."));
        printLine(QStringLiteral("If you are sure that no other repair is running, the lock can be removed."));
        print(QStringLiteral("Remove the lock and continue? [y/N] "));
        std::string answer;
        // End of input, as when a script supplies no standard input, counts as a refusal, so the
        // lock is not removed unattended.
        if (!std::getline(std::cin, answer))
            return 1;
        const QString reply = QString::fromStdString(answer).trimmed().toLower();
        // Pressing Enter alone gives an empty reply and means no. " Yes " is trimmed and lowered
        // to "yes" and accepted.
        if (reply != QLatin1String("y") && reply != QLatin1String("yes"))
            return 1;
        pass(true);
        if (result.lockBusy) {
            printLine();
            printLine(QStringLiteral("The library is still locked, another process took the lock."));
            return 1;
        }
    }
    if (!result.errorText.isEmpty()) {
        printLine();
        printLine(QStringLiteral("Repair failed: ") + result.errorText);
        return 1;
    }
    printLine();
    printLine(QStringLiteral("Repaired: ") + QString::number(result.repairedCount));
    printLine(QStringLiteral("Failed: ") + QString::number(result.failedCount));
    printLine(QStringLiteral("Missing files: ") + QString::number(result.missingCount));
    for (const QString &failedPath : std::as_const(result.failedPaths))
        printLine(QStringLiteral("  ") + failedPath);
    return 0;
}

// Counts over the life of the object, as no job resets the number; each command builds a new
// object, so its count starts at 0.
void ConsoleUILibraryCreator::newComic(const QString &, const QString &)
{
    ++m_numComicsProcessed;
    print(QStringLiteral("."));
}

// The empty printLine ends the row of dots, so the message starts on its own line. createLibrary
// reads the flag to decide against registering.
void ConsoleUILibraryCreator::manageCreatingError(const QString &error)
{
    m_creationFailed = true;
    printLine();
    printLine(QStringLiteral("Error creating library! ") + error);
}

void ConsoleUILibraryCreator::manageUpdatingError(const QString &error)
{
    m_updateFailed = true;
    printLine();
    printLine(QStringLiteral("Error updating library! ") + error);
}

// Tied to the end of the thread, not to success: "Done!" can follow an error message, and the
// outcome is told by the flags. Repairs do not connect this slot and print their own counts.
void ConsoleUILibraryCreator::done()
{
    printLine(QStringLiteral("Done!"));
    if (m_numComicsProcessed != 0)
        printLine(QStringLiteral("Number of comics processed = ") + QString::number(m_numComicsProcessed));
}
