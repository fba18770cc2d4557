/*
 * Exercises the functions that put real colours in place of the placeholders #f0f, #0ff and #ff0
 * in SVG text, write the result below the application's data folder and render it as pixmaps and
 * icons. The text step is tested on plain strings; the other tests go through real files, which
 * stay on disk from one test to the next. The tests that depend on a file's history therefore use
 * theme ids of their own. A capturing log destination is installed before a test or data row and
 * removed after it, so messages can be compared exactly.
 */
#include "logcapture.h"
#include "svgrecolor.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// pictureFolders() builds its expected paths from this and not from themePictureFolder(), so that
// function is checked against a value it did not produce.
QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString readText(const QString &path)
{
    QFile file(path);
    // The marker text contains no colour, so a file that can't be opened fails the contains()
    // checks instead of passing as empty content.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
}

// The left half is #f0f and the right half #0ff, so after recolouring the side a pixel lies on
// tells which entry of the colour list was used there.
const QString square = QStringLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
    "<rect width=\"5\" height=\"10\" fill=\"#f0f\"/><rect x=\"5\" width=\"5\" height=\"10\" fill=\"#0ff\"/></svg>");

} // namespace

class TestSvgRecolor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void recolouringIsOnePassOverWholeTokens_data();
    void recolouringIsOnePassOverWholeTokens();
    void pictureFolders_data();
    void pictureFolders();
    void fileNames_data();
    void fileNames();
    void missingResourceGivesAnEmptyFile();
    void renderingScalesToTheRatio();
    void rewritesKeepFilesAndReusePictures();
    void iconsCarryTheirModes();

private:
    std::shared_ptr<CapturingDestination> m_log;
    QTemporaryDir m_dir;
};

void TestSvgRecolor::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The tests write into the application's data folder; ISOLATED gives each run its own.
    QVERIFY(dataFolder().startsWith(QDir::homePath()) || !qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
}

void TestSvgRecolor::init()
{
    // The logger is process-wide and shares ownership of the destination. A new one per row starts
    // with no lines, which the exact comparison in missingResourceGivesAnEmptyFile() needs.
    m_log = std::make_shared<CapturingDestination>();
    QsLogging::Logger::instance().addDestination(m_log);
}

void TestSvgRecolor::cleanup()
{
    QsLogging::Logger::instance().removeAllDestinations();
}

void TestSvgRecolor::recolouringIsOnePassOverWholeTokens_data()
{
    QTest::addColumn<QString>("svg");
    QTest::addColumn<QList<QColor>>("colours");
    QTest::addColumn<QString>("expected");

    const QColor red(0xff, 0, 0);
    const QColor blue(0, 0, 0xff);
    // The position in the list selects the placeholder: entry 0 replaces #f0f, entry 1 #0ff and
    // entry 2 #ff0.
    QTest::newRow("each placeholder its colour")
        << "a #f0f b #0ff c #ff0" << QList<QColor>{red, blue, Qt::white} << "a #ff0000 b #0000ff c #ffffff";
    QTest::newRow("upper case matches") << "#F0F #0FF #Ff0" << QList<QColor>{red, blue, Qt::white}
                                        << "#ff0000 #0000ff #ffffff";
    // #f0f0f0 begins with the placeholder #f0f but stays, because another hex digit follows. The
    // last #f0f stands alone and becomes red.
    QTest::newRow("longer colours stay") << "#f0f0f0 #0ff123 #ff0a #f0f" << QList<QColor>{red} << "#f0f0f0 #0ff123 #ff0a #ff0000";
    // The first colour is written as #0ffabc, which itself begins with #0ff. Replacing one
    // placeholder after another would find it again and produce #ff0000abc.
    QTest::newRow("written colours are not recoloured")
        << "#f0f #0ff" << QList<QColor>{QColor(0x0f, 0xfa, 0xbc), QColor(0xff, 0x00, 0x00)} << "#0ffabc #ff0000";
    // Here each written colour is the long form of another placeholder: #f0f becomes #00ffff,
    // which is #0ff in six digits, and still must not be replaced again.
    QTest::newRow("a written placeholder-like colour stays")
        << "#f0f #0ff #ff0" << QList<QColor>{QColor(0x00, 0xff, 0xff), QColor(0xff, 0xff, 0x00), QColor(0xff, 0x00, 0xff)}
        << "#00ffff #ffff00 #ff00ff";
    QTest::newRow("fewer colours leave the rest") << "#f0f #0ff #ff0" << QList<QColor>{red} << "#ff0000 #0ff #ff0";
    QTest::newRow("alpha is dropped, invalid is black")
        << "#f0f #0ff" << QList<QColor>{QColor::fromRgb(0x12, 0x34, 0x56, 0x10), QColor()} << "#123456 #000000";
    // Characters that are not hex digits end a token, so placeholders in attributes and in style
    // lists are both found.
    QTest::newRow("followed by a quote or semicolon") << "fill=\"#f0f\";stroke:#0ff;" << QList<QColor>{red, blue}
                                                      << "fill=\"#ff0000\";stroke:#0000ff;";
}

void TestSvgRecolor::recolouringIsOnePassOverWholeTokens()
{
    QFETCH(QString, svg);
    QFETCH(QList<QColor>, colours);
    QFETCH(QString, expected);
    QCOMPARE(recolorSvgText(svg, colours), expected);
}

void TestSvgRecolor::pictureFolders_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("folder");

    QTest::newRow("built-in") << "builtin/dark" << "/themes/builtin/dark";
    QTest::newRow("user") << "user/3f2b" << "/themes/user/3f2b";
    QTest::newRow("empty") << "" << "/themes";
    // Joined as it stands, this id would climb out of the themes folder: themes/builtin/../../x is
    // x beside it. An id with such an element is dropped as a whole, not tidied, and the common
    // folder is used.
    QTest::newRow("parent element") << "builtin/../../x" << "/themes";
    QTest::newRow("current element") << "./x" << "/themes";
    QTest::newRow("empty element") << "user//x" << "/themes";
    QTest::newRow("absolute") << "/etc/x" << "/themes";
    QTest::newRow("trailing slash") << "user/x/" << "/themes";
}

void TestSvgRecolor::pictureFolders()
{
    QFETCH(QString, id);
    QFETCH(QString, folder);
    QCOMPARE(themePictureFolder(id), dataFolder() + folder);

    // The rows that fall back to /themes write the same file there one after another, which does
    // no harm because content and colour are the same.
    const QString path = recolorSvg(QStringLiteral(":/images/readingRibbon.svg"), Qt::red, id);
    QCOMPARE(path, dataFolder() + folder + QStringLiteral("/readingRibbon.svg"));
    QVERIFY(readText(path).contains(QStringLiteral("#ff0000")));
}

void TestSvgRecolor::fileNames_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << ":/images/readRibbon.svg" << "" << "" << "readRibbon.svg";
    QTest::newRow("suffix") << ":/images/main_toolbar/back.svg" << "_disabled" << "" << "back_disabled.svg";
    QTest::newRow("file name and suffix") << ":/images/lists/label_template.svg" << "_selected" << "label_red"
                                          << "label_red_selected.svg";
    // An empty expected name means that the write must be refused: recolorSvg() returns an empty
    // path and logs the failure.
    QTest::newRow("separator in the name") << ":/images/lists/label_template.svg" << "" << "label_a/b" << "";
    QTest::newRow("backslash in the suffix") << ":/images/lists/label_template.svg" << "_\\x" << "" << "";
    QTest::newRow("climbing name") << ":/images/lists/label_template.svg" << "" << "../../escape" << "";
}

void TestSvgRecolor::fileNames()
{
    QFETCH(QString, resource);
    QFETCH(QString, suffix);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);

    const QString id = QStringLiteral("builtin/dark");
    const QString path = recolorSvg(resource, Qt::red, Qt::blue, id, {suffix, fileName});
    if (expected.isEmpty()) {
        QCOMPARE(path, QString());
        QVERIFY(m_log->lines().join(QLatin1Char('\n')).contains(QStringLiteral("Failed to write SVG:")));
        // From themes/builtin/dark the name ../../escape leads to themes/escape.svg, so that is
        // where a file would turn up if the name were followed.
        QVERIFY(!QFileInfo::exists(themePictureFolder(QString()) + QStringLiteral("/escape.svg")));
        // The empty path of a refused write can be handed on to svgIcon(), which answers with a
        // null icon.
        QVERIFY(svgIcon(path).isNull());
    } else {
        QCOMPARE(path, themePictureFolder(id) + QLatin1Char('/') + expected);
        QVERIFY(QFile::exists(path));
    }
}

void TestSvgRecolor::missingResourceGivesAnEmptyFile()
{
    const QString resource = QStringLiteral(":/images/none/missing.svg");
    const QString path = recolorSvg(resource, Qt::red, QStringLiteral("user/missing"));
    // Comparing the whole list shows that the unreadable resource is reported once and that
    // nothing else is logged. The path is returned all the same.
    QCOMPARE(m_log->lines(), QStringList{QStringLiteral("Failed to open SVG resource: ") + resource});
    QCOMPARE(path, themePictureFolder(QStringLiteral("user/missing")) + QStringLiteral("/missing.svg"));
    QCOMPARE(QFileInfo(path).size(), 0);
    // Content that can't be drawn still gives a picture of the requested size, fully transparent,
    // and not a null pixmap.
    const QImage picture = renderSvg(path, 20, 10, 1.0).toImage();
    QCOMPARE(picture.size(), QSize(20, 10));
    QCOMPARE(picture.pixelColor(10, 5).alpha(), 0);
}

void TestSvgRecolor::renderingScalesToTheRatio()
{
    const QString path = writeThemedSvg(recolorSvgText(square, {Qt::red, Qt::blue}), QStringLiteral(":/x/square.svg"),
                                        QStringLiteral("user/render"));
    QVERIFY(!path.isEmpty());
    const QPixmap scaled = renderSvg(path, 97, 97, 1.5);
    // 97 * 1.5 is 145.5, which is rounded up to 146 device pixels. Divided by the ratio again that
    // is 97.33, so the size in device-independent pixels rounds back to 97.
    QCOMPARE(scaled.size(), QSize(146, 146));
    QCOMPARE(scaled.deviceIndependentSize().toSize(), QSize(97, 97));
    // The square picture is drawn at twice its height in width. If the proportions were kept it
    // would cover x from 10 to 30, and the pixels at 5 and 35 would be transparent.
    const QImage image = renderSvg(path, 40, 20, 1.0).toImage();
    // The view box is stretched over the whole picture.
    QCOMPARE(image.pixelColor(5, 10), QColor(Qt::red));
    QCOMPARE(image.pixelColor(35, 10), QColor(Qt::blue));
    // Without a requested size the width and height written in the SVG count.
    QCOMPARE(loadSvgPixmap(path).size(), QSize(10, 10));
    QVERIFY(renderSvg(QString(), 4, 4, 1.0).toImage().pixelColor(2, 2).alpha() == 0);
}

void TestSvgRecolor::rewritesKeepFilesAndReusePictures()
{
    const QString resource = QStringLiteral(":/images/readRibbon.svg");
    const QString id = QStringLiteral("user/rewrite");
    const QString first = recolorSvg(resource, Qt::red, Qt::blue, id);
    const qint64 firstPictureKey = renderSvg(first, 100, 136, 1.0).cacheKey();
    const QString second = recolorSvg(resource, Qt::red, Qt::blue, id);
    QCOMPARE(second, first);
    // Pixmaps that share their data have the same cache key, so equal keys show that the second
    // call reused the picture and did not render again.
    QCOMPARE(renderSvg(second, 100, 136, 1.0).cacheKey(), firstPictureKey);

    // A file removed behind our back is written again.
    QVERIFY(QFile::remove(first));
    // The colours are the same as before, so remembering what was last written is not enough to
    // skip the write; the file's presence has to count as well.
    QCOMPARE(recolorSvg(resource, Qt::red, Qt::blue, id), first);
    QVERIFY(readText(first).contains(QStringLiteral("#ff0000")));

    // New colours: new content and a new picture.
    recolorSvg(resource, Qt::green, Qt::blue, id);
    QVERIFY(readText(first).contains(QStringLiteral("#00ff00")));
    // Path, size and ratio equal those of the first rendering. A picture cache that looked at
    // these alone would hand out the old red one.
    const QPixmap recoloured = renderSvg(first, 100, 136, 1.0);
    QVERIFY(recoloured.cacheKey() != firstPictureKey);
    QCOMPARE(recoloured.toImage().pixelColor(50, 10), QColor(Qt::green));
}

void TestSvgRecolor::iconsCarryTheirModes()
{
    const QString id = QStringLiteral("user/icons");
    const QString resource = QStringLiteral(":/images/main_toolbar/back.svg");
    const QIcon icon = normalDisabledIcon(resource, Qt::red, Qt::blue, id);
    // Returns the first fully opaque pixel, row by row from the top left. Smoothed edges have a
    // lower alpha and are passed over, as their colour may be inexact. With no opaque pixel the
    // result is an invalid colour, which fails the comparisons below.
    const auto dominant = [](const QPixmap &pixmap) {
        const QImage image = pixmap.toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() == 255)
                    return image.pixelColor(x, y);
        return QColor();
    };
    QCOMPARE(dominant(icon.pixmap(32, 32, QIcon::Normal)), QColor(Qt::red));
    QCOMPARE(dominant(icon.pixmap(32, 32, QIcon::Disabled)), QColor(Qt::blue));
    QVERIFY(QFile::exists(themePictureFolder(id) + QStringLiteral("/back_disabled.svg")));

    const QIcon selected = normalSelectedIcon(QStringLiteral(":/images/lists/default_1.svg"), Qt::red, Qt::green,
                                              Qt::black, Qt::black, id);
    // Of the four colours passed in, only Qt::green has a green part; red and black have 0. A
    // value of 255 therefore shows that this argument coloured the selected picture.
    QCOMPARE(dominant(selected.pixmap(32, 32, QIcon::Selected)).green(), 255);
    QVERIFY(QFile::exists(themePictureFolder(id) + QStringLiteral("/default_1_selected.svg")));
}

QTEST_MAIN(TestSvgRecolor)
#include "tst_svgrecolor.moc"
