/*
 * Gives access to the files of an archive by position, leaving directories out of the count.
 * Construction loads the 7z library, detects the format, opens a backend and builds the tables
 * that translate between positions and the backend's item numbers. Reading calls turn positions
 * into item numbers for runExtraction, which drives the backend while a Sink turns the answers
 * back into positions for a delegate or gathers the data. For RAR files a libarchive backend can
 * take over, either at opening or in the middle of a request.
 */
#include "compressedarchive.h"

#include "archivebackend.h"
#include "qslog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QHash>
#include <QSet>

#include <algorithm>

using namespace ZimbrelArchive;

QString ZimbrelArchive::entryErrorText(EntryError error)
{
    switch (error) {
    case EntryError::None: return QString();
    case EntryError::UnsupportedMethod: return QStringLiteral("Unsupported Method");
    case EntryError::DataError: return QStringLiteral("Data Error");
    case EntryError::CrcError: return QStringLiteral("CRC Failed");
    case EntryError::WrongPassword: return QStringLiteral("Wrong Password");
    case EntryError::TooLarge: return QStringLiteral("Entry Too Large");
    case EntryError::OutOfMemory: return QStringLiteral("Out Of Memory");
    case EntryError::Other: break;
    }
    return QStringLiteral("Unknown Error");
}

// Content is tested before the name: the suffix counts just when no signature fits, and then for
// zip and cbz alone. A file that cannot be opened is Unknown too.
Format ZimbrelArchive::detectFormat(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return Format::Unknown;
    const QByteArray head = file.read(8);
    auto startsWith = [&head](const char *magic, int length) {
        return head.size() >= length && memcmp(head.constData(), magic, size_t(length)) == 0;
    };
    // Both RAR generations share these six bytes and part at the seventh: 0x01 means RAR 5, while
    // another value, or a file that ends here, is taken as the older format.
    if (startsWith("Rar!\x1A\x07", 6))
        return head.size() >= 7 && head.at(6) == 0x01 ? Format::Rar5 : Format::Rar;
    if (startsWith("PK", 2))
        return Format::Zip;
    if (startsWith("7z\xBC\xAF\x27\x1C", 6))
        return Format::SevenZip;
    if (startsWith("\x60\xEA", 2))
        return Format::Arj;
    if (file.seek(257) && file.read(8).startsWith("ustar"))
        return Format::Tar;
    const QString suffix = QFileInfo(filePath).suffix();
    if (suffix == QLatin1String("zip") || suffix == QLatin1String("cbz"))
        return Format::Zip;
    return Format::Unknown;
}

// The caller owns the returned object. The path carries no file suffix because QLibrary tries the
// platform's own.
QLibrary *load7zLibrary()
{
    return new QLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/utils/7z"));
}

// Routes entries from a backend to the delegate or the collected list, and keeps
// track of which requested items have been answered.
class CompressedArchive::Sink final : public ArchiveEntrySink
{
public:
    Sink(CompressedArchive &archive, ExtractDelegate *delegate, bool single)
        : m_archive(archive), m_delegate(delegate), m_single(single)
    {
    }

    bool entryExtracted(quint32 item, QByteArray data) override
    {
        // An item that is a directory, was not asked for or has already been answered is ignored,
        // and the backend goes on. Removal from m_pending is what marks an item as answered.
        const int position = m_archive.m_indexMap.value(item, -1);
        if (position < 0 || !m_pending.remove(item))
            return true;
        if (m_single)
            single = std::move(data);
        else if (m_delegate)
            m_delegate->fileExtracted(position, data);
        else
            collected.append(std::move(data));
        if (m_delegate && !m_delegate->wantsMoreEntries()) {
            stopped = true;
            return false;
        }
        return true;
    }

    bool entryFailed(quint32 item, EntryError error) override
    {
        const int position = m_archive.m_indexMap.value(item, -1);
        if (position < 0 || !m_pending.contains(item))
            return true;
        // The other reader may decode what this one cannot; leave the entry pending.
        if (error == EntryError::UnsupportedMethod && m_archive.m_fallbackAvailable) {
            // Returning false ends this round so that runExtraction can change readers. If the
            // next round gives no answer for the entry, failPending reports the error kept here.
            m_deferred.insert(item, error);
            wantsFallback = true;
            return false;
        }
        m_pending.remove(item);
        report(position, error);
        return true;
    }

    void report(int position, EntryError error)
    {
        QLOG_DEBUG().noquote() << (QStringLiteral("     ") + entryErrorText(error));
        // The first error of a request is kept; later ones do not replace it. Both texts go into
        // one arg call, so a percent sign in a file name is not taken for a placeholder.
        if (m_archive.m_error.isEmpty())
            m_archive.m_error = QStringLiteral("%1 in entry %2").arg(entryErrorText(error), m_archive.m_fileNames.value(position));
        if (m_single || !m_delegate)
            return;
        if (error == EntryError::CrcError)
            m_delegate->crcError(position);
        else
            m_delegate->unknownError(position);
    }

    void expect(const QList<quint32> &items)
    {
        for (quint32 item : items)
            m_pending.insert(item);
    }
    QList<quint32> pending() const
    {
        QList<quint32> items(m_pending.cbegin(), m_pending.cend());
        std::sort(items.begin(), items.end());
        return items;
    }
    // Reports a failure for each requested item that got no answer, for example because the
    // archive ended early. pending() returns a separate list, so m_pending can shrink during the
    // loop.
    void failPending()
    {
        for (quint32 item : pending()) {
            m_pending.remove(item);
            report(m_archive.m_indexMap.value(item), m_deferred.value(item, EntryError::Other));
        }
    }

    QByteArrayList collected;
    QByteArray single;
    bool stopped = false; // the delegate wanted no more entries
    bool wantsFallback = false;

private:
    CompressedArchive &m_archive;
    ExtractDelegate *m_delegate;
    bool m_single;
    QSet<quint32> m_pending;
    QHash<quint32, EntryError> m_deferred;
};

// Failure is not thrown: the object exists either way, and callers must look at isValid and
// errorString.
CompressedArchive::CompressedArchive(const QString &filePath, QObject *parent) : QObject(parent), m_filePath(filePath)
{
    if (!loadLibrary())
        return;
    if (!m_createObject) {
        m_error = QStringLiteral("the archive library has no CreateObject");
        return;
    }
    open(filePath);
}

CompressedArchive::~CompressedArchive()
{
    // The backend was opened with a reference to m_library, so it goes first.
    m_backend.reset();
    // The library itself stays loaded for the process.
    delete m_library;
}

// Success means that the library file loaded; an export that cannot be resolved is logged and left
// null. A failed load also asks the application to quit with archiveLibraryMissingExitCode.
bool CompressedArchive::loadLibrary()
{
    if (!m_library)
        m_library = load7zLibrary();
    if (!m_library->load()) {
        QLOG_ERROR().noquote() << (QStringLiteral("Error Loading 7z.dll : ") + m_library->errorString());
        m_error = QStringLiteral("7z not found");
        // Queued, so that the request also holds when the event loop has not started yet
        // or when this runs on a worker thread.
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::exit(archiveLibraryMissingExitCode); }, Qt::QueuedConnection);
        return false;
    }
    QLOG_DEBUG().noquote() << "Loading functions";
    auto resolve = [this](const char *name) {
        auto function = reinterpret_cast<FunctionPointer>(m_library->resolve(name));
        if (!function) {
            QLOG_DEBUG().noquote() << (QStringLiteral("fail loading function : ") + QLatin1String(name));
        }
        return function;
    };
    m_createObject = resolve("CreateObject");
    m_getMethodProperty = resolve("GetMethodProperty");
    m_getNumberOfMethods = resolve("GetNumberOfMethods");
    m_getNumberOfFormats = resolve("GetNumberOfFormats");
    m_getHandlerProperty = resolve("GetHandlerProperty");
    m_getHandlerProperty2 = resolve("GetHandlerProperty2");
    m_setLargePageMode = resolve("SetLargePageMode");
    m_toolsLoaded = true;
    return true;
}

void CompressedArchive::open(const QString &filePath)
{
    const Format format = detectFormat(filePath);
    if (format == Format::Unknown) {
        m_error = QStringLiteral("not an archive");
        return;
    }
    const bool isRar = format == Format::Rar || format == Format::Rar5;
    QString error;
    auto backend = openSevenZipBackend(filePath, format, *m_library, &error);
    if (backend) {
        m_backendName = QStringLiteral("7zip");
        m_fallbackAvailable = isRar;
    } else if (isRar) {
        // Kept apart from error: when both readers fail, the caller sees the first reader's
        // message and this one goes to the log.
        QString secondError;
        backend = openLibarchiveBackend(filePath, &secondError);
        if (backend)
            m_backendName = QStringLiteral("libarchive");
        else {
            QLOG_DEBUG().noquote() << "Can not open archive with the second reader:" << secondError;
        }
    }
    if (!backend) {
        m_error = error;
        return;
    }
    m_valid = adoptBackend(std::move(backend), false);
}

// For a directory, a.jpg and b.jpg in that order, names become {a.jpg, b.jpg}, indices {1, 2} and
// map {1: 0, 2: 1}. Members are assigned after the comparison, so a refused backend leaves the
// current one and its tables in use.
bool CompressedArchive::adoptBackend(std::unique_ptr<ArchiveBackend> backend, bool requireSameEntries)
{
    const QList<ArchiveItem> items = backend->items();
    QStringList names;
    QList<quint32> indices;
    QMap<quint32, int> map;
    for (quint32 i = 0; i < quint32(items.size()); ++i) {
        if (items[i].isDirectory)
            continue;
        map.insert(i, int(names.size()));
        names.append(items[i].path);
        indices.append(i);
    }
    if (requireSameEntries) {
        // Legacy (non-Unicode) names are decoded differently by the two readers, so
        // only names that are plain ASCII on both sides must agree.
        auto isAscii = [](const QString &name) {
            return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
        };
        // The numbering must agree exactly, because item numbers still pending from the first
        // reader are then put to the second.
        bool same = indices == m_archiveIndices && quint32(items.size()) == m_numEntries;
        for (qsizetype i = 0; same && i < names.size(); ++i)
            same = names[i] == m_fileNames[i] || !isAscii(names[i]) || !isAscii(m_fileNames[i]);
        if (!same) {
            QLOG_DEBUG().noquote() << "The second reader lists other entries for" << m_filePath;
            return false;
        }
        // The names callers already hold stay valid.
        names = m_fileNames;
    }
    m_backend = std::move(backend);
    m_numEntries = quint32(items.size());
    m_fileNames = names;
    m_archiveIndices = indices;
    m_indexMap = map;
    return true;
}

bool CompressedArchive::switchToFallback()
{
    // Cleared whatever the outcome: from here on the Sink reports an unsupported method instead of
    // deferring it, so no third round is needed.
    m_fallbackAvailable = false;
    QString error;
    auto backend = openLibarchiveBackend(m_filePath, &error);
    if (!backend) {
        QLOG_DEBUG().noquote() << "Can not open archive with the second reader:" << error;
        return false;
    }
    if (!adoptBackend(std::move(backend), true))
        return false;
    m_backendName = QStringLiteral("libarchive");
    QLOG_DEBUG().noquote() << "Reading" << m_filePath << "with libarchive";
    return true;
}

void CompressedArchive::runExtraction(const QList<quint32> &items, Sink &sink, bool all)
{
    m_error.clear();
    sink.expect(items);
    // An empty request stands for the whole archive. The sink still gets the full list, so that it
    // can tell what stayed unanswered.
    QList<quint32> request = all ? QList<quint32>() : items;
    // Two rounds at most: the second only after switching to the other reader.
    for (int round = 0; round < 2; ++round) {
        sink.wantsFallback = false;
        const bool ok = m_backend->extract(request, sink);
        // Entries the delegate no longer wants are not failures, so failPending is skipped.
        if (sink.stopped)
            return;
        if (!ok && !sink.wantsFallback) {
            QLOG_DEBUG().noquote() << "Extract Error";
            // An entry error already recorded by the sink names the file and takes precedence.
            if (m_error.isEmpty())
                m_error = m_backend->errorString();
        }
        if (!sink.wantsFallback)
            break;
        // Without the other reader this one goes on: it reports what it cannot
        // decode and still delivers the entries it can.
        switchToFallback();
        // Asking for the unanswered items alone avoids delivering a file twice. The deferred entry
        // is still among them, so the list cannot be empty and be read as a request for
        // everything.
        request = sink.pending();
    }
    sink.failPending();
}

int CompressedArchive::getNumFiles()
{
    return int(m_fileNames.size());
}

// Counts directories too, unlike getNumFiles.
int CompressedArchive::getNumEntries()
{
    return m_valid ? int(m_numEntries) : 0;
}

// Positions outside the list are dropped. With m_archiveIndices {1, 2, 4, 5}, indexes {3, 1, 1, 9}
// become items {5, 2, 2} and then {2, 5}. Failed entries leave no gap in the result, so it can be
// shorter than the request and its places need not match indexes. With a delegate it stays empty.
QByteArrayList CompressedArchive::getAllData(const QList<quint32> &indexes, ExtractDelegate *delegate)
{
    if (!m_valid)
        return {};
    QList<quint32> items;
    if (indexes.isEmpty()) {
        items = m_archiveIndices;
    } else {
        for (quint32 position : indexes) {
            if (position < quint32(m_archiveIndices.size()))
                items.append(m_archiveIndices[position]);
        }
        // The archive library reads items in ascending order.
        std::sort(items.begin(), items.end());
        items.erase(std::unique(items.begin(), items.end()), items.end());
        // Going on with an empty list would make the backend extract everything.
        if (items.isEmpty())
            return {};
    }
    Sink sink(*this, delegate, false);
    runExtraction(items, sink, indexes.isEmpty());
    return sink.collected;
}

QByteArrayList CompressedArchive::getAllData(const QList<quint32> &indexes)
{
    return getAllData(indexes, nullptr);
}

QByteArray CompressedArchive::getRawDataAtIndex(int index)
{
    if (!m_valid || index < 0 || index >= m_archiveIndices.size())
        return {};
    Sink sink(*this, nullptr, true);
    runExtraction({m_archiveIndices[index]}, sink, false);
    // An error discards the data. After an extraction, errorString tells an empty file from a
    // failed one, since runExtraction clears the old message first.
    return m_error.isEmpty() ? sink.single : QByteArray();
}

QStringList CompressedArchive::getFileNames()
{
    return m_fileNames;
}

bool CompressedArchive::isValid()
{
    return m_valid;
}

bool CompressedArchive::toolsLoaded()
{
    return m_toolsLoaded;
}

// Holds the opening failure or the first problem of the latest extraction. The next extraction
// clears it, so read it before asking for more.
QString CompressedArchive::errorString() const
{
    return m_error;
}

// Changes from 7zip to libarchive when a request switches readers, and the switch lasts for the
// life of the object.
QString CompressedArchive::backendName() const
{
    return m_backendName;
}
