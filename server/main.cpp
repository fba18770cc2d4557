/*
 * Sets up the server process and runs the one command named by the first positional argument,
 * returning its result as the exit code. Process-wide settings come first, then the application
 * object and its names, then the translator and only after it the parser, because descriptions are
 * translated at the moment they are added. A first parse merely finds the command word and the
 * version and system-info options; the chosen branch then continues with the same parser, and the
 * settings object is passed on to the commands that need it.
 */
#include "consoleuilibrarycreator.h"
#include "servercommands.h"

#include "qslog.h"
#include "largeblocks.h"
#include "terminationsignals.h"
#include "zimbrellibraries.h"
#include "zimbrelutils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTextStream>
#include <QTranslator>

#ifndef ZIMBREL_BUILD_NUMBER
// Has to be a string literal, since it is joined to its neighbours at compile time to form the
// application version.
#define ZIMBREL_BUILD_NUMBER "0"
#endif

using namespace ServerCommands;

namespace {

const QString startCommand = QStringLiteral("start");

struct CommandWord {
    QString name;
    QString description;
};

// Needs the application object to exist, because applicationDirPath depends on it. Each path is
// filled into its own string before the two are joined, so a "%1" inside the settings path is not
// replaced by the second arg call.
QString applicationDescription()
{
    return QCoreApplication::translate(
                   "QCoreApplication",
                   "\nZimbrelLibraryServer is the headless (no gui) version of ZimbrelLibrary.\n\nThis appplication "
                   "supports persistent settings, to set them up edit this file %1\nTo learn about the available "
                   "settings please check the documentation at ")
            .arg(settingsFilePath())
        + QStringLiteral("file://%1/README.md").arg(QCoreApplication::applicationDirPath());
}

}

int main(int argc, char **argv)
{
    // Before any thread starts: a reader that leaves in the middle of a reply must not end the server.
    Zimbrel::ignoreBrokenPipes();
    Zimbrel::returnLargeBlocksWhenFreed(4 * 1024 * 1024);
    // Installed before the application object is built, so that messages Qt emits during its
    // construction reach the log too.
    qInstallMessageHandler(QsLogging::qtMessageToLog);

    QCoreApplication app(argc, argv);
    applyImageAllocationLimit();
    // Both names are set before the folder helpers below are called, as Qt's standard locations
    // can contain them.
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));

    // mkpath creates missing parents as well and succeeds when the folder is already there, so
    // this can run at each start.
    QDir().mkpath(userImagePluginFolderPath());
    // Puts the shared plugin folder at the front of the paths that Qt searches for its plugins.
    QCoreApplication::addLibraryPath(QDir(sharedDataFolderPath() + QStringLiteral("/plugins")).absolutePath());

    QCoreApplication::setApplicationVersion(QStringLiteral(ZIMBREL_VERSION "." ZIMBREL_BUILD_NUMBER));

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    // Lives until main ends, because installTranslator keeps only a pointer. A failed load is
    // ignored and leaves the source texts in use. For the locale es_ES the name is
    // zimbrellibrary_es_ES, and QTranslator also tries shorter forms such as zimbrellibrary_es.
    QTranslator translator;
    (void)translator.load(QCoreApplication::applicationDirPath() + QStringLiteral("/languages/zimbrellibrary_")
                          + QLocale::system().name());
    QCoreApplication::installTranslator(&translator);

    QCommandLineParser parser;
    parser.setApplicationDescription(applicationDescription());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QCoreApplication::translate("main",
                                    "The command to execute. [start, create-library, update-library, repair-library, "
                                    "backup-library, list-backups, restore-library, repair-library-db, add-library, "
                                    "remove-library, list-libraries, set-port, rescan-xml-info]"),
        QString());
    parser.addOption({ QStringLiteral("loglevel"),
                       QCoreApplication::translate("main", "Set log level. Valid values: trace, info, debug, warn, error."),
                       QStringLiteral("loglevel"), QStringLiteral("info") });
    // Has no default, unlike loglevel, so its value is empty when the option is not given.
    parser.addOption({ QStringLiteral("port"),
                       QCoreApplication::translate("main", "Set server port (temporary). Valid values: 1-65535"),
                       QStringLiteral("port") });
    parser.addOption({ QStringLiteral("system-info"),
                       QCoreApplication::translate("main",
                                                   "Prints detailed information about the system environment, "
                                                   "including OS version, hardware specifications, and available "
                                                   "resources.") });
    // An option that shares its name with a command: "--update-library" is found through isSet,
    // while the bare word arrives as a positional argument, so the two do not collide.
    parser.addOption({ QStringLiteral("update-library"),
                       QCoreApplication::translate("main", "Run a full library update after restoring a backup.") });
    parser.addOption({ QStringLiteral("allow-invalid-current"),
                       QCoreApplication::translate("main", "Allow restore when the current library database is invalid.") });
    parser.addOption({ QStringLiteral("remove-stale-lock"),
                       QCoreApplication::translate("main",
                                                   "Remove a stale maintenance lock after validating that it is stale.") });

    // Errors are reported later by the command's own process() call.
    (void)parser.parse(QCoreApplication::arguments());
    // For the arguments create-library Manga /srv/manga this holds three entries and the command
    // is the first. The branches below count the command word too, which is why their own
    // arguments start at index 1.
    const QStringList positional = parser.positionalArguments();
    const QString command = positional.isEmpty() ? QString() : positional.first();

    // Answered before any process() call, which would print Qt's own version text and exit. This
    // also works when the same command line contains an unknown option, since the result of parse
    // is not looked at.
    if (parser.isSet(QStringLiteral("version"))) {
        printLine(out, QStringLiteral("ZimbrelLibraryServer " ZIMBREL_VERSION));
        return Success;
    }
    if (parser.isSet(QStringLiteral("system-info"))) {
        const QStringList lines = systemInformation().split(QLatin1Char('\n'));
        for (const QString &line : lines)
            printLine(out, line);
        return Success;
    }

    // Left at the top level: the library workers and the update coordinator read their keys
    // in full ("libraryConfig/..."), and inside the group they would find none of them.
    QSettings settings(settingsFilePath(), QSettings::IniFormat);

    // Uses the same "main" context as the texts above, so the descriptions are looked up in one
    // place.
    const auto tr = [](const char *text) { return QCoreApplication::translate("main", text); };

    if (command == startCommand)
        return start(app, parser, positional, &settings, out);
    if (command == QLatin1String("create-library"))
        return createLibraryCommand(app, parser, &settings);
    if (command == QLatin1String("update-library")) {
        // The 2 stands for the command word plus one argument, so the path is at index 1.
        const QStringList args = prepareCommand(app, parser, command, tr("Updates an existing library at <path>"),
                                                { { QStringLiteral("path"), tr("Path to the library to be updated"),
                                                    QStringLiteral("<path>") } },
                                                2);
        ConsoleUILibraryCreator creator(&settings);
        return creator.updateLibrary(args.at(1)) ? Success : Failure;
    }
    if (command == QLatin1String("repair-library")) {
        const QStringList args = prepareCommand(
            app, parser, command,
            tr("Repairs missing covers and incomplete comic information in an existing library at <path>"),
            { { QStringLiteral("path"), tr("Path to the library to repair"), QStringLiteral("<path>") } }, 2);
        ConsoleUILibraryCreator creator(&settings);
        // Passed on unchanged, because repairLibrary already returns an exit code where the other
        // jobs return a bool.
        return creator.repairLibrary(args.at(1));
    }
    if (command == QLatin1String("backup-library"))
        return backupLibraryCommand(app, parser, out);
    if (command == QLatin1String("list-backups"))
        return listBackupsCommand(app, parser, out);
    if (command == QLatin1String("restore-library"))
        return restoreLibraryCommand(app, parser, &settings, out);
    if (command == QLatin1String("repair-library-db"))
        return repairLibraryDbCommand(app, parser, out);
    if (command == QLatin1String("add-library"))
        return addLibraryCommand(app, parser, &settings);
    if (command == QLatin1String("remove-library")) {
        const QStringList args = prepareCommand(
            app, parser, command, tr("Removes a library named \"name\" from the list of libraries"),
            { { QStringLiteral("name"), tr("Library name"), QStringLiteral("\"name\"") } }, 2);
        ConsoleUILibraryCreator creator(&settings);
        return creator.removeLibrary(args.at(1)) ? Success : Failure;
    }
    if (command == QLatin1String("list-libraries")) {
        // The returned list is dropped because this command takes no arguments; the call is made
        // for its handling of the parser.
        prepareCommand(app, parser, command, tr("List all available libraries"), {}, -1);
        ZimbrelLibraries libraries;
        for (const QString &name : libraries.getNames())
            printLine(out, name + QStringLiteral(" : ") + libraries.getPath(name));
        return Success;
    }
    if (command == QLatin1String("set-port"))
        return setPortCommand(app, parser, out);
    if (command == QLatin1String("rescan-xml-info")) {
        const QStringList args = prepareCommand(
            app, parser, command,
            tr("Rescans all the files from an existing library at <path> and imports any missing tags from legacy "
               "ComicInfo.xml."),
            { { QStringLiteral("path"), tr("Path to the library to scan"), QStringLiteral("<path>") } }, 2);
        ConsoleUILibraryCreator creator(&settings);
        return creator.rescanXMLInfoLibrary(args.at(1)) ? Success : Failure;
    }

    // Reached when no command was given or the word matches none of the above, such as
    // "creat-library". process() itself ends the program for --help or an unknown option;
    // otherwise showHelp prints the general help and exits with Failure. It does not return, so no
    // return statement follows.
    parser.process(app);
    parser.showHelp(Failure);
}
