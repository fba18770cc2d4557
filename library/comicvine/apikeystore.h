#ifndef APIKEYSTORE_H
#define APIKEYSTORE_H

#include <QString>

// Where the user's Comic Vine key is kept: one entry of the system's credential store.
// The interface lets tests keep the key in memory. Implementations are used on the GUI
// thread only (the system store answers through the event loop).
class ApiKeyStore
{
public:
    enum class ReadStatus { Found, NotFound, Unavailable };
    struct ReadResult {
        ReadStatus status = ReadStatus::NotFound;
        QString key;
        QString error; // why the store could not be read (Unavailable)
    };

    virtual ~ApiKeyStore() = default;

    virtual ReadResult readKey() = 0;
    // False, with a reason, when the store refused or is not there; nothing is written elsewhere.
    [[nodiscard]] virtual bool writeKey(const QString &key, QString *error) = 0;

    // The process's store over the system's credential service.
    static ApiKeyStore &system();
};

// The system's credential store (Secret Service, KWallet, Keychain, Windows credentials)
// through QtKeychain, with its plain-text fallback switched off.
class KeychainApiKeyStore : public ApiKeyStore
{
public:
    KeychainApiKeyStore(const QString &service, const QString &entry);

    ReadResult readKey() override;
    [[nodiscard]] bool writeKey(const QString &key, QString *error) override;

private:
    QString m_service;
    QString m_entry;
};

#endif
