#ifndef ZIMBRELLIBRARYITEMWIDGET_H
#define ZIMBRELLIBRARYITEMWIDGET_H

#include "themable.h"

#include <QWidget>

class QLabel;
class QToolButton;

// One row of the library list: icon, name and, while selected, an options button.
// Owned by the list widget.
class ZimbrelLibraryItemWidget : public QWidget, protected Themable
{
    Q_OBJECT
public:
    ZimbrelLibraryItemWidget(const QString &name, const QString &path, QWidget *parent = nullptr);

    QString name;
    QString path;
    QLabel *iconLabel;
    QLabel *nameLabel;
    QToolButton *optionsButton;
    QLabel *optionsLabel;
    bool isSelected = false;

signals:
    void showOptions();

public slots:
    void select();
    void deselect();
    void setName(const QString &name);

protected:
    void restyle(const Theme &theme) override;

private:
    void applyStateStyle();
};

#endif
