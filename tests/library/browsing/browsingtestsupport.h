#ifndef BROWSINGTESTSUPPORT_H
#define BROWSINGTESTSUPPORT_H

// Libraries for the browsing tests: real archives scanned by the real scanner into a real
// database, read back and changed from outside with the sqlite3 program.

#include "libraryfixtures.h"
#include "scannedlibrary.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

class TestLibrary
{
public:
    // Archives for `comics` (relative paths) below a new root, scanned.
    bool build(const QStringList &comics, QString *error = nullptr)
    {
        m_root = m_dir.path() + QStringLiteral("/Comics");
        return ScannedLibrary::build(m_root, comics, error);
    }
    // More archives below the same root, then a scanner update.
    bool add(const QStringList &comics, QString *error = nullptr) { return build(comics, error); }

    QString root() const { return m_root; }
    QString dataPath() const { return libraryDataFolderPath(m_root); }
    QString databaseFile() const { return libraryDatabaseFilePath(m_root); }
    QString sql(const QString &statement) const { return LibraryFixtures::sqlite(databaseFile(), statement); }
    // Runs statements that must succeed.
    bool exec(const QString &statements) const
    {
        bool ok = false;
        LibraryFixtures::sqlite(databaseFile(), statements, &ok);
        return ok;
    }
    qulonglong comicId(const QString &fileName) const
    {
        return sql(QStringLiteral("SELECT id FROM comic WHERE fileName = '%1'").arg(fileName)).toULongLong();
    }
    qulonglong folderId(const QString &path) const
    {
        return sql(QStringLiteral("SELECT id FROM folder WHERE path = '%1'").arg(path)).toULongLong();
    }
    // The comic_info column of a comic, as sqlite3 prints it.
    QString info(const QString &fileName, const QString &column) const
    {
        return sql(QStringLiteral("SELECT ci.%1 FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId "
                                  "WHERE c.fileName = '%2'")
                       .arg(column, fileName));
    }
    bool setInfo(const QString &fileName, const QString &assignments) const
    {
        return exec(QStringLiteral("UPDATE comic_info SET %1 WHERE id = (SELECT comicInfoId FROM comic "
                                   "WHERE fileName = '%2');")
                        .arg(assignments, fileName));
    }
    // Makes every statement of `kind` ("UPDATE", "INSERT", "DELETE") on `table` fail.
    bool refuse(const QString &kind, const QString &table) const
    {
        return exec(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %1 ON %2 BEGIN "
                                   "SELECT RAISE(ABORT, 'refused by the test'); END;")
                        .arg(kind, table));
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// An isolated environment and a GUI application (icons), named as the library programs.
#define ZIMBREL_BROWSING_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        LibraryFixtures::IsolatedEnvironment environment;                                                    \
        QApplication app(argc, argv);                                                                        \
        QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));                             \
        TestObject test;                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

#endif
