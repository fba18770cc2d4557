/*
 * Collects the global addresses of all network interfaces, which leaves out loopback and
 * link-local ones, and sorts them for display.
 */
#include "networkaddresses.h"

#include "naturalorder.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>

bool compareIpAddresses(const QString &a, const QString &b)
{
    const bool aHome = a.startsWith(QLatin1String("192.168"));
    const bool bHome = b.startsWith(QLatin1String("192.168"));
    if (aHome == bHome)
        return naturalCollator.compare(a, b) < 0;
    return aHome;
}

QStringList sortedIpAddresses(QStringList addresses)
{
    std::sort(addresses.begin(), addresses.end(), compareIpAddresses);
    return addresses;
}

QStringList getGlobalIpAddresses()
{
    QStringList addresses;
    const QList<QHostAddress> all = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : all) {
        if (address.isGlobal())
            addresses << address.toString();
    }
    return sortedIpAddresses(addresses);
}
