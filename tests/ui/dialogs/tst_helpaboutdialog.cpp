/*
 * Checks the help/about dialog by loading small HTML pages written to a temporary folder, then the
 * pages built into the resources, and reading back what its text browsers show. A page goes in
 * through loadAboutInformation or loadHelp, has its version placeholders and two colour literals
 * replaced, and is compared as plain text or as HTML. The current theme, the default locale and
 * the what's-new settings file are state outside the dialog, so a test that depends on one of them
 * sets it first.
 */
#include "dialogtestsupport.h"
#include "helpaboutdialog.h"
#include "whatsnewdialog.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>

namespace {

// Returns an empty path if the file can't be opened. Opening for writing truncates, so a name used
// again replaces the earlier page, and the file is closed on return, which puts the text on disk
// before the caller loads it.
QString writePage(const QTemporaryDir &dir, const QString &name, const QString &html)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(html.toUtf8());
    return path;
}

}

// Qt Test runs the private slots in the order they are declared and calls a function once per row
// of the _data function with the same name. A fresh test object is not made in between, so m_dir
// and the global theme carry over.
class TestHelpAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void tabsAndCorner();
    void aboutPageShowsVersionAndBuild_data();
    void aboutPageShowsVersionAndBuild();
    void pagesFollowTheTheme();
    void unreadablePageKeepsWhatWasShown();
    void changelogAlwaysShowsWhatsNew();
    void heightFromTheScreen();
    void shippedPages_data();
    void shippedPages();

private:
    QTemporaryDir m_dir;
};

void TestHelpAboutDialog::initTestCase()
{
    // A failed check in initTestCase stops the remaining test functions from running, so they can
    // count on a usable folder.
    QVERIFY(m_dir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    // This is the starting theme only. pagesFollowTheTheme leaves the dark one current, so a later
    // test that cares about colours has to apply its own.
    applyBuiltinTheme(QStringLiteral("builtin/light"));
}

void TestHelpAboutDialog::tabsAndCorner()
{
    HelpAboutDialog dialog;
    QCOMPARE(dialog.tabWidget->count(), 3);
    const QStringList titles{dialog.tabWidget->tabText(0), dialog.tabWidget->tabText(1), dialog.tabWidget->tabText(2)};
    QCOMPARE(titles, (QStringList{QStringLiteral("About"), QStringLiteral("Help"), QStringLiteral("System info")}));
    // Comparing the widget pointers ties the tab order to the browsers, which the titles alone
    // would not do.
    QCOMPARE(dialog.tabWidget->widget(0), dialog.aboutBrowser);
    QCOMPARE(dialog.tabWidget->widget(1), dialog.helpBrowser);
    QCOMPARE(dialog.tabWidget->widget(2), dialog.systemInfoBrowser);
    QVERIFY(dialog.aboutBrowser->openExternalLinks());
    QVERIFY(dialog.helpBrowser->openExternalLinks());
    QVERIFY(!dialog.systemInfoBrowser->openExternalLinks());
    QCOMPARE(dialog.tabWidget->cornerWidget(Qt::TopRightCorner), dialog.changelogButton);
    QCOMPARE(dialog.changelogButton->text(), QStringLiteral("Changelog"));
    QCOMPARE(dialog.layout()->contentsMargins(), QMargins(1, 3, 1, 1));

    const QString info = dialog.systemInfoBrowser->toPlainText();
    QVERIFY(info.startsWith(QLatin1String("SYSTEM INFORMATION\n")));
    // This matches a prefix, so a ratio printed as 1.5 passes too, while 2 fails. The test needs a
    // screen whose ratio starts with 1.
    QVERIFY(info.contains(QLatin1String("\nGRAPHIC INFORMATION\nScreen pixel ratio: 1")));
}

void TestHelpAboutDialog::aboutPageShowsVersionAndBuild_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("shown");
    // %1 takes the version and %2 the build number, so "version %1.%2" reads "version
    // 10.3.0.260901368".
    QTest::addRow("version and build") << QStringLiteral("<p>version %1.%2</p>") << QStringLiteral("version 10.3.0.260901368");
    QTest::addRow("placeholders in any order") << QStringLiteral("<p>%2 then %1</p>") << QStringLiteral("260901368 then 10.3.0");
    // The page has no %2, so chained QString::arg calls would put the build number into %3, the
    // lowest marker left. A plain text replacement of %1 would turn %10 into "10.3.00". Both
    // markers have to survive.
    QTest::addRow("other percent signs kept") << QStringLiteral("<p>100% free, %3 and %10 stay; v%1</p>")
                                              << QStringLiteral("100% free, %3 and %10 stay; v10.3.0");
}

void TestHelpAboutDialog::aboutPageShowsVersionAndBuild()
{
    QFETCH(QString, page);
    QFETCH(QString, shown);
    HelpAboutDialog dialog;
    // arg() doesn't scan the text it inserts, so the %1 and %2 inside page reach the dialog
    // untouched.
    dialog.loadAboutInformation(writePage(m_dir, QStringLiteral("about.html"), QStringLiteral("<html><body>%1</body></html>").arg(page)));
    QCOMPARE(dialog.aboutBrowser->toPlainText(), shown);
}

void TestHelpAboutDialog::pagesFollowTheTheme()
{
    const Theme light = applyBuiltinTheme(QStringLiteral("builtin/light"));
    HelpAboutDialog dialog;
    const QString style = QStringLiteral("<style>h1 { color: %1; } a { color: %2; }</style>");
    // The outer template has the markers %1 and %3. arg() with two strings fills markers in
    // ascending order, so the style goes to %1 and the 40 paragraphs go to %3. The colour literals
    // differ in letter case between this page and the help page, so the replacement has to ignore
    // case.
    dialog.loadAboutInformation(writePage(m_dir, QStringLiteral("a.html"),
        QStringLiteral("<html><head>%1</head><body><h1>About</h1><a href=\"x\">link</a>%3</body></html>")
            .arg(style.arg(QStringLiteral("#302F2D"), QStringLiteral("#c19441")), QString(40, QLatin1Char('\n')).replace(QLatin1String("\n"), QLatin1String("<p>line</p>")))));
    dialog.loadHelp(writePage(m_dir, QStringLiteral("h.html"),
        QStringLiteral("<html><head>%1</head><body><h1>Help</h1><a href=\"y\">more</a></body></html>")
            .arg(style.arg(QStringLiteral("#302f2d"), QStringLiteral("#C19441")))));

    const Theme dark = applyBuiltinTheme(QStringLiteral("builtin/dark"));
    // Both pages are loaded once and then shown in light and in dark. Recolouring has to start
    // from the page as it was loaded, because the literals are gone from the text once they have
    // been replaced.
    for (const Theme &theme : {light, dark}) {
        // Puts the cursor away from the start, so that finding it at 0 below shows that the theme
        // change set the page again.
        dialog.aboutBrowser->moveCursor(QTextCursor::End);
        ThemeManager::instance()->setCurrentTheme(theme);
        const QString heading = theme.helpAboutDialog.headingColor.name();
        const QString link = theme.helpAboutDialog.linkColor.name();
        for (QTextBrowser *browser : {dialog.aboutBrowser, dialog.helpBrowser}) {
            const QString html = browser->toHtml();
            QVERIFY2(html.contains(heading, Qt::CaseInsensitive), qPrintable(theme.meta.id + QLatin1Char(' ') + heading));
            QVERIFY(html.contains(link, Qt::CaseInsensitive));
            // name() gives lower-case #rrggbb. The literal may remain in the page only if the
            // theme's own colour happens to be the same one.
            QVERIFY(!html.contains(QLatin1String("#302f2d"), Qt::CaseInsensitive) || heading == QLatin1String("#302f2d"));
            QVERIFY(!html.contains(QLatin1String("#c19441"), Qt::CaseInsensitive) || link == QLatin1String("#c19441"));
            QCOMPARE(browser->textCursor().position(), 0);
        }
        QVERIFY(dialog.changelogButton->styleSheet().contains(QStringLiteral("color:%1;").arg(link)));
        QVERIFY(dialog.changelogButton->styleSheet().contains(QLatin1String("QPushButton:hover { text-decoration:underline; }")));
    }
}

// A missing file leaves the browser as it was, whether that is blank or an earlier page. An
// existing file of zero bytes is readable and gives a blank page.
void TestHelpAboutDialog::unreadablePageKeepsWhatWasShown()
{
    HelpAboutDialog dialog;
    dialog.loadHelp(m_dir.filePath(QStringLiteral("missing.html")));
    QVERIFY(dialog.helpBrowser->toPlainText().isEmpty());
    dialog.loadHelp(writePage(m_dir, QStringLiteral("help.html"), QStringLiteral("<p>Quick start</p>")));
    dialog.loadHelp(m_dir.filePath(QStringLiteral("missing.html")));
    QCOMPARE(dialog.helpBrowser->toPlainText(), QStringLiteral("Quick start"));
    dialog.loadAboutInformation(writePage(m_dir, QStringLiteral("empty.html"), QString()));
    QVERIFY(dialog.aboutBrowser->toPlainText().isEmpty());
}

void TestHelpAboutDialog::changelogAlwaysShowsWhatsNew()
{
    // The temporary QSettings writes its value to disk when it is destroyed at the end of this
    // statement, before the dialog is made. The stored version equals the one the about page
    // shows, so the click has to open the window even though the version is not new.
    QSettings(whatsNewSettingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("LAST_VERSION_INSTALLED"), QStringLiteral("10.3.0"));
    HelpAboutDialog dialog;
    QTest::mouseClick(dialog.changelogButton, Qt::LeftButton);
    // This line runs while the window is still open, so the click must not block until it closes.
    // The window also has to be a child of the dialog to be found here.
    QList<Zimbrel::WhatsNewDialog *> shown = dialog.findChildren<Zimbrel::WhatsNewDialog *>();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first()->isVisible());
    shown.first()->close();
    // A new QSettings reads the file again. Showing and closing the window must leave the recorded
    // version alone.
    QCOMPARE(QSettings(whatsNewSettingsFilePath(), QSettings::IniFormat).value(QStringLiteral("LAST_VERSION_INSTALLED")).toString(),
             QStringLiteral("10.3.0"));
}

void TestHelpAboutDialog::heightFromTheScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The height is 83% of the screen height with the fraction cut off: 1080 gives 896.4, hence
    // 896. With no screen it is 498.
    const int expected = screens.isEmpty() ? 498 : int(screens.first()->size().height() * 0.83);
    HelpAboutDialog orphan;
    QCOMPARE(orphan.size(), QSize(500, expected));
    QWidget window;
    HelpAboutDialog child(&window);
    // With a parent, the height comes from the parent window's screen, which need not be the first
    // one in the list.
    const int parentHeight = window.screen() != nullptr ? int(window.screen()->size().height() * 0.83) : expected;
    QCOMPARE(child.size(), QSize(500, parentHeight));
}

void TestHelpAboutDialog::shippedPages_data()
{
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QString>("helpTitle");
    const QString english = QStringLiteral("version 10.3.0.260901368");
    const QString spanish = QStringLiteral("versión 10.3.0.260901368");
    QTest::addRow("library manager") << QStringLiteral(":/files/helpZimbrelLibrary.html") << QStringLiteral("en_US")
                                     << english << QStringLiteral("Getting started");
    QTest::addRow("viewer") << QStringLiteral(":/files/helpZimbrel.html") << QStringLiteral("en_US") << english
                            << QStringLiteral("Getting started");
    // The Spanish pages are served under the same paths in a Spanish (Spain) locale.
    QTest::addRow("library manager, Spanish") << QStringLiteral(":/files/helpZimbrelLibrary.html")
                                              << QStringLiteral("es_ES") << spanish << QStringLiteral("Primeros pasos");
    QTest::addRow("viewer, Spanish") << QStringLiteral(":/files/helpZimbrel.html") << QStringLiteral("es_ES") << spanish
                                     << QStringLiteral("Primeros pasos");
}

void TestHelpAboutDialog::shippedPages()
{
    QFETCH(QString, help);
    QFETCH(QString, locale);
    QFETCH(QString, versionText);
    QFETCH(QString, helpTitle);
    // A default-constructed QLocale is a copy of the current default, so it has to be taken before
    // setDefault. The guard restores it even when a failing check returns early, which keeps
    // Spanish out of the tests that follow.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const auto restoreLocale = qScopeGuard([&before] { QLocale::setDefault(before); });
    const Theme dark = applyBuiltinTheme(QStringLiteral("builtin/dark"));
    HelpAboutDialog dialog;
    dialog.loadAboutInformation(QStringLiteral(":/files/about.html"));
    dialog.loadHelp(help);
    QVERIFY2(dialog.aboutBrowser->toPlainText().contains(versionText), qPrintable(dialog.aboutBrowser->toPlainText()));
    QVERIFY(dialog.helpBrowser->toPlainText().contains(helpTitle));
    // The shipped pages use the two literals the dialog recolours.
    for (const QString &path : {QStringLiteral(":/files/about.html"), help}) {
        // Opened under the row's locale, so the Spanish rows check the Spanish files. The search
        // is case-sensitive and expects the literals in exactly this spelling.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray page = file.readAll();
        QVERIFY(page.contains("#302f2d"));
        QVERIFY(page.contains("#C19441"));
    }
    QVERIFY(dialog.aboutBrowser->toHtml().contains(dark.helpAboutDialog.headingColor.name(), Qt::CaseInsensitive));
}

// QTEST_MAIN also creates the application object that widgets need. The class is declared in a
// .cpp file, so the moc output is included after it.
QTEST_MAIN(TestHelpAboutDialog)
#include "tst_helpaboutdialog.moc"
