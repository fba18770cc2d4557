#ifndef COMICVINEAPIKEY_H
#define COMICVINEAPIKEY_H

#include "comicvineconnection.h"

#include <QString>

#include <memory>

class ApiKeyStore;
class QSettings;

// Finding and keeping the user's Comic Vine key: the credential store's entry first, else the
// COMIC_VINE_API_KEY setting that older installations wrote in clear text. Saving writes the
// store only and then removes that setting. No key is built in. GUI thread only.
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
LookUp lookUp(ApiKeyStore &store, QSettings &comicVineGroup, Migration migration);

// Stores `key` trimmed; refuses a blank key. On success the old setting is removed.
[[nodiscard]] bool save(ApiKeyStore &store, QSettings &comicVineGroup, const QString &key, QString *error);

// Whether the user has a key (in the store, or still in the old setting): the wizard is opened
// only then, else the key dialog first.
bool hasKey(ApiKeyStore &store);

// What a lookup needs: the settings' address and agent with the key found (migrated).
ComicVineConnection currentConnection(ApiKeyStore &store);

} // namespace ComicVineApiKey

#endif
