/*
 * Finds, stores and migrates the user's key between the credential store and the older plain
 * setting. lookUp() does the finding; findKey() and currentConnection() wrap it, the first without
 * changing anything, the second moving an old key into the store. The settings object is passed as
 * a shared pointer and copied into the store callbacks, so it lives until the store has answered.
 */
#include "comicvineapikey.h"

#include "apikeystore.h"
#include "zimbrelconstants.h"
#include "zimbrellibraries.h"

#include <QCoreApplication>
#include <QObject>
#include <QSettings>

namespace ComicVineApiKey {

std::unique_ptr<QSettings> openSettings()
{
    auto settings = std::make_unique<QSettings>(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
    // The group stays entered, so lookUp() and save() can use bare setting names.
    settings->beginGroup(QStringLiteral("ComicVine"));
    return settings;
}

void lookUp(ApiKeyStore &store, std::shared_ptr<QSettings> comicVineGroup, Migration migration, QObject *context,
            std::function<void(const LookUp &)> done)
{
    store.readKey(context, [&store, comicVineGroup, migration, context, done](const ApiKeyStore::ReadResult &stored) {
        LookUp result;
        // A stored key of spaces only counts as none, and the old setting is tried.
        if (stored.status == ApiKeyStore::ReadStatus::Found && !stored.key.trimmed().isEmpty()) {
            result.key = stored.key;
            result.fromStore = true;
            done(result);
            return;
        }
        if (stored.status == ApiKeyStore::ReadStatus::Unavailable) {
            result.storeAvailable = false;
            result.storeError = stored.error;
        }
        const QString legacy = comicVineGroup->value(comicVineApiKeySetting).toString().trimmed();
        result.key = legacy;
        // With the store unavailable the old key is still handed out, but no write is tried and
        // the setting stays.
        if (legacy.isEmpty() || migration == Migration::Keep || !result.storeAvailable) {
            done(result);
            return;
        }
        store.writeKey(legacy, context, [comicVineGroup, result, done](bool written, const QString &error) mutable {
            if (written) {
                // Removed only after the store confirmed the write; before that the setting may
                // hold the only copy.
                comicVineGroup->remove(comicVineApiKeySetting);
                comicVineGroup->sync();
                result.fromStore = true;
            } else {
                // result.key still holds the old key, so the caller can work with it although the
                // move failed.
                result.storeAvailable = false;
                result.storeError = error;
            }
            done(result);
        });
    });
}

void save(ApiKeyStore &store, std::shared_ptr<QSettings> comicVineGroup, const QString &key, QObject *context,
          std::function<void(bool saved, const QString &error)> done)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        // Answered later as the store would, so callers have one path.
        QMetaObject::invokeMethod(
            context,
            [done] { done(false, QCoreApplication::translate("ApiKeyDialog", "The key is empty.")); },
            Qt::QueuedConnection);
        return;
    }
    store.writeKey(trimmed, context, [comicVineGroup, done](bool written, const QString &error) {
        if (written) {
            comicVineGroup->remove(comicVineApiKeySetting);
            comicVineGroup->sync();
        }
        done(written, error);
    });
}

void findKey(ApiKeyStore &store, QObject *context, std::function<void(bool found)> done)
{
    lookUp(store, openSettings(), Migration::Keep, context,
           [done](const LookUp &found) { done(!found.key.isEmpty()); });
}

void currentConnection(ApiKeyStore &store, QObject *context, std::function<void(const ComicVineConnection &)> done)
{
    std::shared_ptr<QSettings> settings = openSettings();
    lookUp(store, settings, Migration::MoveIntoStore, context, [settings, done](const LookUp &found) {
        // Address and agent are read when the key arrives, not when the call is made.
        done(ComicVineConnection::fromSettings(*settings, found.key));
    });
}

} // namespace ComicVineApiKey
