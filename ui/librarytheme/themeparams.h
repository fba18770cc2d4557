/*
 * Holds the input of the theme builder as plain data: themeParamsFromJson returns a ThemeParams by
 * value and makeTheme reads it through a const reference, so building a theme leaves the record as
 * it was. Each section is a nested struct declared together with its one member, reached as in
 * params.sidebar.backgroundColor. The sections share no state, and no field is derived from
 * another: a value that two sections have in common must be set in both. A field added here keeps
 * its default until some code assigns it.
 */
#ifndef THEMEPARAMS_H
#define THEMEPARAMS_H

#include "thememeta.h"

#include <QColor>
#include <QMap>
#include <QString>

// The values of one theme file, section by section, with their defaults: colours start
// invalid; switches and sizes take the values of the default light theme.
struct ThemeParams {
    // Held by value, so thememeta.h must be included in full; a forward declaration would not
    // compile. The other sections are defined in place.
    ThemeMeta meta;

    // As in the sections below, a colour that was not set can be told apart with isValid(). Test
    // that before converting: QColor().name() gives "#000000", the same text as a real black.
    struct ComicFlowParams {
        QColor backgroundColor;
        QColor textColor;
        QColor readMainColor;
        QColor readTickColor;
        QColor readingColor;
    } comicFlow;
    // The content area, the table and the dialog have separate backgrounds, and setting
    // dialogBackgroundColor does not fill in the other two.
    struct MetadataScraperDialogParams {
        QColor contentTextColor;
        QColor contentBackgroundColor;
        QColor contentAltBackgroundColor;
        QColor dialogBackgroundColor;
        QColor tableBackgroundColor;
        QColor tableAltBackgroundColor;
        QColor tableBorderColor;
        QColor tableSelectedColor;
        QColor tableHeaderBackgroundColor;
        QColor tableHeaderGradientColor;
        QColor tableHeaderBorderColor;
        QColor tableHeaderTextColor;
        QColor tableScrollHandleColor;
        QColor tableScrollBackgroundColor;
        QColor tableSectionBorderLight;
        QColor tableSectionBorderDark;
        QColor labelTextColor;
        QColor labelBackgroundColor;
        QColor hyperlinkColor;
        QColor buttonBackgroundColor;
        QColor buttonTextColor;
        QColor buttonBorderColor;
        QColor radioUncheckedColor;
        // The checked state takes two colours, background and indicator, where the unchecked state
        // takes one; set both so that the mark stands out.
        QColor radioCheckedBackgroundColor;
        QColor radioCheckedIndicatorColor;
        QColor checkBoxTickColor;
        QColor toolButtonAccentColor;
        QColor downArrowColor;
        QColor upArrowColor;
        QColor busyIndicatorColor;
        QColor navIconColor;
        QColor rowIconColor;
    } metadataScraperDialog;
    struct HelpAboutDialogParams {
        QColor headingColor;
        QColor linkColor;
    } helpAboutDialog;
    // Independent of the helpAboutDialog section: linkColor exists in both and has to be set in
    // each.
    struct WhatsNewDialogParams {
        QColor backgroundColor;
        QColor headerTextColor;
        QColor versionTextColor;
        QColor contentTextColor;
        QColor linkColor;
        QColor closeButtonColor;
        QColor headerDecorationColor;
    } whatsNewDialog;
    struct EmptyContainerParams {
        QColor backgroundColor;
        QColor titleTextColor;
        QColor iconColor;
    } emptyContainer;
    struct NoLibrariesWidgetParams {
        QColor backgroundColor;
        QColor textColor;
        QColor descriptionTextColor;
        QColor iconColor;
        QColor noLibrariesLineColor;
    } noLibrariesWidget;
    struct SidebarParams {
        QColor backgroundColor;
        QColor separatorColor;
        QColor sectionSeparatorColor;
        // The initialiser matters: without one, a default-constructed record would hold an
        // indeterminate bool, whereas a QColor sets itself to invalid.
        bool uppercaseLabels = true;
        QColor titleTextColor;
        QColor titleDropShadowColor;
        QColor busyIndicatorColor;
    } sidebar;
    struct SidebarIconsParams {
        QColor iconColor;
        QColor shadowColor;
        // Setting this does not clear iconColor or shadowColor; the switch and the colours are
        // stored side by side, and the code that reads them decides which apply.
        bool useSystemFolderIcons = false;
    } sidebarIcons;
    // Selected and normal colours are separate values with no fallback here: with textColor set
    // and selectedTextColor left out, the latter stays invalid.
    struct LibraryItemParams {
        QColor textColor;
        QColor libraryIconColor;
        QColor libraryIconShadowColor;
        QColor selectedTextColor;
        QColor selectedBackgroundColor;
        QColor libraryIconSelectedColor;
        QColor libraryOptionsIconColor;
    } libraryItem;
    struct ImportWidgetParams {
        QColor backgroundColor;
        QColor titleTextColor;
        QColor descriptionTextColor;
        QColor currentComicTextColor;
        QColor coversViewBackgroundColor;
        QColor coversLabelColor;
        QColor coversDecorationBgColor;
        QColor coversDecorationShadowColor;
        QColor modeIconColor;
        QColor iconColor;
        // Goes with iconColor for the checked state; a theme that wants no difference has to give
        // the same colour twice.
        QColor iconCheckedColor;
        QColor glowLineColor;
    } importWidget;
    struct ServerConfigDialogParams {
        QColor backgroundColor;
        QColor titleTextColor;
        QColor qrMessageTextColor;
        QColor propagandaTextColor;
        QColor textColor;
        QColor secondaryTextColor;
        QColor borderColor;
        QColor accentColor;
        QColor accentForegroundColor;
        QColor linkColor;
        // Kept apart from backgroundColor so that the code can stay readable on a dark dialog.
        // Scanners need contrast between this and qrForegroundColor; if both are unset, both
        // convert to black.
        QColor qrBackgroundColor;
        QColor qrForegroundColor;
    } serverConfigDialog;
    struct MainToolbarParams {
        QColor backgroundColor;
        QColor folderNameColor;
        QColor dividerColor;
        QColor iconColor;
        // Not computed from iconColor, so a change of the toolbar's icon colour needs a matching
        // change here.
        QColor iconDisabledColor;
    } mainToolbar;
    struct ContentSplitterParams {
        QColor handleColor;
        // The two sizes are independent: setting this to 1 leaves verticalHandleWidth at 4.
        int horizontalHandleHeight = 4;
        int verticalHandleWidth = 4;
    } contentSplitter;
    struct NavigationTreeParams {
        QColor textColor;
        QColor selectionBackgroundColor;
        QColor scrollBackgroundColor;
        QColor scrollHandleColor;
        QColor selectedTextColor;
        QColor folderNotCompletedColor;
        QColor newItemColor;
        QColor branchIndicatorColor;
        // Must be legible against selectionBackgroundColor, while branchIndicatorColor is the one
        // for rows that are not selected.
        QColor branchIndicatorSelectedColor;
        QColor folderIconColor;
        QColor folderIconShadowColor;
        QColor folderIconSelectedColor;
        QColor folderIconSelectedShadowColor;
        QColor folderReadOverlayColor;
        QColor folderReadOverlaySelectedColor;
    } navigationTree;
    struct ComicsViewTableParams {
        QColor alternateBackgroundColor;
        QColor backgroundColor;
        QColor headerBackgroundColor;
        QColor headerBorderColor;
        QColor headerGradientColor;
        QColor itemBorderBottomColor;
        QColor itemBorderTopColor;
        // Width and colour are stored separately, so giving itemBorderBottomColor a value leaves
        // this at 0. The same holds for the top border.
        int itemBorderBottomWidth = 0;
        int itemBorderTopWidth = 0;
        QColor itemTextColor;
        QColor selectedColor;
        QColor selectedTextColor;
        QColor headerTextColor;
        QColor starRatingColor;
        QColor starRatingSelectedColor;
    } comicsViewTable;
    struct GridAndInfoViewParams {
        QColor backgroundColor;
        QColor cellColor;
        // A second cell colour beside cellColor, not a blend worked out from it; changing one
        // leaves the other as it was.
        QColor cellColorWithBackground;
        QColor cellSelectedColor;
        QColor cellSelectedBorderColor;
        QColor borderColor;
        QColor itemTitleColor;
        QColor itemDetailsColor;
        // Unlike the colours, a bool has no unset state: once the record is built, a default true
        // looks the same as one given explicitly.
        bool showDropShadow = true;
        QColor infoBackgroundColor;
        QColor infoBorderColor;
        QColor infoShadowColor;
        QColor infoMetadataTextColor;
        QColor infoTextColor;
        QColor ratingUnselectedColor;
        QColor ratingSelectedColor;
        QColor favUncheckedColor;
        QColor favCheckedColor;
        QColor readTickUncheckedColor;
        QColor readTickCheckedColor;
        QColor currentComicBackgroundColor;
        QColor continueReadingBackgroundColor;
        QColor continueReadingTextColor;
        // Transparency travels in the QColor's alpha. QColor(0, 0, 0, 0) is valid and fully
        // transparent, which is different from an unset colour, so do not use alpha 0 to test for
        // a missing value.
        QColor backgroundBlurOverlayColor;
        QColor newItemColor;
        QColor buttonColor;
        QColor buttonTextColor;
        QColor linkColor;
        QColor scrollbarColor;
        QColor scrollbarBorderColor;
        QColor infoScrollbarColor;
        QColor comicCoverBorderColor;
        QColor folderCoverBorderColor;
        QColor placeholderFolder1Color;
        QColor placeholderFolder1BorderColor;
        QColor placeholderFolder2Color;
        QColor placeholderFolder2BorderColor;
        QColor currentComicCoverShadowColor;
        QColor buttonShadowColor;
    } gridAndInfoView;
    struct ComicsViewToolbarParams {
        QColor backgroundColor;
        QColor separatorColor;
        QColor checkedBackgroundColor;
        QColor iconColor;
    } comicsViewToolbar;
    struct SearchLineEditParams {
        QColor textColor;
        QColor backgroundColor;
        QColor iconColor;
    } searchLineEdit;
    struct ReadingListIconsParams {
        // QMap sorts by key whatever the insertion order: "red", "blue", "green" iterate as blue,
        // green, red. Inserting a name again replaces its colour. Comparison is case-sensitive, so
        // "Red" and "red" are two entries. Through a const record, looking up an absent name gives
        // an invalid colour and adds nothing; operator[] on a non-const map would insert it.
        QMap<QString, QColor> labelColors; // ascending by name
        // One shadow colour for all the labels, in contrast to the per-name map above.
        QColor labelShadowColor;
        QColor labelShadowSelectedColor;
        QColor readingListMainColor;
        QColor readingListMainSelectedColor;
        QColor favoritesMainColor;
        QColor favoritesMainSelectedColor;
        QColor currentlyReadingMainColor;
        QColor currentlyReadingMainSelectedColor;
        QColor currentlyReadingOuterColor;
        QColor currentlyReadingOuterSelectedColor;
        QColor specialListShadowColor;
        QColor specialListShadowSelectedColor;
        QColor listMainColor;
        QColor listMainSelectedColor;
        QColor listShadowColor;
        QColor listShadowSelectedColor;
        QColor listDetailColor;
        QColor listDetailSelectedColor;
    } readingListIcons;
    // This and the next two sections have the same shape but are distinct types, so dialog, menu
    // and shortcut icons can differ in colour and one section cannot be assigned to another by
    // mistake.
    struct DialogIconsParams {
        QColor iconColor;
    } dialogIcons;
    struct MenuIconsParams {
        QColor iconColor;
    } menuIcons;
    struct ShortcutsIconsParams {
        QColor iconColor;
    } shortcutsIcons;};

#endif
