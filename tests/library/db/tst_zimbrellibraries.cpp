// The library registry: the "LIBRARIES" settings value in its current and legacy byte layouts,
// ids, and the id file in each library's metadata folder.
#include "databasemanagement.h"
#include "libraryfixtures.h"
#include "testsupport.h"
#include "zimbrellibraries.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace LibraryFixtures;

namespace {

// The byte layouts written field by field, as the stored format describes them.
void writeString(QByteArray &out, const QString &text)
{
    // Append mode matters: each helper opens its own stream on the same array, and any other write
    // mode would start at the front and overwrite the fields already there. QDataStream writes
    // big-endian by default.
    QDataStream stream(&out, QIODevice::Append);
    // A null string is a bare marker with no text behind it, which keeps it apart from an empty
    // string, written as a byte count of 0.
    if (text.isNull()) {
        stream << quint32(0xFFFFFFFF);
        return;
    }
    // The count is in bytes, not characters, and each UTF-16 unit takes two: "Zed" is written as 6
    // followed by three 16-bit values.
    stream << quint32(text.size() * 2);
    for (QChar c : text)
        stream << quint16(c.unicode());
}

void writeInt(QByteArray &out, qint32 value)
{
    QDataStream stream(&out, QIODevice::Append);
    stream << value;
}

void writeUInt(QByteArray &out, quint32 value)
{
    QDataStream stream(&out, QIODevice::Append);
    stream << value;
}

// An entry here carries no uuid and has its id between name and path. currentValue() puts the path
// second, the id third and the uuid last, and neither layout holds a version number that tells
// them apart.
QByteArray legacyValue(const QList<std::tuple<QString, int, QString>> &entries) // name, id, path; in key order
{
    QByteArray out;
    writeUInt(out, quint32(entries.size()));
    for (const auto &[name, id, path] : entries) {
        writeString(out, name);
        writeInt(out, id);
        writeString(out, path);
    }
    return out;
}

QByteArray currentValue(const QList<LibraryEntry> &entries)
{
    QByteArray out;
    writeUInt(out, quint32(entries.size()));
    for (const LibraryEntry &entry : entries) {
        writeString(out, entry.name);
        writeString(out, entry.path);
        writeInt(out, entry.id);
        QDataStream stream(&out, QIODevice::Append);
        // The uuid takes 16 bytes: 4 + 2 + 2 here and 8 from the loop below. The casts fix the
        // width of each field, since the stream picks its format from the argument type.
        stream << quint32(entry.uuid.data1) << quint16(entry.uuid.data2) << quint16(entry.uuid.data3);
        for (uchar byte : entry.uuid.data4)
            stream << quint8(byte);
    }
    return out;
}

// A missing key and a stored empty array both come back as an empty array, so this helper cannot
// tell them apart.
QByteArray storedValue()
{
    QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("LIBRARIES")).toByteArray();
}

// The QSettings destructor writes pending changes out, so the value is in the file by the time
// this returns and a ZimbrelLibraries built next can load it.
void store(const QByteArray &value)
{
    QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("LIBRARIES"), value);
}

// An unreadable or missing file gives a null string, which fails any comparison with uuid text.
// Latin-1 maps each byte to one character, so a caller can turn the result back into the exact
// bytes of the file.
QString readIdFile(const QString &libraryPath)
{
    QFile file(ZimbrelLibraries::idFilePath(libraryPath));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

// The tests keep state in two places. The settings file is removed by init() before each test row,
// so a row starts with no stored list, while the folders in m_dir stay until the test object goes.
// A test that depends on the absence of an id file therefore needs a folder name that no other
// test or row fills.
class TestZimbrelLibraries : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The result is ignored because the file is normally absent when the previous test stored
        // nothing.
        QFile::remove(ZimbrelLibraries::settingsFilePath());
        QVERIFY(QDir().mkpath(QFileInfo(ZimbrelLibraries::settingsFilePath()).path()));
    }

    void settingsFileIsTheLibraryProgramsOne()
    {
        // The file is named after the application, so this holds only while the test runs under
        // the application name ZimbrelLibrary.
        QVERIFY(ZimbrelLibraries::settingsFilePath().endsWith(QStringLiteral("/ZimbrelLibrary.ini")));
        QVERIFY(ZimbrelLibraries::settingsFilePath().startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
    }

    // The path is kept between calls: it must still follow every change to what it is made of.
    void settingsFileFollowsTheFoldersAndNames()
    {
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        const QByteArray home = qgetenv("HOME");
        const QString application = QCoreApplication::applicationName();
        const QString organization = QCoreApplication::organizationName();
        // The environment and the application names belong to the whole process, so leaving them
        // changed would send later tests to another settings file. A failing QCOMPARE returns from
        // the function at once, which is why the same lambda also sits in a scope guard.
        const auto restore = [&] {
            qputenv("XDG_DATA_HOME", dataHome);
            qputenv("HOME", home);
            QCoreApplication::setApplicationName(application);
            QCoreApplication::setOrganizationName(organization);
            QStandardPaths::setTestModeEnabled(false);
        };
        auto restoreOnFailure = qScopeGuard(restore);
        // Asking before anything changes also fills the kept path, so the later calls show whether
        // it is refreshed.
        const QString before = ZimbrelLibraries::settingsFilePath();
        // What QStandardPaths says, worked out afresh, is the truth the kept path must match.
        const auto expected = [] {
            // AppLocalDataLocation itself contains the organization and application names, so a
            // change of either moves the folder. The application name also gives the file name.
            return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/")
                + QCoreApplication::applicationName() + QStringLiteral(".ini");
        };
        QCOMPARE(before, expected());

        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        QCOMPARE(ZimbrelLibraries::settingsFilePath(), expected());
        QVERIFY(ZimbrelLibraries::settingsFilePath().startsWith(m_dir.filePath(QStringLiteral("data/"))));

        // HOME counts only once XDG_DATA_HOME is unset: QStandardPaths then falls back to
        // .local/share below the home folder.
        qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        QCOMPARE(ZimbrelLibraries::settingsFilePath(), expected());
        QVERIFY(ZimbrelLibraries::settingsFilePath().startsWith(m_dir.filePath(QStringLiteral("home/.local/share/"))));

        QCoreApplication::setApplicationName(QStringLiteral("OtherProgram"));
        QCOMPARE(ZimbrelLibraries::settingsFilePath(), expected());
        QVERIFY(ZimbrelLibraries::settingsFilePath().endsWith(QStringLiteral("/OtherProgram.ini")));

        QCoreApplication::setOrganizationName(QStringLiteral("Someone"));
        QCOMPARE(ZimbrelLibraries::settingsFilePath(), expected());

        // Test mode moves the standard locations below .qttest in the home folder, with no change
        // to the environment or the names, so a path checked only against those would be stale
        // here.
        QStandardPaths::setTestModeEnabled(true);
        QCOMPARE(ZimbrelLibraries::settingsFilePath(), expected());
        QVERIFY(ZimbrelLibraries::settingsFilePath().contains(QStringLiteral("/.qttest/")));

        // The guard would fire only after the last comparison. Dismissing it and restoring by hand
        // lets that comparison check that the path returns to its first value.
        restoreOnFailure.dismiss();
        restore();
        QCOMPARE(ZimbrelLibraries::settingsFilePath(), before);
    }

    void saveAndLoadRoundTrip()
    {
        const QString a = m_dir.filePath(QStringLiteral("A"));
        const QString b = m_dir.filePath(QStringLiteral("B b"));
        // The metadata folders must exist before the libraries are added, or no id files could be
        // written for the comparison further down.
        QVERIFY(QDir().mkpath(libraryDataFolderPath(a)));
        QVERIFY(QDir().mkpath(libraryDataFolderPath(b)));
        {
            ZimbrelLibraries libraries;
            QVERIFY(libraries.isEmpty());
            libraries.addLibrary(QStringLiteral("Zed"), a);
            libraries.addLibrary(QStringLiteral("Ála"), b);
            QVERIFY(libraries.save());
        }
        // No load() call is needed, as the constructor reads the stored list.
        const ZimbrelLibraries loaded;
        // Names come back in the order they were added, not sorted, and ids were handed out in
        // that order too: "Zed" has 1 and "Ála" has 2.
        QCOMPARE(loaded.getNames(), (QStringList { "Zed", "Ála" }));
        QCOMPARE(loaded.getPath(QStringLiteral("Zed")), a);
        QCOMPARE(loaded.getPath(2), b);
        QCOMPARE(loaded.getId(QStringLiteral("Ála")), 2);
        QCOMPARE(loaded.getName(1), QStringLiteral("Zed"));
        // The uuid is kept twice, in the settings list and in the library's own folder, and both
        // must agree.
        QCOMPARE(loaded.getUuid(QStringLiteral("Zed")).toString(QUuid::WithoutBraces), readIdFile(a));
        QCOMPARE(loaded.getUuid(QStringLiteral("Ála")).toString(QUuid::WithoutBraces), readIdFile(b));

        // The stored bytes follow the documented layout.
        QCOMPARE(storedValue(), currentValue(loaded.getLibraries()));
        // A copy is independent.
        ZimbrelLibraries copy(loaded);
        copy.remove(QStringLiteral("Zed"));
        QCOMPARE(loaded.getNames().size(), 2);
        QCOMPARE(copy.getNames(), QStringList { "Ála" });
    }

    // A missing key leaves the list in memory alone. A key that is present but unreadable empties
    // it, as unreadableValues() checks.
    void loadKeepsListWithoutKey()
    {
        ZimbrelLibraries libraries;
        libraries.addLibrary(QStringLiteral("x"), m_dir.filePath(QStringLiteral("x")));
        libraries.load(); // nothing stored yet
        QCOMPARE(libraries.getNames(), QStringList { "x" });
    }

    void legacyLayoutIsConverted()
    {
        const QString one = m_dir.filePath(QStringLiteral("legacy1"));
        const QString two = m_dir.filePath(QStringLiteral("legacy2"));
        QVERIFY(QDir().mkpath(libraryDataFolderPath(one)));
        QVERIFY(QDir().mkpath(libraryDataFolderPath(two)));
        // The ids 4 and 2 are neither consecutive nor ascending, so they can only match if they
        // are taken from the stored value instead of being counted anew.
        store(legacyValue({ { QStringLiteral("Alpha"), 4, one }, { QStringLiteral("Beta"), 2, two } }));

        const ZimbrelLibraries libraries;
        QCOMPARE(libraries.getNames(), (QStringList { "Alpha", "Beta" }));
        QCOMPARE(libraries.getId(QStringLiteral("Alpha")), 4);
        QCOMPARE(libraries.getPath(2), two);
        // The legacy layout has no uuid, so the conversion has to provide one for each entry and
        // write it to that library's id file.
        for (const LibraryEntry &entry : libraries.getLibraries()) {
            QVERIFY(!entry.uuid.isNull());
            QCOMPARE(readIdFile(entry.path), entry.uuid.toString(QUuid::WithoutBraces));
        }
        QVERIFY(libraries.getUuid(QStringLiteral("Alpha")) != libraries.getUuid(QStringLiteral("Beta")));
        // Rewritten at once in the current layout.
        QCOMPARE(storedValue(), currentValue(libraries.getLibraries()));
        // A second load must find the same uuids, so the identity given during conversion has to
        // last beyond the object that made it.
        const ZimbrelLibraries again;
        QCOMPARE(again.getLibraries(), libraries.getLibraries());
    }

    void currentLayoutIsNeverTakenForLegacy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("id");
        QTest::addRow("ordinary path") << m_dir.filePath(QStringLiteral("cur")) << 1;
        // Read as the older layout, the path's byte count 4 would become the id and its two
        // characters, 0x002F and 0x0063, the next byte count, 0x002F0063. That is odd, and
        // QDataStream refuses an odd count for a QString.
        QTest::addRow("short path") << QStringLiteral("/c") << 1;
        // Here the path's count 0 would become the id and the real id 1 the byte count of the
        // path, again odd and refused.
        QTest::addRow("empty path") << QString("") << 1;
        // Read as the older layout this parses without a stream error, leaving bytes over.
        QTest::addRow("empty path, even id") << QString("") << 2;
    }
    void currentLayoutIsNeverTakenForLegacy()
    {
        QFETCH(QString, path);
        QFETCH(int, id);
        const LibraryEntry entry { QStringLiteral("A"), path, id, QUuid::createUuid() };
        store(currentValue({ entry }));
        const ZimbrelLibraries libraries;
        // The uuid has to survive as well, since treating the value as legacy would give the
        // library a new identity.
        QCOMPARE(libraries.getLibraries(), QList<LibraryEntry> { entry });
    }

    void unreadableValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QByteArray truncated = currentValue({ { QStringLiteral("A"), QStringLiteral("/a"), 1, QUuid::createUuid() },
                                              { QStringLiteral("B"), QStringLiteral("/b"), 2, QUuid::createUuid() } });
        // This cuts into the last uuid, leaving 11 of its 16 bytes. The first entry is still
        // complete, yet the whole list must be rejected, not loaded in part.
        truncated.chop(5);
        QTest::addRow("corrupt marker") << QByteArray::fromHex("ffffffff");
        QTest::addRow("truncated") << truncated;
        // The first four bytes, "not ", read as an entry count of about 1.85 billion, so a reader
        // must not reserve memory by the count alone.
        QTest::addRow("garbage") << QByteArray("not a list at all");
        QTest::addRow("empty") << QByteArray();
    }
    void unreadableValues()
    {
        QFETCH(QByteArray, value);
        store(value);
        ZimbrelLibraries libraries;
        // An entry is added first so that the list is not empty before load(). Otherwise the final
        // check would pass even if load() did nothing.
        libraries.addLibrary(QStringLiteral("before"), m_dir.filePath(QStringLiteral("before")));
        libraries.load();
        QVERIFY(libraries.isEmpty());
    }

    void idFileIsReused_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Both rows hold the same uuid in different spellings, so one expected value serves both.
        QTest::addRow("plain") << QByteArray("6f1c2a3e-1111-4222-8333-944455556666");
        QTest::addRow("braces and line end") << QByteArray("{6f1c2a3e-1111-4222-8333-944455556666}\n");
    }
    void idFileIsReused()
    {
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath(QStringLiteral("withid"));
        QVERIFY(QDir().mkpath(libraryDataFolderPath(path)));
        QFile file(ZimbrelLibraries::idFilePath(path));
        // The rows share one folder, so the content left by the previous row has to be replaced.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing flushes the text to disk; without it the library could read an empty file and
        // write an id of its own.
        file.close();

        ZimbrelLibraries libraries;
        libraries.addLibrary(QStringLiteral("with id"), path);
        QCOMPARE(libraries.getUuid(QStringLiteral("with id")), QUuid(QStringLiteral("6f1c2a3e-1111-4222-8333-944455556666")));
        QCOMPARE(readIdFile(path).toLatin1(), content); // untouched
    }

    void idFileIsWritten_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addRow("missing") << QByteArray();
        QTest::addRow("not a uuid") << QByteArray("hello");
    }
    void idFileIsWritten()
    {
        QFETCH(QByteArray, content);
        // The row name is part of the folder name, so an id file written in one row cannot be
        // picked up in the other.
        const QString path = m_dir.filePath(QStringLiteral("noid%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(libraryDataFolderPath(path)));
        if (!content.isEmpty()) {
            QFile file(ZimbrelLibraries::idFilePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        ZimbrelLibraries libraries;
        libraries.addLibrary(QStringLiteral("fresh"), path);
        const QUuid uuid = libraries.getUuid(QStringLiteral("fresh"));
        QVERIFY(!uuid.isNull());
        const QString text = readIdFile(path);
        // 32 hex digits and 4 hyphens make 36, which rules out braces and a line end.
        QCOMPARE(text.size(), 36);
        QCOMPARE(text, uuid.toString(QUuid::WithoutBraces));
        QCOMPARE(text, text.toLower());

        // Added again elsewhere, it keeps its identity.
        ZimbrelLibraries other;
        // The first list was never saved, so the id file is the only place this uuid can come
        // from.
        other.addLibrary(QStringLiteral("again"), path);
        QCOMPARE(other.getUuid(QStringLiteral("again")), uuid);
    }

    void idFileCannotBeWritten()
    {
        // No metadata folder at all: the identity lives in memory only.
        const QString path = m_dir.filePath(QStringLiteral("nofolder"));
        ZimbrelLibraries libraries;
        libraries.addLibrary(QStringLiteral("n"), path);
        QVERIFY(!libraries.getUuid(QStringLiteral("n")).isNull());
        QVERIFY(!QFile::exists(ZimbrelLibraries::idFilePath(path)));
    }

    void newIds_data()
    {
        QTest::addColumn<QList<int>>("existing");
        QTest::addColumn<int>("next");
        QTest::addRow("empty") << QList<int> {} << 1;
        // A new id is the largest one plus 1, and gaps are not filled: 7 gives 8, not 1 or 3.
        QTest::addRow("2 and 7") << QList<int> { 2, 7 } << 8;
        // The largest plus 1 would be 0 here, but new ids start at 1.
        QTest::addRow("all negative") << QList<int> { -5, -1 } << 1;
        QTest::addRow("largest removed") << QList<int> { 3 } << 4;
    }
    void newIds()
    {
        QFETCH(QList<int>, existing);
        QFETCH(int, next);
        QList<LibraryEntry> entries;
        for (int id : existing)
            entries.append({ QStringLiteral("lib%1").arg(id), QStringLiteral("/l%1").arg(id), id, QUuid::createUuid() });
        // The entries go in through the settings value because addLibrary() chooses ids itself and
        // could not produce these.
        store(currentValue(entries));
        ZimbrelLibraries libraries;
        // If the stored value were rejected, the list would be empty and the next id 1, which the
        // "all negative" row would accept.
        QCOMPARE(libraries.getLibraries().size(), existing.size());
        libraries.addLibrary(QStringLiteral("new"), m_dir.filePath(QStringLiteral("new")));
        QCOMPARE(libraries.getId(QStringLiteral("new")), next);
    }

    void lookupsAndEdits()
    {
        ZimbrelLibraries libraries;
        // The three libraries get ids 1, 2 and 3 in this order, which the checks after the rename
        // and the removal rely on.
        libraries.addLibrary(QStringLiteral("comics 10"), m_dir.filePath(QStringLiteral("c10")));
        libraries.addLibrary(QStringLiteral("Comics 9"), m_dir.filePath(QStringLiteral("c9")));
        libraries.addLibrary(QStringLiteral("alpha"), m_dir.filePath(QStringLiteral("al")));

        // Each lookup has its own answer for an unknown key: -1 for an id, empty text for a path
        // or name, and a null uuid. None of them adds an entry.
        QCOMPARE(libraries.getId(QStringLiteral("unknown")), -1);
        QVERIFY(libraries.getPath(99).isEmpty());
        QVERIFY(libraries.getPath(QStringLiteral("unknown")).isEmpty());
        QVERIFY(libraries.getName(99).isEmpty());
        QVERIFY(libraries.getUuid(QStringLiteral("unknown")).isNull());
        QVERIFY(libraries.contains(QStringLiteral("alpha")));
        QVERIFY(!libraries.contains(QStringLiteral("Alpha")));

        QStringList sorted;
        for (const LibraryEntry &entry : libraries.sortedByName())
            sorted.append(entry.name);
        // Sorting ignores case and compares digit runs as numbers: 9 comes before 10, where a
        // character comparison would put "10" first.
        QCOMPARE(sorted, (QStringList { "alpha", "Comics 9", "comics 10" }));

        const QUuid uuid = libraries.getUuid(QStringLiteral("alpha"));
        libraries.rename(QStringLiteral("alpha"), QStringLiteral("omega"));
        // Renaming changes the name alone; id and uuid stay, so whatever refers to the library by
        // them still finds it.
        QCOMPARE(libraries.getId(QStringLiteral("omega")), 3);
        QCOMPARE(libraries.getUuid(QStringLiteral("omega")), uuid);
        QVERIFY(!libraries.contains(QStringLiteral("alpha")));

        libraries.remove(QStringLiteral("omega"));
        // Removing an unknown name has no effect.
        libraries.remove(QStringLiteral("not there"));
        QCOMPARE(libraries.getNames(), (QStringList { "comics 10", "Comics 9" }));
        // The largest id is gone, so it is handed out again.
        libraries.addLibrary(QStringLiteral("reuse"), m_dir.filePath(QStringLiteral("r")));
        QCOMPARE(libraries.getId(QStringLiteral("reuse")), 3);
    }

    void saveToReadOnlySettings()
    {
        // The superuser can write to a read-only file, so the second save() would succeed and the
        // test would fail for no fault of the code.
        if (::geteuid() == 0)
            QSKIP("file permissions do not bind the superuser");
        ZimbrelLibraries libraries;
        libraries.addLibrary(QStringLiteral("x"), m_dir.filePath(QStringLiteral("x")));
        // The first save creates the file, as there must be one to take the write permission from.
        QVERIFY(libraries.save());
        QFile::setPermissions(ZimbrelLibraries::settingsFilePath(), QFile::ReadOwner);
        QVERIFY(!libraries.save());
        QFile::setPermissions(ZimbrelLibraries::settingsFilePath(), QFile::ReadOwner | QFile::WriteOwner);
    }

private:
    QTemporaryDir m_dir { TestSupport::memoryFolderTemplate() };
};

ZIMBREL_LIBRARY_TEST_MAIN(TestZimbrelLibraries)

#include "tst_zimbrellibraries.moc"
