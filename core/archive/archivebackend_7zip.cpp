/*
 * Opens an archive through the 7-Zip library's COM-style interface and delivers its entries from
 * memory to a sink. Opening resolves the library's symbols, wraps the file descriptor in an input
 * stream, creates the handler for the format and lists the items once. Each extraction gives the
 * library a fresh callback: for an entry it asks for a stream, writes the bytes into the
 * callback's buffer, then states a result, and the callback passes data or error on. Both sides
 * count references, and the streams and callbacks refer to one set of interface ids, which has to
 * outlive them.
 */
#include "archivebackend.h"
#include "qslog.h"
#include "sevenzipinterfaces.h"

#include <QFile>
#include <QLibrary>

#include <atomic>
#include <cstring>
#include <utility>
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

using namespace SevenZipAbi;

namespace ZimbrelArchive {
namespace {

// Interface ids are read from the library's own data symbols rather than typed in.
struct InterfaceIds {
    // These point into the loaded library's data and are not copies, so they are valid only while
    // that library stays loaded.
    const GUID *unknown = nullptr;
    const GUID *sequentialInStream = nullptr;
    const GUID *inStream = nullptr;
    const GUID *streamGetSize = nullptr;
    const GUID *sequentialOutStream = nullptr;
    const GUID *progress = nullptr;
    const GUID *openCallback = nullptr;
    const GUID *extractCallback = nullptr;
    const GUID *getTextPassword = nullptr;
    const GUID *inArchive = nullptr;
    const GUID *setProperties = nullptr;

    // Looks up every id before judging the result. Only the ids the code can't work without decide
    // it; a missing setProperties leaves its pointer null and is tested for where it is used.
    bool resolve(QLibrary &library)
    {
        auto id = [&library](const char *name) { return reinterpret_cast<const GUID *>(library.resolve(name)); };
        unknown = id("IID_IUnknown");
        sequentialInStream = id("IID_ISequentialInStream");
        inStream = id("IID_IInStream");
        streamGetSize = id("IID_IStreamGetSize");
        sequentialOutStream = id("IID_ISequentialOutStream");
        progress = id("IID_IProgress");
        openCallback = id("IID_IArchiveOpenCallback");
        extractCallback = id("IID_IArchiveExtractCallback");
        getTextPassword = id("IID_ICryptoGetTextPassword");
        inArchive = id("IID_IInArchive");
        setProperties = id("IID_ISetProperties"); // optional
        return unknown && sequentialInStream && inStream && streamGetSize && sequentialOutStream && progress
            && openCallback && extractCallback && getTextPassword && inArchive;
    }
};

// Compares by value, since the library may pass its own copy of an id. An unresolved id matches
// nothing instead of being dereferenced.
bool matches(const GUID &iid, const GUID *known)
{
    return known && iid == *known;
}

// Reference counting shared by our objects; they start at 0 and are held by
// whoever takes the first reference.
template<typename Self>
class RefCounted
{
public:
    ULONG addRefImpl() { return ++m_refs; }
    // Deletes through the derived type, because this base has no virtual destructor. The new count
    // is kept in a local, as the member is gone once the object is deleted.
    ULONG releaseImpl()
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete static_cast<Self *>(this);
        return left;
    }

private:
    // Atomic, so the count stays exact when the library takes and drops references on threads of
    // its own.
    std::atomic<ULONG> m_refs{0};
};

// A class with two interface bases inherits AddRef and Release twice. One pair of overrides serves
// both, so a reference taken through either interface counts on the same object.
#define ZIMBREL_REFCOUNTED                                                                                             \
    ULONG AddRef() override { return addRefImpl(); }                                                                   \
    ULONG Release() override { return releaseImpl(); }

// Our input stream over the archive file: reads of at most 4 MiB, seeks from
// start, current position or end.
class FileInStream final : public IInStream, public IStreamGetSize, public RefCounted<FileInStream>
{
public:
    // Takes over the descriptor: the destructor closes it when the last reference goes, so the
    // opener must not close it too.
    FileInStream(const InterfaceIds &ids, int fd) : m_ids(ids), m_fd(fd) { }
    ~FileInStream() { ::close(m_fd); }

    HRESULT QueryInterface(const GUID &iid, void **object) override
    {
        if (!object)
            return E_INVALIDARG;
        *object = nullptr;
        // The casts matter: each interface base has its own address inside the object, and the
        // caller uses the pointer as exactly the type it asked for. The unknown id gets the same
        // pointer as the main interface, so identity comparisons hold.
        if (matches(iid, m_ids.unknown) || matches(iid, m_ids.sequentialInStream) || matches(iid, m_ids.inStream))
            *object = static_cast<IInStream *>(this);
        else if (matches(iid, m_ids.streamGetSize))
            *object = static_cast<IStreamGetSize *>(this);
        else
            return E_NOINTERFACE;
        // A successful query hands the caller a reference of its own, which it has to release.
        AddRef();
        return S_OK;
    }
    ZIMBREL_REFCOUNTED

    HRESULT Read(void *data, std::uint32_t size, std::uint32_t *processedSize) override
    {
        if (processedSize)
            *processedSize = 0;
        // Reading less than asked is allowed by the stream contract; the caller learns the real
        // count from processedSize and asks again. A request for 10 MiB therefore takes at least
        // three calls: 4, 4 and 2 MiB.
        const std::uint32_t chunk = std::min<std::uint32_t>(size, 4194304u);
        ssize_t got;
        // A signal can interrupt the read before any byte arrives; that is no failure, so the call
        // is repeated.
        do {
            got = ::read(m_fd, data, chunk);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return E_FAIL;
        // At the end of the file read gives 0, which is reported as success with zero bytes. That
        // is how the library recognises the end.
        if (processedSize)
            *processedSize = std::uint32_t(got);
        return S_OK;
    }

    HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) override
    {
        int whence;
        switch (seekOrigin) {
        case 0: whence = SEEK_SET; break;
        case 1: whence = SEEK_CUR; break;
        case 2: whence = SEEK_END; break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // The file offset belongs to the descriptor, so Read continues from wherever the last Seek
        // left it. A target before the start fails with EINVAL and gets its own error code, apart
        // from other failures.
        const off_t result = ::lseek(m_fd, off_t(offset), whence);
        if (result < 0)
            return errno == EINVAL ? NEGATIVE_SEEK : E_FAIL;
        if (newPosition)
            *newPosition = std::uint64_t(result);
        return S_OK;
    }

    HRESULT GetSize(std::uint64_t *size) override
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return E_FAIL;
        if (size)
            *size = std::uint64_t(st.st_size);
        return S_OK;
    }

private:
    const InterfaceIds &m_ids;
    int m_fd;
};

// Our output stream into a memory buffer. With a declared size the buffer is
// fixed and a write past its end fails; without one it grows up to the cap.
class MemoryOutStream final : public ISequentialOutStream, public RefCounted<MemoryOutStream>
{
public:
    // The buffer belongs to the caller and must stay in place for as long as the stream may be
    // written to. With `fixed` set it must already have its full size, because Write then never
    // resizes it.
    MemoryOutStream(const InterfaceIds &ids, QByteArray *buffer, bool fixed)
        : m_ids(ids), m_buffer(buffer), m_fixed(fixed)
    {
    }

    HRESULT QueryInterface(const GUID &iid, void **object) override
    {
        if (!object)
            return E_INVALIDARG;
        *object = nullptr;
        if (matches(iid, m_ids.unknown) || matches(iid, m_ids.sequentialOutStream)) {
            *object = static_cast<ISequentialOutStream *>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ZIMBREL_REFCOUNTED

    HRESULT Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) override
    {
        // Cleared first, so that the failure paths below report no bytes written.
        if (processedSize)
            *processedSize = 0;
        if (size == 0)
            return S_OK;
        qint64 room;
        // A fixed buffer may accept only part of a write. With 1000 bytes declared and 900
        // written, a write of 300 stores 100 and reports 100; the call for the remaining 200 finds
        // no room, sets the overflow flag and fails.
        if (m_fixed) {
            room = m_buffer->size() - m_position;
        } else {
            // The buffer grows by what this write needs, but never past maxEntrySize. Once the
            // position has reached the cap, room is 0 and the write fails below.
            room = std::min<qint64>(size, maxEntrySize - m_position);
            if (room > 0) {
                // The exception is turned into a result code here, as it must not unwind through
                // the library that called us.
                try {
                    m_buffer->resize(m_position + room);
                } catch (const std::bad_alloc &) {
                    m_overflow = true;
                    return E_OUTOFMEMORY;
                }
            }
        }
        if (room <= 0) {
            m_overflow = true;
            return E_FAIL;
        }
        const std::uint32_t count = std::uint32_t(std::min<qint64>(room, size));
        memcpy(m_buffer->data() + m_position, data, count);
        m_position += count;
        if (processedSize)
            *processedSize = count;
        return S_OK;
    }

    qint64 position() const { return m_position; }
    bool overflowed() const { return m_overflow; }

private:
    const InterfaceIds &m_ids;
    QByteArray *m_buffer;
    bool m_fixed;
    qint64 m_position = 0;
    bool m_overflow = false;
};

// Shared answer of both callbacks to a password request. E_ABORT makes the library give up, and
// the flag lets the caller tell an encrypted archive from other failures after the call has
// returned.
HRESULT refusePassword(BSTR *password, bool *asked)
{
    QLOG_DEBUG().noquote() << "Password is not defined";
    if (password)
        *password = nullptr;
    if (asked)
        *asked = true;
    return E_ABORT;
}

class ZRArchiveOpenCallback final : public IArchiveOpenCallback,
                                    public ICryptoGetTextPassword,
                                    public RefCounted<ZRArchiveOpenCallback>
{
public:
    explicit ZRArchiveOpenCallback(const InterfaceIds &ids) : m_ids(ids) { }

    HRESULT QueryInterface(const GUID &iid, void **object) override
    {
        if (!object)
            return E_INVALIDARG;
        *object = nullptr;
        if (matches(iid, m_ids.unknown) || matches(iid, m_ids.openCallback))
            *object = static_cast<IArchiveOpenCallback *>(this);
        else if (matches(iid, m_ids.getTextPassword))
            *object = static_cast<ICryptoGetTextPassword *>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ZIMBREL_REFCOUNTED

    HRESULT SetTotal(const std::uint64_t *, const std::uint64_t *) override { return S_OK; }
    HRESULT SetCompleted(const std::uint64_t *, const std::uint64_t *) override { return S_OK; }
    HRESULT CryptoGetTextPassword(BSTR *password) override { return refusePassword(password, &passwordAsked); }

    // Read after Open has failed, to choose the error text.
    bool passwordAsked = false;

private:
    const InterfaceIds &m_ids;
};

// Holds a counted reference for the life of a scope.
template<typename T>
class ComRef
{
public:
    ComRef() = default;
    explicit ComRef(T *object) : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    ~ComRef() { reset(); }
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;
    // The new object is referenced before the old one is released, so resetting to the object
    // already held can't destroy it in between.
    void reset(T *object = nullptr)
    {
        if (object)
            object->AddRef();
        if (m_object)
            m_object->Release();
        m_object = object;
    }
    // Takes over a reference the library already counted for us.
    void adopt(T *object)
    {
        reset();
        m_object = object;
    }
    T *get() const { return m_object; }
    T *operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object = nullptr;
};

// Owns one property value filled in by the library. A string in it was allocated by the library
// and is freed with the library's own function. Call clear() before each reuse, since GetProperty
// overwrites the value and the old string would leak.
class PropertyValue
{
public:
    explicit PropertyValue(SysFreeStringFunc freeString) : m_free(freeString) { memset(&value, 0, sizeof value); }
    ~PropertyValue() { clear(); }
    void clear()
    {
        if (value.vt == VT_BSTR && value.bstrVal && m_free)
            m_free(value.bstrVal);
        memset(&value, 0, sizeof value);
    }
    PROPVARIANT value;

private:
    SysFreeStringFunc m_free;
};

// Follows one entry at a time: GetStream starts it, SetOperationResult ends it, and refuseEntry or
// finishInterruptedEntry ends it early. m_inEntry is true only in between and keeps an entry from
// being reported twice. A false from the sink becomes E_ABORT, which asks the library to stop.
class ZRArchiveExtractCallback final : public IArchiveExtractCallback,
                                       public ICryptoGetTextPassword,
                                       public RefCounted<ZRArchiveExtractCallback>
{
public:
    ZRArchiveExtractCallback(const InterfaceIds &ids, IInArchive *archive, SysFreeStringFunc freeString,
                             ArchiveEntrySink &sink)
        : m_ids(ids), m_archive(archive), m_freeString(freeString), m_sink(sink)
    {
    }

    HRESULT QueryInterface(const GUID &iid, void **object) override
    {
        if (!object)
            return E_INVALIDARG;
        *object = nullptr;
        if (matches(iid, m_ids.unknown) || matches(iid, m_ids.progress) || matches(iid, m_ids.extractCallback))
            *object = static_cast<IArchiveExtractCallback *>(this);
        else if (matches(iid, m_ids.getTextPassword))
            *object = static_cast<ICryptoGetTextPassword *>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ZIMBREL_REFCOUNTED

    HRESULT SetTotal(std::uint64_t) override { return S_OK; }
    HRESULT SetCompleted(const std::uint64_t *) override { return S_OK; }

    HRESULT GetStream(std::uint32_t index, ISequentialOutStream **outStream, std::int32_t askExtractMode) override
    {
        if (!outStream)
            return E_INVALIDARG;
        *outStream = nullptr;
        // State of the previous entry is dropped first. m_inEntry is set before the checks, so
        // that an early E_FAIL leaves the entry open for finishInterruptedEntry to report.
        m_stream.reset();
        m_buffer = QByteArray();
        m_current = index;
        m_inEntry = true;
        m_isDirectory = false;

        PropertyValue prop(m_freeString);
        // Path, attributes and time are only validated; directory flag and size are used.
        if (m_archive->GetProperty(index, kpidPath, &prop.value) != S_OK
            || (prop.value.vt != VT_BSTR && prop.value.vt != VT_EMPTY))
            return E_FAIL;
        prop.clear();
        if (m_archive->GetProperty(index, kpidAttrib, &prop.value) != S_OK
            || (prop.value.vt != VT_UI4 && prop.value.vt != VT_EMPTY))
            return E_FAIL;
        prop.clear();
        if (m_archive->GetProperty(index, kpidIsDir, &prop.value) != S_OK
            || (prop.value.vt != VT_BOOL && prop.value.vt != VT_EMPTY))
            return E_FAIL;
        m_isDirectory = prop.value.vt == VT_BOOL && prop.value.boolVal != 0;
        prop.clear();
        if (m_archive->GetProperty(index, kpidMTime, &prop.value) != S_OK
            || (prop.value.vt != VT_FILETIME && prop.value.vt != VT_EMPTY))
            return E_FAIL;
        prop.clear();
        if (m_archive->GetProperty(index, kpidSize, &prop.value) != S_OK)
            return E_FAIL;
        // The size comes in whichever integer width the handler uses. An empty value means the
        // archive doesn't state it, and the buffer then starts empty and grows as data arrives.
        bool sizeKnown = true;
        std::uint64_t size = 0;
        switch (prop.value.vt) {
        case VT_EMPTY: sizeKnown = false; break;
        case VT_UI1: size = prop.value.bVal; break;
        case VT_UI2: size = prop.value.uiVal; break;
        case VT_UI4: size = prop.value.ulVal; break;
        case VT_UI8: size = prop.value.uhVal; break;
        default: return refuseEntry(EntryError::Other); // unusable size: fail this entry only
        }

        if (m_isDirectory || askExtractMode != kExtract)
            return S_OK;
        // Handlers skip an item that gets no stream without reporting its result,
        // so an entry we refuse is reported at once.
        if (sizeKnown && size > std::uint64_t(maxEntrySize))
            return refuseEntry(EntryError::TooLarge);
        // The declared size is allocated in one step and left uninitialised, as the library is
        // expected to fill it. Bytes it didn't write are cut off in SetOperationResult.
        try {
            if (sizeKnown)
                m_buffer = QByteArray(qsizetype(size), Qt::Uninitialized);
        } catch (const std::bad_alloc &) {
            return refuseEntry(EntryError::OutOfMemory);
        }
        auto *stream = new (std::nothrow) MemoryOutStream(m_ids, &m_buffer, sizeKnown);
        if (!stream)
            return refuseEntry(EntryError::OutOfMemory);
        // Two references are taken: ours keeps the stream readable for its position and overflow
        // flag after the library has released the other.
        m_stream.reset(stream);
        stream->AddRef();
        *outStream = stream;
        return S_OK;
    }

    HRESULT PrepareOperation(std::int32_t) override { return S_OK; }

    // Ends the current entry with an error but lets the extraction go on with S_OK, unless the
    // sink wants to stop. Clearing m_inEntry makes a later SetOperationResult for the same entry
    // do nothing. Directories aren't reported here.
    HRESULT refuseEntry(EntryError error)
    {
        m_inEntry = false;
        m_buffer = QByteArray();
        return m_isDirectory || m_sink.entryFailed(m_current, error) ? S_OK : E_ABORT;
    }

    HRESULT SetOperationResult(std::int32_t opRes) override
    {
        if (!m_inEntry)
            return S_OK;
        m_inEntry = false;
        EntryError error = EntryError::None;
        {
            switch (opRes) {
            case kOK: break;
            case kUnsupportedMethod: error = EntryError::UnsupportedMethod; break;
            case kDataError: error = EntryError::DataError; break;
            case kCRCError: error = EntryError::CrcError; break;
            case kWrongPassword: error = EntryError::WrongPassword; break;
            default: error = EntryError::Other; break;
            }
        }
        // The library can call an entry good although the byte count differs. With 1000 bytes
        // declared and 600 written, the buffer is cut to 600, so no uninitialised bytes reach the
        // sink.
        if (error == EntryError::None && m_stream) {
            // A short or overflowing write means the declared size was wrong.
            if (m_stream->overflowed())
                error = EntryError::DataError;
            else if (m_stream->position() != m_buffer.size())
                m_buffer.truncate(m_stream->position());
        }
        m_stream.reset();
        bool goOn = true;
        if (error != EntryError::None)
            goOn = m_sink.entryFailed(m_current, error);
        else if (!m_isDirectory)
            goOn = m_sink.entryExtracted(m_current, std::exchange(m_buffer, QByteArray()));
        m_buffer = QByteArray();
        return goOn ? S_OK : E_ABORT;
    }

    HRESULT CryptoGetTextPassword(BSTR *password) override { return refusePassword(password, &m_passwordAsked); }

    // An entry the library began but never finished (an aborted password
    // request, a failing call) is reported here, after the library returns.
    void finishInterruptedEntry()
    {
        if (!m_inEntry)
            return;
        m_inEntry = false;
        m_stream.reset();
        m_buffer = QByteArray();
        if (!m_isDirectory)
            m_sink.entryFailed(m_current, m_passwordAsked ? EntryError::WrongPassword : EntryError::Other);
    }

private:
    const InterfaceIds &m_ids;
    IInArchive *m_archive;
    SysFreeStringFunc m_freeString;
    ArchiveEntrySink &m_sink;
    ComRef<MemoryOutStream> m_stream;
    QByteArray m_buffer;
    std::uint32_t m_current = 0;
    bool m_inEntry = false;
    bool m_isDirectory = false;
    bool m_passwordAsked = false;
};

class SevenZipBackend final : public ArchiveBackend
{
public:
    SevenZipBackend(IInArchive *archive, SysFreeStringFunc freeString, std::unique_ptr<InterfaceIds> ids,
                    QList<ArchiveItem> items)
        : m_ids(std::move(ids)), m_freeString(freeString), m_items(std::move(items))
    {
        // The archive pointer must arrive with one reference counted for this object, which is
        // released when the backend is destroyed.
        m_archive.adopt(archive);
    }
    ~SevenZipBackend() override
    {
        // The archive is closed while our reference still holds it; the member's destructor
        // releases it afterwards.
        if (m_archive)
            m_archive->Close();
    }

    QList<ArchiveItem> items() const override { return m_items; }

    bool extract(const QList<quint32> &items, ArchiveEntrySink &sink) override
    {
        m_error.clear();
        // The callback starts with a count of 0, so `hold` has to take a reference before the
        // library sees it. Otherwise the library's last release would delete it before
        // finishInterruptedEntry runs.
        auto *callback = new ZRArchiveExtractCallback(*m_ids, m_archive.get(), m_freeString, sink);
        ComRef<ZRArchiveExtractCallback> hold(callback);
        std::vector<std::uint32_t> indices(items.begin(), items.end());
        // A null list with the count 0xFFFFFFFF is the library's way to ask for all items. For the
        // list {2, 5} it gets a pointer to those two indices and the count 2.
        const HRESULT result = items.isEmpty()
            ? m_archive->Extract(nullptr, std::uint32_t(-1), 0, callback)
            : m_archive->Extract(indices.data(), std::uint32_t(indices.size()), 0, callback);
        callback->finishInterruptedEntry();
        if (result != S_OK) {
            // The code is printed as eight hex digits with leading zeros: a result of 1 reads
            // 0x00000001.
            m_error = QStringLiteral("archive library error 0x%1").arg(quint32(result), 8, 16, QLatin1Char('0'));
            return false;
        }
        return true;
    }

    QString errorString() const override { return m_error; }

private:
    // Declared before m_archive and so destroyed after it: releasing the archive can release the
    // input stream, which still refers to these ids.
    std::unique_ptr<InterfaceIds> m_ids;
    SysFreeStringFunc m_freeString;
    ComRef<IInArchive> m_archive;
    QList<ArchiveItem> m_items;
    QString m_error;
};

// Indexed by the numeric value of Format, so the order here must follow that enum, and a new
// format needs an entry at its own position.
const std::uint8_t handlerIds[] = {0x03, 0x01, 0xEE, 0x07, 0x04, 0xCC};

}

std::unique_ptr<ArchiveBackend> openSevenZipBackend(const QString &filePath, Format format, QLibrary &library,
                                                    QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return std::unique_ptr<ArchiveBackend>();
    };
    // Unknown is -1 and would index before the start of handlerIds, so it is turned away first.
    if (format == Format::Unknown)
        return fail(QStringLiteral("not an archive"));
    auto createObject = reinterpret_cast<CreateObjectFunc>(library.resolve("CreateObject"));
    auto freeString = reinterpret_cast<SysFreeStringFunc>(library.resolve("SysFreeString"));
    auto ids = std::make_unique<InterfaceIds>();
    if (!createObject || !freeString || !ids->resolve(library))
        return fail(QStringLiteral("the archive library lacks an entry point"));

    const QByteArray nativePath = QFile::encodeName(filePath);
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
        fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        QLOG_DEBUG().noquote() << (QStringLiteral("unable to load ") + filePath);
        return fail(QStringLiteral("unable to load %1").arg(filePath));
    }
    // From here on the stream owns the descriptor, and each early return closes it by dropping the
    // last reference.
    ComRef<FileInStream> stream(new FileInStream(*ids, fd));

    const GUID classId = handlerClassId(handlerIds[int(format)]);
    IInArchive *archive = nullptr;
    if (createObject(&classId, ids->inArchive, reinterpret_cast<void **>(&archive)) != S_OK || !archive) {
        QLOG_DEBUG().noquote() << "Can not open archive";
        return fail(QStringLiteral("Can not open archive"));
    }
    ComRef<IInArchive> handler;
    // createObject returns the handler with one reference already counted, so it is adopted;
    // taking another would leak the handler.
    handler.adopt(archive);

    // One decoding thread: the multi-threaded decoder holds back every entry of a
    // solid block until the whole block is decoded, which delays the first page.
    ISetProperties *properties = nullptr;
    if (ids->setProperties
        && handler->QueryInterface(*ids->setProperties, reinterpret_cast<void **>(&properties)) == S_OK && properties) {
        const wchar_t *names[] = {L"mt"};
        PROPVARIANT value;
        memset(&value, 0, sizeof value);
        value.vt = VT_UI4;
        value.ulVal = 1;
        // The result is ignored: a handler that refuses the setting keeps its default, and the
        // archive can still be opened.
        properties->SetProperties(names, &value, 1);
        properties->Release();
    }

    ComRef<ZRArchiveOpenCallback> openCallback(new ZRArchiveOpenCallback(*ids));
    // A limit of zero keeps the handler from searching further into the file for an archive
    // signature.
    const std::uint64_t scanLimit = 0;
    if (handler->Open(stream.get(), &scanLimit, openCallback.get()) != S_OK) {
        QLOG_DEBUG().noquote() << "Can not open archive";
        return fail(openCallback->passwordAsked ? QStringLiteral("the archive is encrypted")
                                                : QStringLiteral("Can not open archive"));
    }
    QLOG_DEBUG().noquote() << (QStringLiteral("Opened archive file : ") + filePath);

    std::uint32_t count = 0;
    if (handler->GetNumberOfItems(&count) != S_OK) {
        handler->Close();
        return fail(QStringLiteral("Can not open archive"));
    }
    // Checked before the list is reserved, so that a huge count in a damaged header can't cause a
    // huge allocation. Exactly 100000 items are still accepted.
    if (count > maxArchiveItems) {
        handler->Close();
        QLOG_DEBUG().noquote() << "Too many entries in archive" << filePath << count;
        return fail(QStringLiteral("the archive holds %1 entries, more than %2").arg(count).arg(maxArchiveItems));
    }

    QList<ArchiveItem> items;
    items.reserve(count);
    PropertyValue prop(freeString);
    // Each index gets an item, even when its properties can't be read, because a position in this
    // list is the index later passed to Extract. Leaving one out would shift all that follow.
    for (std::uint32_t i = 0; i < count; ++i) {
        ArchiveItem item;
        prop.clear();
        // A missing directory flag counts as a file. A failed query or a value of another type
        // counts as a directory, and its path stays empty.
        if (handler->GetProperty(i, kpidIsDir, &prop.value) == S_OK
            && (prop.value.vt == VT_EMPTY || (prop.value.vt == VT_BOOL && prop.value.boolVal == 0))) {
            prop.clear();
            if (handler->GetProperty(i, kpidPath, &prop.value) == S_OK && prop.value.vt == VT_BSTR
                && prop.value.bstrVal)
                item.path = QString::fromWCharArray(prop.value.bstrVal);
            item.isDirectory = false;
        } else {
            item.isDirectory = true;
        }
        items.append(item);
    }
    prop.clear();

    IInArchive *raw = handler.get();
    // `handler` releases its own reference when this function returns, so a second one is counted
    // for the backend to adopt. Moving `ids` passes on ownership without moving the ids
    // themselves, so the reference held by the input stream stays valid.
    raw->AddRef();
    return std::make_unique<SevenZipBackend>(raw, freeString, std::move(ids), std::move(items));
}

}
