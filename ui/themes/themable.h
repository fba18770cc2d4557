#ifndef THEMABLE_H
#define THEMABLE_H

#include "theme.h"

class QObject;

// Mix-in of every themed widget, dialog and model: keeps the object's own copy of the
// current theme and calls restyle with it at once and after every theme change.
// Derive from the Qt base first; call watchTheme as the last step of the constructor.
// GUI thread only.
class Themable
{
public:
    Themable() = default;
    virtual ~Themable() = default;
    Themable(const Themable &) = delete;
    Themable &operator=(const Themable &) = delete;

    // Restyles now and on every change until owner is destroyed.
    void watchTheme(QObject *owner);

protected:
    // Always called with this object's own `theme`.
    virtual void restyle(const Theme &theme) = 0;

    Theme theme;
};

#endif
