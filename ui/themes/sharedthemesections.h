#ifndef SHAREDTHEMESECTIONS_H
#define SHAREDTHEMESECTIONS_H

#include <QColor>
#include <QPixmap>

// Theme sections that the library manager's and the viewer's theme records both
// carry, so the shared dialogs take the very same types from either record.

struct HelpAboutDialogTheme {
    QColor headingColor;
    QColor linkColor;
};

struct WhatsNewDialogTheme {
    QColor backgroundColor;
    QColor headerTextColor;
    QColor versionTextColor;
    QColor contentTextColor;
    QColor linkColor;
    QPixmap closeButton;
    QPixmap headerDecoration;
};

#endif
