/*
 * Turns the bytes of one HTTP request, in pieces of whatever size they arrive, into a method,
 * path, headers, parameters, cookies, body and uploaded files. feed() drives a state machine: the
 * request line, then headers, then a body if Content-Length announces one, ending in Complete or
 * in an abort status that takes no more bytes. The blank line after the headers decides how the
 * body is stored: in memory, or in a temporary file when it is multipart with a boundary. Query,
 * form fields and cookies are decoded only once the body is in, so the getters give their full
 * answer only at Complete. An object serves one request, since nothing sets it back to the start.
 */
#include "httprequest.h"

#include "httplog.h"
#include "listenersettings.h"

#include <QDir>
#include <QList>
#include <QTemporaryFile>

#include <utility>

namespace quentra {

// Parser state and result together. The status picks the reader feed() calls next, and the methods
// below move it forward only.
struct HttpRequest::Private {
    qint64 maxSize = 16000;
    qint64 maxMultiPartSize = 1000000;
    RequestStatus status = WaitForRequest;

    QByteArray method;
    QByteArray rawPath;
    QByteArray path;
    QByteArray version;
    QMultiMap<QByteArray, QByteArray> headers;
    QMultiMap<QByteArray, QByteArray> parameters;
    QMap<QByteArray, QByteArray> cookies;
    QMap<QByteArray, QTemporaryFile *> uploadedFiles;
    QByteArray body;
    QHostAddress peerAddress;

    // The start of a line whose newline has not arrived yet. Its bytes are already counted in
    // received, so they must not be counted again when the line is completed.
    QByteArray lineBuffer;
    QByteArray currentHeader; // the name of the last header, for continuation lines
    // Also the switch between the two kinds of body: empty means the body is collected in memory
    // under maxSize, anything else means it goes to multipartFile under maxMultiPartSize.
    QByteArray boundary;
    qint64 expectedBodySize = 0;
    qint64 received = 0; // bytes of request line, headers and body so far
    std::unique_ptr<QTemporaryFile> multipartFile;
    // Kept apart from received, so a large upload is not held against maxSize.
    qint64 multipartReceived = 0;

    // The uploaded files belong to the request: a pointer from getUploadedFile() dies with it, and
    // the temporary file is removed from disk.
    ~Private() { qDeleteAll(uploadedFiles); }

    qsizetype readLines(QByteArrayView data, bool requestLine);
    qsizetype readBody(QByteArrayView data);
    bool parseRequestLine(QByteArrayView line);
    void parseHeaderLine(QByteArrayView line);
    void headersDone();
    void finish();
    void decodeParameters(const QByteArray &source);
    void extractCookies();
    void parseMultipart();
};

HttpRequest::HttpRequest(const ListenerSettings &settings)
    : HttpRequest(settings.maxRequestSize, settings.maxMultiPartSize)
{
}

HttpRequest::HttpRequest(qint64 maxRequestSize, qint64 maxMultiPartSize)
    : d(std::make_unique<Private>())
{
    // Both constructors end here, so the default limits in Private are always replaced.
    d->maxSize = maxRequestSize;
    d->maxMultiPartSize = maxMultiPartSize;
}

HttpRequest::~HttpRequest() = default;

// Returns how many bytes were taken. Fewer than given means the request ended inside the data, and
// the rest is the caller's to keep: a GET of 18 bytes followed by 3 more returns 18, and those 3
// may begin the next request.
qsizetype HttpRequest::feed(QByteArrayView data)
{
    qsizetype used = 0;
    while (used < data.size()) {
        const QByteArrayView rest = data.sliced(used);
        qsizetype n = 0;
        switch (d->status) {
        case WaitForRequest:
            n = d->readLines(rest, true);
            break;
        case WaitForHeader:
            n = d->readLines(rest, false);
            break;
        case WaitForBody:
            n = d->readBody(rest);
            break;
        default:
            return used;
        }
        used += n;
        // A reader that takes nothing would be offered the same bytes for ever.
        if (n == 0)
            break;
    }
    return used;
}

// Reads whole lines; a line that is not yet complete waits in lineBuffer. The
// head (request line and headers) never holds more than its limit: bytes past
// it are not taken.
qsizetype HttpRequest::Private::readLines(QByteArrayView data, bool requestLine)
{
    // The smaller limit is the one a growing head passes first.
    const bool requestLimitFirst = maxSize < qint64(maxHeaderBytes);
    // The limit in force also picks the abort status: AbortSize when the whole request may be no
    // larger than this, AbortHeaderSize when only the head is too long. Equal limits count as the
    // latter.
    const qint64 headLimit = requestLimitFirst ? maxSize : qint64(maxHeaderBytes);
    qsizetype used = 0;
    while (used < data.size() && (status == WaitForRequest || status == WaitForHeader)) {
        const qsizetype newline = data.indexOf('\n', used);
        const qsizetype end = newline < 0 ? data.size() : newline + 1;
        const qsizetype n = end - used;
        if (received + n > headLimit) {
            // Counting stops one byte above the limit. With a limit of 16000, 15990 bytes received
            // and a piece of 50, 11 are taken and received ends at 16001.
            const qsizetype taken = qsizetype(qBound<qint64>(0, headLimit - received + 1, n));
            received += taken;
            lineBuffer.clear();
            if (requestLimitFirst) {
                QLOG_WARN() << "HttpRequest: received too many bytes";
                status = AbortSize;
            } else {
                QLOG_WARN() << "HttpRequest: request line and headers are too large";
                status = AbortHeaderSize;
            }
            return used + taken;
        }
        // Counted before the line is parsed, because headersDone() subtracts received from maxSize
        // and needs the blank line included.
        received += n;
        const QByteArrayView piece = data.sliced(used, n);
        used = end;
        if (newline < 0) {
            lineBuffer.append(piece);
            break;
        }
        // A line that came whole is parsed where it lies; only one split across reads is joined.
        QByteArray joined;
        QByteArrayView line = piece;
        if (!lineBuffer.isEmpty()) {
            lineBuffer.append(piece);
            // The view does not own its bytes, so joined has to live as long as line does. The
            // exchange also leaves lineBuffer empty for the next line.
            joined = std::exchange(lineBuffer, QByteArray());
            line = joined;
        }
        // A line may end in a bare newline as well as in CR LF.
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (requestLine || status == WaitForRequest) {
            // Blank lines ahead of the request line are skipped, though they still count towards
            // the limit.
            if (line.trimmed().isEmpty())
                continue;
            if (!parseRequestLine(line)) {
                QLOG_WARN() << "HttpRequest: received broken HTTP request, invalid first line";
                status = AbortBroken;
                return used;
            }
            status = WaitForHeader;
            // The same data may go on with headers, and with the flag still set the next line
            // would be parsed as a request line.
            requestLine = false;
        } else if (line.isEmpty()) {
            // Changes the status, which ends the loop: what follows the blank line is left for
            // readBody() or for the next request.
            headersDone();
        } else {
            parseHeaderLine(line);
        }
    }
    return used;
}

// Three words parted by single blanks.
bool HttpRequest::Private::parseRequestLine(QByteArrayView line)
{
    // In "GET /a?b=1 HTTP/1.1" the blanks are at 3 and 10. A third one, as in "GET  / HTTP/1.1"
    // with its doubled blank, makes the line invalid.
    line = line.trimmed();
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    if (second < 0 || line.indexOf(' ', second + 1) >= 0)
        return false;
    const QByteArrayView versionWord = line.sliced(second + 1);
    if (!versionWord.contains("HTTP"))
        return false;
    method = line.first(first).trimmed().toByteArray();
    rawPath = line.sliced(first + 1, second - first - 1).toByteArray();
    // Still holds the query and the percent codes; finish() takes them out. rawPath stays as it
    // was sent.
    path = rawPath;
    version = versionWord.toByteArray();
    return true;
}

void HttpRequest::Private::parseHeaderLine(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
        // Names are stored in lower case, which is what makes the lookups in getHeader() ignore
        // case.
        currentHeader = line.first(colon).trimmed().toByteArray().toLower();
        headers.insert(currentHeader, line.sliced(colon + 1).trimmed().toByteArray());
    } else if (!currentHeader.isEmpty()) {
        // The continuation joins the value it continues, in place: one value per header,
        // holding about the bytes received, however many lines it was folded into.
        const auto it = headers.find(currentHeader); // the latest value of that name
        if (it != headers.end())
            it.value().append(' ').append(line.trimmed());
    }
}

// Runs once, at the blank line, and settles how the body is framed and where it goes. It leaves
// the status at Complete, WaitForBody or an abort.
void HttpRequest::Private::headersDone()
{
    const QByteArray contentType = headers.value(QByteArrayLiteral("content-type"));
    if (contentType.startsWith("multipart/form-data")) {
        const qsizetype at = contentType.indexOf("boundary=");
        if (at >= 0) {
            // 9 is the length of "boundary=". From boundary="xY"; charset=utf-8 the semicolon cuts
            // off the charset and the quotes are then removed, which leaves xY.
            boundary = contentType.mid(at + 9);
            const qsizetype semicolon = boundary.indexOf(';');
            if (semicolon >= 0)
                boundary.truncate(semicolon);
            boundary = boundary.trimmed();
            if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
                boundary = boundary.mid(1, boundary.size() - 2);
        }
    }

    // Request bodies are framed by Content-Length only. A chunked body would
    // be read as the next request, and with a proxy in front that reads it
    // otherwise, requests could be smuggled past it.
    if (headers.contains(QByteArrayLiteral("transfer-encoding"))) {
        QLOG_WARN() << "HttpRequest: received broken HTTP request, unsupported Transfer-Encoding";
        status = AbortBroken;
        return;
    }

    const QList<QByteArray> lengths = headers.values(QByteArrayLiteral("content-length"));
    expectedBodySize = 0;
    if (!lengths.isEmpty()) {
        bool ok = false;
        const QByteArray text = lengths.first().trimmed();
        // ok turns false for empty text, for anything but a number and for a number beyond 64
        // bits.
        const qint64 size = text.toLongLong(&ok);
        // A length that is no plain number, or two lengths that differ, would
        // let this server and a proxy in front of it disagree on where the
        // body ends.
        bool consistent = ok && size >= 0;
        // Compared as text, so 10 and 010 count as different and are refused, while the same
        // length sent twice is accepted.
        for (const QByteArray &other : lengths)
            consistent = consistent && other.trimmed() == text;
        if (!consistent) {
            QLOG_WARN() << "HttpRequest: received broken HTTP request, invalid Content-Length";
            status = AbortBroken;
            return;
        }
        expectedBodySize = size;
    }

    // Without a body no further byte may ever come, so the request has to be completed here rather
    // than in readBody().
    if (expectedBodySize == 0) {
        finish();
        return;
    }
    if (boundary.isEmpty()) {
        // Written as a subtraction because expectedBodySize + received could overflow for a huge
        // Content-Length. With maxSize at 16000 and a head of 400 bytes, a body of up to 15600
        // fits.
        if (expectedBodySize > maxSize - received) {
            QLOG_WARN() << "HttpRequest: expected body is too large";
            status = AbortSize;
            return;
        }
        // Only after the check above, so the length a client claims cannot reserve more than the
        // limit allows.
        body.reserve(expectedBodySize);
    } else {
        if (expectedBodySize > maxMultiPartSize) {
            QLOG_WARN() << "HttpRequest: expected multipart body is too large";
            status = AbortSize;
            return;
        }
        multipartFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/quentra-upload-XXXXXX");
        if (!multipartFile->open()) {
            QLOG_ERROR() << "HttpRequest: cannot create temporary file for the multipart body";
            status = AbortBroken;
            return;
        }
    }
    status = WaitForBody;
}

qsizetype HttpRequest::Private::readBody(QByteArrayView data)
{
    if (boundary.isEmpty()) {
        // Never takes more than the body still lacks: with 7 of 10 bytes present and 5 offered, 3
        // are taken and 2 stay with the caller.
        const qsizetype n = qsizetype(qMin<qint64>(data.size(), expectedBodySize - body.size()));
        received += n;
        if (received > maxSize) {
            QLOG_WARN() << "HttpRequest: received too many bytes";
            status = AbortSize;
            return n;
        }
        body.append(data.first(n));
        if (body.size() >= expectedBodySize)
            finish();
        return n;
    }
    const qsizetype n = qsizetype(qMin<qint64>(data.size(), expectedBodySize - multipartReceived));
    multipartReceived += n;
    if (multipartReceived > maxMultiPartSize) {
        QLOG_WARN() << "HttpRequest: received too many multipart bytes";
        status = AbortSize;
        return n;
    }
    // A short write, as on a full disk, counts as a failure too.
    if (multipartFile->write(data.constData(), n) != n) {
        QLOG_ERROR() << "HttpRequest: cannot store the multipart body";
        status = AbortBroken;
        return n;
    }
    if (multipartReceived >= expectedBodySize) {
        // Has to come before finish(), which sets Complete. The form fields are therefore inserted
        // ahead of the query parameters.
        parseMultipart();
        finish();
    }
    return n;
}

void HttpRequest::Private::finish()
{
    // The query is split off before the path is decoded, so an encoded %3F stays part of the path.
    const qsizetype question = path.indexOf('?');
    if (question >= 0) {
        decodeParameters(path.mid(question + 1));
        path.truncate(question);
    }
    const QByteArray contentType = headers.value(QByteArrayLiteral("content-type"));
    // A body without any content type is read as a form as well. It is decoded after the query, so
    // for /a?x=1 with the body x=2 getParameter("x") gives 2.
    if (boundary.isEmpty() && !body.isEmpty()
        && (contentType.isEmpty() || contentType.startsWith("application/x-www-form-urlencoded")))
        decodeParameters(body);
    path = urlDecode(path);
    extractCookies();
    status = Complete;
}

void HttpRequest::Private::decodeParameters(const QByteArray &source)
{
    // Splitting and trimming come before decoding, so encoded separators and blanks survive:
    // "a=1%262&b" gives a the value "1&2" and b an empty one.
    const QList<QByteArray> pieces = source.split('&');
    for (const QByteArray &piece : pieces) {
        const qsizetype equals = piece.indexOf('=');
        if (equals >= 0) {
            parameters.insert(urlDecode(piece.left(equals).trimmed()), urlDecode(piece.mid(equals + 1).trimmed()));
        } else if (!piece.isEmpty()) {
            parameters.insert(urlDecode(piece.trimmed()), QByteArray());
        }
    }
}

void HttpRequest::Private::extractCookies()
{
    // values() lists the newest header line first and insert() replaces, so for a name in several
    // Cookie lines the line received first wins, while within one line the last one does.
    const QList<QByteArray> lines = headers.values(QByteArrayLiteral("cookie"));
    for (const QByteArray &line : lines) {
        for (const QByteArray &part : line.split(';')) {
            const qsizetype equals = part.indexOf('=');
            const QByteArray name = (equals < 0 ? part : part.left(equals)).trimmed();
            if (name.isEmpty())
                continue;
            QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            cookies.insert(name, value);
        }
    }
    // The cookies are reached through getCookie() only; a completed request no longer shows the
    // header.
    headers.remove(QByteArrayLiteral("cookie"));
}

// Splits the stored multipart body into form fields and uploaded files.
void HttpRequest::Private::parseMultipart()
{
    if (!multipartFile->seek(0))
        return;
    const QByteArray all = multipartFile->readAll();
    // Deletes the temporary file at once, as the whole body is now in memory.
    multipartFile.reset();
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = all.indexOf(delimiter);
    while (at >= 0) {
        qsizetype partStart = at + delimiter.size();
        // Two dashes after the delimiter mark the closing one.
        if (all.mid(partStart, 2) == "--")
            break;
        if (all.mid(partStart, 2) == "\r\n")
            partStart += 2;
        else if (all.mid(partStart, 1) == "\n")
            partStart += 1;
        const qsizetype next = all.indexOf(delimiter, partStart);
        // A part with no delimiter after it is incomplete and is dropped.
        if (next < 0)
            break;
        const QByteArray part = all.mid(partStart, next - partStart);
        // Moved on before the checks below: their continue would otherwise meet the same part
        // again without end.
        at = next;

        qsizetype headerEnd = part.indexOf("\r\n\r\n");
        qsizetype contentStart = headerEnd + 4;
        if (headerEnd < 0) {
            headerEnd = part.indexOf("\n\n");
            contentStart = headerEnd + 2;
        }
        if (headerEnd < 0)
            continue;
        // The line break ahead of a delimiter belongs to the delimiter. Just one is removed, so
        // content that ends in a line break of its own keeps it.
        QByteArray content = part.mid(contentStart);
        if (content.endsWith("\r\n"))
            content.chop(2);
        else if (content.endsWith('\n'))
            content.chop(1);

        QByteArray fieldName;
        QByteArray fileName;
        bool hasFileName = false;
        for (QByteArray line : part.left(headerEnd).split('\n')) {
            line = line.trimmed();
            if (!line.toLower().startsWith("content-disposition:"))
                continue;
            // 20 is the length of "content-disposition:", counted from the start of the trimmed
            // line.
            for (const QByteArray &attribute : line.mid(20).split(';')) {
                const QByteArray a = attribute.trimmed();
                auto quoted = [](QByteArray v) {
                    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                        v = v.mid(1, v.size() - 2);
                    return v;
                };
                if (a.startsWith("name="))
                    fieldName = quoted(a.mid(5));
                else if (a.startsWith("filename=")) {
                    fileName = quoted(a.mid(9));
                    // Kept apart from the name itself, because a part with filename="" is still a
                    // file: it gives an empty parameter and an empty uploaded file.
                    hasFileName = true;
                }
            }
        }
        if (fieldName.isEmpty())
            continue;
        if (!hasFileName) {
            parameters.insert(fieldName, content);
            continue;
        }
        // Only the base name: the client's folders mean nothing here.
        const qsizetype slash = qMax(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\'));
        // Without a slash the index is -1 and the whole name is kept; C:\pics\a.png has its last
        // one at 7 and gives a.png.
        parameters.insert(fieldName, fileName.mid(slash + 1));
        auto *file = new QTemporaryFile(QDir::tempPath() + "/quentra-upload-XXXXXX");
        // Flushed and rewound, so a reader finds the whole content from the first byte, through
        // this object or by the file's name.
        if (file->open() && file->write(content) == content.size() && file->flush() && file->seek(0)) {
            // A second file for the same field replaces the first, which would leak if it were not
            // deleted here. For a new field this deletes null, which does nothing.
            delete uploadedFiles.value(fieldName);
            uploadedFiles.insert(fieldName, file);
        } else {
            // The parameter with the file name stays, but getUploadedFile() gives null for this
            // field unless an earlier part stored one.
            delete file;
        }
    }
}

HttpRequest::RequestStatus HttpRequest::getStatus() const
{
    return d->status;
}

QByteArray HttpRequest::getMethod() const
{
    return d->method;
}

QByteArray HttpRequest::getPath() const
{
    return d->path;
}

const QByteArray &HttpRequest::getRawPath() const
{
    return d->rawPath;
}

QByteArray HttpRequest::getVersion() const
{
    return d->version;
}

// For a repeated header this is the value received last; getHeaders() gives them all.
QByteArray HttpRequest::getHeader(const QByteArray &name) const
{
    return d->headers.value(name.toLower());
}

QList<QByteArray> HttpRequest::getHeaders(const QByteArray &name) const
{
    QList<QByteArray> values = d->headers.values(name.toLower());
    // QMultiMap lists the newest value first; reversed, they come in the order they were received.
    std::reverse(values.begin(), values.end());
    return values;
}

const QMultiMap<QByteArray, QByteArray> &HttpRequest::getHeaderMap() const
{
    return d->headers;
}

// The value inserted last when the name occurs more than once.
QByteArray HttpRequest::getParameter(const QByteArray &name) const
{
    return d->parameters.value(name);
}

QList<QByteArray> HttpRequest::getParameters(const QByteArray &name) const
{
    QList<QByteArray> values = d->parameters.values(name);
    std::reverse(values.begin(), values.end());
    return values;
}

const QMultiMap<QByteArray, QByteArray> &HttpRequest::getParameterMap() const
{
    return d->parameters;
}

// Empty for a multipart request, whose content is found in the parameters and the uploaded files.
const QByteArray &HttpRequest::getBody() const
{
    return d->body;
}

QByteArray HttpRequest::getCookie(const QByteArray &name) const
{
    return d->cookies.value(name);
}

const QMap<QByteArray, QByteArray> &HttpRequest::getCookieMap() const
{
    return d->cookies;
}

// Null when the field brought no file. The request keeps ownership, so the caller must not delete
// it.
QTemporaryFile *HttpRequest::getUploadedFile(const QByteArray &fieldName) const
{
    return d->uploadedFiles.value(fieldName);
}

QHostAddress HttpRequest::getPeerAddress() const
{
    return d->peerAddress;
}

void HttpRequest::setPeerAddress(const QHostAddress &address)
{
    d->peerAddress = address;
}

// Decodes form encoding in a single pass, so decoded text is not decoded again: %2541 becomes %41,
// not A. A percent sign without two hex digits after it is copied as it is, as in "100%".
QByteArray HttpRequest::urlDecode(const QByteArray &source)
{
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QByteArray result;
    result.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char c = source.at(i);
        if (c == '+') {
            result.append(' ');
        } else if (c == '%' && i + 2 < source.size() && hexValue(source.at(i + 1)) >= 0
                   && hexValue(source.at(i + 2)) >= 0) {
            // For %41 this is 4 * 16 + 1 = 65, the letter A.
            result.append(char(hexValue(source.at(i + 1)) * 16 + hexValue(source.at(i + 2))));
            // Skips the two digits; the loop itself steps over the percent sign.
            i += 2;
        } else {
            result.append(c);
        }
    }
    return result;
}

} // namespace quentra
