// Feeds arbitrary bytes to the request parser, split into pieces the way a
// socket may deliver them, and reads every field of what it made.
#include "httprequest.h"
#include "qslog.h"

#include <QByteArray>
#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::OffLevel);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    // The input is the bytes of a connection, as the seeds are; its last byte
    // also picks how they are split and which limits apply.
    const uint8_t knob = data[size - 1];
    const size_t piece = (knob & 0x3f) + 1;
    // The large limit lets the head run into the kit's own bound.
    const qint64 maxSize = (knob & 0x40) ? ((knob & 0x20) ? 32000000 : 16000) : 300;
    const qint64 maxMultipart = (knob & 0x80) ? 1000000 : 500;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    qsizetype offset = 0;
    while (offset < input.size()) {
        const qsizetype start = offset;
        quentra::HttpRequest request(maxSize, maxMultipart);
        request.setPeerAddress(QHostAddress::LocalHost);
        while (offset < input.size()) {
            const qsizetype n = qMin<qsizetype>(qsizetype(piece), input.size() - offset);
            const qsizetype used = request.feed(QByteArrayView(input.constData() + offset, n));
            if (used < 0 || used > n)
                __builtin_trap();
            offset += used;
            if (request.getStatus() >= quentra::HttpRequest::Complete)
                break;
            if (used < n)
                __builtin_trap(); // an unfinished request takes every byte
        }
        if (request.getStatus() != quentra::HttpRequest::Complete)
            break;
        volatile qsizetype sink = request.getMethod().size() + request.getPath().size() + request.getVersion().size()
                + request.getBody().size() + request.getHeader("content-type").size()
                + request.getParameter("a").size() + request.getCookie("a").size();
        for (auto it = request.getParameterMap().cbegin(); it != request.getParameterMap().cend(); ++it)
            sink = sink + it.key().size() + it.value().size();
        // The headers hold no more than the bytes that brought them, however they were folded.
        qsizetype headerBytes = 0;
        for (auto it = request.getHeaderMap().cbegin(); it != request.getHeaderMap().cend(); ++it)
            headerBytes += it.key().size() + it.value().size();
        if (headerBytes > offset - start)
            __builtin_trap();
        sink = sink + headerBytes;
        for (const QByteArray &name : request.getParameterMap().keys()) {
            if (QTemporaryFile *file = request.getUploadedFile(name))
                sink = sink + qsizetype(file->size());
        }
        (void)sink;
        (void)quentra::HttpRequest::urlDecode(request.getRawPath());
    }
    return 0;
}
