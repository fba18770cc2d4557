#include "viewerthemeparams.h"

#include "themejson.h"

ViewerThemeParams::ViewerThemeParams()
{
    toolbar.styleSheetTemplate
        = QStringLiteral("QToolBar { border: none; background: %1; }\n"
                         "QToolBar::separator { background: %2; width: 1px; margin: 5px 4px; }\n"
                         "QToolButton:checked { background-color: %3; }\n"
                         "QToolButton::menu-button {border: none; width: 18px; }\n"
                         "QToolButton::menu-arrow { image: url(%4); width: 8px; height: 8px; }\n");

    viewer.infoLabelStyleSheetTemplate = QStringLiteral("QLabel { color : %1; font-size:%2px; }");

    goToFlowWidget.sliderStyleSheetTemplate = QStringLiteral(
        "QSlider::groove:horizontal {  border: 1px solid %1;  border-radius: 1px;  background: %2;"
        "  margin: 2px 0;  padding: 1px;}"
        "QSlider::handle:horizontal {  background: %3;  width: 48px;  border-radius: 1px;}");
    goToFlowWidget.pageEditStyleSheetTemplate = QStringLiteral(
        "QLineEdit {border: 1px solid %1; background: %2; color: %3; padding: 3px 5px 5px 5px;"
        " margin: 13px 5px 12px 5px; font-weight:bold}");
    goToFlowWidget.buttonStyleSheet = QStringLiteral(
        "QPushButton { border: none; padding: 0px; } QPushButton:focus { border: none; outline: none; }"
        " QPushButton:pressed { padding-top: 1px; padding-left: 1px; padding-bottom: -1px;"
        " padding-right: -1px; }");
    goToFlowWidget.labelStyleSheetTemplate = QStringLiteral("QLabel { color: %1; }");

    translator.backgroundColor = QColor(0x40, 0x40, 0x40);
    translator.inputBackgroundColor = QColor(0x2A, 0x2A, 0x2A);
    translator.inputDarkerBackgroundColor = QColor(0x27, 0x27, 0x27);
    translator.selectionBackgroundColor = QColor(0x20, 0x20, 0x20);
    translator.primaryTextColor = QColor(0xFF, 0xFF, 0xFF);
    translator.secondaryTextColor = QColor(0xE3, 0xE3, 0xE3);
    translator.scrollbarHandleColor = QColor(0xDD, 0xDD, 0xDD);
    translator.borderColor = QColor(0x21, 0x21, 0x21);
    translator.iconColor = QColor(0xCC, 0xCC, 0xCC);
    translator.scrollBarStyleSheetTemplate = QStringLiteral(
        "QScrollBar:vertical { border: none; background: %1; width: 7px; margin: 0 3px 0 0; }"
        "QScrollBar::handle:vertical { background: %2; width: 7px; min-height: 20px; }"
        "QScrollBar::add-line:vertical { border: none; background: %1; height: 10px;"
        " subcontrol-position: bottom; subcontrol-origin: margin; margin: 0 3px 0 0;}"
        "QScrollBar::sub-line:vertical { border: none; background: %1; height: 10px;"
        " subcontrol-position: top; subcontrol-origin: margin; margin: 0 3px 0 0;}"
        "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical {border:none;width: 9px;"
        "height: 6px;background: transparent; image: none;}"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {background: none; }");
    translator.textEditStyleSheetTemplate
        = QStringLiteral("QTextEdit{border:none;background:%1;color:%2; font-size:12px; padding:6px;}");
    translator.comboBoxStyleSheetTemplate
        = QStringLiteral("QComboBox {border:none;background:%1;color:%2;font-size:12px;font-family:Arial;"
                         "padding-left:8px;}"
                         "QComboBox::down-arrow {image: url(%3);}"
                         "QComboBox::drop-down {border:none; padding-right:10px;}"
                         "QComboBox QAbstractItemView {border: none; background:%4; color:%2;"
                         " selection-background-color: %5; outline:none;}"
                         "QComboBox QAbstractItemView::item {padding-left:8px;}");
    translator.buttonStyleSheetTemplate
        = QStringLiteral("QPushButton {border:1px solid %1; background:%2; color:%3; font-family:Arial;"
                         " font-size:12px; padding-top:5px; padding-bottom:5px;}");
    translator.titleStyleSheetTemplate
        = QStringLiteral("QLabel {font-size:18px; font-family:Arial; color:%1;}");
    translator.secondaryLabelStyleSheetTemplate
        = QStringLiteral("QLabel {font-family:Arial;font-size:14px;color:%1;}");
    translator.primaryLabelStyleSheetTemplate = QStringLiteral("QLabel {color:%1;font-size:12px;}");
}

namespace {

// The builder reads the variant strictly: anything but "dark" is light.
ThemeMeta readMeta(const QJsonObject &meta)
{
    ThemeMeta result;
    result.id = meta.value(QLatin1String("id")).toString();
    result.displayName = meta.value(QLatin1String("displayName")).toString();
    result.variant = meta.value(QLatin1String("variant")).toString() == QLatin1String("dark")
        ? ThemeVariant::Dark
        : ThemeVariant::Light;
    result.targetApp = meta.value(QLatin1String("targetApp")).toString();
    result.version = meta.value(QLatin1String("version")).toString();
    return result;
}

QJsonObject section(const QJsonObject &json, const char *name)
{
    return json.value(QLatin1String(name)).toObject();
}

} // namespace

ViewerThemeParams ViewerThemeParams::fromJson(const QJsonObject &json)
{
    ViewerThemeParams p;
    p.meta = readMeta(section(json, "meta"));

    const QJsonObject toolbar = section(json, "toolbar");
    readThemeColor(toolbar, "iconColor", p.toolbar.iconColor);
    readThemeColor(toolbar, "iconDisabledColor", p.toolbar.iconDisabledColor);
    readThemeColor(toolbar, "iconCheckedColor", p.toolbar.iconCheckedColor);
    readThemeColor(toolbar, "backgroundColor", p.toolbar.backgroundColor);
    readThemeColor(toolbar, "separatorColor", p.toolbar.separatorColor);
    readThemeColor(toolbar, "checkedButtonColor", p.toolbar.checkedButtonColor);
    readThemeColor(toolbar, "menuIndicatorColor", p.toolbar.menuIndicatorColor);

    const QJsonObject viewer = section(json, "viewer");
    readThemeColor(viewer, "defaultBackgroundColor", p.viewer.defaultBackgroundColor);
    readThemeColor(viewer, "defaultTextColor", p.viewer.defaultTextColor);
    readThemeColor(viewer, "infoBackgroundColor", p.viewer.infoBackgroundColor);
    readThemeColor(viewer, "infoTextColor", p.viewer.infoTextColor);

    const QJsonObject flow = section(json, "goToFlowWidget");
    readThemeColor(flow, "flowBackgroundColor", p.goToFlowWidget.flowBackgroundColor);
    readThemeColor(flow, "flowTextColor", p.goToFlowWidget.flowTextColor);
    readThemeColor(flow, "toolbarBackgroundColor", p.goToFlowWidget.toolbarBackgroundColor);
    readThemeColor(flow, "sliderBorderColor", p.goToFlowWidget.sliderBorderColor);
    readThemeColor(flow, "sliderGrooveColor", p.goToFlowWidget.sliderGrooveColor);
    readThemeColor(flow, "sliderHandleColor", p.goToFlowWidget.sliderHandleColor);
    readThemeColor(flow, "editBorderColor", p.goToFlowWidget.editBorderColor);
    readThemeColor(flow, "editBackgroundColor", p.goToFlowWidget.editBackgroundColor);
    readThemeColor(flow, "editTextColor", p.goToFlowWidget.editTextColor);
    readThemeColor(flow, "labelTextColor", p.goToFlowWidget.labelTextColor);
    readThemeColor(flow, "iconColor", p.goToFlowWidget.iconColor);

    const QJsonObject help = section(json, "helpAboutDialog");
    readThemeColor(help, "headingColor", p.helpAboutDialog.headingColor);
    readThemeColor(help, "linkColor", p.helpAboutDialog.linkColor);

    const QJsonObject whatsNew = section(json, "whatsNewDialog");
    readThemeColor(whatsNew, "backgroundColor", p.whatsNewDialog.backgroundColor);
    readThemeColor(whatsNew, "headerTextColor", p.whatsNewDialog.headerTextColor);
    readThemeColor(whatsNew, "versionTextColor", p.whatsNewDialog.versionTextColor);
    readThemeColor(whatsNew, "contentTextColor", p.whatsNewDialog.contentTextColor);
    readThemeColor(whatsNew, "linkColor", p.whatsNewDialog.linkColor);
    readThemeColor(whatsNew, "closeButtonColor", p.whatsNewDialog.closeButtonColor);
    readThemeColor(whatsNew, "headerDecorationColor", p.whatsNewDialog.headerDecorationColor);

    readThemeColor(section(json, "shortcutsIcons"), "iconColor", p.shortcutsIcons.iconColor);
    readThemeColor(section(json, "dialogIcons"), "iconColor", p.dialogIcons.iconColor);

    const QJsonObject translator = section(json, "translator");
    readThemeColor(translator, "backgroundColor", p.translator.backgroundColor);
    readThemeColor(translator, "inputBackgroundColor", p.translator.inputBackgroundColor);
    readThemeColor(translator, "inputDarkerBackgroundColor", p.translator.inputDarkerBackgroundColor);
    readThemeColor(translator, "selectionBackgroundColor", p.translator.selectionBackgroundColor);
    readThemeColor(translator, "primaryTextColor", p.translator.primaryTextColor);
    readThemeColor(translator, "secondaryTextColor", p.translator.secondaryTextColor);
    readThemeColor(translator, "scrollbarHandleColor", p.translator.scrollbarHandleColor);
    readThemeColor(translator, "borderColor", p.translator.borderColor);
    readThemeColor(translator, "iconColor", p.translator.iconColor);
    return p;
}
