/*
 * Decides which colour scheme is in force and gives the application a matching palette. An
 * explicit scheme wins over the platform's, and Unknown hands control back. Setting an explicit
 * scheme swaps the palette first and signals afterwards, so listeners already find the new
 * colours. The source also filters the application's events to pass on platform theme changes,
 * with a flag that keeps out the notices its own palette changes cause.
 */
#include "colorschemesource.h"

#include "thememanager.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

ColorSchemeSource *ColorSchemeSource::instance()
{
    static ColorSchemeSource source;
    // The source may be first used before the application object exists.
    if (!source.m_watching && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(&source);
        source.m_watching = true;
    }
    return &source;
}

ColorSchemeSource::ColorSchemeSource(QObject *parent)
    : QObject(parent)
{
}

ColorScheme ColorSchemeSource::colorScheme() const
{
    return m_explicit != ColorScheme::Unknown ? m_explicit : m_platform;
}

void ColorSchemeSource::setColorScheme(ColorScheme scheme)
{
    const ColorScheme before = colorScheme();
    // Palette and signal are decided apart. With the platform at Dark and nothing explicit,
    // setting Dark installs the dark palette but emits nothing, as the effective scheme was Dark
    // already.
    const bool paletteChanges = scheme != m_explicit;
    m_explicit = scheme;
    if (paletteChanges)
        applyPalette(scheme);
    if (colorScheme() != before)
        emit colorSchemeChanged(colorScheme());
}

void ColorSchemeSource::setPlatformColorScheme(ColorScheme scheme)
{
    const ColorScheme before = colorScheme();
    // Remembered even under an explicit scheme, where it causes no signal; it takes effect once
    // the explicit one returns to Unknown.
    m_platform = scheme;
    if (colorScheme() != before)
        emit colorSchemeChanged(colorScheme());
}

bool ColorSchemeSource::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees events for other objects too, hence the test of the
    // receiver. The signal may repeat an unchanged scheme, since only the platform's colours may
    // differ.
    if (watched == QCoreApplication::instance() && !m_applyingPalette
        && (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange)) {
        // With a scheme set explicitly, the palette is ours; platform changes do not show.
        if (m_explicit == ColorScheme::Unknown)
            emit colorSchemeChanged(colorScheme());
    }
    return QObject::eventFilter(watched, event);
}

void ColorSchemeSource::applyPalette(ColorScheme scheme)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!m_appliesPalette || app == nullptr || m_applyingPalette)
        return;
    m_applyingPalette = true;
    if (scheme == ColorScheme::Unknown) {
        // Goes back to the palette found before the first explicit scheme and forgets it, so that
        // the next explicit scheme saves a fresh one.
        if (m_paletteBefore) {
            setApplicationPalette(*m_paletteBefore);
            m_paletteBefore.reset();
        }
    } else {
        // Saved once only: going from Dark to Light must not record our dark palette as the one to
        // restore.
        if (!m_paletteBefore)
            m_paletteBefore = QApplication::palette();
        if (scheme == ColorScheme::Dark) {
            setApplicationPalette(darkPalette());
        } else {
            // The created style belongs to the caller and is needed just for its palette; without
            // Fusion a default palette is used.
            const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
            setApplicationPalette(fusion ? fusion->standardPalette() : QPalette());
        }
    }
    // Palette change notices are sent at once; the ones we caused end here.
    QCoreApplication::sendPostedEvents(app, QEvent::ApplicationPaletteChange);
    // Cleared only after the flush. When returning to Unknown, m_explicit is already Unknown, so
    // this flag alone stops our own notice from passing as a platform change.
    m_applyingPalette = false;
}

void ColorSchemeSource::setApplicationPalette(const QPalette &palette)
{
    // The general palette goes first, because setting it overrides palettes set for single
    // classes, such as the two below.
    QApplication::setPalette(palette);
    // Fusion fills check and radio indicators with the base colour and rims them with a shade of
    // the window colour: on a dark window both are nearly black and the box all but vanishes.
    // Those indicators get a base of their own, well apart from the window colour.
    QPalette indicators = palette;
    // For the dark palette's window value of 53, a factor of 160 percent gives about 85, against a
    // normal base of 42. A light palette is passed on unchanged.
    if (ThemeManager::paletteIsDark(palette))
        indicators.setColor(QPalette::Base, palette.color(QPalette::Window).lighter(160));
    QApplication::setPalette(indicators, "QCheckBox");
    QApplication::setPalette(indicators, "QRadioButton");
}

QPalette ColorSchemeSource::darkPalette()
{
    QPalette palette;
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2a, 0x2a, 0x2a);
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor disabledText(0x80, 0x80, 0x80);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(0x5a, 0xa0, 0xe6));
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xc0));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // The bevel shades follow from the window colour: 53 becomes about 80 for Light and about 35
    // for Dark, so they move along if the window colour is changed.
    palette.setColor(QPalette::Light, window.lighter(150));
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(120));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, Qt::black);
    // These must come after the calls without a group, which set a role for all groups and would
    // overwrite the disabled colours.
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    return palette;
}
