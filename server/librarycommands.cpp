/*
 * Handles the two commands that take both a library name and a path. Each one lets prepareCommand
 * describe the command to the parser and return the positional arguments, then passes name and
 * path to a ConsoleUILibraryCreator and maps its bool to Success or Failure.
 */
#include "servercommands.h"

#include "consoleuilibrarycreator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

using namespace ServerCommands;

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("main", text);
}
const QStringList nameArgument = { QStringLiteral("name"), tr("Library name"), QStringLiteral("\"name\"") };
}

int ServerCommands::createLibraryCommand(QCoreApplication &app, QCommandLineParser &parser, QSettings *settings)
{
    // The 3 covers the command word, the name and the path. The word itself is entry 0, so the
    // name is read at 1 and the path at 2.
    const QStringList args = prepareCommand(
        app, parser, QStringLiteral("create-library"),
        tr("Creates a library named \"name\" in the specified destination <path>"),
        { nameArgument,
          { QStringLiteral("path"), tr("Path to the folder where the library will be created"), QStringLiteral("<path>") } },
        3);
    ConsoleUILibraryCreator creator(settings);
    return creator.createLibrary(args.at(1), args.at(2)) ? Success : Failure;
}

int ServerCommands::addLibraryCommand(QCoreApplication &app, QCommandLineParser &parser, QSettings *settings)
{
    const QStringList args = prepareCommand(
        app, parser, QStringLiteral("add-library"),
        tr("Adds an exiting library named \"name\" at the specified origin <path>"),
        { nameArgument,
          { QStringLiteral("path"), tr("Path to the folder where the library is"), QStringLiteral("<path>") } },
        3);
    ConsoleUILibraryCreator creator(settings);
    return creator.addExistingLibrary(args.at(1), args.at(2)) ? Success : Failure;
}
