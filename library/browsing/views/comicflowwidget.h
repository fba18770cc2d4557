#ifndef COMICFLOWWIDGET_H
#define COMICFLOWWIDGET_H

#include "preset.h"
#include "themable.h"
#include "zimbrelglobal.h"

#include <QWidget>

class QSettings;
class ZimbrelComicFlow3D;

// The comics table's 3D cover flow as an ordinary widget: the options dialog's flow
// settings, read marks, covers loaded by path on the flow's loader thread, and a dropped
// image reported as the centre comic's new cover. Owns the flow. GUI thread only.
class ComicFlowWidget : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit ComicFlowWidget(QWidget *parent = nullptr);
    ~ComicFlowWidget() override;

    ZimbrelComicFlow3D *flow() const { return m_flow; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void centerIndexChanged(int index);
    void selected(unsigned int index);
    void customCoverDropped(QString imagePath, int index);

public slots:
    void setBackgroundColor(const QColor &color);
    void setTextColor(const QColor &color);
    void setShowMarks(bool show);
    void setMarks(const QList<Zimbrel::ZimbrelComicReadStatus> &marks);
    void setMarkImage(QImage &image);
    void markSlide(int index, Zimbrel::ZimbrelComicReadStatus status);
    void unmarkSlide(int index);
    void setSlideSize(QSize size);
    void clear();
    void setImagePaths(const QStringList &paths);
    void setCenterIndex(int index);
    void showSlide(int index);
    void setCenterIndexWithoutAnimation(int index);
    int centerIndex() const;
    void updateMarks();
    void setFlowType(Zimbrel::FlowType type);
    void render();
    void updateConfig(QSettings *settings);
    void add(const QString &path, int index);
    void remove(int cover);
    void resortCovers(const QList<int> &newOrder);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    ZimbrelComicFlow3D *m_flow;
};

#endif
