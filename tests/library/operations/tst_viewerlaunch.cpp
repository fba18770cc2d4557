/*
 * Checks how command lines for the viewer and for other readers are split, filled in and handed to
 * a started program. The launching tests don't inspect strings inside the launcher: they start a
 * recorder program that leaves the arguments it received in a file, wait for that file and
 * compare. The file's name travels through the environment variable RECORD_FILE, which init() sets
 * anew before every data row.
 */
#include "operationtestsupport.h"
#include "viewerlaunch.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestViewerLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void splitCommandLine_data();
    void splitCommandLine();
    void viewerArguments_data();
    void viewerArguments();
    void readerCommand_data();
    void readerCommand();
    void emptyReaderCommandStartsNothing();

private:
    QTemporaryDir m_dir;
    QString m_record;
    // Counts the calls of init(), which runs once per data row. Each round has its own record
    // file, so a wait can't be satisfied by the file of an earlier round.
    int m_round = 0;
};

void TestViewerLaunch::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestViewerLaunch::init()
{
    m_record = m_dir.filePath(QStringLiteral("record%1").arg(++m_round));
    // A started program inherits the environment as it is at that moment, so this has to come
    // before any launch.
    qputenv("RECORD_FILE", m_record.toLocal8Bit());
}

// Quotes group words only when they open a word, and are then removed; an empty pair yields an
// empty word. In a="b c" the quote comes later, so it is kept and the blank splits the text into
// two words.
void TestViewerLaunch::splitCommandLine_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("words");
    QTest::addRow("plain") << QStringLiteral("reader -f x") << QStringList{"reader", "-f", "x"};
    QTest::addRow("quoted program") << QStringLiteral("\"/opt/my reader/run\" --page 1")
                                    << QStringList{"/opt/my reader/run", "--page", "1"};
    QTest::addRow("empty quotes") << QStringLiteral("a \"\" b") << QStringList{"a", "", "b"};
    QTest::addRow("quote inside a word stays") << QStringLiteral("a=\"b c\"") << QStringList{"a=\"b", "c\""};
    QTest::addRow("blanks only") << QStringLiteral("   ") << QStringList{};
}

void TestViewerLaunch::splitCommandLine()
{
    QFETCH(QString, command);
    QFETCH(QStringList, words);
    // The leading :: is needed, because inside this class the plain name means the test method.
    QCOMPARE(::splitCommandLine(command), words);
}

void TestViewerLaunch::viewerArguments_data()
{
    QTest::addColumn<QString>("libraryPath");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fourth");
    // Both rows pass the list id 42, so the empty fourth argument shows that kind 0 leaves it out.
    QTest::addRow("folder") << QStringLiteral("/comics/My \"best\" #1") << 0 << QString();
    QTest::addRow("reading list") << QStringLiteral("/comics/漫画 & more") << 1 << QStringLiteral("--readingListId=42");
}

void TestViewerLaunch::viewerArguments()
{
    QFETCH(QString, libraryPath);
    QFETCH(int, kind);
    QFETCH(QString, fourth);
    const QString viewer = argumentRecorder(m_dir, QStringLiteral("viewer %1").arg(m_round));
    ComicDB comic;
    comic.id = 17;
    QVERIFY(openComicInViewer(comic, 3, libraryPath, {kind, 42}, viewer));
    // The launch doesn't wait for the program to do its work, hence the polling for its record
    // file, with up to 30 seconds for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_record), 30000);
    // Always four arguments, the last one empty outside reading lists.
    QCOMPARE(recordedArguments(m_record), (QStringList{libraryPath, "--comicId=17", "--libraryId=3", fourth}));
}

void TestViewerLaunch::readerCommand_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QStringList>("expected");
    // Blanks, quotes, a hash sign and non-Latin letters must all arrive as one argument. That
    // works only if the path is put in after the command has been split. Without a placeholder it
    // becomes the last argument.
    const QString path = QStringLiteral("/comics/A \"quoted\" name #2 漫画.cbz");
    QTest::addRow("appended") << QStringLiteral("--fullscreen") << QStringList{"--fullscreen", path};
    QTest::addRow("placeholder") << QStringLiteral("--open {comic_file_path} --page 1")
                                 << QStringList{"--open", path, "--page", "1"};
    QTest::addRow("text around it") << QStringLiteral("file={comic_file_path}:ro")
                                    << QStringList{QStringLiteral("file=%1:ro").arg(path)};
    // Both placeholders are filled, and the bar is plain text: one argument arrives and no shell
    // sees a pipe.
    QTest::addRow("twice") << QStringLiteral("{comic_file_path}|{comic_file_path}")
                           << QStringList{path + QLatin1Char('|') + path};
    QTest::addRow("quoted argument") << QStringLiteral("\"--title=a b\"") << QStringList{"--title=a b", path};
}

void TestViewerLaunch::readerCommand()
{
    QFETCH(QString, arguments);
    QFETCH(QStringList, expected);
    const QString reader = argumentRecorder(m_dir, QStringLiteral("my reader %1").arg(m_round));
    const QString path = QStringLiteral("/comics/A \"quoted\" name #2 漫画.cbz");
    // The program's name contains blanks, so it is quoted. The two-argument arg() fills both
    // places in one pass, leaving any percent sign in the inserted texts alone.
    QVERIFY(openComicInThirdPartyReader(QStringLiteral("\"%1\" %2").arg(reader, arguments), path));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_record), 30000);
    QCOMPARE(recordedArguments(m_record), expected);
}

void TestViewerLaunch::emptyReaderCommandStartsNothing()
{
    // Blanks give no words and so no program to start; the second call has a program name, but
    // nothing exists at that path. Both must report failure.
    QVERIFY(!openComicInThirdPartyReader(QStringLiteral("   "), QStringLiteral("/comics/a.cbz")));
    QVERIFY(!openComicInThirdPartyReader(QStringLiteral("/no/such/program"), QStringLiteral("/comics/a.cbz")));
}

QTEST_GUILESS_MAIN(TestViewerLaunch)
#include "tst_viewerlaunch.moc"
