/*
 * These tests check how ColorSchemeSource combines an explicit scheme with the one the platform
 * reports, and how it swaps the application palette to match. They share one instance and one
 * application palette, so each test sets the explicit scheme back to Unknown before it ends. Spies
 * count the change signals, and events are processed before counting so that late palette notices
 * are included. The last test renders a real check box and compares pixel colours.
 */
#include "colorschemesource.h"
#include "thememanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>

// The spies store signal arguments as QVariant; this declaration allows value<ColorScheme>() to
// read them back.
Q_DECLARE_METATYPE(ColorScheme)

class TestColorSchemeSource : public QObject
{
    Q_OBJECT

private slots:
    void explicitSchemeOverridesThePlatform();
    void settingAppliesAndRestoresPalettes();
    void platformPaletteChangesAreNoticed();
    void checkBoxesStandOutOnTheDarkPalette();
};

void TestColorSchemeSource::explicitSchemeOverridesThePlatform()
{
    ColorSchemeSource *source = ColorSchemeSource::instance();
    // Switched off here and on again in the last line, because the later tests depend on palettes
    // being applied.
    source->setAppliesPalette(false);
    QSignalSpy changes(source, &ColorSchemeSource::colorSchemeChanged);
    QCOMPARE(source->colorScheme(), ColorScheme::Unknown);

    source->setPlatformColorScheme(ColorScheme::Light);
    // The count follows the visible scheme: platform Light gives 1, explicit Dark gives 2, and two
    // platform changes beneath it leave it at 2. Dropping the explicit scheme uncovers Light and
    // gives 3.
    QCOMPARE(changes.count(), 1);
    source->setColorScheme(ColorScheme::Dark);
    QCOMPARE(source->colorScheme(), ColorScheme::Dark);
    QCOMPARE(changes.count(), 2);
    // A platform change under an explicit scheme changes nothing visible.
    source->setPlatformColorScheme(ColorScheme::Dark);
    source->setPlatformColorScheme(ColorScheme::Light);
    QCOMPARE(changes.count(), 2);
    // Unknown means "no explicit scheme", so the platform value set last, Light, becomes visible.
    // Repeating the call changes nothing and sends nothing.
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
    // A distinctive near-white makes the restored palette recognisable; checking merely for a
    // light window would also accept the light palette applied in between.
    original.setColor(QPalette::Window, QColor(0xfe, 0xfd, 0xfc));
    QApplication::setPalette(original);
    // Delivers pending palette events before the spy exists, so they are not counted below.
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
    // The number of notices for one palette change is left open; at least one must arrive. It
    // carries Unknown, because the palette changed while no scheme is known.
    QVERIFY(changes.count() >= 1);
    QCOMPARE(changes.last().first().value<ColorScheme>(), ColorScheme::Unknown);

    // With a scheme set, the palette is ours and outside changes are not passed on.
    source->setColorScheme(ColorScheme::Light);
    // Setting the scheme sends a signal of its own, which must not count as an outside change.
    changes.clear();
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 0);
    source->setColorScheme(ColorScheme::Unknown);
}

QTEST_MAIN(TestColorSchemeSource)
#include "tst_colorschemesource.moc"

void TestColorSchemeSource::checkBoxesStandOutOnTheDarkPalette()
{
    ColorSchemeSource *source = ColorSchemeSource::instance();
    // Renders an unshown window and returns the colour at the centre of the check box indicator
    // and a window colour. The window is built anew on each call, so it picks up the palette in
    // force at that moment.
    const auto indicatorAndWindow = []() -> QPair<QColor, QColor> {
        QWidget window;
        window.setAutoFillBackground(true);
        auto *box = new QCheckBox(QStringLiteral("Close to tray"));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(10, 10, 10, 10);
        // The layout hands the box to the window as its child, so it is deleted with the window.
        layout->addWidget(box);
        window.resize(200, 60);
        window.ensurePolished();
        const QImage image = window.grab().toImage();
        QStyleOptionButton option;
        option.initFrom(box);
        // The style gives the indicator in the box's own coordinates; the shift turns them into
        // window coordinates. The geometry is read after the grab, which lays out the window.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                                    .translated(box->geometry().topLeft());
        // Positions are logical but the image holds device pixels: at a ratio of 2, point (2, 2)
        // is read at (4, 4). That point lies inside the 10 pixel margin, so it shows background
        // only.
        const qreal ratio = image.devicePixelRatio();
        return { image.pixelColor(indicator.center() * ratio), image.pixelColor(QPoint(2, 2) * ratio) };
    };
    // Compares brightness, not hue: grey levels 50 and 74 are 24 apart and just pass the check
    // below.
    const auto apart = [](const QColor &a, const QColor &b) { return std::abs(qGray(a.rgb()) - qGray(b.rgb())); };

    source->setColorScheme(ColorScheme::Dark);
    const auto dark = indicatorAndWindow();
    QVERIFY2(apart(dark.first, dark.second) >= 24,
             qPrintable(QStringLiteral("box %1 on window %2").arg(dark.first.name(), dark.second.name())));
    // Line edits and lists keep the dark base.
    QCOMPARE(QApplication::palette().color(QPalette::Base), QApplication::palette("QLineEdit").color(QPalette::Base));
    QVERIFY(qGray(QApplication::palette().color(QPalette::Base).rgb()) < qGray(dark.second.rgb()));

    // The light palette leaves nothing of the dark one on check boxes.
    source->setColorScheme(ColorScheme::Light);
    // Palettes set for one widget class outlive a change of the general palette unless they are
    // replaced, so the check box entry is compared separately.
    QCOMPARE(QApplication::palette("QCheckBox").color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    source->setColorScheme(ColorScheme::Unknown);
}
