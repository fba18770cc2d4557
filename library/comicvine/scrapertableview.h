#ifndef SCRAPERTABLEVIEW_H
#define SCRAPERTABLEVIEW_H

#include "themable.h"

#include <QTableView>

// The wizard's result tables: whole rows, one at a time, fixed row heights, no grid.
class ScraperTableView : public QTableView, protected Themable
{
    Q_OBJECT
public:
    explicit ScraperTableView(QWidget *parent = nullptr);

protected:
    void restyle(const Theme &theme) override;
};

#endif
