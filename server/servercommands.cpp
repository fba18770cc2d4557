/*
 * Holds the helpers the command handlers share: the settings path, flushed line output and the
 * parsing of one command's arguments.
 */
#include "servercommands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTextStream>

QString ServerCommands::settingsFilePath()
{
    // The folder depends on the application and organisation names, so they must be set before the
    // call.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QLatin1Char('/')
        + QCoreApplication::applicationName() + QStringLiteral(".ini");
}

void ServerCommands::printLine(QTextStream &out, const QString &line)
{
    out << line << Qt::endl;
}

QStringList ServerCommands::prepareCommand(QCoreApplication &app, QCommandLineParser &parser, const QString &command,
                                           const QString &description, const QList<QStringList> &arguments, int count)
{
    // Drops arguments registered earlier, so that the help shows this command alone.
    parser.clearPositionalArguments();
    parser.addPositionalArgument(command, description, QString());
    for (const QStringList &argument : arguments)
        parser.addPositionalArgument(argument.value(0), argument.value(1), argument.value(2));
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    // The count includes the command word: 3 for a command with two arguments.
    if (count >= 0 && positional.size() != count)
        parser.showHelp(Failure);
    return positional;
}
