/*
 * Builds one star outline in a unit square, then paints a row of places by scaling and shifting
 * the painter. Both public paint methods share paintPlaces and differ only in the dots.
 */
#include "starrating.h"

#include <QPainter>

#include <cmath>

StarRating::StarRating(int starCount)
    : starCount(starCount)
{
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, starting at -90 degrees, which is up because y grows
        // downwards. Point 0 lands at (0.5, 0.2).
        const double angle = i * 0.628318530718 - 1.570796326795;
        const double radius = (i % 2 == 0) ? double(0.3f) : double(0.15f);
        starPolygon << QPointF(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
    }
}

void StarRating::paint(QPainter *painter, const QRect &rect, const QColor &color) const
{
    paintPlaces(painter, rect, color, false);
}

void StarRating::paintSelected(QPainter *painter, const QRect &rect, const QColor &color) const
{
    paintPlaces(painter, rect, color, true);
}

void StarRating::paintPlaces(QPainter *painter, const QRect &rect, const QColor &color, bool dots) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    // Centres the row vertically: a 30-pixel cell shifts it down by 5. After the scaling, one unit
    // is one place.
    painter->translate(rect.x(), rect.y() + (rect.height() - 20) / 2);
    painter->scale(20, 20);
    for (int i = 0; i < maxStarCount; ++i) {
        if (i < starCount) {
            painter->setBrush(color);
            painter->drawPolygon(starPolygon, Qt::WindingFill);
        } else if (dots) {
            painter->setBrush(QColor(0xff, 0xff, 0xff));
            painter->drawEllipse(QPointF(0.5, 0.5), 0.08, 0.08);
        }
        painter->translate(1.0, 0.0);
    }
    painter->restore();
}
