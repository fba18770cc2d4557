// Run by hand: natural sort, record stream and logger throughput at library sizes.
#include "comicdb.h"
#include "naturalorder.h"
#include "qslog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Times three pieces of core code one after the other and prints a line for each: sorting comic
// names, writing and reading comic records, and queuing log lines. Each part sits in its own
// block, so its data is released before the next one starts. Nothing is checked for correctness;
// the figures are there to be read and compared.
void report(const char *what, qint64 ms, int items)
{
    std::printf("%-40s %6lld ms  (%d items)\n", what, static_cast<long long>(ms), items);
}

QStringList names(int count)
{
    QStringList list;
    // The issue number falls as i rises, so the list does not start out in order. For a count of
    // 10000, i = 0 gives "Series 0 - Issue 10000 (1980).cbz" and i = 98 gives "Series 1 - Issue
    // 9902 (1998).cbz".
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("Series %1 - Issue %2 (%3).cbz").arg(i % 97).arg(count - i).arg(1980 + i % 40);
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int count = 10000;

    {
        QStringList list = names(count);
        QElapsedTimer timer;
        timer.start();
        std::sort(list.begin(), list.end(), naturalLessThan);
        report("natural sort, one thread", timer.elapsed(), count);

        timer.restart();
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([] {
                // Each thread sorts a list of its own, so the comparison function is the code they
                // share. Building the list falls inside this time, unlike in the run with one
                // thread.
                QStringList local = names(count);
                std::sort(local.begin(), local.end(), naturalLessThan);
            });
        for (std::thread &thread : threads)
            thread.join();
        report("natural sort, 8 threads at once", timer.elapsed(), 8 * count);
    }

    {
        QList<ComicDB> comics;
        for (int i = 0; i < count; ++i) {
            ComicDB comic;
            comic.id = i;
            comic.path = QStringLiteral("/folder/%1.cbz").arg(i);
            comic.info.title = QStringLiteral("Title %1").arg(i);
            comic.info.writer = QStringLiteral("Ann\nBob");
            comic.info.added = qulonglong(1700000000 + i);
            comics << comic;
        }
        QElapsedTimer timer;
        timer.start();
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // The reader below has to set the same version, since it decides how Qt types are laid
            // out in the bytes.
            out.setVersion(QDataStream::Qt_4_6);
            out << comics;
        }
        report("record stream write", timer.elapsed(), count);
        timer.restart();
        QList<ComicDB> back;
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_4_6);
        in >> back;
        // Prints the number of records read back, so a short read shows up as a count below
        // 10,000.
        report("record stream read", timer.elapsed(), int(back.size()));
        std::printf("%-40s %6lld KiB\n", "record stream size", static_cast<long long>(bytes.size() / 1024));
    }

    {
        QTemporaryDir dir;
        QsLogging::Logger &logger = QsLogging::Logger::instance();
        logger.addDestination(QsLogging::makeFileDestination(dir.filePath(QStringLiteral("bench.log")), true,
                                                             1048576, 2));
        constexpr int lines = 100000;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < lines; ++i)
            QLOG_INFO() << "line" << i << QStringLiteral("with some text");
        report("logger: queue lines", timer.elapsed(), lines);
        logger.flush();
        // The timer was not restarted, so this figure includes the queuing above; the difference
        // between the two is the time flush took.
        report("logger: queued and written", timer.elapsed(), lines);
        QLOG_DEBUG() << "filtered";
        timer.restart();
        for (int i = 0; i < lines; ++i)
            QLOG_TRACE() << "never built" << i;
        report("logger: filtered lines", timer.elapsed(), lines);
    }
    return 0;
}
