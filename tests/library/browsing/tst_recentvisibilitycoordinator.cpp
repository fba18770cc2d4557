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
};

void TestRecentVisibilityCoordinator::settingsReachBothModels()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz") }));
    QVERIFY(library.setInfo(QStringLiteral("2.cbz"), QStringLiteral("added = strftime('%s','now') - 3 * 86400")));
    const QString file = QDir(library.root()).filePath(QStringLiteral("../settings.ini"));
    QSettings settings(file, QSettings::IniFormat);
    FolderModel folders;
    QAbstractItemModelTester folderTester(&folders, QAbstractItemModelTester::FailureReportingMode::Fatal);
    folders.loadLibrary(library.dataPath());
    ComicModel comics;
    QAbstractItemModelTester comicTester(&comics, QAbstractItemModelTester::FailureReportingMode::Fatal);
    comics.loadRecent(library.dataPath());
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
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("libraryConfig/DISPLAY_RECENTLY_INDICATOR")).toBool(),
             false);
    QVERIFY(!comics.index(0, 0).data(ComicModel::ShowRecentRole).toBool());
    QVERIFY(!folders.index(0, 0).data(FolderModel::ShowRecentRole).toBool());
    QCOMPARE(comicChanges.size(), 1);
    QCOMPARE(comicChanges.first().at(2).value<QList<int>>(), QList<int> { ComicModel::ShowRecentRole });
    QVERIFY(folderChanges.size() > 0);
    coordinator.toggleVisibility(true);
    QVERIFY(comics.index(0, 0).data(ComicModel::ShowRecentRole).toBool());

    comicChanges.clear();
    folderChanges.clear();
    coordinator.updateTimeRange();
    QCOMPARE(comicChanges.size() + folderChanges.size(), 0);

    // Seven days while the Recent list is shown: the list grows to the new range.
    settings.setValue(QStringLiteral("libraryConfig/NUM_DAYS_TO_CONSIDER_RECENT"), 7);
    coordinator.updateTimeRange();
    QCOMPARE(comics.rowCount(), 2);
    QCOMPARE(folders.index(0, 0).data(FolderModel::RecentRangeRole).toLongLong(), 604800);
    // The same change while a folder is shown only updates the roles.
    comics.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    settings.setValue(QStringLiteral("libraryConfig/NUM_DAYS_TO_CONSIDER_RECENT"), 2);
    QSignalSpy inserted(&comics, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&comics, &QAbstractItemModel::rowsRemoved);
    coordinator.updateTimeRange();
    QCOMPARE(comics.index(0, 0).data(ComicModel::RecentRangeRole).toLongLong(), 2 * 86400);
    QCOMPARE(inserted.size() + removed.size(), 0);
    QCOMPARE(comics.rowCount(), 2);
}

ZIMBREL_BROWSING_TEST_MAIN(TestRecentVisibilityCoordinator)
#include "tst_recentvisibilitycoordinator.moc"
