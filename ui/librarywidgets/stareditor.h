#ifndef STAREDITOR_H
#define STAREDITOR_H

#include "starrating.h"

#include <QWidget>

// The transparent editor over a rating cell: a left click on a star chooses it; leaving
// the editor ends the edit. The stars under it are drawn by the rating delegate.
class StarEditor : public QWidget
{
    Q_OBJECT
public:
    explicit StarEditor(QWidget *parent = nullptr);

    QSize sizeHint() const override;

    StarRating starRating;
    bool modified = false;

signals:
    void editingFinished();
    void commitData();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int starAtPosition(int x) const;
};

#endif
