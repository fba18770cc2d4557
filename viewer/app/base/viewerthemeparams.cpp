/*
 * Supplies the inputs of the theme builder: style sheet templates and colours. The constructor
 * sets the templates and the translator's colours, and `fromJson` starts from such an object and
 * lays the JSON's colours over it, section by section. Templates are not read from JSON, so a
 * theme can change colours but not layout. The marker numbers in the templates form a contract
 * with the `arg` calls in `makeViewerTheme`, and a change on one side needs the same change on the
 * other.
 */
#include "viewerthemeparams.h"

#include "themejson.h"

#include <initializer_list>
#include <utility>

// Of the colours, only the translator's are set in this body. The numbered markers stay unfilled
// here, because the colours may still change when `fromJson` reads the theme.
ViewerThemeParams::ViewerThemeParams()
{
    // Markers 1 to 3 are the bar's background, the separator and the checked button; marker 4 is
    // an image path, not a colour.
    toolbar.styleSheetTemplate
        = QStringLiteral("QToolBar { border: none; background: %1; }\n"
                         "QToolBar::separator { background: %2; width: 1px; margin: 5px 4px; }\n"
                         "QToolButton:checked { background-color: %3; }\n"
                         "QToolButton::menu-button {border: none; width: 18px; }\n"
                         "QToolButton::menu-arrow { image: url(%4); width: 8px; height: 8px; }\n");

    // The two markers are filled at different times: the colour when the theme is built, the font
    // size later by the label. Renumbering them would break both steps.
    viewer.infoLabelStyleSheetTemplate = QStringLiteral("QLabel { color : %1; font-size:%2px; }");

    goToFlowWidget.sliderStyleSheetTemplate = QStringLiteral(
        "QSlider::groove:horizontal {  border: 1px solid %1;  border-radius: 1px;  background: %2;"
        "  margin: 2px 0;  padding: 1px;}"
        "QSlider::handle:horizontal {  background: %3;  width: 48px;  border-radius: 1px;}");
    goToFlowWidget.pageEditStyleSheetTemplate = QStringLiteral(
        "QLineEdit {border: 1px solid %1; background: %2; color: %3; padding: 3px 5px 5px 5px;"
        " margin: 13px 5px 12px 5px; font-weight:bold}");
    // While pressed, the padding grows by 1 px at the top and left and shrinks by 1 px at the
    // bottom and right. The sum is 0 in both directions, so the picture moves down and right
    // without the button changing size.
    goToFlowWidget.buttonStyleSheet = QStringLiteral(
        "QPushButton { border: none; padding: 0px; } QPushButton:focus { border: none; outline: none; }"
        " QPushButton:pressed { padding-top: 1px; padding-left: 1px; padding-bottom: -1px;"
        " padding-right: -1px; }");
    goToFlowWidget.labelStyleSheetTemplate = QStringLiteral("QLabel { color: %1; }");

    // Opaque dark greys with light text, which stand wherever a theme's "translator" section lacks
    // a key or has an unreadable value.
    translator.backgroundColor = QColor(0x40, 0x40, 0x40);
    translator.inputBackgroundColor = QColor(0x2A, 0x2A, 0x2A);
    translator.inputDarkerBackgroundColor = QColor(0x27, 0x27, 0x27);
    translator.selectionBackgroundColor = QColor(0x20, 0x20, 0x20);
    translator.primaryTextColor = QColor(0xFF, 0xFF, 0xFF);
    translator.secondaryTextColor = QColor(0xE3, 0xE3, 0xE3);
    translator.scrollbarHandleColor = QColor(0xDD, 0xDD, 0xDD);
    translator.borderColor = QColor(0x21, 0x21, 0x21);
    translator.iconColor = QColor(0xCC, 0xCC, 0xCC);
    // Marker 1 occurs three times, for the bar and the areas at its two ends, and marker 2 once,
    // for the handle. The 7 px width and the 3 px right margin recur in several rules and have to
    // be changed together.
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
    // Marker 2 colours the text of both the box and its list. Marker 3 is the arrow's file path,
    // while 4 and 5 are the list's background and selection.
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
    // A missing or non-string entry becomes an empty string, since `toString` reports no error.
    // The id matters most, because the builder passes it to each recolouring call, so two themes
    // should not share one.
    ThemeMeta result;
    result.id = meta.value(QLatin1String("id")).toString();
    result.displayName = meta.value(QLatin1String("displayName")).toString();
    // The comparison is exact: "Dark" with a capital, or no variant at all, gives the light
    // variant.
    result.variant = meta.value(QLatin1String("variant")).toString() == QLatin1String("dark")
        ? ThemeVariant::Dark
        : ThemeVariant::Light;
    result.targetApp = meta.value(QLatin1String("targetApp")).toString();
    result.version = meta.value(QLatin1String("version")).toString();
    return result;
}

// A missing section, or one that is not an object, becomes an empty object. Lookups in it find
// nothing, so callers need no check of their own.
QJsonObject section(const QJsonObject &json, const char *name)
{
    return json.value(QLatin1String(name)).toObject();
}

// Each listed key of one section into its member; unreadable values keep the default.
template <typename Section>
void readColors(const QJsonObject &json, const char *name, Section &target,
    std::initializer_list<std::pair<const char *, QColor Section::*>> keys)
{
    // The section is looked up once for the whole list. `Section` is deduced from `target`, so
    // listing a member of another section by mistake does not compile.
    const QJsonObject values = section(json, name);
    for (const auto &[key, member] : keys)
        readThemeColor(values, key, target.*member);
}

} // namespace

// Does not fail on incomplete input: an empty object gives the constructor's values with empty
// meta strings and the light variant. Keys not listed below are ignored, so a new colour needs a
// row here as well as a member.
ViewerThemeParams ViewerThemeParams::fromJson(const QJsonObject &json)
{
    using P = ViewerThemeParams;
    // Has to be built before any section is read, because an unreadable or missing colour simply
    // leaves this object's value in place.
    ViewerThemeParams p;
    // The meta data is replaced as a whole, unlike the colours, which are laid over the defaults
    // one by one.
    p.meta = readMeta(section(json, "meta"));
    readColors(json, "toolbar", p.toolbar,
        { { "iconColor", &P::Toolbar::iconColor }, { "iconDisabledColor", &P::Toolbar::iconDisabledColor },
            { "iconCheckedColor", &P::Toolbar::iconCheckedColor },
            { "backgroundColor", &P::Toolbar::backgroundColor },
            { "separatorColor", &P::Toolbar::separatorColor },
            { "checkedButtonColor", &P::Toolbar::checkedButtonColor },
            { "menuIndicatorColor", &P::Toolbar::menuIndicatorColor } });
    // `infoTextColor` does not reach the finished theme as a colour; the builder only writes it
    // into the page label's style sheet.
    readColors(json, "viewer", p.viewer,
        { { "defaultBackgroundColor", &P::Viewer::defaultBackgroundColor },
            { "defaultTextColor", &P::Viewer::defaultTextColor },
            { "infoBackgroundColor", &P::Viewer::infoBackgroundColor },
            { "infoTextColor", &P::Viewer::infoTextColor } });
    // Names such as "iconColor" recur in other sections. Each call looks only inside its own
    // section, so the flow's icons can differ in colour from the tool bar's.
    readColors(json, "goToFlowWidget", p.goToFlowWidget,
        { { "flowBackgroundColor", &P::GoToFlowWidget::flowBackgroundColor },
            { "flowTextColor", &P::GoToFlowWidget::flowTextColor },
            { "toolbarBackgroundColor", &P::GoToFlowWidget::toolbarBackgroundColor },
            { "sliderBorderColor", &P::GoToFlowWidget::sliderBorderColor },
            { "sliderGrooveColor", &P::GoToFlowWidget::sliderGrooveColor },
            { "sliderHandleColor", &P::GoToFlowWidget::sliderHandleColor },
            { "editBorderColor", &P::GoToFlowWidget::editBorderColor },
            { "editBackgroundColor", &P::GoToFlowWidget::editBackgroundColor },
            { "editTextColor", &P::GoToFlowWidget::editTextColor },
            { "labelTextColor", &P::GoToFlowWidget::labelTextColor },
            { "iconColor", &P::GoToFlowWidget::iconColor } });
    readColors(json, "helpAboutDialog", p.helpAboutDialog,
        { { "headingColor", &P::HelpAboutDialog::headingColor },
            { "linkColor", &P::HelpAboutDialog::linkColor } });
    // The last two keys colour pictures, the close button and the header decoration, and the rest
    // are used as plain colours.
    readColors(json, "whatsNewDialog", p.whatsNewDialog,
        { { "backgroundColor", &P::WhatsNewDialog::backgroundColor },
            { "headerTextColor", &P::WhatsNewDialog::headerTextColor },
            { "versionTextColor", &P::WhatsNewDialog::versionTextColor },
            { "contentTextColor", &P::WhatsNewDialog::contentTextColor },
            { "linkColor", &P::WhatsNewDialog::linkColor },
            { "closeButtonColor", &P::WhatsNewDialog::closeButtonColor },
            { "headerDecorationColor", &P::WhatsNewDialog::headerDecorationColor } });
    // One colour serves all the shortcut group icons, so a theme cannot tint them separately.
    readColors(json, "shortcutsIcons", p.shortcutsIcons, { { "iconColor", &P::ShortcutsIcons::iconColor } });
    readColors(json, "dialogIcons", p.dialogIcons, { { "iconColor", &P::DialogIcons::iconColor } });
    // The keys override the constructor's greys singly. A section that gives only a white
    // "inputBackgroundColor" keeps the default white "primaryTextColor", and its text would be
    // invisible, so a theme should set matching colours together.
    readColors(json, "translator", p.translator,
        { { "backgroundColor", &P::Translator::backgroundColor },
            { "inputBackgroundColor", &P::Translator::inputBackgroundColor },
            { "inputDarkerBackgroundColor", &P::Translator::inputDarkerBackgroundColor },
            { "selectionBackgroundColor", &P::Translator::selectionBackgroundColor },
            { "primaryTextColor", &P::Translator::primaryTextColor },
            { "secondaryTextColor", &P::Translator::secondaryTextColor },
            { "scrollbarHandleColor", &P::Translator::scrollbarHandleColor },
            { "borderColor", &P::Translator::borderColor }, { "iconColor", &P::Translator::iconColor } });
    return p;
}
