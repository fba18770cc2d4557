/*
 * Declares the binary contract between the program and the archive library as structs of pure
 * virtual methods. A call goes through a table slot fixed by declaration order and by the base
 * interfaces, so adding, removing or reordering a method makes later calls land in the wrong
 * function. Objects are reached through interface ids and kept alive by reference counts; results
 * are HRESULT codes, with values returned through out pointers. An IInArchive reads from the
 * stream given to Open and pushes entry bytes out through the callback given to Extract.
 */
#ifndef SEVENZIPINTERFACES_H
#define SEVENZIPINTERFACES_H

// Our own declarations of the archive library's COM-style binary interface, as
// the library exposes it on this platform: no virtual destructor in the base
// interface, 32-bit result codes, 16-byte property values and 4-byte wide
// strings. Only the interfaces and slots we call or implement are declared.

#include <cstdint>

namespace SevenZipAbi {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
using BSTR = wchar_t *;

// The fields add up to 4 + 2 + 2 + 8 = 16 bytes with no padding, so a pointer to this struct can
// be passed straight to the library.
struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

// Ids are compared by content, because the two sides hold their own copies at different addresses.
inline bool operator==(const GUID &a, const GUID &b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.data4[i] != b.data4[i])
            return false;
    }
    return true;
}

constexpr HRESULT S_OK = 0;
// Not negative, so a test for failure by sign lets it through; code that needs a full success must
// compare with S_OK.
constexpr HRESULT S_FALSE = 1;
// The cast moves the top bit into the sign, so error codes are below zero: 0x80004001 becomes
// -2147467263.
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_ABORT = HRESULT(0x80004004u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001u);
constexpr HRESULT NEGATIVE_SEEK = HRESULT(0x80070083u);

enum VarType : VARTYPE {
    VT_EMPTY = 0,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_UI8 = 21,
    VT_FILETIME = 64,
};

// Two halves of one 64-bit value, joined as high * 4294967296 + low.
struct FILETIME {
    std::uint32_t low;
    std::uint32_t high;
};

// The tag and the three reserved fields fill 8 bytes, which puts the union at offset 8 and the
// whole at 16.
struct PROPVARIANT {
    VARTYPE vt;
    std::uint16_t reserved1;
    std::uint16_t reserved2;
    std::uint16_t reserved3;
    // Only the member that vt names holds a value; with VT_EMPTY none does.
    union {
        std::int16_t boolVal;
        std::uint8_t bVal;
        std::uint16_t uiVal;
        std::uint32_t ulVal;
        std::uint64_t uhVal;
        BSTR bstrVal;
        FILETIME filetime;
    };
};
static_assert(sizeof(PROPVARIANT) == 16, "property values are 16 bytes on this platform");
static_assert(sizeof(wchar_t) == 4, "wide strings are 4-byte on this platform");

enum PropertyId : PROPID {
    kpidPath = 3,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidAttrib = 9,
    kpidMTime = 12,
};

// The outcome of a single entry, separate from the HRESULT of the Extract call that covers the
// whole run.
enum OperationResult : std::int32_t {
    kOK = 0,
    kUnsupportedMethod = 1,
    kDataError = 2,
    kCRCError = 3,
    kUnavailable = 4,
    kUnexpectedEnd = 5,
    kDataAfterEnd = 6,
    kIsNotArc = 7,
    kHeadersError = 8,
    kWrongPassword = 9,
};

enum AskMode : std::int32_t { kExtract = 0, kTest = 1, kSkip = 2 };

// These three methods take slots 0 to 2, so a directly derived interface starts at slot 3.
struct IUnknown {
    virtual HRESULT QueryInterface(const GUID &iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct ISequentialInStream : IUnknown {
    virtual HRESULT Read(void *data, std::uint32_t size, std::uint32_t *processedSize) = 0;
};

struct IInStream : ISequentialInStream {
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) = 0;
};

struct IStreamGetSize : IUnknown {
    virtual HRESULT GetSize(std::uint64_t *size) = 0;
};

struct ISequentialOutStream : IUnknown {
    virtual HRESULT Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) = 0;
};

struct IProgress : IUnknown {
    virtual HRESULT SetTotal(std::uint64_t total) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t *completeValue) = 0;
};

struct IArchiveOpenCallback : IUnknown {
    virtual HRESULT SetTotal(const std::uint64_t *files, const std::uint64_t *bytes) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t *files, const std::uint64_t *bytes) = 0;
};

// IProgress fills slots 3 and 4, so GetStream is slot 5. An extracted entry passes through
// GetStream, PrepareOperation, the writes to its stream and then SetOperationResult.
struct IArchiveExtractCallback : IProgress {
    virtual HRESULT GetStream(std::uint32_t index, ISequentialOutStream **outStream, std::int32_t askExtractMode) = 0;
    virtual HRESULT PrepareOperation(std::int32_t askExtractMode) = 0;
    virtual HRESULT SetOperationResult(std::int32_t opRes) = 0;
};

struct ICryptoGetTextPassword : IUnknown {
    virtual HRESULT CryptoGetTextPassword(BSTR *password) = 0;
};

struct IInArchive : IUnknown {
    virtual HRESULT Open(IInStream *stream, const std::uint64_t *maxCheckStartPosition,
                         IArchiveOpenCallback *openCallback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(std::uint32_t *numItems) = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT Extract(const std::uint32_t *indices, std::uint32_t numItems, std::int32_t testMode,
                            IArchiveExtractCallback *extractCallback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetNumberOfProperties(std::uint32_t *numProps) = 0;
    virtual HRESULT GetPropertyInfo(std::uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(std::uint32_t *numProps) = 0;
    virtual HRESULT GetArchivePropertyInfo(std::uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType) = 0;
};

struct ISetProperties : IUnknown {
    // The two arrays run in parallel: names[i] belongs to values[i], for numProps items.
    virtual HRESULT SetProperties(const wchar_t *const *names, const PROPVARIANT *values, std::uint32_t numProps) = 0;
};

using CreateObjectFunc = HRESULT (*)(const GUID *clsid, const GUID *iid, void **outObject);
using SysAllocStringFunc = BSTR (*)(const wchar_t *text);
using SysFreeStringFunc = void (*)(BSTR text);

// Class id of a format handler: {23170F69-40C1-278A-1000-000110XX0000}.
constexpr GUID handlerClassId(std::uint8_t handlerId)
{
    // The handler id is the sixth byte of data4: id 0x07 gives
    // {23170F69-40C1-278A-1000-000110070000}.
    return GUID{0x23170F69u, 0x40C1u, 0x278Au, {0x10, 0x00, 0x00, 0x01, 0x10, handlerId, 0x00, 0x00}};
}

}

#endif
