/*
 * Decodes the payload of a drag into comic ids or an image path, and builds the filter and dialog
 * for picking a cover file. The functions keep no state, and the readers answer a null or
 * unsuitable payload with an empty result. The path check and the dialog filter both draw on
 * QImageReader's format list, so they agree on what counts as an image.
 */
#include "comicdragdata.h"

#include <QDataStream>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

QList<qulonglong> comicIdsFromMimeData(const QMimeData *mimeData)
{
    if (!mimeData)
        return {};
    // An absent format yields an empty array, on which reading the count below fails.
    const QByteArray data = mimeData->data(QStringLiteral("application/zimbrellibrary-comics-ids"));
    QDataStream in(data);
    in.setByteOrder(QDataStream::BigEndian);

    // The bytes come from another process: the count is read by hand and bounded by
    // what follows, so a hostile count allocates nothing.
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return {};
    // The count was read successfully, so at least 4 bytes exist and this cannot be negative.
    const qint64 remaining = data.size() - int(sizeof(quint32));
    // With 20 bytes, 16 remain: a count of 2 fits, 3 would need 24 and is refused. The 64-bit
    // product cannot overflow for a 32-bit count. Surplus bytes are ignored.
    if (qint64(count) * qint64(sizeof(quint64)) > remaining)
        return {};

    QList<qulonglong> ids;
    ids.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        quint64 id = 0;
        in >> id;
        if (in.status() != QDataStream::Ok)
            return {};
        ids.append(id);
    }
    return ids;
}

QString imagePathFromMimeData(const QMimeData *mimeData)
{
    if (!mimeData || !mimeData->hasUrls())
        return {};
    const QList<QUrl> urls = mimeData->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return {};
    const QString path = urls.first().toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    // The suffix was lowered above, so "Cover.JPG" matches "jpg"; a name without a suffix matches
    // nothing.
    for (const QByteArray &format : formats) {
        if (QString::fromLatin1(format).toLower() == suffix)
            return path;
    }
    return {};
}

QString customCoverImageFilter()
{
    QString patterns;
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QByteArray &format : formats)
        patterns += QStringLiteral("*.%1 ").arg(QString::fromLatin1(format));
    return QFileDialog::tr("Images (%1)").arg(patterns);
}

QString selectCustomCoverImage(QWidget *parent, const OpenFileAsker &asker)
{
    const QString caption = QFileDialog::tr("Select custom cover");
    const QString filter = customCoverImageFilter();
    if (asker)
        return asker(parent, caption, QDir::homePath(), filter);
    return QFileDialog::getOpenFileName(parent, caption, QDir::homePath(), filter);
}
