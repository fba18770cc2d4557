/*
 * Turns a left click into a star number, stores it in starRating and announces it with commitData.
 */
#include "stareditor.h"

#include <QMouseEvent>

#include <cmath>

StarEditor::StarEditor(QWidget *parent)
    : QWidget(parent)
{
}

QSize StarEditor::sizeHint() const
{
    return {100, 20};
}

void StarEditor::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
}

void StarEditor::mouseMoveEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
}

int StarEditor::starAtPosition(int x) const
{
    // With five stars a place is 100 / 5 = 20 pixels: x = 45 gives star 3 and x = 100 gives 6,
    // which is rejected.
    const int placeWidth = int(std::lround(starRating.maxStarCount * 20.0)) / starRating.maxStarCount;
    const int star = x / placeWidth + 1;
    // Division truncates towards zero, so x = -5 would count as star 1 without the x < 0 test.
    if (star <= 0 || star > starRating.maxStarCount || x < 0)
        return -1;
    return star;
}

void StarEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int star = starAtPosition(int(event->position().x()));
    if (star != -1 && star != starRating.starCount) {
        // Stored before the signal, so a directly connected receiver already sees the new count.
        starRating.starCount = star;
        modified = true;
        emit commitData();
    }
}

void StarEditor::leaveEvent(QEvent *event)
{
    emit editingFinished();
    QWidget::leaveEvent(event);
}
