/*
 * Tests the journal that records a run of file moves, from single lines up to whole runs.
 * JournalWriter writes a header, one JSON object per step and a footer; readJournal() turns such a
 * file back into a Journal, and must cope with one that was cut off. Later tests let MoveWorker
 * move real files and compare its journal with what is on disk, and the last one checks the order
 * orderMoves() chooses without touching any file. Every test row gets a fresh temporary library,
 * and paths inside a journal are relative to that library's root.
 */
#include "fileoperations.h"
#include "journalwriter.h"
#include "moveworker.h"
#include "organizefixtures.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace OrganizeFiles;
using OrganizeFixtures::readAll;
using OrganizeFixtures::touch;

namespace {

QStringList lines(const QString &path)
{
    // Skipping empty parts drops the piece after the final line feed, and any blank line too. A
    // file that can't be read gives an empty list.
    return QString::fromUtf8(readAll(path)).split('\n', Qt::SkipEmptyParts);
}

// The lines of a journal without the header and footer, whose times vary.
QStringList records(const QString &path)
{
    QStringList result;
    for (const QString &line : lines(path)) {
        // A line that isn't valid JSON has an empty type here, so it is kept and shows up in the
        // comparison instead of vanishing.
        const QString type = QJsonDocument::fromJson(line.toUtf8()).object().value("type").toString();
        if (type != "header" && type != "footer")
            result.append(line);
    }
    return result;
}

}

class tst_JournalWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void recordLines();
    void rootBaseRoundTrip();
    void cutOffLastLine_data();
    void cutOffLastLine();
    void lastFooterDecides();
    void garbageLinesSkipped();
    void existingJournalNeverTruncated();
    void folderCannotBeCreated();
    void keepsTenNewest();
    void cycleRecords_data();
    void cycleRecords();
    void createdDirsBeforeTheirMove();
    void orderOfMoves_data();
    void orderOfMoves();

private:
    QString root() const { return m_dir->path() + "/lib"; }
    // Replacing the pointer deletes the previous temporary folder with everything in it, so each
    // init() starts from an empty library.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_JournalWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(root()));
}

void tst_JournalWriter::recordLines()
{
    // The writer only records what it is told: none of the files and folders named below are
    // created by this test.
    JournalWriter writer(root());
    QVERIFY(writer.open(root() + "/Base"));
    QVERIFY(writer.journalPath.startsWith(root() + "/.zimbrellibrary/organize/"));
    QVERIFY(writer.journalPath.endsWith(".jsonl"));
    QVERIFY(writer.writeCreatedDir(root() + "/Base/New"));
    QVERIFY(writer.writeMove(5, root() + "/a.cbz", root() + "/Base/New/b.cbz"));
    QVERIFY(writer.writeRemovedDir(root() + "/Old"));
    QVERIFY(writer.writeRemovedFolder({ { "path", "/Old" }, { "id", 9 }, { "name", "Old" } }));
    QVERIFY(writer.writeCreatedFolder(12));
    writer.writeFooter();
    // The footer also closes the file, so everything is on disk for the reads below.
    QVERIFY(!writer.file.isOpen());

    const QStringList all = lines(writer.journalPath);
    // One header, five records and one footer.
    QCOMPARE(all.size(), 7);
    const QJsonObject header = QJsonDocument::fromJson(all.first().toUtf8()).object();
    // QJsonObject keeps its keys sorted, which is what makes whole lines comparable as text below,
    // whatever the order they were filled in.
    QCOMPARE(header.keys(), QStringList({ "base", "startedAt", "type", "version" }));
    QCOMPARE(header.value("base").toString(), QString("/Base"));
    QCOMPARE(header.value("version").toInt(), 1);
    // Shows that the time is in seconds; a value in milliseconds would be far outside the hour
    // allowed.
    QVERIFY(qAbs(header.value("startedAt").toDouble() - QDateTime::currentSecsSinceEpoch()) < 3600);
    QCOMPARE(all.mid(1, 5), QStringList({
                                R"({"path":"/Base/New","type":"createdDir"})",
                                R"({"comicId":5,"from":"/a.cbz","to":"/Base/New/b.cbz","type":"move"})",
                                R"({"path":"/Old","type":"removedDir"})",
                                R"({"row":{"id":9,"name":"Old","path":"/Old"},"type":"removedFolder"})",
                                R"({"id":12,"type":"createdFolder"})",
                            }));
    const QJsonObject footer = QJsonDocument::fromJson(all.last().toUtf8()).object();
    QCOMPARE(footer.keys(), QStringList({ "complete", "finishedAt", "type" }));
    QCOMPARE(footer.value("complete").toBool(), true);

    Journal journal;
    QVERIFY(readJournal(root(), writer.journalPath, &journal));
    // The base comes back as an absolute path, while the paths of moves and folders stay relative
    // to the library.
    QCOMPARE(journal.base, root() + "/Base");
    QCOMPARE(journal.moves.size(), 1);
    QCOMPARE(journal.moves.first().comicId, quint64(5));
    QCOMPARE(journal.moves.first().from, QString("/a.cbz"));
    QCOMPARE(journal.moves.first().to, QString("/Base/New/b.cbz"));
    QCOMPARE(journal.createdDirs, QStringList { "/Base/New" });
    QCOMPARE(journal.removedDirs, QStringList { "/Old" });
    QCOMPARE(journal.removedFolders.size(), 1);
    QCOMPARE(journal.removedFolders.first().value("id").toULongLong(), 9ull);
    QCOMPARE(journal.createdFolders, QList<quint64> { 12 });
    QVERIFY(journal.complete);
    QCOMPARE(journal.startedAt, qint64(header.value("startedAt").toDouble()));
}

void tst_JournalWriter::rootBaseRoundTrip()
{
    // The trailing slash on the library path must not leak into the journal. A base equal to the
    // library itself is written as "/." and read back as the plain root, without slash or dot.
    JournalWriter writer(root() + "/");
    QVERIFY(writer.open(root()));
    writer.writeFooter();
    QVERIFY(lines(writer.journalPath).first().contains(R"("base":"/.")"));
    Journal journal;
    QVERIFY(readJournal(root(), writer.journalPath, &journal));
    QCOMPARE(journal.base, root());
}

void tst_JournalWriter::cutOffLastLine_data()
{
    QTest::addColumn<bool>("footerFirst");
    QTest::addColumn<QByteArray>("tail");
    // The tails have no line feed, like a line whose writing was interrupted.
    QTest::addRow("cut inside a move") << false << QByteArray(R"({"comicId":7,"from":"/x.cbz","to)");
    // A fragment after a footer must not undo it, so this journal still counts as complete.
    QTest::addRow("cut after the footer") << true << QByteArray(R"({"comicId":7,"fr)");
    QTest::addRow("cut before the line feed") << false << QByteArray(R"({"path":"/D","type":"createdDi)");
}

void tst_JournalWriter::cutOffLastLine()
{
    QFETCH(bool, footerFirst);
    QFETCH(QByteArray, tail);
    JournalWriter writer(root());
    QVERIFY(writer.open(root()));
    QVERIFY(writer.writeMove(1, root() + "/a.cbz", root() + "/b.cbz"));
    QVERIFY(writer.writeMove(2, root() + "/c.cbz", root() + "/d.cbz"));
    if (footerFirst)
        writer.writeFooter();
    // Without a footer the writer still has the file open, and its lines must be on disk before
    // the tail is appended. After a footer it is already closed and this does nothing.
    writer.file.close();
    QFile file(writer.journalPath);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(tail), tail.size());
    file.close();

    Journal journal;
    QVERIFY(readJournal(root(), writer.journalPath, &journal));
    // The fragments name comic 7 or a folder; neither may turn into a record, and the two whole
    // moves before them must survive.
    QCOMPARE(journal.moves.size(), 2);
    QCOMPARE(journal.moves.last().comicId, quint64(2));
    QCOMPARE(journal.complete, footerFirst);
    QVERIFY(journal.createdDirs.isEmpty());
}

void tst_JournalWriter::lastFooterDecides()
{
    // Footers alone make a readable journal: a missing header is no failure.
    const QString path = root() + "/j.jsonl";
    QVERIFY(touch(path, R"({"complete":true,"finishedAt":1,"type":"footer"})" "\n"
                         R"({"complete":false,"finishedAt":2,"type":"footer"})" "\n"));
    Journal journal;
    QVERIFY(readJournal(root(), path, &journal));
    QVERIFY(!journal.complete);
    QVERIFY(touch(path, R"({"complete":false,"finishedAt":1,"type":"footer"})" "\n"
                         R"({"complete":true,"finishedAt":2,"type":"footer"})" "\n"));
    // Read into the same Journal as before, so the earlier result has to be overwritten.
    QVERIFY(readJournal(root(), path, &journal));
    QVERIFY(journal.complete);
}

void tst_JournalWriter::garbageLinesSkipped()
{
    const QString path = root() + "/j.jsonl";
    // Plain text, an array, blank lines and an unknown type are passed over without failing the
    // read. The move with blanks around it counts, and so does the bare one, which makes two.
    QVERIFY(touch(path, "not json\n[1,2]\n\n   \n{\"type\":\"nothing\"}\n"
                        R"(  {"comicId":3,"from":"/a","to":"/b","type":"move"}  )" "\n{\"type\":\"move\"}\n"));
    Journal journal;
    QVERIFY(readJournal(root(), path, &journal));
    QCOMPARE(journal.moves.size(), 2);
    QCOMPARE(journal.moves.first().comicId, quint64(3));
    // Missing keys read as empty and 0.
    QCOMPARE(journal.moves.last().comicId, quint64(0));
    QCOMPARE(journal.moves.last().from, QString());
    // Only a file that can't be read makes the call fail; bad lines inside it don't.
    QVERIFY(!readJournal(root(), root() + "/absent.jsonl", &journal));
}

void tst_JournalWriter::existingJournalNeverTruncated()
{
    // Journals already holding the names of the coming milliseconds stay as they are.
    const QString folder = journalFolderPath(root());
    QVERIFY(QDir().mkpath(folder));
    // Files are made for 300 names, one per millisecond from now on. A writer opened within that
    // span meets its own name already taken and has to find another.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (qint64 ms = now; ms < now + 300; ++ms)
        QVERIFY(touch(folder + "/" + QString::number(ms) + ".jsonl", "kept\n"));
    JournalWriter writer(root());
    QVERIFY(writer.open(root()));
    writer.writeFooter();
    for (qint64 ms = now; ms < now + 300; ++ms)
        QCOMPARE(readAll(folder + "/" + QString::number(ms) + ".jsonl"), QByteArray("kept\n"));
    // A header and a footer only. Had the writer appended to one of the prepared files, its "kept"
    // line would make three.
    QCOMPARE(lines(writer.journalPath).size(), 2);
}

void tst_JournalWriter::folderCannotBeCreated()
{
    // A plain file stands where the journal folder belongs, so creating the folder must fail.
    QVERIFY(touch(root() + "/.zimbrellibrary/organize", "a file in the way"));
    JournalWriter writer(root());
    QVERIFY(!writer.open(root()));
    QVERIFY(writer.failed);
    QCOMPARE(writer.errorText, QString("%1 could not be created").arg(QDir::toNativeSeparators(journalFolderPath(root()))));
    QVERIFY(writer.journalPath.isEmpty() || !QFile::exists(writer.journalPath));
    // Writing to a writer that never opened fails without a text of its own.
    QVERIFY(!writer.writeMove(1, root() + "/a", root() + "/b"));
}

void tst_JournalWriter::keepsTenNewest()
{
    QStringList made;
    // Pruning after each run means ten journals are left alone, and the eleventh run is the first
    // to push one out.
    for (int run = 0; run < 11; ++run) {
        JournalWriter writer(root());
        QVERIFY(writer.open(root()));
        writer.writeFooter();
        made.append(QFileInfo(writer.journalPath).fileName());
        pruneJournals(root());
    }
    // A file that isn't a journal must neither be deleted nor take up one of the ten places.
    QVERIFY(touch(journalFolderPath(root()) + "/notes.txt"));
    pruneJournals(root());
    made.sort();
    // made is sorted by name and mid(1) leaves out the first, so exactly the journal whose name
    // sorts lowest has to be gone.
    QCOMPARE(QDir(journalFolderPath(root())).entryList({ "*.jsonl" }, QDir::Files, QDir::Name), made.mid(1));
    QVERIFY(QFile::exists(journalFolderPath(root()) + "/notes.txt"));
}

void tst_JournalWriter::cycleRecords_data()
{
    // Moves as "from>to" over files "<letter>.cbz" holding their lower-case letter; the records
    // with each file identity written as the letter of the file it named; the contents after.
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("after");
    QTest::addRow("swap: one exchange")
        << QStringList { "A>B", "B>A" }
        << QStringList { R"({"comicId":1,"from":"/A.cbz","fromFile":"a","otherComicId":2,"to":"/B.cbz","toFile":"b","type":"exchange"})" }
        << QStringList { "A=b", "B=a" };
    // The first exchange turns A=a, B=b into A=b, B=a; the second trades A with C, giving A=c,
    // C=b. Comic 2 is therefore recorded as coming from A, where the first exchange had put it,
    // although it started at B.
    QTest::addRow("cycle of three: two exchanges through the first place")
        << QStringList { "A>B", "B>C", "C>A" }
        << QStringList { R"({"comicId":1,"from":"/A.cbz","fromFile":"a","otherComicId":2,"to":"/B.cbz","toFile":"b","type":"exchange"})",
               R"({"comicId":2,"from":"/A.cbz","fromFile":"b","otherComicId":3,"to":"/C.cbz","toFile":"c","type":"exchange"})" }
        << QStringList { "A=c", "B=a", "C=b" };
    // A cycle of n moves takes n - 1 exchanges, here three for four moves. The file still on its
    // way always waits at A, and the last exchange brings d there.
    QTest::addRow("cycle of four")
        << QStringList { "A>B", "B>C", "C>D", "D>A" }
        << QStringList { R"({"comicId":1,"from":"/A.cbz","fromFile":"a","otherComicId":2,"to":"/B.cbz","toFile":"b","type":"exchange"})",
               R"({"comicId":2,"from":"/A.cbz","fromFile":"b","otherComicId":3,"to":"/C.cbz","toFile":"c","type":"exchange"})",
               R"({"comicId":3,"from":"/A.cbz","fromFile":"c","otherComicId":4,"to":"/D.cbz","toFile":"d","type":"exchange"})" }
        << QStringList { "A=d", "B=a", "C=b", "D=c" };
    // The names meet only when letter case is ignored: no two places to trade, so the first file
    // parks under a temporary name, the other takes its place, then the parked file goes on.
    QTest::addRow("swap of case variants: through a temporary name")
        << QStringList { "A>b", "B>a" }
        << QStringList { R"({"comicId":1,"file":"a","from":"/A.cbz","then":"/b.cbz","to":"/A.cbz.zimbrel-organize","type":"move"})",
               R"({"comicId":2,"file":"b","from":"/B.cbz","to":"/a.cbz","type":"move"})",
               R"({"comicId":1,"file":"a","from":"/A.cbz.zimbrel-organize","to":"/b.cbz","type":"move"})" }
        << QStringList { "a=b", "b=a" };
}

void tst_JournalWriter::cycleRecords()
{
    QFETCH(QStringList, moves);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, after);
    QList<FileMove> list;
    // Identities differ from run to run, so the journal's values are translated back to letters
    // before comparing. They are kept as text because the journal writes them as strings.
    QHash<QString, QString> letterOf; // identity -> letter of the file
    quint64 id = 1;
    for (const QString &m : moves) {
        const QString from = m.section('>', 0, 0);
        // "A>B" creates A.cbz with the content "a", so the content later tells which file ended up
        // under which name.
        QVERIFY(touch(root() + "/" + from + ".cbz", from.toLower().toUtf8()));
        // Must be read before the worker runs; afterwards a different file may stand at this path.
        letterOf.insert(QString::number(fileIdentity(root() + "/" + from + ".cbz")), from.toLower());
        list.append({ id++, root() + "/" + from + ".cbz", root() + "/" + m.section('>', 1, 1) + ".cbz" });
    }
    // Two files with the same identity would overwrite each other in the table and make the
    // translation ambiguous.
    QCOMPARE(letterOf.size(), moves.size());
    MoveWorker worker;
    worker.libraryPath = root();
    worker.basePath = root();
    worker.moves = list;
    worker.process();
    QVERIFY(worker.failures.isEmpty());
    QStringList written;
    for (QString line : records(worker.journalPath)) {
        const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
        for (const char *key : { "fromFile", "toFile", "file" })
            if (record.contains(key)) {
                const QString identity = record.value(key).toString();
                // An identity that isn't in the table means the journal names a file this test did
                // not create.
                QVERIFY2(letterOf.contains(identity), qPrintable(line));
                // The key is part of the replaced text, so the same digits elsewhere in the line
                // stay as they are.
                line.replace(QString("\"%1\":\"%2\"").arg(key, identity), QString("\"%1\":\"%2\"").arg(key, letterOf.value(identity)));
            }
        written.append(line);
    }
    QCOMPARE(written, expected);
    QStringList contents;
    // The pattern also catches names with something after ".cbz". A leftover temporary file is
    // then listed under its full name and fails the comparison.
    for (const QString &name : QDir(root()).entryList({ "*.cbz*" }, QDir::Files, QDir::Name))
        contents.append((name.endsWith(".cbz") ? name.chopped(4) : name) + "=" + QString::fromUtf8(readAll(root() + "/" + name)));
    QCOMPARE(contents, after);
    // Every comic is done once, from its source to its target.
    QCOMPARE(worker.doneMoves.size(), list.size());
    for (const FileMove &m : list) {
        // Looked up by comic id, since the worker may finish the moves in another order than the
        // list gives. With equal sizes and every id found, none can be done twice.
        const auto done = std::find_if(worker.doneMoves.cbegin(), worker.doneMoves.cend(),
            [&m](const FileMove &d) { return d.comicId == m.comicId; });
        QVERIFY(done != worker.doneMoves.cend());
        // Callers see the comic's original place here, even where the journal records an
        // intermediate one.
        QCOMPARE(done->from, m.from);
        QCOMPARE(done->to, m.to);
    }
}

void tst_JournalWriter::createdDirsBeforeTheirMove()
{
    QVERIFY(touch(root() + "/Base/a.cbz"));
    QVERIFY(touch(root() + "/Base/b.cbz"));
    MoveWorker worker;
    worker.libraryPath = root();
    worker.basePath = root() + "/Base";
    // Both moves go to the same new folder, three levels deep. The levels are recorded from the
    // outside in, before the first move, and the second move adds no folder lines because they
    // exist by then.
    worker.moves = { { 1, root() + "/Base/a.cbz", root() + "/Base/X/Y/Z/a.cbz" },
        { 2, root() + "/Base/b.cbz", root() + "/Base/X/Y/Z/b.cbz" } };
    // Each move names its file by the identity the rename keeps.
    const QString a = QString::number(fileIdentity(root() + "/Base/a.cbz"));
    const QString b = QString::number(fileIdentity(root() + "/Base/b.cbz"));
    worker.process();
    QCOMPARE(records(worker.journalPath), QStringList({
                                              R"({"path":"/Base/X","type":"createdDir"})",
                                              R"({"path":"/Base/X/Y","type":"createdDir"})",
                                              R"({"path":"/Base/X/Y/Z","type":"createdDir"})",
                                              QString(R"({"comicId":1,"file":"%1","from":"/Base/a.cbz","to":"/Base/X/Y/Z/a.cbz","type":"move"})").arg(a),
                                              QString(R"({"comicId":2,"file":"%1","from":"/Base/b.cbz","to":"/Base/X/Y/Z/b.cbz","type":"move"})").arg(b),
                                          }));
    QCOMPARE(QString::number(fileIdentity(root() + "/Base/X/Y/Z/a.cbz")), a);
    // The worker closes its journal with a footer that marks the run as complete.
    QVERIFY(QJsonDocument::fromJson(lines(worker.journalPath).last().toUtf8()).object().value("complete").toBool());
}

void tst_JournalWriter::orderOfMoves_data()
{
    // Moves as "from>to" over single letters; the expected order with "*" for a temporary name
    // and, after the first move of a cycle, the number of moves of the cycle.
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QStringList>("expected");
    // B has to be free before A can move there, so the order is turned round.
    QTest::addRow("chain") << QStringList { "A>B", "B>C" } << QStringList { "B>C", "A>B" };
    QTest::addRow("long chain given backwards") << QStringList { "A>B", "B>C", "C>D" } << QStringList { "C>D", "B>C", "A>B" };
    // The starred move parks A and so frees its place for B; A's own target is free once the
    // cycle's other moves are done.
    QTest::addRow("swap") << QStringList { "A>B", "B>A" } << QStringList { "*A>B(2)", "B>A" };
    // With A parked, C can move to A, then B to C, which leaves B free for the parked file. The
    // other moves therefore run backwards through the cycle.
    QTest::addRow("cycle of three") << QStringList { "A>B", "B>C", "C>A" } << QStringList { "*A>B(3)", "C>A", "B>C" };
    QTest::addRow("independent") << QStringList { "A>X", "B>Y" } << QStringList { "A>X", "B>Y" };
    // Ignoring case, the target equals the move's own source. That must not count as a cycle, so
    // neither star nor number is expected.
    QTest::addRow("case only is not blocked by itself") << QStringList { "a>A" } << QStringList { "a>A" };
    // Names are compared without regard to case: B still stands in the way of b and has to leave
    // first.
    QTest::addRow("blocked by a case variant") << QStringList { "A>b", "B>C" } << QStringList { "B>C", "A>b" };
    // A move that nothing blocks comes before the cycle even though it is given last.
    QTest::addRow("cycle and a tail") << QStringList { "A>B", "B>A", "C>D" } << QStringList { "C>D", "*A>B(2)", "B>A" };
}

void tst_JournalWriter::orderOfMoves()
{
    QFETCH(QStringList, moves);
    QFETCH(QStringList, expected);
    QList<FileMove> list;
    quint64 id = 1;
    // The order depends on the paths alone, so these files needn't exist. Ids are counted from 1
    // in the order given.
    for (const QString &m : moves)
        list.append({ id++, "/r/" + m.section('>', 0, 0), "/r/" + m.section('>', 1, 1) });
    QStringList order;
    // mid(3) cuts off "/r/", leaving the single letters. A cycle length of 0 adds nothing, so a
    // plain move reads "A>B" and the first of a swap "*A>B(2)".
    for (const OrderedMove &m : orderMoves(list))
        order.append((m.viaTemporaryName ? "*" : "") + m.from.mid(3) + ">" + m.to.mid(3)
            + (m.cycleLength ? QString("(%1)").arg(m.cycleLength) : QString()));
    QCOMPARE(order, expected);
}

// No widgets are involved, so the tests run with a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(tst_JournalWriter)
#include "tst_journalwriter.moc"
