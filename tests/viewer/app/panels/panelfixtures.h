#ifndef PANELFIXTURES_H
#define PANELFIXTURES_H

#include "appearanceconfiguration.h"
#include "colorschemesource.h"
#include "thememanager.h"
#include "themestore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// The raw bytes of a one-colour PNG page, as a comic document hands them over.
inline QByteArray pageBytes(const QColor &colour, QSize size = {60, 90})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The viewer's built-in themes behind the shared theme manager, switchable by id, for
// tests of themed panels. Lives for one test process.
class ViewerThemes
{
public:
    ViewerThemes()
    {
        m_store = std::make_unique<ThemeStore>(QStringLiteral(":/themes"), m_dir.filePath(QStringLiteral("user")),
                                               QStringLiteral("Zimbrel"));
        m_store->loadBuiltinThemes();
        ColorSchemeSource::instance()->setAppliesPalette(false);
        m_configuration = std::make_unique<AppearanceConfiguration>(m_dir.filePath(QStringLiteral("appearance.ini")));
        m_configuration->setThemeMode(ThemeMode::ForcedTheme);
        m_configuration->setFixedThemeId(QStringLiteral("builtin/light"));
        ThemeManager::instance()->initialize(m_configuration.get(), m_store.get());
        QCoreApplication::processEvents();
    }
    ~ViewerThemes() { ThemeManager::instance()->initialize(nullptr, nullptr); }

    void use(const QString &id)
    {
        m_configuration->setFixedThemeId(id);
        QCoreApplication::processEvents();
    }
    const Theme &current() const { return ThemeManager::instance()->currentTheme(); }

    // Saves the widget's picture as <name>.png under ZIMBREL_SCREENSHOT_DIR (or the temp folder).
    static QImage shoot(QWidget *widget, const QString &name)
    {
        const QImage image = widget->grab().toImage();
        const QString folder = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(folder);
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        return image;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ThemeStore> m_store;
    std::unique_ptr<AppearanceConfiguration> m_configuration;
};

#endif
