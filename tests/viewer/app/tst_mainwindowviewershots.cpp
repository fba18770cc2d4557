// Pictures of the main window with a comic open in the light and the dark built-in theme,
// written for a person to look at, with checks of the pixels that matter: the tool bar
// takes each theme's colours and the page is drawn in the central area.
#include "comicfixtures.h"
#include "configuration.h"
#include "mainwindowfixtures.h"
#include "mainwindowviewer.h"
#include "panels/panelfixtures.h"
#include "viewer.h"

#include <QHash>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace ComicFixtures;
using Zimbrel::MainWindowViewer;

namespace {

const QColor pageColour(200, 30, 40);

// The colour most pixels of the area have: a bar's background, whatever its buttons show.
QRgb commonest(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return best;
}

bool near(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

} // namespace

class TestMainWindowViewerShots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowInBothThemes();

private:
    std::unique_ptr<ViewerThemes> m_themes;
    QTemporaryDir m_dir;
    QString m_comic;
};

void TestMainWindowViewerShots::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Zimbrel"));
    m_themes = std::make_unique<ViewerThemes>();
    QVERIFY(m_dir.isValid());
    m_comic = m_dir.filePath(QStringLiteral("shots/Red Pages.cbz"));
    QString error;
    QVERIFY2(makeArchive(m_comic, Packer::ZipStored,
                         {{QStringLiteral("p1.png"), pageBytes(pageColour, QSize(600, 900))}, {QStringLiteral("p2.png"), pageBytes(pageColour, QSize(600, 900))}}, &error),
             qPrintable(error));
    MainWindowFixtures::freshSettings();
}

void TestMainWindowViewerShots::cleanupTestCase()
{
    m_themes.reset();
}

void TestMainWindowViewerShots::windowInBothThemes()
{
    MainWindowViewer window;
    window.tell = [](QMessageBox::Icon, const QString &, const QString &) {};
    window.resize(1400, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(MainWindowFixtures::waitLoaded(window, [&] { window.openComicFromPath(m_comic); }));
    QTest::qWait(200);

    QRgb bars[2] = {};
    const char *const themes[] = {"builtin/light", "builtin/dark"};
    for (int i = 0; i < 2; ++i) {
        m_themes->use(QString::fromLatin1(themes[i]));
        QTest::qWait(200);
        const QImage shot = ViewerThemes::shoot(&window, QStringLiteral("mainwindow-%1").arg(QString::fromLatin1(themes[i]).section(QLatin1Char('/'), 1)));
        QVERIFY(!shot.isNull());
        const qreal ratio = shot.devicePixelRatio();
        const auto scaled = [ratio](const QRect &r) {
            return QRect(QPoint(int(r.left() * ratio), int(r.top() * ratio)), QSize(int(r.width() * ratio), int(r.height() * ratio)));
        };
        const QRect bar = scaled(window.toolBar()->geometry());
        QVERIFY(bar.height() > 0);
        bars[i] = commonest(shot, bar);

        // The page fills the middle of the central area, in its own colour.
        const QRect central = scaled(window.viewer()->geometry());
        const QPoint middle = central.center();
        QVERIFY2(near(shot.pixel(middle), pageColour, 12),
                 qPrintable(QColor(shot.pixel(middle)).name() + QStringLiteral(" in ") + QString::fromLatin1(themes[i])));
    }
    QVERIFY2(bars[0] != bars[1], qPrintable(QColor(bars[0]).name()));
    QVERIFY(QColor(bars[0]).lightness() > QColor(bars[1]).lightness());
}

QTEST_MAIN(TestMainWindowViewerShots)
#include "tst_mainwindowviewershots.moc"
