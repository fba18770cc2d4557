#ifndef SCRAPERCOVERLABEL_H
#define SCRAPERCOVERLABEL_H

#include <QByteArray>
#include <QLabel>

// The cover beside a results table: 180 pixels wide, as high as the picture's shape asks.
// Bytes that are not a picture leave a note and the label's default size.
class ScraperCoverLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ScraperCoverLabel(QWidget *parent = nullptr);

    void showLoading();
    void setCover(const QByteArray &bytes);
    void clearCover();

    static constexpr int coverWidth = 180;
    static constexpr int defaultHeight = 280;
    // Far above the service's covers (a few hundred pixels a side), far below a picture bomb.
    static constexpr int maximumSide = 8192;
    static constexpr qint64 maximumPixels = 32 * 1024 * 1024;
};

#endif
