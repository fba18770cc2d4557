#ifndef SVGRECOLOR_H
#define SVGRECOLOR_H

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Themable SVG resources are drawn in the placeholder colours "#f0f", "#0ff" and
// "#ff0"; a theme build writes recoloured copies into the theme's picture folder
// (application-local data + "/themes/" + theme id) and makes pictures and icons from
// them. Files whose content did not change since the last write are not written again,
// and their pictures and icons are reused. GUI thread only.

struct SvgFileOptions {
    QString suffix;   // appended to the base name
    QString fileName; // base name instead of the resource's
};

// The whole text of an SVG file or resource, or "" (with a warning).
QString readSvgFile(const QString &path);

// Replaces every placeholder in one pass, whole colour tokens only: "#f0f" inside
// "#f0f0f0" stays, and a colour written in is never replaced again.
QString recolorSvgText(const QString &svg, const QList<QColor> &colors);

// Reads, recolours and writes; the written file's path, or "" on failure.
QString recolorSvg(const QString &resource, const QColor &first, const QString &themeId,
                   const SvgFileOptions &options = {});
QString recolorSvg(const QString &resource, const QColor &first, const QColor &second,
                   const QString &themeId, const SvgFileOptions &options = {});
QString recolorSvg(const QString &resource, const QColor &first, const QColor &second,
                   const QColor &third, const QString &themeId, const SvgFileOptions &options = {});

QString writeThemedSvg(const QString &svg, const QString &resource, const QString &themeId,
                       const SvgFileOptions &options = {});

// The folder of a theme's pictures; ids that are absolute or have empty, "." or ".."
// elements give the themes folder itself.
QString themePictureFolder(const QString &themeId);

// width x height logical pixels drawn at ratio; transparent where nothing draws.
QPixmap renderSvg(const QString &filePath, int width, int height, qreal ratio);
// The picture of a file at the SVG's natural size; null for an empty path.
QPixmap loadSvgPixmap(const QString &filePath);
// An icon of a written file; empty for an empty path.
QIcon svgIcon(const QString &filePath);
// An icon of several written files, each for one mode and state (any size).
struct SvgIconFile {
    QString path;
    QIcon::Mode mode = QIcon::Normal;
    QIcon::State state = QIcon::Off;
};
QIcon svgIcon(const QList<SvgIconFile> &files);

// The builder's shorthands; the theme id names the picture folder.
QIcon recoloredIcon(const QString &resource, const QColor &color, const QString &themeId);
QPixmap recoloredPixmap(const QString &resource, const QColor &color, const QString &themeId);
QIcon selectableIcon(const QString &resource, const QColor &color, const QString &themeId);
QIcon shadowedSelectableIcon(const QString &resource, const QColor &color, const QColor &shadow,
                             const QString &themeId);
QIcon normalDisabledIcon(const QString &resource, const QColor &color, const QColor &disabled,
                         const QString &themeId);
QIcon normalSelectedIcon(const QString &resource, const QColor &color, const QColor &selected,
                         const QColor &shadow, const QColor &selectedShadow, const QString &themeId);

#endif
