#ifndef STARRATING_H
#define STARRATING_H

#include <QColor>
#include <QPolygonF>

class QPainter;
class QRect;

// Five 20-pixel star places, the first starCount filled; a copyable value.
class StarRating
{
public:
    explicit StarRating(int starCount = 1);

    void paint(QPainter *painter, const QRect &rect, const QColor &color) const;
    // Selected rows show a white dot in every empty place.
    void paintSelected(QPainter *painter, const QRect &rect, const QColor &color) const;

    QPolygonF starPolygon;
    int starCount;
    int maxStarCount = 5;

private:
    void paintPlaces(QPainter *painter, const QRect &rect, const QColor &color, bool dots) const;
};

#endif
