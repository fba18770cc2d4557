#ifndef EMPTYCONTAINERINFO_H
#define EMPTYCONTAINERINFO_H

#include "themable.h"

#include <QWidget>

class QLabel;

// Base of the pages shown instead of a comics view when a folder, list or search has no
// comics: a themed picture above one centred sentence, on the theme's background. Made
// without a parent; the views manager's stack owns the pages. GUI thread only.
class EmptyContainerInfo : public QWidget, protected Themable
{
    Q_OBJECT
public:
    EmptyContainerInfo();

    void setPixmap(const QPixmap &pixmap);
    void setText(const QString &text);
    QString text() const;
    // The picture shown (null when none).
    QPixmap pixmap() const;

protected:
    void setUpDefaultLayout();
    void paintEvent(QPaintEvent *event) override;
    void restyle(const Theme &theme) override;

    QLabel *iconLabel;
    QLabel *titleLabel;
};

#endif
