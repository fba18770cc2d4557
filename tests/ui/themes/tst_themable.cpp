#include "appearanceconfiguration.h"
#include "colorschemesource.h"
#include "themable.h"
#include "themeprobe.h"
#include "thememanager.h"
#include "themestore.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// The life of one themed object, from before the manager is set up to after it is gone.
// One process per run: the manager is process-wide.
class TestThemable : public QObject
{
    Q_OBJECT

private slots:
    void lifecycle();
};

void TestThemable::lifecycle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ColorSchemeSource::instance()->setAppliesPalette(false);

    ThemeProbe early;
    QCOMPARE(early.styledIds, QStringList{QString()});
    // The default record carries its fixed style sheets and nothing else.
    QCOMPARE(early.toolButtonQSS, QStringLiteral("QToolButton { border: none; }"));
    QVERIFY(early.styleSheet().isEmpty());

    ThemeStore store(QStringLiteral(":/themes"), dir.filePath(QStringLiteral("user")), QStringLiteral("ZimbrelLibrary"));
    AppearanceConfiguration configuration(dir.filePath(QStringLiteral("settings.ini")));
    configuration.setThemeMode(ThemeMode::Light);
    ThemeManager::instance()->initialize(&configuration, &store);
    QCOMPARE(early.styledIds, (QStringList{QString(), QStringLiteral("builtin/light")}));
    QCOMPARE(early.styleSheet(), QStringLiteral("QToolButton {border:none;}"));

    auto *gone = new ThemeProbe;
    QPointer<ThemeProbe> watcher = gone;
    QCOMPARE(gone->styledIds, QStringList{QStringLiteral("builtin/light")});
    delete gone;
    QVERIFY(watcher.isNull());

    configuration.setLightThemeId(QStringLiteral("builtin/light3"));
    QCOMPARE(early.styledIds.last(), QStringLiteral("builtin/light3"));
    configuration.setLightThemeId(QStringLiteral("builtin/light3"));
    QCOMPARE(early.styledIds.size(), 3);

    ThemeManager::instance()->initialize(nullptr, nullptr);
}

QTEST_MAIN(TestThemable)
#include "tst_themable.moc"
