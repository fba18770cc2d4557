#include "covercontrollerv2.h"

#include "apirequest.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "zimbrellibraries.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace {

// The cover file named by the path parts after "cover", or empty when the name could lead
// outside the covers folder: no "..", no absolute or drive paths, no backslashes, no NULs, and
// the resolved file (after symbolic links) must still lie inside the folder.
QString coverFile(const QString &coversFolder, const QStringList &nameParts)
{
    if (nameParts.isEmpty())
        return {};
    for (const QString &part : nameParts) {
        if (part == QLatin1String("..") || part.contains(QLatin1Char('\\')) || part.contains(QChar(0))
            || part.contains(QLatin1Char(':')))
            return {};
    }
    const QString name = nameParts.join(QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name))
        return {};

    const QString folder = QFileInfo(coversFolder).canonicalFilePath();
    if (folder.isEmpty())
        return {};
    const QString file = QFileInfo(folder + QLatin1Char('/') + name).canonicalFilePath();
    if (file.isEmpty() || !file.startsWith(folder + QLatin1Char('/')))
        return {};
    return file;
}

} // namespace

void CoverControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "image/jpeg");
    const QStringList parts = ApiRequest::pathParts(request);
    const int libraryId = ApiRequest::libraryIdPart(parts, 3);

    const QString libraryName = DBHelper::getLibraryName(libraryId);
    const ZimbrelLibraries libraries;
    const QString libraryPath = libraryName.isEmpty() ? QString() : libraries.getPath(libraryName);
    const QString file = libraryPath.isEmpty()
            ? QString()
            : coverFile(libraryCoversFolderPath(libraryPath), parts.mid(5));

    QImage image;
    if (file.isEmpty() || !QFileInfo(file).isFile() || !image.load(file)) {
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    response.write(bytes, true);
}
