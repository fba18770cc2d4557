/*
 * Checks that the version text parses into exactly three numbers equal to 10.3.0, so a new version
 * has to change this test too.
 */
#include "zimbrelversion.h"

#include <QTest>
#include <QVersionNumber>

class tst_ZimbrelVersion : public QObject
{
    Q_OBJECT
private slots:
    void versionIsDotted()
    {
        const QVersionNumber version = QVersionNumber::fromString(Zimbrel::version());
        QCOMPARE(version.segmentCount(), 3);
        QCOMPARE(version, QVersionNumber(10, 3, 0));
    }
};

QTEST_GUILESS_MAIN(tst_ZimbrelVersion)
#include "tst_zimbrelversion.moc"
