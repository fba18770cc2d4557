#ifndef APIKEYSTORE_H
#define APIKEYSTORE_H

#include <QString>

#include <functional>

class QObject;

// Where the user's Comic Vine key is kept: one entry of the system's credential store.
// The interface lets tests keep the key in memory. The system store may ask the user first
// (a keyring that prompts for its password), so every call answers later, through the event
// loop, after it has returned: no caller waits in a loop of its own under a menu or a button.
// GUI thread only.
class ApiKeyStore
{
public:
    enum class ReadStatus { Found, NotFound, Unavailable };
    struct ReadResult {
        ReadStatus status = ReadStatus::NotFound;
        QString key;
        QString error; // why the store could not be read (Unavailable)
    };
    using ReadDone = std::function<void(const ReadResult &)>;
    // False, with a reason, when the store refused or is not there; nothing is written elsewhere.
    using WriteDone = std::function<void(bool written, const QString &error)>;

    virtual ~ApiKeyStore() = default;

    // `done` runs once, on the GUI thread, never before the call returns, and not at all when
    // `context` is gone by then.
    virtual void readKey(QObject *context, ReadDone done) = 0;
    virtual void writeKey(const QString &key, QObject *context, WriteDone done) = 0;

    // The process's store over the system's credential service.
    static ApiKeyStore &system();
};

// The system's credential store (Secret Service, KWallet, Keychain, Windows credentials)
// through QtKeychain, with its plain-text fallback switched off.
class KeychainApiKeyStore : public ApiKeyStore
{
public:
    KeychainApiKeyStore(const QString &service, const QString &entry);

    void readKey(QObject *context, ReadDone done) override;
    void writeKey(const QString &key, QObject *context, WriteDone done) override;

private:
    QString m_service;
    QString m_entry;
};

#endif
