#ifndef BOOKMARKSDIALOG_H
#define BOOKMARKSDIALOG_H

#include <QDialog>
#include <QList>
#include <QSize>

class Bookmarks;
class QLabel;
class QPushButton;

// Thumbnails of the open comic's last page read and of up to three bookmarked pages; a click
// on one emits its 0-based page and closes. Owned by the main window on behalf of the page
// view; GUI thread only.
class BookmarksDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BookmarksDialog(QWidget *parent = nullptr);

    QSize thumbnailSize() const { return m_thumbnailSize; }
    QLabel *pageLabel(int cell) const { return m_pageLabels.value(cell); }
    QLabel *imageLabel(int cell) const { return m_imageLabels.value(cell); }
    QPushButton *closeButton() const { return m_closeButton; }

    // Half the screen height, 0.65 of that wide.
    static QSize thumbnailSizeForScreenHeight(int height);

signals:
    void goToPage(unsigned int page);

public slots:
    void setBookmarks(const Bookmarks &bookmarks);

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showPicture(QLabel *label, const QImage &image);
    void showNoCover(QLabel *label);

    QList<QLabel *> m_pageLabels;
    QList<QLabel *> m_imageLabels;
    QSize m_thumbnailSize;
    int m_lastPage = 0;
    QPushButton *m_closeButton = nullptr;
};

#endif
