/*
 * Turns a theme's colour parameters into the finished record that the viewer's widgets use. Data
 * runs from JSON through `ViewerThemeParams::fromJson` into `makeViewerTheme`, which fills the
 * record section by section. Colours are copied or written into style sheet templates, while
 * pictures are recoloured into files and then loaded from them. The theme's id goes into each
 * recolouring call, and a suffix keeps apart differently coloured versions of one picture. Steps
 * that need a written file, such as a style sheet with an arrow image, therefore come after the
 * recolouring that makes it.
 */
#include "viewerthemefactory.h"

#include "svgrecolor.h"
#include "themejson.h"

#include <QGuiApplication>
#include <QPixmap>

namespace {

// Member pointers let one loop fill all icon pairs of the tool bar. A new pair needs its two
// members in ToolbarTheme, a row in the table below and both picture files.
struct ToolbarPairSource {
    QIcon ToolbarTheme::*icon;
    QIcon ToolbarTheme::*icon18;
    // The picture's file name without folder and extension; the loop in `makeViewerTheme` adds
    // both.
    const char *baseName;
};

// In the record's order; "Open latest comic" and "Next Comic" share one picture.
const ToolbarPairSource toolbarPairs[] = {
    { &ToolbarTheme::openIcon, &ToolbarTheme::openIcon18, "open" },
    { &ToolbarTheme::openFolderIcon, &ToolbarTheme::openFolderIcon18, "openFolder" },
    { &ToolbarTheme::openLatestComicIcon, &ToolbarTheme::openLatestComicIcon18, "openNext" },
    { &ToolbarTheme::saveIcon, &ToolbarTheme::saveIcon18, "save" },
    { &ToolbarTheme::extractIcon, &ToolbarTheme::extractIcon18, "extract" },
    { &ToolbarTheme::openPreviousIcon, &ToolbarTheme::openPreviousIcon18, "openPrevious" },
    { &ToolbarTheme::openNextIcon, &ToolbarTheme::openNextIcon18, "openNext" },
    { &ToolbarTheme::previousIcon, &ToolbarTheme::previousIcon18, "previous" },
    { &ToolbarTheme::nextIcon, &ToolbarTheme::nextIcon18, "next" },
    { &ToolbarTheme::toHeightIcon, &ToolbarTheme::toHeightIcon18, "toHeight" },
    { &ToolbarTheme::toWidthIcon, &ToolbarTheme::toWidthIcon18, "toWidth" },
    { &ToolbarTheme::rotateLIcon, &ToolbarTheme::rotateLIcon18, "rotateL" },
    { &ToolbarTheme::rotateRIcon, &ToolbarTheme::rotateRIcon18, "rotateR" },
    { &ToolbarTheme::doublePageIcon, &ToolbarTheme::doublePageIcon18, "doublePage" },
    { &ToolbarTheme::doubleMangaPageIcon, &ToolbarTheme::doubleMangaPageIcon18, "doubleMangaPage" },
    { &ToolbarTheme::zoomIcon, &ToolbarTheme::zoomIcon18, "zoom" },
    { &ToolbarTheme::gotoIcon, &ToolbarTheme::gotoIcon18, "goto" },
    { &ToolbarTheme::optionsIcon, &ToolbarTheme::optionsIcon18, "options" },
    { &ToolbarTheme::helpIcon, &ToolbarTheme::helpIcon18, "help" },
    { &ToolbarTheme::magnifyingGlassIcon, &ToolbarTheme::magnifyingGlassIcon18, "magnifyingGlass" },
    { &ToolbarTheme::bookmarkIcon, &ToolbarTheme::bookmarkIcon18, "bookmark" },
    { &ToolbarTheme::showBookmarksIcon, &ToolbarTheme::showBookmarksIcon18, "showBookmarks" },
    { &ToolbarTheme::shortcutsIcon, &ToolbarTheme::shortcutsIcon18, "shortcuts" },
    { &ToolbarTheme::infoIcon, &ToolbarTheme::infoIcon18, "info" },
    { &ToolbarTheme::closeIcon, &ToolbarTheme::closeIcon18, "close" },
    { &ToolbarTheme::translatorIcon, &ToolbarTheme::translatorIcon18, "translator" },
    { &ToolbarTheme::fullIcon, &ToolbarTheme::fullIcon18, "full" },
    { &ToolbarTheme::fitToPageIcon, &ToolbarTheme::fitToPageIcon18, "fitToPage" },
    { &ToolbarTheme::toContinuousScrollIcon, &ToolbarTheme::toContinuousScrollIcon18, "toContinuousScroll" },
    { &ToolbarTheme::flowIcon, &ToolbarTheme::flowIcon18, "flow" },
};

// Style sheets take alpha first ("#AARRGGBB") where the templates want it.
QString argbName(const QColor &color)
{
    // Black at alpha 128 becomes "#80000000", so a half transparent colour keeps its transparency
    // in the style sheet.
    return color.name(QColor::HexArgb);
}

// The disabled picture serves both states, so a checked button greys out too.
QIcon toolbarIcon(const QString &normal, const QString &disabled, const QString &checked)
{
    return svgIcon({ { normal, QIcon::Normal, QIcon::Off }, { disabled, QIcon::Disabled, QIcon::Off },
        { checked, QIcon::Normal, QIcon::On }, { disabled, QIcon::Disabled, QIcon::On } });
}

// Puts the size mark before the extension: ":/images/viewer_toolbar/open.svg" gives
// ":/images/viewer_toolbar/open_18x18.svg". The test is case sensitive, and a path without ".svg"
// gets the mark at its very end.
QString twinPath(const QString &svgPath)
{
    static const QString extension = QStringLiteral(".svg");
    if (svgPath.endsWith(extension))
        return svgPath.chopped(extension.size()) + QStringLiteral("_18x18") + extension;
    return svgPath + QStringLiteral("_18x18");
}

} // namespace

// Overwrites both icons given by the caller. Each of the two pictures is written three times, and
// the icons are assembled only once the six files exist.
void makeToolbarIconPair(QIcon &icon, QIcon &icon18, const QString &svgPath, const QColor &normal,
    const QColor &disabled, const QColor &checked, const ThemeMeta &theme)
{
    const QString path18 = twinPath(svgPath);
    // Without the suffixes the three colours of a picture would go to the same file, and the
    // states would all show the colour written last. The normal version keeps the plain name.
    const QString disabledSuffix = QStringLiteral("_disabled");
    const QString checkedSuffix = QStringLiteral("_checked");

    const QString normalFile = recolorSvg(svgPath, normal, theme.id);
    const QString disabledFile = recolorSvg(svgPath, disabled, theme.id, { disabledSuffix, {} });
    const QString checkedFile = recolorSvg(svgPath, checked, theme.id, { checkedSuffix, {} });
    const QString normalFile18 = recolorSvg(path18, normal, theme.id);
    const QString disabledFile18 = recolorSvg(path18, disabled, theme.id, { disabledSuffix, {} });
    const QString checkedFile18 = recolorSvg(path18, checked, theme.id, { checkedSuffix, {} });

    icon = toolbarIcon(normalFile, disabledFile, checkedFile);
    icon18 = toolbarIcon(normalFile18, disabledFile18, checkedFile18);
}

// One colour serves all states here, since a group icon has no disabled or checked version of its
// own.
QIcon makeShortcutGroupIcon(const QString &svgPath, const QColor &color, const ThemeMeta &theme)
{
    return recoloredIcon(svgPath, color, theme.id);
}

// Leaves `sourceJson` empty, because only the parameters are known here; `viewerThemeFromJson`
// adds it. Each `arg` call below must list its values in the order of the template's markers in
// the ViewerThemeParams constructor: swapping two colours still compiles and only shows as a wrong
// look.
Theme makeViewerTheme(const ViewerThemeParams &p)
{
    Theme t;
    t.meta = p.meta;
    const ThemeMeta &meta = t.meta;

    // toolbar
    const QString menuArrow = recolorSvg(
        QStringLiteral(":/images/viewer_toolbar/menuArrow.svg"), p.toolbar.menuIndicatorColor, meta.id);
    // The fourth marker stands inside `url(...)`, so it takes the path of the recoloured arrow,
    // not a colour. Filling all four in one call also keeps a "%" in that path from being taken
    // for a marker.
    t.toolbar.styleSheet = p.toolbar.styleSheetTemplate.arg(themeColorName(p.toolbar.backgroundColor),
        themeColorName(p.toolbar.separatorColor), themeColorName(p.toolbar.checkedButtonColor), menuArrow);
    for (const ToolbarPairSource &pair : toolbarPairs) {
        // The base name "open" becomes ":/images/viewer_toolbar/open.svg", from which the callee
        // derives the 18 x 18 twin. The rows that share "openNext" write the same files twice in
        // the same colours, so neither spoils the other.
        makeToolbarIconPair(t.toolbar.*pair.icon, t.toolbar.*pair.icon18,
            QStringLiteral(":/images/viewer_toolbar/%1.svg").arg(QLatin1String(pair.baseName)),
            p.toolbar.iconColor, p.toolbar.iconDisabledColor, p.toolbar.iconCheckedColor, meta);
    }

    // viewer; the font size stays "%2" for the page label to fill in.
    t.viewer.defaultBackgroundColor = p.viewer.defaultBackgroundColor;
    t.viewer.defaultTextColor = p.viewer.defaultTextColor;
    t.viewer.infoBackgroundColor = p.viewer.infoBackgroundColor;
    // `replace` changes the string in place, hence the copy of the template. Afterwards
    // "font-size:%2px" is still open, and a later `arg(18)` makes it "font-size:18px", because
    // `arg` fills the lowest marker left.
    t.viewer.infoLabelStyleSheet = QString(p.viewer.infoLabelStyleSheetTemplate)
                                       .replace(QStringLiteral("%1"), themeColorName(p.viewer.infoTextColor));

    // goToFlowWidget
    const auto &flow = p.goToFlowWidget;
    t.goToFlowWidget.flowBackgroundColor = flow.flowBackgroundColor;
    t.goToFlowWidget.flowTextColor = flow.flowTextColor;
    t.goToFlowWidget.toolbarBackgroundColor = flow.toolbarBackgroundColor;
    // The slider's colours and the edit field's border and background go through `argbName`, so a
    // theme can make them translucent over the flow.
    t.goToFlowWidget.sliderStyleSheet = flow.sliderStyleSheetTemplate.arg(
        argbName(flow.sliderBorderColor), argbName(flow.sliderGrooveColor), argbName(flow.sliderHandleColor));
    t.goToFlowWidget.pageEditStyleSheet = flow.pageEditStyleSheetTemplate.arg(argbName(flow.editBorderColor),
        argbName(flow.editBackgroundColor), themeColorName(flow.editTextColor));
    // Copied as it is: this sheet has no markers, and `arg` on a string without one only logs a
    // warning.
    t.goToFlowWidget.buttonStyleSheet = flow.buttonStyleSheet;
    t.goToFlowWidget.labelStyleSheet = flow.labelStyleSheetTemplate.arg(themeColorName(flow.labelTextColor));
    t.goToFlowWidget.centerIcon
        = recoloredIcon(QStringLiteral(":/images/centerFlow.svg"), flow.iconColor, meta.id);
    t.goToFlowWidget.goToIcon
        = recoloredIcon(QStringLiteral(":/images/gotoFlow.svg"), flow.iconColor, meta.id);

    // helpAboutDialog, whatsNewDialog
    t.helpAboutDialog.headingColor = p.helpAboutDialog.headingColor;
    t.helpAboutDialog.linkColor = p.helpAboutDialog.linkColor;
    const auto &whatsNew = p.whatsNewDialog;
    // The dialog's colours pass through unchanged; its close button and header decoration need
    // recolouring and are kept as pixmaps.
    t.whatsNewDialog.backgroundColor = whatsNew.backgroundColor;
    t.whatsNewDialog.headerTextColor = whatsNew.headerTextColor;
    t.whatsNewDialog.versionTextColor = whatsNew.versionTextColor;
    t.whatsNewDialog.contentTextColor = whatsNew.contentTextColor;
    t.whatsNewDialog.linkColor = whatsNew.linkColor;
    t.whatsNewDialog.closeButton = recoloredPixmap(
        QStringLiteral(":/images/custom_dialog/custom_close_button.svg"), whatsNew.closeButtonColor, meta.id);
    t.whatsNewDialog.headerDecoration = recoloredPixmap(
        QStringLiteral(":/images/whats_new/whatsnew_header.svg"), whatsNew.headerDecorationColor, meta.id);

    // shortcutsIcons
    const QColor &groupColor = p.shortcutsIcons.iconColor;
    // `arg` returns a new string, so the pattern can be reused for each group: "mglass" gives
    // ":/images/shortcuts/shortcuts_group_mglass.svg".
    const QString groups = QStringLiteral(":/images/shortcuts/shortcuts_group_%1.svg");
    t.shortcutsIcons.comicsIcon
        = makeShortcutGroupIcon(groups.arg(QLatin1String("comics")), groupColor, meta);
    t.shortcutsIcons.generalIcon
        = makeShortcutGroupIcon(groups.arg(QLatin1String("general")), groupColor, meta);
    t.shortcutsIcons.magnifyingGlassIcon
        = makeShortcutGroupIcon(groups.arg(QLatin1String("mglass")), groupColor, meta);
    t.shortcutsIcons.pageIcon = makeShortcutGroupIcon(groups.arg(QLatin1String("page")), groupColor, meta);
    t.shortcutsIcons.readingIcon
        = makeShortcutGroupIcon(groups.arg(QLatin1String("reading")), groupColor, meta);

    // dialogIcons: the find-folder button shows a 13 x 13 picture at the screen's ratio.
    const QString findFolder
        = recolorSvg(QStringLiteral(":/images/find_folder.svg"), p.dialogIcons.iconColor, meta.id);
    // An empty path means there is no recoloured file to render, and the icon then stays null. The
    // ratio is the highest among the application's screens at build time, or 1.0 when no
    // application object exists yet.
    if (!findFolder.isEmpty())
        t.dialogIcons.findFolderIcon
            = QIcon(renderSvg(findFolder, 13, 13, qApp ? qApp->devicePixelRatio() : 1.0));

    // translator
    const auto &tr = p.translator;
    t.translator.backgroundColor = tr.backgroundColor;
    t.translator.inputBackgroundColor = tr.inputBackgroundColor;
    // The template repeats its first marker for the bar and both end buttons, and `arg` fills each
    // occurrence, so one background value covers all three.
    t.translator.scrollBarStyleSheet = tr.scrollBarStyleSheetTemplate.arg(
        themeColorName(tr.backgroundColor), themeColorName(tr.scrollbarHandleColor));
    t.translator.textEditStyleSheet = tr.textEditStyleSheetTemplate.arg(
        themeColorName(tr.inputBackgroundColor), themeColorName(tr.primaryTextColor));
    const QString dropDownArrow
        = recolorSvg(QStringLiteral(":/images/translator/dropDownArrow.svg"), tr.iconColor, meta.id);
    // The arrow's path is the third value, between the colours of the box itself and those of its
    // drop-down list. The list takes its text colour from the second value, as the box does.
    t.translator.comboBoxStyleSheet = tr.comboBoxStyleSheetTemplate.arg(
        themeColorName(tr.inputBackgroundColor), themeColorName(tr.primaryTextColor), dropDownArrow,
        themeColorName(tr.inputDarkerBackgroundColor), themeColorName(tr.selectionBackgroundColor));
    t.translator.buttonStyleSheet = tr.buttonStyleSheetTemplate.arg(themeColorName(tr.borderColor),
        themeColorName(tr.inputBackgroundColor), themeColorName(tr.primaryTextColor));
    t.translator.titleStyleSheet = tr.titleStyleSheetTemplate.arg(themeColorName(tr.primaryTextColor));
    t.translator.secondaryLabelStyleSheet
        = tr.secondaryLabelStyleSheetTemplate.arg(themeColorName(tr.secondaryTextColor));
    t.translator.primaryLabelStyleSheet
        = tr.primaryLabelStyleSheetTemplate.arg(themeColorName(tr.primaryTextColor));
    // Its own cache name: under "close.svg" it would overwrite the tool-bar's close
    // icon, which is loaded from that file later, with the translator's colour.
    t.translator.closeIcon = svgIcon(recolorSvg(QStringLiteral(":/images/translator/close.svg"), tr.iconColor,
        meta.id, { QStringLiteral("_translator"), {} }));
    // The remaining translator pictures share no file name with the tool bar's table, so they need
    // no suffix.
    t.translator.speakerIcon
        = recoloredIcon(QStringLiteral(":/images/translator/speaker.svg"), tr.iconColor, meta.id);
    t.translator.searchIcon
        = recoloredIcon(QStringLiteral(":/images/translator/translatorSearch.svg"), tr.iconColor, meta.id);
    t.translator.fromToPixmap
        = recoloredPixmap(QStringLiteral(":/images/translator/fromTo.svg"), tr.iconColor, meta.id);
    return t;
}

// The whole object is kept, including keys the parameter reader ignores, so nothing from the
// source is lost. An empty object still gives a theme, built from the default parameters.
Theme viewerThemeFromJson(const QJsonObject &json)
{
    Theme theme = makeViewerTheme(ViewerThemeParams::fromJson(json));
    theme.sourceJson = json;
    return theme;
}
