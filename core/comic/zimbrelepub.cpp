/*
 * Turns an EPUB whose spine items each show a single picture into a list of image entries in
 * reading order, or into an error text saying why it can't. The container file leads to the
 * package document, whose manifest and spine are read into a Package; each spine item is then
 * resolved to one image, parsing its markup if needed. Archive contents are fetched through the
 * caller's reader by position in the file name list, so that list must match what the reader
 * expects. Paths are normalised before they are compared, which lets references and archive names
 * meet in one lookup table.
 */
#include "zimbrelepub.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace ZimbrelEpub {
namespace {

struct ManifestItem {
    QString id;
    QString href;
    QString mediaType;
    QString properties;
};

// Filled by readPackage and only read afterwards. entryPositions maps a normalised path to its
// index in the caller's file name list, and spine holds manifest ids, not paths, so each one needs
// a lookup in manifest.
struct Package {
    QHash<QString, int> entryPositions;
    QString packagePath;
    QHash<QString, ManifestItem> manifest;
    QStringList spine;
    bool fixedLayout = false;
    QString coverId;
};

// Resolves a reference found in the document at `base`; empty when it has a
// scheme, no path, or leaves the archive.
QString resolveReference(const QString &href, const QString &base)
{
    const QUrl url = QUrl::fromEncoded(href.toUtf8(), QUrl::TolerantMode);
    if (!url.isValid() || !url.isRelative())
        return {};
    // Taking only the path drops any query or fragment, and decoding turns %20 into the space used
    // in archive names. A reference such as "#top" has no path left and is refused.
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return {};
    QString joined;
    if (path.startsWith(QLatin1Char('/'))) {
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        joined = path;
    } else {
        // A relative reference starts from the folder of its document: "../img/a%201.jpg" in
        // OEBPS/text/p1.xhtml becomes OEBPS/img/a 1.jpg.
        const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
        joined = slash < 0 ? path : base.left(slash + 1) + path;
    }
    const QString normalised = normalisedPath(joined);
    // Cleaning folds inner ".." parts away, so one still in front means the path climbs above the
    // archive root.
    if (normalised == QLatin1String("..") || normalised.startsWith(QLatin1String("../")))
        return {};
    return normalised;
}

// Matches whole words of a space separated list, with or without a prefix: "nav" is found in "svg
// nav" and in "x:nav", but not in "navy".
bool hasPropertyToken(const QString &properties, const QString &token)
{
    const QStringList parts = properties.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString suffix = QLatin1Char(':') + token;
    return std::any_of(parts.cbegin(), parts.cend(),
                       [&](const QString &part) { return part == token || part.endsWith(suffix); });
}

// Returns false with a text in error at the first problem, and package may then be partly filled,
// so callers must not use it after a failure.
bool readPackage(const QStringList &fileNames, const EntryReader &reader, Package &package, QString &error)
{
    // When two names normalise to the same path, the later position replaces the earlier one.
    for (int i = 0; i < fileNames.size(); ++i)
        package.entryPositions.insert(normalisedPath(fileNames[i]), i);

    const auto container = package.entryPositions.constFind(QStringLiteral("META-INF/container.xml"));
    if (container == package.entryPositions.cend()) {
        error = QStringLiteral("Missing META-INF/container.xml");
        return false;
    }
    QString firstPath;
    QString preferredPath;
    {
        QXmlStreamReader xml(reader(container.value()));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("rootfile"))
                continue;
            const QString fullPath = xml.attributes().value(QLatin1String("full-path")).toString();
            const QString mediaType = xml.attributes().value(QLatin1String("media-type")).toString();
            if (fullPath.isEmpty())
                continue;
            if (firstPath.isEmpty())
                firstPath = fullPath;
            // The first rootfile with the package media type wins; firstPath is the fallback for a
            // container that declares no such type.
            if (preferredPath.isEmpty() && mediaType == QLatin1String("application/oebps-package+xml"))
                preferredPath = fullPath;
        }
        // A parse error also ends the loop above, so it has to be checked here before the paths
        // found so far are used.
        if (xml.hasError()) {
            error = QStringLiteral("Invalid META-INF/container.xml: %1").arg(xml.errorString());
            return false;
        }
    }
    const QString chosen = preferredPath.isEmpty() ? firstPath : preferredPath;
    if (chosen.isEmpty()) {
        error = QStringLiteral("META-INF/container.xml does not name a package document");
        return false;
    }
    package.packagePath = resolveReference(chosen, QStringLiteral("package.opf"));
    // The base given to the resolver has no folder, so the container's path counts from the
    // archive root, not from META-INF.
    if (package.packagePath.isEmpty()) {
        error = QStringLiteral("Invalid package document path: %1").arg(chosen);
        return false;
    }
    const auto packageEntry = package.entryPositions.constFind(package.packagePath);
    if (packageEntry == package.entryPositions.cend()) {
        error = QStringLiteral("Package document not found: %1").arg(package.packagePath);
        return false;
    }

    QXmlStreamReader xml(reader(packageEntry.value()));
    // These flags limit item and itemref to their own parent elements; elements of the same name
    // elsewhere in the document are passed over.
    bool inManifest = false;
    bool inSpine = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("manifest"))
                inManifest = false;
            else if (xml.name() == QLatin1String("spine"))
                inSpine = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == QLatin1String("manifest")) {
            inManifest = true;
        } else if (name == QLatin1String("spine")) {
            inSpine = true;
        } else if (inManifest && name == QLatin1String("item")) {
            // Items are stored by id, so a repeated id keeps the last item read.
            ManifestItem item{attributes.value(QLatin1String("id")).toString(),
                              attributes.value(QLatin1String("href")).toString(),
                              attributes.value(QLatin1String("media-type")).toString(),
                              attributes.value(QLatin1String("properties")).toString()};
            package.manifest.insert(item.id, item);
        } else if (inSpine && name == QLatin1String("itemref")) {
            // Items marked linear="no" lie outside the main reading order and never become pages;
            // a missing attribute counts as linear.
            if (attributes.value(QLatin1String("linear")) != QLatin1String("no"))
                package.spine.append(attributes.value(QLatin1String("idref")).toString());
        } else if (name == QLatin1String("meta")) {
            // The layout property carries its value as element text, while the older name and
            // content pairs keep it in attributes. Where both forms set fixedLayout, the later one
            // in the document decides.
            const QString property = attributes.value(QLatin1String("property")).toString();
            const QString metaName = attributes.value(QLatin1String("name")).toString();
            const QString content = attributes.value(QLatin1String("content")).toString();
            if (property == QLatin1String("rendition:layout"))
                package.fixedLayout = xml.readElementText().trimmed() == QLatin1String("pre-paginated");
            else if (metaName == QLatin1String("fixed-layout"))
                package.fixedLayout = content == QLatin1String("true");
            else if (metaName == QLatin1String("cover"))
                package.coverId = content;
        }
    }
    if (xml.hasError()) {
        error = QStringLiteral("Invalid package document: %1").arg(xml.errorString());
        return false;
    }
    // A spine made up solely of non-linear items is empty at this point and is rejected too.
    if (package.manifest.isEmpty() || package.spine.isEmpty()) {
        error = QStringLiteral("Package document has no manifest or linear spine items");
        return false;
    }
    return true;
}

// Accepts either the cover-image property or the id named by the cover meta element. The result
// may be empty or name an entry the archive lacks, so the caller has to look it up.
QString findCover(const Package &package)
{
    for (auto it = package.manifest.cbegin(); it != package.manifest.cend(); ++it) {
        const ManifestItem &item = it.value();
        // Without the check for an empty coverId, an item that has no id would match a package
        // that names no cover.
        if (hasPropertyToken(item.properties, QStringLiteral("cover-image"))
            || (!package.coverId.isEmpty() && item.id == package.coverId))
            return resolveReference(item.href, package.packagePath);
    }
    return {};
}

bool isHidden(const QXmlStreamAttributes &attributes)
{
    // The mere presence of the attribute hides the element, whatever its value.
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == QLatin1String("hidden"))
            return true;
    }
    // Removing white space lets "display : none" match the compact form searched for below.
    QString style = attributes.value(QLatin1String("style")).toString();
    style.remove(QLatin1Char(' '));
    style.remove(QLatin1Char('\t'));
    style.remove(QLatin1Char('\n'));
    style.remove(QLatin1Char('\r'));
    return style.contains(QLatin1String("display:none"), Qt::CaseInsensitive)
        || style.contains(QLatin1String("visibility:hidden"), Qt::CaseInsensitive);
}

// The page's one image, or the reason it is not a picture page.
bool analysePage(const QByteArray &bytes, const QString &path, const QHash<QString, int> &entries, QString &image,
                 QString &failure)
{
    static const QSet<QString> skipped{QStringLiteral("head"), QStringLiteral("script"), QStringLiteral("style"),
                                       QStringLiteral("title"), QStringLiteral("desc"), QStringLiteral("metadata")};
    // The reader does not own its resolver, so the resolver is declared first and outlives it.
    HtmlEntityResolver resolver;
    QXmlStreamReader xml(bytes);
    xml.setEntityResolver(&resolver);
    QStringList images;
    int characters = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString();
            const QXmlStreamAttributes attributes = xml.attributes();
            // The whole subtree is skipped, so a title or hidden caption adds nothing to the text
            // count and a hidden picture is not taken for the page's image.
            if (skipped.contains(name) || isHidden(attributes)) {
                xml.skipCurrentElement();
                continue;
            }
            QString reference;
            if (name == QLatin1String("img")) {
                reference = attributes.value(QLatin1String("src")).toString();
            } else if (name == QLatin1String("image")) {
                // Comparing the local name accepts both href and xlink:href on an SVG image
                // element.
                for (const QXmlStreamAttribute &attribute : attributes) {
                    if (attribute.name() == QLatin1String("href"))
                        reference = attribute.value().toString();
                }
            } else if (name == QLatin1String("object")) {
                reference = attributes.value(QLatin1String("data")).toString();
            }
            // Only references to existing entries count, and each picture counts once, so a page
            // that repeats one image still has a single image.
            if (!reference.isEmpty()) {
                const QString resolved = resolveReference(reference, path);
                if (!resolved.isEmpty() && entries.contains(resolved) && !images.contains(resolved))
                    images.append(resolved);
            }
        } else if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
            // Counted by code point, so a character outside the basic plane counts once.
            const QList<uint> codePoints = xml.text().toUcs4();
            for (const uint c : codePoints) {
                // Spaces and invisible format characters, such as zero-width joiners, are not
                // counted as text.
                if (!QChar::isSpace(c) && QChar::category(c) != QChar::Other_Format)
                    ++characters;
            }
        }
    }
    if (xml.hasError()) {
        failure = QStringLiteral("%1 is malformed: %2").arg(path, xml.errorString());
        return false;
    }
    // Up to 32 visible characters are allowed, enough for a page number or a short caption; the
    // 33rd makes it a text page.
    if (characters > 32) {
        failure = QStringLiteral("%1 contains %2 characters of text").arg(path).arg(characters);
        return false;
    }
    if (images.size() != 1) {
        failure = QStringLiteral("%1 references %2 usable images").arg(path).arg(images.size());
        return false;
    }
    image = images.first();
    return true;
}

// Produces either pages or an error, never both. A tolerated failure adds no page, so later pages
// move up and page numbers can differ from spine positions.
PageIndex buildPageIndex(const Package &package, const EntryReader &reader, const ImageFilter &filter)
{
    PageIndex index;
    index.fixedLayout = package.fixedLayout;
    index.coverPath = findCover(package);

    // About one item in twenty may fail, but at least one: a spine of 10 allows 1 failure and one
    // of 100 allows 5, so the sixth rejects the book.
    const int tolerance = std::max<int>(1, int(package.spine.size() / 20));
    int failures = 0;
    int examined = 0;
    QString firstFailure;
    auto fail = [&](const QString &text) {
        ++failures;
        if (firstFailure.isEmpty())
            firstFailure = text;
    };

    for (const QString &id : package.spine) {
        // Stopping here spares reading the rest of a text book once the outcome is settled.
        if (failures > tolerance)
            break;
        const auto found = package.manifest.constFind(id);
        if (found == package.manifest.cend()) {
            fail(QStringLiteral("spine item %1 is not in the manifest").arg(id));
            continue;
        }
        const ManifestItem &item = found.value();
        // The navigation document is a table of contents, so it is passed over without counting as
        // a failure.
        if (hasPropertyToken(item.properties, QStringLiteral("nav")))
            continue;
        ++examined;
        const QString resolved = resolveReference(item.href, package.packagePath);
        if (resolved.isEmpty()) {
            fail(QStringLiteral("%1 is not a valid resource path").arg(item.href));
            continue;
        }
        QString image;
        // A bitmap listed directly in the spine is its own page. SVG is markup that may wrap a
        // bitmap, so it is parsed like XHTML.
        if (item.mediaType.startsWith(QLatin1String("image/")) && item.mediaType != QLatin1String("image/svg+xml")) {
            image = resolved;
        } else if (item.mediaType == QLatin1String("application/xhtml+xml")
                   || item.mediaType == QLatin1String("image/svg+xml")) {
            const auto entry = package.entryPositions.constFind(resolved);
            if (entry == package.entryPositions.cend()) {
                fail(QStringLiteral("%1 is missing from the archive").arg(resolved));
                continue;
            }
            QString failure;
            if (!analysePage(reader(entry.value()), resolved, package.entryPositions, image, failure)) {
                fail(failure);
                continue;
            }
        } else {
            fail(QStringLiteral("%1 is not a page (%2)").arg(resolved, item.mediaType));
            continue;
        }
        // Pages from analysePage are already known to exist; this lookup catches bitmaps listed
        // directly and supplies the position stored with the page.
        const auto imageEntry = package.entryPositions.constFind(image);
        if (imageEntry == package.entryPositions.cend()) {
            fail(QStringLiteral("%1 is missing from the archive").arg(image));
            continue;
        }
        // An empty filter accepts every image.
        if (filter && !filter(image)) {
            fail(QStringLiteral("%1 is not a supported image").arg(image));
            continue;
        }
        // Two spine items showing the same picture give two pages with the same position.
        index.pages.append({image, imageEntry.value()});
    }

    // Pages gathered before the limit was passed are dropped, so a rejected book doesn't come out
    // as a short comic.
    if (failures > tolerance) {
        index.pages.clear();
        index.error = QStringLiteral("EPUB is not image based: %1 of %2 checked spine items are not single image pages (%3)")
                          .arg(failures)
                          .arg(examined)
                          .arg(firstFailure);
    } else if (index.pages.isEmpty()) {
        index.error = QStringLiteral("Package spine contains no usable image pages");
    }
    return index;
}

}

// Used for archive names and references alike, since both must have the same form to match:
// "\OEBPS\.\p1.jpg" becomes "OEBPS/p1.jpg". Letter case is kept, so lookups stay case-sensitive.
QString normalisedPath(const QString &path)
{
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (result.startsWith(QLatin1Char('/')))
        result.remove(0, 1);
    return QDir::cleanPath(result);
}

PageIndex pageIndex(const QStringList &fileNames, const EntryReader &reader, const ImageFilter &filter)
{
    Package package;
    QString error;
    if (!readPackage(fileNames, reader, package, error)) {
        PageIndex index;
        index.error = error;
        return index;
    }
    return buildPageIndex(package, reader, filter);
}

// Builds the full page index even though only the count and one cover position are returned, so
// its cost is that of pageIndex.
ScanInfo scanInfo(const QStringList &fileNames, const EntryReader &reader, int coverPage, const ImageFilter &filter)
{
    ScanInfo info;
    Package package;
    if (!readPackage(fileNames, reader, package, info.error))
        return info;
    const PageIndex index = buildPageIndex(package, reader, filter);
    info.error = index.error;
    info.pageCount = int(index.pages.size());
    if (index.pages.isEmpty())
        return info;
    // The declared cover serves only when no later page was asked for, and only if it exists and
    // passes the filter; otherwise a spine page is used.
    if (coverPage <= 1 && !index.coverPath.isEmpty()) {
        const auto cover = package.entryPositions.constFind(index.coverPath);
        if (cover != package.entryPositions.cend() && (!filter || filter(index.coverPath))) {
            info.coverIndex = cover.value();
            return info;
        }
    }
    // coverPage counts from 1, and a value out of range falls back to the first page: in a book of
    // 20 pages, 3 reads index 2 and 25 reads index 0.
    const int page = coverPage < 1 || coverPage > info.pageCount ? 1 : coverPage;
    info.coverIndex = index.pages.at(page - 1).position;
    return info;
}

}

// XHTML pages often use HTML entities such as &nbsp; without declaring them, which would otherwise
// be a parse error and make the page malformed. A space stands in for each one and is not counted
// as text by analysePage.
QString HtmlEntityResolver::resolveUndeclaredEntity(const QString &)
{
    return QStringLiteral(" ");
}
