/*
 * Describes the look of the interface as plain data, one struct for each area, gathered by value
 * in Theme. themeFromJson turns a parsed theme file into such a record, and widgets then read the
 * section they need. Nothing here has behaviour of its own, so a field's initial value matters: it
 * is what remains when the file gives nothing usable. Without an initializer that means an invalid
 * QColor, an empty string, or a null pixmap or icon.
 */
#ifndef THEME_H
#define THEME_H

#include "sharedthemesections.h"
#include "thememeta.h"

#include <QColor>
#include <QIcon>
#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QPixmap>
#include <QSize>
#include <QString>

// The library manager's resolved theme: finished colours, style sheets, recoloured
// pictures and icons for every area of the interface. A plain value record built by
// themeFromJson on the GUI thread; copies share their data, so every themed object
// keeps a whole copy.

struct ComicFlowTheme {
    QColor backgroundColor;
    QColor textColor;
    // Pixmaps, while ZimbrelFlow3D::setRibbonImages takes QImage, so both ribbons need converting
    // on the way to the flow.
    QPixmap readRibbon;
    QPixmap readingRibbon;
};

struct MetadataScraperDialogTheme {
    QString smallLabelQSS;
    QString largeLabelQSS;
    QString filledLabelQSS;
    QString radioButtonQSS;
    QString checkBoxQSS;
    QString contentLabelQSS;
    // Fill it with arg before applying it: arg(8) puts 8 where the marker stands. arg returns a
    // new string, so the template kept here can be filled again with another padding.
    QString lineEditQSS; // still holds "%1" for the left padding
    QString flatButtonQSS;
    QString accentWidgetQSS;
    QColor buttonBackgroundColor;
    QString linkLabelQSS;
    QString scrollAreaQSS;
    QString tableViewQSS;
    QString dialogQSS;
    QString borderedButtonQSS;
    // Has a working value from construction, so tool buttons are borderless unless something else
    // is assigned.
    QString toolButtonQSS = QStringLiteral("QToolButton { border: none; }");
    QColor busyIndicatorColor;
    // Each icon here is followed by its size, because a QIcon can hold several pixmaps and has no
    // display size of its own. Change the two together.
    QIcon nextPageIcon;
    QSize nextPageIconSize;
    QIcon previousPageIcon;
    QSize previousPageIconSize;
    QIcon rowUpIcon;
    QSize rowUpIconSize;
    QIcon rowDownIcon;
    QSize rowDownIconSize;
};

struct EmptyContainerTheme {
    QColor backgroundColor;
    QString titleLabelQSS;
    QPixmap searchingPixmap;
    QPixmap noResultsPixmap;
    QPixmap emptyFolderPixmap;
    QPixmap emptyFavoritesPixmap;
    QPixmap emptyCurrentReadingsPixmap;
    QPixmap currentlyReadingPixmap;
    QPixmap emptyReadingListPixmap;
    // Look entries up with value(), which gives a null pixmap for a number that is absent;
    // operator[] on a non-const map would insert an empty entry and detach the shared data.
    QMap<int, QPixmap> emptyLabelPixmaps; // by label colour number
};

struct NoLibrariesWidgetTheme {
    QColor backgroundColor;
    QColor textColor;
    QColor descriptionTextColor;
    // A pixmap despite its name, so unlike a QIcon it offers no variants for other sizes or
    // states.
    QPixmap noLibrariesIcon;
    QPixmap noLibrariesLine;
};

struct SidebarTheme {
    QColor backgroundColor;
    QColor separatorColor;
    QColor sectionSeparatorColor;
    // The adjacent literals join into one style sheet. The transparent handle lets the background
    // behind it show, and the 39px height applies to a vertical splitter, whose panes are stacked;
    // a horizontal one gets no width from here.
    QString splitterQSS = QStringLiteral(
        "QSplitter::handle { image: none; background-color: transparent; }"
        "QSplitter::handle:vertical { height: 39px; }");
    bool uppercaseLabels = false;
    QColor titleTextColor;
    QColor titleDropShadowColor;
    QColor busyIndicatorColor;
};

struct SidebarIconsTheme {
    bool useSystemFolderIcons = false;
    // Check the flag or isNull() before using it, since with the flag off there is nothing to
    // draw.
    QPixmap folderReadOverlay; // null unless useSystemFolderIcons
    QIcon libraryIcon;
    QIcon newLibraryIcon;
    QIcon openLibraryIcon;
    QIcon addNewIcon;
    QIcon deleteIcon;
    QIcon setRootIcon;
    QIcon expandIcon;
    QIcon collapseIcon;
    QIcon addLabelIcon;
    QIcon renameListIcon;
};

// The selected state has its own text colour, background and icon, which must stay legible
// together when one of them changes.
struct LibraryItemTheme {
    QColor textColor;
    QColor selectedTextColor;
    QColor selectedBackgroundColor;
    QIcon libraryIconSelected;
    QIcon libraryOptionsIcon;
};

struct ImportWidgetTheme {
    QColor backgroundColor;
    QString titleLabelQSS;
    QColor descriptionTextColor;
    QColor currentComicTextColor;
    QColor coversViewBackgroundColor;
    QColor coversLabelColor;
    QPixmap topCoversDecoration;
    QPixmap bottomCoversDecoration;
    QPixmap importingIcon;
    QPixmap updatingIcon;
    QIcon coversToggleIcon;
    QPixmap glowLine;
};

struct ServerConfigDialogTheme {
    QString dialogQSS;
    QString titleLabelQSS;
    QString qrMessageLabelQSS;
    QString propagandaLabelQSS;
    QString textLabelQSS;
    QString secondaryTextLabelQSS;
    QString checkBoxQSS;
    QColor linkColor;
    // Scanners tell the modules of a QR code apart by contrast, so these two colours must stay
    // clearly different in brightness.
    QColor qrBackgroundColor;
    QColor qrForegroundColor;
    QPixmap backgroundDecoration;
};

struct NavigationTreeTheme {
    QString treeViewQSS;
    QColor folderNotCompletedColor;
    QColor newItemColor;
    // Paths rather than icons, because a Qt style sheet names a branch picture by url(). The four
    // cover closed and open, each plain and selected.
    QString branchClosedIconPath;
    QString branchOpenIconPath;
    QString branchClosedSelectedIconPath;
    QString branchOpenSelectedIconPath;
    QIcon folderIcon;
    QIcon folderReadIcon;
};

struct ComicsViewTableTheme {
    QString tableViewQSS;
    // Rating stars are not something a Qt style sheet can address, so their colours stand beside
    // the table's sheet.
    QColor starRatingColor;
    QColor starRatingSelectedColor;
};

struct GridAndInfoViewTheme {
    QColor backgroundColor;
    QColor cellColor;
    QColor cellColorWithBackground;
    QColor cellSelectedColor;
    QColor cellSelectedBorderColor;
    QColor borderColor;
    QColor itemTitleColor;
    QColor itemDetailsColor;
    // Off unless a theme turns it on.
    bool showDropShadow = false;
    QColor infoBackgroundColor;
    // These three are paths, so the record does not hold the pictures themselves: the files must
    // still be there when they are loaded.
    QString infoTopShadowPath;
    QString infoShadowPath;
    QString infoIndicatorPath;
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
};

struct MainToolbarTheme {
    QColor backgroundColor;
    QColor folderNameColor;
    QPixmap divider;
    QIcon backIcon;
    QIcon forwardIcon;
    QIcon settingsIcon;
    QIcon serverIcon;
    QIcon helpIcon;
    QIcon gridIcon;
    QIcon flowIcon;
    QIcon infoIcon;
    QIcon fullscreenIcon;
    QString toolButtonQSS;
    QString folderNameLabelQSS;
};

struct ContentSplitterTheme {
    // In Qt the orientation is that of the panes: a vertical splitter stacks them, so its handle
    // is a horizontal bar.
    QString verticalSplitterQSS;
    QString horizontalSplitterQSS;
};

struct ComicsViewToolbarTheme {
    QString toolbarQSS;
    QIcon openComicIcon;
    QIcon setReadIcon;
    QIcon setUnreadIcon;
    QIcon showComicInfoIcon;
    QIcon setNormalIcon;
    QIcon setMangaIcon;
    QIcon editComicIcon;
    QIcon getInfoIcon;
    QIcon organizeIcon;
    QIcon assignNumberIcon;
    QIcon selectAllIcon;
    QIcon trashIcon;
    QIcon hideComicFlowIcon;
    QIcon showMarksIcon;
    QIcon showRecentIndicatorIcon;
    QIcon bigGridZoomIcon;
    QIcon smallGridZoomIcon;
};

struct SearchLineEditTheme {
    // arg replaces the lowest-numbered marker first, so the order of calls matters: arg(6).arg(20)
    // puts 6 at "%3" and 20 at "%4".
    QString lineEditQSS; // still holds "%3" and "%4" for the paddings
    QString labelQSS;
    QString toolButtonQSS;
    QColor iconColor;
    QPixmap searchIcon;
    QPixmap clearIcon;
};

struct ReadingListIconsTheme {
    // Keyed by name, whereas EmptyContainerTheme::emptyLabelPixmaps is keyed by number, so a label
    // needs both to find its two pictures. value() gives a null icon for an unknown name.
    QMap<QString, QIcon> labelIcons; // by "labelColors" name
    QIcon readingListIcon;
    QIcon favoritesIcon;
    QIcon currentlyReadingIcon;
    QIcon listIcon;
};

// Mostly pixmaps, the type a QLabel shows directly; the menu pictures in MenuIconsTheme are QIcon,
// which is what a QAction takes.
struct DialogIconsTheme {
    QPixmap newLibrary;
    QPixmap openLibrary;
    QPixmap editLibrary;
    QPixmap exportComicsInfo;
    QPixmap importComicsInfo;
    QPixmap exportLibrary;
    QPixmap importLibrary;
    QIcon findFolderIcon;
};

struct MenuIconsTheme {
    QIcon exportComicsInfoIcon;
    QIcon importComicsInfoIcon;
    QIcon exportLibraryIcon;
    QIcon importLibraryIcon;
    QIcon updateLibraryIcon;
    QIcon editIcon;
    QIcon removeLibraryIcon;
    QIcon openContainingFolderIcon;
    QIcon updateCurrentFolderIcon;
    QIcon closeIcon;
};

struct ShortcutsIconsTheme {
    QIcon comicsIcon;
    QIcon foldersIcon;
    QIcon generalIcon;
    QIcon librariesIcon;
    QIcon visualizationIcon;
};

// Holds pixmaps by value, and Qt aborts when a QPixmap is constructed before the application
// object exists, so a Theme must not be a global or static that is initialized earlier than that.
// A new section needs a member here and code in themeFromJson to fill it.
struct Theme {
    ThemeMeta meta;
    // Implicitly shared like the strings and pictures, so carrying it adds little to the cost of
    // copying a Theme.
    QJsonObject sourceJson;
    ComicFlowTheme comicFlow;
    MetadataScraperDialogTheme metadataScraperDialog;
    HelpAboutDialogTheme helpAboutDialog;
    WhatsNewDialogTheme whatsNewDialog;
    EmptyContainerTheme emptyContainer;
    NoLibrariesWidgetTheme noLibrariesWidget;
    SidebarTheme sidebar;
    SidebarIconsTheme sidebarIcons;
    LibraryItemTheme libraryItem;
    ImportWidgetTheme importWidget;
    ServerConfigDialogTheme serverConfigDialog;
    NavigationTreeTheme navigationTree;
    ComicsViewTableTheme comicsViewTable;
    GridAndInfoViewTheme gridAndInfoView;
    MainToolbarTheme mainToolbar;
    ContentSplitterTheme contentSplitter;
    ComicsViewToolbarTheme comicsViewToolbar;
    SearchLineEditTheme searchLineEdit;
    ReadingListIconsTheme readingListIcons;
    DialogIconsTheme dialogIcons;
    MenuIconsTheme menuIcons;
    ShortcutsIconsTheme shortcutsIcons;
};

// Lets a Theme be stored in a QVariant. It has to stand at global scope after the complete struct,
// and needs Theme to stay default-constructible and copyable.
Q_DECLARE_METATYPE(Theme)

// Builds the library manager's theme from one parsed theme file; never fails:
// malformed or missing values keep their defaults.
Theme themeFromJson(const QJsonObject &json);

#endif
