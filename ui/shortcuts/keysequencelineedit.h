#ifndef KEYSEQUENCELINEEDIT_H
#define KEYSEQUENCELINEEDIT_H

#include <QLineEdit>

class QToolButton;

// Captures one key combination as native text instead of typing characters; a clear button
// empties it and an accept button ends the edit (editingFinished).
class KeySequenceLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit KeySequenceLineEdit(QWidget *parent = nullptr);

    QToolButton *clearButton;
    QToolButton *acceptButton;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

#endif
