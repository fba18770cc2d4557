#ifndef COMICVINEAPIKEY_H
#define COMICVINEAPIKEY_H

#include "comicvineconnection.h"

#include <QString>

#include <functional>
#include <memory>

class ApiKeyStore;
class QObject;
class QSettings;

// Finding and keeping the user's Comic Vine key: the credential store's entry first, else the
// COMIC_VINE_API_KEY setting that older installations wrote in clear text. Saving writes the
// store only and then removes that setting. No key is built in. GUI thread only; every answer
// comes later, as the store's do (see apikeystore.h), and not once `context` is gone.
namespace ComicVineApiKey {

enum class Migration { Keep, MoveIntoStore };

struct LookUp {
    QString key;               // empty when none is stored
    bool fromStore = false;    // false: from the old setting (or none)
    bool storeAvailable = true;
    QString storeError;        // why the store could not be used
};

// The library programs' settings file with group "ComicVine" entered.
std::unique_ptr<QSettings> openSettings();

// With MoveIntoStore a key found only in the setting is written to the store and, once that
// worked, removed from the settings file.
void lookUp(ApiKeyStore &store, std::shared_ptr<QSettings> comicVineGroup, Migration migration, QObject *context,
            std::function<void(const LookUp &)> done);

// Stores `key` trimmed; refuses a blank key. On success the old setting is removed.
void save(ApiKeyStore &store, std::shared_ptr<QSettings> comicVineGroup, const QString &key, QObject *context,
          std::function<void(bool saved, const QString &error)> done);

// Whether the user has a key (in the store, or still in the old setting): the wizard is opened
// only then, else the key dialog first.
void findKey(ApiKeyStore &store, QObject *context, std::function<void(bool found)> done);

// What a lookup needs: the settings' address and agent with the key found (migrated).
void currentConnection(ApiKeyStore &store, QObject *context, std::function<void(const ComicVineConnection &)> done);

} // namespace ComicVineApiKey

#endif
