#include "comicdb.h"
#include "comicinfo.h"
#include "folder.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <map>

namespace {

const QString hash40 = QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");

// QVariant() for "null", else the text.
QVariant field(const char *text)
{
    return text ? QVariant(QString::fromUtf8(text)) : QVariant();
}

} // namespace

class tst_ComicRecords : public QObject
{
    Q_OBJECT
private slots:
    void typesAreRegistered()
    {
        QCOMPARE(QMetaType::fromType<Zimbrel::FileType>().name(), "Zimbrel::FileType");
        QVERIFY(QMetaType::fromName("ComicDB").isValid());
        QVERIFY(QMetaType::fromName("ComicInfo").isValid());
        QCOMPARE(sizeof(Zimbrel::FileType), size_t(4));
    }

    void infoTitle_data()
    {
        QTest::addColumn<QVariant>("number");
        QTest::addColumn<QVariant>("title");
        QTest::addColumn<QVariant>("series");
        QTest::addColumn<QString>("expected");
        QTest::addRow("all three") << field("3") << field("T") << field("S") << "#3 - T (S)";
        QTest::addRow("title and series") << field(nullptr) << field("T") << field("S") << "T (S)";
        QTest::addRow("number and title") << field("3") << field("T") << field(nullptr) << "#3 - T";
        QTest::addRow("number and series") << field("3") << field(nullptr) << field("S") << "#3 - S";
        QTest::addRow("number only") << field("3") << field(nullptr) << field(nullptr) << "#3 - file.cbz";
        QTest::addRow("title only") << field(nullptr) << field("T") << field(nullptr) << "T";
        QTest::addRow("series only") << field(nullptr) << field(nullptr) << field("S") << "S";
        QTest::addRow("none") << field(nullptr) << field(nullptr) << field(nullptr) << "file.cbz";
        // A present but empty title still counts as set.
        QTest::addRow("empty title") << field(nullptr) << field("") << field(nullptr) << "";
        QTest::addRow("number, empty title") << field("1") << field("") << field(nullptr) << "#1 - ";
    }

    void infoTitle()
    {
        QFETCH(QVariant, number);
        QFETCH(QVariant, title);
        QFETCH(QVariant, series);
        QFETCH(QString, expected);
        ComicDB comic;
        comic.path = QStringLiteral("/dir/file.cbz");
        comic.info.number = number;
        comic.info.title = title;
        comic.info.series = series;
        QCOMPARE(comic.getInfoTitle(), expected);
    }

    void titleFallbacks()
    {
        ComicDB comic;
        comic.path = QStringLiteral("/a/b/c.cbr");
        QCOMPARE(comic.getTitleOrFileName(), QStringLiteral("c.cbr"));
        QCOMPARE(comic.getTitleIncludingNumber(), QStringLiteral("c.cbr"));
        comic.info.title = QString();
        QCOMPARE(comic.getTitleOrFileName(), QStringLiteral("c.cbr"));
        comic.info.title = QStringLiteral("Name");
        comic.info.number = 7;
        QCOMPARE(comic.getTitleOrFileName(), QStringLiteral("Name"));
        QCOMPARE(comic.getTitleIncludingNumber(), QStringLiteral("#7 - Name"));
    }

    void parentFolderName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::addRow("root") << "/c.cbz" << "";
        QTest::addRow("two deep") << "/a/b/c.cbz" << "b";
        QTest::addRow("one deep") << "/a/c.cbz" << "a";
        QTest::addRow("no slash") << "c.cbz" << "";
        QTest::addRow("empty") << "" << "";
    }

    void parentFolderName()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        ComicDB comic;
        comic.path = path;
        QCOMPARE(comic.getParentFolderName(), expected);
    }

    void fileSize_data()
    {
        QTest::addColumn<QString>("hash");
        QTest::addColumn<qulonglong>("size");
        QTest::addRow("digest only") << hash40 << 0ull;
        QTest::addRow("with size") << hash40 + "123456" << 123456ull;
        QTest::addRow("large") << hash40 + "8589934592" << 8589934592ull;
        QTest::addRow("empty") << QString() << 0ull;
    }

    void fileSize()
    {
        QFETCH(QString, hash);
        QFETCH(qulonglong, size);
        ComicDB comic;
        comic.info.hash = hash;
        QCOMPARE(comic.getFileSize(), size);
    }

    void typeString_data()
    {
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QString>("expected");
        QTest::addRow("null") << QVariant() << "Null";
        QTest::addRow("0") << QVariant(0) << "Comic";
        QTest::addRow("1") << QVariant(1) << "Manga";
        QTest::addRow("2") << QVariant(2) << "Western Manga";
        QTest::addRow("3") << QVariant(3) << "Web Comic";
        QTest::addRow("4") << QVariant(4) << "4-Koma";
        QTest::addRow("7") << QVariant(7) << "Unknown";
        QTest::addRow("-1") << QVariant(-1) << "Unknown";
        QTest::addRow("enum") << QVariant::fromValue(Zimbrel::FileType::Yonkoma) << "4-Koma";
        QTest::addRow("text") << QVariant(QStringLiteral("manga")) << "Unknown";
        QTest::addRow("64-bit") << QVariant(qlonglong(1)) << "Manga";
    }

    void typeString()
    {
        QFETCH(QVariant, type);
        QFETCH(QString, expected);
        ComicInfo info;
        info.type = type;
        QCOMPARE(info.getTypeString(), expected);
    }

    void listGetters_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("null") << QVariant() << QStringList();
        QTest::addRow("empty") << QVariant(QString()) << QStringList();
        QTest::addRow("one") << QVariant("Ann") << QStringList { "Ann" };
        QTest::addRow("two") << QVariant("Ann\nBob") << QStringList { "Ann", "Bob" };
        QTest::addRow("double break") << QVariant("Ann\n\nBob") << QStringList { "Ann", "", "Bob" };
    }

    void listGetters()
    {
        QFETCH(QVariant, text);
        QFETCH(QStringList, expected);
        ComicInfo info;
        info.writer = info.penciller = info.inker = info.colorist = info.letterer = info.coverArtist = text;
        info.editor = info.imprint = info.characters = info.teams = info.locations = info.tags = text;
        const QList<QStringList> all { info.getWriters(),    info.getPencillers(),  info.getInkers(),
                                       info.getColorists(),  info.getLetterers(),   info.getCoverArtists(),
                                       info.getEditors(),    info.getImprint(),     info.getCharacters(),
                                       info.getTeams(),      info.getLocations(),   info.getTags() };
        for (const QStringList &list : all)
            QCOMPARE(list, expected);
    }

    void arcAndAlternateStrings_data()
    {
        QTest::addColumn<QVariant>("number");
        QTest::addColumn<QVariant>("count");
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QString>("expected");
        QTest::addRow("all") << field("2") << QVariant(5) << field("Arc") << "(2/5) Arc";
        QTest::addRow("no count") << field("2") << QVariant() << field("Arc") << "(2) Arc";
        QTest::addRow("name only") << QVariant() << QVariant(5) << field("Arc") << "Arc";
        QTest::addRow("no name") << field("2") << QVariant(5) << QVariant() << "";
        QTest::addRow("empty number") << field("") << QVariant(5) << field("Arc") << "Arc";
    }

    void arcAndAlternateStrings()
    {
        QFETCH(QVariant, number);
        QFETCH(QVariant, count);
        QFETCH(QVariant, name);
        QFETCH(QString, expected);
        ComicInfo info;
        info.arcNumber = info.alternateNumber = number;
        info.arcCount = info.alternateCount = count;
        info.storyArc = info.alternateSeries = name;
        QCOMPARE(info.getStoryArcInfoString(), expected);
        QCOMPARE(info.getAlternateSeriesString(), expected);
    }

    void notifyingSetters()
    {
        ComicInfo info;
        QSignalSpy readSpy(&info, &ComicInfo::readChanged);
        QSignalSpy ratingSpy(&info, &ComicInfo::ratingChanged);
        QSignalSpy favoriteSpy(&info, &ComicInfo::favoriteChanged);

        QVERIFY(info.setProperty("read", false)); // equal value: no signal
        QCOMPARE(readSpy.count(), 0);
        QVERIFY(info.setProperty("read", true));
        info.setRead(true);
        QCOMPARE(readSpy.count(), 1);
        QCOMPARE(info.read, true);

        info.setRating(0);
        QVERIFY(info.setProperty("rating", 4));
        QCOMPARE(ratingSpy.count(), 1);
        QCOMPARE(info.rating, 4);

        QVERIFY(info.setProperty("isFavorite", true));
        QVERIFY(info.setProperty("isFavorite", true));
        QCOMPARE(favoriteSpy.count(), 1);

        // Metadata is read-only through the meta-object.
        QVERIFY(!info.setProperty("title", QStringLiteral("x")));
        QVERIFY(info.title.isNull());
        QVERIFY(!info.setProperty("id", 5));
    }

    void copySemantics()
    {
        ComicInfo source;
        source.id = 9;
        source.hash = hash40;
        source.title = QStringLiteral("T");
        source.numPages = QVariant(QMetaType::fromType<int>()); // typed null stays null
        source.day = 1;
        source.month = 2;
        source.year = 3;
        source.isFavorite = true;
        source.setObjectName(QStringLiteral("source"));

        const ComicInfo copied(source);
        QCOMPARE(copied.id, 9ull);
        QCOMPARE(copied.title.toString(), QStringLiteral("T"));
        QVERIFY(copied.numPages.isNull());
        QVERIFY(copied.day.isNull() && copied.month.isNull() && copied.year.isNull());
        QVERIFY(copied.objectName().isEmpty());

        ComicInfo target;
        target.day = 10;
        target.month = 11;
        target.year = 12;
        target.isFavorite = false;
        target.coverPage = 4;
        target = source;
        QCOMPARE(target.hash, hash40);
        QVERIFY(target.coverPage.isNull());
        QCOMPARE(target.day.toInt(), 10);
        QCOMPARE(target.month.toInt(), 11);
        QCOMPARE(target.year.toInt(), 12);
        QCOMPARE(target.isFavorite, false);
    }

    void comicCopyAndInfoProperty()
    {
        ComicDB comic;
        comic.id = 1;
        comic.parentId = 2;
        comic.name = QStringLiteral("n");
        comic.path = QStringLiteral("/n");
        comic.infoExisted = true;
        comic.info.id = 5;
        comic.info.title = QStringLiteral("old");

        ComicDB copy;
        copy = comic;
        QCOMPARE(copy.id, 1ull);
        QCOMPARE(copy.parentId, 2ull);
        QCOMPARE(copy.name, comic.name);
        QCOMPARE(copy.path, comic.path);
        QCOMPARE(copy.infoExisted, true);
        QCOMPARE(copy.info.title.toString(), QStringLiteral("old"));
        QVERIFY(copy == comic);
        QVERIFY(!copy.isDir());

        // Same metadata row: the property write leaves info alone.
        ComicInfo sameRow;
        sameRow.id = 5;
        sameRow.title = QStringLiteral("new");
        QVERIFY(copy.setProperty("info", QVariant::fromValue(sameRow)));
        QCOMPARE(copy.info.title.toString(), QStringLiteral("old"));
        ComicInfo otherRow;
        otherRow.id = 6;
        otherRow.title = QStringLiteral("new");
        QVERIFY(copy.setProperty("info", QVariant::fromValue(otherRow)));
        QCOMPARE(copy.info.title.toString(), QStringLiteral("new"));

        const QVariant asVariant = QVariant::fromValue(comic);
        QCOMPARE(asVariant.value<ComicDB>().path, comic.path);
    }

    void deleteMetadata()
    {
        ComicInfo info;
        const QMetaObject &mo = ComicInfo::staticMetaObject;
        // Fill every nullable field through its member.
        info.title = info.coverPage = info.numPages = info.number = info.isBis = info.count = 1;
        info.volume = info.storyArc = info.arcNumber = info.arcCount = info.genere = info.writer = 1;
        info.penciller = info.inker = info.colorist = info.letterer = info.coverArtist = info.date = 1;
        info.day = info.month = info.year = info.publisher = info.format = info.color = 1;
        info.ageRating = info.synopsis = info.characters = info.notes = info.comicVineID = 1;
        info.lastTimeOpened = info.coverSizeRatio = info.originalCoverSize = info.added = info.type = 1;
        info.editor = info.imprint = info.teams = info.locations = info.series = info.alternateSeries = 1;
        info.alternateNumber = info.alternateCount = info.languageISO = info.seriesGroup = 1;
        info.mainCharacterOrTeam = info.review = info.tags = info.imageFiltersJson = 1;
        info.lastTimeImageFiltersSet = info.lastTimeCoverSet = info.usesExternalCover = 1;
        info.lastTimeMetadataSet = 1;
        info.read = true;
        info.currentPage = 8;
        info.bookmark1 = 3;

        info.deleteMetadata();

        const QSet<QByteArray> kept { "numPages",         "lastTimeOpened", "coverSizeRatio",
                                      "originalCoverSize", "added",         "type",
                                      "tags",             "imageFiltersJson", "lastTimeImageFiltersSet",
                                      "lastTimeCoverSet", "usesExternalCover", "lastTimeMetadataSet" };
        for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
            const QMetaProperty p = mo.property(i);
            if (p.metaType() != QMetaType::fromType<QVariant>())
                continue;
            QCOMPARE(p.read(&info).isNull(), !kept.contains(p.name()));
        }
        QCOMPARE(info.read, true);
        QCOMPARE(info.currentPage, 8);
        QCOMPARE(info.bookmark1, 3);
    }

    void keyValueTextOfBareComic()
    {
        ComicDB comic;
        comic.id = 12;
        comic.path = QStringLiteral("/x/y.cbz");
        comic.info.hash = hash40 + "10";
        QCOMPARE(comic.toKeyValueText(),
                 QStringLiteral("comicid:12\r\nhash:%1\r\npath:/x/y.cbz\r\nnumpages:\r\nrating:0\r\n"
                                "currentPage:1\r\ncontrast:-1\r\nread:0\r\n")
                     .arg(hash40 + "10"));
    }

    void keyValueTextOptionalLines_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("lines");
        QTest::addRow("writer with break") << QByteArray("writer") << QVariant("Ann\nBob") << "writer:Ann\nBob\r\n";
        QTest::addRow("isBis") << QByteArray("isBis") << QVariant(true) << "isBis:1\r\n";
        QTest::addRow("manga type") << QByteArray("type") << QVariant(1) << "manga:1\r\ntype:1\r\n";
        QTest::addRow("web comic type") << QByteArray("type") << QVariant(3) << "manga:0\r\ntype:3\r\n";
        QTest::addRow("manga as enum") << QByteArray("type") << QVariant::fromValue(Zimbrel::FileType::Manga)
                                       << "manga:1\r\ntype:1\r\n";
        QTest::addRow("added") << QByteArray("added") << QVariant(qlonglong(1600000000)) << "added:1600000000\r\n";
        QTest::addRow("external cover") << QByteArray("usesExternalCover") << QVariant(false)
                                        << "usesExternalCover:0\r\n";
        QTest::addRow("not sent: comicVineID") << QByteArray("comicVineID") << QVariant("4000-1") << "";
        QTest::addRow("not sent: coverSizeRatio") << QByteArray("coverSizeRatio") << QVariant(0.7) << "";
    }

    void keyValueTextOptionalLines()
    {
        QFETCH(QByteArray, field);
        QFETCH(QVariant, value);
        QFETCH(QString, lines);
        ComicDB comic;
        const QString bare = comic.toKeyValueText();
        const std::map<QByteArray, QVariant ComicInfo::*> members {
            { "writer", &ComicInfo::writer },
            { "isBis", &ComicInfo::isBis },
            { "type", &ComicInfo::type },
            { "added", &ComicInfo::added },
            { "usesExternalCover", &ComicInfo::usesExternalCover },
            { "comicVineID", &ComicInfo::comicVineID },
            { "coverSizeRatio", &ComicInfo::coverSizeRatio },
        };
        QVariant *member = &(comic.info.*members.at(field));
        *member = value;
        QCOMPARE(comic.toKeyValueText(), bare + lines);
    }

    void keyValueTextOrder()
    {
        ComicDB comic;
        comic.info.numPages = 20;
        comic.info.coverPage = 1;
        comic.info.title = QStringLiteral("T");
        comic.info.type = 0;
        comic.info.synopsis = QStringLiteral("S");
        comic.info.lastTimeMetadataSet = qulonglong(5);
        const QString text = comic.toKeyValueText();
        QVERIFY(text.contains(QStringLiteral("numpages:20\r\n")));
        QVERIFY(text.endsWith(QStringLiteral("read:0\r\ncoverPage:1\r\ntitle:T\r\nmanga:0\r\nsynopsis:S\r\n"
                                             "type:0\r\nlastTimeMetadataSet:5\r\n")));
    }

    void folderRecord()
    {
        Folder fresh;
        QCOMPARE(fresh.numChildren, -1);
        QVERIFY(!fresh.knownId && !fresh.knownParent);
        QVERIFY(fresh.isDir());

        Folder known(5, 1, QStringLiteral("F"), QStringLiteral("/F"));
        QVERIFY(known.knownId && known.knownParent);
        QCOMPARE(known.id, 5ull);
        QCOMPARE(known.parentId, 1ull);

        Folder named(QStringLiteral("G"), QStringLiteral("/G"));
        QVERIFY(!named.knownId);
        QCOMPARE(named.path, QStringLiteral("/G"));

        known.finished = true;
        known.completed = true;
        known.numChildren = 3;
        known.firstChildHash = hash40 + "1";
        known.customImage = QStringLiteral("c.jpg");
        known.type = Zimbrel::FileType::WebComic;
        known.added = 100;
        known.updated = 200;
        Folder copy(known);
        Folder assigned;
        assigned = known;
        for (const Folder *f : { &copy, &assigned }) {
            QCOMPARE(f->id, 5ull);
            QCOMPARE(f->parentId, 1ull);
            QCOMPARE(f->name, QStringLiteral("F"));
            QVERIFY(f->knownId && f->knownParent && f->finished && f->completed);
            QCOMPARE(f->numChildren, 3);
            QCOMPARE(f->firstChildHash, known.firstChildHash);
            QCOMPARE(f->customImage, known.customImage);
            QCOMPARE(f->type, Zimbrel::FileType::WebComic);
            QCOMPARE(f->added, 100);
            QCOMPARE(f->updated, 200);
        }
    }
};

QTEST_GUILESS_MAIN(tst_ComicRecords)
#include "tst_comicrecords.moc"
