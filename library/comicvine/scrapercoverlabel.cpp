#include "scrapercoverlabel.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

ScraperCoverLabel::ScraperCoverLabel(QWidget *parent)
    : QLabel(parent)
{
    setScaledContents(true);
    setAlignment(Qt::AlignCenter);
    setMinimumSize(168, 280);
}

void ScraperCoverLabel::showLoading()
{
    setText(QStringLiteral("<font color='#AAAAAA'>%1</font>").arg(tr("loading cover")));
}

void ScraperCoverLabel::setCover(const QByteArray &bytes)
{
    // The size is read from the header first: a picture that declares more than any cover has
    // is refused before anything is decoded, and the rest is decoded only at the shown size.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    QImage cover;
    if (declared.width() > 0 && declared.height() > 0 && declared.width() <= maximumSide
        && declared.height() <= maximumSide && qint64(declared.width()) * declared.height() <= maximumPixels) {
        reader.setScaledSize(declared.scaled(coverWidth, maximumSide, Qt::KeepAspectRatio));
        cover = reader.read();
    }
    if (cover.isNull()) {
        // No shape to follow: keep a usable size and say why there is no picture.
        setFixedSize(coverWidth, defaultHeight);
        setText(QStringLiteral("<font color='#AAAAAA'>%1</font>").arg(tr("cover unavailable")));
        return;
    }
    setPixmap(QPixmap::fromImage(cover));
    const float ratio = float(declared.width()) / float(declared.height());
    setFixedSize(coverWidth, int(float(coverWidth) / ratio));
}

void ScraperCoverLabel::clearCover()
{
    clear();
}
