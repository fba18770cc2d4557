#include "scrapercoverlabel.h"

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
    QPixmap cover;
    if (!cover.loadFromData(bytes) || cover.width() <= 0 || cover.height() <= 0) {
        // No shape to follow: keep a usable size and say why there is no picture.
        setFixedSize(coverWidth, defaultHeight);
        setText(QStringLiteral("<font color='#AAAAAA'>%1</font>").arg(tr("cover unavailable")));
        return;
    }
    setPixmap(cover);
    const float ratio = float(cover.width()) / float(cover.height());
    setFixedSize(coverWidth, int(float(coverWidth) / ratio));
}

void ScraperCoverLabel::clearCover()
{
    clear();
}
