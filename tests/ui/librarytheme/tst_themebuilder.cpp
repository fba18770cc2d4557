/*
 * Feeds theme JSON, either built-in resource files or edited copies of them, to themeFromJson and
 * checks the Theme that comes back: metadata, colours, style sheet strings, pixmaps and icons.
 * Building a theme also writes recoloured SVG files into the folder that themePictureFolder gives
 * for its id, so tests that read those files build the theme first and then look there. Tables of
 * accessor lambdas let data rows name a Theme member by a string. The tests share no fixture
 * object, but themes with the same id share a folder, so tests that look for absent files set an
 * id of their own.
 */
#include "svgrecolor.h"
#include "theme.h"
#include "themebuilder.h"
#include "themejson.h"
#include "themestore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <functional>

namespace {

// Builds the resource path from the short name, so "light2" reads ":/themes/builtin_light2.json".
// The object is a fresh value on each call, and tests edit it freely without affecting one
// another.
QJsonObject builtinJson(const QString &shortName)
{
    return readJsonObjectFile(QStringLiteral(":/themes/builtin_%1.json").arg(shortName));
}

// Every colour an SVG file paints with, lower case, from its fill, stroke and stop attributes.
QSet<QString> paintedColours(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty set, so a later contains() check on a colour fails. This
    // is a different result from the "parse error" entry returned for a file that opens but is not
    // well-formed XML.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> colours;
    QXmlStreamReader xml(&file);
    // The reader also reports its end after a parse error, so a broken file stops the loop instead
    // of spinning. The error itself is picked up after the loop.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute &attribute : xml.attributes()) {
            const QString name = attribute.name().toString();
            // Just these three presentation attributes are looked at. A colour set through a style
            // attribute or inside a style element is not collected, which is why
            // noPlaceholderSurvivesABuild also scans the raw text.
            if (name == QLatin1String("fill") || name == QLatin1String("stroke") || name == QLatin1String("stop-color")) {
                // Lower-casing makes "#DB4725" and "#db4725" one entry, so callers must compare
                // with lower-case text. Values such as "none", a colour name or "url(#id)" do not
                // begin with "#" and are left out. Short forms are not expanded: "#fff" and
                // "#ffffff" stay two different entries.
                const QString value = attribute.value().toString().toLower();
                if (value.startsWith(QLatin1Char('#')))
                    colours.insert(value);
            }
        }
    }
    // After an error the colours found so far are dropped and one marker takes their place. The
    // marker cannot equal a colour, as collected values start with "#", so colour checks fail on a
    // broken file and a caller can also test for the marker by name.
    return xml.hasError() ? QSet<QString>{QStringLiteral("parse error")} : colours;
}

using Member = std::function<QString(const Theme &)>;

// The style sheets the goldens cover, by name.
const QHash<QString, Member> &styleSheets()
{
    // Built on the first call and then shared by all rows. The keys are the strings that the
    // golden rows use, and some carry a prefix because several sections have a member of the same
    // name: "titleLabelQSS" exists in emptyContainer, importWidget and serverConfigDialog. A new
    // golden row needs its member listed here first, or styleSheetsMatchGoldens stops at its
    // contains() check.
    static const QHash<QString, Member> members = {
        {"smallLabelQSS", [](const Theme &t) { return t.metadataScraperDialog.smallLabelQSS; }},
        {"largeLabelQSS", [](const Theme &t) { return t.metadataScraperDialog.largeLabelQSS; }},
        {"filledLabelQSS", [](const Theme &t) { return t.metadataScraperDialog.filledLabelQSS; }},
        {"radioButtonQSS", [](const Theme &t) { return t.metadataScraperDialog.radioButtonQSS; }},
        {"checkBoxQSS", [](const Theme &t) { return t.metadataScraperDialog.checkBoxQSS; }},
        {"lineEditQSS", [](const Theme &t) { return t.metadataScraperDialog.lineEditQSS; }},
        {"flatButtonQSS", [](const Theme &t) { return t.metadataScraperDialog.flatButtonQSS; }},
        {"accentWidgetQSS", [](const Theme &t) { return t.metadataScraperDialog.accentWidgetQSS; }},
        {"linkLabelQSS", [](const Theme &t) { return t.metadataScraperDialog.linkLabelQSS; }},
        {"dialogQSS", [](const Theme &t) { return t.metadataScraperDialog.dialogQSS; }},
        {"borderedButtonQSS", [](const Theme &t) { return t.metadataScraperDialog.borderedButtonQSS; }},
        {"toolButtonQSS", [](const Theme &t) { return t.metadataScraperDialog.toolButtonQSS; }},
        {"emptyTitleLabelQSS", [](const Theme &t) { return t.emptyContainer.titleLabelQSS; }},
        {"sidebarSplitterQSS", [](const Theme &t) { return t.sidebar.splitterQSS; }},
        {"importTitleLabelQSS", [](const Theme &t) { return t.importWidget.titleLabelQSS; }},
        {"serverTitleLabelQSS", [](const Theme &t) { return t.serverConfigDialog.titleLabelQSS; }},
        {"serverPropagandaLabelQSS", [](const Theme &t) { return t.serverConfigDialog.propagandaLabelQSS; }},
        {"serverSecondaryTextLabelQSS", [](const Theme &t) { return t.serverConfigDialog.secondaryTextLabelQSS; }},
        {"serverCheckBoxQSS", [](const Theme &t) { return t.serverConfigDialog.checkBoxQSS; }},
        {"comicsTableViewQSS", [](const Theme &t) { return t.comicsViewTable.tableViewQSS; }},
        {"folderNameLabelQSS", [](const Theme &t) { return t.mainToolbar.folderNameLabelQSS; }},
        {"mainToolButtonQSS", [](const Theme &t) { return t.mainToolbar.toolButtonQSS; }},
        {"verticalSplitterQSS", [](const Theme &t) { return t.contentSplitter.verticalSplitterQSS; }},
        {"horizontalSplitterQSS", [](const Theme &t) { return t.contentSplitter.horizontalSplitterQSS; }},
        {"comicsToolbarQSS", [](const Theme &t) { return t.comicsViewToolbar.toolbarQSS; }},
        {"searchLineEditQSS", [](const Theme &t) { return t.searchLineEdit.lineEditQSS; }},
        {"searchLabelQSS", [](const Theme &t) { return t.searchLineEdit.labelQSS; }},
        {"treeViewQSS", [](const Theme &t) { return t.navigationTree.treeViewQSS; }},
        {"scraperTableViewQSS", [](const Theme &t) { return t.metadataScraperDialog.tableViewQSS; }},
    };
    return members;
}

using ColourMember = std::function<QColor(const Theme &)>;

// Ties one colour in the JSON to the Theme member that must hold it. The test writes or reads the
// colour through section and key, and reads the built result through member, so the two sides meet
// without sharing any code of the builder.
struct ColourKey {
    // Both names are plain pointers. They come from string literals made by the macro, which live
    // as long as the program, so nothing has to own or copy them.
    const char *section;
    const char *key;
    // Returns the colour by value from whichever theme it is given, so one entry serves for all
    // themes.
    ColourMember member;
};

// The colours the builder hands on as they are, each with the file's key it comes from.
#define ZIMBREL_COLOUR(section, key) ColourKey{#section, #key, [](const Theme &t) { return t.section.key; }}
const QList<ColourKey> &colourKeys()
{
    // The macro uses one spelling three times: ZIMBREL_COLOUR(comicFlow, textColor) becomes
    // {"comicFlow", "textColor", a lambda returning t.comicFlow.textColor}. It therefore fits only
    // colours whose JSON section and key are named exactly like the struct members; any other
    // colour would need a ColourKey written out by hand. A misspelt member fails to compile, and a
    // key absent from the file is caught when the test runs.
    static const QList<ColourKey> keys = {
        ZIMBREL_COLOUR(comicFlow, backgroundColor),
        ZIMBREL_COLOUR(comicFlow, textColor),
        ZIMBREL_COLOUR(metadataScraperDialog, buttonBackgroundColor),
        ZIMBREL_COLOUR(metadataScraperDialog, busyIndicatorColor),
        ZIMBREL_COLOUR(helpAboutDialog, headingColor),
        ZIMBREL_COLOUR(helpAboutDialog, linkColor),
        ZIMBREL_COLOUR(whatsNewDialog, backgroundColor),
        ZIMBREL_COLOUR(whatsNewDialog, headerTextColor),
        ZIMBREL_COLOUR(whatsNewDialog, versionTextColor),
        ZIMBREL_COLOUR(whatsNewDialog, contentTextColor),
        ZIMBREL_COLOUR(whatsNewDialog, linkColor),
        ZIMBREL_COLOUR(emptyContainer, backgroundColor),
        ZIMBREL_COLOUR(noLibrariesWidget, backgroundColor),
        ZIMBREL_COLOUR(noLibrariesWidget, textColor),
        ZIMBREL_COLOUR(noLibrariesWidget, descriptionTextColor),
        ZIMBREL_COLOUR(sidebar, backgroundColor),
        ZIMBREL_COLOUR(sidebar, separatorColor),
        ZIMBREL_COLOUR(sidebar, sectionSeparatorColor),
        ZIMBREL_COLOUR(sidebar, titleTextColor),
        ZIMBREL_COLOUR(sidebar, titleDropShadowColor),
        ZIMBREL_COLOUR(sidebar, busyIndicatorColor),
        ZIMBREL_COLOUR(libraryItem, textColor),
        ZIMBREL_COLOUR(libraryItem, selectedTextColor),
        ZIMBREL_COLOUR(libraryItem, selectedBackgroundColor),
        ZIMBREL_COLOUR(importWidget, backgroundColor),
        ZIMBREL_COLOUR(importWidget, descriptionTextColor),
        ZIMBREL_COLOUR(importWidget, currentComicTextColor),
        ZIMBREL_COLOUR(importWidget, coversViewBackgroundColor),
        ZIMBREL_COLOUR(importWidget, coversLabelColor),
        ZIMBREL_COLOUR(serverConfigDialog, linkColor),
        ZIMBREL_COLOUR(serverConfigDialog, qrBackgroundColor),
        ZIMBREL_COLOUR(serverConfigDialog, qrForegroundColor),
        ZIMBREL_COLOUR(navigationTree, folderNotCompletedColor),
        ZIMBREL_COLOUR(navigationTree, newItemColor),
        ZIMBREL_COLOUR(comicsViewTable, starRatingColor),
        ZIMBREL_COLOUR(comicsViewTable, starRatingSelectedColor),
        ZIMBREL_COLOUR(gridAndInfoView, backgroundColor),
        ZIMBREL_COLOUR(gridAndInfoView, cellColor),
        ZIMBREL_COLOUR(gridAndInfoView, cellColorWithBackground),
        ZIMBREL_COLOUR(gridAndInfoView, cellSelectedColor),
        ZIMBREL_COLOUR(gridAndInfoView, cellSelectedBorderColor),
        ZIMBREL_COLOUR(gridAndInfoView, borderColor),
        ZIMBREL_COLOUR(gridAndInfoView, itemTitleColor),
        ZIMBREL_COLOUR(gridAndInfoView, itemDetailsColor),
        ZIMBREL_COLOUR(gridAndInfoView, infoBackgroundColor),
        ZIMBREL_COLOUR(gridAndInfoView, infoMetadataTextColor),
        ZIMBREL_COLOUR(gridAndInfoView, infoTextColor),
        ZIMBREL_COLOUR(gridAndInfoView, ratingUnselectedColor),
        ZIMBREL_COLOUR(gridAndInfoView, ratingSelectedColor),
        ZIMBREL_COLOUR(gridAndInfoView, favUncheckedColor),
        ZIMBREL_COLOUR(gridAndInfoView, favCheckedColor),
        ZIMBREL_COLOUR(gridAndInfoView, readTickUncheckedColor),
        ZIMBREL_COLOUR(gridAndInfoView, readTickCheckedColor),
        ZIMBREL_COLOUR(gridAndInfoView, currentComicBackgroundColor),
        ZIMBREL_COLOUR(gridAndInfoView, continueReadingBackgroundColor),
        ZIMBREL_COLOUR(gridAndInfoView, continueReadingTextColor),
        ZIMBREL_COLOUR(gridAndInfoView, backgroundBlurOverlayColor),
        ZIMBREL_COLOUR(gridAndInfoView, newItemColor),
        ZIMBREL_COLOUR(gridAndInfoView, buttonColor),
        ZIMBREL_COLOUR(gridAndInfoView, buttonTextColor),
        ZIMBREL_COLOUR(gridAndInfoView, linkColor),
        ZIMBREL_COLOUR(gridAndInfoView, scrollbarColor),
        ZIMBREL_COLOUR(gridAndInfoView, scrollbarBorderColor),
        ZIMBREL_COLOUR(gridAndInfoView, infoScrollbarColor),
        ZIMBREL_COLOUR(gridAndInfoView, comicCoverBorderColor),
        ZIMBREL_COLOUR(gridAndInfoView, folderCoverBorderColor),
        ZIMBREL_COLOUR(gridAndInfoView, placeholderFolder1Color),
        ZIMBREL_COLOUR(gridAndInfoView, placeholderFolder1BorderColor),
        ZIMBREL_COLOUR(gridAndInfoView, placeholderFolder2Color),
        ZIMBREL_COLOUR(gridAndInfoView, placeholderFolder2BorderColor),
        ZIMBREL_COLOUR(gridAndInfoView, currentComicCoverShadowColor),
        ZIMBREL_COLOUR(gridAndInfoView, buttonShadowColor),
        ZIMBREL_COLOUR(mainToolbar, backgroundColor),
        ZIMBREL_COLOUR(mainToolbar, folderNameColor),
        ZIMBREL_COLOUR(searchLineEdit, iconColor),
    };
    return keys;
}
#undef ZIMBREL_COLOUR

// Which pixels a picture covers, and how much: the same whatever colours it is painted in.
QImage coverage(const QIcon &icon)
{
    // Alpha8 keeps the alpha channel and throws the colours away, so a recoloured icon and its
    // untouched source compare equal when their shapes match. Both sides of a comparison must come
    // through here, as that gives them the same requested size and format. An icon that draws
    // nothing yields a null image, which callers have to rule out themselves.
    return icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_Alpha8);
}

} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in "_data" is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row and reads its
// columns with QFETCH. A failed QVERIFY or QCOMPARE returns from the current slot, so the later
// checks of that row are skipped.
class TestThemeBuilder : public QObject
{
    Q_OBJECT

private slots:
    void everyBuiltinThemeLoads_data();
    void everyBuiltinThemeLoads();
    void roundTripKeepsTheFile();
    void missingSectionsAndKeysKeepDefaults();
    void malformedValues();
    void styleSheetsMatchGoldens_data();
    void styleSheetsMatchGoldens();
    void serverDialogCardIsDarkened_data();
    void serverDialogCardIsDarkened();
    void splittersTakeTheirOwnSize();
    void labelColours_data();
    void labelColours();
    void systemFolderOverlayOnlyWhenAsked();
    void recolouredFilesCarryTheThemeColours_data();
    void recolouredFilesCarryTheThemeColours();
    void noPlaceholderSurvivesABuild();
    void picturesShowTheThemeColours();
    void copiesOutliveTheirSource();
    void picturesFollowTheDevicePixelRatio();
    void coloursComeFromTheirOwnKeys_data();
    void coloursComeFromTheirOwnKeys();
    void iconsDrawTheirOwnPictures_data();
    void iconsDrawTheirOwnPictures();
};

// The expected metadata is written out here rather than read from the files, so a changed name,
// variant or version in a theme file has to be matched by an edit to its row. The "classic" row is
// Dark although its short name says nothing about it, so the variant cannot be worked out from the
// name.
void TestThemeBuilder::everyBuiltinThemeLoads_data()
{
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<ThemeVariant>("variant");
    QTest::addColumn<QString>("version");

    const auto light = ThemeVariant::Light;
    const auto dark = ThemeVariant::Dark;
    QTest::newRow("classic") << "classic" << "Default Classic" << dark << "10.0.0";
    QTest::newRow("light") << "light" << "Default Light" << light << "10.0.0";
    QTest::newRow("dark") << "dark" << "Default Dark" << dark << "10.0.0";
    QTest::newRow("light1") << "light1" << "Pastel" << light << "10.1.0";
    QTest::newRow("light2") << "light2" << "Late Day" << light << "10.1.0";
    QTest::newRow("light3") << "light3" << "Fadegreen" << light << "10.1.0";
    QTest::newRow("light4") << "light4" << "Rose" << light << "10.1.0";
    QTest::newRow("light5") << "light5" << "Lotus" << light << "10.1.0";
    QTest::newRow("dark1") << "dark1" << "Monodark" << dark << "10.0.2";
    QTest::newRow("dark2") << "dark2" << "Late Night" << dark << "10.1.0";
    QTest::newRow("dark3") << "dark3" << "Retro Dark" << dark << "10.1.0";
    QTest::newRow("dark4") << "dark4" << "Frozen Dark" << dark << "10.1.0";
}

// Runs once per built-in theme and checks two things: the metadata is carried over exactly, and
// pictures from many different sections have been made. The missing-key defaults are left to
// another test, since the files used here are meant to be complete.
void TestThemeBuilder::everyBuiltinThemeLoads()
{
    QFETCH(QString, shortName);
    QFETCH(QString, displayName);
    QFETCH(ThemeVariant, variant);
    QFETCH(QString, version);

    const QJsonObject json = builtinJson(shortName);
    // Stops here if the resource gave nothing. Otherwise an empty object would be built into a
    // theme of defaults, and the failures below would point at the builder instead of the file.
    QVERIFY(!json.isEmpty());
    const Theme theme = themeFromJson(json);
    QCOMPARE(theme.meta.id, QStringLiteral("builtin/") + shortName);
    QCOMPARE(theme.meta.displayName, displayName);
    QCOMPARE(theme.meta.variant, variant);
    QCOMPARE(theme.meta.targetApp, QStringLiteral("ZimbrelLibrary"));
    QCOMPARE(theme.meta.version, version);

    // Every section gives every key: the built files reach every member.
    const QList<QPair<const char *, bool>> pictures = {
        {"readRibbon", !theme.comicFlow.readRibbon.isNull()},
        {"closeButton", !theme.whatsNewDialog.closeButton.isNull()},
        {"emptyFolderPixmap", !theme.emptyContainer.emptyFolderPixmap.isNull()},
        {"noLibrariesLine", !theme.noLibrariesWidget.noLibrariesLine.isNull()},
        {"glowLine", !theme.importWidget.glowLine.isNull()},
        {"backgroundDecoration", !theme.serverConfigDialog.backgroundDecoration.isNull()},
        {"divider", !theme.mainToolbar.divider.isNull()},
        {"searchIcon", !theme.searchLineEdit.searchIcon.isNull()},
        {"importLibrary", !theme.dialogIcons.importLibrary.isNull()},
        {"renameListIcon", !theme.sidebarIcons.renameListIcon.isNull()},
        {"folderReadIcon", !theme.navigationTree.folderReadIcon.isNull()},
        {"smallGridZoomIcon", !theme.comicsViewToolbar.smallGridZoomIcon.isNull()},
        {"closeIcon", !theme.menuIcons.closeIcon.isNull()},
        {"visualizationIcon", !theme.shortcutsIcons.visualizationIcon.isNull()},
        {"findFolderIcon", !theme.dialogIcons.findFolderIcon.isNull()},
        {"listIcon", !theme.readingListIcons.listIcon.isNull()},
    };
    // Each bool was worked out while the list was built, so the loop only reports. The member's
    // name is passed as the failure message because the condition alone would not tell which
    // picture is missing.
    for (const auto &[member, present] : pictures)
        QVERIFY2(present, member);
    // A full theme gives twelve label colours, and each name maps to a number from 1 to 12 for the
    // empty-list pictures. Comparing the whole key list catches both a gap and an extra number,
    // which a size check alone would not.
    QCOMPARE(theme.readingListIcons.labelIcons.size(), 12);
    QCOMPARE(theme.emptyContainer.emptyLabelPixmaps.keys(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    QVERIFY(QFile::exists(theme.gridAndInfoView.infoIndicatorPath));
    QVERIFY(theme.gridAndInfoView.backgroundColor.isValid());
    // The overlay belongs to themes that ask for system folder icons. None of the rows should have
    // one, and systemFolderOverlayOnlyWhenAsked covers the other case.
    QVERIFY(theme.sidebarIcons.folderReadOverlay.isNull());
}

void TestThemeBuilder::roundTripKeepsTheFile()
{
    // Saving the record's source as a user theme and reading the file back gives the
    // built-in file again, up to the upper-cased hex colours and the new identity.
    QTemporaryDir dir;
    // Declared before the store so that it is destroyed after it. The directory and the files
    // saved in it go away at the end of the test.
    QVERIFY(dir.isValid());
    // The store gets the built-in resources and a "user" folder inside the temporary directory, so
    // saving does not touch the user's real themes.
    ThemeStore store(QStringLiteral(":/themes"), dir.filePath(QStringLiteral("user")), QStringLiteral("ZimbrelLibrary"));
    const QStringList names = {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("light4")};
    for (const QString &name : names) {
        QJsonObject original = builtinJson(name);
        QJsonObject json = original;
        // A section taken out of a QJsonObject is a copy. Changing it has no effect on the parent
        // until it is inserted again, so edits in these tests follow the same pattern: take the
        // section, change it, put it back.
        QJsonObject meta = json.value(QLatin1String("meta")).toObject();
        meta.insert(QStringLiteral("id"), QStringLiteral("user/round-trip-") + name);
        json.insert(QStringLiteral("meta"), meta);
        // Lower-case some colours so the normalising has work to do.
        QJsonObject flow = json.value(QLatin1String("comicFlow")).toObject();
        // If textColor is "#ABCDEF" in the file, the theme is built from "#abcdef" and the saved
        // file must hold "#ABCDEF" again. For a colour without letters this step changes nothing.
        flow.insert(QStringLiteral("textColor"), flow.value(QLatin1String("textColor")).toString().toLower());
        json.insert(QStringLiteral("comicFlow"), flow);

        const Theme theme = themeFromJson(json);
        // The record keeps the JSON exactly as it was passed in, lower-case colour included.
        // Normalising therefore has to happen on saving, and the comparison further down would not
        // prove that if the builder had already done it.
        QCOMPARE(theme.sourceJson, json);
        const QString id = store.saveUserTheme(theme.sourceJson);
        QCOMPARE(id, QStringLiteral("user/round-trip-") + name);

        // The part of the id after "user/" becomes the file name, so "user/round-trip-light" is
        // read back from "user/round-trip-light.json" in the temporary directory.
        QJsonObject reread = readJsonObjectFile(dir.filePath(QStringLiteral("user/round-trip-%1.json").arg(name)));
        QJsonObject rereadMeta = reread.value(QLatin1String("meta")).toObject();
        QCOMPARE(rereadMeta.value(QLatin1String("id")).toString(), id);
        // The id is the one member that was changed on purpose, so the original is put back before
        // comparing. Without this the whole-object comparison below would fail on a correct save.
        rereadMeta.insert(QStringLiteral("id"), original.value(QLatin1String("meta")).toObject().value(QLatin1String("id")));
        reread.insert(QStringLiteral("meta"), rereadMeta);
        // The original is normalised too, so any lower-case hex colours already in the built-in
        // file do not count as differences. Whatever else saving adds, loses or alters shows up
        // here.
        QCOMPARE(reread, normalizeThemeJsonObject(original));
        // And the record built from the file back is the same theme.
        QCOMPARE(themeFromJson(reread).comicsViewTable.tableViewQSS, theme.comicsViewTable.tableViewQSS);
    }
}

// Starts from a complete theme and damages it in several independent ways at once, then builds
// from an empty object. In both cases the builder must return a usable theme: a gap gives a
// default for that member and leaves its neighbours alone.
void TestThemeBuilder::missingSectionsAndKeysKeepDefaults()
{
    QJsonObject json = builtinJson(QStringLiteral("light"));
    json.remove(QStringLiteral("comicsViewTable"));
    // An array where an object is expected must count as an absent section. The splitter check
    // below sees the default size of 4px and black, not the light theme's #f0f0f0.
    json.insert(QStringLiteral("contentSplitter"), QJsonArray{1, 2});
    QJsonObject sidebar = json.value(QLatin1String("sidebar")).toObject();
    sidebar.remove(QStringLiteral("uppercaseLabels"));
    sidebar.remove(QStringLiteral("backgroundColor"));
    json.insert(QStringLiteral("sidebar"), sidebar);
    json.insert(QStringLiteral("extraSection"), QJsonObject{{QStringLiteral("anything"), 1}});

    const Theme theme = themeFromJson(json);
    // A missing section: colours invalid, written as black; widths at their defaults.
    QVERIFY(!theme.comicsViewTable.starRatingColor.isValid());
    // An invalid colour still has to be written as a full "#rrggbb". Black is used, so the style
    // sheet stays well formed even with its whole section gone.
    QVERIFY(theme.comicsViewTable.tableViewQSS.startsWith(
        QStringLiteral("QTableView {alternate-background-color: #000000; background-color: #000000;")));
    QVERIFY(theme.comicsViewTable.tableViewQSS.contains(QStringLiteral("border-bottom: 0px solid #000000")));
    // A section that is not an object: its sizes stay at their defaults.
    QCOMPARE(theme.contentSplitter.verticalSplitterQSS,
             QStringLiteral("QSplitter::handle { image: none; background-color: #000000; height: 4px; }"));
    // Missing keys of a present section.
    QVERIFY(!theme.sidebar.backgroundColor.isValid());
    QCOMPARE(theme.sidebar.uppercaseLabels, true);
    // This key was not removed, so it must still hold the file's value. It shows that defaults are
    // applied key by key and not to the whole section once one key is missing.
    QCOMPARE(theme.sidebar.separatorColor, QColor(QStringLiteral("#808080")));
    // Extra members are ignored but kept in the source.
    QCOMPARE(theme.sourceJson.value(QLatin1String("extraSection")).toObject().value(QLatin1String("anything")).toInt(), 1);

    // With no input at all the id is empty, the variant falls back to Light and the label maps
    // have no entries, because they are filled from the JSON and not from a fixed list. The tool
    // button sheet is complete since its text takes no colour.
    const Theme empty = themeFromJson(QJsonObject());
    QCOMPARE(empty.meta.id, QString());
    QCOMPARE(empty.meta.variant, ThemeVariant::Light);
    QVERIFY(empty.readingListIcons.labelIcons.isEmpty());
    QVERIFY(empty.emptyContainer.emptyLabelPixmaps.isEmpty());
    QCOMPARE(empty.metadataScraperDialog.toolButtonQSS, QStringLiteral("QToolButton { border: none; }"));
    // Special list icons are drawn in black for every placeholder.
    QCOMPARE(paintedColours(themePictureFolder(QString()) + QStringLiteral("/list.svg")),
             (QSet<QString>{QStringLiteral("#000000")}));
}

// Puts values of the wrong type or spelling into a valid theme. Each is rejected on its own and
// replaced by the member's default, and the rest of the section is still read. Nothing is
// converted from one JSON type to another: a number is not taken as a colour or a version, nor a
// string as a bool.
void TestThemeBuilder::malformedValues()
{
    QJsonObject json = builtinJson(QStringLiteral("light"));
    QJsonObject grid = json.value(QLatin1String("gridAndInfoView")).toObject();
    grid.insert(QStringLiteral("cellColor"), 0xffffff);
    grid.insert(QStringLiteral("borderColor"), QStringLiteral("not a colour"));
    // The string "false" is not a JSON bool, so it must not turn the shadow off. The check below
    // expects true.
    grid.insert(QStringLiteral("showDropShadow"), QStringLiteral("false"));
    json.insert(QStringLiteral("gridAndInfoView"), grid);
    QJsonObject table = json.value(QLatin1String("comicsViewTable")).toObject();
    // A width has to be a whole number. 1.5 is neither rounded nor cut to 1 but dropped, giving
    // "0px", while the 2 set next to it is taken and gives "2px".
    table.insert(QStringLiteral("itemBorderTopWidth"), 1.5);
    table.insert(QStringLiteral("itemBorderBottomWidth"), 2);
    json.insert(QStringLiteral("comicsViewTable"), table);
    QJsonObject dialog = json.value(QLatin1String("metadataScraperDialog")).toObject();
    // The text begins like a short hex colour and goes on with style sheet syntax. As a whole it
    // is not a colour, so black is written and none of the text reaches smallLabelQSS or
    // filledLabelQSS.
    dialog.insert(QStringLiteral("labelTextColor"), QStringLiteral("#000; } QWidget { background: url(/etc/passwd)"));
    // A colour name is accepted whatever its case and is written out in hex, so "Red" must appear
    // as "#ff0000".
    dialog.insert(QStringLiteral("labelBackgroundColor"), QStringLiteral("Red"));
    json.insert(QStringLiteral("metadataScraperDialog"), dialog);
    QJsonObject meta = json.value(QLatin1String("meta")).toObject();
    // The variant is matched with its exact case. "Dark" is not recognised and the result is
    // Light, the same as for a missing variant.
    meta.insert(QStringLiteral("variant"), QStringLiteral("Dark"));
    meta.insert(QStringLiteral("version"), 10);
    json.insert(QStringLiteral("meta"), meta);

    const Theme theme = themeFromJson(json);
    QVERIFY(!theme.gridAndInfoView.cellColor.isValid());
    QVERIFY(!theme.gridAndInfoView.borderColor.isValid());
    QCOMPARE(theme.gridAndInfoView.showDropShadow, true);
    QVERIFY(theme.comicsViewTable.tableViewQSS.contains(QStringLiteral("border-top: 0px solid #fefefe")));
    QVERIFY(theme.comicsViewTable.tableViewQSS.contains(QStringLiteral("border-bottom: 2px solid #dfdfdf")));
    // Colours reach style sheets only as "#rrggbb", never as the file's text.
    QCOMPARE(theme.metadataScraperDialog.smallLabelQSS, QStringLiteral("QLabel {color:#000000; font-size:12px;font-family:Arial;}"));
    QCOMPARE(theme.metadataScraperDialog.filledLabelQSS,
             QStringLiteral("QLabel {background-color: #ff0000; color:#000000; font-size:12px; font-family:Arial; }"));
    QCOMPARE(theme.meta.variant, ThemeVariant::Light);
    QCOMPARE(theme.meta.version, QString());
    // Alpha comes first in eight digits, is kept in the record and dropped in style sheets.
    QCOMPARE(theme.gridAndInfoView.buttonShadowColor, QColor::fromRgb(0, 0, 0, 0xaa));
    QCOMPARE(theme.gridAndInfoView.cellColorWithBackground, QColor::fromRgb(0xff, 0xff, 0xff, 0x99));
}

void TestThemeBuilder::styleSheetsMatchGoldens_data()
{
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("expected");

    // Written by hand from the templates and the tables of the two default themes;
    // "DIR/" stands for the theme's picture folder.
    const QList<std::tuple<const char *, const char *, const char *>> goldens = {
        {"light", "smallLabelQSS", "QLabel {color:#000000; font-size:12px;font-family:Arial;}"},
        {"light", "largeLabelQSS", "QLabel {color:#000000; font-size:18px;font-family:Arial;}"},
        {"light", "filledLabelQSS", "QLabel {background-color: #ececec; color:#000000; font-size:12px; font-family:Arial; }"},
        {"light", "radioButtonQSS", "QRadioButton {margin-left:27px; margin-top:5px; color:#000000;font-size:12px;font-family:Arial;}QRadioButton::indicator {width:11px;height:11px;}QRadioButton::indicator::unchecked {image : url(DIR/radioUnchecked.svg);}QRadioButton::indicator::checked {image : url(DIR/radioChecked.svg);}"},
        {"light", "checkBoxQSS", "QCheckBox {    color: #000000;    font-size: 12px;    font-family: Arial;    spacing: 10px;}QCheckBox::indicator {    width: 13px;    height: 13px;    border: 1px solid #cccccc;    background: #e0e0e0;}QCheckBox::indicator:checked {    image: url(DIR/checkBoxTick_metadata_scraper.svg);    background: #e0e0e0;}QCheckBox::indicator:unchecked {    background: #e0e0e0;}"},
        {"light", "lineEditQSS", "QLineEdit {border:none; background-color: #e0e0e0; color : #000000; padding-left: %1; padding-bottom: 1px; margin-bottom: 0px;}"},
        {"light", "flatButtonQSS", "QPushButton {border: none; background: #e0e0e0; color:#000000; border-radius:2px;}QPushButton::pressed {border: none; background: #a0a0a0; color:#000000; border-radius:2px;}"},
        {"light", "accentWidgetQSS", "QWidget {background:#a0a0a0;}"},
        {"light", "linkLabelQSS", "QLabel {background-color: #ececec; color:#000000; font-size:12px; font-family:Arial; } QLabel::link { color: #ffcc00; font-size:12px; font-family:Arial; }"},
        {"light", "dialogQSS", "QDialog {background-color: #fbfbfb; }"},
        {"light", "borderedButtonQSS", "QPushButton {border: 1px solid #cccccc; background: #e0e0e0; color:#000000; padding: 5px 26px 5px 26px; font-size:12px;font-family:Arial; font-weight:bold;}"},
        {"light", "toolButtonQSS", "QToolButton { border: none; }"},
        {"light", "emptyTitleLabelQSS", "QLabel {color:#888888; font-size:24px;font-family:Arial;font-weight:bold;}"},
        {"light", "sidebarSplitterQSS", "QSplitter::handle { image: none; background-color: transparent; }QSplitter::handle:vertical { height: 39px; }"},
        {"light", "importTitleLabelQSS", "QLabel {color:#495252; font-size:25px;font-weight:bold;}"},
        {"light", "serverTitleLabelQSS", "QLabel { color: #606060; font-size: 28px; font-weight: bold; }"},
        {"light", "serverPropagandaLabelQSS", "QLabel { color: #4d4d4d; font-size: 15px; font-style: italic; }"},
        {"light", "serverSecondaryTextLabelQSS", "QLabel { color: #575757; font-size: 12px; }"},
        {"light", "serverCheckBoxQSS", "QCheckBox { color: #262626; font-size: 13px; spacing: 9px; }QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #606060; border-radius: 3px; background: transparent; }QCheckBox::indicator:checked { background-color: #606060; image: url(DIR/checkBoxTick_server_config.svg); }"},
        {"light", "comicsTableViewQSS", "QTableView {alternate-background-color: #f2f2f2; background-color: #fafafa; outline: 0px; border: none;}QTableCornerButton::section {background-color:#f5f5f5; border:none; border-bottom:1px solid #b8bdc4; border-right:1px solid qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f5f5f5, stop: 1 #b8bdc4);}QTableView::item {outline: 0px; border-bottom: 0px solid #dfdfdf; border-top: 0px solid #fefefe; padding-bottom:1px; color:#252626;}QTableView::item:selected {outline: 0px; border-bottom: 0px solid #595959; border-top: 0px solid #595959; padding-bottom:1px; background-color: #595959; color: #ffffff; }QHeaderView::section:horizontal {background-color:#f5f5f5; border-bottom:1px solid #b8bdc4; border-right:1px solid qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f5f5f5, stop: 1 #b8bdc4); border-left:none; border-top:none; padding:4px; color:#313232;}QHeaderView::section:vertical {border-bottom: 1px solid #dfdfdf; border-top: 1px solid #fefefe;}"},
        {"light", "folderNameLabelQSS", "QLabel {color:#333133; font-size:22px; font-weight:bold;}"},
        {"light", "mainToolButtonQSS", "QToolButton {border:none;}"},
        {"light", "verticalSplitterQSS", "QSplitter::handle { image: none; background-color: #f0f0f0; height: 4px; }"},
        {"light", "horizontalSplitterQSS", "QSplitter::handle { image: none; background-color: #f0f0f0; height: 4px; }"},
        {"light", "comicsToolbarQSS", "QToolBar { border: none; background: #f0f0f0; }\nQToolBar::separator { background: #cccccc; width: 1px; margin: 5px 4px; }\nQToolButton:checked { background-color: #cccccc; }\n"},
        {"light", "searchLineEditQSS", "QLineEdit {color: #ffffff; border:none; border-radius: 4px; background-color:#333133; padding-left: %3px; padding-right: %4px; padding-bottom: 1px; margin-right: 9px;} "},
        {"light", "searchLabelQSS", "QLabel { border: none; padding: 0px; }"},
        {"light", "treeViewQSS", "QTreeView {background-color:transparent; border: none; color:#000000; outline:0; show-decoration-selected: 0;}QTreeView::item:selected {background-color: #333133; color:#ffffff; font:bold;}QTreeView::item:hover {background-color:#333133; color:#ffffff; font:bold;}QTreeView::branch:selected {background-color:#333133;}QScrollBar:vertical { border: none; background: #e0e0e0; width: 7px; margin: 0 3px 0 0; }QScrollBar::handle:vertical { background: #888888; width: 7px; min-height: 20px; }QScrollBar::add-line:vertical { border: none; background: #e0e0e0; height: 10px; subcontrol-position: bottom; subcontrol-origin: margin; margin: 0 3px 0 0;}QScrollBar::sub-line:vertical {  border: none; background: #e0e0e0; height: 10px; subcontrol-position: top; subcontrol-origin: margin; margin: 0 3px 0 0;}QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical {border:none;width: 9px;height: 6px;background: transparent; image: none;}QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {background: none; }QTreeView::branch:has-children:!has-siblings:closed,QTreeView::branch:closed:has-children:has-siblings {border-image: none;image: url('DIR/branch-closed.svg');}QTreeView::branch:has-children:selected:!has-siblings:closed,QTreeView::branch:closed:selected:has-children:has-siblings {border-image: none;image: url('DIR/branch-closed_selected.svg');}QTreeView::branch:open:has-children:!has-siblings,QTreeView::branch:open:has-children:has-siblings  {border-image: none;image: url('DIR/branch-open.svg');}QTreeView::branch:open:has-children:selected:!has-siblings,QTreeView::branch:open:has-children:selected:has-siblings {border-image: none;image: url('DIR/branch-open_selected.svg');}"},

        {"dark", "smallLabelQSS", "QLabel {color:#ffffff; font-size:12px;font-family:Arial;}"},
        {"dark", "filledLabelQSS", "QLabel {background-color: #2b2b2b; color:#ffffff; font-size:12px; font-family:Arial; }"},
        {"dark", "checkBoxQSS", "QCheckBox {    color: #ffffff;    font-size: 12px;    font-family: Arial;    spacing: 10px;}QCheckBox::indicator {    width: 13px;    height: 13px;    border: 1px solid #242424;    background: #2e2e2e;}QCheckBox::indicator:checked {    image: url(DIR/checkBoxTick_metadata_scraper.svg);    background: #2e2e2e;}QCheckBox::indicator:unchecked {    background: #2e2e2e;}"},
        {"dark", "lineEditQSS", "QLineEdit {border:none; background-color: #2e2e2e; color : #ffffff; padding-left: %1; padding-bottom: 1px; margin-bottom: 0px;}"},
        {"dark", "flatButtonQSS", "QPushButton {border: none; background: #2e2e2e; color:#ffffff; border-radius:2px;}QPushButton::pressed {border: none; background: #282828; color:#ffffff; border-radius:2px;}"},
        {"dark", "dialogQSS", "QDialog {background-color: #404040; }"},
        {"dark", "borderedButtonQSS", "QPushButton {border: 1px solid #242424; background: #2e2e2e; color:#ffffff; padding: 5px 26px 5px 26px; font-size:12px;font-family:Arial; font-weight:bold;}"},
        {"dark", "emptyTitleLabelQSS", "QLabel {color:#cccccc; font-size:24px;font-family:Arial;font-weight:bold;}"},
        {"dark", "importTitleLabelQSS", "QLabel {color:#cccccc; font-size:25px;font-weight:bold;}"},
        {"dark", "serverTitleLabelQSS", "QLabel { color: #d0d0d0; font-size: 28px; font-weight: bold; }"},
        {"dark", "serverCheckBoxQSS", "QCheckBox { color: #dddddd; font-size: 13px; spacing: 9px; }QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #f7f7f7; border-radius: 3px; background: transparent; }QCheckBox::indicator:checked { background-color: #f7f7f7; image: url(DIR/checkBoxTick_server_config.svg); }"},
        {"dark", "comicsTableViewQSS", "QTableView {alternate-background-color: #2c2c2c; background-color: #232323; outline: 0px; border: none;}QTableCornerButton::section {background-color:#2a2a2a; border:none; border-bottom:1px solid #1f1f1f; border-right:1px solid qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #252525, stop: 1 #1f1f1f);}QTableView::item {outline: 0px; border-bottom: 0px solid #1f1f1f; border-top: 0px solid #353535; padding-bottom:1px; color:#dddddd;}QTableView::item:selected {outline: 0px; border-bottom: 0px solid #555555; border-top: 0px solid #555555; padding-bottom:1px; background-color: #555555; color: #ffffff; }QHeaderView::section:horizontal {background-color:#2a2a2a; border-bottom:1px solid #1f1f1f; border-right:1px solid qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #252525, stop: 1 #1f1f1f); border-left:none; border-top:none; padding:4px; color:#dddddd;}QHeaderView::section:vertical {border-bottom: 1px solid #1f1f1f; border-top: 1px solid #353535;}"},
        {"dark", "folderNameLabelQSS", "QLabel {color:#dddddd; font-size:22px; font-weight:bold;}"},
        {"dark", "verticalSplitterQSS", "QSplitter::handle { image: none; background-color: #1f1f1f; height: 4px; }"},
        {"dark", "comicsToolbarQSS", "QToolBar { border: none; background: #1f1f1f; }\nQToolBar::separator { background: #444444; width: 1px; margin: 5px 4px; }\nQToolButton:checked { background-color: #555555; }\n"},
        {"dark", "scraperTableViewQSS", "QTableView {color:#ebebeb; border:0px;alternate-background-color: #2e2e2e;background-color: #2b2b2b; outline: 0px;}QTableView::item {outline: 0px; border: 0px; color:#ebebeb;}QTableView::item:selected {outline: 0px; background-color: #555555;  }QHeaderView::section:horizontal {background-color:#292929; border-bottom:1px solid #1f1f1f; border-right:1px solid qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #292929, stop: 1 #1f1f1f); border-left:none; border-top:none; padding:4px; color:#ebebeb;}QHeaderView::section:vertical {border-bottom: 1px solid #dfdfdf;border-top: 1px solid #fefefe;}QHeaderView::down-arrow {image: url('DIR/downArrow.svg');width: 8px;height: 7px;padding-right: 10px;}QHeaderView::up-arrow {image: url('DIR/upArrow.svg');width: 8px;height: 7px; padding-right: 10px;}QScrollBar:vertical { border: none; background: #2b2b2b; width: 3px; margin: 0; }QScrollBar:horizontal { border: none; background: #2b2b2b; height: 3px; margin: 0; }QScrollBar::handle:vertical { background: #dddddd; width: 7px; min-height: 20px; }QScrollBar::handle:horizontal { background: #dddddd; width: 7px; min-height: 20px; }QScrollBar::add-line:vertical { border: none; background: #404040; height: 10px; subcontrol-position: bottom; subcontrol-origin: margin; margin: 0 3px 0 0;}QScrollBar::sub-line:vertical {  border: none; background: #404040; height: 10px; subcontrol-position: top; subcontrol-origin: margin; margin: 0 3px 0 0;}QScrollBar::add-line:horizontal { border: none; background: #404040; width: 10px; subcontrol-position: bottom; subcontrol-origin: margin; margin: 0 0 3px 0;}QScrollBar::sub-line:horizontal {  border: none; background: #404040; width: 10px; subcontrol-position: top; subcontrol-origin: margin; margin: 0 0 3px 0;}QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical {border:none;width: 9px;height: 6px;background: transparent; image: none;}QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical, QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {background: none; }"},
        {"dark", "searchLineEditQSS", "QLineEdit {color: #ababab; border:none; border-radius: 4px; background-color:#404040; padding-left: %3px; padding-right: %4px; padding-bottom: 1px; margin-right: 9px;} "},
    };
    // The row name joins theme and member, as in "dark dialogQSS", so a failing sheet is named in
    // the output. The light rows cover the entries of styleSheets() except scraperTableViewQSS,
    // which has its golden in the dark rows.
    for (const auto &[theme, member, expected] : goldens)
        QTest::addRow("%s %s", theme, member) << QString::fromLatin1(theme) << QString::fromLatin1(member)
                                              << QString::fromLatin1(expected);
}

// Compares one whole style sheet, character by character, so a changed space or semicolon in a
// template counts as a failure. Markers such as "%1" and "%3px" in the goldens are part of the
// expected result: the builder leaves them in the text.
void TestThemeBuilder::styleSheetsMatchGoldens()
{
    QFETCH(QString, shortName);
    QFETCH(QString, member);
    QFETCH(QString, expected);

    const Theme theme = themeFromJson(builtinJson(shortName));
    // QHash::value() on an unknown key would return an empty std::function, and calling that
    // throws. This check turns a mistyped member name into an ordinary test failure.
    QVERIFY(styleSheets().contains(member));
    // The folder depends on the theme's id, so it cannot be written in the goldens. "DIR/" is
    // replaced together with its slash, giving for example "<folder>/radioChecked.svg". QFETCH
    // made expected a local copy, so changing it leaves the table alone.
    expected.replace(QStringLiteral("DIR/"), themePictureFolder(theme.meta.id) + QLatin1Char('/'));
    QCOMPARE(styleSheets().value(member)(theme), expected);
}

// The card colour is the dialog background made darker, with a stronger factor for dark
// backgrounds. White is 255, and 255 / 1.04 is about 245, or 0xf5. For #262626 the channel is 38,
// and 38 / 1.12 is about 34, or 0x22. For #2A2A2A it is 42, and 42 / 1.12 is 37.5, which is
// expected as 0x25, or 37.
void TestThemeBuilder::serverDialogCardIsDarkened_data()
{
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("card");

    QTest::addRow("light background, factor 104") << "#FFFFFF" << "#f5f5f5";
    QTest::addRow("dark background, factor 112") << "#262626" << "#222222";
    QTest::addRow("default dark") << "#2A2A2A" << "#252525";
}

// Replaces just the dialog background in the light theme, so other colours in the expected text,
// such as #8b8b8b and #575757, are that theme's own. The sheet is checked in pieces that depend on
// the background or on picture paths, and not as a whole.
void TestThemeBuilder::serverDialogCardIsDarkened()
{
    QFETCH(QString, background);
    QFETCH(QString, card);

    QJsonObject json = builtinJson(QStringLiteral("light"));
    QJsonObject server = json.value(QLatin1String("serverConfigDialog")).toObject();
    server.insert(QStringLiteral("backgroundColor"), background);
    json.insert(QStringLiteral("serverConfigDialog"), server);
    const Theme theme = themeFromJson(json);
    const QString qss = theme.serverConfigDialog.dialogQSS;
    // The input is upper case and the sheet is expected in lower case, since colours are written
    // from the parsed value and not copied from the file's text.
    QVERIFY(qss.startsWith(QStringLiteral("ServerConfigDialog { background-color: %1; }").arg(background.toLower())));
    QVERIFY(qss.contains(QStringLiteral("QFrame#connectionCard { background-color: %1; border: 1px solid #8b8b8b;").arg(card)));
    // Disabled input fields take the same derived colour as the card. A change that darkens the
    // card alone would break this line.
    QVERIFY(qss.contains(QStringLiteral("QComboBox:disabled, QLineEdit:disabled { color: #575757; background-color: %1; }").arg(card)));
    const QString folder = themePictureFolder(theme.meta.id);
    QVERIFY(qss.contains(QStringLiteral("QComboBox::down-arrow { image: url('%1/chevronDown_accent.svg');").arg(folder)));
    QVERIFY(qss.contains(QStringLiteral("QComboBox::down-arrow:disabled { image: url('%1/chevronDown_disabled.svg'); }").arg(folder)));
    // Checking with endsWith also fixes the position of this rule. In a style sheet a later rule
    // of equal weight wins, so the disabled look has to come after the normal button rules.
    QVERIFY(qss.endsWith(QStringLiteral("QPushButton:disabled, QPushButton#primaryButton:disabled, "
                                        "QPushButton#secondaryButton:disabled "
                                        "{ color: #575757; background: transparent; border-color: #8b8b8b; }")));
}

// In the default themes both handles are 4px, so a builder that read one size for both would go
// unnoticed. Sizes of 6 and 4 tell them apart. Both results use the word "height", including the
// one fed from verticalHandleWidth.
void TestThemeBuilder::splittersTakeTheirOwnSize()
{
    QJsonObject json = builtinJson(QStringLiteral("dark"));
    QJsonObject splitter = json.value(QLatin1String("contentSplitter")).toObject();
    splitter.insert(QStringLiteral("verticalHandleWidth"), 6);
    splitter.insert(QStringLiteral("horizontalHandleHeight"), 4);
    json.insert(QStringLiteral("contentSplitter"), splitter);
    const Theme theme = themeFromJson(json);
    QCOMPARE(theme.contentSplitter.verticalSplitterQSS,
             QStringLiteral("QSplitter::handle { image: none; background-color: #1f1f1f; height: 6px; }"));
    QCOMPARE(theme.contentSplitter.horizontalSplitterQSS,
             QStringLiteral("QSplitter::handle { image: none; background-color: #1f1f1f; height: 4px; }"));
}

// Each row gives the label colours to put in the theme, then the icon names, the empty-label
// numbers and the files that must result. Names are matched to numbers with their exact case:
// "red" is 1, "blue" is 6 and "white" is 10, while "Red" still gets an icon and files but no
// number.
void TestThemeBuilder::labelColours_data()
{
    QTest::addColumn<QJsonObject>("labelColors");
    QTest::addColumn<QStringList>("icons");
    QTest::addColumn<QList<int>>("emptyLabels");
    QTest::addColumn<QStringList>("files");

    QTest::addRow("red and blue") << QJsonObject{{"red", "#F67A7B"}, {"blue", "#82C7FF"}}
                                  << QStringList{"blue", "red"} << QList<int>{1, 6}
                                  << QStringList{"label_red.svg", "label_red_selected.svg", "empty_label_blue.svg"};
    QTest::addRow("case matters for numbers") << QJsonObject{{"Red", "#F67A7B"}} << QStringList{"Red"} << QList<int>{}
                                              << QStringList{"label_Red.svg", "label_Red_selected.svg"};
    QTest::addRow("invalid colours are skipped") << QJsonObject{{"green", "nope"}, {"pink", 3}, {"white", "#FCFCFC"}}
                                                 << QStringList{"white"} << QList<int>{10}
                                                 << QStringList{"label_white.svg", "empty_label_white.svg"};
    QTest::addRow("empty") << QJsonObject{} << QStringList{} << QList<int>{} << QStringList{};
    // A slash would make the name a path, so "a/b" gets no file. Two dots without a slash are
    // harmless inside a file name: "label_" + ".." + ".svg" gives "label_...svg".
    QTest::addRow("separator in a name") << QJsonObject{{"a/b", "#F67A7B"}, {"..", "#82C7FF"}} << QStringList{"..", "a/b"}
                                         << QList<int>{} << QStringList{"label_...svg"};
}

void TestThemeBuilder::labelColours()
{
    QFETCH(QJsonObject, labelColors);
    QFETCH(QStringList, icons);
    QFETCH(QList<int>, emptyLabels);
    QFETCH(QStringList, files);

    QJsonObject json = builtinJson(QStringLiteral("light"));
    QJsonObject meta = json.value(QLatin1String("meta")).toObject();
    // Turns the row name into an id of its own, so "red and blue" becomes
    // "user/labels-red-and-blue". Each row then has its own picture folder and cannot pass on
    // files written for another row.
    meta.insert(QStringLiteral("id"), QStringLiteral("user/labels-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    json.insert(QStringLiteral("meta"), meta);
    QJsonObject lists = json.value(QLatin1String("readingListIcons")).toObject();
    lists.insert(QStringLiteral("labelColors"), labelColors);
    json.insert(QStringLiteral("readingListIcons"), lists);

    const Theme theme = themeFromJson(json);
    // The order counts in both key comparisons. The rows list names in sorted order, "blue" before
    // "red" and ".." before "a/b", and numbers from low to high.
    QCOMPARE(theme.readingListIcons.labelIcons.keys(), icons);
    QCOMPARE(theme.emptyContainer.emptyLabelPixmaps.keys(), emptyLabels);
    const QDir folder(themePictureFolder(theme.meta.id));
    for (const QString &file : files)
        QVERIFY2(folder.exists(file), qPrintable(file));
    // A name with a separator gets no file and an empty icon.
    for (auto it = theme.readingListIcons.labelIcons.cbegin(); it != theme.readingListIcons.labelIcons.cend(); ++it)
        QCOMPARE(it->isNull(), it.key().contains(QLatin1Char('/')));
    // Writing "label_a/b.svg" would first need a folder called "label_a". Its absence shows that
    // the name was refused before anything was created on disk.
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("label_a"))));
}

// Builds the dark theme twice, with the switch off and then on. Icon, file and flag must agree
// each time, so the overlay file is not written for a theme that will not show it.
void TestThemeBuilder::systemFolderOverlayOnlyWhenAsked()
{
    for (const bool useSystemIcons : {false, true}) {
        QJsonObject json = builtinJson(QStringLiteral("dark"));
        QJsonObject meta = json.value(QLatin1String("meta")).toObject();
        // Two ids give two folders. With one shared id, an overlay written by another build could
        // still be there when its absence is checked.
        meta.insert(QStringLiteral("id"), useSystemIcons ? QStringLiteral("user/system-icons") : QStringLiteral("user/own-icons"));
        json.insert(QStringLiteral("meta"), meta);
        QJsonObject icons = json.value(QLatin1String("sidebarIcons")).toObject();
        icons.insert(QStringLiteral("useSystemFolderIcons"), useSystemIcons);
        json.insert(QStringLiteral("sidebarIcons"), icons);

        const Theme theme = themeFromJson(json);
        QCOMPARE(theme.sidebarIcons.useSystemFolderIcons, useSystemIcons);
        QCOMPARE(!theme.sidebarIcons.folderReadOverlay.isNull(), useSystemIcons);
        const QString overlay = themePictureFolder(theme.meta.id) + QStringLiteral("/folder_read_overlay.svg");
        QCOMPARE(QFile::exists(overlay), useSystemIcons);
        // With the switch off there is no file to read, and paintedColours would return an empty
        // set.
        if (useSystemIcons)
            QCOMPARE(paintedColours(overlay).contains(QStringLiteral("#222222")), true);
    }
}

void TestThemeBuilder::recolouredFilesCarryTheThemeColours_data()
{
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("colours");

    // Colours of the default themes' tables, as each picture's placeholders take them.
    QTest::addRow("light read ribbon") << "light" << "readRibbon.svg" << QStringList{"#db4725", "#8a2c17"};
    QTest::addRow("light reading ribbon") << "light" << "readingRibbon.svg" << QStringList{"#e6b90f"};
    QTest::addRow("light radio checked") << "light" << "radioChecked.svg" << QStringList{"#e0e0e0", "#222222"};
    QTest::addRow("light folder") << "light" << "folder.svg" << QStringList{"#606060", "#ffffff"};
    QTest::addRow("light selected folder") << "light" << "folder_selected.svg" << QStringList{"#ffffff", "#161616"};
    QTest::addRow("light read folder") << "light" << "folder_finished.svg" << QStringList{"#606060", "#ffffff"};
    QTest::addRow("light selected list") << "light" << "list_selected.svg" << QStringList{"#ffffff", "#161616"};
    QTest::addRow("light disabled back") << "light" << "back_disabled.svg" << QStringList{"#b0b0b0"};
    QTest::addRow("light info indicator") << "light" << "info-indicator.svg" << QStringList{"#ffffff", "#808080", "#444444"};
    QTest::addRow("dark currently reading") << "dark" << "default_2.svg" << QStringList{"#ffcc00", "#000000"};
    QTest::addRow("dark label") << "dark" << "label_light.svg" << QStringList{"#afafaf", "#000000"};
    QTest::addRow("dark covers toggle on") << "dark" << "coversToggle_checked.svg" << QStringList{"#aaaaaa"};
    QTest::addRow("dark search") << "dark" << "iconSearchNew.svg" << QStringList{"#f7f7f7"};
    QTest::addRow("dark glow line") << "dark" << "glowLine.svg" << QStringList{"#ffe100"};
    QTest::addRow("dark server tick") << "dark" << "checkBoxTick_server_config.svg" << QStringList{"#2a2a2a"};
    QTest::addRow("dark empty favourites") << "dark" << "empty_favorites.svg" << QStringList{"#e15055"};
}

// Reads the written SVG text instead of rendered pixels, so exact colours can be compared without
// blending at edges. The theme is built first because that is what puts the files in the folder.
void TestThemeBuilder::recolouredFilesCarryTheThemeColours()
{
    QFETCH(QString, shortName);
    QFETCH(QString, file);
    QFETCH(QStringList, colours);

    const Theme theme = themeFromJson(builtinJson(shortName));
    const QSet<QString> painted = paintedColours(themePictureFolder(theme.meta.id) + QLatin1Char('/') + file);
    // Pictures may paint in fixed colours too (white ticks); every theme colour must show.
    for (const QString &colour : colours)
        QVERIFY2(painted.contains(colour), qPrintable(QStringList(painted.values()).join(QLatin1Char(' '))));
    // The placeholders are looked for in their three-digit form. A theme colour written in six
    // digits, such as "#ffff00", is therefore not mistaken for one.
    for (const QString &placeholder : {QStringLiteral("#f0f"), QStringLiteral("#0ff"), QStringLiteral("#ff0")})
        QVERIFY(!painted.contains(placeholder));
}

// Checks the whole folder of one theme where the previous test looks at chosen files. It scans the
// raw text, so a placeholder left in a style attribute or a style element is found as well.
void TestThemeBuilder::noPlaceholderSurvivesABuild()
{
    const Theme theme = themeFromJson(builtinJson(QStringLiteral("light2")));
    const QDir folder(themePictureFolder(theme.meta.id));
    const QStringList files = folder.entryList({QStringLiteral("*.svg")}, QDir::Files);
    // Guards the loop below, which would pass without checking anything if the folder were empty
    // or the path wrong.
    QVERIFY(files.size() > 150);
    // The part in (?!...) stops a match inside a longer hex colour. "#ff0000" begins with "#ff0",
    // but a further hex digit follows, so it is accepted; "#ff0" followed by a quote is reported.
    static const QRegularExpression placeholder(QStringLiteral("#(f0f|0ff|ff0)(?![0-9a-f])"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(!text.isEmpty(), qPrintable(name));
        QVERIFY2(!placeholder.match(text).hasMatch(), qPrintable(name));
        // Opens the file a second time by its path to make sure that replacing text left
        // well-formed XML. The raw scan alone would accept a file with a broken tag.
        QVERIFY2(!paintedColours(file.fileName()).contains(QStringLiteral("parse error")), qPrintable(name));
    }
}

void TestThemeBuilder::picturesShowTheThemeColours()
{
    const Theme light = themeFromJson(builtinJson(QStringLiteral("light")));
    const Theme dark = themeFromJson(builtinJson(QStringLiteral("dark")));
    // Positions are fractions of the picture, so the same call works at any device pixel ratio.
    // For the 100 x 136 ribbon at ratio 1, (0.5, 0.1) reads pixel (50, 13). Both fractions must
    // stay below 1, as 1 would fall just outside the image.
    const auto pixel = [](const QPixmap &pixmap, double x, double y) {
        const QImage image = pixmap.toImage();
        return image.pixelColor(int(x * image.width()), int(y * image.height()));
    };
    // Middle of the ribbon's band, above the tick.
    QCOMPARE(pixel(light.comicFlow.readRibbon, 0.5, 0.1), QColor(QStringLiteral("#DB4725")));
    QCOMPARE(pixel(light.comicFlow.readingRibbon, 0.5, 0.1), QColor(QStringLiteral("#E6B90F")));
    // Near the left edge, pixel (5, 13) at ratio 1, the picture must be fully transparent. This
    // catches a render that fills the whole background with the ribbon's colour.
    QCOMPARE(pixel(light.comicFlow.readRibbon, 0.05, 0.1).alpha(), 0);
    QCOMPARE(pixel(light.noLibrariesWidget.noLibrariesLine, 0.5, 0.5), QColor(QStringLiteral("#A8A8A8")));
    QCOMPARE(pixel(dark.emptyContainer.emptyFolderPixmap, 0.5, 0.6), QColor(QStringLiteral("#4C4C4C")));
    // Number 6 is the blue label, as in the labelColours rows, so the pixel must have the blue
    // label colour and not the one of a neighbouring number.
    QCOMPARE(pixel(dark.emptyContainer.emptyLabelPixmaps.value(6), 0.3, 0.5), QColor(QStringLiteral("#82C7FF")));
    // Sizes are compared in device-independent units, which keeps these three checks valid when
    // the screens are scaled.
    QCOMPARE(light.emptyContainer.searchingPixmap.deviceIndependentSize().toSize(), QSize(97, 97));
    QCOMPARE(light.comicFlow.readRibbon.deviceIndependentSize().toSize(), QSize(100, 136));
    QCOMPARE(dark.noLibrariesWidget.noLibrariesIcon.deviceIndependentSize().toSize(), QSize(165, 160));
    // Icons draw their files.
    const QImage back = dark.mainToolbar.backIcon.pixmap(48, 48).toImage();
    // The arrow's place is not fixed here, so the image is searched until one pixel matches. It
    // must be fully opaque, because pixels on the edge of a shape are only partly covered.
    bool backShown = false;
    for (int y = 0; y < back.height() && !backShown; ++y)
        for (int x = 0; x < back.width() && !backShown; ++x)
            backShown = back.pixelColor(x, y).alpha() == 255 && back.pixelColor(x, y).rgb() == QColor(QStringLiteral("#DDDDDD")).rgb();
    QVERIFY(backShown);
    // The divider fades from clear to its colour in the middle; the line runs along the
    // pixels' left edge, so it covers half of each.
    const QImage divider = light.mainToolbar.divider.toImage();
    QCOMPARE(divider.height(), int(qApp->devicePixelRatio() * 34));
    // The pixmap is one unit wide, so column 0 is used, and the middle row is 17 of 34 at ratio 1.
    // Half coverage of an opaque colour leaves an alpha near 127, and the limit of 100 leaves some
    // room below that.
    const QColor middle = divider.pixelColor(0, divider.height() / 2);
    QVERIFY2(middle.alpha() > 100, qPrintable(QString::number(middle.alpha())));
    const QColor expected(QStringLiteral("#B8BDC4"));
    // Half-covered pixels go through premultiplied alpha: allow its rounding.
    QVERIFY(qAbs(middle.red() - expected.red()) <= 2 && qAbs(middle.green() - expected.green()) <= 2
            && qAbs(middle.blue() - expected.blue()) <= 2);
    // The top must be much fainter than the middle: with a middle alpha of 127, the first row has
    // to be below 31. A line of even strength would pass the colour checks but fail here.
    QVERIFY(divider.pixelColor(0, 0).alpha() < middle.alpha() / 4);
}

// The source theme is destroyed at the end of the inner block, before anything is checked. The
// copy must therefore hold its own share of the pixmaps and icons and not refer back to the
// source.
void TestThemeBuilder::copiesOutliveTheirSource()
{
    Theme copy;
    {
        const Theme source = themeFromJson(builtinJson(QStringLiteral("dark2")));
        copy = source;
    }
    QVERIFY(!copy.comicFlow.readRibbon.isNull());
    // Asking for a pixmap makes the icon draw itself now, after the source is gone. Testing the
    // icon for null would not show that it can still be drawn.
    QVERIFY(!copy.readingListIcons.favoritesIcon.pixmap(16, 16).isNull());
    QCOMPARE(copy.meta.id, QStringLiteral("builtin/dark2"));
}

void TestThemeBuilder::picturesFollowTheDevicePixelRatio()
{
    // Run once at ratio 1 and once with the screens scaled by 1.5.
    const qreal ratio = qApp->devicePixelRatio();
    const Theme theme = themeFromJson(builtinJson(QStringLiteral("light")));
    // The divider's size is cut to whole pixels while the other pictures are rounded. At ratio 1.5
    // the divider is int(1.5) by int(51.0), or 1 x 51; the 97-unit picture is 145.5 and becomes
    // 146, and the glow line's 868.5 x 7.5 becomes 869 x 8.
    QCOMPARE(theme.mainToolbar.divider.size(), QSize(int(ratio), int(ratio * 34)));
    QCOMPARE(theme.mainToolbar.divider.devicePixelRatio(), ratio);
    QCOMPARE(theme.emptyContainer.searchingPixmap.size(), QSize(qRound(97 * ratio), qRound(97 * ratio)));
    // Rounding must not show in device-independent units: 146 / 1.5 is about 97.3, which still
    // rounds to 97.
    QCOMPARE(theme.emptyContainer.searchingPixmap.deviceIndependentSize().toSize(), QSize(97, 97));
    QCOMPARE(theme.importWidget.glowLine.size(), QSize(qRound(579 * ratio), qRound(5 * ratio)));
    // The literal size proves that scaling took effect, since the checks above would also pass if
    // the ratio had stayed at 1. It fits a scale factor of 1.5, so running with another factor
    // needs another number here.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        QCOMPARE(theme.mainToolbar.divider.size(), QSize(1, 51));
}

void TestThemeBuilder::coloursComeFromTheirOwnKeys_data()
{
    QTest::addColumn<QJsonObject>("json");
    // The files are found by pattern, so a newly added built-in theme is covered without a new
    // row.
    for (const QString &name : QDir(QStringLiteral(":/themes")).entryList({QStringLiteral("builtin_*.json")}))
        QTest::newRow(qPrintable(name)) << readJsonObjectFile(QStringLiteral(":/themes/") + name);

    // Two keys of one theme may share a colour, and a builder that took one for the other would
    // still pass on that theme: here every key has a colour of its own.
    QJsonObject json = builtinJson(QStringLiteral("light"));
    int next = 0;
    // Walks the same table as the test, so a colour added to colourKeys() gets a value of its own
    // here without further work. The values replace those of the light theme and leave its other
    // keys alone.
    for (const ColourKey &entry : colourKeys()) {
        QJsonObject section = json.value(QLatin1String(entry.section)).toObject();
        // The counter goes up before use, so the first key gets 0x102030 + 0x010203, or "#112233",
        // and the second "#122436". The step is constant, so no two keys share a value. From the
        // 70th key on blue passes 255 and carries into green, which keeps the numbers different;
        // the 75th and last is "#5bb711". Padding to six digits keeps the text in "#rrggbb" form.
        section.insert(QLatin1String(entry.key), QStringLiteral("#%1").arg(0x102030 + 0x010203 * ++next, 6, 16, QLatin1Char('0')));
        json.insert(QLatin1String(entry.section), section);
    }
    QTest::newRow("every colour different") << json;
}

// Reads each expected colour from the JSON and the built one through the accessor. On the built-in
// files this shows that the keys exist and arrive unchanged; on the last row, where no colour
// repeats, it also shows that none was taken from another key.
void TestThemeBuilder::coloursComeFromTheirOwnKeys()
{
    QFETCH(QJsonObject, json);
    const Theme theme = themeFromJson(json);
    for (const ColourKey &entry : colourKeys()) {
        const QJsonValue value = json.value(QLatin1String(entry.section)).toObject().value(QLatin1String(entry.key));
        const QString where = QStringLiteral("%1.%2").arg(QLatin1String(entry.section), QLatin1String(entry.key));
        // A missing key has to fail here. Otherwise the builder's invalid default could be
        // compared with an invalid expected colour and seem right.
        QVERIFY2(value.isString(), qPrintable(where + QStringLiteral(" is not in the file")));
        // The file writes "#AARRGGBB" with alpha first, as QColor reads it.
        const QColor expected(value.toString());
        QVERIFY2(expected.isValid(), qPrintable(where));
        const QColor built = entry.member(theme);
        QVERIFY2(built == expected, qPrintable(QStringLiteral("%1: built %2, the file says %3")
                                                   .arg(where, built.name(QColor::HexArgb), value.toString())));
    }
    // A bool is not part of the colour table, so this one is compared separately.
    QCOMPARE(theme.sidebar.uppercaseLabels, json.value(QLatin1String("sidebar")).toObject().value(QLatin1String("uppercaseLabels")).toBool());
}

// Each row names an icon member, the resource it must be drawn from and the picture it is most
// easily swapped with. The pairs appear in both directions, so a swap of the two members fails in
// two rows.
void TestThemeBuilder::iconsDrawTheirOwnPictures_data()
{
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("another");

    // Each pair draws different shapes, so one taken for the other shows.
    for (const char *name : {"light", "dark"}) {
        QTest::addRow("%s set read", name) << name << "setReadIcon" << ":/images/comics_view_toolbar/setReadButton.svg"
                                           << ":/images/comics_view_toolbar/setUnread.svg";
        QTest::addRow("%s set unread", name) << name << "setUnreadIcon" << ":/images/comics_view_toolbar/setUnread.svg"
                                             << ":/images/comics_view_toolbar/setReadButton.svg";
        QTest::addRow("%s normal", name) << name << "setNormalIcon" << ":/images/comics_view_toolbar/setNormal.svg"
                                         << ":/images/comics_view_toolbar/setManga.svg";
        QTest::addRow("%s manga", name) << name << "setMangaIcon" << ":/images/comics_view_toolbar/setManga.svg"
                                        << ":/images/comics_view_toolbar/setNormal.svg";
        QTest::addRow("%s big grid", name) << name << "bigGridZoomIcon" << ":/images/comics_view_toolbar/big_size_grid_zoom.svg"
                                           << ":/images/comics_view_toolbar/small_size_grid_zoom.svg";
        QTest::addRow("%s small grid", name) << name << "smallGridZoomIcon" << ":/images/comics_view_toolbar/small_size_grid_zoom.svg"
                                             << ":/images/comics_view_toolbar/big_size_grid_zoom.svg";
    }
}

// The theme's icon is recoloured and the resource is not, so colours cannot be compared. The test
// compares what each one covers, which recolouring leaves as it was.
void TestThemeBuilder::iconsDrawTheirOwnPictures()
{
    QFETCH(QString, shortName);
    QFETCH(QString, member);
    QFETCH(QString, resource);
    QFETCH(QString, another);

    const Theme theme = themeFromJson(builtinJson(shortName));
    const QHash<QString, QIcon> icons = {
        {"setReadIcon", theme.comicsViewToolbar.setReadIcon},
        {"setUnreadIcon", theme.comicsViewToolbar.setUnreadIcon},
        {"setNormalIcon", theme.comicsViewToolbar.setNormalIcon},
        {"setMangaIcon", theme.comicsViewToolbar.setMangaIcon},
        {"bigGridZoomIcon", theme.comicsViewToolbar.bigGridZoomIcon},
        {"smallGridZoomIcon", theme.comicsViewToolbar.smallGridZoomIcon},
    };
    QVERIFY(icons.contains(member));
    const QImage own = coverage(QIcon(resource));
    // If the resource path were wrong, both sides could be null images and compare equal. This
    // check makes sure there is a real picture to compare with.
    QVERIFY(!own.isNull());
    QVERIFY2(own != coverage(QIcon(another)), "the pair must differ for the check to mean anything");
    QCOMPARE(coverage(icons.value(member)), own);
}

// Creates the application object before the slots run, which QPixmap and qApp->devicePixelRatio()
// depend on. The class with Q_OBJECT is declared in this source file and not in a header, so its
// generated moc code has to be included after it.
QTEST_MAIN(TestThemeBuilder)
#include "tst_themebuilder.moc"
