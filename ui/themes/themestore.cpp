/*
 * Keeps a list of the theme files in a built-in and a user folder and reads, saves, imports and
 * removes themes by id. The lists hold only identity and path; themeJson reads the full content
 * from disk on demand. Importing gives the theme a new id and passes it to saveUserTheme, and both
 * saving and removing reload the user list so that it matches the folder. Ids starting with
 * "builtin/" cannot be removed.
 */
#include "themestore.h"

#include "themejson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

namespace {
const QString builtinPrefix = QStringLiteral("builtin/");
const QString userPrefix = QStringLiteral("user/");

QString newUserId()
{
    // Without braces the UUID is a plain file name, so the id passes namesPlainUserFile.
    return userPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Only "user/" + one plain file name may name a file; anything else could reach
// outside the folder or clash with a built-in theme.
bool namesPlainUserFile(const QString &id)
{
    // "user/abc" passes; "builtin/dark", "user/" and "user/a/b" do not.
    if (!id.startsWith(userPrefix))
        return false;
    const QString name = id.mid(userPrefix.size());
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}

// Family rank decides first and the short name breaks ties, so "builtin_light.json" (1) comes
// before "builtin_dark.json" (2), and names outside the known families follow alphabetically.
bool themeOrderLess(const QString &a, const QString &b)
{
    const QString shortA = themeIdFromFileName(a);
    const QString shortB = themeIdFromFileName(b);
    const int rankA = themeFamilyOrder(shortA);
    const int rankB = themeFamilyOrder(shortB);
    if (rankA != rankB)
        return rankA < rankB;
    return shortA < shortB;
}
}

ThemeMeta readThemeMeta(const QJsonObject &theme)
{
    const QJsonObject meta = theme.value(QLatin1String("meta")).toObject();
    ThemeMeta result;
    result.id = meta.value(QLatin1String("id")).toString();
    result.displayName = meta.value(QLatin1String("displayName")).toString();
    // Only the exact word "light" gives Light; a missing or unknown variant counts as Dark, unlike
    // the default of ThemeMeta.
    result.variant = meta.value(QLatin1String("variant")).toString() == QLatin1String("light")
        ? ThemeVariant::Light
        : ThemeVariant::Dark;
    result.targetApp = meta.value(QLatin1String("targetApp")).toString();
    result.version = meta.value(QLatin1String("version")).toString();
    return result;
}

// Returns an empty object for a file that cannot be opened, does not parse or holds no object at
// the top. Callers treat a file containing just "{}" the same way.
QJsonObject readJsonObjectFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

// "builtin_dark.json" gives "dark"; a name lacking the prefix or the extension keeps the rest
// unchanged.
QString themeIdFromFileName(const QString &fileName)
{
    QString name = fileName;
    if (name.endsWith(QLatin1String(".json")))
        name.chop(5);
    if (name.startsWith(QLatin1String("builtin_")))
        name.remove(0, 8);
    return name;
}

int themeFamilyOrder(const QString &shortName)
{
    if (shortName == QLatin1String("classic"))
        return 0;
    if (shortName == QLatin1String("light"))
        return 1;
    if (shortName == QLatin1String("dark"))
        return 2;
    return 3;
}

ThemeStore::ThemeStore(const QString &builtinFolder, const QString &userFolder, const QString &targetApp)
    : m_builtinFolder(builtinFolder)
    , m_userFolder(userFolder)
    , m_targetApp(targetApp)
{
    loadBuiltinThemes();
    loadUserThemes();
}

void ThemeStore::loadBuiltinThemes()
{
    m_builtinEntries.clear();
    const QDir folder(m_builtinFolder);
    QStringList names = folder.entryList({QStringLiteral("builtin_*.json")}, QDir::Files, QDir::Name);
    std::stable_sort(names.begin(), names.end(), themeOrderLess);
    for (const QString &name : std::as_const(names)) {
        const QString shortName = themeIdFromFileName(name);
        // "builtin_.json" matches the pattern but leaves no name to build an id from.
        if (shortName.isEmpty())
            continue;
        const QString path = folder.absoluteFilePath(name);
        const QJsonObject json = readJsonObjectFile(path);
        if (json.isEmpty())
            continue;
        Entry entry;
        entry.id = builtinPrefix + shortName;
        entry.filePath = path;
        entry.meta = readThemeMeta(json);
        // The file name decides the id of a built-in theme, whatever its meta object says, so
        // "builtin/dark" can be relied on as a fallback id.
        entry.meta.id = entry.id;
        m_builtinEntries.append(entry);
    }
}

void ThemeStore::loadUserThemes()
{
    m_userEntries.clear();
    const QDir folder(m_userFolder);
    if (!folder.exists())
        return;
    const QStringList names = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Unsorted);
    for (const QString &name : names) {
        const QString path = folder.absoluteFilePath(name);
        const QJsonObject json = readJsonObjectFile(path);
        if (json.isEmpty())
            continue;
        Entry entry;
        entry.meta = readThemeMeta(json);
        // A user theme keeps the id in its file; only without one is it derived from the file
        // name, "abc.json" giving "user/abc".
        if (entry.meta.id.isEmpty())
            entry.meta.id = userPrefix + name.chopped(5);
        entry.id = entry.meta.id;
        // Kept separately because the file name need not match the id, so later reads and removals
        // use this path.
        entry.filePath = path;
        m_userEntries.append(entry);
    }
}

QList<ThemeStore::ThemeInfo> ThemeStore::availableThemes() const
{
    QList<ThemeInfo> result;
    for (const QList<Entry> *list : {&m_builtinEntries, &m_userEntries}) {
        for (const Entry &entry : *list)
            result.append({entry.id, entry.meta.displayName, entry.meta.variant, list == &m_builtinEntries});
    }
    return result;
}

// Searches the built-in list first, so it wins when a user file carries the same id. The pointer
// leads into a list and becomes invalid when that list is reloaded.
const ThemeStore::Entry *ThemeStore::findEntry(const QString &id) const
{
    for (const QList<Entry> *list : {&m_builtinEntries, &m_userEntries}) {
        for (const Entry &entry : *list) {
            if (entry.id == id)
                return &entry;
        }
    }
    return nullptr;
}

bool ThemeStore::contains(const QString &id) const
{
    return findEntry(id) != nullptr;
}

QJsonObject ThemeStore::themeJson(const QString &id) const
{
    const Entry *entry = findEntry(id);
    if (entry == nullptr)
        return {};
    // Read afresh on each call, so edits to the file show up without a reload; a file deleted
    // meanwhile gives an empty object.
    QJsonObject json = readJsonObjectFile(entry->filePath);
    if (json.isEmpty())
        return json;
    // The entry lies in one of the two lists, so its address inside the built-in array tells where
    // it came from, even if a user theme has the same id.
    const bool builtin = entry >= m_builtinEntries.constData()
        && entry < m_builtinEntries.constData() + m_builtinEntries.size();
    if (builtin) {
        QJsonObject meta = json.value(QLatin1String("meta")).toObject();
        // Repeats the id rule of loadBuiltinThemes, so the returned JSON carries the id it was
        // asked for by.
        meta.insert(QStringLiteral("id"), entry->id);
        json.insert(QStringLiteral("meta"), meta);
    }
    return json;
}

QString ThemeStore::saveUserTheme(const QJsonObject &theme, QString *errorText)
{
    QDir().mkpath(m_userFolder);
    QJsonObject json = theme;
    QJsonObject meta = json.value(QLatin1String("meta")).toObject();
    QString id = meta.value(QLatin1String("id")).toString();
    // A theme with a usable user id is saved over the file of that name, while one with a
    // built-in, missing or malformed id becomes a new user theme and leaves its source alone.
    if (!namesPlainUserFile(id)) {
        id = newUserId();
        meta.insert(QStringLiteral("id"), id);
    }
    if (meta.value(QLatin1String("targetApp")).toString().isEmpty())
        meta.insert(QStringLiteral("targetApp"), m_targetApp);
    json.insert(QStringLiteral("meta"), meta);

    // "user/abc" becomes "abc.json" in the user folder.
    const QString path = m_userFolder + QLatin1Char('/') + id.mid(userPrefix.size()) + QStringLiteral(".json");
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // save leaves the previous version in place.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        file.write(QJsonDocument(normalizeThemeJsonObject(json)).toJson(QJsonDocument::Indented));
        // commit() also fails if an earlier write did, so the result of write() needs no check of
        // its own.
        written = file.commit();
    }
    const QString failure = file.errorString();
    loadUserThemes();
    if (!written) {
        if (errorText != nullptr)
            *errorText = QCoreApplication::translate("ThemeStore", "The theme could not be saved: %1").arg(failure);
        return {};
    }
    return id;
}

QString ThemeStore::importThemeFile(const QString &filePath, QString *errorText)
{
    QJsonObject json = readJsonObjectFile(filePath);
    if (json.isEmpty()) {
        if (errorText != nullptr)
            *errorText = QCoreApplication::translate("ThemeStore", "The file could not be read or is not valid JSON.");
        return {};
    }
    QJsonObject meta = json.value(QLatin1String("meta")).toObject();
    const QString fileTarget = meta.value(QLatin1String("targetApp")).toString();
    // A file that names no target program is accepted, and saveUserTheme then fills in this one.
    if (!fileTarget.isEmpty() && fileTarget != m_targetApp) {
        if (errorText != nullptr)
            *errorText = QCoreApplication::translate("ThemeStore", "This theme is for %1, not %2.").arg(fileTarget, m_targetApp);
        return {};
    }
    // Replaces whatever id the file has, so an import does not overwrite an existing theme;
    // importing the same file twice gives two themes.
    meta.insert(QStringLiteral("id"), newUserId());
    json.insert(QStringLiteral("meta"), meta);
    return saveUserTheme(json, errorText);
}

bool ThemeStore::removeUserTheme(const QString &id)
{
    if (id.startsWith(builtinPrefix))
        return false;
    // Only listed user themes can be removed, and the path comes from the entry instead of being
    // built from the id.
    const auto it = std::find_if(m_userEntries.cbegin(), m_userEntries.cend(),
                                 [&id](const Entry &entry) { return entry.id == id; });
    if (it == m_userEntries.cend())
        return false;
    if (!QFile::remove(it->filePath))
        return false;
    // Invalidates `it` along with the old list, so the entry must not be used after this.
    loadUserThemes();
    return true;
}
