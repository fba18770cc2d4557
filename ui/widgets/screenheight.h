#ifndef SCREENHEIGHT_H
#define SCREENHEIGHT_H

class QWidget;

// The height of the screen that shows widget's window; else of the first screen; else 600.
int screenHeightFor(const QWidget *widget);

#endif
