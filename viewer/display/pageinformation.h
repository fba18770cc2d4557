#ifndef PAGEINFORMATION_H
#define PAGEINFORMATION_H

#include <QString>
#include <QTime>

// The text of the page information label: the page counter, followed by the
// local time as " - HH:mm" when the clock is shown.
inline QString pageInformationText(const QString &pages, bool showTime, const QTime &now)
{
    return showTime ? pages + QStringLiteral(" - ") + now.toString(QStringLiteral("HH:mm")) : pages;
}

#endif
