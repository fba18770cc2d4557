/*
 * Answers a request path with a file from below the docroot, or with a 403 or 404 page. A request
 * first looks in the cache; on a miss the path text is checked, mapped to a file name and opened,
 * and the real location of the opened file is compared with the docroot before its bytes are sent
 * in pieces. Small files are collected while they are sent and then cached under the request path.
 * The mutex is held just for the cache lookup and the insert, so file reading and sending in one
 * thread do not hold up the others.
 */
#include "staticfilecontroller.h"

#include "httplog.h"
#include "httprequest.h"
#include "httpresponse.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace quentra {

namespace {

constexpr qint64 pieceSize = 65536;

// True when path could name something outside the docroot: a ".." step in
// either separator, a backslash at all (some clients send Windows paths), or
// a NUL, which would cut the name short.
bool forbiddenPath(const QByteArray &path)
{
    // The first test also refuses names that merely begin with two dots, such as "/..notes".
    if (path.contains("/..") || path.contains('\\') || path.contains('\0'))
        return true;
    // A ".." after a slash was caught above; the split finds one that opens a path without a
    // leading slash.
    const QList<QByteArray> steps = path.split('/');
    for (const QByteArray &step : steps) {
        if (step == "..")
            return true;
    }
    return false;
}

} // namespace

StaticFileController::StaticFileController(const QSettings *settings, QObject *parent)
    : HttpRequestHandler(parent)
{
    const QString path = settings ? settings->value("path", ".").toString() : QStringLiteral(".");
    if (path.startsWith(":/") || path.startsWith("qrc://")) {
        m_docroot = path.startsWith("qrc://") ? QStringLiteral(":") + path.mid(5) : path;
    } else if (QDir::isAbsolutePath(path)) {
        m_docroot = QDir::cleanPath(path);
    } else {
        const QString folder = settings ? QFileInfo(settings->fileName()).absolutePath() : QDir::currentPath();
        m_docroot = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    }
    // Request paths bring their own leading slash, so the docroot ends without one; "/" and ":/"
    // stay as they are, being roots.
    while (m_docroot.size() > 1 && m_docroot.endsWith('/') && m_docroot != ":/")
        m_docroot.chop(1);
    m_encoding = (settings ? settings->value("encoding", "UTF-8").toString() : QStringLiteral("UTF-8")).toLatin1();
    // Both times are in milliseconds; a maxAge of 60000 is sent as "max-age=60".
    m_maxAge = settings ? settings->value("maxAge", 60000).toInt() : 60000;
    m_cacheTimeout = settings ? settings->value("cacheTime", 60000).toInt() : 60000;
    m_maxCachedFileSize = settings ? settings->value("maxCachedFileSize", 65536).toLongLong() : 65536;
    const qint64 cacheSize = settings ? settings->value("cacheSize", 1000000).toLongLong() : 1000000;
    // A cache size of 0 or less turns caching off: each entry costs at least 1, and QCache refuses
    // an entry that costs more than its maximum.
    m_cache.setMaxCost(qsizetype(qMax<qint64>(0, cacheSize)));
    // Stays empty while the docroot does not exist; insideDocroot() then resolves it for each
    // check.
    if (!m_docroot.startsWith(':'))
        m_resolvedDocroot = QFileInfo(m_docroot).canonicalFilePath();
    QLOG_DEBUG() << QStringLiteral("StaticFileController: docroot=%1, encoding=%2, maxAge=%3")
                            .arg(m_docroot, QString::fromLatin1(m_encoding))
                            .arg(m_maxAge);
}

StaticFileController::~StaticFileController() = default;

void StaticFileController::service(HttpRequest &request, HttpResponse &response)
{
    const QByteArray path = request.getPath();
    const QByteArray cacheControl = "max-age=" + QByteArray::number(m_maxAge / 1000);

    QMutexLocker locker(&m_mutex);
    // Entries are inserted only after the path and location checks have passed, so a hit does not
    // repeat them.
    if (CacheEntry *entry = m_cache.object(path)) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A cacheTime of 0 means entries do not age; they stay until QCache evicts them. An entry
        // that is too old is left in place and replaced by the insert at the end of a successful
        // read.
        if (m_cacheTimeout == 0 || entry->created > now - m_cacheTimeout) {
            // Both values are taken while the lock is held: once it is released, another thread's
            // insert may evict and delete the entry. The copies are cheap, as Qt shares their
            // data.
            const QByteArray document = entry->document;
            const QString fileName = entry->fileName;
            locker.unlock();
            QLOG_DEBUG() << "StaticFileController: Cache hit for" << path;
            const QByteArray type = contentType(fileName);
            if (!type.isEmpty())
                response.setHeader("Content-Type", type);
            response.setHeader("Cache-Control", cacheControl);
            response.write(document, true);
            return;
        }
    }
    locker.unlock();

    QLOG_DEBUG() << "StaticFileController: Cache miss for" << path;
    if (forbiddenPath(path)) {
        QLOG_WARN() << "StaticFileController: detected forbidden characters in path" << path;
        response.setStatus(403, "forbidden");
        response.write("403 forbidden", true);
        return;
    }

    QString relative = QString::fromUtf8(path);
    if (!relative.startsWith('/'))
        relative.prepend('/');
    // A directory is answered with its index page: "/docs" and "/docs/" both open
    // "/docs/index.html", though each is cached under its own path.
    if (QFileInfo(m_docroot + relative).isDir()) {
        if (!relative.endsWith('/'))
            relative += '/';
        relative += QStringLiteral("index.html");
    }
    const QString fileName = m_docroot + relative;
    QLOG_DEBUG() << "StaticFileController: Open file" << fileName;

    QFile file(fileName);
    // The isFile() test keeps directories and devices from being opened.
    const bool opened = QFileInfo(fileName).isFile() && file.open(QIODevice::ReadOnly);
    // Links inside the docroot may point anywhere; what was opened (or would
    // be) is judged by where it really is.
    const QString where = opened ? openedPath(file, fileName) : QFileInfo(fileName).canonicalFilePath();
    // An empty location for an unopened file means that nothing exists there, which the end of the
    // method answers. A file outside the docroot gets the same 404 as a missing one, so the reply
    // does not tell that it exists.
    if ((opened || !where.isEmpty()) && !insideDocroot(where)) {
        QLOG_WARN() << "StaticFileController: path leaves the docroot" << path;
        response.setStatus(404, "not found");
        response.write("404 not found", true);
        return;
    }
    if (opened) {
        const QByteArray type = contentType(fileName);
        if (!type.isEmpty())
            response.setHeader("Content-Type", type);
        response.setHeader("Cache-Control", cacheControl);
        const qint64 size = file.size();
        response.setHeader("Content-Length", size);
        // Larger files are sent from disk each time and never held whole in memory here.
        const bool cacheable = size <= m_maxCachedFileSize;
        QByteArray document;
        if (cacheable)
            document.reserve(qsizetype(size));
        while (!file.atEnd() && !file.error()) {
            const QByteArray piece = file.read(pieceSize);
            // An empty read ends the loop even when atEnd() does not report the end, for instance
            // after the file was shortened.
            if (piece.isEmpty())
                break;
            response.write(piece);
            if (cacheable)
                document.append(piece);
            if (!response.isConnected())
                return;
        }
        // A file that changed length or failed while being read is not cached, since the next hits
        // would repeat the incomplete copy.
        if (cacheable && document.size() == size) {
            auto *entry = new CacheEntry;
            entry->document = document;
            entry->created = QDateTime::currentMSecsSinceEpoch();
            // The file name is kept because the content type comes from its suffix, which a path
            // such as "/docs" lacks.
            entry->fileName = fileName;
            QMutexLocker cacheLocker(&m_mutex);
            // Two threads that missed at the same time may both get here; the later insert
            // replaces the earlier entry. An empty file is charged 1 so that it counts towards the
            // limit too.
            m_cache.insert(path, entry, qsizetype(qMax<qint64>(1, size)));
        }
        return;
    }
    // What is there but could not be opened as a file is a 403; only a missing name is a 404.
    if (QFileInfo::exists(fileName)) {
        QLOG_WARN() << "StaticFileController: Cannot open existing file" << fileName << "for reading";
        response.setStatus(403, "forbidden");
        response.write("403 forbidden", true);
    } else {
        response.setStatus(404, "not found");
        response.write("404 not found", true);
    }
}

// The file an open handle really names, every link followed.
QString StaticFileController::openedPath(const QFile &file, const QString &fileName)
{
    // Asking the handle instead of the name means that a link changed after the open cannot make
    // the check look at another file. Where /proc gives no answer, the name is resolved instead.
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(file.handle()));
    return target.isEmpty() ? QFileInfo(fileName).canonicalFilePath() : target;
}

bool StaticFileController::insideDocroot(const QString &resolvedPath) const
{
    if (m_docroot.startsWith(':'))
        return true; // resources hold no links
    // A docroot missing at start may appear later; it is resolved again then.
    const QString root = m_resolvedDocroot.isEmpty() ? QFileInfo(m_docroot).canonicalFilePath() : m_resolvedDocroot;
    if (root.isEmpty() || resolvedPath.isEmpty())
        return false;
    // With "/" as root, the prefix built below would be "//" and match nothing.
    if (root == QLatin1String("/"))
        return resolvedPath.startsWith('/');
    // The added slash keeps a sibling out: "/srv/www2/a" does not lie below "/srv/www".
    return resolvedPath == root || resolvedPath.startsWith(root + '/');
}

QByteArray StaticFileController::contentType(const QString &fileName) const
{
    static const struct {
        const char *suffix;
        const char *type;
        bool withCharset;
    } table[] = {
        { ".png", "image/png", false },
        { ".jpg", "image/jpeg", false },
        { ".gif", "image/gif", false },
        { ".pdf", "application/pdf", false },
        { ".txt", "text/plain; charset=", true },
        { ".html", "text/html; charset=", true },
        { ".htm", "text/html; charset=", true },
        { ".css", "text/css", false },
        { ".js", "text/javascript", false },
        { ".svg", "image/svg+xml", false },
        { ".woff", "font/woff", false },
        { ".woff2", "font/woff2", false },
        { ".ttf", "application/x-font-ttf", false },
        { ".eot", "application/vnd.ms-fontobject", false },
        { ".otf", "application/font-otf", false },
        { ".json", "application/json", false },
        { ".xml", "text/xml", false },
    };
    for (const auto &row : table) {
        // The charset rows end in "charset=", so the configured encoding completes them, as in
        // "text/html; charset=UTF-8".
        if (fileName.endsWith(QLatin1String(row.suffix), Qt::CaseSensitive))
            return row.withCharset ? QByteArray(row.type) + m_encoding : QByteArray(row.type);
    }
    QLOG_DEBUG() << "StaticFileController: unknown MIME type for filename" << fileName;
    return QByteArray();
}

} // namespace quentra
