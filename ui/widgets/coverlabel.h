#ifndef COVERLABEL_H
#define COVERLABEL_H

#include <QLabel>

namespace Zimbrel {

// The cover picture of the properties dialog; accepts a dropped local image file and
// reports its path.
class CoverLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CoverLabel(QWidget *parent = nullptr);

signals:
    void imageDropped(QString path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

}

#endif
