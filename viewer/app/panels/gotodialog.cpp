/*
 * Lets a typed page number through only when it lies between 1 and the total given to setNumPages,
 * which keeps that total in the validator as well as in the label. goTo reads the edit, checks it
 * against the validator's top and emits the index before closing. setNumPages has to run first,
 * because until then the top is Qt's default, the largest int.
 */
#include "gotodialog.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

GoToDialog::GoToDialog(QWidget *parent)
    : QDialog(parent)
{
    m_numPagesLabel = new QLabel(tr("Total pages : "), this);
    m_textLabel = new QLabel(tr("Page : "), this);
    m_textLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pageNumber = new QLineEdit(this);
    m_validator = new QIntValidator(this);
    m_validator->setBottom(1);
    m_pageNumber->setValidator(m_validator);
    m_textLabel->setBuddy(m_pageNumber);
    m_accept = new QPushButton(tr("Go To"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_imgLabel = new QLabel(this);

    connect(m_accept, &QPushButton::clicked, this, &GoToDialog::goTo);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(m_textLabel);
    pageRow->addWidget(m_pageNumber);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_accept);
    buttons->addWidget(m_cancel);
    auto *column = new QVBoxLayout;
    column->addWidget(m_numPagesLabel);
    column->addLayout(pageRow);
    column->addStretch();
    column->addLayout(buttons);
    auto *outer = new QHBoxLayout(this);
    outer->addWidget(m_imgLabel);
    outer->addLayout(column);

    setWindowTitle(tr("Go to..."));
    setModal(true);
    m_pageNumber->setFocusPolicy(Qt::StrongFocus);
    m_pageNumber->setFocus();

    // Comes after the widgets are made, since restyle writes to m_imgLabel.
    watchTheme(this);
}

void GoToDialog::goTo()
{
    // Unsigned, so a negative number never passes the range check.
    const unsigned int page = m_pageNumber->text().toUInt();
    // Repeats the validator's range, because the button can be clicked while the edit holds
    // unfinished text. Empty text converts to 0 and is refused; with 20 pages, 20 emits 19 and 21
    // leaves the dialog open.
    if (page >= 1 && page <= unsigned(m_validator->top())) {
        emit goToPage(page - 1);
        close();
    }
}

void GoToDialog::setNumPages(unsigned int numPages)
{
    m_numPagesLabel->setText(tr("Total pages : ") + QString::number(numPages));
    m_validator->setTop(int(numPages));
}

// Clears the number left from the last use, so that the edit starts empty and focused.
void GoToDialog::open()
{
    m_pageNumber->clear();
    m_pageNumber->setFocus();
    QDialog::open();
}

void GoToDialog::restyle(const Theme &theme)
{
    m_imgLabel->setPixmap(theme.dialogIcons.goToDialogPixmap);
}
