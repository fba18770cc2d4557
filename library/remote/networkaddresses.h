#ifndef NETWORKADDRESSES_H
#define NETWORKADDRESSES_H

#include <QList>
#include <QString>
#include <QStringList>

// The addresses a remote reader can use to reach this machine: its global
// IPv4 and IPv6 addresses as text, home-network ("192.168") ones first.
QStringList getGlobalIpAddresses();

// The display order: "192.168" addresses first, then natural order.
bool compareIpAddresses(const QString &a, const QString &b);

// The same order applied to a given list, for callers that have addresses of
// their own.
QStringList sortedIpAddresses(QStringList addresses);

#endif
