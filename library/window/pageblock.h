#ifndef PAGEBLOCK_H
#define PAGEBLOCK_H

class QLabel;
class QWidget;

// The 650-pixel block at the top of the full-window pages: a picture, then a title over a
// description, centred as a whole. The labels become children of the block.
QWidget *makePageBlock(QWidget *parent, QLabel *icon, QLabel *title, QLabel *description);

#endif
