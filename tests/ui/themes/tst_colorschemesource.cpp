#include "colorschemesource.h"
#include "thememanager.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(ColorScheme)

class TestColorSchemeSource : public QObject
{
    Q_OBJECT

private slots:
    void explicitSchemeOverridesThePlatform();
    void settingAppliesAndRestoresPalettes();
    void platformPaletteChangesAreNoticed();
};

void TestColorSchemeSource::explicitSchemeOverridesThePlatform()
{
    ColorSchemeSource *source = ColorSchemeSource::instance();
    source->setAppliesPalette(false);
    QSignalSpy changes(source, &ColorSchemeSource::colorSchemeChanged);
    QCOMPARE(source->colorScheme(), ColorScheme::Unknown);

    source->setPlatformColorScheme(ColorScheme::Light);
    QCOMPARE(changes.count(), 1);
    source->setColorScheme(ColorScheme::Dark);
    QCOMPARE(source->colorScheme(), ColorScheme::Dark);
    QCOMPARE(changes.count(), 2);
    // A platform change under an explicit scheme changes nothing visible.
    source->setPlatformColorScheme(ColorScheme::Dark);
    source->setPlatformColorScheme(ColorScheme::Light);
    QCOMPARE(changes.count(), 2);
    source->setColorScheme(ColorScheme::Unknown);
    QCOMPARE(source->colorScheme(), ColorScheme::Light);
    QCOMPARE(changes.count(), 3);
    QCOMPARE(changes.last().first().value<ColorScheme>(), ColorScheme::Light);
    source->setColorScheme(ColorScheme::Unknown);
    QCOMPARE(changes.count(), 3);
    source->setPlatformColorScheme(ColorScheme::Unknown);
    source->setAppliesPalette(true);
}

void TestColorSchemeSource::settingAppliesAndRestoresPalettes()
{
    ColorSchemeSource *source = ColorSchemeSource::instance();
    QPalette original;
    original.setColor(QPalette::Window, QColor(0xfe, 0xfd, 0xfc));
    QApplication::setPalette(original);
    QCoreApplication::processEvents();
    QSignalSpy changes(source, &ColorSchemeSource::colorSchemeChanged);

    source->setColorScheme(ColorScheme::Dark);
    QVERIFY(ThemeManager::paletteIsDark(QApplication::palette()));
    source->setColorScheme(ColorScheme::Light);
    QVERIFY(!ThemeManager::paletteIsDark(QApplication::palette()));
    source->setColorScheme(ColorScheme::Unknown);
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xfe, 0xfd, 0xfc));
    QCoreApplication::processEvents();
    // Only the three scheme changes: the palettes this class set raise no notices.
    QCOMPARE(changes.count(), 3);
}

void TestColorSchemeSource::platformPaletteChangesAreNoticed()
{
    ColorSchemeSource *source = ColorSchemeSource::instance();
    QSignalSpy changes(source, &ColorSchemeSource::colorSchemeChanged);
    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    QVERIFY(changes.count() >= 1);
    QCOMPARE(changes.last().first().value<ColorScheme>(), ColorScheme::Unknown);

    // With a scheme set, the palette is ours and outside changes are not passed on.
    source->setColorScheme(ColorScheme::Light);
    changes.clear();
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 0);
    source->setColorScheme(ColorScheme::Unknown);
}

QTEST_MAIN(TestColorSchemeSource)
#include "tst_colorschemesource.moc"
