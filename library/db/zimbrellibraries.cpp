/*
 * Keeps the registry of libraries as a list in memory, loaded from one binary value of the
 * settings file and written back by save. Lookups scan the list in order and return the first
 * match, so of two entries with one name the later is hidden. A library's uuid also lies in an id
 * file in its data folder, which lets addLibrary give a known folder its old identity again. A
 * value in the older form is converted by load and saved at once.
 */
#include "zimbrellibraries.h"

#include "databasemanagement.h"
#include "naturalorder.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPair>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kLibrariesKey = QStringLiteral("LIBRARIES");
// A stored count with this value is taken by load as no list at all.
constexpr quint32 kCorruptCount = 0xFFFFFFFF;

bool writeIdFile(const QString &libraryPath, const QUuid &uuid)
{
    // QSaveFile writes beside the target and renames on commit, so an existing id file is either
    // kept whole or replaced whole. It makes no folders: without the data folder, open fails.
    QSaveFile file(ZimbrelLibraries::idFilePath(libraryPath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(uuid.toString(QUuid::WithoutBraces).toLatin1());
    // A failed write makes commit fail too, which is why the result of write is not looked at.
    return file.commit();
}

// The older stored form: a map from name to (id, path), without identities. Only a value that the
// map read consumes completely counts, so that a list in the current form is never misread as it.
bool readLegacy(const QByteArray &value, QMap<QString, QPair<int, QString>> &map)
{
    QDataStream in(value);
    in >> map;
    // An empty list in the current form is just the count 0, the same bytes as an empty map.
    // Refusing the empty map sends it down the current path.
    return in.status() == QDataStream::Ok && in.atEnd() && !map.isEmpty();
}

} // namespace

ZimbrelLibraries::ZimbrelLibraries(QObject *parent)
    : QObject(parent)
{
    load();
}

// A QObject cannot be copied, so only the list is taken over; the copy has no parent and none of
// the other's connections.
ZimbrelLibraries::ZimbrelLibraries(const ZimbrelLibraries &other)
    : QObject(nullptr)
    , m_libraries(other.m_libraries)
{
}

ZimbrelLibraries &ZimbrelLibraries::operator=(const ZimbrelLibraries &other)
{
    m_libraries = other.m_libraries;
    return *this;
}

ZimbrelLibraries::~ZimbrelLibraries() = default;

QString ZimbrelLibraries::settingsFilePath()
{
    // The HTTP server asks on every request. The path is worked out again only when something it
    // is made of has changed: the data and home folders, the program's names, the test mode.
    struct Cache {
        bool valid = false;
        QByteArray dataHome;
        QByteArray home;
        QString organization;
        QString application;
        bool testMode = false;
        QString path;
    };
    // One cache per thread, so it needs no lock.
    thread_local Cache cache;
    // Read under Qt's environment lock, as QStandardPaths reads them: a bare getenv() could meet
    // a qputenv() of another thread half done.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray home = qgetenv("HOME");
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    const bool testMode = QStandardPaths::isTestModeEnabled();
    // The valid flag covers the first call on a thread, when unset variables and empty names would
    // match the empty cache and return an empty path.
    if (!cache.valid || cache.dataHome != dataHome || cache.home != home || cache.organization != organization
        || cache.application != application || cache.testMode != testMode) {
        cache.path = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/")
            + application + QStringLiteral(".ini");
        cache.dataHome = dataHome;
        cache.home = home;
        cache.organization = organization;
        cache.application = application;
        cache.testMode = testMode;
        cache.valid = true;
    }
    return cache.path;
}

QUuid ZimbrelLibraries::readIdFile(const QString &libraryPath)
{
    QFile file(idFilePath(libraryPath));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    // Text that is no uuid gives the null uuid, so addLibrary treats a damaged id file like an
    // absent one and replaces it.
    return QUuid::fromString(line);
}

QString ZimbrelLibraries::idFilePath(const QString &libraryPath)
{
    return QDir(libraryDataFolderPath(libraryPath)).filePath(QStringLiteral("id"));
}

QStringList ZimbrelLibraries::getNames() const
{
    QStringList names;
    names.reserve(m_libraries.size());
    for (const LibraryEntry &entry : m_libraries)
        names.append(entry.name);
    return names;
}

QString ZimbrelLibraries::getPath(const QString &name) const
{
    for (const LibraryEntry &entry : m_libraries) {
        if (entry.name == name)
            return entry.path;
    }
    return {};
}

QString ZimbrelLibraries::getPath(int id) const
{
    for (const LibraryEntry &entry : m_libraries) {
        if (entry.id == id)
            return entry.path;
    }
    return {};
}

QString ZimbrelLibraries::getName(int id) const
{
    for (const LibraryEntry &entry : m_libraries) {
        if (entry.id == id)
            return entry.name;
    }
    return {};
}

int ZimbrelLibraries::getId(const QString &name) const
{
    for (const LibraryEntry &entry : m_libraries) {
        if (entry.name == name)
            return entry.id;
    }
    return -1;
}

QUuid ZimbrelLibraries::getUuid(const QString &name) const
{
    for (const LibraryEntry &entry : m_libraries) {
        if (entry.name == name)
            return entry.uuid;
    }
    return {};
}

bool ZimbrelLibraries::contains(const QString &name) const
{
    return std::any_of(m_libraries.cbegin(), m_libraries.cend(),
                       [&name](const LibraryEntry &entry) { return entry.name == name; });
}

void ZimbrelLibraries::remove(const QString &name)
{
    for (qsizetype i = 0; i < m_libraries.size(); ++i) {
        if (m_libraries.at(i).name == name) {
            // The id file stays on disk, so adding the same folder later finds its uuid again.
            // Returning at once also keeps the loop off the shortened list.
            m_libraries.removeAt(i);
            return;
        }
    }
}

void ZimbrelLibraries::rename(const QString &oldName, const QString &newName)
{
    for (LibraryEntry &entry : m_libraries) {
        if (entry.name == oldName) {
            // The caller has to see that the new name is free, because lookups by name stop at the
            // first match.
            entry.name = newName;
            return;
        }
    }
}

QList<LibraryEntry> ZimbrelLibraries::sortedByName() const
{
    // A copy is sorted; the list itself keeps its order, which is also the order save writes.
    QList<LibraryEntry> sorted = m_libraries;
    std::sort(sorted.begin(), sorted.end(),
              [](const LibraryEntry &a, const LibraryEntry &b) { return naturalLessThan(a.name, b.name); });
    return sorted;
}

void ZimbrelLibraries::addLibrary(const QString &name, const QString &path)
{
    // Ids 1, 2 and 5 give 6, and an empty list gives 1. Gaps are not filled, but once the entry
    // with id 5 is removed the next library gets 3.
    int largest = 0;
    for (const LibraryEntry &entry : m_libraries)
        largest = std::max(largest, entry.id);

    QUuid uuid = readIdFile(path);
    if (uuid.isNull()) {
        uuid = QUuid::createUuid();
        (void)writeIdFile(path, uuid); // kept in memory only when the folder is read-only
    }
    m_libraries.append(LibraryEntry { name, path, largest + 1, uuid });
}

void ZimbrelLibraries::load()
{
    QByteArray value;
    {
        // The block closes this settings object before save opens its own on the same file.
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        const QVariant stored = settings.value(kLibrariesKey);
        if (!stored.isValid())
            return;
        value = stored.toByteArray();
    }

    QMap<QString, QPair<int, QString>> legacy;
    if (readLegacy(value, legacy)) {
        QList<LibraryEntry> converted;
        // The map runs in name order, which becomes the order of the list. Ids are carried over,
        // while the uuids are new and replace what an id file held.
        for (auto it = legacy.cbegin(); it != legacy.cend(); ++it) {
            const QUuid uuid = QUuid::createUuid();
            (void)writeIdFile(it.value().second, uuid);
            converted.append(LibraryEntry { it.key(), it.value().second, it.value().first, uuid });
        }
        // Saving makes the conversion a single event. If the save fails, the next load converts
        // again and draws other uuids.
        m_libraries = converted;
        (void)save();
        return;
    }

    // From here on an unreadable value leaves an empty list, unlike an absent key.
    m_libraries.clear();
    QDataStream in(value);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count == kCorruptCount)
        return;
    for (quint32 i = 0; i < count; ++i) {
        LibraryEntry entry;
        // Read with the fixed width that save writes, then widened into the entry's int.
        qint32 id = 0;
        in >> entry.name >> entry.path >> id >> entry.uuid;
        // A value that ends early drops the entries already read, so a partial list is never
        // shown.
        if (in.status() != QDataStream::Ok) {
            m_libraries.clear();
            return;
        }
        entry.id = id;
        m_libraries.append(entry);
    }
}

bool ZimbrelLibraries::save()
{
    QByteArray value;
    {
        QDataStream out(&value, QIODevice::WriteOnly);
        // The count comes first and the fields follow in this order because load reads them back
        // by position.
        out << quint32(m_libraries.size());
        for (const LibraryEntry &entry : m_libraries)
            out << entry.name << entry.path << qint32(entry.id) << entry.uuid;
    }
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(kLibrariesKey, value);
    // Forces the write now, so that the status below speaks of this save and not of one still
    // pending.
    settings.sync();
    return settings.isWritable() && settings.status() == QSettings::NoError;
}
