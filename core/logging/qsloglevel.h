#ifndef QSLOGLEVEL_H
#define QSLOGLEVEL_H

namespace QsLogging {

// A message of level L is written when the logger's level is L or lower.
enum Level {
    TraceLevel = 0,
    DebugLevel = 1,
    InfoLevel = 2,
    WarnLevel = 3,
    ErrorLevel = 4,
    FatalLevel = 5,
    OffLevel = 6,
};

} // namespace QsLogging

#endif
