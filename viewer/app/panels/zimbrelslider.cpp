/*
 * Shows a zoom value that is held by the QSlider. Dragging, resetting and updateZoomRatio() all
 * change the slider, whose valueChanged signal runs updateText() to refresh the label and emit
 * zoomRatioChanged. The action wraps this popup as its default widget and passes calls and the
 * signal through.
 */
#include "zimbrelslider.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

namespace {
constexpr int neutralZoom = 100;
}

ZimbrelSlider::ZimbrelSlider(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);

    auto *layout = new QHBoxLayout;
    layout->addStretch(0);

    m_percentageLabel = new QLabel;
    m_percentageLabel->setStyleSheet(QStringLiteral("QLabel { color : white; }"));
    m_percentageLabel->setAlignment(Qt::AlignCenter);

    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setMinimumWidth(200);

    m_resetButton = new QPushButton(tr("Reset"));
    m_resetButton->setStyleSheet(QStringLiteral(
            "QPushButton {border: 1px solid #BB242424; background: #BB2E2E2E; color:white; padding: 3px 5px 5px 5px;}"));
    connect(m_resetButton, &QPushButton::clicked, this, &ZimbrelSlider::resetValueToDefault);

    layout->addWidget(m_percentageLabel, 1, Qt::AlignHCenter);
    layout->addWidget(m_slider, 0, Qt::AlignHCenter | Qt::AlignBottom);
    layout->addWidget(m_resetButton, 1, Qt::AlignHCenter | Qt::AlignBottom);
    layout->setSpacing(10);
    layout->setContentsMargins(0, 0, 0, 0);

    setLayout(layout);
    setAutoFillBackground(false);
    setContentsMargins(10, 10, 10, 10);
    // The width follows the button, whose translated text varies in length.
    setFixedSize(m_resetButton->sizeHint().width() + 270, 45);

    m_slider->setMinimum(30);
    m_slider->setMaximum(500);
    m_slider->setPageStep(5);
    // Only the popup takes the focus, so that losing it closes the popup.
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_resetButton->setFocusPolicy(Qt::NoFocus);
    // Has to come after the range, since a slider clamps its value: within the default 0 to 99,
    // 100 would become 99.
    m_slider->setValue(neutralZoom);
    m_percentageLabel->setText(QStringLiteral("%1%").arg(neutralZoom));

    // Connected after the initial value is set, so construction emits no zoomRatioChanged; the
    // label was therefore filled in by hand.
    connect(m_slider, &QSlider::valueChanged, this, &ZimbrelSlider::updateText);
}

void ZimbrelSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void ZimbrelSlider::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    hide();
}

// A direct call refreshes the label and emits the signal, but leaves the slider where it is.
void ZimbrelSlider::updateText(int value)
{
    m_percentageLabel->setText(QStringLiteral("%1%").arg(value));
    emit zoomRatioChanged(value);
}

void ZimbrelSlider::updateZoomRatio(int value)
{
    // The slider announces the move itself, and only when the value changed.
    m_slider->setValue(value);
    // Shows the value as given, while the slider clamps it: for 600 the slider stops at 500 and
    // the label reads 600%.
    m_percentageLabel->setText(QStringLiteral("%1%").arg(value));
}

void ZimbrelSlider::resetValueToDefault()
{
    m_slider->setValue(neutralZoom);
}

ZimbrelSliderAction::ZimbrelSliderAction(QObject *parent)
    : QWidgetAction(parent)
{
    // Made without a parent because setDefaultWidget() hands it over to the action.
    m_widget = new ZimbrelSlider(nullptr);
    setDefaultWidget(m_widget);
    connect(m_widget, &ZimbrelSlider::zoomRatioChanged, this, &ZimbrelSliderAction::zoomRatioChanged);
}

ZimbrelSliderAction::~ZimbrelSliderAction() = default;

void ZimbrelSliderAction::updateText(int value)
{
    m_widget->updateText(value);
}

void ZimbrelSliderAction::updateZoomRatio(int value)
{
    m_widget->updateZoomRatio(value);
}
