#ifndef ZIMBRELFIELDPLAINTEXTEDIT_H
#define ZIMBRELFIELDPLAINTEXTEDIT_H

#include <QPlainTextEdit>

class QAction;

// The multi-line metadata field: shows "Click to overwrite" (a placeholder) until a click or Tab
// focuses it; only a touched field (the document's modified flag) counts as changed.
class ZimbrelFieldPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ZimbrelFieldPlainTextEdit(QWidget *parent = nullptr);

    // Back to the untouched state.
    void clear();

    QAction *restoreAction;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

#endif
