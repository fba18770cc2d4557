#ifndef ZIMBRELVERSION_H
#define ZIMBRELVERSION_H

#include <QString>

namespace Zimbrel {
// The suite's version, shared by the three programs.
QString version();
}

#endif
