/*
 * Checks the two ServiceHtml functions that prepare HTML from the web service for display:
 * sanitized() cuts markup down to a few plain tags, and resolvedLink() turns a link into an
 * address on a given site. Both tests are tables of input and expected output compared as exact
 * strings, so a change in quoting, spacing or tag case counts as a failure. The two rules match: a
 * path on the site keeps its address and resolves, while the absolute, scheme-relative and script
 * links listed here lose theirs or resolve to nothing.
 */
#include "servicehtml.h"

#include <QTest>

class tst_ServiceHtml : public QObject
{
    Q_OBJECT
private slots:
    void sanitized_data();
    void sanitized();
    void links_data();
    void links();
};

void tst_ServiceHtml::sanitized_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("shown");

    // Kept tags are written anew, not copied, so the self-closed line break comes out in its plain
    // form.
    QTest::addRow("formatting stays") << "<p>The <b>gate</b> <i>burns</i>.<br/>Then</p>"
                                      << "<p>The <b>gate</b> <i>burns</i>.<br>Then</p>";
    QTest::addRow("attributes go") << "<p class=\"x\" style=\"font-size:90px\" onclick=\"y()\">Hi</p>" << "<p>Hi</p>";
    QTest::addRow("site link keeps its address")
        << "<a href=\"/star-knights/4050-4242/\" data-ref-id=\"4050\">Star Knights</a>"
        << "<a href=\"/star-knights/4050-4242/\">Star Knights</a>";
    QTest::addRow("single-quoted link") << "<a href='/a/b/'>x</a>" << "<a href=\"/a/b/\">x</a>";
    QTest::addRow("outside link loses its address") << "<a href=\"https://tracker.example/x\">x</a>" << "<a>x</a>";
    QTest::addRow("script link loses its address") << "<a href=\"javascript:alert(1)\">x</a>" << "<a>x</a>";
    QTest::addRow("scheme-relative link loses its address") << "<a href=\"//evil.example/\">x</a>" << "<a>x</a>";
    // A bare double quote would end the href value in the output and turn the rest into a new
    // attribute, so it becomes an entity.
    QTest::addRow("quotes in a link are escaped") << "<a href='/a\"onmouseover=\"x'>y</a>"
                                                  << "<a href=\"/a&quot;onmouseover=&quot;x\">y</a>";
    QTest::addRow("pictures go") << "<p>A<img src=\"file:///etc/passwd\">B</p><img src='/x.png'/>" << "<p>AB</p>";
    QTest::addRow("scripts and styles go with their content")
        << "a<script>alert('<b>')</script>b<style>p{}</style>c<SCRIPT type=x>1</script >d" << "abcd";
    // Without an end tag nothing marks where the script stops, so the remainder goes too.
    QTest::addRow("unclosed script drops the rest") << "a<script>b" << "a";
    QTest::addRow("comments go") << "a<!-- <img src=x> -->b<!-- open" << "ab";
    QTest::addRow("stray brackets become text") << "1 < 2 > 0 <<b>x</b>" << "1 &lt; 2 &gt; 0 &lt;<b>x</b>";
    QTest::addRow("unknown tags go, their text stays") << "<figure><figcaption>Cap</figcaption></figure>" << "Cap";
    QTest::addRow("upper-case tags") << "<P>x</P><BR>" << "<p>x</p><br>";
    QTest::addRow("empty") << "" << "";
}

void tst_ServiceHtml::sanitized()
{
    QFETCH(QString, html);
    QFETCH(QString, shown);
    QCOMPARE(ServiceHtml::sanitized(html), shown);
}

void tst_ServiceHtml::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    const QString site = QStringLiteral("https://site.example");
    QTest::addRow("site path") << "/star-knights/4050-4242/" << "https://site.example/star-knights/4050-4242/";
    QTest::addRow("with query") << "/search/?q=a%26b" << "https://site.example/search/?q=a%26b";
    // Parent segments cannot climb above the root; both are dropped and /etc/ remains.
    QTest::addRow("dot segments stay on the site") << "/../../etc/" << "https://site.example/etc/";
    QTest::addRow("scheme-relative") << "//evil.example/x" << "";
    // The literal holds a slash and one backslash, a pair browsers read like two slashes.
    QTest::addRow("backslash trick") << "/\\evil.example/x" << "";
    QTest::addRow("absolute") << "https://evil.example/x" << "";
    QTest::addRow("script") << "javascript:alert(1)" << "";
    QTest::addRow("relative without slash") << "star-knights/" << "";
    QTest::addRow("empty") << "" << "";
}

void tst_ServiceHtml::links()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    const QUrl resolved = ServiceHtml::resolvedLink(link, QStringLiteral("https://site.example"));
    // A refused link comes back as an invalid QUrl, written as an empty target in the table.
    QCOMPARE(resolved.isValid() ? resolved.toString() : QString(), target);
}

QTEST_GUILESS_MAIN(tst_ServiceHtml)
#include "tst_servicehtml.moc"
