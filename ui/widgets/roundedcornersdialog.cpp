/*
 * Builds a window without frame or native shadow and paints its visible panel through a stylesheet
 * on one child widget. The translucent window background leaves the area outside the rounded
 * corners see-through.
 */
#include "roundedcornersdialog.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

namespace Zimbrel {

RoundedCornersDialog::RoundedCornersDialog(QWidget *parent)
    : QDialog(parent)
    , surface(new QWidget)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(surface);

    // The selector in setBackgroundColor uses this name; change both together or the panel loses
    // its background and rounding.
    surface->setObjectName(QStringLiteral("roundedCornersDialogSurface"));
    surface->setAttribute(Qt::WA_StyledBackground);

    auto *shadow = new QGraphicsDropShadowEffect(surface);
    shadow->setBlurRadius(36);
    shadow->setColor(QColor(0, 0, 0, 180));
    shadow->setOffset(3, 6);
    surface->setGraphicsEffect(shadow);

    setBackgroundColor(Qt::white);
}

void RoundedCornersDialog::setBackgroundColor(const QColor &color)
{
    // Replaces the panel's whole stylesheet, so other rules set on it are lost. The id selector
    // keeps the background from spreading to child widgets. White gives rgba(255, 255, 255, 255).
    surface->setStyleSheet(
        QStringLiteral("QWidget#roundedCornersDialogSurface { background-color: rgba(%1, %2, %3, %4); "
                       "border-radius: %5px; }")
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alpha())
            .arg(14));
}

}
