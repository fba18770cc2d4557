/*
 * Hands out ZIMBREL_VERSION, a macro that must be a string literal.
 */
#include "zimbrelversion.h"

QString Zimbrel::version()
{
    return QStringLiteral(ZIMBREL_VERSION);
}
