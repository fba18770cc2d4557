/*
 * Builds a dialog of four cells, cell 0 for the last page read and cells 1 to 3 for bookmarks, and
 * keeps captions and images in two lists that share the cell index. setBookmarks fills the cells
 * through showPicture or showNoCover, and a mouse press on an image comes back through
 * eventFilter, which turns the cell into a page and emits goToPage. The caption of a bookmark cell
 * is also the record of its page, so what setBookmarks writes there decides what a click does.
 */
#include "bookmarksdialog.h"

#include "comic/bookmarks.h"
#include "screenheight.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int cellCount = 4;
}

BookmarksDialog::BookmarksDialog(QWidget *parent)
    : QDialog(parent)
{
    setModal(true);

    for (int cell = 0; cell < cellCount; ++cell) {
        auto *caption = new QLabel(cell == 0 ? tr("Lastest Page") : QStringLiteral("-"), this);
        caption->setStyleSheet(QStringLiteral("QLabel {color:white;}"));
        m_pageLabels.append(caption);
    }

    // Must be known before the image labels are made, since each takes it as its fixed size and
    // later pictures are scaled to it.
    m_thumbnailSize = thumbnailSizeForScreenHeight(screenHeightFor(parent));

    for (int cell = 0; cell < cellCount; ++cell) {
        auto *image = new QLabel(this);
        image->setFixedSize(m_thumbnailSize);
        image->setScaledContents(false);
        // QLabel has no clicked signal, so presses are caught in eventFilter.
        image->installEventFilter(this);
        m_imageLabels.append(image);
    }

    auto *bookmarksGrid = new QGridLayout;
    // Cell 0 is left out here and goes into its own grid, to the right of the separator.
    for (int cell = 1; cell < cellCount; ++cell) {
        bookmarksGrid->addWidget(m_pageLabels[cell], 0, cell - 1, Qt::AlignCenter);
        bookmarksGrid->addWidget(m_imageLabels[cell], 1, cell - 1, Qt::AlignCenter);
    }
    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto *lastPageGrid = new QGridLayout;
    lastPageGrid->addWidget(m_pageLabels[0], 0, 0, Qt::AlignCenter);
    lastPageGrid->addWidget(m_imageLabels[0], 1, 0, Qt::AlignCenter);

    auto *row = new QHBoxLayout;
    row->addLayout(bookmarksGrid);
    row->addWidget(separator);
    row->addLayout(lastPageGrid);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("<font color=\"#FFFFFF\">") + tr("Click on any image to go to the bookmark")
                                + QStringLiteral("</font>"),
                            this);
    layout->addWidget(hint, 0, Qt::AlignCenter);
    layout->addLayout(row);
    // Nothing else on the dialog tells how to leave it; Escape still does not.
    m_closeButton = new QPushButton(tr("Close"), this);
    m_closeButton->setFlat(true);
    m_closeButton->setStyleSheet(QStringLiteral(
        "QPushButton {border: 1px solid #242424; background: #2e2e2e; color:white; padding: 5px 26px 5px 26px; "
        "font-size:12px;font-family:Arial; font-weight:bold;}"));
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::hide);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);

    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x454545));
    setPalette(palette);
    setAutoFillBackground(true);
}

// The halving is an integer division and the width is truncated: a height of 768 gives 384, then
// 249.6, so 249 by 384.
QSize BookmarksDialog::thumbnailSizeForScreenHeight(int height)
{
    const int thumbnailHeight = height / 2;
    return {int(0.65 * thumbnailHeight), thumbnailHeight};
}

void BookmarksDialog::setBookmarks(const Bookmarks &bookmarks)
{
    m_lastPage = bookmarks.getLastPage();
    // Index 0, the first page, gets the placeholder too, not its picture.
    if (m_lastPage <= 0)
        showNoCover(m_imageLabels[0]);
    else
        showPicture(m_imageLabels[0], bookmarks.getLastPageImage());

    const QList<int> pages = bookmarks.getBookmarkPages();
    // cell runs on from the first loop into the second: with two bookmarks, cells 1 and 2 are
    // filled and cell 3 is reset, which wipes what an earlier call left there. Bookmarks after the
    // third are not shown.
    int cell = 1;
    for (; cell < cellCount && cell - 1 < pages.size(); ++cell) {
        const int page = pages[cell - 1];
        m_pageLabels[cell]->setText(QString::number(page + 1));
        showPicture(m_imageLabels[cell], bookmarks.getBookmarkImage(page));
    }
    for (; cell < cellCount; ++cell) {
        m_pageLabels[cell]->setText(QStringLiteral("-"));
        showNoCover(m_imageLabels[cell]);
    }
}

bool BookmarksDialog::eventFilter(QObject *obj, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // The cast pointer is only compared, not dereferenced; an object that is not in the list
        // gives -1 and falls through to the base class.
        const int cell = m_imageLabels.indexOf(static_cast<QLabel *>(obj));
        if (cell == 0) {
            emit goToPage(unsigned(m_lastPage));
            close();
            event->accept();
        } else if (cell > 0) {
            bool isNumber = false;
            // The caption counts from 1, so "5" emits page 4; the "-" of an empty cell is not a
            // number, and the press then leaves the dialog open.
            const int page = m_pageLabels[cell]->text().toInt(&isNumber);
            if (isNumber) {
                emit goToPage(unsigned(page - 1));
                close();
            }
            event->accept();
        }
    }
    return QDialog::eventFilter(obj, event);
}

// The base handler is not called, so none of QDialog's own key handling runs here.
void BookmarksDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close this dialog; M (its own shortcut) does.
    if (event->key() == Qt::Key_M)
        hide();
}

// A null image gives a null pixmap and so the text, which stays until setBookmarks is called
// again.
void BookmarksDialog::showPicture(QLabel *label, const QImage &image)
{
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull()) {
        label->setAlignment(Qt::AlignCenter);
        label->setText(tr("Loading..."));
    } else {
        label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        label->setPixmap(pixmap.scaled(m_thumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void BookmarksDialog::showNoCover(QLabel *label)
{
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(QPixmap(QStringLiteral(":/images/notCover.png"))
                         .scaled(m_thumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
