/*
 * Checks a logging library, from the layout of one line to file rotation, Qt message forwarding
 * and process exit. Some cases write messages with a fixed time straight to a destination; others
 * use the QLOG macros and the one Logger, whose output must be flushed before a file is read. That
 * Logger is shared by the whole process, so init() resets its destinations and level before each
 * test. The program also starts itself as a child to show that a normal exit loses no line.
 */
#include "qslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

using namespace QsLogging;

namespace {

// A file that cannot be opened gives an empty list, so a missing log shows up as a wrong count.
// The newline after the last line leaves one empty item in the split, which is removed: "a\nb\n"
// gives two lines.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The text part of a line, after the level name and the time stamp.
QString textOf(const QString &line)
{
    // Five characters of padded level name, a space, 23 of time stamp such as
    // 2024-01-02T03:04:05.006, and a space: the text starts at offset 30.
    return line.mid(5 + 1 + 23 + 1);
}

// The fixed time makes the whole line predictable, which the macros with their current time cannot
// offer.
LogMessage message(Level level, const QString &text)
{
    return LogMessage { QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6)), text, level };
}

// Child mode: log from several threads and leave main() without any shutdown call.
int childMain(const QString &path, int perThread)
{
    // QCoreApplication keeps a reference to argc, so the int must live as long as the application
    // does.
    QCoreApplication app(*new int(0), nullptr);
    // The parent expects every line in one file. At 2000 lines per thread a line has at most 30 +
    // 18 + 1 = 49 bytes, so 8000 lines stay below 400000 bytes and the 1048576 byte limit causes
    // no rotation.
    Logger::instance().addDestination(makeFileDestination(path, true, 1 << 20, 2));
    Logger::instance().setLoggingLevel(TraceLevel);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, perThread] {
            for (int i = 0; i < perThread; ++i)
                QLOG_INFO() << "thread" << t << "line" << i;
        });
    }
    // Once the threads are joined, every line has been handed to the logger; what returning from
    // here puts to the test is the part still queued.
    for (std::thread &thread : threads)
        thread.join();
    return 0;
}

} // namespace

class tst_QsLog : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function. m_dir is shared by them all, so each test picks its own file
    // names there or makes its own directory.
    void init()
    {
        QVERIFY(m_dir.isValid());
        Logger::instance().removeAllDestinations();
        Logger::instance().setLoggingLevel(InfoLevel);
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("line");
        const QString rest = QStringLiteral(" 2024-01-02T03:04:05.006 héllo wörld");
        QTest::addRow("trace") << int(TraceLevel) << "TRACE" + rest;
        QTest::addRow("debug") << int(DebugLevel) << "DEBUG" + rest;
        // The name is padded to five characters and the rest starts with its own space, so INFO
        // and WARN are followed by two.
        QTest::addRow("info") << int(InfoLevel) << "INFO " + rest;
        QTest::addRow("warn") << int(WarnLevel) << "WARN " + rest;
        QTest::addRow("error") << int(ErrorLevel) << "ERROR" + rest;
        QTest::addRow("fatal") << int(FatalLevel) << "FATAL" + rest;
    }

    void lineFormat()
    {
        QFETCH(int, level);
        QFETCH(QString, line);
        const QString path = m_dir.filePath(QStringLiteral("format-%1.log").arg(level));
        {
            // The scope releases the destination before the file is read, so the check does not
            // depend on when the text leaves its buffer.
            DestinationPtr destination = makeFileDestination(path);
            destination->write(message(Level(level), QStringLiteral("héllo wörld")));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares raw bytes, which pins down the UTF-8 encoding and a single newline on every
        // platform.
        QCOMPARE(file.readAll(), (line + QLatin1Char('\n')).toUtf8());
    }

    void streamedItems()
    {
        const QString path = m_dir.filePath(QStringLiteral("items.log"));
        Logger::instance().addDestination(makeFileDestination(path));
        QLOG_INFO() << "literal" << QStringLiteral("text \"q\"") << 42 << qint64(-7);
        QLOG_ERROR() << "only";
        Logger::instance().flush();
        const QStringList lines = linesOf(path);
        QCOMPARE(lines.size(), 2);
        // Items are joined by single spaces. A literal appears bare, while a QString is quoted and
        // its inner quotes are escaped.
        QCOMPARE(textOf(lines[0]), QStringLiteral("literal \"text \\\"q\\\"\" 42 -7"));
        QCOMPARE(textOf(lines[1]), QStringLiteral("only"));
        QVERIFY(lines[0].startsWith(QLatin1String("INFO  ")));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                    .match(lines[0].mid(6, 23))
                    .hasMatch());
    }

    void levelFiltering_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QStringList>("written");
        const QStringList all { "t", "d", "i", "w", "e", "f" };
        // The level doubles as an index, so the levels must count up from 0 in the order of the
        // letters: threshold 3 leaves w, e and f. OffLevel lies past the last letter and leaves an
        // empty list.
        for (int level = TraceLevel; level <= OffLevel; ++level)
            QTest::addRow("level %d", level) << level << all.mid(level);
    }

    void levelFiltering()
    {
        QFETCH(int, threshold);
        QFETCH(QStringList, written);
        const QString path = m_dir.filePath(QStringLiteral("filter-%1.log").arg(threshold));
        Logger::instance().addDestination(makeFileDestination(path));
        Logger::instance().setLoggingLevel(Level(threshold));
        QCOMPARE(int(Logger::instance().loggingLevel()), threshold);

        int built = 0;
        // Sits inside the streamed expression, so it counts how often the macro evaluates its
        // arguments at all.
        auto count = [&built](const char *text) {
            ++built;
            return text;
        };
        QLOG_TRACE() << count("t");
        QLOG_DEBUG() << count("d");
        QLOG_INFO() << count("i");
        QLOG_WARN() << count("w");
        QLOG_ERROR() << count("e");
        QLOG_FATAL() << count("f");
        Logger::instance().flush();

        QStringList texts;
        for (const QString &line : linesOf(path))
            texts << textOf(line);
        QCOMPARE(texts, written);
        // Messages below the level are never built.
        QCOMPARE(built, written.size());
    }

    void destinationsInOrder()
    {
        const QString first = m_dir.filePath(QStringLiteral("first.log"));
        const QString second = m_dir.filePath(QStringLiteral("second.log"));
        Logger::instance().addDestination(makeFileDestination(first));
        QLOG_INFO() << "before";
        // Makes sure "before" is written while the first destination is the only one; a message
        // still in the queue might otherwise reach the second as well.
        Logger::instance().flush();
        Logger::instance().addDestination(makeFileDestination(second));
        QLOG_INFO() << "after";
        Logger::instance().flush();
        QCOMPARE(linesOf(first).size(), 2);
        QCOMPARE(linesOf(second).size(), 1);
        QCOMPARE(textOf(linesOf(second).first()), QStringLiteral("after"));
    }

    void rotation_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addRow("keep 0") << 0;
        QTest::addRow("keep 1") << 1;
        QTest::addRow("keep 2") << 2;
        QTest::addRow("keep 3") << 3;
        QTest::addRow("keep 12 (capped at 10)") << 12;
    }

    void rotation()
    {
        QFETCH(int, keep);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("z.log"));
        // A stale file above the kept range must not survive a rotation.
        if (keep < 10) {
            // With keep 2 this is z.log.3, one number above the highest that may remain. At the
            // cap of 10 no such file is made.
            QFile stale(path + QStringLiteral(".%1").arg(keep + 1));
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        const int maxSize = 200;
        QStringList sent;
        {
            DestinationPtr destination = makeFileDestination(path, true, maxSize, keep);
            for (int i = 0; i < 60; ++i) {
                const QString text = QStringLiteral("line %1").arg(i, 3, 10, QLatin1Char('0'));
                destination->write(message(InfoLevel, text));
                sent << text;
            }
        }
        const int kept = qMin(keep, 10);
        QStringList survivors;
        // The highest number is the oldest file, so counting down to .1 and then reading the
        // current file gives the lines in the order they were sent.
        for (int n = kept; n >= 1; --n) {
            const QString old = path + QStringLiteral(".%1").arg(n);
            QVERIFY2(QFile::exists(old), qPrintable(old));
            QVERIFY(QFileInfo(old).size() <= maxSize);
            for (const QString &line : linesOf(old))
                survivors << textOf(line);
        }
        QVERIFY(QFileInfo(path).size() <= maxSize);
        for (const QString &line : linesOf(path))
            survivors << textOf(line);
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        // The kept old files plus the current one; a surviving stale file would make one more.
        QCOMPARE(files.size(), kept + 1);
        // Oldest to newest, the surviving lines are the last ones sent, none lost in between.
        QVERIFY(!survivors.isEmpty());
        QCOMPARE(survivors, sent.mid(sent.size() - survivors.size()));
        // Each full file holds as many whole lines as fit: nothing is lost inside the kept window.
        const int lineBytes = formatLogLine(message(InfoLevel, sent.first())).toUtf8().size() + 1;
        // A line has 30 + 8 + 1 = 39 bytes, so 200 / 39 = 5 whole lines fit into a file. With keep
        // 2 the two old files account for 10 lines, and the current file must add at least one.
        QVERIFY(survivors.size() > kept * (maxSize / lineBytes));
    }

    void rotationAppendsAcrossRuns()
    {
        const QString path = m_dir.filePath(QStringLiteral("append.log"));
        // Each pass creates and releases its own destination, as two runs of a program would; with
        // rotation on, the second one appends.
        for (int run = 0; run < 2; ++run) {
            DestinationPtr destination = makeFileDestination(path, EnableLogRotation, MaxSizeBytes(1 << 20),
                                                             MaxOldLogCount(2));
            destination->write(message(InfoLevel, QStringLiteral("run %1").arg(run)));
        }
        QCOMPARE(linesOf(path).size(), 2);
        // Without rotation the file starts over.
        {
            DestinationPtr destination = makeFileDestination(path, false, 0, 0);
            destination->write(message(InfoLevel, QStringLiteral("fresh")));
        }
        QCOMPARE(linesOf(path).size(), 1);
    }

    void oversizedLineDoesNotLoop()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.log"));
        // Each line has 30 + 100 + 1 = 131 bytes, far over the limit of 10. The first goes into
        // the empty file without a rotation, and the second moves it to .1, so a .2 would mean
        // that an empty file had been rotated.
        DestinationPtr destination = makeFileDestination(path, true, 10, 2);
        destination->write(message(InfoLevel, QString(100, QLatin1Char('x'))));
        destination->write(message(InfoLevel, QString(100, QLatin1Char('y'))));
        // The destination is still open here, so a written line has to reach the file without
        // waiting for the destination to be destroyed.
        QCOMPARE(linesOf(path).size(), 1);
        QCOMPARE(linesOf(path + QStringLiteral(".1")).size(), 1);
        QVERIFY(!QFile::exists(path + QStringLiteral(".2")));
    }

    void qtMessagesReachTheLog()
    {
        const QString path = m_dir.filePath(QStringLiteral("qt.log"));
        Logger::instance().addDestination(makeFileDestination(path));
        // init() has set InfoLevel, which would drop the qDebug() line.
        Logger::instance().setLoggingLevel(DebugLevel);
        const QtMessageHandler previous = qInstallMessageHandler(qtMessageToLog);
        qDebug("plain %d", 1);
        qInfo() << "info";
        qWarning() << QStringLiteral("warned");
        qCritical("bad");
        // Restored before the checks, so that their own messages go back to the handler Qt Test
        // had installed.
        qInstallMessageHandler(previous);
        Logger::instance().flush();
        const QStringList lines = linesOf(path);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QLatin1String("DEBUG ")));
        QCOMPARE(textOf(lines[0]), QStringLiteral("plain 1"));
        QVERIFY(lines[1].startsWith(QLatin1String("INFO  ")));
        QVERIFY(lines[2].startsWith(QLatin1String("WARN  ")));
        QCOMPARE(textOf(lines[2]), QStringLiteral("\"warned\""));
        QVERIFY(lines[3].startsWith(QLatin1String("ERROR ")));
    }

    void nothingLostAtNormalExit()
    {
        const QString path = m_dir.filePath(QStringLiteral("child.log"));
        const int perThread = 2000;
        QProcess child;
        // With the program name this makes the four arguments main() looks for.
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--child"), path, QString::number(perThread) });
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines = linesOf(path);
        QCOMPARE(lines.size(), 4 * perThread);
        // Each thread's lines keep their order.
        QList<int> next(4, 0);
        for (const QString &line : lines) {
            const QStringList words = textOf(line).split(QLatin1Char(' '));
            QVERIFY2(words.size() == 4, qPrintable(line));
            const int thread = words[1].toInt();
            QCOMPARE(words[3].toInt(), next[thread]);
            ++next[thread];
        }
    }

    // Test functions run in the order they are declared, so new ones belong above this. The second
    // shutdown call must be harmless, and "direct" has to be in the file without a flush, since no
    // writer thread is left to wait for.
    void shutDownKeepsLogging()
    {
        // Last case: the process-wide writer thread stays ended for this process.
        const QString path = m_dir.filePath(QStringLiteral("after-shutdown.log"));
        Logger::instance().addDestination(makeFileDestination(path));
        QLOG_INFO() << "queued";
        Logger::instance().shutDownLoggerThread();
        Logger::instance().shutDownLoggerThread();
        QLOG_INFO() << "direct";
        QCOMPARE(linesOf(path).size(), 2);
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    // Has to come first: the child needs its own application object, and Qt Test would reject the
    // unknown option.
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return childMain(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    QCoreApplication app(argc, argv);
    tst_QsLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qslog.moc"
