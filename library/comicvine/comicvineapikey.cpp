#include "comicvineapikey.h"

#include "apikeystore.h"
#include "zimbrelconstants.h"
#include "zimbrellibraries.h"

#include <QCoreApplication>
#include <QSettings>

namespace ComicVineApiKey {

std::unique_ptr<QSettings> openSettings()
{
    auto settings = std::make_unique<QSettings>(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
    settings->beginGroup(QStringLiteral("ComicVine"));
    return settings;
}

LookUp lookUp(ApiKeyStore &store, QSettings &comicVineGroup, Migration migration)
{
    LookUp result;
    const ApiKeyStore::ReadResult stored = store.readKey();
    if (stored.status == ApiKeyStore::ReadStatus::Found && !stored.key.trimmed().isEmpty()) {
        result.key = stored.key;
        result.fromStore = true;
        return result;
    }
    if (stored.status == ApiKeyStore::ReadStatus::Unavailable) {
        result.storeAvailable = false;
        result.storeError = stored.error;
    }
    const QString legacy = comicVineGroup.value(comicVineApiKeySetting).toString().trimmed();
    if (legacy.isEmpty())
        return result;
    result.key = legacy;
    if (migration == Migration::MoveIntoStore && result.storeAvailable) {
        QString error;
        if (store.writeKey(legacy, &error)) {
            comicVineGroup.remove(comicVineApiKeySetting);
            comicVineGroup.sync();
            result.fromStore = true;
        } else {
            result.storeAvailable = false;
            result.storeError = error;
        }
    }
    return result;
}

bool save(ApiKeyStore &store, QSettings &comicVineGroup, const QString &key, QString *error)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("ApiKeyDialog", "The key is empty.");
        return false;
    }
    if (!store.writeKey(trimmed, error))
        return false;
    comicVineGroup.remove(comicVineApiKeySetting);
    comicVineGroup.sync();
    return true;
}

bool hasKey(ApiKeyStore &store)
{
    const std::unique_ptr<QSettings> settings = openSettings();
    return !lookUp(store, *settings, Migration::Keep).key.isEmpty();
}

ComicVineConnection currentConnection(ApiKeyStore &store)
{
    const std::unique_ptr<QSettings> settings = openSettings();
    const LookUp found = lookUp(store, *settings, Migration::MoveIntoStore);
    return ComicVineConnection::fromSettings(*settings, found.key);
}

} // namespace ComicVineApiKey
