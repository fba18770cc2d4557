/*
 * Sets up the tray icon with its picture, double-click handler and menu, then shows or hides it by
 * the setting. Restoring from the menu and double-clicking both end in showWindow().
 */
#include "trayiconcontroller.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>

namespace Zimbrel {

TrayIconController::TrayIconController(QSettings *settings, QMainWindow *window, QAction *quitAction)
    : QObject(nullptr)
    , m_settings(settings)
    , m_window(window)
    , m_menu(new QMenu(window))
{
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon(QStringLiteral(":/icon.ico"));
    // The icon and the menu are set before updateIconVisibility() can show anything.
    trayIcon.setIcon(icon);

    connect(&trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            showWindow();
    });

    auto *restoreAction = new QAction(tr("&Restore"), this);
    connect(restoreAction, &QAction::triggered, this, &TrayIconController::showWindow);
    m_menu->addAction(restoreAction);
    m_menu->addSeparator();
    if (quitAction)
        m_menu->addAction(quitAction);
    // The tray icon does not take ownership of its menu; the window, as the menu's parent, deletes
    // it.
    trayIcon.setContextMenu(m_menu);

    updateIconVisibility();
}

bool TrayIconController::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIconController::updateIconVisibility()
{
    // An icon nobody can see would leave a hidden window with no way back to it.
    trayIcon.setVisible(m_settings->value(QStringLiteral("CLOSE_TO_TRAY"), false).toBool() && trayAvailable());
}

void TrayIconController::showWindow()
{
    // Clearing just the minimized flag keeps the others, so a window that was maximized before
    // comes back maximized.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

}
