/*
 * Keeps one key in the system's credential store through QtKeychain jobs. Each read or write
 * builds its own job, connects its finished signal to the caller's callback and starts it from the
 * event loop. The job's error code is turned into a ReadStatus, or into a written flag with a
 * reason.
 */
#include "apikeystore.h"

#include <qt6keychain/keychain.h>

#include <QObject>

ApiKeyStore &ApiKeyStore::system()
{
    // Built on the first call and kept until the program ends, so references to it stay valid in
    // dialogs and pending callbacks.
    static KeychainApiKeyStore store(QStringLiteral("ZimbrelLibrary"), QStringLiteral("ComicVine API key"));
    return store;
}

KeychainApiKeyStore::KeychainApiKeyStore(const QString &service, const QString &entry)
    : m_service(service)
    , m_entry(entry)
{
}

void KeychainApiKeyStore::readKey(QObject *context, ReadDone done)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_entry);
    // With context as receiver, Qt drops the connection when context is destroyed, so done is not
    // run; the job still deletes itself.
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job *finished) {
        auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
        ReadResult result;
        switch (read->error()) {
        case QKeychain::NoError:
            result.status = ReadStatus::Found;
            result.key = read->textData();
            break;
        // Kept apart from Unavailable, because lookUp() moves an old key over only when the store
        // could be read.
        case QKeychain::EntryNotFound:
            result.status = ReadStatus::NotFound;
            break;
        default:
            result.status = ReadStatus::Unavailable;
            result.error = read->errorString();
            break;
        }
        done(result);
    });
    // QtKeychain answers by signal; starting it queued keeps the answer after this returns
    // even for a backend that would finish at once.
    QMetaObject::invokeMethod(job, [job] { job->start(); }, Qt::QueuedConnection);
}

void KeychainApiKeyStore::writeKey(const QString &key, QObject *context, WriteDone done)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_entry);
    job->setTextData(key);
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job *finished) {
        done(finished->error() == QKeychain::NoError,
             finished->error() == QKeychain::NoError ? QString() : finished->errorString());
    });
    QMetaObject::invokeMethod(job, [job] { job->start(); }, Qt::QueuedConnection);
}
