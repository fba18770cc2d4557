#ifndef MAGNIFYINGGLASS_H
#define MAGNIFYINGGLASS_H

#include <QElapsedTimer>
#include <QLabel>
#include <QSize>

class Viewer;

// The loupe of the page view: a child label of its Viewer that follows the
// pointer and shows the page's own pixels around it, cut out by the Viewer.
// Size and magnification change by steps and by the wheel over it; the Viewer
// stores them. GUI thread only.
class MagnifyingGlass : public QLabel
{
    Q_OBJECT
public:
    MagnifyingGlass(float zoomLevel, bool circular, bool ring, Viewer *parent, QSize size = QSize(350, 175));

    float zoomLevel() const { return m_zoomLevel; }
    QSize currentSize() const { return m_currentSize; }
    bool isCircular() const { return m_circular; }
    bool hasRing() const { return m_ring; }
    // Square of the longer side for a round loupe, else the nominal size.
    QSize displayedSize() const;

    void resizeGlass(int width, int height);

signals:
    void sizeChanged(QSize newSize);
    void zoomChanged(float newZoomLevel);

public slots:
    void updateImage(int x, int y);
    void updateImage();
    void wheelEvent(QWheelEvent *event) override;
    void zoomIn();
    void zoomOut();
    void sizeUp();
    void sizeDown();
    void heightUp();
    void heightDown();
    void widthUp();
    void widthDown();
    void setCircular(bool circular);
    void setRing(bool ring);
    void reset();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void applyShape();
    Viewer *viewer() const;

    float m_zoomLevel;
    QSize m_currentSize;
    bool m_circular;
    bool m_ring;
    int m_wheelRemainder = 0;
    Qt::KeyboardModifiers m_lastWheelModifiers = Qt::NoModifier;
    QElapsedTimer m_wheelStepTimer;
};

#endif
