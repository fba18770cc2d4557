#ifndef COLORSCHEMESOURCE_H
#define COLORSCHEMESOURCE_H

#include <QObject>
#include <QPalette>

#include <optional>

// The application's colour scheme as this Qt offers it: the platform gives no reading
// (Unknown), so readers fall back to the palette's lightness. An explicitly set scheme
// overrides the reading and applies a light or dark Fusion palette; setting Unknown
// restores the palette in force before. Tests inject the platform reading.
// One instance per process (instance()); GUI thread only.
enum class ColorScheme : int {
    Unknown = 0,
    Light = 1,
    Dark = 2,
};

class ColorSchemeSource : public QObject
{
    Q_OBJECT
public:
    static ColorSchemeSource *instance();

    // The scheme set explicitly, else the platform's reading.
    ColorScheme colorScheme() const;
    // Unknown hands the decision back to the platform.
    void setColorScheme(ColorScheme scheme);

    // What the platform reports; Unknown on this Qt unless a test injects a reading.
    ColorScheme platformColorScheme() const { return m_platform; }
    void setPlatformColorScheme(ColorScheme scheme);

    // Whether setting a scheme also applies a Fusion palette (on by default).
    void setAppliesPalette(bool applies) { m_appliesPalette = applies; }

signals:
    // The effective scheme may have changed: emitted on a new reading, on an explicit
    // change and on platform theme and palette changes that this class did not cause.
    void colorSchemeChanged(ColorScheme scheme);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ColorSchemeSource(QObject *parent = nullptr);
    void applyPalette(ColorScheme scheme);
    static QPalette darkPalette();
    static void setApplicationPalette(const QPalette &palette);

    ColorScheme m_platform = ColorScheme::Unknown;
    ColorScheme m_explicit = ColorScheme::Unknown;
    bool m_appliesPalette = true;
    bool m_applyingPalette = false;
    bool m_watching = false;
    std::optional<QPalette> m_paletteBefore;
};

#endif
