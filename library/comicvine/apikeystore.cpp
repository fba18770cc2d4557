#include "apikeystore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>

namespace {

// QtKeychain answers asynchronously; the callers here need the answer before they go on.
void runToEnd(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    bool done = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    job.start();
    if (!done)
        loop.exec();
}

} // namespace

ApiKeyStore &ApiKeyStore::system()
{
    static KeychainApiKeyStore store(QStringLiteral("ZimbrelLibrary"), QStringLiteral("ComicVine API key"));
    return store;
}

KeychainApiKeyStore::KeychainApiKeyStore(const QString &service, const QString &entry)
    : m_service(service)
    , m_entry(entry)
{
}

ApiKeyStore::ReadResult KeychainApiKeyStore::readKey()
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(m_entry);
    runToEnd(job);
    ReadResult result;
    switch (job.error()) {
    case QKeychain::NoError:
        result.status = ReadStatus::Found;
        result.key = job.textData();
        break;
    case QKeychain::EntryNotFound:
        result.status = ReadStatus::NotFound;
        break;
    default:
        result.status = ReadStatus::Unavailable;
        result.error = job.errorString();
        break;
    }
    return result;
}

bool KeychainApiKeyStore::writeKey(const QString &key, QString *error)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(m_entry);
    job.setTextData(key);
    runToEnd(job);
    if (job.error() == QKeychain::NoError)
        return true;
    if (error)
        *error = job.errorString();
    return false;
}
