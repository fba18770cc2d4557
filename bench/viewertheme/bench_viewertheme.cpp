// Run by hand: how long the viewer takes to build its theme (start-up and every theme
// change) and to draw the tool-bar icons of a fresh theme for the first time.
#include "theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void report(const char *what, double ms, int items)
{
    std::printf("%-52s %8.2f ms  (%d builds)\n", what, ms, items);
}

QJsonObject builtin(const char *name)
{
    QFile file(QStringLiteral(":/themes/builtin_%1.json").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject recoloured(QJsonObject json, int shade)
{
    QJsonObject toolbar = json.value(QLatin1String("toolbar")).toObject();
    toolbar.insert(QLatin1String("iconColor"), QColor(shade, shade, shade).name());
    json.insert(QLatin1String("toolbar"), toolbar);
    return json;
}

} // namespace

int main(int argc, char **argv)
{
    // Theme pictures go to a folder of this run, never to the user's data.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QJsonObject dark = builtin("dark");
    const QJsonObject light = builtin("light");
    QElapsedTimer timer;

    timer.start();
    Theme theme = viewerThemeFromJson(dark);
    report("first build (every picture written)", timer.nsecsElapsed() / 1e6, 1);

    constexpr int rounds = 20;
    timer.restart();
    for (int i = 0; i < rounds; ++i)
        theme = viewerThemeFromJson(dark);
    report("same theme again, per build", timer.nsecsElapsed() / 1e6 / rounds, rounds);

    timer.restart();
    for (int i = 0; i < rounds; ++i)
        theme = viewerThemeFromJson(i % 2 ? dark : light);
    report("switching light and dark, per build", timer.nsecsElapsed() / 1e6 / rounds, rounds);

    timer.restart();
    for (int i = 0; i < rounds; ++i)
        theme = viewerThemeFromJson(recoloured(dark, 40 + i));
    report("new tool-bar colour each time, per build", timer.nsecsElapsed() / 1e6 / rounds, rounds);

    // Icons load their files lazily: the first draw after a change reads and renders them.
    const QList<QIcon> icons = {theme.toolbar.openIcon18, theme.toolbar.saveIcon18, theme.toolbar.nextIcon18,
                                theme.toolbar.previousIcon18, theme.toolbar.toWidthIcon18,
                                theme.toolbar.toHeightIcon18, theme.toolbar.zoomIcon18, theme.toolbar.flowIcon18};
    timer.restart();
    for (const QIcon &icon : icons) {
        icon.pixmap(18, 18);
        icon.pixmap(18, 18, QIcon::Disabled);
    }
    std::printf("%-52s %8.2f ms  (%lld icons, 2 modes)\n", "first draw of tool-bar icons",
                timer.nsecsElapsed() / 1e6, static_cast<long long>(icons.size()));
    return 0;
}
