#ifndef ARCHIVELOGGING_H
#define ARCHIVELOGGING_H

// The documents code logs through the shared logger; until it is part of the
// tree the same macros fall back to Qt's message handler.
#if __has_include("qslog.h")
#include "qslog.h"
#else
#include <QDebug>
#define QLOG_TRACE() qDebug()
#define QLOG_DEBUG() qDebug()
#define QLOG_INFO() qInfo()
#define QLOG_WARN() qWarning()
#define QLOG_ERROR() qWarning()
#define QLOG_FATAL() qCritical()
#endif

#endif
