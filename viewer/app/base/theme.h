#ifndef THEME_H
#define THEME_H

#include "sharedthemesections.h"
#include "thememeta.h"

#include <QColor>
#include <QIcon>
#include <QJsonObject>
#include <QPixmap>
#include <QString>

// The viewer's resolved theme: finished colours, style sheets and recoloured icons
// for the viewer's own widgets only. A plain value record built by
// viewerThemeFromJson on the GUI thread; copies share their data, so every themed
// object keeps a whole copy.

struct TranslatorTheme {
    QColor backgroundColor;
    QColor inputBackgroundColor;
    QString scrollBarStyleSheet;
    QString textEditStyleSheet;
    QString comboBoxStyleSheet;
    QString buttonStyleSheet;
    QString titleStyleSheet;
    QString secondaryLabelStyleSheet;
    QString primaryLabelStyleSheet;
    QIcon closeIcon;
    QIcon speakerIcon;
    QIcon searchIcon;
    QPixmap fromToPixmap;
};

// Each pair: the action's icon and the 18 x 18 icon of its tool-bar copy.
struct ToolbarTheme {
    QString styleSheet;
    QIcon openIcon;
    QIcon openIcon18;
    QIcon openFolderIcon;
    QIcon openFolderIcon18;
    QIcon openLatestComicIcon;
    QIcon openLatestComicIcon18;
    QIcon saveIcon;
    QIcon saveIcon18;
    QIcon extractIcon;
    QIcon extractIcon18;
    QIcon openPreviousIcon;
    QIcon openPreviousIcon18;
    QIcon openNextIcon;
    QIcon openNextIcon18;
    QIcon previousIcon;
    QIcon previousIcon18;
    QIcon nextIcon;
    QIcon nextIcon18;
    QIcon toHeightIcon;
    QIcon toHeightIcon18;
    QIcon toWidthIcon;
    QIcon toWidthIcon18;
    QIcon rotateLIcon;
    QIcon rotateLIcon18;
    QIcon rotateRIcon;
    QIcon rotateRIcon18;
    QIcon doublePageIcon;
    QIcon doublePageIcon18;
    QIcon doubleMangaPageIcon;
    QIcon doubleMangaPageIcon18;
    QIcon zoomIcon;
    QIcon zoomIcon18;
    QIcon gotoIcon;
    QIcon gotoIcon18;
    QIcon optionsIcon;
    QIcon optionsIcon18;
    QIcon helpIcon;
    QIcon helpIcon18;
    QIcon magnifyingGlassIcon;
    QIcon magnifyingGlassIcon18;
    QIcon bookmarkIcon;
    QIcon bookmarkIcon18;
    QIcon showBookmarksIcon;
    QIcon showBookmarksIcon18;
    QIcon shortcutsIcon;
    QIcon shortcutsIcon18;
    QIcon infoIcon;
    QIcon infoIcon18;
    QIcon closeIcon;
    QIcon closeIcon18;
    QIcon translatorIcon;
    QIcon translatorIcon18;
    QIcon fullIcon;
    QIcon fullIcon18;
    QIcon fitToPageIcon;
    QIcon fitToPageIcon18;
    QIcon toContinuousScrollIcon;
    QIcon toContinuousScrollIcon18;
    QIcon flowIcon;
    QIcon flowIcon18;
};

struct ViewerTheme {
    QColor defaultBackgroundColor;
    QColor defaultTextColor;
    QColor infoBackgroundColor;
    QString infoLabelStyleSheet; // still holds "%2" for the user's font size
};

struct GoToFlowWidgetTheme {
    QColor flowBackgroundColor;
    QColor flowTextColor;
    QColor toolbarBackgroundColor;
    QString sliderStyleSheet;
    QString pageEditStyleSheet;
    QString buttonStyleSheet;
    QString labelStyleSheet;
    QIcon centerIcon;
    QIcon goToIcon;
};

struct ShortcutsIconsTheme {
    QIcon comicsIcon;
    QIcon generalIcon;
    QIcon magnifyingGlassIcon;
    QIcon pageIcon;
    QIcon readingIcon;
};

struct DialogIconsTheme {
    QIcon findFolderIcon;
    QPixmap goToDialogPixmap; // no picture is made for it
};

struct Theme {
    ThemeMeta meta;
    QJsonObject sourceJson;
    TranslatorTheme translator;
    ToolbarTheme toolbar;
    ViewerTheme viewer;
    GoToFlowWidgetTheme goToFlowWidget;
    HelpAboutDialogTheme helpAboutDialog;
    WhatsNewDialogTheme whatsNewDialog;
    ShortcutsIconsTheme shortcutsIcons;
    DialogIconsTheme dialogIcons;
};

Q_DECLARE_METATYPE(Theme)

Theme viewerThemeFromJson(const QJsonObject &json);

// The name the shared theme manager builds every theme through.
inline Theme themeFromJson(const QJsonObject &json)
{
    return viewerThemeFromJson(json);
}

#endif
