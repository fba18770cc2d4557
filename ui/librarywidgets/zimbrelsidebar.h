#ifndef ZIMBRELSIDEBAR_H
#define ZIMBRELSIDEBAR_H

#include "themable.h"

#include <QList>
#include <QWidget>

class QSettings;
class QSplitter;
class ZimbrelFoldersView;
class ZimbrelLibraryListWidget;
class ZimbrelReadingListsView;
class ZimbrelSideBarSeparator;
class ZimbrelTitledToolBar;

// The library window's left column: the library list, then the folder tree and the reading
// lists tree sharing a vertical splitter whose position survives a restart
// (SIDEBAR_SPLITTER_STATUS, written when the side bar is closed). The window reaches the
// parts through the public members; the side bar owns them.
class ZimbrelSideBar : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit ZimbrelSideBar(QWidget *parent = nullptr);
    ~ZimbrelSideBar() override;

    QSize sizeHint() const override;

    ZimbrelFoldersView *foldersView;
    ZimbrelReadingListsView *readingListsView;
    ZimbrelLibraryListWidget *librariesList;
    ZimbrelTitledToolBar *librariesTitle;
    ZimbrelTitledToolBar *foldersTitle;
    ZimbrelTitledToolBar *readingListsTitle;
    QList<ZimbrelSideBarSeparator *> separators;
    QSplitter *splitter;

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    ZimbrelSideBarSeparator *newSeparator();

    QSettings *m_settings;
};

#endif
