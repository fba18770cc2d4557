#ifndef QUENTRA_HTTPLOG_H
#define QUENTRA_HTTPLOG_H

// The kit logs through the program's logger; until that is linked in, Qt's
// own message functions stand in so the kit builds on its own.
#if __has_include("qslog.h")
#include "qslog.h"
#else
#include <QDebug>
#define QLOG_TRACE() qDebug()
#define QLOG_DEBUG() qDebug()
#define QLOG_INFO() qInfo()
#define QLOG_WARN() qWarning()
#define QLOG_ERROR() qCritical()
#define QLOG_FATAL() qCritical()
#endif

#endif
