#ifndef APITESTLIBRARY_H
#define APITESTLIBRARY_H

#include "comicfixtures.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class ZimbrelHttpServer;

// A real library for the API tests: comic archives made with Debian's zip, scanned into a
// database by the library scanner, registered in the test's isolated settings, and the program's
// HTTP server started on a free port. Needs a QCoreApplication named "ZimbrelLibrary" with an
// isolated environment (see ZIMBREL_LIBRARY_TEST_MAIN).
class ApiTestLibrary
{
public:
    struct ComicFile {
        QString relativePath; // "/Series/issue 1.cbz"
        QList<ComicFixtures::Entry> entries;
        ComicFixtures::Packer packer = ComicFixtures::Packer::ZipStored;
    };

    ApiTestLibrary();
    ~ApiTestLibrary();

    // The default comics (see the .cpp) below a new root; false with `error` on failure.
    bool build(QString *error);
    // Adds comics of its own before build().
    void addComic(const ComicFile &comic) { m_comics.append(comic); }
    // Scans one more library (no server start); returns its registry id or -1.
    int addLibrary(const QString &name, const QList<ComicFile> &comics, QString *error);

    bool startServer(QString *error);
    void stopServer();
    quint16 port() const { return m_port; }
    ZimbrelHttpServer *server() const { return m_server.get(); }

    int libraryId() const { return m_libraryId; }
    QString name() const { return QStringLiteral("Comics"); }
    QString root() const { return m_root; }
    QString databaseFile() const;
    QString archivePath(const QString &relativePath) const { return m_root + relativePath; }
    QByteArray libraryPrefix() const { return "/v2/library/" + QByteArray::number(m_libraryId); }

    // Ids read back from the database with the sqlite3 program.
    qulonglong comicId(const QString &relativePath) const;
    qulonglong folderId(const QString &relativePath) const;
    QString comicHash(const QString &relativePath) const;
    // One sqlite3 query on the library's database, trimmed output.
    QString sql(const QString &statement) const;

    // The archive's page entries in reading order, read back with unzip -p.
    static QList<QByteArray> pagesInReadingOrder(const QString &archivePath, QString *error);

    static bool scan(const QString &root, QString *error);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QList<ComicFile> m_comics;
    int m_libraryId = -1;
    std::unique_ptr<ZimbrelHttpServer> m_server;
    quint16 m_port = 0;
};

#endif
