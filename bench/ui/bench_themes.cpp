// Run by hand: library theme builds and theme switches of a window of themed widgets.
#include "appearanceconfiguration.h"
#include "colorschemesource.h"
#include "svgrecolor.h"
#include "themable.h"
#include "thememanager.h"
#include "themestore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Sorts its own copy. With an even number of values it takes the upper of the middle two, so 20
// samples give the 11th; an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Needs at least one sample, since the smallest and largest are dereferenced without a check.
void report(const char *what, const std::vector<double> &samples)
{
    std::printf("%-52s median %8.2f ms  (min %.2f, max %.2f, %zu runs)\n", what, median(samples),
                *std::min_element(samples.begin(), samples.end()), *std::max_element(samples.begin(), samples.end()),
                samples.size());
}

// One themed widget of each kind the library window has, applying its section.
class ThemedPanel : public QWidget, public Themable
{
public:
    explicit ThemedPanel(int kind, QWidget *parent)
        : QWidget(parent)
        , m_kind(kind)
    {
        auto *layout = new QVBoxLayout(this);
        m_label = new QLabel(QStringLiteral("Label %1").arg(kind), this);
        m_edit = new QLineEdit(this);
        m_button = new QPushButton(QStringLiteral("Button"), this);
        layout->addWidget(m_label);
        layout->addWidget(m_edit);
        layout->addWidget(m_button);
        // Comes last because restyle() writes through the child pointers, which must be set before
        // the first theme arrives.
        watchTheme(this);
    }

protected:
    void restyle(const Theme &theme) override
    {
        // Spreads the panels over four kinds of styling, so the 20 panels of the window hold five
        // of each.
        switch (m_kind % 4) {
        case 0:
            m_label->setStyleSheet(theme.emptyContainer.titleLabelQSS);
            m_label->setPixmap(theme.comicFlow.readRibbon);
            // The two arg() calls fill two different place markers, as each call replaces the
            // lowest one left.
            m_edit->setStyleSheet(theme.searchLineEdit.lineEditQSS.arg(20).arg(20));
            break;
        case 1:
            m_label->setStyleSheet(theme.metadataScraperDialog.smallLabelQSS);
            m_edit->setStyleSheet(theme.metadataScraperDialog.lineEditQSS.arg(4));
            m_button->setStyleSheet(theme.metadataScraperDialog.borderedButtonQSS);
            break;
        case 2:
            m_label->setStyleSheet(theme.importWidget.titleLabelQSS);
            m_button->setIcon(theme.mainToolbar.backIcon);
            break;
        default:
            // Set on the panel itself, so the style sheet also applies to its children, unlike the
            // other kinds, which style single widgets.
            setStyleSheet(theme.serverConfigDialog.dialogQSS);
            m_button->setIcon(theme.sidebarIcons.newLibraryIcon);
            break;
        }
    }

private:
    int m_kind;
    QLabel *m_label;
    QLineEdit *m_edit;
    QPushButton *m_button;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The pictures of the throw-away themes go to a temporary data folder.
    QTemporaryDir dir;
    // Set before the application and the theme store exist, so that nothing looks up the data
    // folder earlier. The temporary folder is declared first and is therefore removed last.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    QApplication app(argc, argv);
    ColorSchemeSource::instance()->setAppliesPalette(false);
    ThemeStore store(QStringLiteral(":/themes"), dir.filePath(QStringLiteral("user")), QStringLiteral("ZimbrelLibrary"));
    const QJsonObject light = store.themeJson(QStringLiteral("builtin/light"));

    // Full builds: a theme id never seen before writes and renders everything anew.
    std::vector<double> full;
    for (int i = 0; i < 10; ++i) {
        QJsonObject json = light;
        // toObject() returns a copy, so the changed object has to be inserted again below; light
        // itself stays as it was for the later steps.
        QJsonObject meta = json.value(QLatin1String("meta")).toObject();
        meta.insert(QStringLiteral("id"), QStringLiteral("user/bench-%1").arg(i));
        json.insert(QStringLiteral("meta"), meta);
        full.push_back(elapsedMs([&] { (void)themeFromJson(json); }));
    }
    report("full build (new theme, every file written)", full);

    // One untimed build comes first, so that the timed ones all repeat a build that has just been
    // made.
    std::vector<double> unchanged;
    (void)themeFromJson(light);
    for (int i = 0; i < 20; ++i)
        unchanged.push_back(elapsedMs([&] { (void)themeFromJson(light); }));
    report("rebuild with unchanged colours", unchanged);

    AppearanceConfiguration configuration(dir.filePath(QStringLiteral("settings.ini")));
    // Chosen before initialize(), so the window starts from a known theme. The manager is given
    // pointers to the configuration and the store, which both live until main() ends.
    configuration.setThemeMode(ThemeMode::Light);
    ThemeManager::instance()->initialize(&configuration, &store);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    for (int i = 0; i < 20; ++i)
        layout->addWidget(new ThemedPanel(i, &window));
    window.resize(800, 1600);
    // Shown and processed once here to keep the first layout and paint out of the timings.
    window.show();
    QCoreApplication::processEvents();

    const auto switchTo = [&](ThemeMode mode) {
        configuration.setThemeMode(mode);
        window.grab(); // lay out and paint with the new style sheets
        QCoreApplication::processEvents();
    };
    // The first round writes the dark theme's pictures; later rounds are what users repeat.
    switchTo(ThemeMode::Dark);
    // Ends on light, so that the first timed switch, to dark at i = 0, is a real change.
    switchTo(ThemeMode::Light);
    std::vector<double> switches;
    for (int i = 0; i < 20; ++i)
        switches.push_back(elapsedMs([&] { switchTo(i % 2 == 0 ? ThemeMode::Dark : ThemeMode::Light); }));
    report("switch light <-> dark, 20 themed panels, painted", switches);

    // Both themes are built outside the timing. The switches above ended on light at i = 19, so
    // starting with dark again changes something.
    const Theme darkTheme = themeFromJson(store.themeJson(QStringLiteral("builtin/dark")));
    const Theme lightTheme = themeFromJson(light);
    std::vector<double> restyles;
    for (int i = 0; i < 20; ++i)
        restyles.push_back(elapsedMs([&] {
            // Hands the finished theme straight to the manager without touching the configured
            // mode, which leaves reading and building a theme out of the figure.
            ThemeManager::instance()->setCurrentTheme(i % 2 == 0 ? darkTheme : lightTheme);
            window.grab();
        }));
    report("restyle only (theme already built), painted", restyles);
    return 0;
}
