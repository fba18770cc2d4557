/*
 * Tests a version checker that fetches a text file, compares it with the program's version 10.3.0
 * and signals a newer one, together with the settings that decide when it runs. startIfDue
 * compares the stored date and interval with the given day, stores that day and returns a checker,
 * or returns null when none is due. The user's answer to the question box goes through
 * applyAnswer, which changes the interval or opens the download page. Each test that needs
 * settings uses its own ini file in a temporary folder, so no stored value passes from one test to
 * another.
 */
#include "httpversionchecker.h"

#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Serves one fixed body to every GET on loopback and keeps each request's head.
class VersionFileStub : public QObject
{
public:
    explicit VersionFileStub(const QByteArray &body, int status = 200)
    {
        m_server.listen(QHostAddress::LocalHost);
        // Body and status are captured by value because the constructor's parameters are gone by
        // the time a client connects.
        connect(&m_server, &QTcpServer::newConnection, this, [this, body, status] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, body, status] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    // take() also removes the buffer, so a head is stored once and later bytes
                    // start from empty.
                    heads << m_pending.take(socket);
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/plain\r\n"
                                  + "Content-Length: " + QByteArray::number(body.size())
                                  + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/version.txt").arg(m_server.serverPort()); }
    QList<QByteArray> heads;

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
} // namespace

// The new-version check against a loopback version file.
class TestHttpVersionChecker : public QObject
{
    Q_OBJECT

private slots:
    void publishedVersions_data();
    void publishedVersions();
    void interval_data();
    void interval();
    void dueCheckFetchesTheSettingsAddress();
    void question();
    void answers();

private:
    // The folder and the ini files in it are removed together with the test object.
    QTemporaryDir m_dir;
    int m_files = 0;
    // The counter rises before use, giving Zimbrel1.ini first. A new name for each call means that
    // each data row starts without stored keys.
    QString newSettingsFile() { return m_dir.filePath(QStringLiteral("Zimbrel%1.ini").arg(++m_files)); }
};

void TestHttpVersionChecker::publishedVersions_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("newer");
    QTest::addRow("patch newer, line break") << QByteArray("10.3.1\n") << 200 << true;
    QTest::addRow("minor newer, blanks") << QByteArray("  10.4.0 \r\n") << 200 << true;
    QTest::addRow("major newer") << QByteArray("11.0.0") << 200 << true;
    // As text "10.10.0" sorts before "10.3.0", because 1 comes before 3. As numbers 10 is greater
    // than 3, so it is newer.
    QTest::addRow("numeric, not text order") << QByteArray("10.10.0") << 200 << true;
    QTest::addRow("same") << QByteArray("10.3.0") << 200 << false;
    // The first segment decides, 9 against 10, however large the later ones are.
    QTest::addRow("older") << QByteArray("9.99.99") << 200 << false;
    // Three segments are required. Read as 10.4.0 this would count as newer, so the row shows that
    // no missing segment is filled in.
    QTest::addRow("two segments") << QByteArray("10.4") << 200 << false;
    QTest::addRow("four segments") << QByteArray("10.4.0.1") << 200 << false;
    QTest::addRow("suffix") << QByteArray("10.4.0-rc1") << 200 << false;
    QTest::addRow("letters") << QByteArray("latest") << 200 << false;
    QTest::addRow("empty") << QByteArray("") << 200 << false;
    QTest::addRow("error page") << QByteArray("<html>11.0.0</html>") << 404 << false;
}

void TestHttpVersionChecker::publishedVersions()
{
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(bool, newer);
    VersionFileStub stub(content, status);
    HttpVersionChecker checker(stub.url());
    QSignalSpy detected(&checker, &HttpVersionChecker::newVersionDetected);
    // dataReady is expected in every row, so it marks the end of the fetch even where
    // newVersionDetected must stay silent.
    QSignalSpy replies(&checker, &HttpWorker::dataReady);
    checker.get();
    QTRY_COMPARE(replies.count(), 1);
    // Lets a queued newVersionDetected arrive, so that a count of 0 is not merely read too early.
    QCoreApplication::processEvents();
    QCOMPARE(detected.count(), newer ? 1 : 0);
    QCOMPARE(stub.heads.size(), 1);
    QVERIFY2(stub.heads.first().contains("User-Agent: Zimbrel - Quillore/10.3.0\r\n"), stub.heads.first().constData());
    checker.wait();
}

void TestHttpVersionChecker::interval_data()
{
    QTest::addColumn<int>("lastCheckDaysAgo"); // -1: never checked
    QTest::addColumn<int>("interval");         // 0: key missing
    QTest::addColumn<bool>("due");
    QTest::addRow("first start") << -1 << 0 << true;
    QTest::addRow("today, default interval") << 0 << 0 << false;
    // A missing interval counts as one day: 0 days since the last check is too few, 1 is enough.
    QTest::addRow("yesterday, default interval") << 1 << 0 << true;
    QTest::addRow("13 days of 14") << 13 << 14 << false;
    // The limit is inclusive: 13 of 14 days is not due, 14 of 14 is.
    QTest::addRow("14 days of 14") << 14 << 14 << true;
    // Puts the last check three days after today, so the elapsed time is -3 and below the interval
    // of 1. The value -1 could not be used, as it stands for never checked.
    QTest::addRow("clock went back") << -3 << 1 << false;
}

void TestHttpVersionChecker::interval()
{
    QFETCH(int, lastCheckDaysAgo);
    QFETCH(int, interval);
    QFETCH(bool, due);
    // A fixed day, passed to both functions, keeps the rows independent of the system clock.
    const QDate today(2026, 12, 26);
    QSettings settings(newSettingsFile(), QSettings::IniFormat);
    if (lastCheckDaysAgo != -1)
        settings.setValue("LAST_VERSION_CHECK", today.addDays(-lastCheckDaysAgo));
    if (interval > 0)
        settings.setValue("NUM_DAYS_BETWEEN_VERSION_CHECKS", interval);
    // Asked before startIfDue, which stores today and would make a later check not due.
    QCOMPARE(HttpVersionChecker::checkIsDue(settings, today), due);
    // An unreachable address: only whether a checker starts and what is stored matter here.
    settings.setValue("VERSION_CHECK_URL", QStringLiteral("http://127.0.0.1:1/version.txt"));
    const QVariant before = settings.value("LAST_VERSION_CHECK");
    std::unique_ptr<HttpVersionChecker> checker = HttpVersionChecker::startIfDue(&settings, today);
    QCOMPARE(checker != nullptr, due);
    // The date is stored although the address cannot be reached, so a failed fetch is not repeated
    // before the interval has passed.
    QCOMPARE(settings.value("LAST_VERSION_CHECK"), due ? QVariant(today) : before);
    if (checker) {
        // Waiting this way keeps the event loop running, which the delayed fetch needs to get
        // started.
        QTRY_VERIFY(checker->isFinished());
        checker->wait();
    }
}

void TestHttpVersionChecker::dueCheckFetchesTheSettingsAddress()
{
    VersionFileStub stub("10.9.0\n");
    QSettings settings(newSettingsFile(), QSettings::IniFormat);
    settings.setValue("VERSION_CHECK_URL", stub.url());
    std::unique_ptr<HttpVersionChecker> checker = HttpVersionChecker::startIfDue(&settings, QDate::currentDate());
    QVERIFY(checker);
    // Attaching the spy after the start loses nothing, since the fetch has not begun yet.
    QSignalSpy detected(checker.get(), &HttpVersionChecker::newVersionDetected);
    QVERIFY(stub.heads.isEmpty()); // the fetch waits for the window to be built
    QTRY_COMPARE(detected.count(), 1);
    // 21 is the length of the expected text, which leaves out the HTTP version.
    QCOMPARE(stub.heads.first().left(21), QByteArray("GET /version.txt HTTP"));
    checker->wait();
}

void TestHttpVersionChecker::question()
{
    // The box is built but not run, so the test can read it without blocking. It has no parent,
    // and the returned pointer owns it.
    const std::unique_ptr<QMessageBox> box = HttpVersionChecker::newVersionQuestion();
    QCOMPARE(box->text(), QStringLiteral("There is a new version available"));
    QCOMPARE(box->informativeText(), QStringLiteral("Do you want to download the new version?"));
    QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore);
    // defaultButton() returns a QPushButton pointer and button() a QAbstractButton pointer;
    // QCOMPARE needs both to have one type.
    QCOMPARE(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::Yes));
    // The Ignore button carries the reminder, and its 14 days match the interval applyAnswer
    // stores for it.
    QCOMPARE(box->button(QMessageBox::Ignore)->text(), QStringLiteral("Remind me in 14 days"));
    QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("Not now"));
    QVERIFY(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(box->isModal());
    QVERIFY(box->parent() == nullptr);
}

void TestHttpVersionChecker::answers()
{
    QSettings settings(newSettingsFile(), QSettings::IniFormat);
    QList<QUrl> opened;
    // Takes the place of opening a browser and keeps the addresses for comparison.
    const auto open = [&opened](const QUrl &url) { opened << url; };
    HttpVersionChecker::applyAnswer(&settings, QMessageBox::Ignore, open);
    QCOMPARE(settings.value("NUM_DAYS_BETWEEN_VERSION_CHECKS").toInt(), 14);
    HttpVersionChecker::applyAnswer(&settings, QMessageBox::No, open);
    QCOMPARE(settings.value("NUM_DAYS_BETWEEN_VERSION_CHECKS").toInt(), 1);
    // Sets the interval back to 14, so that it would show if Escape stored 1 as No does.
    HttpVersionChecker::applyAnswer(&settings, QMessageBox::Ignore, open);
    HttpVersionChecker::applyAnswer(&settings, QMessageBox::Escape, open);
    QCOMPARE(settings.value("NUM_DAYS_BETWEEN_VERSION_CHECKS").toInt(), 14);
    QVERIFY(opened.isEmpty());
    settings.setValue("DOWNLOAD_PAGE_URL", QStringLiteral("http://127.0.0.1:9/download"));
    // Yes opens the address from the settings and leaves the interval at 14.
    HttpVersionChecker::applyAnswer(&settings, QMessageBox::Yes, open);
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/download"))});
    QCOMPARE(settings.value("NUM_DAYS_BETWEEN_VERSION_CHECKS").toInt(), 14);
}

QTEST_MAIN(TestHttpVersionChecker)
#include "tst_httpversionchecker.moc"
