#ifndef COMICSVIEWTRANSITION_H
#define COMICSVIEWTRANSITION_H

#include "themable.h"

#include <QWidget>

// The blank page shown for the moment of a view switch, in the grid's background colour.
class ComicsViewTransition : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit ComicsViewTransition(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle(const Theme &theme) override;
};

#endif
