#ifndef VIEWERTHEMEPARAMS_H
#define VIEWERTHEMEPARAMS_H

#include "thememeta.h"

#include <QColor>
#include <QJsonObject>
#include <QString>

// The raw values of one viewer theme file before the record is built: the meta
// fields, the style-sheet templates and one colour per file key. Construction fills
// the templates and the defaults used for missing or unreadable keys; colours
// without a default stay invalid. A plain value, used on the GUI thread.
struct ViewerThemeParams {
    ViewerThemeParams();

    // Reads "meta" and every section key of `json`; a missing section, a missing
    // key or a value that is not a colour keeps the default.
    static ViewerThemeParams fromJson(const QJsonObject &json);

    ThemeMeta meta;

    struct Toolbar {
        QColor iconColor;
        QColor iconDisabledColor;
        QColor iconCheckedColor;
        QColor backgroundColor;
        QColor separatorColor;
        QColor checkedButtonColor;
        QColor menuIndicatorColor;
        QString styleSheetTemplate;
    } toolbar;

    struct Viewer {
        QColor defaultBackgroundColor;
        QColor defaultTextColor;
        QColor infoBackgroundColor;
        QColor infoTextColor;
        QString infoLabelStyleSheetTemplate;
    } viewer;

    struct GoToFlowWidget {
        QColor flowBackgroundColor;
        QColor flowTextColor;
        QColor toolbarBackgroundColor;
        QColor sliderBorderColor;
        QColor sliderGrooveColor;
        QColor sliderHandleColor;
        QColor editBorderColor;
        QColor editBackgroundColor;
        QColor editTextColor;
        QColor labelTextColor;
        QColor iconColor;
        QString sliderStyleSheetTemplate;
        QString pageEditStyleSheetTemplate;
        QString buttonStyleSheet;
        QString labelStyleSheetTemplate;
    } goToFlowWidget;

    struct HelpAboutDialog {
        QColor headingColor;
        QColor linkColor;
    } helpAboutDialog;

    struct WhatsNewDialog {
        QColor backgroundColor;
        QColor headerTextColor;
        QColor versionTextColor;
        QColor contentTextColor;
        QColor linkColor;
        QColor closeButtonColor;
        QColor headerDecorationColor;
    } whatsNewDialog;

    struct ShortcutsIcons {
        QColor iconColor;
    } shortcutsIcons;

    struct DialogIcons {
        QColor iconColor;
    } dialogIcons;

    struct Translator {
        QColor backgroundColor;
        QColor inputBackgroundColor;
        QColor inputDarkerBackgroundColor;
        QColor selectionBackgroundColor;
        QColor primaryTextColor;
        QColor secondaryTextColor;
        QColor scrollbarHandleColor;
        QColor borderColor;
        QColor iconColor;
        QString scrollBarStyleSheetTemplate;
        QString textEditStyleSheetTemplate;
        QString comboBoxStyleSheetTemplate;
        QString buttonStyleSheetTemplate;
        QString titleStyleSheetTemplate;
        QString secondaryLabelStyleSheetTemplate;
        QString primaryLabelStyleSheetTemplate;
    } translator;
};

#endif
