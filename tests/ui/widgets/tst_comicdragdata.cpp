/*
 * Checks what is read out of dragged data: comic ids from a binary format, and the path of a cover
 * image from urls. It also covers the file filter and the prompt for a custom cover, and the way a
 * cover label answers drag and drop events. Small helpers build the mime data, and the files used
 * by the image tests are written once into a temporary directory before the other tests run. Table
 * rows name files relative to that directory, and the tests turn them into full paths.
 */
#include "comicdragdata.h"
#include "coverlabel.h"

#include <QDataStream>
#include <QDir>
#include <QDragEnterEvent>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

const QString kComicIds = QStringLiteral("application/zimbrellibrary-comics-ids");

// The drag bytes written field by field: a big-endian 32-bit count, then 64-bit ids.
QByteArray idBytes(quint32 count, const QList<quint64> &ids)
{
    // The four bytes need no initial value because the next line overwrites all of them. The count
    // is passed separately from the list so that rows can declare more ids than they supply.
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(count, bytes.data());
    for (quint64 id : ids) {
        char field[8];
        qToBigEndian(id, field);
        bytes.append(field, 8);
    }
    return bytes;
}

// The caller owns the returned object; the tests put it straight into a unique_ptr.
QMimeData *withBytes(const QByteArray &bytes)
{
    auto *mime = new QMimeData;
    mime->setData(kComicIds, bytes);
    return mime;
}

// Entries starting with "http" become remote urls and the others local file urls. The caller owns
// the result.
QMimeData *withUrls(const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(path.startsWith("http") ? QUrl(path) : QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

}

class TestComicDragData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsIds_data();
    void readsIds();
    void roundTripThroughTheStreamWriter();
    void mimeWithoutIdsGivesNothing();
    void imagePath_data();
    void imagePath();
    void coverFilterListsEveryFormat();
    void selectCustomCoverAsksWithFilterAndHome();
    void coverLabelDrops_data();
    void coverLabelDrops();

private:
    // Shared by the tests, and deleted with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Qt Test calls this slot once before the other tests. A failed check here stops the run, since
// the later tests need these files.
void TestComicDragData::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The upper-case suffix is deliberate, as rows below check that it still counts as an image.
    // The format is named explicitly, so it does not depend on the suffix.
    QVERIFY(image.save(m_dir.filePath("cover.PNG"), "PNG"));
    QVERIFY(image.save(m_dir.filePath("first.jpg"), "JPG"));
    // Has an image suffix but no image content, which shows whether a path is judged by its name
    // or by decoding the file.
    QFile broken(m_dir.filePath("broken.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();
    QFile text(m_dir.filePath("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("notes");
    text.close();
    QVERIFY(QDir(m_dir.path()).mkdir("folder.png"));
}

// Each row gives raw bytes and the ids expected from them. Truncated input must yield an empty
// list, not the ids read before the cut.
void TestComicDragData::readsIds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<qulonglong>>("expected");
    const QList<quint64> three{7, 0x0123456789abcdefull, 42};
    // 4 bytes of count and 3 * 8 bytes of ids make 28 bytes. The cuts below keep 20 bytes (two
    // whole ids), 16 bytes (one id and half of the next) and 3 bytes (not even the count).
    const QByteArray full = idBytes(3, three);
    QTest::addRow("three ids") << full << QList<qulonglong>{7, 0x0123456789abcdefull, 42};
    QTest::addRow("no ids") << idBytes(0, {}) << QList<qulonglong>{};
    QTest::addRow("cut after the second id") << full.left(4 + 16) << QList<qulonglong>{};
    QTest::addRow("cut inside an id") << full.left(4 + 12) << QList<qulonglong>{};
    QTest::addRow("cut inside the count") << full.left(3) << QList<qulonglong>{};
    QTest::addRow("empty") << QByteArray() << QList<qulonglong>{};
    // The count claims 2147483647 ids while only 16 bytes follow, so it has to be checked against
    // the data before memory is set aside for it.
    QTest::addRow("huge count, two ids") << idBytes(0x7fffffff, {1, 2}) << QList<qulonglong>{};
    // Read as a signed 32-bit number this count would be -1, so it also catches a mix-up of signed
    // and unsigned.
    QTest::addRow("all-ones count") << idBytes(0xffffffffu, {1}) << QList<qulonglong>{};
    QTest::addRow("count one more than given") << idBytes(3, {1, 2}) << QList<qulonglong>{};
    // Bytes after the last id do not make the list longer.
    QTest::addRow("trailing bytes") << idBytes(1, {9}) + QByteArray("xyz") << QList<qulonglong>{9};
}

// Besides the ids, this limits the capacity of the result to twice the expected size, counted as
// at least one. An empty result may therefore hold room for 2 ids, and three ids for 6.
void TestComicDragData::readsIds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<qulonglong>, expected);
    std::unique_ptr<QMimeData> mime(withBytes(bytes));
    const QList<qulonglong> ids = comicIdsFromMimeData(mime.get());
    QCOMPARE(ids, expected);
    // A refused count reserves nothing.
    QVERIFY(ids.capacity() <= qMax<qsizetype>(expected.size(), 1) * 2);
}

void TestComicDragData::roundTripThroughTheStreamWriter()
{
    // 99999999999 does not fit in 32 bits, so the upper half of an id is tested too.
    const QList<qulonglong> ids{5, 1, 99999999999ull};
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << ids;
    }
    // Ties the hand-written layout of idBytes to what QDataStream writes for such a list, so the
    // rows of readsIds describe the real format.
    QCOMPARE(bytes, idBytes(3, {5, 1, 99999999999ull}));
    std::unique_ptr<QMimeData> mime(withBytes(bytes));
    QCOMPARE(comicIdsFromMimeData(mime.get()), ids);
    // A null pointer is valid input and gives an empty list.
    QCOMPARE(comicIdsFromMimeData(nullptr), QList<qulonglong>{});
}

void TestComicDragData::mimeWithoutIdsGivesNothing()
{
    std::unique_ptr<QMimeData> mime(withUrls({m_dir.filePath("cover.PNG")}));
    QVERIFY(comicIdsFromMimeData(mime.get()).isEmpty());
}

// An empty expected name means that no path is returned. The first url decides: a text file ahead
// of an image gives nothing. Damaged and missing files still return their path, so the content is
// not checked at this stage.
void TestComicDragData::imagePath_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    QTest::addRow("upper-case suffix") << QStringList{"cover.PNG"} << "cover.PNG";
    QTest::addRow("image then text") << QStringList{"first.jpg", "notes.txt"} << "first.jpg";
    QTest::addRow("text then image") << QStringList{"notes.txt", "first.jpg"} << "";
    QTest::addRow("damaged image") << QStringList{"broken.jpg"} << "broken.jpg";
    QTest::addRow("missing file with image suffix") << QStringList{"missing.png"} << "missing.png";
    QTest::addRow("remote") << QStringList{"http://127.0.0.1/cover.png"} << "";
    QTest::addRow("no urls") << QStringList{} << "";
}

void TestComicDragData::imagePath()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QStringList paths;
    for (const QString &file : files)
        paths.append(file.startsWith("http") ? file : m_dir.filePath(file));
    std::unique_ptr<QMimeData> mime(withUrls(paths));
    QCOMPARE(imagePathFromMimeData(mime.get()), expected.isEmpty() ? QString() : m_dir.filePath(expected));
}

void TestComicDragData::coverFilterListsEveryFormat()
{
    // Each pattern is followed by a space, the last one included, so png and jpg alone would give
    // "Images (*.png *.jpg )".
    QString patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns += "*." + QString::fromLatin1(format) + " ";
    QVERIFY(patterns.contains("*.png "));
    QCOMPARE(customCoverImageFilter(), "Images (" + patterns + ")");
    QVERIFY(customCoverImageFilter().endsWith(" )"));
}

void TestComicDragData::selectCustomCoverAsksWithFilterAndHome()
{
    QWidget parent;
    QStringList asked;
    // The callback takes the place of a file dialog, so the test can record the arguments and
    // choose the answer without opening a window.
    const QString chosen = selectCustomCoverImage(&parent, [&](QWidget *p, const QString &caption,
                                                               const QString &folder, const QString &filter) {
        asked << (p == &parent ? "parent" : "other") << caption << folder << filter;
        return QStringLiteral("/tmp/chosen.png");
    });
    QCOMPARE(chosen, QStringLiteral("/tmp/chosen.png"));
    QCOMPARE(asked, (QStringList{"parent", "Select custom cover", QDir::homePath(), customCoverImageFilter()}));
    // An empty answer, which is what a cancelled Qt file dialog returns, is passed on as an empty
    // string.
    QCOMPARE(selectCustomCoverImage(&parent, [](QWidget *, const QString &, const QString &, const QString &) {
                 return QString();
             }),
             QString());
}

void TestComicDragData::coverLabelDrops_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("enterAccepted");
    QTest::addColumn<QString>("dropped");
    QTest::addRow("png, upper-case suffix") << QStringList{"cover.PNG"} << true << "cover.PNG";
    QTest::addRow("jpeg then text") << QStringList{"first.jpg", "notes.txt"} << true << "first.jpg";
    QTest::addRow("damaged jpeg") << QStringList{"broken.jpg"} << true << "broken.jpg";
    QTest::addRow("text") << QStringList{"notes.txt"} << false << "";
    QTest::addRow("remote") << QStringList{"http://127.0.0.1/a.png"} << false << "";
}

void TestComicDragData::coverLabelDrops()
{
    QFETCH(QStringList, files);
    QFETCH(bool, enterAccepted);
    QFETCH(QString, dropped);
    Zimbrel::CoverLabel label;
    QVERIFY(label.acceptDrops());
    QSignalSpy spy(&label, &Zimbrel::CoverLabel::imageDropped);
    QStringList paths;
    for (const QString &file : files)
        paths.append(file.startsWith("http") ? file : m_dir.filePath(file));
    // Both events below keep only a pointer to this data, so it has to outlive them.
    std::unique_ptr<QMimeData> mime(withUrls(paths));

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Starting from ignored, the event can end up accepted only if its handling accepts it. The
    // drop below is prepared the same way.
    enter.ignore();
    QCoreApplication::sendEvent(&label, &enter);
    QCOMPARE(enter.isAccepted(), enterAccepted);

    // Sent even when the enter event was refused, so the drop handling has to turn away unsuitable
    // data by itself.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QCoreApplication::sendEvent(&label, &drop);
    QCOMPARE(drop.isAccepted(), !dropped.isEmpty());
    if (dropped.isEmpty()) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), m_dir.filePath(dropped));
    }
}

QTEST_MAIN(TestComicDragData)
#include "tst_comicdragdata.moc"
