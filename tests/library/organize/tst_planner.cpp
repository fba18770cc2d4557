/*
 * Checks how planned targets for comic files are worked out from a naming pattern, metadata and
 * manual overrides, against files really created in a temporary folder. The planner tests build
 * entries, ask a Planner for rows and compare each row's target, status or message with what is
 * expected. Others call the helper functions directly: those that turn edited preview rows into
 * overrides and the one that cuts long names. One test hands its rows on to MoveWorker and reads
 * the moved files back, and one runs the planning on a second thread through PlanWorker. The
 * temporary folder is the state the tests share.
 */
#include "fileoperations.h"
#include "moveworker.h"
#include "organizefixtures.h"
#include "planner.h"
#include "planworker.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace OrganizeFiles;
using OrganizeFixtures::entry;
using OrganizeFixtures::Metadata;
using OrganizeFixtures::readAll;
using OrganizeFixtures::touch;

namespace {

// "target status" per row, the form the tables compare.
QStringList summary(const QList<PlannedMove> &rows)
{
    // The status is printed as its enum number, so the expected texts depend on the order of that
    // enum: 0 is a plain move, 1 unchanged, 2 renamed because of a clash, 3 metadata missing, 4
    // file not found and 5 removed by the user.
    QStringList lines;
    for (const PlannedMove &row : rows)
        lines.append(QStringLiteral("%1 %2").arg(row.target).arg(row.status));
    return lines;
}

}

// Qt Test runs the private slots as tests and finds the table for a test by name: clashes_data()
// fills the rows that clashes() then fetches one at a time. A renamed test must keep its _data
// partner in step.
class tst_Planner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void clashes_data();
    void clashes();
    void messages();
    void existingFolderSpelling();
    void renameModeKeepsFolders();
    void renameModeKeepsFolderNames_data();
    void renameModeKeepsFolderNames();
    void overrides();
    void editedRowTargets_data();
    void editedRowTargets();
    void rowEditsMakeOverrides();
    void fitNames_data();
    void fitNames();
    void namesLongerThanTheFileSystemTakes();
    void listingsAreReadOnce();
    void workerPassesGeneration();

private:
    // Held by pointer so that init() can swap in a new folder; dropping the old object deletes its
    // folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The base is a subfolder, not the temporary folder itself, so a test can name a path outside
    // the base that still lies in the temporary folder. It reads m_dir and so needs init() to have
    // run.
    QString base() const { return m_dir->path() + "/base"; }
};

void tst_Planner::init()
{
    // Qt Test calls init() before every test function and every data row, so files touched for one
    // row can't cause a clash in the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(base()));
}

void tst_Planner::clashes_data()
{
    // Files made on disk (relative to the base; "+" marks a planned comic with its series and
    // number), the pattern, and the rows expected in entry order.
    QTest::addColumn<QStringList>("disk");
    QTest::addColumn<QStringList>("comics"); // "path|series|number"
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");

    // The zeros give the width the number is padded to: number 1 becomes 001.
    const QString numbered = "{series} #{number:000}";
    // Entry order decides who gets the plain name: the first comic takes it and the later one is
    // numbered.
    QTest::addRow("same wanted name") << QStringList() << QStringList { "a.cbz|Batman|1", "b.cbz|Batman|1" } << numbered
                                      << QStringList { "Batman #001.cbz 0", "Batman #001 (1).cbz 2" };
    // The count goes up until a name is free: (1) is already given to the second comic, so the
    // third gets (2).
    QTest::addRow("three wanting one name") << QStringList() << QStringList { "a.cbz|B|1", "b.cbz|B|1", "c.cbz|B|1" } << numbered
                                            << QStringList { "B #001.cbz 0", "B #001 (1).cbz 2", "B #001 (2).cbz 2" };
    // Names are compared without regard to case even where the disk would allow both, so a plan
    // never puts two files side by side that differ only in case.
    QTest::addRow("foreign file on disk, other case") << QStringList { "batman #001.cbz" } << QStringList { "a.cbz|Batman|1" }
                                                      << numbered << QStringList { "Batman #001 (1).cbz 2" };
    // A folder takes up a name just as a file does. The path under it makes touch create the
    // folder.
    QTest::addRow("folder of that name") << QStringList { "Batman #001.cbz/inside" } << QStringList { "a.cbz|Batman|1" }
                                         << numbered << QStringList { "Batman #001 (1).cbz 2" };
    QTest::addRow("already in place") << QStringList() << QStringList { "Batman #001.cbz|Batman|1" } << numbered
                                      << QStringList { "Batman #001.cbz 1" };
    // The comic's own file must not count as a clash with itself, or a change of case would end as
    // "Batman (1).cbz".
    QTest::addRow("case only rename") << QStringList() << QStringList { "batman.cbz|Batman|" } << "{series}"
                                      << QStringList { "Batman.cbz 0" };
    // Both names are taken on disk, but by comics that leave them. The planner therefore has to
    // know which comics move away before it judges a name as used; going by the disk alone would
    // number both.
    QTest::addRow("swap") << QStringList() << QStringList { "A.cbz|B|", "B.cbz|A|" } << "{series}"
                          << QStringList { "B.cbz 0", "A.cbz 0" };
    QTest::addRow("cycle of three") << QStringList() << QStringList { "A.cbz|B|", "B.cbz|C|", "C.cbz|A|" } << "{series}"
                                    << QStringList { "B.cbz 0", "C.cbz 0", "A.cbz 0" };
    QTest::addRow("taking the place of one that moves away") << QStringList() << QStringList { "A.cbz|B|", "B.cbz|Z|" }
                                                             << "{series}" << QStringList { "B.cbz 0", "Z.cbz 0" };
    // B.cbz already has its wanted name and stays, so it keeps it although A.cbz comes first in
    // entry order; A.cbz gets the number.
    QTest::addRow("not the place of one that stays") << QStringList() << QStringList { "A.cbz|B|", "B.cbz|B|" } << "{series}"
                                                     << QStringList { "B (1).cbz 2", "B.cbz 1" };
    // Without a suffix the number simply goes at the end.
    QTest::addRow("no suffix") << QStringList { "Name" } << QStringList { "n|Name|" } << "{series}" << QStringList { "Name (1) 2" };
    // Only the last dot starts the suffix, so the number lands after "A.b" and not after "A".
    QTest::addRow("dots in the name") << QStringList { "A.b.cbz" } << QStringList { "x.cbz|A.b|" } << "{series}"
                                      << QStringList { "A.b (1).cbz 2" };
    // Missing fields outside angle brackets are replaced by an "Unknown" text and give status 3.
    QTest::addRow("missing metadata") << QStringList() << QStringList { "a.cbz||1" } << "{publisher}/{series}/{series}< #{number:000}>"
                                      << QStringList { "Unknown Publisher/Unknown Series/Unknown Series #001.cbz 3" };
    // A clash outranks missing metadata: the row reports 2, not 3.
    QTest::addRow("missing metadata and clash") << QStringList { "Unknown Series.cbz" } << QStringList { "a.cbz||" } << "{series}"
                                                << QStringList { "Unknown Series (1).cbz 2" };
    // The leading dash tells clashes() not to create the file. Such a row keeps its present path
    // as target, whatever the pattern would give.
    QTest::addRow("missing file") << QStringList() << QStringList { "-gone.cbz|Batman|1" } << numbered
                                  << QStringList { "gone.cbz 4" };
    // Both rows show Batman.cbz, but the first comic has no file there, so the name is free for
    // the second.
    QTest::addRow("missing file blocks nothing") << QStringList() << QStringList { "-Batman.cbz|X|", "a.cbz|Batman|" } << "{series}"
                                                 << QStringList { "Batman.cbz 4", "Batman.cbz 0" };
    // A new folder is spelled as the first row of the plan spelled it.
    QTest::addRow("new folders differing in case") << QStringList() << QStringList { "a.cbz|X|", "b.cbz|x|" } << "{series}/{number}"
                                                   << QStringList { "X/a.cbz 0", "X/b.cbz 0" };
    // Only the comic's own file, by its exact spelling, leaves its name free: another spelling on
    // disk is another file.
    QTest::addRow("other file with the wanted name in another case") << QStringList { "trap.cbz" } << QStringList { "Trap.cbz|trap|" }
                                                                     << "{series}" << QStringList { "trap (1).cbz 2" };
    // B.cbz occupies "b.cbz" when case is ignored, yet it is a planned comic on its way to z.cbz,
    // so the name is given out without a number.
    QTest::addRow("planned comic in another case moving away") << QStringList() << QStringList { "A.cbz|b|", "B.cbz|z|" }
                                                               << "{series}" << QStringList { "b.cbz 0", "z.cbz 0" };
    // The second comic's folder "s" first becomes "S", and only then do the two files meet as
    // S/1.cbz. Without the shared spelling the clash would be missed.
    QTest::addRow("clash inside a new folder") << QStringList() << QStringList { "a.cbz|S|1", "b.cbz|s|1" } << "{series}/{number}"
                                               << QStringList { "S/1.cbz 0", "S/1 (1).cbz 2" };
}

void tst_Planner::clashes()
{
    QFETCH(QStringList, disk);
    QFETCH(QStringList, comics);
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);

    for (const QString &path : disk)
        QVERIFY(touch(base() + "/" + path));
    QList<ComicEntry> entries;
    quint64 id = 1;
    for (const QString &line : comics) {
        const QStringList parts = line.split('|');
        QString path = parts.at(0);
        // The dash is a marker of the table only and is cut off before the path is used.
        const bool missing = path.startsWith('-');
        if (missing)
            path.remove(0, 1);
        else
            QVERIFY(touch(base() + "/" + path));
        // Ids count up from 1 in table order, which lets the loop below tell the rows apart.
        entries.append(entry(id++, base() + "/" + path, Metadata { parts.at(1), parts.at(2) }));
    }
    Planner planner(entries, base(), OrganizeIntoFolders);
    const QList<PlannedMove> rows = planner.plan(pattern, {});
    QCOMPARE(summary(rows), expected);
    // The plan must hold its rows in entry order, with id and source untouched, since the table
    // compares by position.
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i).comicId, entries.at(i).comicId);
        QCOMPARE(rows.at(i).source, entries.at(i).path);
    }
}

void tst_Planner::messages()
{
    QVERIFY(touch(base() + "/a.cbz"));
    QVERIFY(touch(base() + "/b.cbz"));
    QVERIFY(touch(base() + "/c.cbz"));
    Planner planner({ entry(1, base() + "/a.cbz", { "Batman", "1" }), entry(2, base() + "/b.cbz", { "Batman", "1" }),
                        entry(3, base() + "/c.cbz", { "", "" }) },
        base(), OrganizeIntoFolders);
    const QList<PlannedMove> rows = planner.plan("{publisher}/{series}/{series}< #{number:000}>< - {title}>", {});
    // The title is missing as well but sits in an optional group, which is dropped without a
    // message.
    QCOMPARE(rows.at(0).message, QString("Missing metadata: publisher"));
    QCOMPARE(rows.at(1).status, int(PlannedMove::Renamed));
    // This comic lacks a publisher too, but the message speaks of the clash, in line with its
    // status. It names the file alone, without its folders.
    QCOMPARE(rows.at(1).message, QString("Renamed, Batman #001.cbz is already in use"));
    // A field is listed once for each place in the pattern that needed it, so series appears
    // twice.
    QCOMPARE(rows.at(2).message, QString("Missing metadata: publisher, series, series"));
    QCOMPARE(rows.at(2).target, QString("Unknown Publisher/Unknown Series/Unknown Series.cbz"));
}

void tst_Planner::existingFolderSpelling()
{
    QVERIFY(QDir().mkpath(base() + "/Marvel/X-Men"));
    QVERIFY(touch(base() + "/in/001.cbz"));
    // The metadata is lower case while the folders on disk are not; the fourth value is the
    // publisher.
    Planner planner({ entry(1, base() + "/in/001.cbz", { "x-men", "1", "", "marvel" }) }, base(), OrganizeIntoFolders);
    QCOMPARE(planner.plan("{publisher}/{series}/{number:000}", {}).first().target, QString("Marvel/X-Men/001.cbz"));
    // Folders that do not exist keep the pattern's spelling; the file name too.
    QCOMPARE(planner.plan("{publisher}/new/{series}", {}).first().target, QString("Marvel/new/x-men.cbz"));
    // A full path is matched folder by folder below the base and comes back as the disk spells it.
    QCOMPARE(planner.resolveCase(base() + "/MARVEL/x-MEN"), base() + "/Marvel/X-Men");
    // A path outside the base is returned unchanged.
    QCOMPARE(planner.resolveCase(m_dir->path() + "/outside"), m_dir->path() + "/outside");
}

void tst_Planner::renameModeKeepsFolders()
{
    QVERIFY(touch(base() + "/Sub/a.cbz"));
    QVERIFY(touch(base() + "/b.cbz"));
    Planner planner({ entry(1, base() + "/Sub/a.cbz", { "S", "1" }), entry(2, base() + "/b.cbz", { "T", "2" }) }, base(),
        RenameInPlace);
    // Only the last part of the pattern names the file here. The "{series}/" before it is ignored,
    // so a.cbz stays in Sub and b.cbz stays directly in the base.
    QCOMPARE(summary(planner.plan("{series}/{series} #{number}", {})), QStringList({ "Sub/S #1.cbz 0", "T #2.cbz 0" }));
    // A manual target is taken as given, in rename mode too.
    Overrides overrides;
    // Overrides are keyed by the full source path; the two values are the removed flag and the
    // manual target, relative to the base.
    overrides.insert(base() + "/Sub/a.cbz", { false, "Elsewhere/x.cbz" });
    const QList<PlannedMove> rows = planner.plan("{series}", overrides);
    QCOMPARE(rows.first().target, QString("Elsewhere/x.cbz"));
    QVERIFY(rows.first().edited);
    QVERIFY(!rows.last().edited);
}

void tst_Planner::renameModeKeepsFolderNames_data()
{
    // Folders of the base as they are on disk: none may be cleaned, moved or taken for the base.
    QTest::addColumn<QString>("folder");
    // A test for a leading ".." would mistake this folder for a step out of the base.
    QTest::addRow("two leading dots") << "..Old";
    QTest::addRow("two dots inside") << "a..b";
    QTest::addRow("three dots") << "...";
    QTest::addRow("colon") << "Night Owl: Year One";
    QTest::addRow("leading dot and dash") << ".-x";
    QTest::addRow("trailing dot") << "Vol.";
    QTest::addRow("double blank") << "A  B";
    QTest::addRow("reserved name") << "CON";
    QTest::addRow("nested") << "..Old/Night Owl: Year One";
}

void tst_Planner::renameModeKeepsFolderNames()
{
    QFETCH(QString, folder);
    const QString path = base() + "/" + folder + "/old.cbz";
    QVERIFY(touch(path));
    Planner planner({ entry(1, path, { "New", "1" }) }, base(), RenameInPlace);
    const QList<PlannedMove> rows = planner.plan("{series}", {});
    // The folder must come back letter for letter. Any cleaning of it would turn a rename in place
    // into a move to another folder.
    QCOMPARE(rows.first().target, folder + "/New.cbz");
    QCOMPARE(rows.first().status, int(PlannedMove::Move));
}

void tst_Planner::overrides()
{
    QVERIFY(touch(base() + "/a.cbz"));
    QVERIFY(touch(base() + "/b.cbz"));
    const QList<ComicEntry> entries { entry(1, base() + "/a.cbz", { "B", "" }), entry(2, base() + "/b.cbz", { "Z", "" }),
        entry(3, base() + "/gone.cbz", { "Q", "" }) };
    Planner planner(entries, base(), OrganizeIntoFolders);
    Overrides overrides;
    // An empty target beside the removed flag means there is no manual target, so the pattern
    // still supplies one.
    overrides.insert(base() + "/b.cbz", { true, QString() });
    overrides.insert(base() + "/gone.cbz", { false, "there.cbz" });
    // A removed comic keeps the target it would have had and its place blocks others.
    QCOMPARE(summary(planner.plan("{series}", overrides)), QStringList({ "B (1).cbz 2", "Z.cbz 5", "gone.cbz 4" }));
    overrides.insert(base() + "/a.cbz", { false, "b.cbz" });
    overrides.remove(base() + "/b.cbz");
    // With the removal undone b.cbz leaves for Z.cbz, and a.cbz can be given exactly that name by
    // hand. The missing file keeps status 4 and its own path in spite of its manual target.
    QCOMPARE(summary(planner.plan("{series}", overrides)), QStringList({ "b.cbz 0", "Z.cbz 0", "gone.cbz 4" }));

    // A hidden file is not listed, so it forces no number (the move itself then fails).
    QVERIFY(touch(base() + "/.x.cbz"));
    // A second planner is needed because the first has already read the folder and would not look
    // again.
    Planner hidden(entries, base(), OrganizeIntoFolders);
    QCOMPARE(hidden.plan("{series}", { { base() + "/a.cbz", { false, ".x.cbz" } } }).first().target, QString(".x.cbz"));
}

void tst_Planner::editedRowTargets_data()
{
    // The folders above an edited preview row as shown, the text the row was given, the target.
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target");
    QTest::addRow("top-level file") << QStringList() << "New.cbz" << "New.cbz";
    // Characters such as ":" and "?" become "_", but only in the text the user typed.
    QTest::addRow("own name cleaned") << QStringList { "A" } << "New: Name?.cbz" << "A/New_ Name_.cbz";
    QTest::addRow("folder on disk with a colon kept") << QStringList { "Night Owl: Year One" } << "x.cbz"
                                                      << "Night Owl: Year One/x.cbz";
    // The folder texts are joined as shown. Cleaning them would point the row at folders that
    // don't exist.
    QTest::addRow("folders with dots, blanks and reserved names kept")
        << QStringList { "..Old", "Vol.", "A  B", "CON", " -lead" } << "x.cbz" << "..Old/Vol./A  B/CON/ -lead/x.cbz";
    QTest::addRow("planned folder that cleaning would change again") << QStringList { "Vol." } << "y.cbz" << "Vol./y.cbz";
    QTest::addRow("folder row renamed") << QStringList { "Marvel" } << "X-Men: Red" << "Marvel/X-Men_ Red";
    // Blanks and dots at the ends are trimmed, which leaves nothing here. The whole target is then
    // empty, not just "A/", and the row edit functions take an empty text as no edit.
    QTest::addRow("name that cleans to nothing") << QStringList { "A" } << " ... " << "";
    QTest::addRow("empty folder texts dropped") << QStringList { "", "A" } << "b.cbz" << "A/b.cbz";
}

void tst_Planner::editedRowTargets()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, name);
    QFETCH(QString, target);
    QCOMPARE(editedRowTarget(folders, name), target);
}

void tst_Planner::rowEditsMakeOverrides()
{
    // The rows cover the cases a folder edit has to tell apart: a direct child, a deeper one that
    // was not due to move, a missing file, a folder whose name merely starts the same, and a
    // removed comic.
    const QList<PlannedMove> plan { { 1, "/l/a.cbz", "Old/a.cbz", PlannedMove::Move, false, {} },
        { 2, "/l/b.cbz", "Old/Sub/b.cbz", PlannedMove::Unchanged, false, {} },
        { 3, "/l/c.cbz", "Old/c.cbz", PlannedMove::FileNotFound, false, {} },
        { 4, "/l/d.cbz", "Older/d.cbz", PlannedMove::Move, false, {} },
        { 5, "/l/e.cbz", "Old/e.cbz", PlannedMove::Removed, false, {} } };
    Overrides overrides;
    overrides.insert("/l/e.cbz", { true, QString() });
    // Renaming the folder row gives every affected comic below it a manual target with the first
    // part replaced, so Old/Sub/b.cbz becomes New/Sub/b.cbz.
    applyFolderRowEdit(&overrides, plan, "Old", "New");
    QCOMPARE(overrides.value("/l/a.cbz").target, QString("New/a.cbz"));
    QCOMPARE(overrides.value("/l/b.cbz").target, QString("New/Sub/b.cbz"));
    QVERIFY(!overrides.contains("/l/c.cbz")); // a missing file is never re-targeted
    QVERIFY(!overrides.contains("/l/d.cbz")); // "Older" is not below "Old"
    QCOMPARE(overrides.value("/l/e.cbz").target, QString("New/e.cbz"));
    // The edit sets the target inside the existing override and must not bring a removed comic
    // back.
    QVERIFY(overrides.value("/l/e.cbz").removed);
    const Overrides before = overrides;
    // The same name or an empty one is no edit, so neither call may add an override.
    applyFolderRowEdit(&overrides, plan, "Old", "Old");
    applyFolderRowEdit(&overrides, plan, "Old", "");
    QCOMPARE(overrides.size(), before.size());

    Overrides comics;
    // The last argument is the target the row has now. Typing that same text again must not pin it
    // as a manual target.
    applyComicRowEdit(&comics, "/l/a.cbz", "Old/a.cbz", "Old/a.cbz");
    applyComicRowEdit(&comics, "/l/a.cbz", "", "Old/a.cbz");
    QVERIFY(comics.isEmpty());
    // As with folders, a new target keeps the removed flag that was set before.
    comics.insert("/l/a.cbz", { true, QString() });
    applyComicRowEdit(&comics, "/l/a.cbz", "Old/z.cbz", "Old/a.cbz");
    QCOMPARE(comics.value("/l/a.cbz").target, QString("Old/z.cbz"));
    QVERIFY(comics.value("/l/a.cbz").removed);
}

void tst_Planner::fitNames_data()
{
    // The limit counts bytes of the encoded name, not characters; the flag says whether a suffix
    // is to be kept.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("file");
    QTest::addColumn<QString>("fitted");
    QTest::addRow("fits") << "Batman.cbz" << 10 << true << "Batman.cbz";
    // ".cbz" takes 4 of the 10 bytes, which leaves 6 for the stem: "Batman".
    QTest::addRow("stem cut, suffix kept") << "Batman Returns.cbz" << 10 << true << "Batman.cbz";
    // Four bytes are left for the stem, "Bat ", and the blank at its end is dropped, so the result
    // may be shorter than the limit.
    QTest::addRow("blank left by the cut goes") << "Bat man.cbz" << 8 << true << "Bat.cbz";
    QTest::addRow("dot left by the cut goes") << "Vol.2 x.cbz" << 8 << true << "Vol.cbz";
    QTest::addRow("folder has no suffix") << "Marvel.Comics" << 8 << false << "Marvel.C";
    // Each letter takes 2 bytes in UTF-8, so the 4 bytes beside the suffix hold two of them.
    QTest::addRow("two-byte characters not split") << QString("ééééé.cbz") << 8 << true << QString("éé.cbz");
    // Five bytes remain beside the suffix. One character takes 4, and the fifth byte stays unused,
    // since part of a character would be invalid.
    QTest::addRow("four-byte characters not split") << QString("\U0001F600\U0001F600.cbz") << 9 << true << QString("\U0001F600.cbz");
    // The suffix alone exceeds the limit, so the name is cut as a whole from the left end on.
    QTest::addRow("suffix longer than the limit") << "a.verylongsuffix" << 6 << true << "a.very";
}

void tst_Planner::fitNames()
{
    QFETCH(QString, name);
    QFETCH(int, limit);
    QFETCH(bool, file);
    QFETCH(QString, fitted);
    QCOMPARE(fitName(name, limit, file), fitted);
    QVERIFY(QFile::encodeName(fitted).size() <= limit);
}

void tst_Planner::namesLongerThanTheFileSystemTakes()
{
    // A series of 300 characters makes a folder and a file name longer than the file system's
    // limit: both are cut to it, the file keeps its suffix, a clash is numbered within it, and
    // the run carries the moves out.
    const int limit = fileNameLimit(base());
    // In UTF-8 this is 600 bytes. With a limit of 255, for example, a folder name has room for 127
    // of these letters and a file name with .cbz for 125.
    const QString series = QString(300, QChar(u'é'));
    QVERIFY(touch(base() + "/a.cbz", "a"));
    QVERIFY(touch(base() + "/b.cbz", "b"));
    const QList<ComicEntry> entries { entry(1, base() + "/a.cbz", { series, "1" }), entry(2, base() + "/b.cbz", { series, "1" }) };
    Planner planner(entries, base(), OrganizeIntoFolders);
    const QList<PlannedMove> rows = planner.plan("{series}/{series}", {});
    QCOMPARE(rows.at(0).status, int(PlannedMove::Move));
    QCOMPARE(rows.at(1).status, int(PlannedMove::Renamed));
    for (const PlannedMove &row : rows) {
        const QStringList parts = row.target.split('/');
        QCOMPARE(parts.size(), 2);
        for (const QString &part : parts)
            QVERIFY2(QFile::encodeName(part).size() <= limit, qPrintable(part));
        QVERIFY(parts.last().endsWith(".cbz"));
    }
    // The number has to fit in as well: " (1).cbz" takes 8 bytes, so the stem is cut further than
    // in the first row.
    QVERIFY(rows.at(1).target.endsWith(" (1).cbz"));
    // Both comics must end up in one folder, so the cut has to give the same result for both.
    QCOMPARE(rows.at(0).target.section('/', 0, 0), rows.at(1).target.section('/', 0, 0));

    MoveWorker worker;
    worker.libraryPath = base();
    worker.basePath = base();
    worker.moves = fileMovesFor(rows, base());
    // Called directly, so the moves run on this thread and are done when it returns.
    worker.process();
    QVERIFY(worker.failures.isEmpty());
    // The files hold different bytes, which shows that each went to its own row's target.
    QCOMPARE(readAll(base() + "/" + rows.at(0).target), QByteArray("a"));
    QCOMPARE(readAll(base() + "/" + rows.at(1).target), QByteArray("b"));
    // A temporary name beside a file of the longest name still fits.
    const QString longest = base() + "/" + QString(limit - 4, 'x') + ".cbz";
    // With one byte per "x" and four for the suffix, this name is exactly as long as the limit, so
    // anything added to it has to be paid for by cutting.
    QVERIFY(touch(longest));
    const QString temporary = temporaryPathFor(longest);
    QVERIFY(QFile::encodeName(QFileInfo(temporary).fileName()).size() <= limit);
    QVERIFY(touch(temporary));
    // Once the temporary name exists on disk, the next call must offer another one, or a second
    // move could overwrite it.
    QVERIFY(temporaryPathFor(longest) != temporary);
}

void tst_Planner::listingsAreReadOnce()
{
    QVERIFY(touch(base() + "/a.cbz"));
    Planner planner({ entry(1, base() + "/a.cbz", { "Name", "" }) }, base(), OrganizeIntoFolders);
    QCOMPARE(planner.plan("{series}", {}).first().target, QString("Name.cbz"));
    // A file made while the planner lives is not seen: the listing was read once.
    QVERIFY(touch(base() + "/Name.cbz"));
    QCOMPARE(planner.plan("{series}", {}).first().target, QString("Name.cbz"));
    Planner fresh({ entry(1, base() + "/a.cbz", { "Name", "" }) }, base(), OrganizeIntoFolders);
    QCOMPARE(fresh.plan("{series}", {}).first().target, QString("Name (1).cbz"));
}

void tst_Planner::workerPassesGeneration()
{
    // Queued calls and signals between threads copy their arguments by registered type, so both
    // types must be known before the build is posted.
    qRegisterMetaType<QList<OrganizeFiles::PlannedMove>>();
    qRegisterMetaType<OrganizeFiles::Overrides>();
    QVERIFY(touch(base() + "/Sub/a.cbz"));
    QThread thread;
    auto *worker = new PlanWorker({ entry(7, base() + "/Sub/a.cbz", { "S", "" }) }, base(), OrganizeIntoFolders);
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();
    // Set up before the request is posted, so the signal can't come too early to be counted.
    QSignalSpy built(worker, &PlanWorker::built);
    // The base travels with the request.
    QMetaObject::invokeMethod(worker, "build", Qt::QueuedConnection, Q_ARG(QString, "{series}"),
        Q_ARG(QString, base() + "/Sub"), Q_ARG(OrganizeFiles::Overrides, {}), Q_ARG(qulonglong, 41));
    QVERIFY(built.wait(30000));
    thread.quit();
    thread.wait();
    // The worker may already be deleted here, as the end of the thread triggers that; the spy
    // holds its own copies of the signal's arguments.
    const auto rows = built.first().at(0).value<QList<PlannedMove>>();
    // The number sent with the request comes back unchanged, which lets a receiver match a plan to
    // its request.
    QCOMPARE(built.first().at(1).toULongLong(), 41ull);
    QCOMPARE(rows.first().target, QString("S.cbz"));
}

// Runs the tests with an event loop but no GUI. The moc include below it is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_Planner)
#include "tst_planner.moc"
