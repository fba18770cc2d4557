/*
 * Keeps a page edit and a slider in step and turns them into two requests: setCenter to bring a
 * page to the middle, goToPage to go to it. setPage writes both controls, whether the change comes
 * from the slider or from outside. goTo and centerSlide read only the edit, so it stays the source
 * of the page even in quick navigation, where it is hidden. setTop must be given the page count,
 * since goTo checks against the validator's top.
 */
#include "gotoflowtoolbar.h"

#include "configuration.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSlider>

namespace {
QPushButton *barButton(QWidget *parent, int width)
{
    auto *button = new QPushButton(parent);
    button->setFixedSize(width, 50);
    button->setIconSize(QSize(12, 12));
    button->setAttribute(Qt::WA_LayoutUsesWidgetRect, true);
    return button;
}
} // namespace

GoToFlowToolBar::GoToFlowToolBar(QWidget *parent)
    : QStackedWidget(parent)
{
    auto *pageBar = new QWidget(this);
    auto *pageLayout = new QHBoxLayout(pageBar);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_pageHint = new QLabel(QStringLiteral("<b>") + tr("Page : ") + QStringLiteral("</b>"), pageBar);
    m_edit = new QLineEdit(pageBar);
    m_edit->setFixedSize(54, 50);
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_validator = new QIntValidator(this);
    m_validator->setBottom(1);
    m_edit->setValidator(m_validator);
    m_centerButton = barButton(pageBar, 26);
    m_goToButton = barButton(pageBar, 32);
    pageLayout->addStretch();
    pageLayout->addWidget(m_pageHint);
    pageLayout->addWidget(m_edit);
    pageLayout->addWidget(m_centerButton);
    pageLayout->addWidget(m_goToButton);
    pageLayout->addStretch();

    auto *quickBar = new QWidget(this);
    auto *quickLayout = new QHBoxLayout(quickBar);
    quickLayout->setContentsMargins(5, 0, 0, 0);
    quickLayout->setSpacing(2);
    m_slider = new QSlider(Qt::Horizontal, quickBar);
    m_quickGoToButton = barButton(quickBar, 32);
    quickLayout->addWidget(m_slider);
    quickLayout->addWidget(m_quickGoToButton);

    addWidget(pageBar);
    addWidget(quickBar);

    // The slider's value goes out as setCenter and also into setPage, which writes the edit that
    // goTo reads.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { emit setCenter(unsigned(value)); });
    connect(m_slider, &QSlider::valueChanged, this, &GoToFlowToolBar::setPage);
    connect(m_edit, &QLineEdit::returnPressed, this, &GoToFlowToolBar::goTo);
    connect(m_centerButton, &QPushButton::clicked, this, &GoToFlowToolBar::centerSlide);
    connect(m_goToButton, &QPushButton::clicked, this, &GoToFlowToolBar::goTo);
    connect(m_quickGoToButton, &QPushButton::clicked, this, &GoToFlowToolBar::goTo);

    // Needs both pages in the stack and the slider made, as applyOptions switches the page and
    // sets the slider's direction.
    updateOptions();
    setFixedHeight(50);
    watchTheme(this);
}

int GoToFlowToolBar::top() const
{
    return m_validator->top();
}

void GoToFlowToolBar::applyOptions(bool quickNavigation, bool manga)
{
    setCurrentIndex(quickNavigation ? 1 : 0);
    m_slider->setInvertedAppearance(manga);
}

// A new slider value emits valueChanged, which emits setCenter and calls this method again with
// the same page. The second call ends the chain, because QSlider emits nothing when its value
// stays the same.
void GoToFlowToolBar::setPage(int pageNumber)
{
    m_edit->setText(QString::number(pageNumber + 1));
    m_slider->setValue(pageNumber);
}

// The validator counts from 1 and the slider from 0: 10 pages give 10 and 9. If the slider stands
// beyond the new maximum, Qt lowers its value, and that change goes out as setCenter.
void GoToFlowToolBar::setTop(int numPages)
{
    m_validator->setTop(numPages);
    m_slider->setMaximum(numPages - 1);
}

// Empty text and negative numbers fail to convert and give 0, so they emit nothing. In quick
// navigation the edit holds the slider's page, put there by setPage.
void GoToFlowToolBar::goTo()
{
    const unsigned int page = m_edit->text().toUInt();
    if (page >= 1 && page <= unsigned(m_validator->top()))
        emit goToPage(page - 1);
}

void GoToFlowToolBar::centerSlide()
{
    // No upper check: the flow ignores an index past its last slide.
    const int page = m_edit->text().toInt();
    // Empty text gives 0, which would otherwise become index -1.
    if (page != 0)
        emit setCenter(unsigned(page - 1));
}

// Opens the settings file afresh, and a missing key counts as false. GoToFlowWidget::updateConfig
// does not come through here but calls applyOptions with the settings it was given.
void GoToFlowToolBar::updateOptions()
{
    const QSettings settings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    applyOptions(settings.value(QStringLiteral("QUICK_NAVI_MODE"), false).toBool(),
                 settings.value(QStringLiteral("DOUBLE_MANGA_PAGE"), false).toBool());
}

void GoToFlowToolBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme.goToFlowWidget.toolbarBackgroundColor);
}

void GoToFlowToolBar::restyle(const Theme &theme)
{
    const GoToFlowWidgetTheme &section = theme.goToFlowWidget;
    m_slider->setStyleSheet(section.sliderStyleSheet);
    m_edit->setStyleSheet(section.pageEditStyleSheet);
    m_pageHint->setStyleSheet(section.labelStyleSheet);
    for (QPushButton *button : {m_centerButton, m_goToButton, m_quickGoToButton})
        button->setStyleSheet(section.buttonStyleSheet);
    m_centerButton->setIcon(section.centerIcon);
    m_goToButton->setIcon(section.goToIcon);
    m_quickGoToButton->setIcon(section.goToIcon);
    update();
}
