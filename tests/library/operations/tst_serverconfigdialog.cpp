/*
 * Drives the dialog that switches the built-in web server on and off, sets its port and shows its
 * address as a link and a QR code. The tests use a real server: init() writes a free port to the
 * settings file, starts the server and points the global httpServer at it, and only then does a
 * test build its dialog. Results are read from three sides, the widgets, the server itself and the
 * settings file, because a change in the dialog has to reach all of them. Server and port are made
 * anew for each test, and cleanup() clears the global pointer before the server goes.
 */
#include "dialogtestsupport.h"
#include "httplistener.h"
#include "libraryprogram.h"
#include "networkaddresses.h"
#include "serverconfigdialog.h"
#include "testsupport.h"
#include "zimbrelhttpserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QLabel *qrLabel(ServerConfigDialog &dialog)
{
    // The label is recognised only by its exact place and size in the dialog, so a change to the
    // layout has to be repeated in this rectangle.
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->geometry() == QRect(64, 112, 200, 200))
            return label;
    }
    return nullptr;
}

QPushButton *button(ServerConfigDialog &dialog, const QString &text)
{
    // Matches the whole visible text, so a button that is renamed or shown in another language is
    // not found and gives null.
    const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
    for (QPushButton *candidate : buttons) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

QVariant storedValue(const QString &key)
{
    // Opens the file anew on each call instead of asking the dialog or the server. A missing key
    // gives an invalid QVariant, whose toBool() is false, so a stored false and an absent value
    // look alike to callers.
    QSettings settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat);
    return settings.value(key);
}

bool listens()
{
    // A stopped server counts as not listening whether it has dropped its listener or only closed
    // it.
    return httpServer->listener() && httpServer->listener()->isListening();
}

}

class TestServerConfigDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void serverOnShowsAddressAndLink();
    void qrCodeDecodesToAddressAndPort();
    void setPortFollowsTheEdit();
    void switchingOffAndOn();
    void busyPortFallsBack();
    void startsOffWhenStoredOff();

private:
    // Owns the server; the global httpServer only borrows the pointer.
    std::unique_ptr<ZimbrelHttpServer> m_server;
    // The port written to the settings before the server starts, and the one the tests expect to
    // find in use.
    int m_port = 0;
};

void TestServerConfigDialog::initTestCase()
{
    // Needed once, before any dialog exists; switchingOffAndOn() compares button fills, which
    // depend on the style in force.
    applyBuiltinTheme(QStringLiteral("builtin/light"));
}

void TestServerConfigDialog::init()
{
    // Earlier tests leave values behind, such as a SERVER_ON of false, that would change how the
    // next one starts.
    QFile::remove(ZimbrelHttpServer::settingsFilePath());
    m_port = TestSupport::freePort();
    QVERIFY(m_port > 0);
    {
        // The inner scope destroys the settings object, which writes the port to the file before
        // the server is created and can read it.
        QSettings settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("listener/port"), m_port);
    }
    m_server = std::make_unique<ZimbrelHttpServer>();
    httpServer = m_server.get();
    m_server->start();
    QVERIFY(listens());
    // If another program had taken the port in the meantime, the server could be running on a
    // different one. A failure in init() keeps the test itself from running on a wrong assumption.
    QCOMPARE(m_server->getPort(), QString::number(m_port));
}

void TestServerConfigDialog::cleanup()
{
    // Cleared first, so that nothing reaches a half-destroyed server through the global pointer.
    httpServer = nullptr;
    m_server.reset();
}

void TestServerConfigDialog::serverOnShowsAddressAndLink()
{
    ServerConfigDialog dialog;
    QCOMPARE(dialog.size(), QSize(770, 595));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Server connectivity"));
    auto *section = dialog.findChild<QLabel *>(QStringLiteral("sectionLabel"));
    QVERIFY(section);
    QCOMPARE(section->text(), QStringLiteral("WEB INTERFACE"));
    auto *enable = dialog.findChild<QCheckBox *>();
    QVERIFY(enable->isChecked());

    auto *addresses = dialog.findChild<QComboBox *>();
    auto *port = dialog.findChild<QLineEdit *>();
    auto *link = dialog.findChild<QLabel *>(QStringLiteral("webInterfaceUrl"));
    // The machine's own list is the yardstick, so the test works with any number of addresses; the
    // combo box must show the same ones in the same order.
    const QStringList machine = getGlobalIpAddresses();
    QStringList shown;
    for (int i = 0; i < addresses->count(); ++i)
        shown << addresses->itemText(i);
    QCOMPARE(shown, machine);
    QCOMPARE(port->text(), QString::number(m_port));
    if (machine.isEmpty()) {
        // No global address: the server runs, but there is nothing to show.
        QCOMPARE(link->text(), QString(QChar(0x2014)));
        QVERIFY(qrLabel(dialog)->pixmap().isNull());
        return;
    }
    // Built with QUrl rather than by joining strings, so a host that needs brackets, as an IPv6
    // address does, gets them. Port 50123 gives a link ending in ":50123/webui".
    QUrl expected;
    expected.setScheme(QStringLiteral("http"));
    expected.setHost(machine.first());
    expected.setPort(m_port);
    expected.setPath(QStringLiteral("/webui"));
    QCOMPARE(link->text(), expected.toString());
    QVERIFY(button(dialog, QStringLiteral("Copy link"))->isEnabled());
    QVERIFY(button(dialog, QStringLiteral("Open web UI"))->isEnabled());
    QTest::mouseClick(button(dialog, QStringLiteral("Copy link")), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), expected.toString());
}

void TestServerConfigDialog::qrCodeDecodesToAddressAndPort()
{
    if (!TestSupport::haveProgram(QStringLiteral("zbarimg")))
        QSKIP("zbarimg is not installed");
    const QStringList machine = getGlobalIpAddresses();
    if (machine.isEmpty())
        QSKIP("this machine has no global address to encode");
    ServerConfigDialog dialog;
    auto *addresses = dialog.findChild<QComboBox *>();
    QTemporaryDir dir;
    // Every address is chosen in turn and the code is read right after, without processing events,
    // so the dialog has to redraw it while the index changes.
    for (int i = 0; i < addresses->count(); ++i) {
        addresses->setCurrentIndex(i);
        const QPixmap code = qrLabel(dialog)->pixmap();
        QVERIFY(!code.isNull());
        // A light quiet zone around the code, as any printed or shown code has.
        QImage canvas(code.width() + 80, code.height() + 80, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the margin is only white after this. A code 200
        // pixels wide gets a canvas of 280 and starts at pixel 40 on both axes.
        canvas.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so drawing is finished before
        // the image is saved.
        QPainter(&canvas).drawPixmap(40, 40, code);
        const QString file = dir.filePath(QStringLiteral("qr%1.png").arg(i));
        QVERIFY(canvas.save(file));
        QByteArray decoded;
        QCOMPARE(TestSupport::run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file}, {},
                                  &decoded),
                 0);
        // The code holds only address and port, without scheme or path. The program ends its
        // output with a line feed, which trimmed() removes.
        QCOMPARE(QString::fromLocal8Bit(decoded).trimmed(), machine.at(i) + QLatin1Char(':') + QString::number(m_port));
    }
}

void TestServerConfigDialog::setPortFollowsTheEdit()
{
    ServerConfigDialog dialog;
    auto *port = dialog.findChild<QLineEdit *>();
    QPushButton *setPort = button(dialog, QStringLiteral("Set port"));
    QCOMPARE(setPort->objectName(), QStringLiteral("primaryButton"));
    QVERIFY(setPort->minimumWidth() >= 102);

    struct Case {
        QString text;
        bool enabled;
    };
    // A neighbouring port that stays within 16 bits: 50000 gives 50001, and 65535 gives 65534. It
    // needn't be free, since the test never applies it.
    const int other = m_port == 65535 ? 65534 : m_port + 1;
    // The valid port comes a second time at the end to show that the button recovers after refused
    // and empty text.
    const QList<Case> cases{{QString::number(m_port), false}, {QString::number(other), true}, {QStringLiteral("80"), false},
                            {QString(), false}, {QString::number(other), true}};
    for (const Case &c : cases) {
        // setText() sends textChanged but not textEdited, so a button that followed only typed
        // input would fail here.
        port->setText(c.text);
        QVERIFY2(setPort->isEnabled() == c.enabled, qPrintable(c.text));
    }

    // An unacceptable entry is put back to the port in use when Set port runs.
    port->setText(QStringLiteral("80"));
    // Called by name because the button is disabled for this text and a click would do nothing.
    // The name has to stay that of a slot or invokable method; otherwise nothing runs and the
    // field keeps "80".
    QMetaObject::invokeMethod(&dialog, "updatePort");
    QCOMPARE(port->text(), QString::number(m_port));
    QVERIFY(listens());

    // With the server off, a valid other port does not enable Set port.
    dialog.findChild<QCheckBox *>()->setChecked(false);
    port->setText(QString::number(other));
    QVERIFY(!setPort->isEnabled());
}

void TestServerConfigDialog::switchingOffAndOn()
{
    ServerConfigDialog dialog;
    auto *enable = dialog.findChild<QCheckBox *>();
    auto *link = dialog.findChild<QLabel *>(QStringLiteral("webInterfaceUrl"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The middle of a button, left of its text: its fill, not its letters or rim.
    const auto fill = [&dialog](const QString &text) {
        QPushButton *target = button(dialog, text);
        const QImage image = target->grab().toImage();
        // grab() gives device pixels, while the button's height is in logical ones. With a ratio
        // of 2 and a button 36 high, the point (4, 18) becomes (8, 36).
        return image.pixelColor(QPoint(4, target->height() / 2) * image.devicePixelRatio());
    };
    // Both pictures have to be taken while the server is still on, as the comparisons below need
    // the enabled look.
    const QColor enabledPrimary = fill(QStringLiteral("Open web UI"));
    const QImage enabledSecondary = button(dialog, QStringLiteral("Copy link"))->grab().toImage();

    // The checks that follow don't wait, so server, widgets and settings must all have changed by
    // the time this call returns.
    enable->setChecked(false);
    // Disabled buttons look disabled: the primary one loses its accent fill, and both match
    // each other, as the style's disabled rule says.
    QVERIFY2(fill(QStringLiteral("Open web UI")) != enabledPrimary, qPrintable(enabledPrimary.name()));
    QCOMPARE(fill(QStringLiteral("Open web UI")), fill(QStringLiteral("Copy link")));
    // The secondary button keeps its clear fill; its text turns to the secondary colour.
    QVERIFY(button(dialog, QStringLiteral("Copy link"))->grab().toImage() != enabledSecondary);
    QVERIFY(!listens());
    QVERIFY(qrLabel(dialog)->pixmap().isNull());
    QCOMPARE(link->text(), QString(QChar(0x2014)));
    QVERIFY(!button(dialog, QStringLiteral("Copy link"))->isEnabled());
    QVERIFY(!button(dialog, QStringLiteral("Open web UI"))->isEnabled());
    QVERIFY(!dialog.findChild<QComboBox *>()->isEnabled());
    QVERIFY(!dialog.findChild<QLineEdit *>()->isEnabled());
    QCOMPARE(storedValue(QStringLiteral("libraryConfig/SERVER_ON")).toBool(), false);

    // Switching on again must return to the same port, not pick a new one.
    enable->setChecked(true);
    QVERIFY(listens());
    QCOMPARE(m_server->getPort(), QString::number(m_port));
    QCOMPARE(storedValue(QStringLiteral("libraryConfig/SERVER_ON")).toBool(), true);
    // Without a global address there is neither a code nor a link to expect, even though the
    // server runs.
    if (!getGlobalIpAddresses().isEmpty()) {
        QVERIFY(!qrLabel(dialog)->pixmap().isNull());
        QVERIFY(link->text().endsWith(QStringLiteral(":%1/webui").arg(m_port)));
    }
}

void TestServerConfigDialog::busyPortFallsBack()
{
    ServerConfigDialog dialog;
    auto *port = dialog.findChild<QLineEdit *>();
    // Another program holds the port the user asks for.
    QTcpServer holder;
    // Port 0 lets the system choose a free port, which this socket then holds on all interfaces
    // until the test ends.
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    quint16 busy = holder.serverPort();
    // The dialog might refuse a port this low, and Set port would stay disabled. The socket is
    // closed first because a listening QTcpServer can't be told to listen again.
    if (busy < 1024) {
        holder.close();
        busy = quint16(TestSupport::freePort());
        QVERIFY(holder.listen(QHostAddress::Any, busy));
    }
    port->setText(QString::number(busy));
    // A busy port still counts as a valid entry; that it is taken only shows when the server tries
    // to use it.
    QVERIFY(button(dialog, QStringLiteral("Set port"))->isEnabled());
    QTest::mouseClick(button(dialog, QStringLiteral("Set port")), Qt::LeftButton);

    QVERIFY(listens());
    const QString used = m_server->getPort();
    QVERIFY(used != QString::number(busy));
    // Which port the server falls back to is left open; it must only differ from the busy one and
    // be a real port.
    QVERIFY(used.toInt() > 0);
    // The dialog shows, and the settings keep, the port actually used.
    QCOMPARE(port->text(), used);
    QCOMPARE(storedValue(QStringLiteral("listener/port")).toString(), used);
}

void TestServerConfigDialog::startsOffWhenStoredOff()
{
    // init() has started the server, so it is stopped and the stored switch set to off before the
    // dialog is built and reads its starting state.
    m_server->stop();
    {
        QSettings settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("libraryConfig/SERVER_ON"), false);
    }
    ServerConfigDialog dialog;
    QVERIFY(!dialog.findChild<QCheckBox *>()->isChecked());
    QVERIFY(qrLabel(dialog)->pixmap().isNull());
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("webInterfaceUrl"))->text(), QString(QChar(0x2014)));
    QVERIFY(!dialog.findChild<QComboBox *>()->isEnabled());
    QVERIFY(!button(dialog, QStringLiteral("Set port"))->isEnabled());
    // The code is checked again after showing, because showing the dialog must not draw one while
    // the server is off.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(qrLabel(dialog)->pixmap().isNull());
}

QTEST_MAIN(TestServerConfigDialog)
#include "tst_serverconfigdialog.moc"
