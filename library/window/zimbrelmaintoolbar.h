#ifndef ZIMBRELMAINTOOLBAR_H
#define ZIMBRELMAINTOOLBAR_H

#include "themable.h"

#include <QList>
#include <QWidget>

#include <utility>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The row of buttons above the comics views, with the current folder's or library's name
// centred over it, elided to the room the buttons leave. The window gives the buttons their
// actions and adds the search field at the end of the row.
class ZimbrelMainToolBar : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit ZimbrelMainToolBar(QWidget *parent = nullptr);

    QSize sizeHint() const override;

    void setCurrentFolderName(const QString &name);
    QString currentFolderName() const { return m_currentFolderName; }
    void addDivider();

    QToolButton *backButton;
    QToolButton *forwardButton;
    QToolButton *settingsButton;
    QToolButton *serverButton;
    QToolButton *helpButton;
    QToolButton *toggleComicsViewButton;
    QToolButton *fullscreenButton;
    QLabel *currentFolderLabel;
    QHBoxLayout *mainLayout;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    void placeFolderLabel(const QSize &size);
    // Widths the buttons take left and right of the stretch in a bar of `size`.
    std::pair<int, int> buttonsExtent(const QSize &size) const;

    QString m_currentFolderName;
    QList<QLabel *> m_dividers;
};

#endif
