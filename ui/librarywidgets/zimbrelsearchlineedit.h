#ifndef ZIMBRELSEARCHLINEEDIT_H
#define ZIMBRELSEARCHLINEEDIT_H

#include "themable.h"

#include <QLineEdit>

class QLabel;
class QMenu;
class QToolButton;

// The main tool bar's search field: a search icon at the left, a clear button while there
// is text and a "Search filters" menu button while there is none. Every text change is
// announced as filterChanged, except a clearWithoutNotifying().
class ZimbrelSearchLineEdit : public QLineEdit, protected Themable
{
    Q_OBJECT
public:
    explicit ZimbrelSearchLineEdit(QWidget *parent = nullptr);

    void setFiltersMenu(QMenu *menu);
    void clearWithoutNotifying();

    QToolButton *clearButton;
    QToolButton *filtersButton;
    QLabel *searchLabel;

signals:
    void filterChanged(QString);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void restyle(const Theme &theme) override;

private slots:
    void updateCloseButton(const QString &text);
    void processText(const QString &text);

private:
    QPixmap chevron(const QColor &color) const;

    int leftPadding;
    int rightPadding;
    QMetaObject::Connection m_notifying;
};

#endif
