/*
 * Looks up a screen in falling order of preference and returns its full height, without
 * subtracting panels or taskbars.
 */
#include "screenheight.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

int screenHeightFor(const QWidget *widget)
{
    QScreen *screen = widget != nullptr && widget->window() != nullptr ? widget->window()->screen() : nullptr;
    if (screen == nullptr && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().constFirst();
    return screen != nullptr ? screen->size().height() : 600;
}
