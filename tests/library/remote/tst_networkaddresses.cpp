/*
 * Checks the order in which IP addresses are shown, first on fixed lists and then on this
 * machine's own. The fixed rows give sortedIpAddresses an input and the exact order expected. The
 * machine's list cannot be known beforehand, so it is sorted once more and must come back
 * unchanged, and each entry is tested for its kind.
 */
#include "networkaddresses.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTest>

class tst_NetworkAddresses : public QObject
{
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void machineAddresses();
};

void tst_NetworkAddresses::order_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("home network first, numbers by value")
            << QStringList { "10.0.0.5", "192.168.1.20", "192.168.1.3" }
            << QStringList { "192.168.1.3", "192.168.1.20", "10.0.0.5" };
    // Only 192.168 addresses are moved to the front; 172.16 and 10 take their places by value.
    QTest::addRow("others in natural order") << QStringList { "172.16.0.10", "10.0.0.9", "172.16.0.9" }
                                             << QStringList { "10.0.0.9", "172.16.0.9", "172.16.0.10" };
    QTest::addRow("IPv6 among the others") << QStringList { "2001:db8::1", "192.168.0.2", "10.1.1.1" }
                                           << QStringList { "192.168.0.2", "10.1.1.1", "2001:db8::1" };
    QTest::addRow("empty") << QStringList() << QStringList();
}

void tst_NetworkAddresses::order()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    QCOMPARE(sortedIpAddresses(input), expected);
}

// Whatever this machine has: only global addresses, in display order.
void tst_NetworkAddresses::machineAddresses()
{
    const QStringList addresses = getGlobalIpAddresses();
    QCOMPARE(sortedIpAddresses(addresses), addresses);
    // A machine without a network gives an empty list, which passes.
    for (const QString &text : addresses) {
        const QHostAddress address(text);
        // The address is null when the text does not parse.
        QVERIFY2(!address.isNull(), qPrintable(text));
        QVERIFY2(!address.isLoopback() && !address.isLinkLocal() && !address.isMulticast(), qPrintable(text));
    }
    QVERIFY(!addresses.contains("127.0.0.1"));
    QVERIFY(!addresses.contains("::1"));
}

QTEST_GUILESS_MAIN(tst_NetworkAddresses)
#include "tst_networkaddresses.moc"
