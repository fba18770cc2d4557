/*
 * Checks that three shared dialogs take their colours from the viewer's own themes: the What's New
 * window, the help window and the appearance tab with its theme editor. The path under test runs
 * from a built-in theme through the process-wide theme manager to label text, style sheets and
 * HTML in the widgets. That manager is shared by the tests, so the dialog tests first apply the
 * theme they need, and the last test detaches its local store and configuration at the end.
 */
#include "appearanceconfiguration.h"
#include "appearancetabwidget.h"
#include "colorschemesource.h"
#include "dialogtestsupport.h"
#include "helpaboutdialog.h"
#include "themeeditordialog.h"
#include "whatsnewdialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

// The shared dialogs built against the viewer's own theme record and theme files.
class TestViewerDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void whatsNewFollowsTheViewerTheme();
    void helpPagesOfTheViewer();
    void appearanceTabAppliesViewerThemes();
};

// Runs once before the tests, so the organisation name is in place before a settings path is asked
// for.
void TestViewerDialogs::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    ColorSchemeSource::instance()->setAppliesPalette(false);
}

void TestViewerDialogs::whatsNewFollowsTheViewerTheme()
{
    const Theme light = applyBuiltinTheme(QStringLiteral("builtin/light"));
    QCOMPARE(light.meta.targetApp, QStringLiteral("Zimbrel"));
    QWidget window;
    showWhatsNewIfNewVersion(&window);
    Zimbrel::WhatsNewDialog *dialog = window.findChild<Zimbrel::WhatsNewDialog *>();
    QVERIFY(dialog != nullptr);
    // Showing the dialog also stores the running version, which stops it from appearing at the
    // next start.
    QCOMPARE(QSettings(whatsNewSettingsFilePath(), QSettings::IniFormat).value(QStringLiteral("LAST_VERSION_INSTALLED")).toString(),
             QStringLiteral("10.3.0"));
    const Theme dark = applyBuiltinTheme(QStringLiteral("builtin/dark"));
    // Dark was applied last, so taking light first makes both passes a real theme change under a
    // dialog that is already open.
    for (const Theme &theme : {light, dark}) {
        ThemeManager::instance()->setCurrentTheme(theme);
        QVERIFY(dialog->contentLabel->text().contains(
            QStringLiteral("color: %1; background-color: %2;")
                .arg(theme.whatsNewDialog.contentTextColor.name(), theme.whatsNewDialog.backgroundColor.name())));
        QVERIFY(dialog->titleLabel->styleSheet().endsWith(theme.whatsNewDialog.headerTextColor.name() + QLatin1Char(';')));
        QVERIFY(!dialog->closeButton->icon().isNull());
    }
    dialog->close();
}

void TestViewerDialogs::helpPagesOfTheViewer()
{
    const Theme dark = applyBuiltinTheme(QStringLiteral("builtin/dark"));
    HelpAboutDialog dialog;
    dialog.loadAboutInformation(QStringLiteral(":/files/about.html"));
    dialog.loadHelp(QStringLiteral(":/files/helpZimbrel.html"));
    QVERIFY(dialog.aboutBrowser->toPlainText().contains(QLatin1String("version 10.3.0.260901368")));
    QVERIFY(dialog.helpBrowser->toPlainText().contains(QLatin1String("Getting started with Zimbrel")));
    QVERIFY(dialog.helpBrowser->toHtml().contains(dark.helpAboutDialog.headingColor.name(), Qt::CaseInsensitive));
    QVERIFY(dialog.changelogButton->styleSheet().contains(dark.helpAboutDialog.linkColor.name()));
}

void TestViewerDialogs::appearanceTabAppliesViewerThemes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ThemeStore store(QStringLiteral(":/themes"), dir.filePath(QStringLiteral("user")), QStringLiteral("Zimbrel"));
    AppearanceConfiguration configuration(dir.filePath(QStringLiteral("Zimbrel.ini")));
    ThemeManager::instance()->initialize(&configuration, &store);
    ScriptedAskers script;
    // The first lambda hands the tab the current theme as JSON, the second parses edited JSON and
    // makes it current. Edits can therefore be checked on the manager instead of on the tab.
    AppearanceTabWidget tab(&configuration, &store, []() { return ThemeManager::instance()->currentTheme().sourceJson; },
                            [](const QJsonObject &json) { ThemeManager::instance()->setCurrentTheme(themeFromJson(json)); });
    tab.setAskers(script.askers());
    QTest::mouseClick(tab.modeButtons->button(2), Qt::LeftButton);
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, QStringLiteral("builtin/dark"));
    // The entry is looked up by theme id in the item data, so the test doesn't depend on display
    // names or their order.
    tab.darkRow.combo->setCurrentIndex(tab.darkRow.combo->findData(QStringLiteral("builtin/dark2")));
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, QStringLiteral("builtin/dark2"));
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.targetApp, QStringLiteral("Zimbrel"));

    QTest::mouseClick(tab.editorButton, Qt::LeftButton);
    ThemeEditorDialog *editor = tab.editor();
    QVERIFY(editor != nullptr);
    // The viewer's own sections are edited and previewed.
    QCOMPARE(editor->idLabel->text(), QStringLiteral("builtin/dark2"));
    script.colorAnswer = QColor(0x65, 0x43, 0x21);
    editor->setAskers(script.askers());
    // The signal is emitted directly, which avoids working out where the row is on screen. The
    // scripted answer #654321 stands in for a colour picker.
    emit editor->tree->itemDoubleClicked(
        editor->itemForPath({QStringLiteral("helpAboutDialog"), QStringLiteral("linkColor")}), 1);
    QCOMPARE(ThemeManager::instance()->currentTheme().helpAboutDialog.linkColor, QColor(0x65, 0x43, 0x21));
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.targetApp, QStringLiteral("Zimbrel"));
    editor->close();
    // The configuration and store are locals, so the manager has to drop its pointers before they
    // are destroyed.
    ThemeManager::instance()->initialize(nullptr, nullptr);
}

QTEST_MAIN(TestViewerDialogs)
#include "tst_viewerdialogs.moc"
