// The tray icon with a real tray host (trayer) on this test's own X server: the icon shows while
// closing to the tray is on, a close then hides the window to the tray after a one-time notice,
// and the icon's restore brings it back.
#include "librarywindow.h"

#include "builtintheme.h"
#include "libraryfixtures.h"
#include "testsupport.h"
#include "trayiconcontroller.h"
#include "whatsnewdialog.h"
#include "zimbrelversion.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The path depends on the organization and application names that main sets, so it is worked out
// on each call and not kept in a static that would be filled before those names exist.
QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini");
}

// The temporary QSettings writes its change back when it is destroyed at the end of the statement,
// so a window built or reloaded on the next line finds the new value in the file. The key
// CLOSE_TO_TRAY, for example, is stored as libraryConfig/CLOSE_TO_TRAY.
void setWindowSetting(const QString &key, const QVariant &value)
{
    QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("libraryConfig/") + key, value);
}

// A key that was never written gives an invalid QVariant, whose toBool() is false.
QVariant windowSetting(const QString &key)
{
    return QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("libraryConfig/") + key);
}

}

// The tray host runs across all tests here, while each test writes its settings first and then
// builds its own window.
class TestTrayIconController : public QObject
{
    Q_OBJECT

private:
    QProcess m_trayHost;
    // A member, so that the registered sample library stays on disk until the test object goes
    // away.
    QTemporaryDir m_libraries;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase also skips the test functions, since none of them can work
        // without a tray.
        if (!TestSupport::haveProgram(QStringLiteral("trayer")))
            QSKIP("no tray host (trayer) on this machine");
        QSettings(whatsNewSettingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("LAST_VERSION_INSTALLED"), Zimbrel::version());
        LibraryFixtures::Library library;
        QVERIFY(LibraryFixtures::createSample(m_libraries.filePath(QStringLiteral("Comics")), library));
        LibraryFixtures::registerLibrary(QStringLiteral("Comics"), library.path);
        m_trayHost.start(QStringLiteral("trayer"), { QStringLiteral("--edge"), QStringLiteral("top") });
        QVERIFY(m_trayHost.waitForStarted());
        // The wait also ends when the host dies, so a crash at startup does not cost the full 30
        // seconds. The check after it tells the two outcomes apart and shows what the host
        // printed.
        QTRY_VERIFY_WITH_TIMEOUT(Zimbrel::TrayIconController::trayAvailable() || m_trayHost.state() != QProcess::Running,
                                 30000);
        QVERIFY2(Zimbrel::TrayIconController::trayAvailable(), qPrintable(m_trayHost.readAllStandardError()));
    }

    void cleanupTestCase()
    {
        if (m_trayHost.state() != QProcess::NotRunning) {
            m_trayHost.terminate();
            m_trayHost.waitForFinished();
        }
    }

    void iconFollowsTheSetting()
    {
        setWindowSetting(QStringLiteral("CLOSE_TO_TRAY"), false);
        LibraryWindow window;
        QVERIFY(!window.trayIconController->isIconVisible());
        setWindowSetting(QStringLiteral("CLOSE_TO_TRAY"), true);
        // The file was changed behind the window's back, so the running window has to be told to
        // read it again.
        window.reloadOptions();
        QVERIFY(window.trayIconController->isIconVisible());
        setWindowSetting(QStringLiteral("CLOSE_TO_TRAY"), false);
        window.reloadOptions();
        QVERIFY(!window.trayIconController->isIconVisible());
    }

    void closingHidesToTheTrayAfterOneNotice()
    {
        setWindowSetting(QStringLiteral("CLOSE_TO_TRAY"), true);
        // Cleared so that the first close owes the notice, whatever was stored before.
        setWindowSetting(QStringLiteral("CLOSE_TO_TRAY_NOTIFIED"), false);
        LibraryWindow window;
        QStringList notices;
        // Records the title and returns at once, so notices can be counted without anyone
        // dismissing them.
        window.setNoticeAsker([&notices](QWidget *, const QString &title, const QString &) { notices << title; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // close() returns false because the window refuses the close event and hides instead.
        QVERIFY(!window.close());
        QVERIFY(!window.isVisible());
        QCOMPARE(notices, QStringList { QStringLiteral("Systray") });
        QVERIFY(windowSetting(QStringLiteral("CLOSE_TO_TRAY_NOTIFIED")).toBool());

        window.trayIconController->showWindow();
        QVERIFY(window.isVisible());
        QVERIFY(!window.close());
        QVERIFY(!window.isVisible());
        QCOMPARE(notices.size(), 1);

        // Restoring a minimised window clears the minimised state.
        window.trayIconController->showWindow();
        window.showMinimized();
        window.trayIconController->showWindow();
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    }

    // Both settings are stored before the window is built, and the test never calls show() itself.
    void startsInTheTrayWhenBothAreOn()
    {
        setWindowSetting(QStringLiteral("CLOSE_TO_TRAY"), true);
        setWindowSetting(QStringLiteral("START_TO_TRAY"), true);
        LibraryWindow window;
        QVERIFY(window.shouldStartInTray());
        QVERIFY(!window.isVisible());
        QVERIFY(window.showWhatsNewPending);
        // The settings file outlives this function, so the setting is turned off again for
        // whatever runs next.
        setWindowSetting(QStringLiteral("START_TO_TRAY"), false);
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    // The theme is applied before the test object runs and so before any window is built.
    useBuiltinTheme(QStringLiteral("builtin_light"));
    TestTrayIconController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trayiconcontroller.moc"
