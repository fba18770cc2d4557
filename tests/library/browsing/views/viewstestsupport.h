#ifndef VIEWSTESTSUPPORT_H
#define VIEWSTESTSUPPORT_H

// Libraries and checks for the view tests: comic archives whose first page is a flat colour,
// scanned by the real scanner, so a cover's colour can be looked for on screen; and a watch
// that fails a test on any warning of the QML documents.

#include "builtintheme.h"
#include "libraryfixtures.h"
#include "scannedlibrary.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMutex>
#include <QQuickItem>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace ViewsTest {


// The flat colour of the first page (and so of the cover) of the comic made with `seed`
// (ScannedLibrary::makeComic pages are ComicFixtures::pageImage(seed * 100 + page)).
inline QColor coverColour(int seed)
{
    return QColor::fromHsv((seed * 100 * 37) % 360, 200, 230);
}

// Colours within `tolerance` on each channel (covers are JPEG files scaled on the way).
inline bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of `image` (in `area`, every other pixel) are near `colour`.
inline int pixelsNear(const QImage &image, const QColor &colour, QRect area = {}, int tolerance = 40)
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            if (near(image.pixelColor(x, y), colour, tolerance))
                ++count;
    return count;
}

// Every item of a QML scene below `root`, `root` included.
inline QList<QQuickItem *> allItems(QQuickItem *root)
{
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        found.append(item);
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    if (root)
        walk(root);
    return found;
}

// The visible text item showing exactly `text`, or null.
inline QQuickItem *textItem(QQuickItem *root, const QString &text)
{
    for (QQuickItem *item : allItems(root)) {
        if (item->isVisible() && item->metaObject()->indexOfProperty("text") >= 0
            && item->metaObject()->indexOfProperty("color") >= 0 && item->property("text").toString() == text)
            return item;
    }
    return nullptr;
}

// The text beside `label` in an information panel's table (InfoTable.qml puts each value right
// after its label); "(no row)" when the panel shows no such label.
inline QString infoTableValue(QQuickItem *panel, const QString &label)
{
    QQuickItem *heading = textItem(panel, label);
    if (!heading)
        return QStringLiteral("(no row)");
    const QList<QQuickItem *> cells = heading->parentItem()->childItems();
    const int at = cells.indexOf(heading);
    return at + 1 < cells.size() ? cells.at(at + 1)->property("text").toString() : QString();
}

// An item's bounds in its scene's coordinates.
inline QRect sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(item->boundingRect()).toAlignedRect();
}
// A library made by the scanner: one archive per relative path, each with its own seed.
class Library
{
public:
    bool build(const QStringList &comics, QString *error = nullptr)
    {
        m_root = m_dir.path() + QStringLiteral("/Comics");
        QDir().mkpath(m_root);
        for (const QString &comic : comics) {
            const int seed = ScannedLibrary::nextSeed();
            if (!ScannedLibrary::makeComic(m_root + comic, 3, seed, error))
                return false;
            m_seeds.insert(comic, seed);
        }
        return ScannedLibrary::scan(m_root, error);
    }
    bool add(const QStringList &comics, QString *error = nullptr) { return build(comics, error); }
    bool addFolder(const QString &relative) { return QDir().mkpath(m_root + relative); }
    bool rescan(QString *error = nullptr) { return ScannedLibrary::scan(m_root, error); }

    QString root() const { return m_root; }
    QString dataPath() const { return libraryDataFolderPath(m_root); }
    QString databaseFile() const { return libraryDatabaseFilePath(m_root); }
    QString sql(const QString &statement) const { return LibraryFixtures::sqlite(databaseFile(), statement); }
    QStringList sqlRows(const QString &statement) const
    {
        const QString out = sql(statement);
        return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
    }
    int seed(const QString &comic) const { return m_seeds.value(comic); }
    qulonglong comicId(const QString &fileName) const
    {
        return sql(QStringLiteral("SELECT id FROM comic WHERE fileName = '%1'").arg(fileName)).toULongLong();
    }
    qulonglong folderId(const QString &path) const
    {
        return sql(QStringLiteral("SELECT id FROM folder WHERE path = '%1'").arg(path)).toULongLong();
    }
    bool setInfo(const QString &fileName, const QString &assignments) const
    {
        bool ok = false;
        LibraryFixtures::sqlite(databaseFile(),
            QStringLiteral("UPDATE comic_info SET %1 WHERE id = (SELECT comicInfoId FROM comic WHERE fileName = '%2');")
                .arg(assignments, fileName),
            &ok);
        return ok;
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
    QHash<QString, int> m_seeds;
};

// Markup that would contact a loopback server, read a red picture from the disk, show a link and
// big text if it were drawn; and the check that the documents showed it as text.
class HostileMarkup
{
public:
    bool prepare()
    {
        QImage red(300, 300, QImage::Format_RGB32);
        red.fill(Qt::red);
        return m_beacon.listen(QHostAddress::LocalHost, 0) && red.save(m_pictures.filePath(QStringLiteral("red.png")));
    }
    QString text() const
    {
        return QStringLiteral("<img src=\"http://127.0.0.1:%1/beacon.png\" width=300 height=300>"
                              "<img src=\"%2\" width=300 height=300><a href=\"https://example.org/\">link</a>"
                              "<font size=7>BIG</font>")
            .arg(m_beacon.serverPort())
            .arg(QUrl::fromLocalFile(m_pictures.filePath(QStringLiteral("red.png"))).toString());
    }
    // "column = '<markup>', ..." for a comic_info UPDATE.
    QString assignments(const QStringList &columns) const
    {
        QStringList parts;
        for (const QString &column : columns)
            parts << QStringLiteral("%1 = '%2'").arg(column, text());
        return parts.join(QStringLiteral(", "));
    }
    // The visible text items under `root` that hold the markup (to be at least `atLeast`) are
    // plain text, `frame` holds no red, and the beacon heard nothing.
    void verifyShownAsText(QQuickItem *root, const QImage &frame, int atLeast)
    {
        int shown = 0;
        for (QQuickItem *item : allItems(root)) {
            if (!item->isVisible() || !item->property("text").toString().contains(QLatin1String("<img")))
                continue;
            ++shown;
            // Text.PlainText
            QVERIFY2(item->property("textFormat").toInt() == 0, qPrintable(item->property("text").toString()));
        }
        QVERIFY2(shown >= atLeast, qPrintable(QString::number(shown)));
        QCOMPARE(pixelsNear(frame, Qt::red, {}, 30), 0);
        QCoreApplication::processEvents();
        QVERIFY(!m_beacon.hasPendingConnections());
    }

private:
    QTcpServer m_beacon;
    QTemporaryDir m_pictures;
};

// Every warning that names a QML document or comes from the QML engine, from any thread.
class QmlWarnings
{
public:
    // Call from initTestCase, after the test framework installed its own handler.
    static void install()
    {
        static bool installed = false;
        if (!installed)
            previous() = qInstallMessageHandler(&QmlWarnings::handler);
        installed = true;
    }
    static QStringList take()
    {
        QMutexLocker locker(&mutex());
        QStringList list = messages();
        messages().clear();
        return list;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QMutex &mutex()
    {
        static QMutex value;
        return value;
    }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        const bool fromQml = message.contains(QLatin1String(".qml")) || category.startsWith(QLatin1String("qml"))
            || category.startsWith(QLatin1String("js")) || message.contains(QLatin1String("QML "));
        if (type != QtDebugMsg && type != QtInfoMsg && fromQml) {
            QMutexLocker locker(&mutex());
            messages().append(message);
        }
        if (previous())
            previous()(type, context, message);
    }
};

} // namespace ViewsTest

// Fails the current test when a QML document warned since the last check.
#define VERIFY_NO_QML_WARNINGS()                                                                             \
    do {                                                                                                     \
        const QStringList warnings = ViewsTest::QmlWarnings::take();                                        \
        if (!warnings.isEmpty())                                                                             \
            QFAIL(qPrintable(QStringLiteral("QML warnings:\n") + warnings.join(QLatin1Char('\n'))));       \
    } while (false)

// An isolated environment and a GUI application named as the library programs.
#define ZIMBREL_VIEWS_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        LibraryFixtures::IsolatedEnvironment environment;                                                    \
        QApplication app(argc, argv);                                                                        \
        QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));                             \
        TestObject test;                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

#endif
