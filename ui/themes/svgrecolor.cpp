/*
 * Turns SVGs drawn in placeholder colours into recoloured files on disk, and those files into
 * pixmaps and icons. Text passes from readSvgFile through recolorSvgText to writeThemedSvg, whose
 * returned path feeds renderSvg, loadSvgPixmap or makeIcon. One process-wide cache links the
 * steps: a real write gives its path a new generation, which drops the pictures made from the old
 * content and changes the keys of its icons. A failed write gives an empty path, which the later
 * steps turn into a blank picture or an icon without that file.
 */
#include "svgrecolor.h"

#include "qslog.h"
#include "themejson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <cmath>

namespace {

// What this process last wrote to each picture file. A rebuild with unchanged colours
// finds the same text, skips the write and reuses the pictures and icons made from it.
struct WrittenFile {
    QByteArray content;
    // Zero stands for "not written by this process"; real writes are numbered from 1.
    quint64 generation = 0;
    QHash<QString, QPixmap> pictures; // by size; dropped with the content
};

struct SvgCache {
    QHash<QString, QString> resourceTexts; // resources never change while running
    QHash<QString, WrittenFile> written;
    QHash<QString, QIcon> icons;
    // One counter serves all paths and only grows, so a file that is forgotten and written again
    // still gets a number no earlier icon key contains.
    quint64 nextGeneration = 1;
};

SvgCache &cache()
{
    static SvgCache instance;
    return instance;
}

quint64 generationOf(const QString &path)
{
    const auto it = cache().written.constFind(path);
    return it == cache().written.constEnd() ? 0 : it->generation;
}

// The pointer leads into the hash, so it holds only until an entry is inserted into or removed
// from `written`. The picture functions keep it while drawing, which leaves that hash alone.
WrittenFile *writtenFile(const QString &path)
{
    const auto it = cache().written.find(path);
    return it == cache().written.end() ? nullptr : &*it;
}

// Path and generation together, such as "/t/close.svg@7"; after the next rewrite the same path may
// give "/t/close.svg@9", so icons made from the old content are no longer found.
QString fileKey(const QString &path)
{
    return path + QLatin1Char('@') + QString::number(generationOf(path));
}

bool isPlainName(const QString &text)
{
    return !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\'));
}

} // namespace

QString readSvgFile(const QString &path)
{
    // Only paths starting with ":" are kept in memory. Files on disk can change while the program
    // runs and are read again on each call.
    const bool resource = path.startsWith(QLatin1Char(':'));
    if (resource) {
        const auto it = cache().resourceTexts.constFind(path);
        if (it != cache().resourceTexts.constEnd())
            return *it;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_WARN().noquote() << "Failed to open SVG resource:" << path;
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    // Reached only after a successful open, so a failure is not remembered and the next call tries
    // again.
    if (resource)
        cache().resourceTexts.insert(path, text);
    return text;
}

QString recolorSvgText(const QString &svg, const QList<QColor> &colors)
{
    // The look-ahead rejects a match followed by another hex digit: "#0ff;" matches, "#0ffa" does
    // not.
    static const QRegularExpression placeholder(QStringLiteral("#(f0f|0ff|ff0)(?![0-9A-Fa-f])"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString result;
    result.reserve(svg.size());
    // End of the part of `svg` already carried over to `result`; it moves only when a placeholder
    // is replaced.
    qsizetype copied = 0;
    auto matches = placeholder.globalMatch(svg);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString token = match.captured(1).toLower();
        // The position in `colors` belongs to the token, not to its order in the text: "#f0f"
        // takes the first colour, "#0ff" the second and "#ff0" the third.
        const int index = token == QLatin1String("f0f") ? 0 : token == QLatin1String("0ff") ? 1 : 2;
        // Skipping without moving `copied` leaves the placeholder in the text that the next append
        // carries over.
        if (index >= colors.size())
            continue;
        // With red as the only colour, "x#f0f;#0ff" gives "x" and "#ff0000" and sets `copied` to
        // 5; "#0ff" is skipped, and the tail ";#0ff" follows after the loop.
        result.append(QStringView(svg).mid(copied, match.capturedStart() - copied));
        result.append(themeColorName(colors.at(index)));
        copied = match.capturedEnd();
    }
    result.append(QStringView(svg).mid(copied));
    return result;
}

QString themePictureFolder(const QString &themeId)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/themes");
    // An empty or absolute id cannot name a folder below the base, so the pictures go into the
    // base itself.
    if (themeId.isEmpty() || QDir::isAbsolutePath(themeId) || themeId.startsWith(QLatin1Char('/')))
        return base;
    const QStringList elements = themeId.split(QLatin1Char('/'));
    for (const QString &element : elements) {
        // One bad element rejects the whole id: "user/abc" gets its own folder, while
        // "user/../abc" gives the base.
        if (element.isEmpty() || element == QLatin1String(".") || element == QLatin1String("..")
            || element.contains(QLatin1Char('\\')) || element.contains(QChar(0)))
            return base;
    }
    return base + QLatin1Char('/') + themeId;
}

QString writeThemedSvg(const QString &svg, const QString &resource, const QString &themeId,
                       const SvgFileOptions &options)
{
    const QString folder = themePictureFolder(themeId);
    QDir().mkpath(folder);
    const QFileInfo resourceInfo(resource);
    const QString baseName = options.fileName.isEmpty() ? resourceInfo.completeBaseName() : options.fileName;
    // ":/images/close.svg" with the suffix "_disabled" becomes "close_disabled.svg"; the extension
    // is taken from the resource even when options.fileName replaces the base name.
    const QString name = baseName + options.suffix + QLatin1Char('.') + resourceInfo.suffix();
    const QString path = folder + QLatin1Char('/') + name;
    // A separator in either part would move the file out of the theme's folder, so such names are
    // refused before anything is opened.
    if (!isPlainName(baseName) || !isPlainName(options.suffix)) {
        QLOG_WARN().noquote() << "Failed to write SVG:" << path;
        return {};
    }
    const QByteArray content = svg.toUtf8();
    SvgCache &c = cache();
    const auto known = c.written.constFind(path);
    // Equal text alone is not enough to skip the write: the file may have been deleted or cut
    // short since, so its presence and size are checked too.
    if (known != c.written.constEnd() && known->content == content) {
        const QFileInfo onDisk(path);
        if (onDisk.exists() && onDisk.size() == content.size())
            return path;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)
        || file.write(content) != content.size()) {
        QLOG_WARN().noquote() << "Failed to write SVG:" << path;
        // Opening may already have truncated the file, so the remembered content no longer
        // describes it. Forgetting the entry makes the next call write again even if the text is
        // the same.
        c.written.remove(path);
        return {};
    }
    file.close();
    // Replacing the whole entry clears the pictures made from the previous content and takes the
    // next generation, so cached icons stop matching as well.
    c.written.insert(path, {content, c.nextGeneration++, {}});
    return path;
}

QString recolorSvg(const QString &resource, const QColor &first, const QString &themeId,
                   const SvgFileOptions &options)
{
    return writeThemedSvg(recolorSvgText(readSvgFile(resource), {first}), resource, themeId, options);
}

QString recolorSvg(const QString &resource, const QColor &first, const QColor &second,
                   const QString &themeId, const SvgFileOptions &options)
{
    return writeThemedSvg(recolorSvgText(readSvgFile(resource), {first, second}), resource, themeId, options);
}

QString recolorSvg(const QString &resource, const QColor &first, const QColor &second,
                   const QColor &third, const QString &themeId, const SvgFileOptions &options)
{
    return writeThemedSvg(recolorSvgText(readSvgFile(resource), {first, second, third}), resource,
                          themeId, options);
}

QPixmap renderSvg(const QString &filePath, int width, int height, qreal ratio)
{
    // Logical size and ratio are both in the key: 32x32 at 1 and 16x16 at 2 have the same device
    // pixels but must report different ratios.
    const QString key = QStringLiteral("%1x%2@%3").arg(width).arg(height).arg(ratio);
    // Null for a file this process did not write; such a file is drawn afresh on each call because
    // a change to it would go unnoticed.
    WrittenFile *known = writtenFile(filePath);
    if (known != nullptr) {
        const auto it = known->pictures.constFind(key);
        if (it != known->pictures.constEnd())
            return *it;
    }
    // 16 logical pixels at 1.5 give 24 device pixels; fractional results are rounded to the
    // nearest whole pixel.
    const int deviceWidth = static_cast<int>(std::lround(width * ratio));
    const int deviceHeight = static_cast<int>(std::lround(height * ratio));
    QPixmap pixmap(deviceWidth, deviceHeight);
    // A new pixmap has undefined content, so this also supplies the result for an empty path.
    pixmap.fill(Qt::transparent);
    if (!filePath.isEmpty()) {
        QSvgRenderer renderer(filePath);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, deviceWidth, deviceHeight));
        painter.end();
    }
    // Set only after painting: a painter on a pixmap with a ratio works in logical coordinates,
    // and the device-sized rectangle above would then overshoot the pixmap.
    pixmap.setDevicePixelRatio(ratio);
    if (known != nullptr)
        known->pictures.insert(key, pixmap);
    return pixmap;
}

QPixmap loadSvgPixmap(const QString &filePath)
{
    if (filePath.isEmpty())
        return {};
    // Shares the table with renderSvg, whose keys have the form "16x16@2", so this word cannot
    // clash with them.
    const QString key = QStringLiteral("natural");
    WrittenFile *known = writtenFile(filePath);
    if (known != nullptr) {
        const auto it = known->pictures.constFind(key);
        if (it != known->pictures.constEnd())
            return *it;
    }
    // Not QPixmap(filePath): the pixmap cache keys files by path and whole seconds, so a
    // picture rewritten within the same second (a live preview) would come back stale.
    const QPixmap pixmap = QPixmap::fromImage(QImage(filePath));
    if (known != nullptr)
        known->pictures.insert(key, pixmap);
    return pixmap;
}

namespace {

using IconFile = SvgIconFile;

// Builds the key from each file's path, generation, mode and state in list order, and reuses an
// icon only when all of them agree.
QIcon makeIcon(const QList<IconFile> &files)
{
    QString key;
    bool cacheable = true;
    for (const IconFile &file : files) {
        key += fileKey(file.path) + QLatin1Char('|') + QString::number(file.mode)
            + QString::number(file.state) + QLatin1Char(';');
        // A single file with generation 0, including an empty path, rules out caching, since the
        // key could not show that its content had changed.
        cacheable = cacheable && generationOf(file.path) != 0;
    }
    if (cacheable) {
        const auto it = cache().icons.constFind(key);
        if (it != cache().icons.constEnd())
            return *it;
    }
    QIcon icon;
    for (const IconFile &file : files) {
        // Files whose write failed are left out, so the icon still works with the others.
        if (!file.path.isEmpty())
            icon.addFile(file.path, QSize(), file.mode, file.state);
    }
    if (cacheable) {
        // Keys of rewritten files are never asked for again; keep the table small.
        if (cache().icons.size() > 4096)
            cache().icons.clear();
        cache().icons.insert(key, icon);
    }
    return icon;
}

} // namespace

QIcon svgIcon(const QList<SvgIconFile> &files)
{
    return makeIcon(files);
}

QIcon svgIcon(const QString &filePath)
{
    return makeIcon({{filePath, QIcon::Normal, QIcon::Off}});
}

QIcon recoloredIcon(const QString &resource, const QColor &color, const QString &themeId)
{
    return svgIcon(recolorSvg(resource, color, themeId));
}

QPixmap recoloredPixmap(const QString &resource, const QColor &color, const QString &themeId)
{
    return loadSvgPixmap(recolorSvg(resource, color, themeId));
}

QIcon selectableIcon(const QString &resource, const QColor &color, const QString &themeId)
{
    const QString path = recolorSvg(resource, color, themeId);
    // The same file is given for Selected so that Qt shows it as it is instead of deriving a
    // tinted picture from the Normal one.
    return makeIcon({{path, QIcon::Normal, QIcon::Off}, {path, QIcon::Selected, QIcon::Off}});
}

QIcon shadowedSelectableIcon(const QString &resource, const QColor &color, const QColor &shadow,
                             const QString &themeId)
{
    const QString path = recolorSvg(resource, color, shadow, themeId);
    return makeIcon({{path, QIcon::Normal, QIcon::Off}, {path, QIcon::Selected, QIcon::Off}});
}

QIcon normalDisabledIcon(const QString &resource, const QColor &color, const QColor &disabled,
                         const QString &themeId)
{
    const QString normal = recolorSvg(resource, color, themeId);
    // The suffix gives the grey copy its own file. Without it both calls would write the same
    // path, and the second colour would replace the first in both modes.
    const QString grey = recolorSvg(resource, disabled, themeId, {QStringLiteral("_disabled"), {}});
    return makeIcon({{normal, QIcon::Normal, QIcon::Off}, {grey, QIcon::Disabled, QIcon::Off}});
}

QIcon normalSelectedIcon(const QString &resource, const QColor &color, const QColor &selected,
                         const QColor &shadow, const QColor &selectedShadow, const QString &themeId)
{
    const QString normal = recolorSvg(resource, color, shadow, themeId);
    // Both copies fill two placeholders, main colour and shadow, and the suffix again keeps the
    // second write off the first file.
    const QString chosen = recolorSvg(resource, selected, selectedShadow, themeId, {QStringLiteral("_selected"), {}});
    return makeIcon({{normal, QIcon::Normal, QIcon::Off}, {chosen, QIcon::Selected, QIcon::Off}});
}
