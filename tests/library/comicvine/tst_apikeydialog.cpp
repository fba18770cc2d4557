/*
 * Drives the key dialog and the key functions behind it against an in-memory store and the
 * settings file on disk. The store answers through the event loop, so whatever depends on an
 * answer is awaited with QTRY_COMPARE or the waiting helpers, while a plain check right after a
 * call looks at the state before the answer. The settings file is read back as raw text to show
 * where a key is and where it is not. It is deleted before each test, so no key is carried over
 * from the one before.
 */
#include "apikeydialog.h"
#include "comicvineapikey.h"
#include "comicvinetestsupport.h"
#include "zimbrelconstants.h"
#include "zimbrellibraries.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

// Reads the raw file rather than a QSettings value, so a key is found under whatever name it was
// written. A missing file gives empty text, which holds no key either.
QString settingsText()
{
    QFile file(ZimbrelLibraries::settingsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void writeOldSetting(const QString &key)
{
    const std::unique_ptr<QSettings> settings = ComicVineApiKey::openSettings();
    settings->setValue(comicVineApiKeySetting, key);
    // Puts the value on disk at once, since the tests read the file itself and not this object.
    settings->sync();
}

} // namespace

class tst_ApiKeyDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void storedKeyIsShownMasked();
    void acceptFollowsTheField_data();
    void acceptFollowsTheField();
    void typedKeyIsStoredTrimmed();
    void oldSettingIsOfferedAndMovedOnAccept();
    void cancelLeavesEverything();
    void storeUnavailable();
    void lookUpMigratesOnlyWhenAsked();
    void storeThatAsksFirst();
    void connectionTakesSettingsAndKey();
};

void tst_ApiKeyDialog::init()
{
    // Runs before every test function and every data row; a file that is not there is no error
    // here.
    QFile::remove(ZimbrelLibraries::settingsFilePath());
}

void tst_ApiKeyDialog::storedKeyIsShownMasked()
{
    CvTest::MemoryKeyStore store;
    store.hasKey = true;
    store.key = CvTest::testKey;
    ApiKeyDialog dialog(store);
    // The store answers after the dialog is built.
    QTRY_COMPARE(dialog.keyEdit()->text(), CvTest::testKey);
    QCOMPARE(dialog.keyEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.keyEdit()->placeholderText(), QStringLiteral("Paste here your Comic Vine API key"));
    QVERIFY(dialog.acceptButton()->isEnabled());
    QCOMPARE(dialog.size(), QSize(400, 150));

    // The button follows the field also after the stored key has filled it, not just on opening.
    dialog.keyEdit()->clear();
    QVERIFY(!dialog.acceptButton()->isEnabled());
}

void tst_ApiKeyDialog::acceptFollowsTheField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // The texts are typed key by key, so a row's expected state is the one after its last
    // character.
    QTest::addRow("a key") << "abc" << true;
    QTest::addRow("a key in blanks") << "  abc " << true;
    // A blank key would be stored as an empty one and every lookup refused.
    QTest::addRow("blanks only") << "   " << false;
    QTest::addRow("empty") << "" << false;
}

void tst_ApiKeyDialog::acceptFollowsTheField()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    CvTest::MemoryKeyStore store;
    ApiKeyDialog dialog(store);
    // The store holds no key, so the field starts empty and the button starts disabled; the typed
    // text alone decides what follows.
    QVERIFY(!dialog.acceptButton()->isEnabled());
    QTest::keyClicks(dialog.keyEdit(), text);
    QCOMPARE(dialog.acceptButton()->isEnabled(), enabled);
}

void tst_ApiKeyDialog::typedKeyIsStoredTrimmed()
{
    CvTest::MemoryKeyStore store;
    ApiKeyDialog dialog(store);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    QTest::keyClicks(dialog.keyEdit(), QStringLiteral("  ") + CvTest::testKey + QStringLiteral(" "));
    QTest::mouseClick(dialog.acceptButton(), Qt::LeftButton);
    // The dialog is accepted after the store has confirmed the write, which takes a turn of the
    // event loop, so this cannot be a plain comparison.
    QTRY_COMPARE(accepted.size(), 1);
    QVERIFY(store.hasKey);
    QCOMPARE(store.key, CvTest::testKey);
    // Never in the settings file.
    QVERIFY(!settingsText().contains(CvTest::testKey));
}

void tst_ApiKeyDialog::oldSettingIsOfferedAndMovedOnAccept()
{
    writeOldSetting(CvTest::testKey);
    // Shows that the old key really is in the file under this name; otherwise the checks at the
    // end for its absence would prove nothing.
    QVERIFY(settingsText().contains(QStringLiteral("COMIC_VINE_API_KEY=") + CvTest::testKey));

    CvTest::MemoryKeyStore store;
    ApiKeyDialog dialog(store);
    // The store answers that it has no key, and the field is then filled from the old setting.
    QTRY_COMPARE(dialog.keyEdit()->text(), CvTest::testKey);
    QVERIFY(dialog.acceptButton()->isEnabled());
    // Opening the dialog moves nothing yet.
    QVERIFY(!store.hasKey);
    QVERIFY(settingsText().contains(CvTest::testKey));

    QTest::mouseClick(dialog.acceptButton(), Qt::LeftButton);
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(store.key, CvTest::testKey);
    QVERIFY(!settingsText().contains(CvTest::testKey));
    // The entry's name has to be gone as well, not just its value emptied.
    QVERIFY(!settingsText().contains(QStringLiteral("COMIC_VINE_API_KEY")));
}

void tst_ApiKeyDialog::cancelLeavesEverything()
{
    writeOldSetting(CvTest::testKey);
    // Taken before the dialog exists, so a change made by merely opening it would show up in the
    // comparison at the end.
    const QString before = settingsText();
    CvTest::MemoryKeyStore store;
    ApiKeyDialog dialog(store);
    QTest::keyClicks(dialog.keyEdit(), QStringLiteral("other"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The store counts a write when it is asked for, before it answers, so zero means that none
    // was even attempted.
    QCOMPARE(store.writes, 0);
    QCOMPARE(settingsText(), before);
}

void tst_ApiKeyDialog::storeUnavailable()
{
    CvTest::MemoryKeyStore store;
    store.available = false;
    // Declared before the dialog and so destroyed after it: the asker keeps a bare pointer to this
    // list.
    QList<CvTest::Message> messages;
    ApiKeyDialog dialog(store);
    dialog.setMessageAsker(CvTest::recordingAsker(&messages));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    QTest::keyClicks(dialog.keyEdit(), CvTest::testKey);
    QTest::mouseClick(dialog.acceptButton(), Qt::LeftButton);

    // Said, not written anywhere else, and the dialog stays for another try or a cancel.
    QTRY_COMPARE(messages.size(), 1);
    QCOMPARE(messages.first().kind, DialogAskers::MessageKind::Critical);
    QVERIFY(messages.first().text.contains(QStringLiteral("no credential service")));
    // The message is shown on screen, so it gives the store's reason without repeating the key.
    QVERIFY(!messages.first().text.contains(CvTest::testKey));
    QCOMPARE(accepted.size(), 0);
    QVERIFY(dialog.isVisible());
    QVERIFY(!settingsText().contains(CvTest::testKey));
}

void tst_ApiKeyDialog::lookUpMigratesOnlyWhenAsked()
{
    // The blanks around the key are there on purpose: each lookup below has to return it trimmed.
    writeOldSetting(QStringLiteral(" old-key "));
    CvTest::MemoryKeyStore store;
    // Stays open through the whole test, while writeOldSetting() changes the same file through an
    // object of its own.
    std::shared_ptr<QSettings> settings = ComicVineApiKey::openSettings();

    // Keep hands out the old key and leaves both places as they were: fromStore is false and the
    // file still has the entry.
    ComicVineApiKey::LookUp kept = CvTest::lookUpNow(store, settings, ComicVineApiKey::Migration::Keep);
    QCOMPARE(kept.key, QStringLiteral("old-key"));
    QVERIFY(!kept.fromStore);
    QVERIFY(settingsText().contains(QStringLiteral("old-key")));

    // The same lookup with MoveIntoStore writes the key to the store and takes it out of the file,
    // and then reports it as coming from the store.
    ComicVineApiKey::LookUp moved = CvTest::lookUpNow(store, settings, ComicVineApiKey::Migration::MoveIntoStore);
    QCOMPARE(moved.key, QStringLiteral("old-key"));
    QVERIFY(moved.fromStore);
    QCOMPARE(store.key, QStringLiteral("old-key"));
    QVERIFY(!settingsText().contains(QStringLiteral("old-key")));

    // Without a store the old key is still used, but it is not moved, nor written again.
    writeOldSetting(QStringLiteral("second-key"));
    CvTest::MemoryKeyStore missing;
    missing.available = false;
    ComicVineApiKey::LookUp unavailable
        = CvTest::lookUpNow(missing, settings, ComicVineApiKey::Migration::MoveIntoStore);
    QCOMPARE(unavailable.key, QStringLiteral("second-key"));
    QVERIFY(!unavailable.storeAvailable);
    QVERIFY(settingsText().contains(QStringLiteral("second-key")));

    // The store's entry wins over the setting.
    CvTest::MemoryKeyStore both;
    both.hasKey = true;
    both.key = QStringLiteral("stored");
    // The file still holds "second-key" at this point, so the two sources really do compete.
    QCOMPARE(CvTest::lookUpNow(both, settings, ComicVineApiKey::Migration::Keep).key, QStringLiteral("stored"));

    // A key of blanks is refused with a reason, and the key stored earlier is not overwritten.
    const auto [saved, error] = CvTest::saveNow(store, settings, QStringLiteral("   "));
    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    QCOMPARE(store.key, QStringLiteral("old-key"));
}

// A keyring that asks for its password first: the dialog is built and the click returns while
// the store has not answered (no loop of their own), and the answers land when they come.
void tst_ApiKeyDialog::storeThatAsksFirst()
{
    CvTest::MemoryKeyStore store;
    store.hasKey = true;
    store.key = QStringLiteral("stored-key");
    store.hold = true;
    ApiKeyDialog dialog(store);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    // The one held answer is the read that the dialog asked for while it was being built.
    QCOMPARE(store.held.size(), 1);
    QVERIFY(dialog.keyEdit()->text().isEmpty());
    store.answerHeld();
    QTRY_COMPARE(dialog.keyEdit()->text(), QStringLiteral("stored-key"));

    dialog.keyEdit()->clear();
    QTest::keyClicks(dialog.keyEdit(), CvTest::testKey);
    QTest::mouseClick(dialog.acceptButton(), Qt::LeftButton);
    // answerHeld() emptied the list, so this single entry is the write started by the click.
    QCOMPARE(store.held.size(), 1);
    QCOMPARE(accepted.size(), 0);
    // While the store decides, the key cannot be sent twice.
    QVERIFY(!dialog.acceptButton()->isEnabled());
    store.answerHeld();
    QTRY_COMPARE(accepted.size(), 1);
    QCOMPARE(store.key, CvTest::testKey);
}

void tst_ApiKeyDialog::connectionTakesSettingsAndKey()
{
    CvTest::MemoryKeyStore store;
    // Neither a stored key nor a settings file exists yet, so the connection below shows the
    // defaults.
    QVERIFY(!CvTest::hasKeyNow(store));
    ComicVineConnection none = CvTest::connectionNow(store);
    QVERIFY(none.apiKey.isEmpty());
    QCOMPARE(none.baseUrl, defaultComicVineBaseUrl);
    QCOMPARE(none.userAgent, QStringLiteral("Zimbrel - Quillore/10.3.0"));
    QVERIFY(!none.problem().isEmpty()); // no key is built in

    // Plain http is accepted here because the host is a loopback address; with a key present as
    // well, problem() has nothing left to report.
    CvTest::pointSettingsAt(QStringLiteral("http://127.0.0.1:9/api"));
    store.hasKey = true;
    store.key = CvTest::testKey;
    QVERIFY(CvTest::hasKeyNow(store));
    const ComicVineConnection ready = CvTest::connectionNow(store);
    QCOMPARE(ready.baseUrl, QStringLiteral("http://127.0.0.1:9/api"));
    QCOMPARE(ready.apiKey, CvTest::testKey);
    QVERIFY(ready.problem().isEmpty());
}

// The macro sets up the isolated environment before the application object, so the settings path
// used here is resolved inside it.
ZIMBREL_COMICVINE_WIDGET_TEST_MAIN(tst_ApiKeyDialog)
#include "tst_apikeydialog.moc"
