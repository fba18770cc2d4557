/*
 * Checks free helper functions and constants on real input: covers written and read back, dropped
 * files, a model tree, label names, shared folders, the system report, comic name filters and web
 * address templates. The cover tests share one temporary folder, while the drop and filter tests
 * make a fresh one for each run. Standard paths are switched to test mode before anything else,
 * because the folder and report tests ask for the user's data location. Tests that change the
 * organization name put it back to empty at the end, since it is global to the process.
 */
#include "zimbrelconstants.h"
#include "zimbrelutils.h"

#include <QCoreApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_ZimbrelUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Points QStandardPaths at separate test locations, so the paths asked for later are not
        // those of the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void saveCover_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("saved");
        QTest::addColumn<QByteArray>("format");
        // The expected sizes keep the shape of the source. Square and portrait pages become 480
        // wide: 600x900 is scaled by 0.8 to 480x720.
        QTest::addRow("square") << QSize(1000, 1000) << "square.jpg" << QSize(480, 480) << QByteArray("jpeg");
        QTest::addRow("portrait") << QSize(600, 900) << "portrait.jpg" << QSize(480, 720) << QByteArray("jpeg");
        // At 480 wide this page would be 1080 high, so the height of 960 decides instead: 400 *
        // 960 / 900 is 426.7, rounded to 427.
        QTest::addRow("very tall") << QSize(400, 900) << "tall.png" << QSize(427, 960) << QByteArray("png");
        // A page wider than it is high gets a width of 640, and 800 * 0.64 gives 512. The capital
        // suffix must still select JPEG.
        QTest::addRow("landscape") << QSize(1000, 800) << "wide.JPG" << QSize(640, 512) << QByteArray("jpeg");
        // Scaling works upwards as well: 100x150 times 4.8 is 480x720.
        QTest::addRow("small is enlarged") << QSize(100, 150) << "small.png" << QSize(480, 720) << QByteArray("png");
    }

    void saveCover()
    {
        QFETCH(QSize, source);
        QFETCH(QString, file);
        QFETCH(QSize, saved);
        QFETCH(QByteArray, format);
        QImage image(source, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(file);
        // The slot has the same name as the function under test and hides it inside the class, so
        // the call needs the leading "::".
        QVERIFY(::saveCover(path, image));
        // Reading the file back checks what was really encoded on disk, not the image in memory.
        QImageReader reader(path);
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.size(), saved);
    }

    // A cover keeps the page's colours whatever layout the page's file has.
    void saveCoverKeepsColours_data()
    {
        QTest::addColumn<QImage>("page");
        QTest::addColumn<QColor>("colour");
        // 1500x2250 has the 2:3 shape that becomes 480x720, so the pages are really scaled down
        // and not just copied.
        QImage mono(1500, 2250, QImage::Format_Mono);
        mono.setColorTable({ qRgb(255, 0, 0), qRgb(255, 255, 255) });
        // For palette images fill() takes an index and not a colour: 0 is red here, and 1 in the
        // 8-bit image below is green. A cover that lost its palette would show another colour.
        mono.fill(0);
        QImage indexed(1500, 2250, QImage::Format_Indexed8);
        indexed.setColorTable({ qRgb(0, 0, 255), qRgb(0, 200, 0) });
        indexed.fill(1);
        QImage grey(1500, 2250, QImage::Format_Grayscale8);
        grey.fill(QColor(90, 90, 90));
        QTest::addRow("1-bit palette") << mono << QColor(255, 0, 0);
        QTest::addRow("8-bit palette") << indexed << QColor(0, 200, 0);
        QTest::addRow("greyscale") << grey << QColor(90, 90, 90);
    }

    void saveCoverKeepsColours()
    {
        QFETCH(QImage, page);
        QFETCH(QColor, colour);
        // PNG is lossless, so the colours can be compared exactly. JPEG could shift them slightly.
        const QString path = m_dir.filePath(QStringLiteral("colours.png"));
        QVERIFY(::saveCover(path, page));
        const QImage cover(path);
        QCOMPARE(cover.size(), QSize(480, 720));
        // Both opposite corners and the centre are looked at; (479, 719) is the last pixel of a
        // 480x720 image.
        for (const QPoint at : { QPoint(0, 0), QPoint(240, 360), QPoint(479, 719) })
            QCOMPARE(cover.pixelColor(at).rgb(), colour.rgb());
    }

    void saveCoverFailures()
    {
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The parent folder does not exist, and the function is expected to fail rather than
        // create it.
        QVERIFY(!::saveCover(m_dir.filePath(QStringLiteral("missing/folder/c.jpg")), image));
        QVERIFY(!::saveCover(m_dir.filePath(QStringLiteral("c.unknownformat")), image));
        // A format that can't be written must not leave an empty file behind either.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("c.unknownformat"))));
        QVERIFY(!::saveCover(m_dir.filePath(QStringLiteral("null.jpg")), QImage()));
    }

    void droppedImage_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<bool>("accepted");
        // The "%1" stands for the temporary folder, which droppedImage() creates later and fills
        // in for each row.
        const QString image = QStringLiteral("file:%1/image.png");
        QTest::addRow("one image") << QStringList { image } << true;
        // image.txt holds PNG data and notes.png holds plain text, so these two rows together
        // prove that the content decides and not the suffix.
        QTest::addRow("image with wrong suffix") << QStringList { "file:%1/image.txt" } << true;
        // Both files exist and are valid images, so it is their number that gets the drop refused.
        QTest::addRow("two images") << QStringList { image, "file:%1/other.png" } << false;
        QTest::addRow("nothing") << QStringList {} << false;
        QTest::addRow("folder") << QStringList { "file:%1" } << false;
        QTest::addRow("not an image") << QStringList { "file:%1/notes.png" } << false;
        QTest::addRow("missing") << QStringList { "file:%1/missing.png" } << false;
        // The "%1" sits in the query just so that arg() has something to replace; a remote address
        // is refused in any case.
        QTest::addRow("remote") << QStringList { "http://127.0.0.1/image.png?in=%1" } << false;
    }

    void droppedImage()
    {
        QFETCH(QStringList, urls);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(dir.filePath(QStringLiteral("image.png"))));
        QVERIFY(image.save(dir.filePath(QStringLiteral("other.png"))));
        // The format is named because Qt can't derive one from the suffix "txt".
        QVERIFY(image.save(dir.filePath(QStringLiteral("image.txt")), "PNG"));
        QFile text(dir.filePath(QStringLiteral("notes.png")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("just text, not a picture");
        // Closing writes the buffered text to disk before the function under test opens the file.
        text.close();

        QList<QUrl> list;
        for (const QString &url : urls)
            list << QUrl(url.arg(dir.path()));
        const QString result = droppedImagePath(list);
        // first() is evaluated for accepted rows alone, so the row with an empty list never
        // reaches it. A refused drop gives an empty string.
        QCOMPARE(result, accepted ? list.first().toLocalFile() : QString());
    }

    void iterateModelTree()
    {
        QStandardItemModel model;
        // root: A (A1, A2 (A2a)), B, C (C1)
        auto *a = new QStandardItem(QStringLiteral("A"));
        // appendRow() hands the new item to its parent, and the model takes the top items, so
        // nothing has to be deleted here.
        a->appendRow(new QStandardItem(QStringLiteral("A1")));
        auto *a2 = new QStandardItem(QStringLiteral("A2"));
        a2->appendRow(new QStandardItem(QStringLiteral("A2a")));
        a->appendRow(a2);
        auto *c = new QStandardItem(QStringLiteral("C"));
        c->appendRow(new QStandardItem(QStringLiteral("C1")));
        model.appendRow(a);
        model.appendRow(new QStandardItem(QStringLiteral("B")));
        model.appendRow(c);

        QStringList visited;
        // Returning true asks the walk to go on into the item's children.
        auto collect = [&visited](const QModelIndex &index) {
            visited << index.data().toString();
            return true;
        };
        ::iterateModelTree(QModelIndex(), &model, collect);
        // The walk is depth first with a parent before its children: A2a comes right after A2 and
        // before B. The invalid start index adds no visit of its own.
        QCOMPARE(visited, (QStringList { "A", "A1", "A2", "A2a", "B", "C", "C1" }));

        visited.clear();
        ::iterateModelTree(model.index(0, 0), &model, collect);
        // A valid start index is visited itself, followed by everything below it, but its siblings
        // B and C are not.
        QCOMPARE(visited, (QStringList { "A", "A1", "A2", "A2a" }));

        // A false answer skips that item's children, not its siblings.
        visited.clear();
        ::iterateModelTree(QModelIndex(), &model, [&visited](const QModelIndex &index) {
            visited << index.data().toString();
            return index.data().toString() != QLatin1String("A");
        });
        // A1, A2 and A2a are gone because A answered false, while C1 is still reached through C.
        QCOMPARE(visited, (QStringList { "A", "B", "C", "C1" }));

        // Without a model the walk has to return without calling the function.
        visited.clear();
        ::iterateModelTree(QModelIndex(), nullptr, collect);
        QVERIFY(visited.isEmpty());
    }

    void labelColors_data()
    {
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("name");
        // Label numbers start at 1, so names[0] belongs to label 1 and "dark" to label 12. The
        // order of this list is part of what is tested.
        const QStringList names { "red",  "orange", "yellow", "green", "cyan",  "blue",
                                  "violet", "purple", "pink", "white", "light", "dark" };
        for (int i = 0; i < names.size(); ++i)
            QTest::addRow("%d", i + 1) << i + 1 << names[i];
        // The numbers just outside 1 to 12, and a negative one, give an empty name.
        QTest::addRow("0") << 0 << "";
        QTest::addRow("13") << 13 << "";
        QTest::addRow("-1") << -1 << "";
    }

    void labelColors()
    {
        QFETCH(int, color);
        QFETCH(QString, name);
        QCOMPARE(labelColorName(color), name);
    }

    void sharedFolders()
    {
        // The generic location doesn't contain the organization name, so it stays the same while
        // the name changes below.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // The blanks around the name must not end up in the folder path.
        QCoreApplication::setOrganizationName(QStringLiteral("  Zimbrel "));
        QCOMPARE(sharedDataFolderPath(), data + QStringLiteral("/Zimbrel"));
        QCOMPARE(userImagePluginFolderPath(), data + QStringLiteral("/Zimbrel/plugins/imageformats"));
        // A name of blanks alone counts as no name, and the path is then the data folder itself,
        // without an extra slash or subfolder.
        QCoreApplication::setOrganizationName(QStringLiteral("   "));
        QCOMPARE(sharedDataFolderPath(), data);
        QCoreApplication::setOrganizationName(QString());
        // Asking for the paths must not create the folders.
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/Zimbrel/plugins")));
    }

    void systemInformationText()
    {
        const QStringList lines = systemInformation().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 15); // 14 lines, each ended by a line break
        QCOMPARE(lines[0], QStringLiteral("SYSTEM INFORMATION"));
        QCOMPARE(lines[1], QStringLiteral("Qt version: ") + QLatin1String(qVersion()));
        // The lines between the Qt version and this one are not compared here; just their number
        // is fixed, through the positions of the lines that follow.
        QVERIFY(lines[7].startsWith(QLatin1String("Product info: ")));
        QCOMPARE(lines[8], QString());
        QCOMPARE(lines[9], QStringLiteral("APP INFORMATION"));
        QVERIFY(lines[10].contains(QLatin1String("png")));
        // Both sides ask for the folder under the same organization name, so the line agrees
        // whatever that name is.
        QCOMPARE(lines[11], QStringLiteral("User image plugin folder: ") + userImagePluginFolderPath());
        QCOMPARE(lines[12], QStringLiteral("Compression backend: 7zip"));
        QCOMPARE(lines[13], QStringLiteral("PDF support: PDFium"));
        QCOMPARE(lines[14], QString());
    }

    void comicFileFilters()
    {
        // The name filters find exactly the comic files of a real folder.
        QTemporaryDir dir;
        const QStringList names { "a.cbz", "b.CBR", "c.pdf", "d.epub", "e.7z", "f.jpg", "g.cbt", "h.txt", "i.arj" };
        for (const QString &name : names) {
            // Opening for writing is enough to create an empty file; the filters look at names
            // alone.
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // QDir matches name filters without regard to case unless told otherwise, which lets b.CBR
        // through. Sorting by name gives a fixed order to compare with.
        QStringList found = QDir(dir.path()).entryList(comicFileNameFilters, QDir::Files, QDir::Name | QDir::IgnoreCase);
        QCOMPARE(found, (QStringList { "a.cbz", "b.CBR", "c.pdf", "d.epub", "e.7z", "g.cbt", "i.arj" }));
        found = QDir(dir.path()).entryList(comicArchiveNameFilters, QDir::Files, QDir::Name | QDir::IgnoreCase);
        QVERIFY(!found.contains(QStringLiteral("c.pdf")));
        for (const QString &name : names)
            QCOMPARE(hasComicSuffix(name), !name.endsWith(".jpg") && !name.endsWith(".txt"));
        // A bare "cbz" has no dot, so it is a file name and not a suffix.
        QVERIFY(!hasComicSuffix(QStringLiteral("cbz")));
    }

    void comicVineTemplatesCarryNoKey()
    {
        QVERIFY(defaultComicVineApiKey.isEmpty());
        QCOMPARE(comicVineApiKeySetting, QStringLiteral("COMIC_VINE_API_KEY"));
        for (const QString *url : { &volumeSearchUrlTemplate, &exactVolumeSearchUrlTemplate, &volumeDetailUrlTemplate,
                                    &volumeIssuesUrlTemplate, &issueDetailUrlTemplate, &storyArcDetailUrlTemplate }) {
            // The placeholder is followed directly by a slash, so the address put in its place has
            // to end without one, as in the example below.
            QVERIFY(url->startsWith(webAddressPlaceholder + QLatin1Char('/')));
            QVERIFY(url->contains(QStringLiteral("?api_key=") + apiKeyPlaceholder + QLatin1Char('&')));
        }
        // replace() changes the string it is called on, so the steps work on a temporary copy and
        // leave the shared template as it is.
        const QString filled = QString(issueDetailUrlTemplate)
                                   .replace(webAddressPlaceholder, QStringLiteral("https://cv.example/api"))
                                   .replace(apiKeyPlaceholder, QStringLiteral("k"))
                                   .arg(123);
        QCOMPARE(filled, QStringLiteral("https://cv.example/api/issue/4000-123/?api_key=k&format=json"));
        // Catches a column added to or lost from the list; a deliberate change has to update this
        // number.
        QCOMPARE(comicsInfoColumnList.split(QLatin1Char(',')).size(), 59);
    }

private:
    // Shared by the cover tests and removed together with the test object. Files stay from one row
    // to the next, so rows overwrite or use different names.
    QTemporaryDir m_dir;
};

// A QCoreApplication is enough, since QImage and QColor work without a GUI application.
QTEST_GUILESS_MAIN(tst_ZimbrelUtils)
#include "tst_zimbrelutils.moc"
