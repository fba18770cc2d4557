/*
 * Checks three helper functions: one that reduces a synopsis to harmless HTML, one that builds a
 * Comic Vine issue address from an id, and one that decides whether a link may be opened. Test
 * functions with a matching `_data` function run once per row of its table, and the rows are read
 * back by column name. Cleaned HTML is judged twice, as a raw string and as Qt's parser sees it,
 * since either view alone can miss something. Link opening is observed by routing URL schemes to a
 * recording object, so the outcome is known without starting a browser.
 */
#include "views/zimbrelrichtexthelper.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {
// Stands in for the system browser: records what would have been opened.
class BrowserStub : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Found by name through the meta-object system, so it must stay a slot called `open` that
    // takes a QUrl, matching the string given to setUrlHandler.
    void open(const QUrl &url) { opened.append(url); }
};

// The hrefs and image sources of a piece of HTML, as Qt's own parser reads them.
void linksAndImages(const QString &html, QStringList *links, int *images)
{
    QTextDocument document;
    document.setHtml(html);
    *images = 0;
    // A fragment is a run of text with one format, so a link whose text is partly bold is listed
    // once for each run. Rows that expect links should keep the link text uniform.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                ++*images;
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                links->append(format.anchorHref());
        }
    }
}
}

class TestZimbrelRichTextHelper : public QObject
{
    Q_OBJECT
private slots:
    void synopsisKeepsOnlySafeParts_data();
    void synopsisKeepsOnlySafeParts();
    void plainTextKeepsItsLines();
    void comicVineIdMustBeANumber_data();
    void comicVineIdMustBeANumber();
    void onlyWebLinksAreOpened_data();
    void onlyWebLinksAreOpened();
};

void TestZimbrelRichTextHelper::synopsisKeepsOnlySafeParts_data()
{
    QTest::addColumn<QString>("synopsis");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("text");
    QTest::addRow("remote image") << QStringLiteral("<p>Before<img src=\"http://example.invalid/a.png\">after</p>")
                                  << QStringList() << QStringLiteral("Beforeafter");
    QTest::addRow("local image") << QStringLiteral("<img src=\"file:///etc/passwd\"/>Text") << QStringList()
                                 << QStringLiteral("Text");
    // The expected href has a plain `&` because it is compared after parsing, so `&amp;` in the
    // cleaned HTML matches too.
    QTest::addRow("web links kept") << QStringLiteral("See <a href=\"https://example.org/x?a=1&b=2\">this</a> and "
                                                      "<a href=\"http://example.org/\">that</a>.")
                                    << QStringList { QStringLiteral("https://example.org/x?a=1&b=2"),
                                           QStringLiteral("http://example.org/") }
                                    << QStringLiteral("See this and that.");
    QTest::addRow("script link") << QStringLiteral("<a href=\"javascript:alert(1)\">click</a>") << QStringList()
                                 << QStringLiteral("click");
    QTest::addRow("file link") << QStringLiteral("<a href=\"file:///home/user/x.cbz\">open</a>") << QStringList()
                               << QStringLiteral("open");
    QTest::addRow("relative link") << QStringLiteral("<a href=\"/comic/1\">rel</a>") << QStringList() << QStringLiteral("rel");
    QTest::addRow("data link") << QStringLiteral("<a href=\"data:text/html,hi\">d</a>") << QStringList() << QStringLiteral("d");
    // Covers CSS both in an attribute and in a style element. The div and the paragraph become two
    // blocks, hence the newline, and the style rules must not turn up as text.
    QTest::addRow("styles with remote pictures")
        << QStringLiteral("<div style=\"background-image: url(http://example.invalid/b.png)\">Styled</div>"
                          "<style>p { background: url(http://example.invalid/c.png) }</style><p>Para</p>")
        << QStringList() << QStringLiteral("Styled\nPara");
    // Entities must still be escaped in the output. If they came out decoded, this text would
    // become a real image tag and fail the `<img` check.
    QTest::addRow("markup in text is escaped") << QStringLiteral("<p>&lt;img src=x&gt; &amp; more</p>") << QStringList()
                                               << QStringLiteral("<img src=x> & more");
    QTest::addRow("formatting kept") << QStringLiteral("<b>Bold</b> <i>it</i>") << QStringList() << QStringLiteral("Bold it");
    QTest::addRow("empty") << QString() << QStringList() << QString();
}

void TestZimbrelRichTextHelper::synopsisKeepsOnlySafeParts()
{
    QFETCH(QString, synopsis);
    QFETCH(QStringList, links);
    QFETCH(QString, text);
    const QString safe = ZimbrelRichTextHelper::safeSynopsis(synopsis);
    // These look at the raw string because the document comparison below would not reveal leftover
    // styling. They match text as well as markup, so a row whose visible text contains `url(`
    // would fail here.
    QVERIFY(!safe.contains(QLatin1String("<img"), Qt::CaseInsensitive));
    QVERIFY(!safe.contains(QLatin1String("url("), Qt::CaseInsensitive));
    QVERIFY(!safe.contains(QLatin1String("style="), Qt::CaseInsensitive));
    QVERIFY(!safe.contains(QLatin1String("<style"), Qt::CaseInsensitive));
    QStringList found;
    int images = 0;
    linksAndImages(safe, &found, &images);
    QCOMPARE(images, 0);
    QCOMPARE(found, links);
    QTextDocument document;
    document.setHtml(safe);
    QCOMPARE(document.toPlainText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), text);
    // Plain text reads the same with or without the tags, so only the raw string shows that bold
    // and italic survived.
    if (synopsis.contains(QLatin1String("<b>"))) {
        QVERIFY(safe.contains(QLatin1String("<b>Bold</b>")));
        QVERIFY(safe.contains(QLatin1String("<i>it</i>")));
    }
}

void TestZimbrelRichTextHelper::plainTextKeepsItsLines()
{
    // Read as HTML, the newline would collapse to a space and `<line>` would vanish as an unknown
    // tag.
    const QString safe = ZimbrelRichTextHelper::safeSynopsis(QStringLiteral("First line\nSecond <line>"));
    QTextDocument document;
    document.setHtml(safe);
    // A `<br>` would also give a newline in the plain text but stay within one block, so the count
    // is what proves two paragraphs.
    QCOMPARE(document.blockCount(), 2);
    QCOMPARE(document.toPlainText(), QStringLiteral("First line\nSecond <line>"));
}

void TestZimbrelRichTextHelper::comicVineIdMustBeANumber_data()
{
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QString>("url");
    QTest::addRow("digits") << QVariant(QStringLiteral("12345")) << QStringLiteral("https://comicvine.gamespot.com/comic/4000-12345/");
    QTest::addRow("number") << QVariant(678) << QStringLiteral("https://comicvine.gamespot.com/comic/4000-678/");
    QTest::addRow("blanks around") << QVariant(QStringLiteral(" 42 ")) << QStringLiteral("https://comicvine.gamespot.com/comic/4000-42/");
    QTest::addRow("path") << QVariant(QStringLiteral("1/../../evil")) << QString();
    QTest::addRow("query") << QVariant(QStringLiteral("1?x=javascript:")) << QString();
    QTest::addRow("other host") << QVariant(QStringLiteral("1@evil.example")) << QString();
    // Converts cleanly to a signed integer, so a successful number conversion alone is not enough
    // to accept an id.
    QTest::addRow("negative") << QVariant(QStringLiteral("-5")) << QString();
    QTest::addRow("empty") << QVariant(QString()) << QString();
    QTest::addRow("null") << QVariant() << QString();
    QTest::addRow("markup") << QVariant(QStringLiteral("<b>1</b>")) << QString();
}

void TestZimbrelRichTextHelper::comicVineIdMustBeANumber()
{
    QFETCH(QVariant, id);
    QFETCH(QString, url);
    QCOMPARE(ZimbrelRichTextHelper::comicVineIssueUrl(id), url);
}

void TestZimbrelRichTextHelper::onlyWebLinksAreOpened_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::addRow("https") << QStringLiteral("https://example.org/a") << true;
    // QUrl lowercases the scheme, so this reaches the handler registered for `http`.
    QTest::addRow("http") << QStringLiteral("HTTP://example.org/") << true;
    QTest::addRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::addRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::addRow("mailto") << QStringLiteral("mailto:a@example.org") << false;
    // The scheme is acceptable but the host is empty, so checking the scheme alone would let it
    // through.
    QTest::addRow("no host") << QStringLiteral("http:///x") << false;
    QTest::addRow("relative") << QStringLiteral("/comic/1") << false;
    QTest::addRow("custom scheme") << QStringLiteral("zimbrel://open") << false;
}

void TestZimbrelRichTextHelper::onlyWebLinksAreOpened()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    // Created anew for each row, so the count of opened links starts at zero.
    BrowserStub browser;
    // Refused schemes get a handler too, so a link opened by mistake is recorded instead of being
    // passed to the desktop.
    for (const char *scheme : { "http", "https", "file", "javascript", "mailto", "zimbrel" })
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &browser, "open");
    QCOMPARE(ZimbrelRichTextHelper::openLink(link), opened);
    QCOMPARE(browser.opened.size(), opened ? 1 : 0);
    for (const char *scheme : { "http", "https", "file", "javascript", "mailto", "zimbrel" })
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

// The moc include has to come after the classes, because the generated code needs their full
// definitions and they exist only in this source file.
QTEST_MAIN(TestZimbrelRichTextHelper)
#include "tst_zimbrelrichtexthelper.moc"
