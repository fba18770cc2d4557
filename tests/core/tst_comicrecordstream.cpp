/*
 * Checks the binary form of ComicInfo, ComicDB and lists of ComicDB in both directions at
 * QDataStream version Qt_4_6. Expected bytes are built by chaining calls on Bytes and compared
 * with what written() gets from the stream operators, while readInto() runs the reading operators
 * and hands back the stream status. Because the expected bytes don't come from the writer, a
 * layout change made alike in writer and reader still fails. Other tests send values through both
 * operators and compare the properties found through the meta-object, or feed cut and altered
 * bytes to the reader. Test slots share no state; each builds its own records.
 */
#include "comicdb.h"
#include "comicinfo.h"

#include <QBuffer>
#include <QDataStream>
#include <QMetaProperty>
#include <QTest>

// Expected bytes are spelled out here by hand, big-endian, at stream version 12.
namespace {

// Append-only byte builder. Each method returns the object itself, so a record reads as one chain
// in wire order. Nothing here uses QDataStream, which keeps the expected bytes independent of the
// operators under test.
class Bytes
{
public:
    Bytes &u8(quint8 v)
    {
        data.append(char(v));
        return *this;
    }
    Bytes &be32(quint32 v)
    {
        // Shifts of 24, 16, 8 and 0 send the highest byte first, and the cast to quint8 keeps the
        // low eight bits of each shift: 0x01020304 becomes 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8)
            u8(quint8(v >> shift));
        return *this;
    }
    Bytes &be64(quint64 v)
    {
        for (int shift = 56; shift >= 0; shift -= 8)
            u8(quint8(v >> shift));
        return *this;
    }
    Bytes &boolean(bool v) { return u8(v ? 1 : 0); }
    // The cast keeps the two's complement bits, so -1 goes out as ff ff ff ff and -2 as ff ff ff
    // fe.
    Bytes &int32(qint32 v) { return be32(quint32(v)); }
    Bytes &string(const QString &s)
    {
        // A null string is the length marker ffffffff with nothing after it, while an empty one is
        // length 0. nullAndEmptyHashDiffer() depends on the two staying apart.
        if (s.isNull())
            return be32(0xffffffffu);
        // The length counts bytes, not characters, at two bytes per UTF-16 unit: "ab" gives 00 00
        // 00 04, then 00 61 00 62.
        be32(quint32(s.size() * 2));
        for (QChar c : s)
            u8(quint8(c.unicode() >> 8)).u8(quint8(c.unicode() & 0xff));
        return *this;
    }
    // Variant: type id (Qt 4 numbering), null flag, value.
    Bytes &unset() { return be32(0).u8(1).be32(0xffffffffu); } // invalid type carries a null string
    // The null flag belongs to the variant and is separate from the string's own null marker. Here
    // the flag is 0, so the variant counts as set.
    Bytes &varString(const QString &s) { return be32(10).u8(0).string(s); }
    Bytes &varInt(qint32 v) { return be32(2).u8(0).int32(v); }
    Bytes &varBool(bool v) { return be32(1).u8(0).boolean(v); }
    // Signed and unsigned 64-bit values have the same eight-byte payload and differ only in the
    // type id, 4 here and 5 below. A field stored with the other signedness therefore changes the
    // expected bytes.
    Bytes &varLongLong(qint64 v) { return be32(4).u8(0).be64(quint64(v)); }
    Bytes &varULongLong(quint64 v) { return be32(5).u8(0).be64(v); }
    Bytes &varDouble(double v)
    {
        quint64 bits;
        // Copying the bits through memcpy gives the integer form of the double without breaking
        // aliasing rules. be64() then puts them in wire order, so 0.5 becomes 3f e0 followed by
        // six zero bytes.
        memcpy(&bits, &v, sizeof bits);
        return be32(6).u8(0).be64(bits);
    }
    // The eight counters as setCounters() fills them.
    Bytes &counters() { return int32(3).int32(4).int32(5).int32(6).int32(7).int32(8).int32(9).int32(-2); }
    // Each unset variant takes nine bytes: a four-byte type id, the flag and a four-byte null
    // string marker. A run of n stands for n neighbouring fields left unset.
    Bytes &unsetTimes(int n)
    {
        for (int i = 0; i < n; ++i)
            unset();
        return *this;
    }

    // Public so that finished records can be joined with +=, as they sit in the stream with no
    // separator or length between them.
    QByteArray data;
};

template<typename T>
QByteArray written(const T &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Must come before the first value is written. A new QDataStream starts at the newest format
    // of the Qt in use, where strings and variant type ids may be laid out differently.
    stream.setVersion(QDataStream::Qt_4_6);
    stream << value;
    return bytes;
}

// Reads into the object the caller passes without resetting it first. Tests rely on this to see
// which old contents the reader replaces and which it leaves alone.
template<typename T>
QDataStream::Status readInto(const QByteArray &bytes, T &value)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_6);
    stream >> value;
    return stream.status();
}

// Every ComicInfo property that the stream carries (all but the four left out).
QStringList streamedProperties()
{
    QStringList names;
    const QMetaObject &mo = ComicInfo::staticMetaObject;
    // Starting at propertyOffset() passes over properties inherited from a base class. A property
    // added to ComicInfo joins the comparison by itself, so one that isn't streamed has to be
    // added to the skipped names below.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        names << QString::fromLatin1(mo.property(i).name());
    for (const char *skipped : { "day", "month", "year", "isFavorite" })
        names.removeOne(QLatin1String(skipped));
    return names;
}

// Distinct values in the eight plain counters (rating to gamma).
void setCounters(ComicInfo &info)
{
    // These values must match Bytes::counters(), which lists the same eight in stream order. The
    // negative gamma also covers the sign.
    info.rating = 3;
    info.currentPage = 4;
    info.bookmark1 = 5;
    info.bookmark2 = 6;
    info.bookmark3 = 7;
    info.brightness = 8;
    info.contrast = 9;
    info.gamma = -2;
}

// Sets each QVariant property, including the three date parts that aren't streamed. A new variant
// property needs a value here as well, since the full row of roundTrip() expects a non-null result
// for all but day, month and year.
ComicInfo fullInfo()
{
    ComicInfo info;
    info.id = 0xfffffffffffffff0ull; // above the signed range: written as signed, read back unsigned
    info.read = true;
    info.edited = true;
    info.hash = QStringLiteral("0123456789abcdef0123456789abcdef01234567") + QStringLiteral("12345");
    info.existOnDb = true;
    info.rating = 4;
    info.hasBeenOpened = true;
    info.currentPage = 17;
    info.bookmark1 = 2;
    info.bookmark2 = 5;
    info.bookmark3 = 9;
    info.brightness = 10;
    info.contrast = 20;
    info.gamma = 30;
    info.title = QStringLiteral("Título");
    info.coverPage = 1;
    info.numPages = 24;
    info.number = QStringLiteral("12.5");
    // A variant holding false is still set and not null, so this field must come back as a bool
    // and not as an unset value.
    info.isBis = false;
    info.count = 50;
    info.volume = QStringLiteral("Vol");
    info.storyArc = QStringLiteral("Arc");
    info.arcNumber = QStringLiteral("3");
    info.arcCount = 6;
    info.genere = QStringLiteral("Genre");
    info.writer = QStringLiteral("A\nB");
    info.penciller = QStringLiteral("P");
    info.inker = QStringLiteral("I");
    info.colorist = QStringLiteral("C");
    info.letterer = QStringLiteral("L");
    info.coverArtist = QStringLiteral("CA");
    info.date = QStringLiteral("1/2/2003");
    info.day = 1;
    info.month = 2;
    info.year = 2003;
    info.publisher = QStringLiteral("Pub");
    info.format = QStringLiteral("Fmt");
    info.color = true;
    info.ageRating = QStringLiteral("Teen");
    info.synopsis = QStringLiteral("Long\r\ntext");
    info.characters = QStringLiteral("X\nY");
    info.notes = QStringLiteral("N");
    info.comicVineID = QStringLiteral("4000-1");
    info.lastTimeOpened = qulonglong(1700000000);
    info.coverSizeRatio = 0.66;
    info.originalCoverSize = QStringLiteral("800x1200");
    info.added = qulonglong(1600000000);
    info.type = 2;
    info.editor = QStringLiteral("E");
    info.imprint = QStringLiteral("Imp");
    info.teams = QStringLiteral("T");
    info.locations = QStringLiteral("Loc");
    info.series = QStringLiteral("Series");
    info.alternateSeries = QStringLiteral("Alt");
    info.alternateNumber = QStringLiteral("7");
    info.alternateCount = 8;
    info.languageISO = QStringLiteral("es");
    info.seriesGroup = QStringLiteral("G");
    info.mainCharacterOrTeam = QStringLiteral("M");
    info.review = QStringLiteral("R");
    info.tags = QStringLiteral("t1\nt2");
    info.imageFiltersJson = QStringLiteral("{}");
    info.lastTimeImageFiltersSet = qulonglong(1);
    info.lastTimeCoverSet = qulonglong(2);
    info.usesExternalCover = true;
    info.lastTimeMetadataSet = qulonglong(3);
    info.isFavorite = true;
    return info;
}

// The QVERIFY2 macros return from this helper only. After a mismatch the test is marked as failed,
// but the calling slot goes on with its next statement.
void compareStreamedFields(const ComicInfo &actual, const ComicInfo &expected)
{
    for (const QString &name : streamedProperties()) {
        // Kept in a named variable because constData() points into it, and that pointer is used by
        // the lookups and the failure messages below.
        const QByteArray key = name.toLatin1();
        const QVariant a = actual.property(key.constData());
        const QVariant e = expected.property(key.constData());
        QVERIFY2(a.isValid() || !e.isValid(), key.constData());
        // Null state is compared on its own because equality alone can miss it: a null and an
        // empty QString compare equal.
        QVERIFY2(a.isNull() == e.isNull(), key.constData());
        QVERIFY2(a == e, qPrintable(QStringLiteral("%1: %2 != %3").arg(name, a.toString(), e.toString())));
        // Equality between variants converts between number types, so a qlonglong 12 equals a
        // qulonglong 12. Comparing the meta types catches a value that came back with the wrong
        // type.
        QVERIFY2(a.metaType() == e.metaType(), key.constData());
    }
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs before its
// namesake and supplies the rows that QFETCH reads.
class tst_ComicRecordStream : public QObject
{
    Q_OBJECT
private slots:
    void defaultInfoBytes()
    {
        ComicInfo info;
        info.id = 7;
        info.hash = QStringLiteral("ab");
        Bytes expected;
        expected.be64(7).boolean(false).boolean(false).string(QStringLiteral("ab")).boolean(false).boolean(false);
        // The defaults in stream order: rating 0, currentPage 1, then -1 for the three bookmarks,
        // brightness, contrast and gamma.
        expected.int32(0).int32(1).int32(-1).int32(-1).int32(-1).int32(-1).int32(-1).int32(-1);
        // There are 51 variants on the wire for 49 different fields, because added and type are
        // each written twice.
        expected.unsetTimes(51);
        QCOMPARE(written(info).toHex(' '), expected.data.toHex(' '));
    }

    void infoBytesFollowTheFieldOrder()
    {
        // Each variant gets a distinct value so a swapped pair shows up.
        ComicInfo info;
        // All eight bytes differ, so a wrong byte order shows in the output.
        info.id = 0x0102030405060708ull;
        info.read = true;
        info.edited = false;
        info.hash = QString();
        info.existOnDb = true;
        info.hasBeenOpened = false;
        setCounters(info); // on the stream after hasBeenOpened
        info.title = QStringLiteral("t");
        info.isBis = true;
        info.date = QStringLiteral("d");
        info.day = 3; // not on the stream
        info.publisher = QStringLiteral("p");
        info.lastTimeOpened = qulonglong(11);
        info.coverSizeRatio = 0.5;
        // Signed here, while the two other timestamps in this test are unsigned. The expected
        // bytes use type id 4 for this one, which shows that the stored type of the variant
        // reaches the stream unchanged.
        info.added = qlonglong(12);
        info.type = 1;
        info.editor = QStringLiteral("e");
        info.lastTimeMetadataSet = qulonglong(13);

        Bytes b;
        b.be64(0x0102030405060708ull).boolean(true).boolean(false).string(QString()).boolean(true).boolean(false);
        b.counters();
        // title coverPage numPages number isBis count volume storyArc arcNumber arcCount genere
        b.varString(QStringLiteral("t")).unsetTimes(3).varBool(true).unsetTimes(6);
        // writer penciller inker colorist letterer coverArtist date
        b.unsetTimes(6).varString(QStringLiteral("d"));
        // publisher format color ageRating synopsis characters notes comicVineID
        b.varString(QStringLiteral("p")).unsetTimes(7);
        // lastTimeOpened coverSizeRatio originalCoverSize added type, then added and type again
        b.varULongLong(11).varDouble(0.5).unset().varLongLong(12).varInt(1);
        // The second copy of the pair. Both copies hold the same values on writing, and
        // secondCopiesOfAddedAndTypeWin() shows which one the reader keeps.
        b.varLongLong(12).varInt(1);
        // editor .. lastTimeImageFiltersSet lastTimeCoverSet usesExternalCover lastTimeMetadataSet
        b.varString(QStringLiteral("e")).unsetTimes(16).varULongLong(13);
        QCOMPARE(written(info).toHex(' '), b.data.toHex(' '));
    }

    // Every field holds a value no other field holds, so two fields of one type trading places
    // on the wire (in the writer, the reader or both) change the bytes or the value read back.
    // The flags can only be told apart where they differ: each row sets them by one bit of
    // their number, and across the rows every pair differs somewhere.
    void everyFieldKeepsItsPlace_data()
    {
        QTest::addColumn<int>("bit");
        // Three rows are enough because the flags are numbered 1 to 7, which fit in three bits.
        // Numbers 1 and 3 are both true for bit 0, but for bit 1 they give false and true.
        for (int bit = 0; bit < 3; ++bit)
            QTest::addRow("flags by bit %d", bit) << bit;
    }

    void everyFieldKeepsItsPlace()
    {
        QFETCH(int, bit);
        // With bit 0 the odd numbers give true, so read (1) is true and edited (2) is false. As no
        // flag has number 0, each one is true in at least one row.
        const auto flag = [bit](int number) { return ((number >> bit) & 1) != 0; };
        const auto text = [](const char *name) { return QString::fromLatin1(name); };

        ComicInfo info;
        info.id = 0x0102030405060708ull;
        info.read = flag(1);
        info.edited = flag(2);
        info.hash = QStringLiteral("hash");
        info.existOnDb = flag(3);
        info.hasBeenOpened = flag(4);
        setCounters(info);
        // Each text field holds its own name.
        info.title = text("title");
        info.number = text("number");
        info.volume = text("volume");
        info.storyArc = text("storyArc");
        info.arcNumber = text("arcNumber");
        info.genere = text("genere");
        info.writer = text("writer");
        info.penciller = text("penciller");
        info.inker = text("inker");
        info.colorist = text("colorist");
        info.letterer = text("letterer");
        info.coverArtist = text("coverArtist");
        info.date = text("date");
        info.publisher = text("publisher");
        info.format = text("format");
        info.ageRating = text("ageRating");
        info.synopsis = text("synopsis");
        info.characters = text("characters");
        info.notes = text("notes");
        info.comicVineID = text("comicVineID");
        info.originalCoverSize = text("originalCoverSize");
        info.editor = text("editor");
        info.imprint = text("imprint");
        info.teams = text("teams");
        info.locations = text("locations");
        info.series = text("series");
        info.alternateSeries = text("alternateSeries");
        info.alternateNumber = text("alternateNumber");
        info.languageISO = text("languageISO");
        info.seriesGroup = text("seriesGroup");
        info.mainCharacterOrTeam = text("mainCharacterOrTeam");
        info.review = text("review");
        info.tags = text("tags");
        info.imageFiltersJson = text("imageFiltersJson");
        // The integer variants use 201 to 206 and the unsigned times 301 to 304, well away from
        // the small counter values, so a misplaced number can be recognised in the hex output.
        info.coverPage = 201;
        info.numPages = 202;
        info.isBis = flag(5);
        info.count = 203;
        info.arcCount = 204;
        info.day = 1;
        info.month = 2;
        info.year = 2003;
        info.color = flag(6);
        info.lastTimeOpened = qulonglong(301);
        info.coverSizeRatio = 0.75;
        info.added = qlonglong(400);
        info.type = 205;
        info.alternateCount = 206;
        info.lastTimeImageFiltersSet = qulonglong(302);
        info.lastTimeCoverSet = qulonglong(303);
        info.usesExternalCover = flag(7);
        info.lastTimeMetadataSet = qulonglong(304);

        Bytes b;
        b.be64(0x0102030405060708ull).boolean(flag(1)).boolean(flag(2)).string(text("hash"));
        b.boolean(flag(3)).boolean(flag(4));
        b.counters();
        b.varString(text("title")).varInt(201).varInt(202).varString(text("number")).varBool(flag(5)).varInt(203);
        b.varString(text("volume")).varString(text("storyArc")).varString(text("arcNumber")).varInt(204);
        // The order of names in these loops is the wire order. Each text field holds its own name,
        // so the name serves as the expected value too.
        for (const char *name : { "genere", "writer", "penciller", "inker", "colorist", "letterer", "coverArtist", "date",
                                  "publisher", "format" })
            b.varString(text(name));
        b.varBool(flag(6));
        for (const char *name : { "ageRating", "synopsis", "characters", "notes", "comicVineID" })
            b.varString(text(name));
        b.varULongLong(301).varDouble(0.75).varString(text("originalCoverSize"));
        b.varLongLong(400).varInt(205).varLongLong(400).varInt(205);
        for (const char *name : { "editor", "imprint", "teams", "locations", "series", "alternateSeries", "alternateNumber" })
            b.varString(text(name));
        b.varInt(206);
        for (const char *name : { "languageISO", "seriesGroup", "mainCharacterOrTeam", "review", "tags", "imageFiltersJson" })
            b.varString(text(name));
        b.varULongLong(302).varULongLong(303).varBool(flag(7)).varULongLong(304);
        QCOMPARE(written(info).toHex(' '), b.data.toHex(' '));

        ComicInfo back;
        // Reads the bytes built by hand and not the writer's output, so the reader is tested
        // against the layout on its own.
        QCOMPARE(readInto(b.data, back), QDataStream::Ok);
        QCOMPARE(back.id, info.id);
        compareStreamedFields(back, info);
    }

    void comicAndListBytes()
    {
        ComicDB comic;
        comic.id = 42;
        comic.name = QStringLiteral("a.cbz");
        comic.parentId = 1;
        comic.path = QStringLiteral("/a.cbz");
        comic.infoExisted = true;

        Bytes info;
        // The info part of a comic whose info was never filled: id 0, a null hash and the default
        // counters, followed by 51 unset variants.
        info.be64(0).boolean(false).boolean(false).string(QString()).boolean(false).boolean(false);
        info.int32(0).int32(1).int32(-1).int32(-1).int32(-1).int32(-1).int32(-1).int32(-1).unsetTimes(51);
        Bytes record;
        record.be64(42).string(QStringLiteral("a.cbz")).be64(1).string(QStringLiteral("/a.cbz")).boolean(true);
        // The info follows infoExisted directly, with no length or marker in front of it.
        record.data += info.data;
        QCOMPARE(written(comic).toHex(' '), record.data.toHex(' '));

        Bytes list;
        // A list is a 32-bit record count followed by the records back to back. An empty list is
        // therefore just four zero bytes.
        list.be32(2);
        list.data += record.data + record.data;
        QCOMPARE(written(QList<ComicDB> { comic, comic }).toHex(' '), list.data.toHex(' '));
        QCOMPARE(written(QList<ComicDB> {}).toHex(' '), QByteArray("00 00 00 00"));

        // A QVariant holding the list streams its payload the same way.
        QVariant variant = QVariant::fromValue(QList<ComicDB> { comic, comic });
        QByteArray viaVariant;
        QDataStream stream(&viaVariant, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_6);
        // QMetaType::save() writes only the payload. Streaming the QVariant itself would put a
        // type header in front, and the bytes would no longer equal those of the plain list.
        QVERIFY(QMetaType::fromType<QList<ComicDB>>().save(stream, variant.constData()));
        QCOMPARE(viaVariant.toHex(' '), list.data.toHex(' '));
    }

    void nullAndEmptyHashDiffer()
    {
        ComicInfo nullHash;
        ComicInfo emptyHash;
        emptyHash.hash = QStringLiteral("");
        QVERIFY(written(nullHash) != written(emptyHash));
        ComicInfo back;
        QCOMPARE(readInto(written(nullHash), back), QDataStream::Ok);
        QVERIFY(back.hash.isNull());
        // The same target is used again, so its null hash from the first read must be replaced by
        // an empty one that isn't null.
        QCOMPARE(readInto(written(emptyHash), back), QDataStream::Ok);
        QVERIFY(!back.hash.isNull());
        QVERIFY(back.hash.isEmpty());
    }

    void roundTrip_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addRow("every nullable field set") << true;
        QTest::addRow("no nullable field set") << false;
    }

    void roundTrip()
    {
        QFETCH(bool, full);
        ComicDB comic;
        comic.id = 99;
        comic.parentId = 3;
        comic.name = QStringLiteral("b.cbr");
        comic.path = QStringLiteral("/x/b.cbr");
        // Follows the row, so both values of this flag make the trip.
        comic.infoExisted = full;
        if (full)
            comic.info = fullInfo();

        ComicDB back;
        QCOMPARE(readInto(written(comic), back), QDataStream::Ok);
        QCOMPARE(back.id, comic.id);
        QCOMPARE(back.parentId, comic.parentId);
        QCOMPARE(back.name, comic.name);
        QCOMPARE(back.path, comic.path);
        QCOMPARE(back.infoExisted, comic.infoExisted);
        QCOMPARE(back.info.id, comic.info.id);
        compareStreamedFields(back.info, comic.info);
        // The import-time date parts and the favourite mark stay off the wire.
        QVERIFY(back.info.day.isNull());
        QVERIFY(back.info.month.isNull());
        QVERIFY(back.info.year.isNull());
        QCOMPARE(back.info.isFavorite, false);

        // Nullable fields come back null exactly when they were sent null.
        const QMetaObject &mo = ComicInfo::staticMetaObject;
        int nullable = 0;
        for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
            const QMetaProperty p = mo.property(i);
            // Only properties declared as QVariant can be null. Plain members such as the counters
            // and flags are passed over.
            if (p.metaType() != QMetaType::fromType<QVariant>())
                continue;
            ++nullable;
            // In the full row only day, month and year are expected to be null, as they were set
            // in the source but never sent. In the other row the expression is true for each
            // nullable property.
            QCOMPARE(p.read(&back.info).isNull(), !full || QByteArray(p.name()) == "day"
                         || QByteArray(p.name()) == "month" || QByteArray(p.name()) == "year");
        }
        // The 49 streamed variant fields plus day, month and year. The count guards against the
        // loop passing because it matched too few properties.
        QCOMPARE(nullable, 52);
    }

    void readerKeepsUnstreamedFields()
    {
        ComicInfo target;
        target.day = 5;
        target.month = 6;
        target.year = 2020;
        target.isFavorite = true;
        // The source has its own date parts, 1, 2 and 2003, so the 5, 6 and 2020 checked below can
        // only have survived from the target.
        ComicInfo source = fullInfo();
        source.title = QStringLiteral("new");
        QCOMPARE(readInto(written(source), target), QDataStream::Ok);
        QCOMPARE(target.title.toString(), QStringLiteral("new"));
        QCOMPARE(target.day.toInt(), 5);
        QCOMPARE(target.month.toInt(), 6);
        QCOMPARE(target.year.toInt(), 2020);
        QCOMPARE(target.isFavorite, true);
    }

    void listRoundTripAndTruncation()
    {
        QList<ComicDB> comics;
        for (int i = 0; i < 4; ++i) {
            ComicDB c;
            c.id = i + 1;
            c.path = QStringLiteral("/c%1.cbz").arg(i);
            c.info = fullInfo();
            c.info.currentPage = i;
            comics << c;
        }
        const QByteArray bytes = written(comics);

        // Starts with one element so that the size check tells replacing from appending: 4 if the
        // reader clears the list first, 5 if it doesn't.
        QList<ComicDB> back { ComicDB() };
        QCOMPARE(readInto(bytes, back), QDataStream::Ok);
        QCOMPARE(back.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(back[i].id, comics[i].id);
            QCOMPARE(back[i].path, comics[i].path);
            QCOMPARE(back[i].info.currentPage, i);
        }

        // Cut inside the third record: the caller sees no partial list.
        const int recordSize = (bytes.size() - 4) / 4;
        QList<ComicDB> partial { ComicDB() };
        // The cut keeps the count, two whole records and half of the third. Although two records
        // could be read in full, the list must end up empty.
        QCOMPARE(readInto(bytes.left(4 + 2 * recordSize + recordSize / 2), partial), QDataStream::ReadPastEnd);
        QVERIFY(partial.isEmpty());

        QList<ComicDB> empty { ComicDB() };
        QCOMPARE(readInto(QByteArray::fromHex("00000000"), empty), QDataStream::Ok);
        QVERIFY(empty.isEmpty());
    }

    void hostileCounts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        // The top two values of the 32-bit count must be rejected as corrupt, whereas a count that
        // is merely too large for the data ends in ReadPastEnd.
        QTest::addRow("extended-size marker") << QByteArray::fromHex("ffffffff") << int(QDataStream::ReadCorruptData);
        QTest::addRow("marker minus one") << QByteArray::fromHex("fffffffe") << int(QDataStream::ReadCorruptData);
        // A huge count with no records behind it must not allocate for the count.
        QTest::addRow("huge count, no data") << QByteArray::fromHex("7ffffff0") << int(QDataStream::ReadPastEnd);
        // Two bytes where the count needs four, so the read fails before any record is reached.
        QTest::addRow("short count") << QByteArray::fromHex("0000") << int(QDataStream::ReadPastEnd);
    }

    void hostileCounts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        // The element put in beforehand makes the emptiness check meaningful: a reader that
        // returned early without clearing the list would leave it there.
        QList<ComicDB> list { ComicDB() };
        QCOMPARE(int(readInto(bytes, list)), status);
        QVERIFY(list.isEmpty());
    }

    void earlierBadStatusIsKept()
    {
        const QByteArray bytes = written(QList<ComicDB> { ComicDB() });
        QDataStream stream(bytes);
        stream.setVersion(QDataStream::Qt_4_6);
        // The stream is opened by hand because readInto() offers no chance to set a status before
        // reading. An error set earlier must survive a read that succeeds, and the record is still
        // delivered.
        stream.setStatus(QDataStream::ReadCorruptData);
        QList<ComicDB> list;
        stream >> list;
        QCOMPARE(stream.status(), QDataStream::ReadCorruptData);
        QCOMPARE(list.size(), 1);
    }

    void secondCopiesOfAddedAndTypeWin()
    {
        ComicInfo info;
        info.added = qulonglong(1);
        info.type = 0;
        QByteArray bytes = written(info);
        // Patch the second copies (added, type) to other values by hand.
        Bytes firstCopies;
        firstCopies.varULongLong(1).varInt(0);
        Bytes secondCopies;
        secondCopies.varULongLong(77).varInt(3);
        // Searching for the pair twice in a row finds the spot where both copies stand together.
        // Each pair is 22 bytes, 13 for the unsigned 64-bit variant and 9 for the int.
        const qsizetype at = bytes.indexOf(firstCopies.data + firstCopies.data);
        QVERIFY(at > 0);
        // Skips the first pair and overwrites the second with one of equal length, so the fields
        // after it keep their positions.
        bytes.replace(at + firstCopies.data.size(), secondCopies.data.size(), secondCopies.data);
        ComicInfo back;
        QCOMPARE(readInto(bytes, back), QDataStream::Ok);
        QCOMPARE(back.added.toULongLong(), 77ull);
        QCOMPARE(back.type.toInt(), 3);
        // The field right after the patched pair. Finding it still unset shows that the reader
        // consumed both copies and stayed aligned.
        QVERIFY(back.editor.isNull());
    }

    void scannerTypedTypeTravels()
    {
        // The scanner stores the reading type as the enumeration itself, not as an int.
        ComicInfo info;
        info.hash = QStringLiteral("h");
        info.type = QVariant::fromValue(Zimbrel::FileType::WebComic);
        // Set so that the field following type can show whether the reader is still aligned after
        // the enumeration value.
        info.editor = QStringLiteral("after the type");
        const QByteArray bytes = written(info);
        ComicInfo back;
        QCOMPARE(readInto(bytes, back), QDataStream::Ok);
        // The enumeration is its own meta type in a QVariant, so the check goes through toInt().
        // The number 3 must also lead getTypeString() to the right name.
        QCOMPARE(back.type.toInt(), 3);
        QCOMPARE(back.getTypeString(), QStringLiteral("Web Comic"));
        QCOMPARE(back.editor.toString(), QStringLiteral("after the type"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_ComicRecordStream)
#include "tst_comicrecordstream.moc"
