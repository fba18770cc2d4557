/*
 * Checks that the coordinator carries the recent indicator's visibility and time range from the
 * settings to the folder model and the comic model. It is built on a settings object with its
 * group already open and on two loaded models, and applies the stored values, or the defaults, at
 * once. After that, toggling the indicator writes the setting and updates both models, while a new
 * number of days takes effect when the coordinator is asked to update the range. Results are read
 * through the models' roles, and the file is read again through separate settings objects.
 */
#include "browsingtestsupport.h"
#include "comicmodel.h"
#include "foldermodel.h"
#include "recentvisibilitycoordinator.h"

#include <QAbstractItemModelTester>
#include <QSettings>
#include <QSignalSpy>

class TestRecentVisibilityCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void settingsReachBothModels();
    void storedKeysAreReadAtStart_data();
    void storedKeysAreReadAtStart();
};

void TestRecentVisibilityCoordinator::settingsReachBothModels()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz") }));
    // Three days old, so this comic lies outside a range of one or two days and inside one of
    // seven. The row counts below depend on that.
    QVERIFY(library.setInfo(QStringLiteral("2.cbz"), QStringLiteral("added = strftime('%s','now') - 3 * 86400")));
    // The settings file goes in the parent of the library's root folder, beside the comics and not
    // among them.
    const QString file = QDir(library.root()).filePath(QStringLiteral("../settings.ini"));
    // As the library window hands it over: its group open for the window's whole life.
    QSettings settings(file, QSettings::IniFormat);
    // Keys are written without a prefix from here on and land under libraryConfig/ in the file. A
    // coordinator that opened the group again would nest its keys one level too deep.
    settings.beginGroup(QStringLiteral("libraryConfig"));
    FolderModel folders;
    QAbstractItemModelTester folderTester(&folders, QAbstractItemModelTester::FailureReportingMode::Fatal);
    folders.loadLibrary(library.dataPath());
    ComicModel comics;
    QAbstractItemModelTester comicTester(&comics, QAbstractItemModelTester::FailureReportingMode::Fatal);
    comics.loadRecent(library.dataPath());
    // Only 1.cbz, just added, is within the comic model's own range before any coordinator exists.
    QCOMPARE(comics.rowCount(), 1);

    RecentVisibilityCoordinator coordinator(&settings, &folders, &comics);
    // No stored keys: shown, one day.
    QVERIFY(comics.index(0, 0).data(ComicModel::ShowRecentRole).toBool());
    QVERIFY(folders.index(0, 0).data(FolderModel::ShowRecentRole).toBool());
    QCOMPARE(comics.index(0, 0).data(ComicModel::RecentRangeRole).toLongLong(), 86400);

    QSignalSpy comicChanges(&comics, &QAbstractItemModel::dataChanged);
    QSignalSpy folderChanges(&folders, &QAbstractItemModel::dataChanged);
    coordinator.toggleVisibility(false);
    settings.sync();
    // Read through a second object with no group open, so the full path of the key is checked as
    // well as its value.
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("libraryConfig/DISPLAY_RECENTLY_INDICATOR")).toBool(),
             false);
    QVERIFY(!comics.index(0, 0).data(ComicModel::ShowRecentRole).toBool());
    QVERIFY(!folders.index(0, 0).data(FolderModel::ShowRecentRole).toBool());
    QCOMPARE(comicChanges.size(), 1);
    // Only the visibility role may be named, so views need not refresh anything else. For folders,
    // just the fact of a change is checked and not the number of signals.
    QCOMPARE(comicChanges.first().at(2).value<QList<int>>(), QList<int> { ComicModel::ShowRecentRole });
    QVERIFY(folderChanges.size() > 0);
    coordinator.toggleVisibility(true);
    QVERIFY(comics.index(0, 0).data(ComicModel::ShowRecentRole).toBool());

    comicChanges.clear();
    folderChanges.clear();
    // The stored days have not changed since the start, so neither model may send a change.
    // Calling this without need has to cost the views nothing.
    coordinator.updateTimeRange();
    QCOMPARE(comicChanges.size() + folderChanges.size(), 0);

    // Seven days while the Recent list is shown: the list grows to the new range.
    settings.setValue(QStringLiteral("NUM_DAYS_TO_CONSIDER_RECENT"), 7);
    coordinator.updateTimeRange();
    // The range is now 7 * 86400 = 604800 seconds, which takes in the comic added three days ago.
    QCOMPARE(comics.rowCount(), 2);
    QCOMPARE(folders.index(0, 0).data(FolderModel::RecentRangeRole).toLongLong(), 604800);
    // The same change while a folder is shown only updates the roles.
    comics.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    settings.setValue(QStringLiteral("NUM_DAYS_TO_CONSIDER_RECENT"), 2);
    // Set up after the folder is loaded, so the rows of that load are not counted.
    QSignalSpy inserted(&comics, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&comics, &QAbstractItemModel::rowsRemoved);
    // Two days would drop 2.cbz from a Recent list. A folder shows its comics whatever their age,
    // so both rows have to stay, with no insertion or removal, while the role reports 172800
    // seconds.
    coordinator.updateTimeRange();
    QCOMPARE(comics.index(0, 0).data(ComicModel::RecentRangeRole).toLongLong(), 2 * 86400);
    QCOMPARE(inserted.size() + removed.size(), 0);
    QCOMPARE(comics.rowCount(), 2);
}

// An invalid QVariant stands for a key that was never stored, which must give the defaults:
// indicator shown, range one day. The expected range is in seconds, so seven days become 604800.
void TestRecentVisibilityCoordinator::storedKeysAreReadAtStart_data()
{
    QTest::addColumn<QVariant>("visible");
    QTest::addColumn<QVariant>("days");
    QTest::addColumn<bool>("expectedVisible");
    QTest::addColumn<qlonglong>("expectedRange");
    QTest::addRow("nothing stored") << QVariant() << QVariant() << true << qlonglong(86400);
    QTest::addRow("indicator off, a week") << QVariant(false) << QVariant(7) << false << qlonglong(7 * 86400);
    QTest::addRow("indicator on, two days") << QVariant(true) << QVariant(2) << true << qlonglong(2 * 86400);
}

// What the options and the indicator's action stored in an earlier run, in the file as the
// window's own settings object writes it, reaches both models when the program starts again.
void TestRecentVisibilityCoordinator::storedKeysAreReadAtStart()
{
    QFETCH(QVariant, visible);
    QFETCH(QVariant, days);
    QFETCH(bool, expectedVisible);
    QFETCH(qlonglong, expectedRange);
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz") }));
    const QString file = QDir(library.root()).filePath(QStringLiteral("../settings.ini"));
    {
        // The inner scope ends the life of this object, which writes its values out before the
        // next one opens the file.
        QSettings earlier(file, QSettings::IniFormat);
        earlier.beginGroup(QStringLiteral("libraryConfig"));
        // Storing an invalid QVariant would still create the key. Skipping the call is what leaves
        // it absent.
        if (visible.isValid())
            earlier.setValue(QStringLiteral("DISPLAY_RECENTLY_INDICATOR"), visible);
        if (days.isValid())
            earlier.setValue(QStringLiteral("NUM_DAYS_TO_CONSIDER_RECENT"), days);
    }

    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("libraryConfig"));
    FolderModel folders;
    folders.loadLibrary(library.dataPath());
    ComicModel comics;
    comics.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    RecentVisibilityCoordinator coordinator(&settings, &folders, &comics);
    // Nothing is called on the coordinator before these checks: building it has to be enough for
    // both models to hold the stored values.
    QCOMPARE(comics.index(0, 0).data(ComicModel::ShowRecentRole).toBool(), expectedVisible);
    QCOMPARE(folders.index(0, 0).data(FolderModel::ShowRecentRole).toBool(), expectedVisible);
    QCOMPARE(comics.index(0, 0).data(ComicModel::RecentRangeRole).toLongLong(), expectedRange);
    QCOMPARE(folders.index(0, 0).data(FolderModel::RecentRangeRole).toLongLong(), expectedRange);

    // Turned off now: the file says so in the window's group, as the next start reads it.
    coordinator.toggleVisibility(false);
    settings.sync();
    QSettings reread(file, QSettings::IniFormat);
    // The coordinator's write must stay in the group that was open, so no second top-level group
    // may appear. This also holds for the row where no key was stored before and the write creates
    // it.
    QCOMPARE(reread.childGroups(), QStringList { QStringLiteral("libraryConfig") });
    QCOMPARE(reread.value(QStringLiteral("libraryConfig/DISPLAY_RECENTLY_INDICATOR")), QVariant(QStringLiteral("false")));
}

ZIMBREL_BROWSING_TEST_MAIN(TestRecentVisibilityCoordinator)
#include "tst_recentvisibilitycoordinator.moc"
