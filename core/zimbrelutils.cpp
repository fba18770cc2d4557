/*
 * Gathers helpers for covers, image limits, dropped files, model walks and shared folders that
 * keep no state of their own. saveCover passes its image through smoothlyScalable before scaling
 * it, and systemInformation prints the plugin folder that is built on sharedDataFolderPath. The
 * image limit itself is held by Qt, so exceedsImageAllocationLimit asks Qt for the one in force.
 */
#include "zimbrelutils.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

QImage smoothlyScalable(const QImage &image)
{
    if (image.isNull() || image.depth() >= 32)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

bool saveCover(const QString &path, const QImage &source)
{
    // The height check also guards the division by the height below.
    if (source.isNull() || source.height() <= 0)
        return false;
    // A plain page (a 1-bit palette file) would otherwise be saved as noise.
    const QImage image = smoothlyScalable(source);
    QImage scaled;
    // 2000 x 1000 becomes 640 x 320; 400 x 1000 has a ratio of 0.4 and becomes 384 x 960; 1000 x
    // 1500 becomes 480 x 720.
    if (image.width() > image.height())
        scaled = image.scaledToWidth(640, Qt::SmoothTransformation);
    else if (static_cast<double>(image.width()) / image.height() < 0.5)
        scaled = image.scaledToHeight(960, Qt::SmoothTransformation);
    else
        scaled = image.scaledToWidth(480, Qt::SmoothTransformation);
    // Written aside and renamed, so a reader never sees half a cover.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, QFileInfo(path).suffix().toLower().toLatin1());
    writer.setQuality(75);
    if (!writer.write(scaled)) {
        // Gives up the temporary file, so an older cover at path stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void applyImageAllocationLimit()
{
    QImageReader::setAllocationLimit(imageAllocationLimitMb);
}

bool exceedsImageAllocationLimit(const QSize &size)
{
    const int limitMb = QImageReader::allocationLimit();
    // Qt reads a limit of 0 as no limit, and an empty size takes no memory.
    if (limitMb <= 0 || size.width() <= 0 || size.height() <= 0)
        return false;
    // Counted in 64 bits, since 30000 x 30000 x 4 is 3600000000, beyond an int. With the limit at
    // 1024, 16384 x 16384 needs exactly 1073741824 bytes and is still accepted.
    return qint64(size.width()) * size.height() * 4 > qint64(limitMb) * 1024 * 1024;
}

QString droppedImagePath(const QList<QUrl> &urls)
{
    if (urls.size() != 1)
        return QString();
    const QUrl &url = urls.first();
    if (!url.isLocalFile())
        return QString();
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return QString();
    QImageReader reader(path);
    // The content decides, not the suffix, so an image with a wrong or absent suffix is still
    // accepted.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return QString();
    return path;
}

void iterateModelTree(const QModelIndex &index, const QAbstractItemModel *model,
                      const std::function<bool(const QModelIndex &)> &visitor)
{
    if (!model)
        return;
    if (index.isValid()) {
        if (!visitor(index))
            return;
        if (index.flags().testFlag(Qt::ItemNeverHasChildren))
            return;
    }
    if (!model->hasChildren(index))
        return;
    // Counted once before the loop, so the visitor must not add or remove rows here. Children are
    // looked up under column 0 only.
    const int rows = model->rowCount(index);
    for (int row = 0; row < rows; ++row)
        iterateModelTree(model->index(row, 0, index), model, visitor);
}

QString labelColorName(int color)
{
    static const char *const names[] = { "red",  "orange", "yellow", "green", "cyan",  "blue",
                                         "violet", "purple", "pink", "white", "light", "dark" };
    // The colours start at 1 and the array at 0, so 3 gives names[2], "yellow".
    if (color < 1 || color > 12)
        return QString();
    return QLatin1String(names[color - 1]);
}

QString sharedDataFolderPath()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString organisation = QCoreApplication::organizationName().trimmed();
    // Without an organisation name the location itself is the shared folder.
    if (organisation.isEmpty())
        return location;
    return QDir(location).filePath(organisation);
}

QString userImagePluginFolderPath()
{
    return QDir(QDir(sharedDataFolderPath()).filePath(QStringLiteral("plugins"))).filePath(QStringLiteral("imageformats"));
}

QString systemInformation()
{
    QStringList formats;
    const QList<QByteArray> supported = QImageReader::supportedImageFormats();
    for (const QByteArray &format : supported)
        formats.append(QString::fromLatin1(format));

    QString text;
    auto line = [&text](const QString &value) { text += value + QLatin1Char('\n'); };
    line(QStringLiteral("SYSTEM INFORMATION"));
    line(QStringLiteral("Qt version: %1").arg(QString::fromLatin1(qVersion())));
    line(QStringLiteral("Build ABI: %1").arg(QSysInfo::buildAbi()));
    line(QStringLiteral("build CPU architecture: %1").arg(QSysInfo::buildCpuArchitecture()));
    line(QStringLiteral("CPU architecture: %1").arg(QSysInfo::currentCpuArchitecture()));
    line(QStringLiteral("Kernel type: %1").arg(QSysInfo::kernelType()));
    line(QStringLiteral("Kernel version: %1").arg(QSysInfo::kernelVersion()));
    line(QStringLiteral("Product info: %1").arg(QSysInfo::prettyProductName()));
    line(QString());
    line(QStringLiteral("APP INFORMATION"));
    line(QStringLiteral("Image formats supported: %1").arg(formats.join(QStringLiteral(", "))));
    line(QStringLiteral("User image plugin folder: %1").arg(userImagePluginFolderPath()));
    line(QStringLiteral("Compression backend: 7zip"));
    line(QStringLiteral("PDF support: PDFium"));
    return text;
}
