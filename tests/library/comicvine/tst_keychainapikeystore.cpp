/*
 * Writes a key to the desktop's keyring and reads it back, then checks that a key found in the
 * settings file is moved into the keyring. The two tests use different entry names, so neither
 * sees the other's key.
 */
#include "apikeystore.h"
#include "comicvineapikey.h"
#include "comicvinetestsupport.h"
#include "zimbrelconstants.h"
#include "zimbrellibraries.h"

#include <QFile>
#include <QSettings>
#include <QTest>

// The system credential store for real: a private D-Bus session with its own GNOME keyring,
// started by keyringsession.sh. Skipped where that cannot run.
class tst_KeychainApiKeyStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Skipping in initTestCase() leaves out the tests that follow as well.
        if (qEnvironmentVariable("ZIMBREL_KEYRING_READY") != QLatin1String("1"))
            QSKIP("no D-Bus session with a GNOME keyring here");
    }

    void keyRoundTrip()
    {
        KeychainApiKeyStore store(QStringLiteral("ZimbrelLibraryTest"), QStringLiteral("ComicVine API key"));
        ApiKeyStore::ReadResult before = CvTest::readNow(store);
        if (before.status == ApiKeyStore::ReadStatus::Unavailable)
            QSKIP(qPrintable(QStringLiteral("the keyring does not answer: ") + before.error));
        // The entry must not exist yet. The test does not remove what it writes, so a second run
        // needs a fresh keyring.
        QCOMPARE(before.status, ApiKeyStore::ReadStatus::NotFound);

        const auto [written, error] = CvTest::writeNow(store, CvTest::testKey);
        QVERIFY2(written, qPrintable(error));
        const ApiKeyStore::ReadResult after = CvTest::readNow(store);
        QCOMPARE(after.status, ApiKeyStore::ReadStatus::Found);
        QCOMPARE(after.key, CvTest::testKey);
    }

    void oldSettingMovesIntoTheKeyring()
    {
        const std::shared_ptr<QSettings> settings = ComicVineApiKey::openSettings();
        settings->setValue(comicVineApiKeySetting, QStringLiteral("from-the-settings"));
        // Writes the key to disk, so that the check at the end has something that must have
        // disappeared.
        settings->sync();
        KeychainApiKeyStore store(QStringLiteral("ZimbrelLibraryTest"), QStringLiteral("moved key"));
        const ComicVineApiKey::LookUp found
            = CvTest::lookUpNow(store, settings, ComicVineApiKey::Migration::MoveIntoStore);
        QCOMPARE(found.key, QStringLiteral("from-the-settings"));
        QVERIFY(found.fromStore);
        QCOMPARE(CvTest::readNow(store).key, QStringLiteral("from-the-settings"));
        // Reads the raw file rather than asking QSettings, which shows that the key is gone from
        // the disk too.
        QFile file(ZimbrelLibraries::settingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("from-the-settings"));
    }
};

ZIMBREL_COMICVINE_WIDGET_TEST_MAIN(tst_KeychainApiKeyStore)
#include "tst_keychainapikeystore.moc"
