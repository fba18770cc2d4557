/*
 * Turns a theme's JSON description into a finished Theme made of colours, stylesheet strings,
 * pixmaps and icons. Data moves in two stages: the JSON is read into ThemeParams, where an absent
 * section keeps its initial values, and makeTheme then hands those parameters to one builder per
 * part of the interface. The builders that need images share a Build value with the theme id and
 * pixel ratio, and through it SVG resources are recoloured and rendered. A new setting has to be
 * read in the first stage and also used by a builder, or it never reaches the Theme.
 */
#include "themebuilder.h"

#include "svgrecolor.h"
#include "themejson.h"
#include "zimbrelutils.h"

#include <QGuiApplication>
#include <QJsonValue>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

namespace {

// Merges the colours found in the section into the table instead of replacing the table. A JSON
// that lists just "red" changes that one entry and leaves the others as they were. Keys are not
// checked against a list of known labels, so an unknown name with a valid colour becomes a new
// entry, and buildReadingListIcons will then make an icon for it too.
void readLabelColors(const QJsonObject &section, QMap<QString, QColor> &table)
{
    // A missing "labelColors" key, or one that is not an object, gives an empty object here, so
    // the loop does not run and the table stays untouched.
    const QJsonObject colors = section.value(QLatin1String("labelColors")).toObject();
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        // A value that does not parse to a valid colour is skipped, which keeps the entry already
        // in the table. Inserting it would put an invalid colour into the label icons built later.
        const QColor color = themeColorFromJson(it.value());
        if (color.isValid())
            table.insert(it.key(), color);
    }
}

// Fills in the descriptive part of the parameters field by field. Whatever is missing or has the
// wrong type leaves its target as it was, so the caller's initial values act as the defaults. The
// id read here matters beyond display: makeTheme copies it into Build, and it goes along with
// every recolouring request.
void readMeta(const QJsonObject &json, ThemeMeta &meta)
{
    const QJsonValue value = json.value(QLatin1String("meta"));
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    // Accepts JSON strings and nothing else. A version written as the number 2 is ignored, while
    // "2" is taken. An empty string does count as a string and overwrites the target.
    const auto readText = [&object](const char *key, QString &target) {
        const QJsonValue text = object.value(QLatin1String(key));
        if (text.isString())
            target = text.toString();
    };
    readText("id", meta.id);
    readText("displayName", meta.displayName);
    readText("targetApp", meta.targetApp);
    readText("version", meta.version);
    // The variant is compared as a whole JSON value, so type and spelling must both match. "dark"
    // selects Dark, while "Dark", a number or a missing key matches neither branch and the variant
    // keeps its earlier value.
    const QJsonValue variant = object.value(QLatin1String("variant"));
    if (variant == QJsonValue(QStringLiteral("light")))
        meta.variant = ThemeVariant::Light;
    else if (variant == QJsonValue(QStringLiteral("dark")))
        meta.variant = ThemeVariant::Dark;
}

} // namespace

// First stage of the build: copies recognised settings from the JSON into a freshly constructed
// ThemeParams. Each section is looked up by name and skipped when it is absent or not an object,
// so a partial JSON yields a complete set of parameters with the initial values in the gaps. Keys
// that are not named here are ignored. The key strings match the field names, and nothing in the
// compiler checks that, so a renamed field needs its key considered separately.
ThemeParams themeParamsFromJson(const QJsonObject &json)
{
    ThemeParams params;
    // The value is declared inside the if, so each section has its own and a later block cannot
    // read the wrong one by accident. The same pattern repeats for the sections below.
    if (const QJsonValue value = json.value(QLatin1String("comicFlow")); value.isObject()) {
        const QJsonObject section = value.toObject();
        // This has to be a reference. With a plain auto the readers would fill a copy, and the
        // values would be lost at the end of the block.
        auto &p = params.comicFlow;
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "textColor", p.textColor);
        readThemeColor(section, "readMainColor", p.readMainColor);
        readThemeColor(section, "readTickColor", p.readTickColor);
        readThemeColor(section, "readingColor", p.readingColor);
    }
    // The largest dialog section. Most of these colours end up inside stylesheet text in
    // buildMetadataScraperDialog, while the radio, tick, arrow, navigation and row icon colours
    // are used to recolour SVG files there.
    if (const QJsonValue value = json.value(QLatin1String("metadataScraperDialog")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.metadataScraperDialog;
        readThemeColor(section, "contentTextColor", p.contentTextColor);
        readThemeColor(section, "contentBackgroundColor", p.contentBackgroundColor);
        readThemeColor(section, "contentAltBackgroundColor", p.contentAltBackgroundColor);
        readThemeColor(section, "dialogBackgroundColor", p.dialogBackgroundColor);
        readThemeColor(section, "tableBackgroundColor", p.tableBackgroundColor);
        readThemeColor(section, "tableAltBackgroundColor", p.tableAltBackgroundColor);
        readThemeColor(section, "tableBorderColor", p.tableBorderColor);
        readThemeColor(section, "tableSelectedColor", p.tableSelectedColor);
        readThemeColor(section, "tableHeaderBackgroundColor", p.tableHeaderBackgroundColor);
        readThemeColor(section, "tableHeaderGradientColor", p.tableHeaderGradientColor);
        readThemeColor(section, "tableHeaderBorderColor", p.tableHeaderBorderColor);
        readThemeColor(section, "tableHeaderTextColor", p.tableHeaderTextColor);
        readThemeColor(section, "tableScrollHandleColor", p.tableScrollHandleColor);
        readThemeColor(section, "tableScrollBackgroundColor", p.tableScrollBackgroundColor);
        readThemeColor(section, "tableSectionBorderLight", p.tableSectionBorderLight);
        readThemeColor(section, "tableSectionBorderDark", p.tableSectionBorderDark);
        readThemeColor(section, "labelTextColor", p.labelTextColor);
        readThemeColor(section, "labelBackgroundColor", p.labelBackgroundColor);
        readThemeColor(section, "hyperlinkColor", p.hyperlinkColor);
        readThemeColor(section, "buttonBackgroundColor", p.buttonBackgroundColor);
        readThemeColor(section, "buttonTextColor", p.buttonTextColor);
        readThemeColor(section, "buttonBorderColor", p.buttonBorderColor);
        readThemeColor(section, "radioUncheckedColor", p.radioUncheckedColor);
        readThemeColor(section, "radioCheckedBackgroundColor", p.radioCheckedBackgroundColor);
        readThemeColor(section, "radioCheckedIndicatorColor", p.radioCheckedIndicatorColor);
        readThemeColor(section, "checkBoxTickColor", p.checkBoxTickColor);
        // Used twice by the builder: as the background of a pressed flat button and as the
        // background of the accent widget.
        readThemeColor(section, "toolButtonAccentColor", p.toolButtonAccentColor);
        readThemeColor(section, "downArrowColor", p.downArrowColor);
        readThemeColor(section, "upArrowColor", p.upArrowColor);
        readThemeColor(section, "busyIndicatorColor", p.busyIndicatorColor);
        readThemeColor(section, "navIconColor", p.navIconColor);
        readThemeColor(section, "rowIconColor", p.rowIconColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("helpAboutDialog")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.helpAboutDialog;
        readThemeColor(section, "headingColor", p.headingColor);
        readThemeColor(section, "linkColor", p.linkColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("whatsNewDialog")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.whatsNewDialog;
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "headerTextColor", p.headerTextColor);
        readThemeColor(section, "versionTextColor", p.versionTextColor);
        readThemeColor(section, "contentTextColor", p.contentTextColor);
        readThemeColor(section, "linkColor", p.linkColor);
        readThemeColor(section, "closeButtonColor", p.closeButtonColor);
        readThemeColor(section, "headerDecorationColor", p.headerDecorationColor);
    }
    // This section has no colours for the favourites, currently reading and label pictures.
    // buildEmptyContainer takes those from the readingListIcons section, so changing them there
    // also changes the empty pages.
    if (const QJsonValue value = json.value(QLatin1String("emptyContainer")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.emptyContainer;
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "titleTextColor", p.titleTextColor);
        readThemeColor(section, "iconColor", p.iconColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("noLibrariesWidget")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.noLibrariesWidget;
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "textColor", p.textColor);
        readThemeColor(section, "descriptionTextColor", p.descriptionTextColor);
        readThemeColor(section, "iconColor", p.iconColor);
        readThemeColor(section, "noLibrariesLineColor", p.noLibrariesLineColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("sidebar")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.sidebar;
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "separatorColor", p.separatorColor);
        readThemeColor(section, "sectionSeparatorColor", p.sectionSeparatorColor);
        // A switch among the colours, read with the boolean reader. It is passed on unchanged by
        // buildSidebar, which does not alter any text itself.
        readThemeBool(section, "uppercaseLabels", p.uppercaseLabels);
        readThemeColor(section, "titleTextColor", p.titleTextColor);
        readThemeColor(section, "titleDropShadowColor", p.titleDropShadowColor);
        readThemeColor(section, "busyIndicatorColor", p.busyIndicatorColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("sidebarIcons")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.sidebarIcons;
        readThemeColor(section, "iconColor", p.iconColor);
        readThemeColor(section, "shadowColor", p.shadowColor);
        // Decides more than one flag in the result: buildSidebarIcons makes the separate read
        // overlay pixmap only when this is true.
        readThemeBool(section, "useSystemFolderIcons", p.useSystemFolderIcons);
    }
    if (const QJsonValue value = json.value(QLatin1String("libraryItem")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.libraryItem;
        readThemeColor(section, "textColor", p.textColor);
        // This colour and the shadow colour below are not used by buildLibraryItem. They go into
        // the sidebar's libraryIcon, which buildSidebarIcons makes, while the selected icon colour
        // further down does stay with buildLibraryItem.
        readThemeColor(section, "libraryIconColor", p.libraryIconColor);
        readThemeColor(section, "libraryIconShadowColor", p.libraryIconShadowColor);
        readThemeColor(section, "selectedTextColor", p.selectedTextColor);
        readThemeColor(section, "selectedBackgroundColor", p.selectedBackgroundColor);
        readThemeColor(section, "libraryIconSelectedColor", p.libraryIconSelectedColor);
        readThemeColor(section, "libraryOptionsIconColor", p.libraryOptionsIconColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("importWidget")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.importWidget;
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "titleTextColor", p.titleTextColor);
        readThemeColor(section, "descriptionTextColor", p.descriptionTextColor);
        readThemeColor(section, "currentComicTextColor", p.currentComicTextColor);
        readThemeColor(section, "coversViewBackgroundColor", p.coversViewBackgroundColor);
        readThemeColor(section, "coversLabelColor", p.coversLabelColor);
        readThemeColor(section, "coversDecorationBgColor", p.coversDecorationBgColor);
        readThemeColor(section, "coversDecorationShadowColor", p.coversDecorationShadowColor);
        readThemeColor(section, "modeIconColor", p.modeIconColor);
        readThemeColor(section, "iconColor", p.iconColor);
        readThemeColor(section, "iconCheckedColor", p.iconCheckedColor);
        readThemeColor(section, "glowLineColor", p.glowLineColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("serverConfigDialog")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.serverConfigDialog;
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "titleTextColor", p.titleTextColor);
        readThemeColor(section, "qrMessageTextColor", p.qrMessageTextColor);
        readThemeColor(section, "propagandaTextColor", p.propagandaTextColor);
        readThemeColor(section, "textColor", p.textColor);
        readThemeColor(section, "secondaryTextColor", p.secondaryTextColor);
        readThemeColor(section, "borderColor", p.borderColor);
        // The accent reaches many places at once in buildServerConfigDialog: focus and hover
        // borders, the primary button, the checkbox, the drop-down chevron and the background
        // decoration. Its partner accentForegroundColor is drawn on top of it, so the two should
        // be chosen together to keep the text and tick readable.
        readThemeColor(section, "accentColor", p.accentColor);
        readThemeColor(section, "accentForegroundColor", p.accentForegroundColor);
        readThemeColor(section, "linkColor", p.linkColor);
        readThemeColor(section, "qrBackgroundColor", p.qrBackgroundColor);
        readThemeColor(section, "qrForegroundColor", p.qrForegroundColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("mainToolbar")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.mainToolbar;
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "folderNameColor", p.folderNameColor);
        readThemeColor(section, "dividerColor", p.dividerColor);
        readThemeColor(section, "iconColor", p.iconColor);
        readThemeColor(section, "iconDisabledColor", p.iconDisabledColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("contentSplitter")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.contentSplitter;
        readThemeColor(section, "handleColor", p.handleColor);
        // The two sizes are plain integers that buildContentSplitter writes into the stylesheet
        // with a px unit. No range is checked at this point.
        readThemeInt(section, "horizontalHandleHeight", p.horizontalHandleHeight);
        readThemeInt(section, "verticalHandleWidth", p.verticalHandleWidth);
    }
    if (const QJsonValue value = json.value(QLatin1String("navigationTree")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.navigationTree;
        readThemeColor(section, "textColor", p.textColor);
        readThemeColor(section, "selectionBackgroundColor", p.selectionBackgroundColor);
        readThemeColor(section, "scrollBackgroundColor", p.scrollBackgroundColor);
        readThemeColor(section, "scrollHandleColor", p.scrollHandleColor);
        readThemeColor(section, "selectedTextColor", p.selectedTextColor);
        readThemeColor(section, "folderNotCompletedColor", p.folderNotCompletedColor);
        readThemeColor(section, "newItemColor", p.newItemColor);
        readThemeColor(section, "branchIndicatorColor", p.branchIndicatorColor);
        readThemeColor(section, "branchIndicatorSelectedColor", p.branchIndicatorSelectedColor);
        readThemeColor(section, "folderIconColor", p.folderIconColor);
        readThemeColor(section, "folderIconShadowColor", p.folderIconShadowColor);
        readThemeColor(section, "folderIconSelectedColor", p.folderIconSelectedColor);
        readThemeColor(section, "folderIconSelectedShadowColor", p.folderIconSelectedShadowColor);
        // The overlay colours are the third colour of the finished folder icon. The unselected one
        // is also used by buildSidebarIcons for a standalone overlay when system folder icons are
        // switched on.
        readThemeColor(section, "folderReadOverlayColor", p.folderReadOverlayColor);
        readThemeColor(section, "folderReadOverlaySelectedColor", p.folderReadOverlaySelectedColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("comicsViewTable")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.comicsViewTable;
        readThemeColor(section, "alternateBackgroundColor", p.alternateBackgroundColor);
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "headerBackgroundColor", p.headerBackgroundColor);
        readThemeColor(section, "headerBorderColor", p.headerBorderColor);
        readThemeColor(section, "headerGradientColor", p.headerGradientColor);
        readThemeColor(section, "itemBorderBottomColor", p.itemBorderBottomColor);
        readThemeColor(section, "itemBorderTopColor", p.itemBorderTopColor);
        // Border widths are integers in pixels. They are turned into text and placed directly
        // before "px" in the table stylesheet, for selected and unselected rows alike.
        readThemeInt(section, "itemBorderBottomWidth", p.itemBorderBottomWidth);
        readThemeInt(section, "itemBorderTopWidth", p.itemBorderTopWidth);
        readThemeColor(section, "itemTextColor", p.itemTextColor);
        readThemeColor(section, "selectedColor", p.selectedColor);
        readThemeColor(section, "selectedTextColor", p.selectedTextColor);
        readThemeColor(section, "headerTextColor", p.headerTextColor);
        readThemeColor(section, "starRatingColor", p.starRatingColor);
        readThemeColor(section, "starRatingSelectedColor", p.starRatingSelectedColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("gridAndInfoView")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.gridAndInfoView;
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "cellColor", p.cellColor);
        readThemeColor(section, "cellColorWithBackground", p.cellColorWithBackground);
        readThemeColor(section, "cellSelectedColor", p.cellSelectedColor);
        readThemeColor(section, "cellSelectedBorderColor", p.cellSelectedBorderColor);
        readThemeColor(section, "borderColor", p.borderColor);
        readThemeColor(section, "itemTitleColor", p.itemTitleColor);
        readThemeColor(section, "itemDetailsColor", p.itemDetailsColor);
        readThemeBool(section, "showDropShadow", p.showDropShadow);
        // The three info colours for background, border and shadow are used together to recolour
        // the info panel's SVG files. The background is also handed on as a plain colour, so the
        // panel and its edge pictures stay matched.
        readThemeColor(section, "infoBackgroundColor", p.infoBackgroundColor);
        readThemeColor(section, "infoBorderColor", p.infoBorderColor);
        readThemeColor(section, "infoShadowColor", p.infoShadowColor);
        readThemeColor(section, "infoMetadataTextColor", p.infoMetadataTextColor);
        readThemeColor(section, "infoTextColor", p.infoTextColor);
        readThemeColor(section, "ratingUnselectedColor", p.ratingUnselectedColor);
        readThemeColor(section, "ratingSelectedColor", p.ratingSelectedColor);
        readThemeColor(section, "favUncheckedColor", p.favUncheckedColor);
        readThemeColor(section, "favCheckedColor", p.favCheckedColor);
        readThemeColor(section, "readTickUncheckedColor", p.readTickUncheckedColor);
        readThemeColor(section, "readTickCheckedColor", p.readTickCheckedColor);
        readThemeColor(section, "currentComicBackgroundColor", p.currentComicBackgroundColor);
        readThemeColor(section, "continueReadingBackgroundColor", p.continueReadingBackgroundColor);
        readThemeColor(section, "continueReadingTextColor", p.continueReadingTextColor);
        readThemeColor(section, "backgroundBlurOverlayColor", p.backgroundBlurOverlayColor);
        readThemeColor(section, "newItemColor", p.newItemColor);
        readThemeColor(section, "buttonColor", p.buttonColor);
        readThemeColor(section, "buttonTextColor", p.buttonTextColor);
        readThemeColor(section, "linkColor", p.linkColor);
        readThemeColor(section, "scrollbarColor", p.scrollbarColor);
        readThemeColor(section, "scrollbarBorderColor", p.scrollbarBorderColor);
        readThemeColor(section, "infoScrollbarColor", p.infoScrollbarColor);
        readThemeColor(section, "comicCoverBorderColor", p.comicCoverBorderColor);
        readThemeColor(section, "folderCoverBorderColor", p.folderCoverBorderColor);
        readThemeColor(section, "placeholderFolder1Color", p.placeholderFolder1Color);
        readThemeColor(section, "placeholderFolder1BorderColor", p.placeholderFolder1BorderColor);
        readThemeColor(section, "placeholderFolder2Color", p.placeholderFolder2Color);
        readThemeColor(section, "placeholderFolder2BorderColor", p.placeholderFolder2BorderColor);
        readThemeColor(section, "currentComicCoverShadowColor", p.currentComicCoverShadowColor);
        readThemeColor(section, "buttonShadowColor", p.buttonShadowColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("comicsViewToolbar")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.comicsViewToolbar;
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "separatorColor", p.separatorColor);
        readThemeColor(section, "checkedBackgroundColor", p.checkedBackgroundColor);
        readThemeColor(section, "iconColor", p.iconColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("searchLineEdit")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.searchLineEdit;
        readThemeColor(section, "textColor", p.textColor);
        readThemeColor(section, "backgroundColor", p.backgroundColor);
        readThemeColor(section, "iconColor", p.iconColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("readingListIcons")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.readingListIcons;
        // Labels are a table with free keys, not fixed fields, so they need their own reader. It
        // gets the table with its initial entries in place and adds to them or replaces them.
        readLabelColors(section, p.labelColors);
        readThemeColor(section, "labelShadowColor", p.labelShadowColor);
        readThemeColor(section, "labelShadowSelectedColor", p.labelShadowSelectedColor);
        readThemeColor(section, "readingListMainColor", p.readingListMainColor);
        readThemeColor(section, "readingListMainSelectedColor", p.readingListMainSelectedColor);
        readThemeColor(section, "favoritesMainColor", p.favoritesMainColor);
        readThemeColor(section, "favoritesMainSelectedColor", p.favoritesMainSelectedColor);
        readThemeColor(section, "currentlyReadingMainColor", p.currentlyReadingMainColor);
        readThemeColor(section, "currentlyReadingMainSelectedColor", p.currentlyReadingMainSelectedColor);
        readThemeColor(section, "currentlyReadingOuterColor", p.currentlyReadingOuterColor);
        readThemeColor(section, "currentlyReadingOuterSelectedColor", p.currentlyReadingOuterSelectedColor);
        // The special list shadow is shared by the reading list, favourites and currently reading
        // icons, and by the large currently reading picture of the empty container. Ordinary lists
        // have their own listShadowColor.
        readThemeColor(section, "specialListShadowColor", p.specialListShadowColor);
        readThemeColor(section, "specialListShadowSelectedColor", p.specialListShadowSelectedColor);
        readThemeColor(section, "listMainColor", p.listMainColor);
        readThemeColor(section, "listMainSelectedColor", p.listMainSelectedColor);
        readThemeColor(section, "listShadowColor", p.listShadowColor);
        readThemeColor(section, "listShadowSelectedColor", p.listShadowSelectedColor);
        readThemeColor(section, "listDetailColor", p.listDetailColor);
        readThemeColor(section, "listDetailSelectedColor", p.listDetailSelectedColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("dialogIcons")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.dialogIcons;
        readThemeColor(section, "iconColor", p.iconColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("menuIcons")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.menuIcons;
        readThemeColor(section, "iconColor", p.iconColor);
    }
    if (const QJsonValue value = json.value(QLatin1String("shortcutsIcons")); value.isObject()) {
        const QJsonObject section = value.toObject();
        auto &p = params.shortcutsIcons;
        readThemeColor(section, "iconColor", p.iconColor);
    }    readMeta(json, params.meta);
    return params;
}

// Runs both stages and attaches the JSON that was given. The copy is stored exactly as passed in,
// so it still holds keys that were not recognised and values that were not accepted, which the
// parameters no longer show.
Theme themeFromJson(const QJsonObject &json)
{
    Theme theme = makeTheme(themeParamsFromJson(json));
    // Set here because makeTheme receives only the parameters and cannot know the JSON. A Theme
    // made by calling makeTheme directly keeps sourceJson at its initial value.
    theme.sourceJson = json;
    return theme;
}

namespace {

// Everything one build needs besides the parameters.
struct Build {
    // Passed with each recolouring so that the result belongs to one theme. Two themes that carry
    // the same id are not told apart by it.
    QString themeId;
    // Device pixels per logical pixel. makeTheme overwrites the 1.0 before any builder runs.
    qreal ratio = 1.0;

    // Recolours a resource with one colour and returns the result as a path, not as an image. That
    // lets the same call feed a stylesheet url(), an icon or a pixmap. The overloads differ in the
    // number of colours, and the caller must pass as many as the resource has roles for, in the
    // resource's own order.
    QString file(const QString &resource, const QColor &a, const SvgFileOptions &options = {}) const
    {
        return recolorSvg(resource, a, themeId, options);
    }
    // Two-colour form. In the calls here the second colour is usually a shadow, but for the read
    // ribbon it is the tick and for the checked radio button it is the indicator, so the order has
    // to be looked up per resource.
    QString file(const QString &resource, const QColor &a, const QColor &b, const SvgFileOptions &options = {}) const
    {
        return recolorSvg(resource, a, b, themeId, options);
    }
    // Three-colour form, used for pictures with a third part such as the overlay of a finished
    // folder or the outer part of the currently reading icon. Swapping two arguments still
    // compiles and simply paints the wrong parts.
    QString file(const QString &resource, const QColor &a, const QColor &b, const QColor &c,
                 const SvgFileOptions &options = {}) const
    {
        return recolorSvg(resource, a, b, c, themeId, options);
    }
    // Renders an SVG file at a given size with the ratio of this build, so the builders state just
    // the size they want. The path normally comes straight from file(), which has to run first
    // because the recoloured file is what gets rendered.
    QPixmap picture(const QString &path, int width, int height) const
    {
        return renderSvg(path, width, height, ratio);
    }
};

// Options that set a suffix and leave the second member empty. A suffix is needed when one
// resource is recoloured more than once for the same theme, since the resource and the theme id
// are then equal for both results.
SvgFileOptions withSuffix(const QString &suffix)
{
    return {suffix, {}};
}

// Text form of a colour for use in stylesheets. The builders send every stylesheet colour through
// this function, so a change to the text format takes effect in all of them together.
QString name(const QColor &color)
{
    return themeColorName(color);
}

// Marks the selected variant of a resource whose normal variant is made without a suffix. It is a
// namespace-scope object that is constructed during static initialisation, so themes must not be
// built from another file's static initialisers.
const QString selectedSuffix = QStringLiteral("_selected");

// Passes the two plain colours on and prepares the ribbons in two steps: recolour to a file, then
// render that file. Both ribbons use the same 100 by 136 size, so the read and reading marks can
// take each other's place without moving.
void buildComicFlow(const ThemeParams::ComicFlowParams &p, const Build &b, ComicFlowTheme &t)
{
    t.backgroundColor = p.backgroundColor;
    t.textColor = p.textColor;
    t.readRibbon = b.picture(b.file(QStringLiteral(":/images/readRibbon.svg"), p.readMainColor, p.readTickColor), 100, 136);
    t.readingRibbon = b.picture(b.file(QStringLiteral(":/images/readingRibbon.svg"), p.readingColor), 100, 136);
}

// Produces mostly stylesheet strings, with recoloured SVG paths embedded where a widget part needs
// an image. The multi-argument form of arg() matters here: it replaces the placeholders in one
// pass, so inserted text is not searched again. Chained single calls would treat a percent sign
// and digit in an inserted path as another placeholder.
void buildMetadataScraperDialog(const ThemeParams::MetadataScraperDialogParams &p, const Build &b,
                                MetadataScraperDialogTheme &t)
{
    t.smallLabelQSS = QStringLiteral("QLabel {color:%1; font-size:12px;font-family:Arial;}").arg(name(p.labelTextColor));
    t.largeLabelQSS = QStringLiteral("QLabel {color:%1; font-size:18px;font-family:Arial;}").arg(name(p.labelTextColor));
    t.filledLabelQSS = QStringLiteral("QLabel {background-color: %1; color:%2; font-size:12px; font-family:Arial; }")
                           .arg(name(p.labelBackgroundColor), name(p.labelTextColor));
    // The images for both states come from different resources, so no suffix is needed. The
    // unchecked one has a single colour, while the checked one takes the background first and the
    // indicator second.
    t.radioButtonQSS = QStringLiteral(
        "QRadioButton {margin-left:27px; margin-top:5px; color:%1;font-size:12px;font-family:Arial;}"
        "QRadioButton::indicator {width:11px;height:11px;}"
        "QRadioButton::indicator::unchecked {image : url(%2);}"
        "QRadioButton::indicator::checked {image : url(%3);}")
                           .arg(name(p.buttonTextColor),
                                b.file(QStringLiteral(":/images/comic_vine/radioUnchecked.svg"), p.radioUncheckedColor),
                                b.file(QStringLiteral(":/images/comic_vine/radioChecked.svg"),
                                       p.radioCheckedBackgroundColor, p.radioCheckedIndicatorColor));
    // The background %3 is repeated for the base, checked and unchecked states, so ticking the box
    // changes only the image. The tick resource is also used by buildServerConfigDialog in another
    // colour, and the suffix keeps the two results apart.
    t.checkBoxQSS = QStringLiteral(
        "QCheckBox {    color: %1;    font-size: 12px;    font-family: Arial;    spacing: 10px;}"
        "QCheckBox::indicator {    width: 13px;    height: 13px;    border: 1px solid %2;    background: %3;}"
        "QCheckBox::indicator:checked {    image: url(%4);    background: %3;}"
        "QCheckBox::indicator:unchecked {    background: %3;}")
                        .arg(name(p.buttonTextColor), name(p.buttonBorderColor), name(p.buttonBackgroundColor),
                             b.file(QStringLiteral(":/images/comic_vine/checkBoxTick.svg"), p.checkBoxTickColor,
                                    withSuffix(QStringLiteral("_metadata_scraper"))));
    t.contentLabelQSS = QStringLiteral("QLabel {color:%1;}").arg(name(p.contentTextColor));
    // The result still contains one open placeholder. The third argument is the text "%1", so
    // "padding-left: %3" becomes "padding-left: %1", and the user of the string must call arg()
    // once more with the padding, unit included. This works because the inserted "%1" is not
    // expanded in the same pass. Using the string without that last step leaves an invalid padding
    // value.
    t.lineEditQSS = QStringLiteral("QLineEdit {border:none; background-color: %1; color : %2; padding-left: %3; "
                                   "padding-bottom: 1px; margin-bottom: 0px;}")
                        .arg(name(p.contentAltBackgroundColor), name(p.contentTextColor), QStringLiteral("%1"));
    // The pressed state changes only the background. Border, radius and text colour are repeated
    // in the second rule so that they stay equal in both states.
    t.flatButtonQSS = QStringLiteral("QPushButton {border: none; background: %1; color:%2; border-radius:2px;}"
                                     "QPushButton::pressed {border: none; background: %3; color:%2; border-radius:2px;}")
                          .arg(name(p.buttonBackgroundColor), name(p.buttonTextColor), name(p.toolButtonAccentColor));
    t.accentWidgetQSS = QStringLiteral("QWidget {background:%1;}").arg(name(p.toolButtonAccentColor));
    // Handed on as a colour as well as inside the button stylesheets, for code that needs the
    // value itself and should not have to parse it out of a string.
    t.buttonBackgroundColor = p.buttonBackgroundColor;
    t.linkLabelQSS = QStringLiteral("QLabel {background-color: %1; color:%2; font-size:12px; font-family:Arial; } "
                                    "QLabel::link { color: %3; font-size:12px; font-family:Arial; }")
                         .arg(name(p.contentBackgroundColor), name(p.contentTextColor), name(p.hyperlinkColor));
    // One background, %1, serves the area and the scroll bar track, so just the handle stands out.
    // The arrows are given no image and the page areas no background, which leaves a thin 3 pixel
    // bar without visible buttons besides the line areas coloured by %3.
    t.scrollAreaQSS = QStringLiteral(
        "QScrollArea {background-color:%1; border:none;}"
        "QScrollBar:vertical { border: none; background: %1; width: 3px; margin: 0; }"
        "QScrollBar:horizontal { border: none; background: %1; height: 3px; margin: 0; }"
        "QScrollBar::handle:vertical { background: %2; width: 7px; min-height: 20px; }"
        "QScrollBar::handle:horizontal { background: %2; width: 7px; min-height: 20px; }"
        "QScrollBar::add-line:vertical { border: none; background: %3; height: 10px; subcontrol-position: bottom; subcontrol-origin: margin; margin: 0 3px 0 0;}"
        "QScrollBar::sub-line:vertical {  border: none; background: %3; height: 10px; subcontrol-position: top; subcontrol-origin: margin; margin: 0 3px 0 0;}"
        "QScrollBar::add-line:horizontal { border: none; background: %3; width: 10px; subcontrol-position: bottom; subcontrol-origin: margin; margin: 0 0 3px 0;}"
        "QScrollBar::sub-line:horizontal {  border: none; background: %3; width: 10px; subcontrol-position: top; subcontrol-origin: margin; margin: 0 0 3px 0;}"
        "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical {border:none;width: 9px;height: 6px;background: transparent; image: none;}"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical, QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {background: none; }")
                          .arg(name(p.contentBackgroundColor), name(p.tableScrollHandleColor),
                               name(p.tableScrollBackgroundColor));
    // The placeholder number, not its place in the text, selects the argument. %14 stands early in
    // the header rule although its colour is the last argument, and %12 and %13 are the two arrow
    // files. Two-digit placeholders are read whole, so %10 is the tenth argument and not %1
    // followed by a zero. Arguments one and seven are both tableHeaderTextColor, so cells and
    // header share one text colour. When adding a colour, append it as %15 to avoid renumbering.
    t.tableViewQSS = QStringLiteral(
        "QTableView {color:%1; border:0px;alternate-background-color: %2;background-color: %3; outline: 0px;}"
        "QTableView::item {outline: 0px; border: 0px; color:%1;}"
        "QTableView::item:selected {outline: 0px; background-color: %4;  }"
        "QHeaderView::section:horizontal {background-color:%5; border-bottom:1px solid %6; border-right:1px solid qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %14, stop: 1 %6); border-left:none; border-top:none; padding:4px; color:%7;}"
        "QHeaderView::section:vertical {border-bottom: 1px solid %8;border-top: 1px solid %9;}"
        "QHeaderView::down-arrow {image: url('%12');width: 8px;height: 7px;padding-right: 10px;}"
        "QHeaderView::up-arrow {image: url('%13');width: 8px;height: 7px; padding-right: 10px;}"
        "QScrollBar:vertical { border: none; background: %3; width: 3px; margin: 0; }"
        "QScrollBar:horizontal { border: none; background: %3; height: 3px; margin: 0; }"
        "QScrollBar::handle:vertical { background: %10; width: 7px; min-height: 20px; }"
        "QScrollBar::handle:horizontal { background: %10; width: 7px; min-height: 20px; }"
        "QScrollBar::add-line:vertical { border: none; background: %11; height: 10px; subcontrol-position: bottom; subcontrol-origin: margin; margin: 0 3px 0 0;}"
        "QScrollBar::sub-line:vertical {  border: none; background: %11; height: 10px; subcontrol-position: top; subcontrol-origin: margin; margin: 0 3px 0 0;}"
        "QScrollBar::add-line:horizontal { border: none; background: %11; width: 10px; subcontrol-position: bottom; subcontrol-origin: margin; margin: 0 0 3px 0;}"
        "QScrollBar::sub-line:horizontal {  border: none; background: %11; width: 10px; subcontrol-position: top; subcontrol-origin: margin; margin: 0 0 3px 0;}"
        "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical {border:none;width: 9px;height: 6px;background: transparent; image: none;}"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical, QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {background: none; }")
                         .arg(name(p.tableHeaderTextColor), name(p.tableAltBackgroundColor),
                              name(p.tableBackgroundColor), name(p.tableSelectedColor),
                              name(p.tableHeaderBackgroundColor), name(p.tableHeaderBorderColor),
                              name(p.tableHeaderTextColor), name(p.tableSectionBorderDark),
                              name(p.tableSectionBorderLight), name(p.tableScrollHandleColor),
                              name(p.tableScrollBackgroundColor),
                              b.file(QStringLiteral(":/images/comic_vine/downArrow.svg"), p.downArrowColor),
                              b.file(QStringLiteral(":/images/comic_vine/upArrow.svg"), p.upArrowColor),
                              name(p.tableHeaderGradientColor));
    t.dialogQSS = QStringLiteral("QDialog {background-color: %1; }").arg(name(p.dialogBackgroundColor));
    // Uses the same three button colours as the checkbox and flat button above, so the controls of
    // the dialog change together when the theme changes one of them.
    t.borderedButtonQSS = QStringLiteral("QPushButton {border: 1px solid %1; background: %2; color:%3; "
                                         "padding: 5px 26px 5px 26px; font-size:12px;font-family:Arial; font-weight:bold;}")
                              .arg(name(p.buttonBorderColor), name(p.buttonBackgroundColor), name(p.buttonTextColor));
    t.busyIndicatorColor = p.busyIndicatorColor;
    // The page icons share navIconColor and the row icons share rowIconColor. Each icon travels
    // with a size because an icon made from an SVG does not dictate at which size it is shown.
    t.nextPageIcon = svgIcon(b.file(QStringLiteral(":/images/comic_vine/nextPage.svg"), p.navIconColor));
    t.nextPageIconSize = QSize(7, 8);
    t.previousPageIcon = svgIcon(b.file(QStringLiteral(":/images/comic_vine/previousPage.svg"), p.navIconColor));
    t.previousPageIconSize = QSize(7, 8);
    t.rowUpIcon = svgIcon(b.file(QStringLiteral(":/images/comic_vine/rowUp.svg"), p.rowIconColor));
    // Width and height are swapped against the page icons, 8 by 7 instead of 7 by 8, as these
    // arrows point up and down instead of sideways.
    t.rowUpIconSize = QSize(8, 7);
    t.rowDownIcon = svgIcon(b.file(QStringLiteral(":/images/comic_vine/rowDown.svg"), p.rowIconColor));
    t.rowDownIconSize = QSize(8, 7);
}

// A plain copy of two colours. It takes no Build because nothing is recoloured or rendered.
void buildHelpAboutDialog(const ThemeParams::HelpAboutDialogParams &p, HelpAboutDialogTheme &t)
{
    t.headingColor = p.headingColor;
    t.linkColor = p.linkColor;
}

// The close button and header decoration are loaded without a size or ratio, unlike pictures made
// through Build. The colours are passed on unchanged and no stylesheet is made here.
void buildWhatsNewDialog(const ThemeParams::WhatsNewDialogParams &p, const Build &b, WhatsNewDialogTheme &t)
{
    t.backgroundColor = p.backgroundColor;
    t.headerTextColor = p.headerTextColor;
    t.versionTextColor = p.versionTextColor;
    t.contentTextColor = p.contentTextColor;
    t.linkColor = p.linkColor;
    t.closeButton = loadSvgPixmap(b.file(QStringLiteral(":/images/custom_dialog/custom_close_button.svg"), p.closeButtonColor));
    t.headerDecoration = loadSvgPixmap(b.file(QStringLiteral(":/images/whats_new/whatsnew_header.svg"), p.headerDecorationColor));
}

// Takes the whole parameter set, not one section, because several pictures borrow the colours of
// the reading list icons. That keeps an empty favourites or label page in the same colour as its
// icon in the list.
void buildEmptyContainer(const ThemeParams &params, const Build &b, EmptyContainerTheme &t)
{
    const auto &p = params.emptyContainer;
    const auto &lists = params.readingListIcons;
    t.backgroundColor = p.backgroundColor;
    t.titleLabelQSS = QStringLiteral("QLabel {color:%1; font-size:24px;font-family:Arial;font-weight:bold;}").arg(name(p.titleTextColor));
    // One resource serves two pictures in the same colour, 97 pixels wide while searching and 239
    // when nothing was found. Each has its own suffix, so the two have separate recoloured files.
    const QString searchResult = QStringLiteral(":/images/search_result.svg");
    t.searchingPixmap = b.picture(b.file(searchResult, p.iconColor, withSuffix(QStringLiteral("_searching"))), 97, 97);
    t.noResultsPixmap = b.picture(b.file(searchResult, p.iconColor, withSuffix(QStringLiteral("_no_results"))), 239, 239);
    t.emptyFolderPixmap = b.picture(b.file(QStringLiteral(":/images/empty_container/empty_folder.svg"), p.iconColor), 319, 243);
    t.emptyFavoritesPixmap = b.picture(b.file(QStringLiteral(":/images/empty_container/empty_favorites.svg"), lists.favoritesMainColor), 238, 223);
    t.emptyCurrentReadingsPixmap = b.picture(b.file(QStringLiteral(":/images/empty_container/empty_current_readings.svg"), p.iconColor), 167, 214);
    // Same resource and same colour order, main then shadow then outer, as the unselected icon in
    // buildReadingListIcons. Change both calls together if the SVG gets another order of colours.
    t.currentlyReadingPixmap = b.picture(b.file(QStringLiteral(":/images/lists/default_2.svg"), lists.currentlyReadingMainColor,
                                                lists.specialListShadowColor, lists.currentlyReadingOuterColor),
                                         167, 167);
    t.emptyReadingListPixmap = b.picture(b.file(QStringLiteral(":/images/empty_container/empty_reading_list.svg"), p.iconColor), 248, 187);
    // Label pictures are stored by number while the colours are stored by name, so labelColorName
    // translates each number from 1 to 12. The range is fixed here: a label added to the table
    // under another name gets a list icon but no picture on this page.
    for (int number = 1; number <= 12; ++number) {
        const QString labelName = labelColorName(number);
        // A name without a colour is passed over and its number stays absent from the map. Code
        // that reads emptyLabelPixmaps should therefore be ready for a missing number.
        const auto it = lists.labelColors.constFind(labelName);
        if (it == lists.labelColors.constEnd())
            continue;
        // Every label is drawn from the same template, so the name goes into the suffix. For a
        // label called "red" the suffix is "_red". Without it the labels would recolour one
        // resource under equal options.
        t.emptyLabelPixmaps.insert(number, b.picture(b.file(QStringLiteral(":/images/empty_container/empty_label.svg"), *it,
                                                            withSuffix(QLatin1Char('_') + labelName)),
                                                     243, 243));
    }
}

// Copies the three text and background colours and renders two pictures. The line is 579 by 1, a
// picture used as a thin rule, and its width equals that of the glow line in buildImportWidget.
void buildNoLibrariesWidget(const ThemeParams::NoLibrariesWidgetParams &p, const Build &b, NoLibrariesWidgetTheme &t)
{
    t.backgroundColor = p.backgroundColor;
    t.textColor = p.textColor;
    t.descriptionTextColor = p.descriptionTextColor;
    t.noLibrariesIcon = b.picture(b.file(QStringLiteral(":/images/noLibrariesIcon.svg"), p.iconColor), 165, 160);
    t.noLibrariesLine = b.picture(b.file(QStringLiteral(":/images/noLibrariesLine.svg"), p.noLibrariesLineColor), 579, 1);
}

// Copies values only. The icons shown in the sidebar are made in buildSidebarIcons, which has its
// own parameter section.
void buildSidebar(const ThemeParams::SidebarParams &p, SidebarTheme &t)
{
    t.backgroundColor = p.backgroundColor;
    t.separatorColor = p.separatorColor;
    t.sectionSeparatorColor = p.sectionSeparatorColor;
    t.uppercaseLabels = p.uppercaseLabels;
    t.titleTextColor = p.titleTextColor;
    t.titleDropShadowColor = p.titleDropShadowColor;
    t.busyIndicatorColor = p.busyIndicatorColor;
}

// Registers one file for the normal and the selected mode. If the selected mode were left out, Qt
// could derive a tinted image for it from the normal one, and the icon would change colour when
// its row is selected.
QIcon sameForSelected(const QString &path)
{
    return svgIcon(QList<SvgIconFile>{{path, QIcon::Normal, QIcon::Off}, {path, QIcon::Selected, QIcon::Off}});
}

// Builds an icon whose selected look is a separate file, for rows where the normal colours would
// not stand out against the selection background. Both entries are for the Off state. Callers
// recolour the same resource twice and give the second file a suffix.
QIcon normalAndSelected(const QString &normal, const QString &selected)
{
    return svgIcon(QList<SvgIconFile>{{normal, QIcon::Normal, QIcon::Off}, {selected, QIcon::Selected, QIcon::Off}});
}

// Combines three parameter sections: its own icon colours, the library icon colours of libraryItem
// and the read overlay colour of navigationTree. A change to either of the other two sections can
// therefore show up in these icons.
void buildSidebarIcons(const ThemeParams &params, const Build &b, SidebarIconsTheme &t)
{
    const auto &p = params.sidebarIcons;
    t.useSystemFolderIcons = p.useSystemFolderIcons;
    // With system folder icons the read mark has to exist as a picture of its own. Otherwise the
    // pixmap is not set, and the mark is already part of the finished folder icon that
    // buildNavigationTree makes. Readers should test useSystemFolderIcons before relying on the
    // overlay.
    if (p.useSystemFolderIcons)
        t.folderReadOverlay = loadSvgPixmap(b.file(QStringLiteral(":/images/sidebar/folder_read_overlay.svg"),
                                                   params.navigationTree.folderReadOverlayColor));
    t.libraryIcon = sameForSelected(b.file(QStringLiteral(":/images/sidebar/libraryIcon.svg"),
                                           params.libraryItem.libraryIconColor, params.libraryItem.libraryIconShadowColor));
    // Keeps the colours and theme id in one place for the icons below, so they cannot drift apart.
    // It captures by reference and is used only inside this function, so the references stay
    // valid.
    const auto icon = [&](const char *resource) {
        return shadowedSelectableIcon(QLatin1String(resource), p.iconColor, p.shadowColor, b.themeId);
    };
    t.newLibraryIcon = icon(":/images/sidebar/newLibraryIcon.svg");
    t.openLibraryIcon = icon(":/images/sidebar/openLibraryIcon.svg");
    t.addNewIcon = icon(":/images/sidebar/addNew_sidebar.svg");
    t.deleteIcon = icon(":/images/sidebar/delete_sidebar.svg");
    t.setRootIcon = icon(":/images/sidebar/setRoot.svg");
    t.expandIcon = icon(":/images/sidebar/expand.svg");
    t.collapseIcon = icon(":/images/sidebar/colapse.svg");
    t.addLabelIcon = icon(":/images/sidebar/addLabelIcon.svg");
    t.renameListIcon = icon(":/images/sidebar/renameListIcon.svg");
}

// Makes only the selected form of the library icon. The normal form lives in the sidebar icons,
// although its two colours are stored in this same parameter section.
void buildLibraryItem(const ThemeParams::LibraryItemParams &p, const Build &b, LibraryItemTheme &t)
{
    t.textColor = p.textColor;
    t.selectedTextColor = p.selectedTextColor;
    t.selectedBackgroundColor = p.selectedBackgroundColor;
    t.libraryIconSelected = svgIcon(b.file(QStringLiteral(":/images/sidebar/libraryIconSelected.svg"), p.libraryIconSelectedColor));
    t.libraryOptionsIcon = svgIcon(b.file(QStringLiteral(":/images/sidebar/libraryOptions.svg"), p.libraryOptionsIconColor));
}

// Mixes three ways of delivering images: the decorations and mode pictures are loaded without a
// stated size, the toggle becomes an icon with two states, and the glow line is rendered at a
// fixed size for the build's ratio.
void buildImportWidget(const ThemeParams::ImportWidgetParams &p, const Build &b, ImportWidgetTheme &t)
{
    t.backgroundColor = p.backgroundColor;
    t.titleLabelQSS = QStringLiteral("QLabel {color:%1; font-size:25px;font-weight:bold;}").arg(name(p.titleTextColor));
    t.descriptionTextColor = p.descriptionTextColor;
    t.currentComicTextColor = p.currentComicTextColor;
    t.coversViewBackgroundColor = p.coversViewBackgroundColor;
    t.coversLabelColor = p.coversLabelColor;
    // The top and bottom decorations take the same background and shadow colours in the same
    // order, so they frame the covers evenly.
    t.topCoversDecoration = loadSvgPixmap(b.file(QStringLiteral(":/images/import/importTopCoversDecoration.svg"),
                                                 p.coversDecorationBgColor, p.coversDecorationShadowColor));
    t.bottomCoversDecoration = loadSvgPixmap(b.file(QStringLiteral(":/images/import/importBottomCoversDecoration.svg"),
                                                    p.coversDecorationBgColor, p.coversDecorationShadowColor));
    t.importingIcon = loadSvgPixmap(b.file(QStringLiteral(":/images/import/importingIcon.svg"), p.modeIconColor));
    t.updatingIcon = loadSvgPixmap(b.file(QStringLiteral(":/images/import/updatingIcon.svg"), p.modeIconColor));
    const QString toggle = QStringLiteral(":/images/import/coversToggle.svg");
    // The toggle shows its state by colour alone. The same drawing is recoloured twice, once for
    // Off and once for On, and the checked file has a suffix because resource and theme id are the
    // same for both.
    t.coversToggleIcon = svgIcon(QList<SvgIconFile>{
        {b.file(toggle, p.iconColor), QIcon::Normal, QIcon::Off},
        {b.file(toggle, p.iconCheckedColor, withSuffix(QStringLiteral("_checked"))), QIcon::Normal, QIcon::On}});
    t.glowLine = b.picture(b.file(QStringLiteral(":/images/glowLine.svg"), p.glowLineColor), 579, 5);
}

// Builds one stylesheet for the whole dialog plus separate ones for labels and checkboxes. Some
// colours are derived or used in several roles, so one parameter can affect controls that seem
// unrelated.
void buildServerConfigDialog(const ThemeParams::ServerConfigDialogParams &p, const Build &b, ServerConfigDialogTheme &t)
{
    // The card colour is not a parameter but a slightly darker background. QColor::darker divides
    // the brightness by the factor over 100. White has lightness 255, so the factor is 104 and its
    // brightness falls from 255 to about 245. A grey of 48 takes 112 and falls to about 43.
    // Lightness 127 still counts as dark. Dark backgrounds get the larger factor because a 4
    // percent step would hardly show there. Pure black stays black.
    const QColor card = p.backgroundColor.darker(p.backgroundColor.lightness() > 127 ? 104 : 112);
    const QString chevron = QStringLiteral(":/images/chevronDown.svg");
    // The same chevron is needed in two colours at the same time, one for the enabled and one for
    // the disabled combo box, hence a suffix for each.
    const QString accentChevron = b.file(chevron, p.accentColor, withSuffix(QStringLiteral("_accent")));
    const QString disabledChevron = b.file(chevron, p.secondaryTextColor, withSuffix(QStringLiteral("_disabled")));
    // The selectors depend on names set elsewhere: the dialog's class name and the object names
    // connectionCard, sectionLabel, webInterfaceUrl, secondaryButton and primaryButton. If one of
    // them is renamed, its rule silently stops matching. The combo box has extra right padding of
    // 28 pixels, equal to the width of the drop-down area, so long text does not run under the
    // chevron. %5 is the derived card colour, and %6 and %9 are the two chevron files.
    t.dialogQSS = QStringLiteral(
        "ServerConfigDialog { background-color: %1; }"
        "QComboBox, QLineEdit { background-color: %1; color: %2; border: 1px solid %3; border-radius: 5px; padding: 7px 10px; min-height: 18px; }"
        "QComboBox { padding-right: 28px; }"
        "QComboBox::drop-down { subcontrol-origin: border; subcontrol-position: top right; width: 28px; border: none; background: transparent; }"
        "QComboBox::down-arrow { image: url('%6'); width: 10px; height: 6px; }"
        "QComboBox:focus, QLineEdit:focus { border-color: %4; }"
        "QComboBox:disabled, QLineEdit:disabled { color: %7; background-color: %5; }"
        "QComboBox::down-arrow:disabled { image: url('%9'); }"
        "QFrame#connectionCard { background-color: %5; border: 1px solid %3; border-radius: 8px; }"
        "QLabel#sectionLabel { color: %7; border: none; font-size: 11px; font-weight: bold; }"
        "QLabel#webInterfaceUrl { color: %2; border: none; font-family: monospace; font-size: 12px; }"
        "QPushButton { min-height: 32px; padding: 0 13px; border-radius: 5px; font-size: 12px; }"
        "QPushButton#secondaryButton { color: %2; background: transparent; border: 1px solid %3; }"
        "QPushButton#secondaryButton:hover { border-color: %4; }"
        "QPushButton#primaryButton { color: %8; background-color: %4; border: 1px solid %4; font-weight: bold; }"
        // The named buttons' rules outrank a plain pseudo-state: the disabled look names them too.
        "QPushButton:disabled, QPushButton#primaryButton:disabled, QPushButton#secondaryButton:disabled "
        "{ color: %7; background: transparent; border-color: %3; }")
                      .arg(name(p.backgroundColor), name(p.textColor), name(p.borderColor), name(p.accentColor),
                           name(card), accentChevron, name(p.secondaryTextColor), name(p.accentForegroundColor),
                           disabledChevron);
    t.titleLabelQSS = QStringLiteral("QLabel { color: %1; font-size: 28px; font-weight: bold; }").arg(name(p.titleTextColor));
    t.qrMessageLabelQSS = QStringLiteral("QLabel { color: %1; font-size: 16px; }").arg(name(p.qrMessageTextColor));
    t.propagandaLabelQSS = QStringLiteral("QLabel { color: %1; font-size: 15px; font-style: italic; }").arg(name(p.propagandaTextColor));
    // A template used twice. arg() returns a new string and leaves the template as it is, so both
    // labels get the same font size and differ only in colour.
    const QString textLabel = QStringLiteral("QLabel { color: %1; font-size: 12px; }");
    t.textLabelQSS = textLabel.arg(name(p.textColor));
    t.secondaryTextLabelQSS = textLabel.arg(name(p.secondaryTextColor));
    // When checked, the box is filled with the accent colour and the tick is drawn in the accent's
    // foreground colour. The metadata dialog recolours the same tick for its own checkbox, so this
    // one has a suffix of its own.
    t.checkBoxQSS = QStringLiteral(
        "QCheckBox { color: %1; font-size: 13px; spacing: 9px; }"
        "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %2; border-radius: 3px; background: transparent; }"
        "QCheckBox::indicator:checked { background-color: %2; image: url(%3); }")
                        .arg(name(p.textColor), name(p.accentColor),
                             b.file(QStringLiteral(":/images/comic_vine/checkBoxTick.svg"), p.accentForegroundColor,
                                    withSuffix(QStringLiteral("_server_config"))));
    t.linkColor = p.linkColor;
    t.qrBackgroundColor = p.qrBackgroundColor;
    t.qrForegroundColor = p.qrForegroundColor;
    t.backgroundDecoration = loadSvgPixmap(b.file(QStringLiteral(":/images/serverConfigBackground.svg"), p.accentColor));
}

// Prepares the branch arrows, the tree stylesheet and the folder icons. The order matters: the
// four arrow paths are stored in the theme first, because the stylesheet below reads them from
// there. Moving the stylesheet up would insert whatever the paths held before.
void buildNavigationTree(const ThemeParams::NavigationTreeParams &p, const Build &b, NavigationTreeTheme &t)
{
    const QString closed = QStringLiteral(":/images/sidebar/branch-closed.svg");
    const QString open = QStringLiteral(":/images/sidebar/branch-open.svg");
    t.branchClosedIconPath = b.file(closed, p.branchIndicatorColor);
    t.branchOpenIconPath = b.file(open, p.branchIndicatorColor);
    // The selected arrows use the same two resources as the normal ones, so they need the suffix
    // to stay separate from them.
    t.branchClosedSelectedIconPath = b.file(closed, p.branchIndicatorSelectedColor, withSuffix(selectedSuffix));
    t.branchOpenSelectedIconPath = b.file(open, p.branchIndicatorSelectedColor, withSuffix(selectedSuffix));
    // The image placeholders do not follow the order of the text. %6 and %7 are the normal closed
    // and open arrows, %8 and %9 the selected closed and open ones, while the rules run closed,
    // closed selected, open, open selected. Hovered and selected items share the same colours and
    // bold font. Branch rules are written with and without siblings so that the last child of a
    // parent gets its arrow too.
    t.treeViewQSS = QStringLiteral(
        "QTreeView {background-color:transparent; border: none; color:%1; outline:0; show-decoration-selected: 0;}"
        "QTreeView::item:selected {background-color: %2; color:%5; font:bold;}"
        "QTreeView::item:hover {background-color:%2; color:%5; font:bold;}"
        "QTreeView::branch:selected {background-color:%2;}"
        "QScrollBar:vertical { border: none; background: %3; width: 7px; margin: 0 3px 0 0; }"
        "QScrollBar::handle:vertical { background: %4; width: 7px; min-height: 20px; }"
        "QScrollBar::add-line:vertical { border: none; background: %3; height: 10px; subcontrol-position: bottom; subcontrol-origin: margin; margin: 0 3px 0 0;}"
        "QScrollBar::sub-line:vertical {  border: none; background: %3; height: 10px; subcontrol-position: top; subcontrol-origin: margin; margin: 0 3px 0 0;}"
        "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical {border:none;width: 9px;height: 6px;background: transparent; image: none;}"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {background: none; }"
        "QTreeView::branch:has-children:!has-siblings:closed,QTreeView::branch:closed:has-children:has-siblings {border-image: none;image: url('%6');}"
        "QTreeView::branch:has-children:selected:!has-siblings:closed,QTreeView::branch:closed:selected:has-children:has-siblings {border-image: none;image: url('%8');}"
        "QTreeView::branch:open:has-children:!has-siblings,QTreeView::branch:open:has-children:has-siblings  {border-image: none;image: url('%7');}"
        "QTreeView::branch:open:has-children:selected:!has-siblings,QTreeView::branch:open:has-children:selected:has-siblings {border-image: none;image: url('%9');}")
                        .arg(name(p.textColor), name(p.selectionBackgroundColor), name(p.scrollBackgroundColor),
                             name(p.scrollHandleColor), name(p.selectedTextColor), t.branchClosedIconPath,
                             t.branchOpenIconPath, t.branchClosedSelectedIconPath, t.branchOpenSelectedIconPath);
    t.folderNotCompletedColor = p.folderNotCompletedColor;
    t.newItemColor = p.newItemColor;
    const QString folder = QStringLiteral(":/images/sidebar/folder.svg");
    // The plain folder has two colours, body and shadow. The selected version swaps both, since a
    // shadow made for the normal background may not suit the selection colour.
    t.folderIcon = normalAndSelected(b.file(folder, p.folderIconColor, p.folderIconShadowColor),
                                     b.file(folder, p.folderIconSelectedColor, p.folderIconSelectedShadowColor,
                                            withSuffix(selectedSuffix)));
    const QString finished = QStringLiteral(":/images/sidebar/folder_finished.svg");
    // The finished folder uses the same body and shadow colours as the plain one and adds the
    // overlay as a third colour. A folder that becomes read thus changes only by its mark.
    t.folderReadIcon = normalAndSelected(
        b.file(finished, p.folderIconColor, p.folderIconShadowColor, p.folderReadOverlayColor),
        b.file(finished, p.folderIconSelectedColor, p.folderIconSelectedShadowColor, p.folderReadOverlaySelectedColor,
               withSuffix(selectedSuffix)));
}

// Needs no Build because the table stylesheet contains no images. The star colours are passed on
// as plain colours beside it.
void buildComicsViewTable(const ThemeParams::ComicsViewTableParams &p, ComicsViewTableTheme &t)
{
    // %12 and %13 are the border widths and stand directly before the unit. With a bottom width of
    // 1, "%12px" becomes "1px". A selected row keeps both widths and paints the borders in the
    // selection colour, so rows do not change height when selected. The vertical header reuses the
    // item border colours but has fixed 1 pixel lines. Widths are converted with QString::number
    // because this form of arg() accepts only strings.
    t.tableViewQSS = QStringLiteral(
        "QTableView {alternate-background-color: %1; background-color: %2; outline: 0px; border: none;}"
        "QTableCornerButton::section {background-color:%3; border:none; border-bottom:1px solid %4; border-right:1px solid qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %5, stop: 1 %4);}"
        "QTableView::item {outline: 0px; border-bottom: %12px solid %6; border-top: %13px solid %7; padding-bottom:1px; color:%8;}"
        "QTableView::item:selected {outline: 0px; border-bottom: %12px solid %9; border-top: %13px solid %9; padding-bottom:1px; background-color: %9; color: %10; }"
        "QHeaderView::section:horizontal {background-color:%3; border-bottom:1px solid %4; border-right:1px solid qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %5, stop: 1 %4); border-left:none; border-top:none; padding:4px; color:%11;}"
        "QHeaderView::section:vertical {border-bottom: 1px solid %6; border-top: 1px solid %7;}")
                         .arg(name(p.alternateBackgroundColor), name(p.backgroundColor), name(p.headerBackgroundColor),
                              name(p.headerBorderColor), name(p.headerGradientColor), name(p.itemBorderBottomColor),
                              name(p.itemBorderTopColor), name(p.itemTextColor), name(p.selectedColor),
                              name(p.selectedTextColor), name(p.headerTextColor),
                              QString::number(p.itemBorderBottomWidth), QString::number(p.itemBorderTopWidth));
    t.starRatingColor = p.starRatingColor;
    t.starRatingSelectedColor = p.starRatingSelectedColor;
}

// Hands colours on nearly one to one, without stylesheets, and adds three recoloured files. Each
// copied line is needed: a parameter that is read from the JSON but not assigned here would leave
// the theme field at its initial value without any error.
void buildGridAndInfoView(const ThemeParams::GridAndInfoViewParams &p, const Build &b, GridAndInfoViewTheme &t)
{
    t.backgroundColor = p.backgroundColor;
    t.cellColor = p.cellColor;
    t.cellColorWithBackground = p.cellColorWithBackground;
    t.cellSelectedColor = p.cellSelectedColor;
    t.cellSelectedBorderColor = p.cellSelectedBorderColor;
    t.borderColor = p.borderColor;
    t.itemTitleColor = p.itemTitleColor;
    t.itemDetailsColor = p.itemDetailsColor;
    t.showDropShadow = p.showDropShadow;
    t.infoBackgroundColor = p.infoBackgroundColor;
    // The three info pictures take the same colours in the order background, border, shadow. They
    // are kept as file paths and not loaded here, so the code that shows them loads them itself.
    const auto info = [&](const char *resource) {
        return b.file(QLatin1String(resource), p.infoBackgroundColor, p.infoBorderColor, p.infoShadowColor);
    };
    t.infoTopShadowPath = info(":/qml/info-top-shadow.svg");
    t.infoShadowPath = info(":/qml/info-shadow.svg");
    t.infoIndicatorPath = info(":/qml/info-indicator.svg");
    t.infoMetadataTextColor = p.infoMetadataTextColor;
    t.infoTextColor = p.infoTextColor;
    t.ratingUnselectedColor = p.ratingUnselectedColor;
    t.ratingSelectedColor = p.ratingSelectedColor;
    t.favUncheckedColor = p.favUncheckedColor;
    t.favCheckedColor = p.favCheckedColor;
    t.readTickUncheckedColor = p.readTickUncheckedColor;
    t.readTickCheckedColor = p.readTickCheckedColor;
    t.currentComicBackgroundColor = p.currentComicBackgroundColor;
    t.continueReadingBackgroundColor = p.continueReadingBackgroundColor;
    t.continueReadingTextColor = p.continueReadingTextColor;
    t.backgroundBlurOverlayColor = p.backgroundBlurOverlayColor;
    t.newItemColor = p.newItemColor;
    t.buttonColor = p.buttonColor;
    t.buttonTextColor = p.buttonTextColor;
    t.linkColor = p.linkColor;
    t.scrollbarColor = p.scrollbarColor;
    t.scrollbarBorderColor = p.scrollbarBorderColor;
    t.infoScrollbarColor = p.infoScrollbarColor;
    t.comicCoverBorderColor = p.comicCoverBorderColor;
    t.folderCoverBorderColor = p.folderCoverBorderColor;
    t.placeholderFolder1Color = p.placeholderFolder1Color;
    t.placeholderFolder1BorderColor = p.placeholderFolder1BorderColor;
    t.placeholderFolder2Color = p.placeholderFolder2Color;
    t.placeholderFolder2BorderColor = p.placeholderFolder2BorderColor;
    t.currentComicCoverShadowColor = p.currentComicCoverShadowColor;
    t.buttonShadowColor = p.buttonShadowColor;
}

// Draws a vertical line, 1 by 34 logical pixels, that fades out at the top and bottom. It is
// painted in code instead of being recoloured from an SVG, so the ratio has to be handled by hand.
QPixmap dividerPicture(const QColor &color, qreal ratio)
{
    // The size is in device pixels and is cut down to whole numbers. Ratio 1 gives 1 by 34, ratio
    // 2 gives 2 by 68 and ratio 1.5 gives 1 by 51. The ratio must be at least 1, as anything
    // smaller cuts the width to 0.
    QPixmap pixmap(static_cast<int>(ratio), static_cast<int>(ratio * 34));
    // Set before the painter is created, so that the drawing below can use logical coordinates
    // from 0 to 34 at any ratio.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents. Without this fill the faded ends of the line would be
    // blended over leftover pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs over the same 34 units as the line, so its stops fall on the line's ends
    // and on its middle at 17.
    QLinearGradient gradient(0, 0, 0, 34);
    QColor clear = color;
    // Same colour with no opacity for both ends. The line is at full strength at 17 and at about
    // half strength at 8.5. If the theme colour is itself partly transparent, the middle keeps
    // that alpha value.
    clear.setAlpha(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.5, color);
    gradient.setColorAt(1, clear);
    painter.setPen(QPen(QBrush(gradient), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(QPointF(0, 0), QPointF(0, 34));
    // Ends painting before the pixmap is returned. Otherwise the painter would still be active on
    // it while the return value is formed.
    painter.end();
    return pixmap;
}

// The divider is drawn for the current ratio, while the buttons get icons with a normal and a
// disabled colour. The disabled colour is a theme setting, so it does not depend on how Qt would
// grey out an icon.
void buildMainToolbar(const ThemeParams::MainToolbarParams &p, const Build &b, MainToolbarTheme &t)
{
    t.backgroundColor = p.backgroundColor;
    t.folderNameColor = p.folderNameColor;
    t.divider = dividerPicture(p.dividerColor, b.ratio);
    const auto icon = [&](const char *resource) {
        return normalDisabledIcon(QLatin1String(resource), p.iconColor, p.iconDisabledColor, b.themeId);
    };
    t.backIcon = icon(":/images/main_toolbar/back.svg");
    t.forwardIcon = icon(":/images/main_toolbar/forward.svg");
    t.settingsIcon = icon(":/images/main_toolbar/settings.svg");
    t.serverIcon = icon(":/images/main_toolbar/server.svg");
    t.helpIcon = icon(":/images/main_toolbar/help.svg");
    t.gridIcon = icon(":/images/main_toolbar/grid.svg");
    t.flowIcon = icon(":/images/main_toolbar/flow.svg");
    t.infoIcon = icon(":/images/main_toolbar/info.svg");
    t.fullscreenIcon = icon(":/images/main_toolbar/fullscreen.svg");
    // Fixed text without colours. It removes the frame, so the button's look comes from its icon.
    t.toolButtonQSS = QStringLiteral("QToolButton {border:none;}");
    t.folderNameLabelQSS = QStringLiteral("QLabel {color:%1; font-size:22px; font-weight:bold;}").arg(name(p.folderNameColor));
}

// Both stylesheets come from one template that is filled in two steps: the colour first, which is
// the same for both, then the size.
void buildContentSplitter(const ThemeParams::ContentSplitterParams &p, ContentSplitterTheme &t)
{
    // Only %1 is replaced here, and %2 stays open in the stored template. The next arg() call
    // fills the lowest remaining number, so a size of 4 turns "height: %2px" into "height: 4px".
    const QString handle = QStringLiteral("QSplitter::handle { image: none; background-color: %1; height: %2px; }")
                               .arg(name(p.handleColor));
    t.verticalSplitterQSS = handle.arg(p.verticalHandleWidth);
    t.horizontalSplitterQSS = handle.arg(p.horizontalHandleHeight);
}

// Styles the toolbar through one string and gives the buttons icons that share a single colour.
// The checked state is shown by the background of the button and not by a second icon.
void buildComicsViewToolbar(const ThemeParams::ComicsViewToolbarParams &p, const Build &b, ComicsViewToolbarTheme &t)
{
    t.toolbarQSS = QStringLiteral("QToolBar { border: none; background: %1; }\n"
                                  "QToolBar::separator { background: %2; width: 1px; margin: 5px 4px; }\n"
                                  "QToolButton:checked { background-color: %3; }\n")
                       .arg(name(p.backgroundColor), name(p.separatorColor), name(p.checkedBackgroundColor));
    const auto icon = [&](const char *file) {
        // Adds the common folder, so the calls below pass just a file name. The names are used
        // letter for letter, so their spelling has to agree with the resource file, including
        // entries such as asignNumber.svg.
        return selectableIcon(QStringLiteral(":/images/comics_view_toolbar/") + QLatin1String(file), p.iconColor, b.themeId);
    };
    t.openComicIcon = icon("openInZimbrel.svg");
    t.setReadIcon = icon("setReadButton.svg");
    t.setUnreadIcon = icon("setUnread.svg");
    t.showComicInfoIcon = icon("show_comic_info.svg");
    t.setNormalIcon = icon("setNormal.svg");
    t.setMangaIcon = icon("setManga.svg");
    t.editComicIcon = icon("editComic.svg");
    t.getInfoIcon = icon("getInfo.svg");
    t.organizeIcon = icon("organize.svg");
    t.assignNumberIcon = icon("asignNumber.svg");
    t.selectAllIcon = icon("selectAll.svg");
    t.trashIcon = icon("trash.svg");
    t.hideComicFlowIcon = icon("hideComicFlow.svg");
    t.showMarksIcon = icon("showMarks.svg");
    t.showRecentIndicatorIcon = icon("showRecentIndicator.svg");
    t.bigGridZoomIcon = icon("big_size_grid_zoom.svg");
    t.smallGridZoomIcon = icon("small_size_grid_zoom.svg");
}

// Prepares the field's stylesheet and its two small pictures. The icon colour is used for both
// pictures and also passed on as a colour.
void buildSearchLineEdit(const ThemeParams::SearchLineEditParams &p, const Build &b, SearchLineEditTheme &t)
{
    // Only the two colours are filled in. %3 and %4 stay in the string for the left and right
    // padding, which depend on the widget's layout. The user of the string must supply both as
    // bare numbers, left first, because the px unit is already there.
    t.lineEditQSS = QStringLiteral("QLineEdit {color: %1; border:none; border-radius: 4px; background-color:%2; "
                                   "padding-left: %3px; padding-right: %4px; padding-bottom: 1px; margin-right: 9px;} ")
                        .arg(name(p.textColor), name(p.backgroundColor));
    t.labelQSS = QStringLiteral("QLabel { border: none; padding: 0px; }");
    t.toolButtonQSS = QStringLiteral("QToolButton { border: none; padding: 0px; }");
    t.iconColor = p.iconColor;
    t.searchIcon = b.picture(b.file(QStringLiteral(":/images/iconSearchNew.svg"), p.iconColor), 15, 15);
    t.clearIcon = b.picture(b.file(QStringLiteral(":/images/clearSearchNew.svg"), p.iconColor), 12, 12);
}

// Makes the icons for labels, special lists and ordinary lists, each with a normal and a selected
// version. Icons with two colours outside the label table go through normalSelectedIcon, while
// those with three are put together here from two files.
void buildReadingListIcons(const ThemeParams::ReadingListIconsParams &p, const Build &b, ReadingListIconsTheme &t)
{
    const QString label = QStringLiteral(":/images/lists/label_template.svg");
    // Runs over whatever the table holds, so the number of icons follows the theme. The result is
    // keyed by label name, unlike the label pictures of the empty container, which are keyed by
    // number.
    for (auto it = p.labelColors.constBegin(); it != p.labelColors.constEnd(); ++it) {
        const QString fileName = QStringLiteral("label_") + it.key();
        // All labels share one template, so the options also carry a name per label. For "red"
        // that name is "label_red", and the selected file adds the "_selected" suffix to it. The
        // label keeps its own colour when selected, and only the shadow changes.
        t.labelIcons.insert(it.key(), normalAndSelected(b.file(label, *it, p.labelShadowColor, {{}, fileName}),
                                                        b.file(label, *it, p.labelShadowSelectedColor,
                                                               {selectedSuffix, fileName})));
    }
    // The colours are passed in pairs by role: main, main selected, then shadow, shadow selected.
    // This differs from Build::file, which takes the colours of one variant at a time, so
    // arguments cannot be moved between the two forms unchanged.
    t.readingListIcon = normalSelectedIcon(QStringLiteral(":/images/lists/default_0.svg"), p.readingListMainColor,
                                           p.readingListMainSelectedColor, p.specialListShadowColor,
                                           p.specialListShadowSelectedColor, b.themeId);
    t.favoritesIcon = normalSelectedIcon(QStringLiteral(":/images/lists/default_1.svg"), p.favoritesMainColor,
                                         p.favoritesMainSelectedColor, p.specialListShadowColor,
                                         p.specialListShadowSelectedColor, b.themeId);
    const QString reading = QStringLiteral(":/images/lists/default_2.svg");
    // Three colours per variant in the order main, shadow, outer. The unselected call matches the
    // large picture made in buildEmptyContainer.
    t.currentlyReadingIcon = normalAndSelected(
        b.file(reading, p.currentlyReadingMainColor, p.specialListShadowColor, p.currentlyReadingOuterColor),
        b.file(reading, p.currentlyReadingMainSelectedColor, p.specialListShadowSelectedColor,
               p.currentlyReadingOuterSelectedColor, withSuffix(selectedSuffix)));
    const QString list = QStringLiteral(":/images/lists/list.svg");
    t.listIcon = normalAndSelected(b.file(list, p.listMainColor, p.listShadowColor, p.listDetailColor),
                                   b.file(list, p.listMainSelectedColor, p.listShadowSelectedColor,
                                          p.listDetailSelectedColor, withSuffix(selectedSuffix)));
}

// The dialog pictures are pixmaps made without a size from the caller. The folder button is the
// exception and is an icon of fixed size.
void buildDialogIcons(const ThemeParams::DialogIconsParams &p, const Build &b, DialogIconsTheme &t)
{
    const auto picture = [&](const char *resource) {
        return recoloredPixmap(QLatin1String(resource), p.iconColor, b.themeId);
    };
    t.newLibrary = picture(":/images/library_dialogs/new.svg");
    t.openLibrary = picture(":/images/library_dialogs/openLibrary.svg");
    t.editLibrary = picture(":/images/library_dialogs/edit.svg");
    t.exportComicsInfo = picture(":/images/library_dialogs/exportComicsInfo.svg");
    t.importComicsInfo = picture(":/images/library_dialogs/importComicsInfo.svg");
    t.exportLibrary = picture(":/images/library_dialogs/exportLibrary.svg");
    t.importLibrary = picture(":/images/library_dialogs/importLibrary.svg");
    // Rendered to a 13 by 13 picture first and then wrapped in an icon. The icon holds that one
    // rendering, so it is not redrawn from the SVG when asked for a larger size.
    t.findFolderIcon = QIcon(b.picture(b.file(QStringLiteral(":/images/find_folder.svg"), p.iconColor), 13, 13));
}

// Gives the menu entries icons in one shared colour. No disabled or selected colour is passed,
// unlike for the main toolbar.
void buildMenuIcons(const ThemeParams::MenuIconsParams &p, const Build &b, MenuIconsTheme &t)
{
    const auto icon = [&](const char *resource) {
        return recoloredIcon(QLatin1String(resource), p.iconColor, b.themeId);
    };
    t.exportComicsInfoIcon = icon(":/images/menus_icons/exportComicsInfoIcon.svg");
    t.importComicsInfoIcon = icon(":/images/menus_icons/importComicsInfoIcon.svg");
    t.exportLibraryIcon = icon(":/images/menus_icons/exportLibraryIcon.svg");
    t.importLibraryIcon = icon(":/images/menus_icons/importLibraryIcon.svg");
    t.updateLibraryIcon = icon(":/images/menus_icons/updateLibraryIcon.svg");
    t.editIcon = icon(":/images/menus_icons/editIcon.svg");
    t.removeLibraryIcon = icon(":/images/menus_icons/removeLibraryIcon.svg");
    t.openContainingFolderIcon = icon(":/images/menus_icons/open_containing_folder.svg");
    t.updateCurrentFolderIcon = icon(":/images/menus_icons/update_current_folder.svg");
    // Taken from the viewer toolbar's resources and not from the menu icon folder, so moving or
    // redrawing that file affects this menu too.
    t.closeIcon = icon(":/images/viewer_toolbar/close.svg");
}

// Same scheme as the menu icons but with its own colour setting, so the shortcut groups can be
// coloured separately from the menus.
void buildShortcutsIcons(const ThemeParams::ShortcutsIconsParams &p, const Build &b, ShortcutsIconsTheme &t)
{
    const auto icon = [&](const char *resource) {
        return recoloredIcon(QLatin1String(resource), p.iconColor, b.themeId);
    };
    t.comicsIcon = icon(":/images/shortcuts/shortcuts_group_comics.svg");
    t.foldersIcon = icon(":/images/shortcuts/shortcuts_group_folders.svg");
    t.generalIcon = icon(":/images/shortcuts/shortcuts_group_general.svg");
    t.librariesIcon = icon(":/images/shortcuts/shortcuts_group_libraries.svg");
    t.visualizationIcon = icon(":/images/shortcuts/shortcuts_group_visualization.svg");
}

} // namespace

// Second stage: runs the builders over complete parameters and returns the finished theme. Each
// builder writes its own part of the theme and reads nothing from another part, so the order of
// the calls does not matter. Most get just their own section, while the empty container and
// sidebar icons get the full parameters because they borrow colours. A new builder has to be
// called here to have any effect.
Theme makeTheme(const ThemeParams &params)
{
    Theme theme;
    Build build;
    // Must be set before the first builder runs, because recoloured files are requested with this
    // id.
    build.themeId = params.meta.id;
    // Falls back to 1.0 when there is no application object to ask. The ratio is read once per
    // build, so rendered pictures and the toolbar divider keep it, and a later change of ratio
    // takes a new call to makeTheme to show up in them.
    build.ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;

    buildComicFlow(params.comicFlow, build, theme.comicFlow);
    buildMetadataScraperDialog(params.metadataScraperDialog, build, theme.metadataScraperDialog);
    buildHelpAboutDialog(params.helpAboutDialog, theme.helpAboutDialog);
    buildWhatsNewDialog(params.whatsNewDialog, build, theme.whatsNewDialog);
    buildEmptyContainer(params, build, theme.emptyContainer);
    buildNoLibrariesWidget(params.noLibrariesWidget, build, theme.noLibrariesWidget);
    buildSidebar(params.sidebar, theme.sidebar);
    buildSidebarIcons(params, build, theme.sidebarIcons);
    buildLibraryItem(params.libraryItem, build, theme.libraryItem);
    buildImportWidget(params.importWidget, build, theme.importWidget);
    buildServerConfigDialog(params.serverConfigDialog, build, theme.serverConfigDialog);
    buildNavigationTree(params.navigationTree, build, theme.navigationTree);
    buildComicsViewTable(params.comicsViewTable, theme.comicsViewTable);
    buildGridAndInfoView(params.gridAndInfoView, build, theme.gridAndInfoView);
    buildMainToolbar(params.mainToolbar, build, theme.mainToolbar);
    buildContentSplitter(params.contentSplitter, theme.contentSplitter);
    buildComicsViewToolbar(params.comicsViewToolbar, build, theme.comicsViewToolbar);
    buildSearchLineEdit(params.searchLineEdit, build, theme.searchLineEdit);
    buildReadingListIcons(params.readingListIcons, build, theme.readingListIcons);
    buildDialogIcons(params.dialogIcons, build, theme.dialogIcons);
    buildMenuIcons(params.menuIcons, build, theme.menuIcons);
    buildShortcutsIcons(params.shortcutsIcons, build, theme.shortcutsIcons);

    // The descriptive data is carried over unchanged, so the result can be identified by the id
    // its files were made with. The source JSON is not set here but by themeFromJson.
    theme.meta = params.meta;
    return theme;
}
