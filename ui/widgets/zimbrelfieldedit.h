#ifndef ZIMBRELFIELDEDIT_H
#define ZIMBRELFIELDEDIT_H

#include <QLineEdit>

class QAction;

// A metadata field that shows "Click to overwrite" until the user clicks into it; only a
// touched field (the modified flag) is written when many comics are edited at once.
class ZimbrelFieldEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ZimbrelFieldEdit(QWidget *parent = nullptr);

    // Back to the untouched state.
    void clear();

    QAction *restoreAction;

protected:
    void focusInEvent(QFocusEvent *event) override;
};

#endif
