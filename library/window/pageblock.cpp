/*
 * Nests a column of texts in a row, with stretches centring the parts vertically.
 */
#include "pageblock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QWidget *makePageBlock(QWidget *parent, QLabel *icon, QLabel *title, QLabel *description)
{
    auto *block = new QWidget(parent);
    block->setFixedWidth(650);
    auto *layout = new QHBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addSpacing(30);
    auto *texts = new QVBoxLayout;
    texts->addStretch();
    texts->addWidget(title);
    texts->addSpacing(12);
    texts->addWidget(description);
    texts->addStretch();
    // Factor 1 outranks the outer stretches' 0, so the text column gets the spare width.
    layout->addLayout(texts, 1);
    layout->addStretch();
    return block;
}
