#ifndef ZIMBRELTOOLBARSTRETCH_H
#define ZIMBRELTOOLBARSTRETCH_H

#include <QHBoxLayout>
#include <QWidget>

// Pushes what follows it on a tool bar to the tool bar's right end.
class ZimbrelToolBarStretch : public QWidget
{
public:
    explicit ZimbrelToolBarStretch(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
    }
};

#endif
