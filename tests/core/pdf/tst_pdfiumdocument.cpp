#include "pdf/pdfiumdocument.h"

#include "comicfixtures.h"
#include "testsupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

namespace {
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The page count pdfinfo reports, or -1 without pdfinfo.
int pdfinfoPages(const QString &path)
{
    if (!TestSupport::haveProgram(QStringLiteral("pdfinfo")))
        return -1;
    QByteArray out;
    if (TestSupport::run(QStringLiteral("pdfinfo"), {path}, {}, &out) != 0)
        return 0;
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    }
    return 0;
}
}

class tst_PdfiumDocument : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void renderSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QSize>("pixels");
        QTest::addRow("US letter") << 612.0 << 792.0 << QSize(1978, 2560);
        QTest::addRow("pixel count cap") << 10000.0 << 10000.0 << QSize(4096, 4096);
        QTest::addRow("side cap") << 100000.0 << 10.0 << QSize(32768, 3);
        QTest::addRow("landscape") << 400.0 << 300.0 << QSize(2560, 1920);
        QTest::addRow("large page at 150 dpi") << 1500.0 << 1000.0 << QSize(3125, 2083);
        QTest::addRow("zero width") << 0.0 << 792.0 << QSize();
        QTest::addRow("below one point") << 0.5 << 792.0 << QSize();
        QTest::addRow("not finite") << qInf() << 10.0 << QSize();
    }

    void renderSize()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QSize, pixels);
        QCOMPARE(PdfiumDocument::renderSize(width, height), pixels);
    }

    void rendersPagesOnWhite_data()
    {
        QTest::addColumn<bool>("ghostscript");
        QTest::addRow("written pdf") << false;
        QTest::addRow("ps2pdf") << true;
    }

    void rendersPagesOnWhite()
    {
        QFETCH(bool, ghostscript);
        const QString file = m_dir.filePath(ghostscript ? QStringLiteral("gs.pdf") : QStringLiteral("own.pdf"));
        if (ghostscript) {
            if (!TestSupport::haveProgram(QStringLiteral("ps2pdf")))
                QSKIP("ps2pdf is not installed");
            const QString ps = m_dir.filePath(QStringLiteral("in.ps"));
            QVERIFY(writeBytes(ps, "%!PS\n<< /PageSize [612 792] >> setpagedevice\n0.5 setgray 0 0 306 396 rectfill showpage\n"
                                   "0.2 setgray 0 0 306 396 rectfill showpage\n"));
            QCOMPARE(TestSupport::run(QStringLiteral("ps2pdf"), {ps, file}, m_dir.path()), 0);
        } else {
            QVERIFY(writeBytes(file, ComicFixtures::makePdf({QSizeF(612, 792), QSizeF(612, 792)})));
        }
        const int expectedPages = pdfinfoPages(file);
        if (expectedPages >= 0)
            QCOMPARE(expectedPages, 2);

        auto *document = new PdfiumDocument;
        QVERIFY2(document->load(file), qPrintable(document->errorString()));
        QCOMPARE(document->numPages(), 2);
        const QImage page = document->renderPage(0);
        QCOMPARE(page.size(), QSize(1978, 2560));
        QCOMPARE(page.format(), QImage::Format_ARGB32);
        QCOMPARE(page.pixel(page.width() - 5, 5), qRgb(255, 255, 255)); // background filled white
        const QRgb inside = page.pixel(10, page.height() - 10);   // the grey square at the bottom left
        QVERIFY(qRed(inside) < 200 && qAlpha(inside) == 255);
        QVERIFY(document->renderPage(2).isNull());
        QVERIFY(document->renderPage(-1).isNull());
        delete document;
    }

    void badFilesFailToLoad_data()
    {
        QTest::addColumn<QByteArray>("content");
        QRandomGenerator random(11);
        QByteArray noise(4096, '\0');
        for (char &c : noise)
            c = char(random.bounded(256));
        QTest::addRow("random bytes") << noise;
        QTest::addRow("truncated") << ComicFixtures::makePdf({QSizeF(100, 100)}).left(120);
        QTest::addRow("empty") << QByteArray();
    }

    void badFilesFailToLoad()
    {
        QFETCH(QByteArray, content);
        const QString file = m_dir.filePath(QStringLiteral("bad-%1.pdf").arg(QTest::currentDataTag()));
        QVERIFY(writeBytes(file, content));
        PdfiumDocument document;
        QVERIFY(!document.load(file));
        QVERIFY(!document.errorString().isEmpty());
        QCOMPARE(document.numPages(), 0);
        QVERIFY(document.renderPage(0).isNull());
    }

    void missingAndEncryptedFiles()
    {
        PdfiumDocument missing;
        QVERIFY(!missing.load(m_dir.filePath(QStringLiteral("absent.pdf"))));
        QVERIFY(missing.errorString().startsWith(QStringLiteral("unable to open file : ")));

        if (!TestSupport::haveProgram(QStringLiteral("qpdf")))
            QSKIP("qpdf is not installed");
        const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
        const QString locked = m_dir.filePath(QStringLiteral("locked.pdf"));
        QVERIFY(writeBytes(plain, ComicFixtures::makePdf({QSizeF(100, 100)})));
        QCOMPARE(TestSupport::run(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"),
                                                           QStringLiteral("256"), QStringLiteral("--"), plain, locked}),
                 0);
        PdfiumDocument document;
        QVERIFY(!document.load(locked));
        QCOMPARE(document.errorString(), QStringLiteral("the PDF is password protected"));
    }

    void documentsAreCounted()
    {
        const int before = PdfiumDocument::documentCount();
        {
            PdfiumDocument a;
            PdfiumDocument b;
            QCOMPARE(PdfiumDocument::documentCount(), before + 2);
            QVERIFY(!b.load(m_dir.filePath(QStringLiteral("absent.pdf"))));
        }
        QCOMPARE(PdfiumDocument::documentCount(), before);
    }

    void rendersFromSeveralThreads()
    {
        const QString file = m_dir.filePath(QStringLiteral("threads.pdf"));
        QVERIFY(writeBytes(file, ComicFixtures::makePdf(QList<QSizeF>(4, QSizeF(200, 300)))));
        const QList<int> jobs{0, 1, 2, 3};
        const QList<QSize> sizes = QtConcurrent::blockingMapped(jobs, [&file](int page) {
            PdfiumDocument document;
            if (!document.load(file))
                return QSize();
            return document.renderPage(page).size();
        });
        for (const QSize &size : sizes)
            QCOMPARE(size, QSize(1706, 2560));
    }
};

QTEST_GUILESS_MAIN(tst_PdfiumDocument)
#include "tst_pdfiumdocument.moc"
