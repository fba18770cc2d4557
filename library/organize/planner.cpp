/*
 * Builds a plan in two passes over the comics and touches no file itself. The first pass settles
 * the rows that need no free name (missing, removed, unchanged) and reserves the paths that
 * removed and unchanged comics keep. The second gives each remaining comic a name that is free
 * both on disk and in the plan. Folder listings and name limits are kept for the planner's life,
 * while resolved spellings last for one plan. Edits made in the preview become overrides, which
 * the next plan takes in place of the pattern.
 */
#include "planner.h"

#include "fileoperations.h"
#include "organizetypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace OrganizeFiles {

namespace {

// "/a.cbz" gives "/", "/lib/a.cbz" gives "/lib" and a bare "a.cbz" gives an empty string.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? (slash == 0 ? QStringLiteral("/") : QString()) : path.left(slash);
}

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString chopEnd(QString text)
{
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Limits count bytes as the file system stores them, not characters: in UTF-8 "é" takes two.
qsizetype bytesOf(const QString &text)
{
    return QFile::encodeName(text).size();
}

struct PendingRow {
    // Indexes both m_entries and the plan's rows, which works because the first pass appends one
    // row per entry.
    int index;
    QString wanted; // absolute
    QStringList fallbacks;
};

} // namespace

Planner::Planner(const QList<ComicEntry> &entries, const QString &base, Mode mode)
    : m_entries(entries)
    , m_base(QDir::cleanPath(base))
    , m_mode(mode)
{
    m_sourcePaths.reserve(entries.size());
    for (const ComicEntry &entry : entries)
        m_sourcePaths.insert(entry.path);
}

// Listings and limits are keyed by folder and stay valid; the spellings in m_caseCache depend on
// the base and are dropped when plan() starts.
void Planner::setBase(const QString &base)
{
    m_base = QDir::cleanPath(base);
}

int Planner::nameLimit(const QString &folder)
{
    auto it = m_nameLimits.constFind(folder);
    if (it != m_nameLimits.constEnd())
        return it.value();
    return m_nameLimits.insert(folder, fileNameLimit(folder)).value();
}

// Walks down from the base, so each segment is measured against the folder above it as already
// cut. Only the last segment is a file name whose suffix is kept; empty, "." and ".." segments
// pass unchanged.
QString Planner::fitToFileSystem(const QString &relative)
{
    QStringList parts = relative.split(QLatin1Char('/'));
    QString folder = m_base;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (!parts.at(i).isEmpty() && parts.at(i) != QLatin1String("..") && parts.at(i) != QLatin1String("."))
            parts[i] = fitName(parts.at(i), nameLimit(folder), last);
        folder += QLatin1Char('/') + parts.at(i);
    }
    return parts.join(QLatin1Char('/'));
}

bool Planner::holdsAnotherFile(const QString &onDisk)
{
    if (m_sourcePaths.contains(onDisk))
        return false;
    // Identities are read once, and only when an exact path did not match, since this looks up
    // every comic's file.
    if (!m_sourceFilesRead) {
        m_sourceFilesRead = true;
        for (const ComicEntry &entry : std::as_const(m_entries))
            if (!entry.missing)
                if (const quint64 identity = fileIdentity(entry.path))
                    m_sourceFiles.insert(identity);
    }
    const quint64 identity = fileIdentity(onDisk);
    // A file without an identity counts as another file, so its name is avoided rather than
    // reused.
    return identity == 0 || !m_sourceFiles.contains(identity);
}

// The reference points into m_listings, so it must not be held across a call that may list another
// folder. A folder that does not exist yet is cached as empty.
const QMultiHash<QString, QString> &Planner::directoryListing(const QString &folder)
{
    const QString key = QDir::cleanPath(folder).toLower();
    auto it = m_listings.find(key);
    if (it != m_listings.end())
        return it.value();
    QMultiHash<QString, QString> names;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    names.reserve(entries.size());
    for (const QString &name : entries)
        names.insert(name.toLower(), name);
    return m_listings.insert(key, names).value();
}

// Recurses up to the base, then spells each level from its parent's listing: with base "/lib" and
// "Manga" on disk, "/lib/manga/new" becomes "/lib/Manga/new". The first spelling of a new folder
// is cached under its lower-case path, so "New" and "new" in one plan become one folder. The base
// and paths outside it are only cleaned.
QString Planner::resolveCase(const QString &path)
{
    const QString p = QDir::cleanPath(path);
    const QString lower = p.toLower();
    const auto cached = m_caseCache.constFind(lower);
    if (cached != m_caseCache.constEnd())
        return cached.value();
    const QString baseLower = m_base.toLower();
    QString result = p;
    if (lower != baseLower && lower.startsWith(baseLower + QLatin1Char('/'))) {
        const QString parent = resolveCase(folderOf(p));
        const QString name = fileNameOf(p);
        const QString spelled = directoryListing(parent).value(name.toLower());
        result = parent + QLatin1Char('/') + (spelled.isEmpty() ? name : spelled);
    }
    m_caseCache.insert(lower, result);
    return result;
}

QList<PlannedMove> Planner::plan(const QString &pattern, const Overrides &overrides)
{
    // The base may have changed, and new folders spelled by the previous pattern must not shape
    // this plan.
    m_caseCache.clear();
    QSet<QString> taken;
    const QDir base(m_base);
    QList<PlannedMove> rows;
    rows.reserve(m_entries.size());
    QList<PendingRow> pending;

    for (int i = 0; i < m_entries.size(); ++i) {
        const ComicEntry &entry = m_entries.at(i);
        PlannedMove row;
        row.comicId = entry.comicId;
        row.source = entry.path;

        QString relFolder = base.relativeFilePath(folderOf(entry.path));
        // Outside the base only through a ".." component: "..Old" is a folder like any other.
        if (relFolder == QLatin1String(".") || relFolder == QLatin1String("..") || relFolder.startsWith(QLatin1String("../")))
            relFolder.clear();
        const Override override = overrides.value(entry.path);
        row.edited = !override.target.isEmpty();

        // Checked before the overrides, so a missing comic keeps this status even when edited or
        // removed. It reserves no name.
        if (entry.missing) {
            row.status = PlannedMove::FileNotFound;
            row.target = base.relativeFilePath(entry.path);
            rows.append(row);
            continue;
        }

        QStringList fallbacks;
        // A target set by hand wins over pattern and mode. Its fallbacks stay empty, so it is not
        // reported as missing metadata.
        QString wanted = override.target;
        if (wanted.isEmpty()) {
            wanted = expandPattern(pattern, entry, &fallbacks);
            // Only the last segment of the expanded pattern counts here: "Series/01.cbz" for a
            // comic in "Old" becomes "Old/01.cbz".
            if (m_mode == RenameInPlace) {
                const QString name = fileNameOf(wanted);
                wanted = relFolder.isEmpty() ? name : relFolder + QLatin1Char('/') + name;
            }
        }
        // Names longer than the file system takes are cut now, not refused by the run.
        wanted = fitToFileSystem(wanted);
        if (override.removed) {
            row.status = PlannedMove::Removed;
            row.target = wanted;
            // The file stays where it is, so its source path is reserved, not the target shown.
            // holdsAnotherFile() would otherwise report it as free, being a planned comic's own
            // file.
            taken.insert(entry.path.toLower());
            rows.append(row);
            continue;
        }

        const QString absolute = QDir::cleanPath(m_base + QLatin1Char('/') + wanted);
        // Only the folder takes the on-disk spelling. The file name keeps the wanted one, so
        // changing "a.cbz" to "A.cbz" is still a move.
        const QString resolved = resolveCase(folderOf(absolute)) + QLatin1Char('/') + fileNameOf(absolute);
        if (resolved == entry.path) {
            row.status = PlannedMove::Unchanged;
            row.target = base.relativeFilePath(resolved);
            // Reserved before any pending row looks for a name, so the outcome does not depend on
            // where this comic stands in the list.
            taken.insert(resolved.toLower());
            rows.append(row);
            continue;
        }
        rows.append(row);
        pending.append({ i, resolved, fallbacks });
    }

    // Earlier comics get the plain name first; later ones with the same target are numbered.
    for (const PendingRow &item : std::as_const(pending)) {
        PlannedMove &row = rows[item.index];
        const QString folder = folderOf(item.wanted);
        const QString fileName = fileNameOf(item.wanted);
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot < 0 ? fileName : fileName.left(dot);
        const QString ext = dot < 0 ? QString() : fileName.mid(dot);
        // Holding this reference through the loop works because nothing called there lists another
        // folder.
        const QMultiHash<QString, QString> &listing = directoryListing(folder);

        QString candidate = item.wanted;
        // Each try starts again from the stem: "A.cbz", "A (1).cbz", "A (2).cbz", until one is
        // free.
        for (int n = 1;; ++n) {
            const QString lower = candidate.toLower();
            bool occupied = taken.contains(lower);
            // Every file of that name in any letter case; only the planned comics' own files, which
            // move away or are this comic's, leave it free.
            for (auto it = listing.constFind(fileNameOf(lower)); !occupied && it != listing.cend() && it.key() == fileNameOf(lower); ++it)
                occupied = holdsAnotherFile(folder + QLatin1Char('/') + it.value());
            if (!occupied)
                break;
            const QString number = QStringLiteral(" (%1)").arg(n);
            // The number and suffix are kept whole and the stem gives way: with a limit of 255, "
            // (1).cbz" takes 8 bytes and leaves 247.
            const int room = int(nameLimit(folder) - bytesOf(number + ext));
            candidate = QDir::cleanPath(folder + QLatin1Char('/') + chopEnd(cutToBytes(stem, room)) + number + ext);
        }
        taken.insert(candidate.toLower());
        row.target = base.relativeFilePath(candidate);
        // A row carries one status and message, so a number added hides any missing metadata.
        if (candidate != item.wanted) {
            row.status = PlannedMove::Renamed;
            row.message = QCoreApplication::translate("OrganizeFiles", "Renamed, %1 is already in use").arg(fileName);
        } else if (!item.fallbacks.isEmpty()) {
            row.status = PlannedMove::MissingMetadata;
            row.message = QCoreApplication::translate("OrganizeFiles", "Missing metadata: %1")
                              .arg(item.fallbacks.join(QStringLiteral(", ")));
        } else {
            row.status = PlannedMove::Move;
        }
    }
    return rows;
}

// With limit 10, "Longname.cbz" leaves 6 bytes for the stem and becomes "Longna.cbz". When the
// suffix alone fills the limit, the dot comes first, or the stem is cut to nothing, the name is
// cut as a whole.
QString fitName(const QString &name, int limit, bool keepSuffix)
{
    if (bytesOf(name) <= limit)
        return name;
    const qsizetype dot = keepSuffix ? name.lastIndexOf(QLatin1Char('.')) : -1;
    if (dot > 0 && bytesOf(name.mid(dot)) < limit) {
        const QString stem = chopEnd(cutToBytes(name.left(dot), int(limit - bytesOf(name.mid(dot)))));
        if (!stem.isEmpty())
            return stem + name.mid(dot);
    }
    return chopEnd(cutToBytes(name, limit));
}

QString editedRowTarget(const QStringList &folders, const QString &name)
{
    const QString own = sanitizeSegment(name);
    if (own.isEmpty())
        return {};
    QStringList parts;
    for (const QString &folder : folders)
        if (!folder.isEmpty())
            parts.append(folder);
    parts.append(own);
    return parts.join(QLatin1Char('/'));
}

// Sets only the target, so an existing override keeps its removed flag, and an edit that changes
// nothing leaves the override as it was.
void applyComicRowEdit(Overrides *overrides, const QString &source, const QString &target, const QString &plannedTarget)
{
    if (!target.isEmpty() && target != plannedTarget)
        (*overrides)[source].target = target;
}

// Each comic below gets its full target as an override, so later pattern changes no longer move
// it.
void applyFolderRowEdit(Overrides *overrides, const QList<PlannedMove> &plan, const QString &oldPath, const QString &newPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath)
        return;
    // The slash keeps a rename of "A" from catching "AB/x.cbz".
    const QString prefix = oldPath + QLatin1Char('/');
    for (const PlannedMove &move : plan) {
        if (move.status == PlannedMove::FileNotFound || !move.target.startsWith(prefix))
            continue;
        (*overrides)[move.source].target = newPath + QLatin1Char('/') + move.target.mid(prefix.size());
    }
}

// The base must be the one the plan was made with, since row targets are relative to it.
QList<FileMove> fileMovesFor(const QList<PlannedMove> &plan, const QString &base)
{
    QList<FileMove> moves;
    for (const PlannedMove &row : plan) {
        if (row.status == PlannedMove::Move || row.status == PlannedMove::Renamed || row.status == PlannedMove::MissingMetadata)
            moves.append({ row.comicId, row.source, QDir::cleanPath(base + QLatin1Char('/') + row.target) });
    }
    return moves;
}

}
