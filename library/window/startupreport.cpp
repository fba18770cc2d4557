/*
 * Writes one block of log lines between two rulers, from facts gathered on the spot: version
 * strings, files beside the program and one stored setting. It keeps no state, and the libraries'
 * part is left to logLibrariesStatus().
 */
#include "startupreport.h"

#include "librarystatusreport.h"
#include "qslog.h"
#include "zimbrelversion.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

void writeStartupReport()
{
    // Qt knows this folder only once the application object exists, so the report has to run after
    // that.
    const QString programFolder = QCoreApplication::applicationDirPath();
    QLOG_INFO() << "---------- System & configuration ----------";
    QLOG_INFO() << "Zimbrel version:" << qPrintable(Zimbrel::version());
    QLOG_INFO() << "Qt version:" << qVersion();
    QLOG_INFO() << "OS:" << qPrintable(QSysInfo::prettyProductName()) << "Version: "
                << qPrintable(QSysInfo::productVersion());
    // Each qPrintable() points into a temporary that lives until the end of its statement, so the
    // pointers are used here and not stored.
    QLOG_INFO() << "Kernel:" << qPrintable(QSysInfo::kernelType()) << qPrintable(QSysInfo::kernelVersion())
                << "Architecture:" << qPrintable(QSysInfo::currentCpuArchitecture()) << "ABI:"
                << qPrintable(QSysInfo::buildAbi());

    // The archive library is looked for where the programs load it from on this platform.
    if (QFileInfo::exists(programFolder + QStringLiteral("/utils/7z.so"))
        || QFileInfo::exists(programFolder + QStringLiteral("/utils/7z.dll")))
        QLOG_INFO() << "7z : found";
    else
        QLOG_ERROR() << "7z : not found";

    if (QFileInfo::exists(programFolder + QStringLiteral("/utils/qrencode.exe"))
        || QFileInfo::exists(QStringLiteral("./util/qrencode")))
        QLOG_INFO() << "qrencode : found";
    else
        QLOG_INFO() << "qrencode : not found";

    const QSettings settings(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                 + QStringLiteral("/ZimbrelLibrary.ini"),
                             QSettings::IniFormat);
    // The default is true: with no settings file, or no such key in it, the report says the server
    // is enabled.
    QLOG_INFO() << (settings.value(QStringLiteral("libraryConfig/SERVER_ON"), true).toBool() ? "server : enabled"
                                                                                           : "server : disabled");
    logLibrariesStatus();
    QLOG_INFO() << "--------------------------------------------";
}
