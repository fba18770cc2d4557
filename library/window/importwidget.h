#ifndef IMPORTWIDGET_H
#define IMPORTWIDGET_H

#include "themable.h"

#include <QElapsedTimer>
#include <QWidget>

class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QToolButton;
class ZimbrelActivityIndicatorWidget;

// The progress page shown while a library is created, updated, upgraded, scanned for
// legacy XML metadata or repaired: what is going on, a stop button, the comic in hand and a
// strip of covers scrolling by. Covers are added at most every 500 ms (1100 ms once the strip
// fills the view) and never during a scroll; covers that left the view are deleted at once.
// Owned by the window; GUI thread only.
class ImportWidget : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit ImportWidget(QWidget *parent = nullptr);

    QLabel *iconLabel;
    QLabel *text;
    QLabel *textDescription;
    ZimbrelActivityIndicatorWidget *activityIndicator;
    QPushButton *stopButton;
    QLabel *coversLabel;
    QWidget *coversViewContainer;
    QLabel *topDecorator;
    QLabel *bottomDecorator;
    QGraphicsView *coversView;
    QLabel *currentComicLabel;
    QToolButton *hideButton;

    int coversStripWidth() const { return m_coversStripWidth; }
    QGraphicsScene *coversScene() const { return m_scene; }
    QPropertyAnimation *scrollAnimation() const { return m_scrollAnimation; }
    // Milliseconds since the last cover was added (or since construction).
    qint64 msSinceLastCover() const { return m_coverTimer.elapsed(); }

signals:
    void stop();

public slots:
    void newComic(const QString &path, const QString &coverPath);
    void clear();
    void setImportLook();
    void setUpdateLook();
    void setUpgradeLook();
    void setXMLScanLook();
    void setRepairLook();
    void showCovers(bool hide);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    enum class Look { Import, Update, Upgrade, XmlScan, Repair };
    void applyLook(Look look);

    Look m_look = Look::Import;
    int m_coversStripWidth = 0;
    QElapsedTimer m_coverTimer;
    QGraphicsScene *m_scene;
    QPropertyAnimation *m_scrollAnimation;
};

#endif
