/*
 * Tests CompressedArchive and the two readers behind it with archives made on the spot. The usual
 * path is to pack known entries into a shared temporary folder, open the file, and compare the
 * listed names, the extracted bytes and the reported errors with what went in. Recorder collects
 * what an extraction delivers, so the tests can also check that each file is reported exactly
 * once. Damaged, truncated, encrypted and oversized archives show that a failure is reported as
 * such and does not pass for empty data. The last test starts a separate program, because its
 * subject is the exit code of a process.
 */
#include "archive/archivebackend.h"
#include "archive/compressedarchive.h"

#include "comicfixtures.h"
#include "rarfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

using ComicFixtures::Entry;
using ComicFixtures::Packer;

// Lets a Packer travel in a QVariant, which addColumn and QFETCH need. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(ComicFixtures::Packer)

namespace {

// Records what an extraction hands to its delegate.
struct Recorder : ExtractDelegate {
    // Keyed by file index. A second delivery of the same index would overwrite the first
    // unnoticed, which is why the order is kept as well.
    QMap<int, QByteArray> data;
    // Indexes as they arrive, repeats included.
    QList<int> order;
    QList<int> crc;
    QList<int> unknown;
    void fileExtracted(int index, const QByteArray &rawData) override
    {
        data.insert(index, rawData);
        order.append(index);
    }
    void crcError(int index) override { crc.append(index); }
    void unknownError(int index) override { unknown.append(index); }
    // Counts arrivals from order and not from data, so an entry delivered twice raises the total
    // and breaks a comparison with the number of files.
    int reports() const { return int(order.size() + crc.size() + unknown.size()); }
};

// Covers the cases that readers treat differently: a directory, files inside it, files at the top
// level, text beside images, and an empty file. Six entries are packed but five files are
// expected, since the directory does not count as one.
QList<Entry> sampleEntries()
{
    return {
        {QStringLiteral("pages/"), {}},
        {QStringLiteral("pages/p01.jpg"), ComicFixtures::pageImage(1)},
        {QStringLiteral("pages/p02.png"), ComicFixtures::pageImage(2, "PNG")},
        {QStringLiteral("p03.jpg"), ComicFixtures::pageImage(3)},
        {QStringLiteral("notes.txt"), QByteArray("a text entry\n")},
        {QStringLiteral("empty.bin"), QByteArray()},
    };
}

QString suffixFor(Packer packer)
{
    // The switch has no default, so a compiler can warn when a new Packer is not handled. The
    // return after it covers values outside the enumeration.
    switch (packer) {
    case Packer::ZipStored:
    case Packer::ZipDeflated: return QStringLiteral("cbz");
    case Packer::SevenZip: return QStringLiteral("cb7");
    case Packer::Tar: return QStringLiteral("cbt");
    case Packer::Arj: return QStringLiteral("arj");
    case Packer::Rar4Stored:
    case Packer::Rar5Stored: return QStringLiteral("cbr");
    }
    return {};
}

// What the format's own tool extracts for one entry, as the reference bytes.
QByteArray referenceBytes(Packer packer, const QString &archive, const QString &name, bool *available)
{
    QString program;
    QStringList arguments;
    // Each program writes the entry to its standard output. Arj leaves the program name empty, so
    // its entries are compared with the source bytes alone.
    switch (packer) {
    case Packer::ZipStored:
    case Packer::ZipDeflated: program = QStringLiteral("unzip"); arguments << QStringLiteral("-p") << archive << name; break;
    case Packer::SevenZip: program = QStringLiteral("7z"); arguments << QStringLiteral("x") << QStringLiteral("-so") << archive << name; break;
    case Packer::Tar: program = QStringLiteral("tar"); arguments << QStringLiteral("-xOf") << archive << name; break;
    case Packer::Rar4Stored:
    case Packer::Rar5Stored: program = QStringLiteral("bsdtar"); arguments << QStringLiteral("-xOf") << archive << name; break;
    case Packer::Arj: break;
    }
    *available = !program.isEmpty() && TestSupport::haveProgram(program);
    if (!*available)
        return {};
    // Read with a cap: a tool that misreads an archive must not exhaust memory.
    QProcess process;
    // A tool that asks a question then reads the end of input at once and does not wait for an
    // answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    QByteArray out;
    // Ends when the process finishes or when 30 seconds pass without output, so a hanging tool
    // cannot hold up the test for good.
    while (process.waitForReadyRead(30000)) {
        out += process.readAllStandardOutput();
        if (out.size() > 64 * 1024 * 1024) {
            process.kill();
            break;
        }
    }
    process.waitForFinished();
    // Picks up output that arrived after the last read in the loop.
    out += process.readAllStandardOutput();
    // A tool that crashed, failed or wrote too much is treated as absent: the caller then skips
    // the comparison and does not blame the archive code for it.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || out.size() > 64 * 1024 * 1024)
        *available = false;
    return out;
}

// Changes one bit in the middle of the first match and keeps the length. For a needle of 4000
// times 'M', the byte 2000 places in turns from 0x4D to 0x6D. A needle that is not found leaves
// the copy equal to the original, so callers have to check for it first.
QByteArray flipByteOf(const QByteArray &archive, const QByteArray &needle)
{
    QByteArray copy = archive;
    const qsizetype at = copy.indexOf(needle);
    if (at >= 0)
        copy[at + needle.size() / 2] = char(copy[at + needle.size() / 2] ^ 0x20);
    return copy;
}

// A short write counts as a failure too. The file is closed when the function returns, so a reader
// opened afterwards sees the whole content.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}

// Qt Test runs each private slot once, or once per row when a slot of the same name ending in
// _data supplies rows. The slots share one temporary folder, so a file name must not be used by
// two tests or two rows unless overwriting it is harmless.
class tst_CompressedArchive : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void requireTool(const QString &program)
    {
        if (!TestSupport::haveProgram(program))
            QSKIP(qPrintable(program + QStringLiteral(" is not installed")));
    }
    // Returns the path even when packing fails. The reason goes to the log as a warning, and the
    // failure itself shows in the caller's later checks on the file.
    QString makeArchive(const QString &name, Packer packer, const QList<Entry> &entries)
    {
        QString error;
        const QString file = path(name);
        if (!ComicFixtures::makeArchive(file, packer, entries, &error))
            qWarning() << error;
        return file;
    }
    // The rar kinds give an empty string, which means that no outside program is asked for.
    // Callers test for that before they call requireTool.
    static QString toolFor(Packer packer)
    {
        switch (packer) {
        case Packer::ZipStored:
        case Packer::ZipDeflated: return QStringLiteral("zip");
        case Packer::SevenZip: return QStringLiteral("7z");
        case Packer::Tar: return QStringLiteral("tar");
        case Packer::Arj: return QStringLiteral("arj");
        default: return {};
        }
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase keeps Qt Test from running the other slots, which could do
        // nothing without the folder or the archive library.
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/utils/7z.so")),
                 "the build places utils/7z.so beside the tests");
    }

    void everyKindOpensAndExtracts_data()
    {
        QTest::addColumn<Packer>("packer");
        QTest::addRow("zip stored") << Packer::ZipStored;
        QTest::addRow("zip deflated") << Packer::ZipDeflated;
        QTest::addRow("7z") << Packer::SevenZip;
        QTest::addRow("tar") << Packer::Tar;
        QTest::addRow("arj") << Packer::Arj;
        QTest::addRow("rar4 stored") << Packer::Rar4Stored;
        QTest::addRow("rar5 stored") << Packer::Rar5Stored;
    }

    void everyKindOpensAndExtracts()
    {
        QFETCH(Packer, packer);
        if (!toolFor(packer).isEmpty())
            requireTool(toolFor(packer));
        const QList<Entry> entries = sampleEntries();
        // The row name becomes part of the file name, as in "kind-zip stored.cbz", so the rows do
        // not overwrite each other's archives.
        const QString file = makeArchive(QStringLiteral("kind-%1.%2").arg(QTest::currentDataTag()).arg(suffixFor(packer)),
                                         packer, entries);

        CompressedArchive archive(file);
        QVERIFY(archive.toolsLoaded());
        QVERIFY2(archive.isValid(), qPrintable(archive.errorString()));
        // Each of these kinds must be served by the first reader; a silent switch to the second
        // would otherwise go unnoticed.
        QCOMPARE(archive.backendName(), QStringLiteral("7zip"));

        // Keyed by name, so the checks do not depend on the order in which a packer stores its
        // entries. Names ending in a slash are directories and are not listed as files.
        QMap<QString, QByteArray> expected;
        for (const Entry &entry : entries) {
            if (!entry.name.endsWith(QLatin1Char('/')))
                expected.insert(entry.name, entry.data);
        }
        const QStringList names = archive.getFileNames();
        QCOMPARE(archive.getNumFiles(), int(expected.size()));
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()), QSet<QString>(expected.keyBegin(), expected.keyEnd()));
        // Directories count as entries but not as files. Not every packer has to store them, so no
        // exact number is asked for.
        QVERIFY(archive.getNumEntries() >= archive.getNumFiles());

        // One entry at a time, checked against the format's own tool where there is one.
        for (int i = 0; i < names.size(); ++i) {
            const QByteArray bytes = archive.getRawDataAtIndex(i);
            // A failed read also returns empty bytes. The error text is what tells the empty file
            // in the sample from a failure.
            QVERIFY2(archive.errorString().isEmpty(), qPrintable(archive.errorString()));
            QCOMPARE(bytes, expected.value(names[i]));
            if (bytes.isEmpty())
                continue; // some reference tools mishandle empty entries
            bool available = false;
            const QByteArray reference = referenceBytes(packer, file, names[i], &available);
            if (available)
                QCOMPARE(bytes, reference);
        }

        // All entries in one pass, each reported once.
        Recorder recorder;
        // An empty index list asks for all files. With a delegate the data goes there, and the
        // returned list stays empty.
        QVERIFY(archive.getAllData({}, &recorder).isEmpty());
        QCOMPARE(recorder.reports(), names.size());
        QVERIFY(recorder.crc.isEmpty() && recorder.unknown.isEmpty());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(recorder.data.value(i), expected.value(names[i]));

        // Without a delegate the entries come back in item order.
        const QByteArrayList collected = archive.getAllData({quint32(names.size() - 1), 0, 99});
        // The request was for the last file (4), the first (0) and 99. The last number is out of
        // range and is dropped, and file 0 comes back first although it was asked for second.
        QCOMPARE(collected.size(), 2);
        QCOMPARE(collected.first(), expected.value(names.first()));
        QCOMPARE(collected.last(), expected.value(names.last()));
    }

    void secondReaderReadsTheSameEntries_data()
    {
        // Arj has no row because libarchive has no reader for it.
        QTest::addColumn<Packer>("packer");
        QTest::addRow("zip") << Packer::ZipDeflated;
        QTest::addRow("7z") << Packer::SevenZip;
        QTest::addRow("tar") << Packer::Tar;
        QTest::addRow("rar4 stored") << Packer::Rar4Stored;
        QTest::addRow("rar5 stored") << Packer::Rar5Stored;
    }

    void secondReaderReadsTheSameEntries()
    {
        QFETCH(Packer, packer);
        if (!toolFor(packer).isEmpty())
            requireTool(toolFor(packer));
        const QList<Entry> entries = sampleEntries();
        const QString file = makeArchive(QStringLiteral("second-%1.%2").arg(QTest::currentDataTag()).arg(suffixFor(packer)),
                                         packer, entries);
        // Opened the usual way, this supplies the names and bytes that the second reader has to
        // match.
        CompressedArchive reference(file);
        QVERIFY(reference.isValid());

        QString error;
        auto backend = ZimbrelArchive::openLibarchiveBackend(file, &error);
        QVERIFY2(backend, qPrintable(error));
        const QList<ZimbrelArchive::ArchiveItem> items = backend->items();
        QStringList files;
        QList<quint32> fileItems;
        // items() includes directories and getFileNames() does not, so the item number of each
        // file is noted. When "pages/" is item 0, the first file is item 1 but has file index 0,
        // and the sink below is keyed by item number.
        for (int i = 0; i < items.size(); ++i) {
            if (!items[i].isDirectory) {
                files.append(items[i].path);
                fileItems.append(quint32(i));
            }
        }
        // Compared as lists, so the order counts: a file index has to mean the same entry
        // whichever reader is in use.
        QCOMPARE(files, reference.getFileNames());

        struct Collect : ZimbrelArchive::ArchiveEntrySink {
            QMap<quint32, QByteArray> data;
            int failures = 0;
            bool entryExtracted(quint32 item, QByteArray bytes) override { data.insert(item, bytes); return true; }
            bool entryFailed(quint32, ZimbrelArchive::EntryError) override { ++failures; return true; }
        } sink;
        QVERIFY(backend->extract({}, sink));
        QCOMPARE(sink.failures, 0);
        // Equal sizes also show that no directory was handed to the sink.
        QCOMPARE(sink.data.size(), files.size());
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(sink.data.value(fileItems[i]), reference.getRawDataAtIndex(i));

        // A chosen subset only.
        Collect subset;
        QVERIFY(backend->extract({fileItems.last()}, subset));
        // The keys are the items that were delivered, so an extra one would show up here.
        QCOMPARE(subset.data.keys(), QList<quint32>{fileItems.last()});
    }

    void recognisesFormatByContent_data()
    {
        // The name and the content are chosen to disagree in the rar rows, where the content has
        // to win. The random bytes appear under two suffixes, to show that a suffix alone does not
        // make an archive.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("valid");

        const QList<RarFixture::File> rarFiles{{QStringLiteral("a.jpg"), ComicFixtures::pageImage(1)}};
        QTest::addRow("rar5 named cbz") << QStringLiteral("rar5.cbz") << RarFixture::rar5(rarFiles) << true;
        QTest::addRow("rar4 named cb7") << QStringLiteral("rar4.cb7") << RarFixture::rar4(rarFiles) << true;
        QTest::addRow("random bytes named cbz") << QStringLiteral("random.cbz") << QByteArray(4096, '\x13') << false;
        QTest::addRow("random bytes named cbr") << QStringLiteral("random.cbr") << QByteArray(4096, '\x13') << false;
        QTest::addRow("empty file") << QStringLiteral("empty.cbz") << QByteArray() << false;
        // These two may open as archives without files; either way nothing is listed.
        QTest::addRow("only a magic") << QStringLiteral("magic.cbr") << QByteArray("Rar!\x1A\x07\x01\x00", 8) << false;
        QTest::addRow("truncated rar") << QStringLiteral("truncated.cbr") << RarFixture::rar4(rarFiles).left(30) << false;
    }

    void recognisesFormatByContent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, valid);
        QVERIFY(writeBytes(path(name), content));
        CompressedArchive archive(path(name));
        // Holds for the bad files as well, so a refusal below comes from the content and not from
        // a library that failed to load.
        QVERIFY(archive.toolsLoaded());
        if (valid) {
            QVERIFY(archive.isValid());
            QCOMPARE(archive.getRawDataAtIndex(0), ComicFixtures::pageImage(1));
        } else {
            QCOMPARE(archive.getNumFiles(), 0);
            QVERIFY(archive.getFileNames().isEmpty());
            // Reading index 0 of an archive without files has to give empty bytes, like any other
            // index out of range.
            QVERIFY(archive.getRawDataAtIndex(0).isEmpty());
            QVERIFY(archive.getAllData({}).isEmpty());
        }
    }

    void zipNamedCbrOpensAsZip()
    {
        requireTool(QStringLiteral("zip"));
        const QString file = makeArchive(QStringLiteral("zip-in-disguise.cbr"), Packer::ZipDeflated,
                                         ComicFixtures::numberedPages(3));
        CompressedArchive archive(file);
        QVERIFY(archive.isValid());
        QCOMPARE(archive.getNumFiles(), 3);
        // Pages are numbered from 1 and files from 0, so index 2 holds page 3.
        QCOMPARE(archive.getRawDataAtIndex(2), ComicFixtures::pageImage(3));
    }

    void zipSuffixFallbackIsCaseSensitive_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("handedToZip");
        QTest::addRow("cbz") << QStringLiteral("cbz") << true;
        QTest::addRow("zip") << QStringLiteral("zip") << true;
        QTest::addRow("CBZ") << QStringLiteral("CBZ") << false;
        QTest::addRow("cbr") << QStringLiteral("cbr") << false;
    }

    void zipSuffixFallbackIsCaseSensitive()
    {
        // A zip preceded by a few junk bytes has no magic at its start; only the
        // suffix sends it to the zip reader, which still finds the archive.
        QFETCH(QString, suffix);
        QFETCH(bool, handedToZip);
        requireTool(QStringLiteral("zip"));
        const QString source = makeArchive(QStringLiteral("prefixed-source.zip"), Packer::ZipStored,
                                           ComicFixtures::numberedPages(2));
        QFile in(source);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QString file = path(QStringLiteral("prefixed.") + suffix);
        // The four added bytes move the zip signature from offset 0 to offset 4, where a check of
        // the file's start does not find it.
        QVERIFY(writeBytes(file, QByteArray("JUNK") + in.readAll()));
        // Detection is tested by itself first, because it is the step that must tell "cbz" from
        // "CBZ".
        QCOMPARE(ZimbrelArchive::detectFormat(file) == ZimbrelArchive::Format::Zip, handedToZip);
        CompressedArchive archive(file);
        // Without the zip reader the file must be refused. With it, opening is allowed but not
        // required; if it does open, the pages have to be right.
        if (!handedToZip)
            QVERIFY(!archive.isValid());
        else if (archive.isValid())
            QCOMPARE(archive.getRawDataAtIndex(1), ComicFixtures::pageImage(2));
    }

    void tarNeedsTheUstarMagic()
    {
        requireTool(QStringLiteral("tar"));
        const QString staging = path(QStringLiteral("v7"));
        QVERIFY(ComicFixtures::writeFiles(staging, ComicFixtures::numberedPages(2)));
        const QString file = path(QStringLiteral("v7.cbt"));
        // The v7 header is older than ustar and carries no magic. The archive is otherwise well
        // formed and has the usual suffix, so its refusal shows that neither of these is enough.
        QCOMPARE(TestSupport::run(QStringLiteral("tar"), {QStringLiteral("--format=v7"), QStringLiteral("-cf"), file,
                                                          QStringLiteral("page_001.jpg"), QStringLiteral("page_002.jpg")},
                                  staging),
                 0);
        QCOMPARE(ZimbrelArchive::detectFormat(file), ZimbrelArchive::Format::Unknown);
        QVERIFY(!CompressedArchive(file).isValid());
    }

    void directoriesAreNotFiles()
    {
        requireTool(QStringLiteral("zip"));
        const QString file = makeArchive(QStringLiteral("dirs.cbz"), Packer::ZipStored,
                                         {{QStringLiteral("dir/"), {}},
                                          {QStringLiteral("dir/a.jpg"), ComicFixtures::pageImage(1)},
                                          {QStringLiteral("b.jpg"), ComicFixtures::pageImage(2)}});
        CompressedArchive archive(file);
        QVERIFY(archive.isValid());
        // File indexes pass over the directory: "dir/a.jpg" is file 0 and "b.jpg" file 1, although
        // they are the second and third of the three entries.
        QCOMPARE(archive.getFileNames(), (QStringList{QStringLiteral("dir/a.jpg"), QStringLiteral("b.jpg")}));
        QCOMPARE(archive.getNumEntries(), 3);
        QCOMPARE(archive.getRawDataAtIndex(0), ComicFixtures::pageImage(1));
        QCOMPARE(archive.getRawDataAtIndex(1), ComicFixtures::pageImage(2));
        // Tries an index on each side of the valid range. Index 2 also shows that file indexes are
        // not mistaken for entry numbers, since entry 2, counted from 0, is "b.jpg".
        QVERIFY(archive.getRawDataAtIndex(-1).isEmpty());
        QVERIFY(archive.getRawDataAtIndex(2).isEmpty());

        Recorder recorder;
        // Index 7 does not exist and is dropped without a report, so file 1 is the single arrival.
        archive.getAllData({1, 7}, &recorder);
        QCOMPARE(recorder.order, QList<int>{1});
    }

    void damagedEntriesFailCleanly_data()
    {
        QTest::addColumn<Packer>("packer");
        // Set for the stored kinds, where changed data shows up as a checksum mismatch. Compressed
        // data can already fail in the decoder, so for 7z the kind of error is left open.
        QTest::addColumn<bool>("expectCrc");
        QTest::addRow("zip stored") << Packer::ZipStored << true;
        QTest::addRow("rar4 stored") << Packer::Rar4Stored << true;
        QTest::addRow("rar5 stored") << Packer::Rar5Stored << true;
        QTest::addRow("7z") << Packer::SevenZip << false;
    }

    void damagedEntriesFailCleanly()
    {
        // A flipped byte inside one stored entry: that entry fails, its
        // neighbours still arrive, and the single-entry read returns nothing.
        QFETCH(Packer, packer);
        QFETCH(bool, expectCrc);
        if (!toolFor(packer).isEmpty())
            requireTool(toolFor(packer));
        QList<Entry> entries = ComicFixtures::numberedPages(3);
        // Such a long run of one byte does not occur in the headers or the other pages, so the
        // first match lies in the data of the second entry.
        const QByteArray marker(4000, 'M');
        entries[1].data = entries[1].data + marker; // a long run that is easy to find and stays stored
        const QString clean = makeArchive(QStringLiteral("clean-%1.%2").arg(QTest::currentDataTag()).arg(suffixFor(packer)),
                                          packer == Packer::SevenZip ? Packer::SevenZip : packer, entries);
        QFile in(clean);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray original = in.readAll();
        QByteArray damaged;
        if (packer == Packer::SevenZip) {
            // The packed stream is compressed: flip a byte in its middle.
            damaged = original;
            // XOR with a value other than 0 is certain to change the byte.
            damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
        } else {
            // flipByteOf returns an unchanged copy when the marker is missing, and the test would
            // then run on an undamaged archive.
            QVERIFY(original.contains(marker));
            damaged = flipByteOf(original, marker);
        }
        const QString file = path(QStringLiteral("damaged-%1.%2").arg(QTest::currentDataTag()).arg(suffixFor(packer)));
        QVERIFY(writeBytes(file, damaged));

        CompressedArchive archive(file);
        if (!archive.isValid())
            return; // refusing the archive as a whole is a clean failure as well
        const int count = archive.getNumFiles();
        Recorder recorder;
        archive.getAllData({}, &recorder);
        // Each file has to be reported once, as data or as an error, so a damaged one cannot
        // vanish without a trace.
        QCOMPARE(recorder.reports(), count);
        QVERIFY(!recorder.crc.isEmpty() || !recorder.unknown.isEmpty());
        // The key is a file index and is used as a position in entries, which relies on the
        // archive keeping the order in which the pages were passed in.
        for (auto it = recorder.data.cbegin(); it != recorder.data.cend(); ++it)
            QCOMPARE(it.value(), entries.value(it.key()).data); // whatever arrives is whole

        // Left out for 7z, where several files can share one compressed stream and a flipped byte
        // cannot be tied to a given entry.
        if (packer != Packer::SevenZip) {
            const int bad = int(archive.getFileNames().indexOf(entries[1].name));
            QVERIFY(bad >= 0);
            // The list must hold the damaged file and nothing else, so a neighbour with a false
            // checksum error fails the test too.
            if (expectCrc)
                QCOMPARE(recorder.crc, QList<int>{bad});
            QVERIFY(archive.getRawDataAtIndex(bad).isEmpty());
            QVERIFY(!archive.errorString().isEmpty());
            // Any index but the damaged one will do: with bad at 1, this reads file 0.
            const int good = bad == 0 ? 1 : 0;
            QCOMPARE(archive.getRawDataAtIndex(good), entries.value(good).data);
            // A successful read has to clear the text that the failed one left behind, because
            // callers use it to tell an empty file from an error.
            QVERIFY(archive.errorString().isEmpty());
        }
    }

    void truncatedArchivesNeverSucceedEmpty_data()
    {
        QTest::addColumn<Packer>("packer");
        QTest::addRow("zip") << Packer::ZipDeflated;
        QTest::addRow("7z") << Packer::SevenZip;
        QTest::addRow("rar5") << Packer::Rar5Stored;
    }

    void truncatedArchivesNeverSucceedEmpty()
    {
        QFETCH(Packer, packer);
        if (!toolFor(packer).isEmpty())
            requireTool(toolFor(packer));
        const QList<Entry> entries = ComicFixtures::numberedPages(6);
        const QString clean = makeArchive(QStringLiteral("full-%1.%2").arg(QTest::currentDataTag()).arg(suffixFor(packer)),
                                          packer, entries);
        QFile in(clean);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QString file = path(QStringLiteral("cut-%1.%2").arg(QTest::currentDataTag()).arg(suffixFor(packer)));
        // Zip and 7z keep their directory at the end of the file, so the cut removes it. Rar5 puts
        // a header before each entry, so the first pages can still be listed.
        QVERIFY(writeBytes(file, bytes.left(bytes.size() / 2)));

        CompressedArchive archive(file);
        // Refusing the cut archive as a whole is an accepted outcome. The checks below apply when
        // a reader still lists something.
        if (!archive.isValid())
            return;
        Recorder recorder;
        archive.getAllData({}, &recorder);
        QCOMPARE(recorder.reports(), archive.getNumFiles());
        for (auto it = recorder.data.cbegin(); it != recorder.data.cend(); ++it) {
            const QString name = archive.getFileNames().at(it.key());
            // Matched by name and not by index, because a partial listing need not number the
            // files as the full archive does.
            const auto match = std::find_if(entries.cbegin(), entries.cend(), [&](const Entry &e) { return e.name == name; });
            QVERIFY(match != entries.cend());
            QCOMPARE(it.value(), match->data);
        }
        // At least one of the six pages must be missing; otherwise the cut file would have passed
        // for a complete one.
        QVERIFY(recorder.data.size() < entries.size());
    }

    void passwordProtectedArchivesAreRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("name");
        QTest::addRow("zip") << QStringLiteral("zip") << QStringList{QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("secret")} << QStringLiteral("locked.cbz");
        QTest::addRow("7z data") << QStringLiteral("7z") << QStringList{QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-psecret")} << QStringLiteral("locked.cb7");
        // The last switch encrypts the headers as well, so even the names are hidden. The row
        // above leaves them readable and encrypts the file data.
        QTest::addRow("7z headers") << QStringLiteral("7z") << QStringList{QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-psecret"), QStringLiteral("-mhe=on")} << QStringLiteral("locked-headers.cb7");
    }

    void passwordProtectedArchivesAreRefused()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, name);
        requireTool(program);
        // Each row gets its own folder for the plain pages. The packer is run in it, so the
        // entries are stored without a path.
        const QString staging = path(QStringLiteral("locked-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(ComicFixtures::writeFiles(staging, ComicFixtures::numberedPages(2)));
        const QString file = path(name);
        // Options come first, then the archive, then the files to add, an order that both programs
        // accept.
        QCOMPARE(TestSupport::run(program, arguments + QStringList{file, QStringLiteral("page_001.jpg"), QStringLiteral("page_002.jpg")}, staging), 0);

        CompressedArchive archive(file);
        if (!archive.isValid())
            return; // encrypted headers: the archive cannot be listed
        // The names are readable, so both pages are listed although neither can be extracted.
        QCOMPARE(archive.getNumFiles(), 2);
        Recorder recorder;
        archive.getAllData({}, &recorder);
        QVERIFY(recorder.data.isEmpty());
        // A reader may report a missing password as an unknown error or as a bad checksum. Either
        // is accepted, as long as each page is reported once.
        QCOMPARE(recorder.unknown.size() + recorder.crc.size(), 2);
        QVERIFY(archive.getRawDataAtIndex(0).isEmpty());
        QVERIFY(!archive.errorString().isEmpty());
    }

    void unsupportedRarMethodFallsBackToSecondReader_data()
    {
        QTest::addColumn<bool>("rar5");
        QTest::addRow("rar4") << false;
        QTest::addRow("rar5") << true;
    }

    void unsupportedRarMethodFallsBackToSecondReader()
    {
        // The entries claim a compression the data does not use: the archive
        // library has no decoder, so the second reader gets the archive; it
        // cannot decode the fake data either, and the entries fail cleanly.
        QFETCH(bool, rar5);
        const QList<RarFixture::File> files{{QStringLiteral("a.jpg"), ComicFixtures::pageImage(1)},
                                            {QStringLiteral("b.jpg"), ComicFixtures::pageImage(2)}};
        RarFixture::Options options;
        // Applies to the archive as a whole here, whereas a later test sets the same flag on a
        // single file.
        options.claimCompressed = true;
        const QString file = path(rar5 ? QStringLiteral("claimed5.cbr") : QStringLiteral("claimed4.cbr"));
        QVERIFY(writeBytes(file, rar5 ? RarFixture::rar5(files, options) : RarFixture::rar4(files, options)));

        CompressedArchive archive(file);
        QVERIFY(archive.isValid());
        // The headers are sound, so the first reader opens the archive and lists it. The
        // unsupported method shows up during extraction, which is why the name is checked here and
        // again after getAllData.
        QCOMPARE(archive.backendName(), QStringLiteral("7zip"));
        Recorder recorder;
        archive.getAllData({}, &recorder);
        QCOMPARE(archive.backendName(), QStringLiteral("libarchive"));
        // Two files give two reports. Errors from the first reader's attempt must not be added to
        // those of the second.
        QCOMPARE(recorder.reports(), 2);
        // A file that could not be decoded has to arrive as an error and not as empty data.
        for (auto it = recorder.data.cbegin(); it != recorder.data.cend(); ++it)
            QVERIFY(!it.value().isEmpty());
        // A clean failure and the right bytes are both accepted, but wrong bytes are not.
        QVERIFY(archive.getRawDataAtIndex(0).isEmpty() || archive.getRawDataAtIndex(0) == ComicFixtures::pageImage(1));
    }

    void legacyNamesDoNotBlockTheSecondReader()
    {
        // An old packer wrote the first name in a DOS code page (0x82 is an accented e);
        // the two readers decode it differently, yet they list the same entries.
        QList<RarFixture::File> files{{QStringLiteral("cafe.jpg"), ComicFixtures::pageImage(1)},
                                      {QStringLiteral("b.jpg"), ComicFixtures::pageImage(2)}};
        files[0].legacyName = QByteArray("caf\x82.jpg");
        RarFixture::Options options;
        options.claimCompressed = true;
        const QString file = path(QStringLiteral("legacy.cbr"));
        QVERIFY(writeBytes(file, RarFixture::rar4(files, options)));

        CompressedArchive archive(file);
        QVERIFY(archive.isValid());
        // Taken before the switch of readers, to be compared with the list after it.
        const QStringList names = archive.getFileNames();
        QCOMPARE(names.size(), 2);
        Recorder recorder;
        archive.getAllData({}, &recorder);
        // Getting this far shows that the two listings were accepted as the same although the
        // first name is decoded differently. A strict comparison of names would have kept the
        // second reader out.
        QCOMPARE(archive.backendName(), QStringLiteral("libarchive"));
        QCOMPARE(recorder.reports(), 2);
        // Positions and names the caller already holds stay as they were.
        QCOMPARE(archive.getFileNames(), names);
    }

    void entriesStillArriveWhenTheSecondReaderFails()
    {
        // The first entry needs the second reader, which gives up at the damaged third
        // header; the archive library still delivers the stored entry in between.
        QList<RarFixture::File> files{{QStringLiteral("a.jpg"), ComicFixtures::pageImage(1)},
                                      {QStringLiteral("b.jpg"), ComicFixtures::pageImage(2)},
                                      {QStringLiteral("c.jpg"), ComicFixtures::pageImage(3)}};
        files[0].claimCompressed = true;
        files[2].badHeaderCrc = true;
        const QString file = path(QStringLiteral("half-readable.cbr"));
        QVERIFY(writeBytes(file, RarFixture::rar4(files)));

        CompressedArchive archive(file);
        QVERIFY(archive.isValid());
        // Looked up by name, because the damaged headers leave open what the reader lists around
        // it.
        const int position = int(archive.getFileNames().indexOf(QStringLiteral("b.jpg")));
        QVERIFY(position >= 0);
        Recorder recorder;
        archive.getAllData({}, &recorder);
        // After the failed attempt the first reader has to be the one in use again.
        QCOMPARE(archive.backendName(), QStringLiteral("7zip"));
        QCOMPARE(recorder.data.value(position), ComicFixtures::pageImage(2));
        // File 0 is "a.jpg", whose claimed method does not match its data. It has to be reported
        // as an error even though the fallback broke off.
        QVERIFY(recorder.unknown.contains(0));
        // Compared with the number of listed files and not with 3, because the file behind the
        // damaged header may not be listed at all.
        QCOMPARE(recorder.reports(), archive.getNumFiles());
    }

    void oversizedEntryFailsAlone()
    {
        // 600 MiB of zeros compress to a small zip entry whose declared size is above the cap.
        requireTool(QStringLiteral("zip"));
        requireTool(QStringLiteral("sh"));
        const QString file = path(QStringLiteral("big.cbz"));
        // 629145600 is 600 * 1024 * 1024. The large file is deleted once it is packed, so just the
        // small archive stays in the folder.
        QCOMPARE(TestSupport::run(QStringLiteral("sh"), {QStringLiteral("-c"),
                 QStringLiteral("head -c 629145600 /dev/zero > big.bin && zip -q -1 big.cbz big.bin && rm big.bin")},
                                  m_dir.path(), nullptr, 120000),
                 0);
        QVERIFY(writeBytes(path(QStringLiteral("small.jpg")), ComicFixtures::pageImage(5)));
        // zip adds to an archive that already exists, so the small picture becomes the second
        // entry, behind the oversized one.
        QCOMPARE(TestSupport::run(QStringLiteral("zip"), {QStringLiteral("-q"), file, QStringLiteral("small.jpg")}, m_dir.path()), 0);

        CompressedArchive archive(file);
        QVERIFY(archive.isValid());
        QCOMPARE(archive.getFileNames(), (QStringList{QStringLiteral("big.bin"), QStringLiteral("small.jpg")}));
        QVERIFY(archive.getRawDataAtIndex(0).isEmpty());
        // The text has to give the size as the reason, so that some other read error does not pass
        // for the limit.
        QVERIFY2(archive.errorString().contains(QStringLiteral("Too Large")), qPrintable(archive.errorString()));
        QCOMPARE(archive.getRawDataAtIndex(1), ComicFixtures::pageImage(5));
        Recorder recorder;
        archive.getAllData({}, &recorder);
        // In a single pass file 0 fails and file 1 still arrives: the limit stops the entry and
        // not the archive.
        QCOMPARE(recorder.unknown, QList<int>{0});
        QCOMPARE(recorder.order, QList<int>{1});
    }

    void tooManyEntriesIsRefused()
    {
        // A ustar archive of 100001 empty files, written directly.
        QByteArray tar;
        tar.reserve(100002 * 512);
        // Counting from 0 to 100000 inclusive makes 100001 files, f0 to f100000, which is the
        // number the error text must contain.
        for (int i = 0; i <= 100000; ++i) {
            // The zero fill also ends the text fields: the copies below leave the last byte of
            // each field as it is. A file of size 0 has no data blocks, so one header of 512 bytes
            // is the whole entry.
            QByteArray header(512, '\0');
            const QByteArray name = "f" + QByteArray::number(i);
            memcpy(header.data(), name.constData(), size_t(name.size()));
            // The offsets follow the ustar header: mode at 100, owner at 108, group at 116, size
            // at 124, modification time at 136 and entry type at 156. The numbers are written as
            // octal text.
            memcpy(header.data() + 100, "0000644", 7);
            memcpy(header.data() + 108, "0000000", 7);
            memcpy(header.data() + 116, "0000000", 7);
            memcpy(header.data() + 124, "00000000000", 11);
            memcpy(header.data() + 136, "00000000000", 11);
            header[156] = '0';
            // The magic with its zero byte, followed by the version "00". The literal is split
            // because "\000" would be read as a single octal escape and swallow the two digits.
            memcpy(header.data() + 257, "ustar\0" "00", 8);
            // The checksum is taken over a header whose own checksum field holds blanks, so they
            // must be in place before the bytes are summed.
            memset(header.data() + 148, ' ', 8);
            unsigned sum = 0;
            for (char c : header)
                sum += quint8(c);
            // Written as six octal digits with leading zeros. The zero byte at 154 ends them, and
            // the blank at 155 remains from the fill above.
            const QByteArray checksum = QByteArray::number(sum, 8).rightJustified(6, '0');
            memcpy(header.data() + 148, checksum.constData(), 6);
            header[154] = '\0';
            tar += header;
        }
        // Two blocks of zeros mark the end of a tar archive.
        tar += QByteArray(1024, '\0');
        const QString file = path(QStringLiteral("many.cbt"));
        QVERIFY(writeBytes(file, tar));
        CompressedArchive archive(file);
        // The library is loaded, so the refusal below is due to the number of entries.
        QVERIFY(archive.toolsLoaded());
        QVERIFY(!archive.isValid());
        QVERIFY(archive.errorString().contains(QStringLiteral("100001")));
    }

    void archivesOpenOnSeveralThreadsAtOnce()
    {
        // Documents and scanners open archives on their own threads at the same time.
        requireTool(QStringLiteral("zip"));
        requireTool(QStringLiteral("7z"));
        const QList<Entry> entries = ComicFixtures::numberedPages(12);
        // The archives are finished before the threads start, and the jobs just read them.
        const QStringList files{makeArchive(QStringLiteral("threads.cbz"), Packer::ZipDeflated, entries),
                                makeArchive(QStringLiteral("threads.cb7"), Packer::SevenZip, entries),
                                makeArchive(QStringLiteral("threads.cbr"), Packer::Rar5Stored, entries)};
        QList<int> jobs;
        for (int i = 0; i < 12; ++i)
            jobs.append(i);
        // Waits for all jobs, so the captured references stay valid, and returns the results in
        // job order. Twelve jobs over three files open each archive four times: jobs 0, 3, 6 and 9
        // take the zip.
        const QList<bool> results = QtConcurrent::blockingMapped(jobs, [&](int job) {
            CompressedArchive archive(files[job % files.size()]);
            Recorder recorder;
            archive.getAllData({}, &recorder);
            // QCOMPARE returns without a value on failure, which does not fit a lambda that yields
            // bool. Each job therefore reports its outcome, and the comparison is made on the
            // test's own thread.
            if (recorder.order.size() != entries.size())
                return false;
            for (int i = 0; i < entries.size(); ++i) {
                const int position = int(archive.getFileNames().indexOf(entries[i].name));
                if (recorder.data.value(position) != entries[i].data)
                    return false;
            }
            return true;
        });
        QCOMPARE(results, QList<bool>(12, true));
    }

    void missingLibraryEndsWithExitCode700_data()
    {
        QTest::addColumn<bool>("withUtils");
        QTest::addColumn<int>("exitCode");
        QTest::addRow("without utils") << false << 700;
        QTest::addRow("with utils") << true << 0;
    }

    void missingLibraryEndsWithExitCode700()
    {
        QFETCH(bool, withUtils);
        QFETCH(int, exitCode);
        requireTool(QStringLiteral("zip"));
        const QString archive = makeArchive(QStringLiteral("for-opener.cbz"), Packer::ZipStored, ComicFixtures::numberedPages(1));
        // Spaces in the row name are replaced, which gives folders such as
        // "program-without-utils".
        const QString folder = path(QStringLiteral("program-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/archiveopener");
        // The library is looked for beside the running program, so a copy in a new folder runs
        // without it and the build's own folder stays untouched. QFile::copy keeps the
        // permissions, so the copy can be started.
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/archiveopener"), program));
        if (withUtils) {
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/utils")));
            QVERIFY(QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/utils/7z.so"),
                                folder + QStringLiteral("/utils/7z.so")));
        }
        QProcess process;
        process.start(program, {archive});
        QVERIFY(process.waitForFinished(30000));
        // An exit code means nothing after a crash, so a normal end is checked first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The event loop returns 700; a process status keeps its low 8 bits on this platform.
        QCOMPARE(process.exitCode(), exitCode & 0xFF);
        const QByteArray out = process.readAllStandardOutput();
        // The full 700 is visible in the printed exec line, while the process status compared
        // above is cut to 700 & 0xFF = 188. Without the library the opener does not call quit()
        // itself, so the loop was ended by the archive code.
        QCOMPARE(out.trimmed(), withUtils ? QByteArray("tools=1 valid=1 files=1\nexec=0")
                                          : QByteArray("tools=0 valid=0 files=0\nexec=700"));
    }
};

// Provides a main() with a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_CompressedArchive)
#include "tst_compressedarchive.moc"
