#ifndef TRAYICONCONTROLLER_H
#define TRAYICONCONTROLLER_H

#include <QObject>
#include <QSystemTrayIcon>

class QAction;
class QMainWindow;
class QMenu;
class QSettings;

namespace Zimbrel {

// The tray icon that keeps the library manager reachable while its window is closed to the
// tray: shown while CLOSE_TO_TRAY is on and the desktop has a tray to show it in, with a
// menu to restore the window or quit. The window owns the controller; GUI thread only.
class TrayIconController : public QObject
{
    Q_OBJECT
public:
    // `quitAction` is the window's quit action, shown in the tray menu.
    TrayIconController(QSettings *settings, QMainWindow *window, QAction *quitAction);

    // Whether the desktop can show a tray icon; without one the window never hides itself.
    static bool trayAvailable();

    void updateIconVisibility();
    bool isIconVisible() const { return trayIcon.isVisible(); }

    QSystemTrayIcon trayIcon;

public slots:
    void showWindow();

private:
    QSettings *m_settings;
    QMainWindow *m_window;
    QMenu *m_menu;
};

}

#endif
