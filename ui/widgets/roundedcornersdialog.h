#ifndef ROUNDEDCORNERSDIALOG_H
#define ROUNDEDCORNERSDIALOG_H

#include <QDialog>

namespace Zimbrel {

// A frameless, translucent dialog whose visible part is `surface`: a rounded panel with a
// soft drop shadow. Subclasses put their content into `surface`.
class RoundedCornersDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RoundedCornersDialog(QWidget *parent = nullptr);

    void setBackgroundColor(const QColor &color);

    QWidget *surface;
};

}

#endif
