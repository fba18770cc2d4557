/*
 * Checks the factory that turns a theme's JSON into a Theme record of colours, style sheets and
 * icons, and that writes recoloured SVG files into a cache folder named after the theme id. Tests
 * mainly feed viewerThemeFromJson a built-in theme, an altered copy of one or a bare meta object,
 * then read the record and the files on disk. The cache folder is shared and outlives a single
 * test, so a test builds its theme before it reads that theme's files. Two tests also listen to
 * the global logger, and detach their capture before checking anything.
 */
#include "logcapture.h"
#include "theme.h"
#include "viewerthemefactory.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>

namespace {

// Gives an empty object when the file can't be opened, doesn't parse or holds something other than
// an object. No error is raised, so a caller that depends on the content has to test for
// emptiness, as builtinThemesBuild does.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The folder under which the pictures are cached, without a trailing slash. A theme's files lie
// below it in a path made from the id: "builtin/dark" gives .../themes/builtin/dark/.
QString cacheRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/themes");
}

// Every colour an SVG paints with (fill and stroke attributes, "none" left out).
QSet<QString> svgColors(const QString &path)
{
    QSet<QString> colors;
    QFile file(path);
    // An unreadable file gives an empty set, which fails a comparison with a set of one colour
    // just as a wrong colour would.
    if (!file.open(QIODevice::ReadOnly))
        return colors;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const char *name : { "fill", "stroke" }) {
            const QString value = xml.attributes().value(QLatin1String(name)).toString();
            // The text goes in as the file spells it, so "#000" and "#000000" count as two
            // colours. Repeats collapse in the set, which lets a test state that a picture uses
            // exactly one colour.
            if (!value.isEmpty() && value != QLatin1String("none"))
                colors.insert(value);
        }
    }
    // Colours gathered before a parse error could look right, so a broken file returns a marker
    // that equals no colour instead.
    return xml.hasError() ? QSet<QString> { QStringLiteral("<parse error>") } : colors;
}

// The file that a style sheet's "url(...)" names.
QString urlIn(const QString &styleSheet)
{
    // Captures the text up to the first closing bracket of the first url: "image:
    // url(/x/menuArrow.svg);" gives "/x/menuArrow.svg". Without a match the capture is a null
    // string, which compares equal to QString().
    static const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    return url.match(styleSheet).captured(1);
}

// A theme with an id but no colour sections, so what the factory builds from it shows its
// defaults. The id still decides the cache folder.
QJsonObject metaOnly(const QString &id)
{
    return QJsonObject { { "meta", QJsonObject { { "id", id }, { "variant", "dark" } } } };
}

using ColorOf = std::function<QColor(const Theme &)>;

// Record colours by the theme file key they come from.
const QMap<QString, ColorOf> &recordColors()
{
    // Built once, on the first call. An unknown key makes value() return an empty std::function,
    // and calling that throws, so a key used in a data row must have an entry here.
    static const QMap<QString, ColorOf> colors = {
        { "viewer.defaultBackgroundColor", [](const Theme &t) { return t.viewer.defaultBackgroundColor; } },
        { "viewer.defaultTextColor", [](const Theme &t) { return t.viewer.defaultTextColor; } },
        { "viewer.infoBackgroundColor", [](const Theme &t) { return t.viewer.infoBackgroundColor; } },
        { "goToFlowWidget.flowBackgroundColor",
            [](const Theme &t) { return t.goToFlowWidget.flowBackgroundColor; } },
        { "goToFlowWidget.flowTextColor", [](const Theme &t) { return t.goToFlowWidget.flowTextColor; } },
        { "goToFlowWidget.toolbarBackgroundColor",
            [](const Theme &t) { return t.goToFlowWidget.toolbarBackgroundColor; } },
        { "helpAboutDialog.headingColor", [](const Theme &t) { return t.helpAboutDialog.headingColor; } },
        { "helpAboutDialog.linkColor", [](const Theme &t) { return t.helpAboutDialog.linkColor; } },
        { "whatsNewDialog.backgroundColor", [](const Theme &t) { return t.whatsNewDialog.backgroundColor; } },
        { "whatsNewDialog.headerTextColor", [](const Theme &t) { return t.whatsNewDialog.headerTextColor; } },
        { "whatsNewDialog.versionTextColor",
            [](const Theme &t) { return t.whatsNewDialog.versionTextColor; } },
        { "whatsNewDialog.contentTextColor",
            [](const Theme &t) { return t.whatsNewDialog.contentTextColor; } },
        { "whatsNewDialog.linkColor", [](const Theme &t) { return t.whatsNewDialog.linkColor; } },
        { "translator.backgroundColor", [](const Theme &t) { return t.translator.backgroundColor; } },
        { "translator.inputBackgroundColor",
            [](const Theme &t) { return t.translator.inputBackgroundColor; } },
    };
    return colors;
}

QList<QIcon> allIcons(const Theme &t)
{
    // The order matters when a check fails, because the caller prints the index. Indexes 0 to 10
    // are these eleven icons, and the tool-bar icons follow in pairs of normal and 18-pixel
    // versions: 11 is openIcon, 12 openIcon18 and 13 openFolderIcon.
    QList<QIcon> icons = { t.translator.closeIcon, t.translator.speakerIcon, t.translator.searchIcon,
        t.goToFlowWidget.centerIcon, t.goToFlowWidget.goToIcon, t.shortcutsIcons.comicsIcon,
        t.shortcutsIcons.generalIcon, t.shortcutsIcons.magnifyingGlassIcon, t.shortcutsIcons.pageIcon,
        t.shortcutsIcons.readingIcon, t.dialogIcons.findFolderIcon };
    const ToolbarTheme &b = t.toolbar;
    icons << b.openIcon << b.openIcon18 << b.openFolderIcon << b.openFolderIcon18 << b.openLatestComicIcon
          << b.openLatestComicIcon18 << b.saveIcon << b.saveIcon18 << b.extractIcon << b.extractIcon18
          << b.openPreviousIcon << b.openPreviousIcon18 << b.openNextIcon << b.openNextIcon18
          << b.previousIcon << b.previousIcon18 << b.nextIcon << b.nextIcon18 << b.toHeightIcon
          << b.toHeightIcon18 << b.toWidthIcon << b.toWidthIcon18 << b.rotateLIcon << b.rotateLIcon18
          << b.rotateRIcon << b.rotateRIcon18 << b.doublePageIcon << b.doublePageIcon18
          << b.doubleMangaPageIcon << b.doubleMangaPageIcon18 << b.zoomIcon << b.zoomIcon18 << b.gotoIcon
          << b.gotoIcon18 << b.optionsIcon << b.optionsIcon18 << b.helpIcon << b.helpIcon18
          << b.magnifyingGlassIcon << b.magnifyingGlassIcon18 << b.bookmarkIcon << b.bookmarkIcon18
          << b.showBookmarksIcon << b.showBookmarksIcon18 << b.shortcutsIcon << b.shortcutsIcon18
          << b.infoIcon << b.infoIcon18 << b.closeIcon << b.closeIcon18 << b.translatorIcon
          << b.translatorIcon18 << b.fullIcon << b.fullIcon18 << b.fitToPageIcon << b.fitToPageIcon18
          << b.toContinuousScrollIcon << b.toContinuousScrollIcon18 << b.flowIcon << b.flowIcon18;
    return icons;
}

} // namespace

class TestViewerThemeFactory : public QObject {
    Q_OBJECT

private slots:
    void builtinThemesBuild_data();
    void builtinThemesBuild();
    void fileValuesLandInRecord_data();
    void fileValuesLandInRecord();
    void unreadableValuesKeepDefaults_data();
    void unreadableValuesKeepDefaults();
    void metaOnlyThemeIsBlack();
    void metaVariant_data();
    void metaVariant();
    void iconFilesCarryThemeColors();
    void styleSheetsCarryColors_data();
    void styleSheetsCarryColors();
    void translatorCloseKeepsToolbarClose();
    void cachePathStaysInsideCacheFolder_data();
    void cachePathStaysInsideCacheFolder();
    void unwritableCacheLeavesPicturesNull();
    void missingPictureWarnsAndDrawsNothing_data();
    void missingPictureWarnsAndDrawsNothing();
};

// One row per built-in theme with the metadata its file must yield. The id is the short form used
// in the resource name; the record is expected to carry it with "builtin/" in front.
void TestViewerThemeFactory::builtinThemesBuild_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<ThemeVariant>("variant");
    QTest::addColumn<QString>("version");
    QTest::addRow("classic") << "classic"
                             << "Default Classic" << ThemeVariant::Dark << "10.0.0";
    QTest::addRow("light") << "light"
                           << "Default Light" << ThemeVariant::Light << "10.0.0";
    QTest::addRow("dark") << "dark"
                          << "Default Dark" << ThemeVariant::Dark << "10.0.0";
    QTest::addRow("light1") << "light1"
                            << "Pastel" << ThemeVariant::Light << "10.1.0";
    QTest::addRow("light2") << "light2"
                            << "Late Day" << ThemeVariant::Light << "10.1.0";
    QTest::addRow("light3") << "light3"
                            << "Fadegreen" << ThemeVariant::Light << "10.1.0";
    QTest::addRow("light4") << "light4"
                            << "Rose" << ThemeVariant::Light << "10.1.0";
    QTest::addRow("light5") << "light5"
                            << "Lotus" << ThemeVariant::Light << "10.1.0";
    QTest::addRow("dark1") << "dark1"
                           << "Monodark" << ThemeVariant::Dark << "10.0.2";
    QTest::addRow("dark2") << "dark2"
                           << "Late Night" << ThemeVariant::Dark << "10.1.0";
    QTest::addRow("dark3") << "dark3"
                           << "Retro Dark" << ThemeVariant::Dark << "10.1.0";
    QTest::addRow("dark4") << "dark4"
                           << "Frozen Dark" << ThemeVariant::Dark << "10.1.0";
}

void TestViewerThemeFactory::builtinThemesBuild()
{
    QFETCH(QString, id);
    QFETCH(QString, displayName);
    QFETCH(ThemeVariant, variant);
    QFETCH(QString, version);

    const QJsonObject json = readJson(QStringLiteral(":/themes/builtin_%1.json").arg(id));
    QVERIFY(!json.isEmpty());

    // Every key of every section is present and readable as a colour.
    static const QMap<QString, int> keyCounts
        = { { "toolbar", 7 }, { "viewer", 4 }, { "goToFlowWidget", 11 }, { "helpAboutDialog", 2 },
              { "whatsNewDialog", 7 }, { "shortcutsIcons", 1 }, { "dialogIcons", 1 }, { "translator", 9 } };
    // Eight colour sections plus "meta" make nine entries. An exact size catches an extra section
    // as well as a lost one, so a new section in the theme files needs an entry in keyCounts.
    QCOMPARE(json.size(), keyCounts.size() + 1);
    for (auto it = keyCounts.begin(); it != keyCounts.end(); ++it) {
        // A section that is missing or not an object becomes an empty object, so the size check
        // below reports it.
        const QJsonObject section = json.value(it.key()).toObject();
        QCOMPARE(section.size(), it.value());
        for (auto key = section.begin(); key != section.end(); ++key)
            QVERIFY2(
                QColor::fromString(key.value().toString()).isValid(), qPrintable(it.key() + "." + key.key()));
    }
    const QJsonObject flow = json.value("goToFlowWidget").toObject();
    const QJsonObject viewer = json.value("viewer").toObject();
    // The flow view has its own two keys, but a built-in theme must give them the same values as
    // the viewer, so changing one means changing both.
    QCOMPARE(flow.value("flowBackgroundColor"), viewer.value("defaultBackgroundColor"));
    QCOMPARE(flow.value("flowTextColor"), viewer.value("defaultTextColor"));

    const Theme theme = viewerThemeFromJson(json);
    QCOMPARE(theme.meta.id, "builtin/" + id);
    QCOMPARE(theme.meta.displayName, displayName);
    QCOMPARE(theme.meta.variant, variant);
    QCOMPARE(theme.meta.targetApp, QStringLiteral("Zimbrel"));
    QCOMPARE(theme.meta.version, version);
    // The record keeps the JSON it was built from, unchanged.
    QCOMPARE(theme.sourceJson, json);

    const QList<QIcon> icons = allIcons(theme);
    for (int i = 0; i < icons.size(); ++i) {
        QVERIFY2(!icons[i].isNull(), qPrintable(QString::number(i)));
        // A second check is needed because an icon made from a file name can be non-null while the
        // file is missing or can't be drawn. Asking for a pixmap forces the picture to be loaded.
        QVERIFY2(!icons[i].pixmap(18, 18).isNull(), qPrintable(QString::number(i)));
    }
    QVERIFY(!theme.translator.fromToPixmap.isNull());
    QVERIFY(!theme.whatsNewDialog.closeButton.isNull());
    QVERIFY(!theme.whatsNewDialog.headerDecoration.isNull());
    // This pixmap is expected to stay empty, unlike the three pictures before it.
    QVERIFY(theme.dialogIcons.goToDialogPixmap.isNull());
    // The style sheets refer to their arrow pictures by path, so the path must lead to a file that
    // was really written.
    QVERIFY(QFileInfo::exists(urlIn(theme.toolbar.styleSheet)));
    QVERIFY(QFileInfo::exists(urlIn(theme.translator.comboBoxStyleSheet)));
}

// Samples that pair one record colour with one built-in theme. They are spread over the themes and
// sections, so a field filled from the wrong key or section is likely to show a different colour.
void TestViewerThemeFactory::fileValuesLandInRecord_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QColor>("expected");
    QTest::addRow("dark viewer background") << "dark"
                                            << "viewer.defaultBackgroundColor" << QColor(0x28, 0x28, 0x28);
    QTest::addRow("light viewer text") << "light"
                                       << "viewer.defaultTextColor" << QColor(0x20, 0x20, 0x20);
    // QColor takes alpha as its last argument, while the text form puts it first: this colour is
    // written #BB000000.
    QTest::addRow("classic info background alpha") << "classic"
                                                   << "viewer.infoBackgroundColor" << QColor(0, 0, 0, 0xBB);
    QTest::addRow("light1 info background alpha")
        << "light1"
        << "viewer.infoBackgroundColor" << QColor(0xF2, 0xF4, 0xF8, 0xCC);
    QTest::addRow("dark4 flow toolbar")
        << "dark4"
        << "goToFlowWidget.toolbarBackgroundColor" << QColor(0x2A, 0x30, 0x3B, 0x99);
    QTest::addRow("light3 flow background")
        << "light3"
        << "goToFlowWidget.flowBackgroundColor" << QColor(0xEF, 0xEB, 0xD4);
    QTest::addRow("dark2 flow text") << "dark2"
                                     << "goToFlowWidget.flowTextColor" << QColor(0x6C, 0x78, 0x9C);
    QTest::addRow("light2 heading") << "light2"
                                    << "helpAboutDialog.headingColor" << QColor(0x2F, 0x33, 0x4D);
    QTest::addRow("dark3 link") << "dark3"
                                << "helpAboutDialog.linkColor" << QColor(0x8E, 0xC0, 0x7C);
    QTest::addRow("light4 whats new background")
        << "light4"
        << "whatsNewDialog.backgroundColor" << QColor(0xFF, 0xF8, 0xF2);
    QTest::addRow("dark1 whats new header") << "dark1"
                                            << "whatsNewDialog.headerTextColor" << QColor(0xFC, 0xFC, 0xFA);
    QTest::addRow("light5 whats new version")
        << "light5"
        << "whatsNewDialog.versionTextColor" << QColor(0xA6, 0xA2, 0x94);
    QTest::addRow("dark whats new content") << "dark"
                                            << "whatsNewDialog.contentTextColor" << QColor(0xE0, 0xE0, 0xE0);
    QTest::addRow("classic whats new link") << "classic"
                                            << "whatsNewDialog.linkColor" << QColor(0xE8, 0xB8, 0x00);
    QTest::addRow("light translator background") << "light"
                                                 << "translator.backgroundColor" << QColor(0xE8, 0xE8, 0xE8);
    QTest::addRow("dark4 translator input") << "dark4"
                                            << "translator.inputBackgroundColor" << QColor(0x3B, 0x42, 0x52);
}

void TestViewerThemeFactory::fileValuesLandInRecord()
{
    QFETCH(QString, id);
    QFETCH(QString, key);
    QFETCH(QColor, expected);
    const Theme theme = viewerThemeFromJson(readJson(QStringLiteral(":/themes/builtin_%1.json").arg(id)));
    const QColor actual = recordColors().value(key)(theme);
    // Compared as #aarrggbb text, which includes alpha and makes a mismatch readable. For the
    // light1 info background the expected text is #ccf2f4f8.
    QCOMPARE(actual.name(QColor::HexArgb), expected.name(QColor::HexArgb));
}

void TestViewerThemeFactory::unreadableValuesKeepDefaults_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QColor>("expected"); // invalid: no default

    const QJsonObject dark = readJson(QStringLiteral(":/themes/builtin_dark.json"));
    // Returns the dark theme with one key replaced, or removed when value is undefined. The shared
    // original stays as it is, so a row changes nothing for the rows after it.
    auto with = [&dark](const QString &section, const QString &key, const QJsonValue &value) {
        QJsonObject copy = dark;
        QJsonObject s = copy.value(section).toObject();
        if (value.isUndefined())
            s.remove(key);
        else
            s.insert(key, value);
        // toObject gave a copy of the section, so the edit counts only once the section is put
        // back.
        copy.insert(section, s);
        return copy;
    };
    auto without = [&dark](const QString &section) {
        QJsonObject copy = dark;
        copy.remove(section);
        return copy;
    };

    // The translator colours have built-in defaults, #404040 and #2a2a2a for the two tested here.
    // The viewer, what's new and help colours have none, so their rows expect an invalid colour
    // when the value can't be read.
    QTest::addRow("translator section missing")
        << without("translator") << "translator.backgroundColor" << QColor(0x40, 0x40, 0x40);
    QTest::addRow("translator key missing")
        << with("translator", "inputBackgroundColor", QJsonValue::Undefined)
        << "translator.inputBackgroundColor" << QColor(0x2A, 0x2A, 0x2A);
    // Five hex digits match none of the lengths QColor accepts, so the text is unreadable as a
    // colour.
    QTest::addRow("translator colour invalid") << with("translator", "backgroundColor", "#12345")
                                               << "translator.backgroundColor" << QColor(0x40, 0x40, 0x40);
    QTest::addRow("translator colour a number") << with("translator", "backgroundColor", 4210752)
                                                << "translator.backgroundColor" << QColor(0x40, 0x40, 0x40);
    // The lambda is called on the spot. It puts a string where the section object belongs, and the
    // result must be the same as if the section were absent.
    QTest::addRow("translator section not an object") << [&] {
        QJsonObject c = dark;
        c.insert("translator", "#FFFFFF");
        return c;
    }() << "translator.inputBackgroundColor" << QColor(0x2A, 0x2A, 0x2A);
    QTest::addRow("viewer section missing")
        << without("viewer") << "viewer.defaultBackgroundColor" << QColor();
    QTest::addRow("viewer colour invalid")
        << with("viewer", "infoBackgroundColor", "not a colour") << "viewer.infoBackgroundColor" << QColor();
    QTest::addRow("whats new key missing") << with("whatsNewDialog", "linkColor", QJsonValue::Undefined)
                                           << "whatsNewDialog.linkColor" << QColor();
    // Values go through QColor's own parser, so SVG colour names work: steelblue is 70, 130, 180.
    QTest::addRow("colour name accepted") << with("helpAboutDialog", "linkColor", "steelblue")
                                          << "helpAboutDialog.linkColor" << QColor(70, 130, 180);
    // In the short form a digit is doubled, so #fa0 becomes #ffaa00.
    QTest::addRow("short form accepted") << with("viewer", "defaultTextColor", "#fa0")
                                         << "viewer.defaultTextColor" << QColor(0xFF, 0xAA, 0x00);
}

void TestViewerThemeFactory::unreadableValuesKeepDefaults()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, key);
    QFETCH(QColor, expected);
    const QColor actual = recordColors().value(key)(viewerThemeFromJson(json));
    // Validity is compared first because an invalid QColor also has a name, #ff000000. Comparing
    // names alone would take a missing colour for black.
    QCOMPARE(actual.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(actual.name(QColor::HexArgb), expected.name(QColor::HexArgb));
}

// With no colours given, the viewer and what's new fields stay invalid, yet the text made from
// them is black, since an invalid QColor prints as #000000 or #ff000000. The translator is the
// exception, because it has defaults of its own.
void TestViewerThemeFactory::metaOnlyThemeIsBlack()
{
    const Theme theme = viewerThemeFromJson(metaOnly(QStringLiteral("test/bare")));
    QVERIFY(!theme.viewer.defaultBackgroundColor.isValid());
    QVERIFY(!theme.whatsNewDialog.linkColor.isValid());
    QCOMPARE(theme.translator.backgroundColor, QColor(0x40, 0x40, 0x40));

    QVERIFY(theme.toolbar.styleSheet.contains("background: #000000;"));
    // Eight digits here and six in the tool bar's sheet: the slider's colours are written with
    // alpha, so black appears as #ff000000.
    QVERIFY(theme.goToFlowWidget.sliderStyleSheet.contains("border: 1px solid #ff000000;"));
    QVERIFY(theme.goToFlowWidget.pageEditStyleSheet.contains("color: #000000;"));
    QCOMPARE(theme.goToFlowWidget.labelStyleSheet, QStringLiteral("QLabel { color: #000000; }"));
    // The %2 must survive the build. It holds the place of the font size, which is not known from
    // the theme.
    QCOMPARE(theme.viewer.infoLabelStyleSheet, QStringLiteral("QLabel { color : #000000; font-size:%2px; }"));
    QVERIFY(theme.translator.textEditStyleSheet.contains("background:#2a2a2a;color:#ffffff;"));

    const QString folder = cacheRoot() + QStringLiteral("/test/bare/");
    // Samples from the tool bar, flow view, menu arrow, shortcuts and what's new pictures, which
    // have no colour in this theme and so come out black.
    for (const char *file : { "open.svg", "open_18x18_disabled.svg", "centerFlow.svg", "menuArrow.svg",
             "shortcuts_group_page.svg", "whatsnew_header.svg" })
        QCOMPARE(svgColors(folder + file), QSet<QString> { "#000000" });
    // The translator's icon colour falls back to #cccccc rather than to black.
    QCOMPARE(svgColors(folder + "speaker.svg"), QSet<QString> { "#cccccc" });
}

// The match is exact and case-sensitive: "dark" gives Dark, and the other rows, from "Dark" to a
// number or no meta at all, give Light.
void TestViewerThemeFactory::metaVariant_data()
{
    QTest::addColumn<QJsonValue>("meta");
    QTest::addColumn<ThemeVariant>("variant");
    QTest::addRow("dark") << QJsonValue(QJsonObject { { "variant", "dark" } }) << ThemeVariant::Dark;
    QTest::addRow("light") << QJsonValue(QJsonObject { { "variant", "light" } }) << ThemeVariant::Light;
    QTest::addRow("capital Dark") << QJsonValue(QJsonObject { { "variant", "Dark" } }) << ThemeVariant::Light;
    QTest::addRow("unknown word") << QJsonValue(QJsonObject { { "variant", "dim" } }) << ThemeVariant::Light;
    QTest::addRow("not a string") << QJsonValue(QJsonObject { { "variant", 1 } }) << ThemeVariant::Light;
    QTest::addRow("no variant") << QJsonValue(QJsonObject { { "id", "x" } }) << ThemeVariant::Light;
    QTest::addRow("meta not an object") << QJsonValue("dark") << ThemeVariant::Light;
    QTest::addRow("no meta") << QJsonValue(QJsonValue::Undefined) << ThemeVariant::Light;
}

void TestViewerThemeFactory::metaVariant()
{
    QFETCH(QJsonValue, meta);
    QFETCH(ThemeVariant, variant);
    QJsonObject json;
    // Undefined stands for the row without meta, so the key is left out of the object altogether.
    if (!meta.isUndefined())
        json.insert("meta", meta);
    const Theme theme = viewerThemeFromJson(json);
    QCOMPARE(theme.meta.variant, variant);
    // None of the rows sets a target application, so the field must stay empty rather than be
    // filled in by the factory.
    QCOMPARE(theme.meta.targetApp, QString());
}

// Gives the picture groups colours that can be told apart, builds the theme and checks that each
// sampled file holds just its own colour. It starts from the dark theme so that the sections and
// keys it doesn't touch keep normal values.
void TestViewerThemeFactory::iconFilesCarryThemeColors()
{
    QJsonObject json = readJson(QStringLiteral(":/themes/builtin_dark.json"));
    QJsonObject toolbar = json.value("toolbar").toObject();
    toolbar.insert("iconColor", "#55FF0000"); // alpha is dropped in pictures
    toolbar.insert("iconDisabledColor", "#00FF00");
    // The mixed case is deliberate: the file must hold #0000ff, so colours are written in lower
    // case whatever the theme file used.
    toolbar.insert("iconCheckedColor", "#0000fF");
    toolbar.insert("menuIndicatorColor", "#123456");
    json.insert("toolbar", toolbar);
    QJsonObject flow = json.value("goToFlowWidget").toObject();
    flow.insert("iconColor", "#ABCDEF");
    json.insert("goToFlowWidget", flow);
    QJsonObject whatsNew = json.value("whatsNewDialog").toObject();
    whatsNew.insert("closeButtonColor", "#010101");
    whatsNew.insert("headerDecorationColor", "#020202");
    json.insert("whatsNewDialog", whatsNew);
    // These two sections have a single key, so they are replaced whole instead of being copied,
    // edited and put back.
    json.insert("shortcutsIcons", QJsonObject { { "iconColor", "#030303" } });
    json.insert("dialogIcons", QJsonObject { { "iconColor", "#040404" } });
    QJsonObject translator = json.value("translator").toObject();
    translator.insert("iconColor", "#050505");
    json.insert("translator", translator);

    const Theme theme = viewerThemeFromJson(json);
    QCOMPARE(theme.meta.id, QStringLiteral("builtin/dark"));
    // The id is still "builtin/dark", so this build overwrites the files that a build of the
    // unaltered dark theme left in the same folder.
    const QString folder = cacheRoot() + QStringLiteral("/builtin/dark/");

    const QMap<QString, QString> expected = {
        { "open.svg", "#ff0000" },
        { "open_disabled.svg", "#00ff00" },
        { "open_checked.svg", "#0000ff" },
        { "open_18x18.svg", "#ff0000" },
        { "open_18x18_disabled.svg", "#00ff00" },
        { "open_18x18_checked.svg", "#0000ff" },
        { "toContinuousScroll_18x18_checked.svg", "#0000ff" },
        { "flow_disabled.svg", "#00ff00" },
        { "menuArrow.svg", "#123456" },
        { "centerFlow.svg", "#abcdef" },
        { "gotoFlow.svg", "#abcdef" },
        { "custom_close_button.svg", "#010101" },
        { "whatsnew_header.svg", "#020202" },
        { "shortcuts_group_comics.svg", "#030303" },
        { "shortcuts_group_reading.svg", "#030303" },
        { "find_folder.svg", "#040404" },
        { "dropDownArrow.svg", "#050505" },
        { "fromTo.svg", "#050505" },
        { "translatorSearch.svg", "#050505" },
    };
    // Equality with a set of one colour fails both when the theme colour is missing and when
    // another fill or stroke colour is left beside it.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(svgColors(folder + it.key()), QSet<QString> { it.value() });

    // The full set: the menu arrow, six files per tool-bar picture and fifteen others.
    QSet<QString> written;
    QDirIterator files(folder, QDir::Files);
    while (files.hasNext())
        written.insert(QFileInfo(files.next()).fileName());
    // Six files are two sizes times three states: open.svg, open_disabled.svg and
    // open_checked.svg, and the same three with _18x18. That makes 1 + 174 + 15 = 190. A picture
    // added to the factory changes this sum.
    QCOMPARE(written.size(), 1 + 29 * 6 + 15);
    for (const QString &name : std::as_const(written)) {
        QFile file(folder + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Searches the raw text, so a leftover #f0f is found even where svgColors doesn't look,
        // such as in a style attribute. None of the colours set above contains that text.
        QVERIFY2(!file.readAll().contains("#f0f"), qPrintable(name));
    }

    QCOMPARE(urlIn(theme.toolbar.styleSheet), folder + "menuArrow.svg");
    QCOMPARE(urlIn(theme.translator.comboBoxStyleSheet), folder + "dropDownArrow.svg");
    // The folder icon must offer exactly one size, 13 by 13.
    QCOMPARE(theme.dialogIcons.findFolderIcon.availableSizes(), QList<QSize> { QSize(13, 13) });

    // The icon modes show the files of their colours.
    const QImage normal = theme.toolbar.closeIcon.pixmap(24, 24, QIcon::Normal, QIcon::Off).toImage();
    // Disabled is asked for together with On, and the disabled colour must win over the checked
    // one.
    const QImage disabled = theme.toolbar.closeIcon.pixmap(24, 24, QIcon::Disabled, QIcon::On).toImage();
    const QImage checked = theme.toolbar.closeIcon18.pixmap(18, 18, QIcon::Normal, QIcon::On).toImage();
    // The middle pixel is where the strokes of the closing cross meet, so it carries the icon's
    // colour: (12, 12) in 24 pixels and (9, 9) in 18.
    QCOMPARE(normal.pixelColor(12, 12).name(), QStringLiteral("#ff0000"));
    QCOMPARE(disabled.pixelColor(12, 12).name(), QStringLiteral("#00ff00"));
    QCOMPARE(checked.pixelColor(9, 9).name(), QStringLiteral("#0000ff"));

    // A second build rewrites the same files with the same content.
    QFile first(folder + "open.svg");
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    // Closed before the next build writes the same file, and opened again afterwards so that
    // reading starts from the beginning.
    first.close();
    viewerThemeFromJson(json);
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), before);
}

// Builds one theme and lets the rows share its style sheets. Every colour is distinct, with A for
// the tool bar, B for the viewer, C for the flow view and D for the translator, so a wrong one in
// a fragment shows which key it came from.
void TestViewerThemeFactory::styleSheetsCarryColors_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QString>("fragment");

    QJsonObject json { { "meta", QJsonObject { { "id", "test/styles" } } } };
    json.insert("toolbar",
        QJsonObject { { "backgroundColor", "#A1A1A1" }, { "separatorColor", "#A2A2A2" },
            { "checkedButtonColor", "#88A3A3A3" } });
    json.insert("viewer", QJsonObject { { "infoTextColor", "#B1B1B1" } });
    json.insert("goToFlowWidget",
        QJsonObject { { "sliderBorderColor", "#22C1C1C1" }, { "sliderGrooveColor", "#77C2C2C2" },
            { "sliderHandleColor", "#C3C3C3" }, { "editBorderColor", "#66C4C4C4" },
            { "editBackgroundColor", "#55C5C5C5" }, { "editTextColor", "#44C6C6C6" },
            { "labelTextColor", "#C7C7C7" } });
    json.insert("translator",
        QJsonObject { { "backgroundColor", "#D1D1D1" }, { "inputBackgroundColor", "#D2D2D2" },
            { "inputDarkerBackgroundColor", "#D3D3D3" }, { "selectionBackgroundColor", "#D4D4D4" },
            { "primaryTextColor", "#D5D5D5" }, { "secondaryTextColor", "#D6D6D6" },
            { "scrollbarHandleColor", "#D7D7D7" }, { "borderColor", "#D8D8D8" } });
    // Built once here rather than in the test function; the rows store the finished strings, so
    // they don't depend on this object afterwards.
    const Theme t = viewerThemeFromJson(json);

    // The fragments include the text around a colour, because the colour alone would not prove
    // that it reached the right property.
    QTest::addRow("toolbar background")
        << t.toolbar.styleSheet << "QToolBar { border: none; background: #a1a1a1; }\n";
    QTest::addRow("toolbar separator") << t.toolbar.styleSheet << "separator { background: #a2a2a2;";
    // The theme value was #88A3A3A3: the tool bar's sheet uses the six-digit form, so the leading
    // 88 is gone.
    QTest::addRow("toolbar checked drops alpha") << t.toolbar.styleSheet << "background-color: #a3a3a3; }";
    QTest::addRow("info label keeps font size")
        << t.viewer.infoLabelStyleSheet << "color : #b1b1b1; font-size:%2px;";
    QTest::addRow("slider border keeps alpha") << t.goToFlowWidget.sliderStyleSheet << "solid #22c1c1c1;";
    QTest::addRow("slider groove keeps alpha")
        << t.goToFlowWidget.sliderStyleSheet << "background: #77c2c2c2;";
    // The handle was given without alpha as #C3C3C3, and the form with alpha adds ff for opaque.
    QTest::addRow("slider handle opaque") << t.goToFlowWidget.sliderStyleSheet << "background: #ffc3c3c3;";
    QTest::addRow("page edit border") << t.goToFlowWidget.pageEditStyleSheet << "solid #66c4c4c4;";
    QTest::addRow("page edit background") << t.goToFlowWidget.pageEditStyleSheet << "background: #55c5c5c5;";
    // Within this one sheet the border and background keep their alpha, while the text colour
    // #44C6C6C6 loses it.
    QTest::addRow("page edit text drops alpha") << t.goToFlowWidget.pageEditStyleSheet << "color: #c6c6c6;";
    QTest::addRow("flow label") << t.goToFlowWidget.labelStyleSheet << "color: #c7c7c7;";
    QTest::addRow("scroll bar background")
        << t.translator.scrollBarStyleSheet << "vertical { border: none; background: #d1d1d1;";
    QTest::addRow("scroll bar handle")
        << t.translator.scrollBarStyleSheet << "{ background: #d7d7d7; width: 7px;";
    QTest::addRow("text edit") << t.translator.textEditStyleSheet << "background:#d2d2d2;color:#d5d5d5;";
    QTest::addRow("combo box") << t.translator.comboBoxStyleSheet
                               << "{border:none;background:#d2d2d2;color:#d5d5d5;";
    QTest::addRow("combo box list")
        << t.translator.comboBoxStyleSheet
        << "background:#d3d3d3; color:#d5d5d5; selection-background-color: #d4d4d4;";
    QTest::addRow("button") << t.translator.buttonStyleSheet
                            << "solid #d8d8d8; background:#d2d2d2; color:#d5d5d5;";
    QTest::addRow("title") << t.translator.titleStyleSheet << "color:#d5d5d5;}";
    QTest::addRow("secondary label") << t.translator.secondaryLabelStyleSheet << "color:#d6d6d6;}";
    QTest::addRow("primary label") << t.translator.primaryLabelStyleSheet << "{color:#d5d5d5;";
}

void TestViewerThemeFactory::styleSheetsCarryColors()
{
    QFETCH(QString, styleSheet);
    QFETCH(QString, fragment);
    QVERIFY2(styleSheet.contains(fragment), qPrintable(styleSheet));
    // A %1 left over would mean a placeholder was not filled. The %2 of the info label is not
    // covered by this, since it is meant to stay.
    QVERIFY(!styleSheet.contains("%1"));
}

// Both close icons are present in one theme but in different colours. The classic theme makes a
// mix-up visible: #404040 for the tool bar and #cccccc for the translator. Building the
// translator's icon must not recolour close.svg, which belongs to the tool bar.
void TestViewerThemeFactory::translatorCloseKeepsToolbarClose()
{
    QJsonObject json = readJson(QStringLiteral(":/themes/builtin_classic.json"));
    const Theme theme = viewerThemeFromJson(json);
    const QString folder = cacheRoot() + QStringLiteral("/builtin/classic/");
    QCOMPARE(svgColors(folder + "close.svg"), QSet<QString> { "#404040" });
    QCOMPARE(theme.toolbar.closeIcon.pixmap(24, 24).toImage().pixelColor(12, 12).name(),
        QStringLiteral("#404040"));
    QCOMPARE(theme.translator.closeIcon.pixmap(14, 14).toImage().pixelColor(7, 7).name(),
        QStringLiteral("#cccccc"));
}

// Ids that would lead out of the cache folder, or name no proper folder, if they were joined to
// the path as they are. The theme must still be built, with its pictures somewhere inside the
// cache.
void TestViewerThemeFactory::cachePathStaysInsideCacheFolder_data()
{
    QTest::addColumn<QString>("id");
    QTest::addRow("parent") << "..";
    QTest::addRow("parent first") << "../escaped";
    // From the themes folder, "builtin/.." leads back to it and the next two steps climb to the
    // parent of the data folder.
    QTest::addRow("deep parent") << "builtin/../../../escaped";
    QTest::addRow("absolute") << QDir::tempPath() + "/escaped";
    QTest::addRow("backslashes") << "..\\..\\escaped";
    QTest::addRow("empty element") << "builtin//x";
    QTest::addRow("dot") << "./x";
    QTest::addRow("empty") << "";
}

void TestViewerThemeFactory::cachePathStaysInsideCacheFolder()
{
    QFETCH(QString, id);
    const QString dataRoot
        = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).canonicalPath();
    const Theme theme = viewerThemeFromJson(metaOnly(id));

    // The menu arrow's path in the style sheet shows which folder the factory really used for this
    // id.
    const QString arrow = urlIn(theme.toolbar.styleSheet);
    QVERIFY2(!arrow.isEmpty(), qPrintable(theme.toolbar.styleSheet));
    // The canonical path has ".." and symbolic links resolved, so a comparison of prefixes is
    // meaningful. It is empty if the file doesn't exist, and then the check below fails too.
    const QString where = QFileInfo(arrow).canonicalFilePath();
    // The added slash keeps a neighbour such as "themes2" from passing as the themes folder.
    QVERIFY2(where.startsWith(QDir(cacheRoot()).canonicalPath() + "/"), qPrintable(where));
    // Where three of the ids would end up if taken literally: "../escaped" beside the themes
    // folder, the absolute id in the temporary folder, and "builtin/../../../escaped" one level
    // above the data folder.
    for (const QString &outside :
        { dataRoot + "/escaped", QDir::tempPath() + "/escaped", QDir::cleanPath(dataRoot + "/../escaped") })
        QVERIFY2(!QFileInfo::exists(outside), qPrintable(outside));
}

void TestViewerThemeFactory::unwritableCacheLeavesPicturesNull()
{
    // A plain file where the theme's folder belongs: no picture can be written.
    QVERIFY(QDir().mkpath(cacheRoot() + "/test"));
    QFile blocker(cacheRoot() + "/test/blocked");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // The empty file stays on disk after the test, so another theme that needs its pictures can't
    // use the id "test/blocked".
    blocker.close();

    auto capture = std::make_shared<CapturingDestination>();
    // The logger is global, so the capture is attached just around the build and collects what the
    // build reports.
    QsLogging::Logger::instance().addDestination(capture);
    const Theme theme = viewerThemeFromJson(metaOnly(QStringLiteral("test/blocked")));
    const QStringList warnings = capture->lines();
    // Comes before the checks, because a failing QVERIFY returns from the function at once and
    // would leave the capture attached for later tests. It removes other destinations as well.
    QsLogging::Logger::instance().removeAllDestinations();
    QVERIFY(!warnings.isEmpty());
    // Failing to write must be the only kind of warning; a different message would mean that a
    // later step stumbled over the missing files.
    for (const QString &warning : std::as_const(warnings))
        QVERIFY2(warning.startsWith("Failed to write SVG:"), qPrintable(warning));
    QVERIFY(theme.toolbar.openIcon.isNull());
    QVERIFY(theme.translator.closeIcon.isNull());
    QVERIFY(theme.dialogIcons.findFolderIcon.isNull());
    QVERIFY(theme.whatsNewDialog.headerDecoration.isNull());
    // With no arrow file written, the style sheet must not point to one.
    QCOMPARE(urlIn(theme.toolbar.styleSheet), QString());
    // Colours and style sheets are still made.
    QCOMPARE(theme.translator.backgroundColor, QColor(0x40, 0x40, 0x40));
    QVERIFY(theme.goToFlowWidget.labelStyleSheet.contains("#000000"));
}

// The twin is the 18-pixel picture's name as the factory derives it: "_18x18" goes in front of the
// extension, or at the end when there is none.
void TestViewerThemeFactory::missingPictureWarnsAndDrawsNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("twin");
    QTest::addRow("svg file") << ":/images/none/ghost.svg" << ":/images/none/ghost_18x18.svg";
    QTest::addRow("no extension") << ":/images/none/ghost" << ":/images/none/ghost_18x18";
}

void TestViewerThemeFactory::missingPictureWarnsAndDrawsNothing()
{
    QFETCH(QString, path);
    QFETCH(QString, twin);
    auto capture = std::make_shared<CapturingDestination>();
    QsLogging::Logger::instance().addDestination(capture);
    QIcon icon;
    QIcon icon18;
    ThemeMeta meta;
    meta.id = QStringLiteral("test/missing");
    // Called directly instead of through a theme, so the source path can be one that doesn't
    // exist. The meta needs just an id, which names the cache folder; red, green and blue are
    // stand-alone test colours.
    makeToolbarIconPair(icon, icon18, path, Qt::red, Qt::green, Qt::blue, meta);
    const QStringList warnings = capture->lines();
    QsLogging::Logger::instance().removeAllDestinations();

    // Both paths must be reported, so a failure on the first picture doesn't stop the attempt at
    // the second.
    QVERIFY2(warnings.contains("Failed to open SVG resource: " + path), qPrintable(warnings.join('\n')));
    QVERIFY2(warnings.contains("Failed to open SVG resource: " + twin), qPrintable(warnings.join('\n')));
    for (const QIcon &drawn : {icon, icon18}) {
        const QImage image = drawn.pixmap(18, 18).toImage();
        // Nothing may be drawn, so a pixel with any opacity fails. An icon that gives a null
        // pixmap passes as well: its image has height 0 and the loop doesn't run.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    }
}

// Icons and pixmaps need a running GUI application, so the variant without one would not do here.
QTEST_MAIN(TestViewerThemeFactory)
#include "tst_viewerthemefactory.moc"
