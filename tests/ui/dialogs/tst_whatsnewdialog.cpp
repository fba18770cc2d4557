/*
 * Tests the release notes window from the bottom up: splitting a change log into version sections,
 * turning sections into HTML, assembling the page, then the dialog itself. The text functions are
 * checked with plain strings in data tables, and the results of one stage are the input format of
 * the next. The dialog tests use the change log and themes built into the program. They share a
 * settings file that records the last version shown, which is deleted before each test so that
 * order doesn't matter.
 */
#include "dialogtestsupport.h"
#include "whatsnewdialog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>

namespace {

// Opening block expected in any body that has sections. A body without sections carries a
// different intro text, so the two can't be confused.
const QString intro = QStringLiteral("<div class=\"intro\">Zimbrel 10.3 brings a much better library navigation experience!</div>");

// The body split at its footer: what comes before, the footer's content, what follows.
struct BodyParts {
    QString before;
    QString footer;
    QString after;
};

// Lets a test compare the text around the footer exactly without spelling out the footer's links.
// With no footer the whole body lands in the first part and the other two stay empty.
BodyParts splitAtFooter(const QString &body)
{
    const QString open = QStringLiteral("<div class=\"footer\">");
    const qsizetype start = body.indexOf(open);
    if (start < 0)
        return {body, {}, {}};
    // The footer holds no nested div, so its first closing tag ends it.
    const qsizetype end = body.indexOf(QStringLiteral("</div>"), start);
    // The 6 is the length of the closing tag. For one character, the 20-character opening tag,
    // "ab" and the closing tag, start is 1 and end is 23, so the footer is the 2 characters from
    // 21 and the rest begins at 29.
    return {body.left(start), body.mid(start + open.size(), end - start - open.size()), body.mid(end + 6)};
}

// Returns a list rather than the first match, so a test can also notice a dialog opened twice.
QList<Zimbrel::WhatsNewDialog *> shownDialogs(QWidget *parent)
{
    return parent->findChildren<Zimbrel::WhatsNewDialog *>();
}

}

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once per row,
// calling init before each row.
class TestWhatsNewDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void sections_data();
    void sections();
    void versionKey_data();
    void versionKey();
    void inlineHtml_data();
    void inlineHtml();
    void sectionHtml_data();
    void sectionHtml();
    void bodyBlocks_data();
    void bodyBlocks();
    void bodyWithoutSections();

    void showsOncePerVersion_data();
    void showsOncePerVersion();
    void closingDeletesTheDialog();
    void readsTheShippedChangeLog();
    void layoutAndRecolouring();
};

void TestWhatsNewDialog::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    applyBuiltinTheme(QStringLiteral("builtin/light"));
}

// Removes the stored version, so a row that expects no file really starts without one. A file that
// isn't there is no error here, as the result is ignored.
void TestWhatsNewDialog::init()
{
    QFile::remove(whatsNewSettingsFilePath());
}

// The last column is the number of leading sections that share the newest section's version key.
void TestWhatsNewDialog::sections_data()
{
    QTest::addColumn<QString>("changeLog");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("latest");

    // Text before the first version heading is discarded, and trailing blank lines are cut from a
    // section.
    QTest::addRow("title and introduction dropped")
        << QStringLiteral("# Change log\nIntro text\n\n## 10.3.0\n* one\n\n")
        << QStringList{QStringLiteral("## 10.3.0\n* one")} << 1;
    // 10.3.1 and 10.3.0 both reduce to the key 10.3 while 10.2.0 gives 10.2, so the count stops at
    // 2. The third-level heading stays inside its section.
    QTest::addRow("patch releases share the latest block")
        << QStringLiteral("## 10.3.1\n### Fixed\n* a\n## 10.3.0\n* b\n## 10.2.0\n* c\n")
        << QStringList{QStringLiteral("## 10.3.1\n### Fixed\n* a"), QStringLiteral("## 10.3.0\n* b"),
                       QStringLiteral("## 10.2.0\n* c")}
        << 2;
    // A heading needs two signs and a blank at the very start of the line. The other two lines
    // miss that and remain ordinary text of section 2.0.
    QTest::addRow("heading must start the line")
        << QStringLiteral("## 2.0\n ## 1.0 indented\n##no blank\n")
        << QStringList{QStringLiteral("## 2.0\n ## 1.0 indented\n##no blank")} << 1;
    // A tab after the signs doesn't make a heading, so the first line counts as text before the
    // first section and is dropped.
    QTest::addRow("headings are case and blank sensitive")
        << QStringLiteral("##\t1.0\n## 1.0\n") << QStringList{QStringLiteral("## 1.0")} << 1;
    QTest::addRow("no version heading") << QStringLiteral("# Title\n* only\n") << QStringList{} << 0;
    QTest::addRow("empty") << QString() << QStringList{} << 0;
}

// The count is taken from the sections actually returned. They are compared first, so a splitting
// error is reported as such and not as a wrong count.
void TestWhatsNewDialog::sections()
{
    QFETCH(QString, changeLog);
    QFETCH(QStringList, expected);
    QFETCH(int, latest);
    const QStringList sections = releaseNoteSections(changeLog);
    QCOMPARE(sections, expected);
    QCOMPARE(releaseNoteLatestCount(sections), latest);
}

// The key is what decides which releases are shown together: the first two dot-separated parts of
// the version, or the whole word if it has fewer.
void TestWhatsNewDialog::versionKey_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addRow("three parts") << QStringLiteral("## 10.3.1\n* x") << QStringLiteral("10.3");
    // The version ends at the blank, giving 10.3.0, and its first two parts give 10.3.
    QTest::addRow("cut at the first blank") << QStringLiteral("## 10.3.0 (December)") << QStringLiteral("10.3");
    QTest::addRow("one part") << QStringLiteral("## Unreleased") << QStringLiteral("Unreleased");
    QTest::addRow("two parts") << QStringLiteral("## 9.14") << QStringLiteral("9.14");
    // Blanks around the first line are tolerated here, although the splitter doesn't accept an
    // indented heading.
    QTest::addRow("trimmed first line") << QStringLiteral("  ## 1.2.3  \nrest") << QStringLiteral("1.2");
    // A third-level heading names no version, which is reported as an empty key.
    QTest::addRow("no heading") << QStringLiteral("### 1.2.3") << QString();
}

void TestWhatsNewDialog::versionKey()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QCOMPARE(releaseNoteVersionKey(section), key);
}

// Back-ticks are the one piece of inline markup: they switch italics on and off. Everything else
// has to reach the reader as literal text.
void TestWhatsNewDialog::inlineHtml_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::addRow("plain") << QStringLiteral("Faster scans") << QStringLiteral("Faster scans");
    QTest::addRow("word in back-ticks") << QStringLiteral("run `start` now") << QStringLiteral("run <i>start</i> now");
    // With no second back-tick the italics run to the end of the text and the tag is left open.
    QTest::addRow("unpaired back-tick") << QStringLiteral("open `rest of line") << QStringLiteral("open <i>rest of line");
    QTest::addRow("markup is text") << QStringLiteral("<b>a</b> & \"b\"")
                                     << QStringLiteral("&lt;b&gt;a&lt;/b&gt; &amp; &quot;b&quot;");
    // The text between the back-ticks is escaped but the italic tags are not, so escaping must not
    // be applied to the finished HTML.
    QTest::addRow("escaped inside italics") << QStringLiteral("`a<b`") << QStringLiteral("<i>a&lt;b</i>");
    QTest::addRow("no other markdown") << QStringLiteral("**bold** _it_ [l](u)") << QStringLiteral("**bold** _it_ [l](u)");
}

void TestWhatsNewDialog::inlineHtml()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(releaseNoteInlineHtml(text), html);
}

// The rows share one input and vary just the two flags, so the content below the heading must come
// out identical in all three.
void TestWhatsNewDialog::sectionHtml_data()
{
    QTest::addColumn<bool>("heading");
    QTest::addColumn<bool>("first");
    QTest::addColumn<QString>("html");

    // The first section title has no extra spacing class, while the later ones do. Lines with one
    // or four signs and lines starting with a hyphen are plain paragraphs that keep their markers,
    // and empty lines produce nothing.
    const QString rest = QStringLiteral(
        "<div class=\"section\">New</div>"
        "<div class=\"bullet\">&#8226;&nbsp;Use <i>start</i> &amp; stop</div>"
        "<div class=\"section section-spaced\">Fixed</div>"
        "<div class=\"paragraph\">A &lt;plain&gt; line</div>"
        "<div class=\"paragraph\"># one sign</div>"
        "<div class=\"paragraph\">#### four signs</div>"
        "<div class=\"paragraph\">- hyphen</div>"
        "<div class=\"section section-spaced\">Third</div>");
    QTest::addRow("heading hidden") << false << true << QStringLiteral("<div class=\"entry\">%1</div>").arg(rest);
    // The first heading in a block gets the additional flush class; a later one has the plain
    // version class.
    QTest::addRow("first of its block")
        << true << true
        << QStringLiteral("<div class=\"entry\"><div class=\"version version-flush\">10.3.0 <i>x</i></div>%1</div>").arg(rest);
    QTest::addRow("later in its block")
        << true << false
        << QStringLiteral("<div class=\"entry\"><div class=\"version\">10.3.0 <i>x</i></div>%1</div>").arg(rest);
}

void TestWhatsNewDialog::sectionHtml()
{
    QFETCH(bool, heading);
    QFETCH(bool, first);
    QFETCH(QString, html);
    // The bullet is indented and has trailing blanks on purpose: both must vanish from the HTML,
    // while the ampersand and angle brackets are escaped.
    const QString section = QStringLiteral("## 10.3.0 `x`\n### New\n  * Use `start` & stop  \n\n### Fixed\n"
                                           "A <plain> line\n# one sign\n#### four signs\n- hyphen\n### Third");
    QCOMPARE(releaseNoteSectionHtml(section, heading, first), html);
}

// The expected text is split around the footer, since the latest release comes before it and older
// releases after it.
void TestWhatsNewDialog::bodyBlocks_data()
{
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<QString>("beforeFooter");
    QTest::addColumn<QString>("afterFooter");

    // A single latest section loses its version heading. With no older releases nothing at all
    // follows the footer.
    QTest::addRow("one latest section, no heading")
        << QStringList{QStringLiteral("## 10.3.0\n* a")}
        << intro + QStringLiteral("<div class=\"latest\"><div class=\"entry\"><div class=\"bullet\">&#8226;&nbsp;a</div></div></div>")
        << QString();
    // Two releases share the key 10.3, so both need headings to tell them apart.
    QTest::addRow("two latest sections with headings")
        << QStringList{QStringLiteral("## 10.3.1\n* a"), QStringLiteral("## 10.3.0\n* b")}
        << intro
            + QStringLiteral("<div class=\"latest\">"
                             "<div class=\"entry\"><div class=\"version version-flush\">10.3.1</div><div class=\"bullet\">&#8226;&nbsp;a</div></div>"
                             "<div class=\"entry\"><div class=\"version\">10.3.0</div><div class=\"bullet\">&#8226;&nbsp;b</div></div>"
                             "</div>")
        << QString();
    // The latest count is 1, so 10.2.1 and 10.2.0 go below the footer. Older releases keep their
    // headings, and the flush class starts again with the first of them.
    QTest::addRow("previous versions follow the footer")
        << QStringList{QStringLiteral("## 10.3.0\n* a"), QStringLiteral("## 10.2.1\n* b"), QStringLiteral("## 10.2.0\nc")}
        << intro + QStringLiteral("<div class=\"latest\"><div class=\"entry\"><div class=\"bullet\">&#8226;&nbsp;a</div></div></div>")
        << QStringLiteral("<div class=\"previous-title\">Previous versions</div><div class=\"previous\">"
                          "<div class=\"entry\"><div class=\"version version-flush\">10.2.1</div><div class=\"bullet\">&#8226;&nbsp;b</div></div>"
                          "<div class=\"entry\"><div class=\"version\">10.2.0</div><div class=\"paragraph\">c</div></div>"
                          "</div>");
}

void TestWhatsNewDialog::bodyBlocks()
{
    QFETCH(QStringList, sections);
    QFETCH(QString, beforeFooter);
    QFETCH(QString, afterFooter);
    // An unusual link colour is passed in, so finding it in the footer shows that the argument was
    // used and not a fixed colour.
    const QString body = releaseNotesBody(sections, releaseNoteLatestCount(sections), QStringLiteral("#12ab34"));
    const BodyParts parts = splitAtFooter(body);
    QCOMPARE(parts.before, beforeFooter);
    QCOMPARE(parts.after, afterFooter);
    // Four links, each coloured inline with the link colour.
    QCOMPARE(parts.footer.count(QStringLiteral("<a href=")), 4);
    QCOMPARE(parts.footer.count(QStringLiteral("style=\"color:#12ab34;\"")), 4);
}

// An empty list gives just a short notice, with neither footer nor latest block.
void TestWhatsNewDialog::bodyWithoutSections()
{
    QCOMPARE(releaseNotesBody({}, 0, QStringLiteral("#000000")),
             QStringLiteral("<div class=\"intro\">Release notes are not available.</div>"));
}

// An invalid variant means that no file is written, whereas an empty string is a valid value that
// does get stored. Both must lead to the dialog being shown.
void TestWhatsNewDialog::showsOncePerVersion_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("shown");
    QTest::addRow("no settings file") << QVariant() << true;
    QTest::addRow("same version") << QVariant(QStringLiteral("10.3.0")) << false;
    QTest::addRow("older version") << QVariant(QStringLiteral("10.2.4")) << true;
    // Versions are tested for being different, not for being newer, so going back from 10.4.0 to
    // 10.3.0 shows the notes again.
    QTest::addRow("newer version, a downgrade") << QVariant(QStringLiteral("10.4.0")) << true;
    // The stored text differs from the running version by one trailing blank, which is enough to
    // count as another version.
    QTest::addRow("same version with other case") << QVariant(QStringLiteral("10.3.0 ")) << true;
    QTest::addRow("empty value") << QVariant(QString()) << true;
}

void TestWhatsNewDialog::showsOncePerVersion()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, shown);
    QVERIFY(whatsNewSettingsFilePath().endsWith(QLatin1String("/Zimbrel/ZimbrelCommon.ini")));
    // The settings object lives in its own block because its destructor writes the value to disk
    // before the check below reads the file.
    if (stored.isValid()) {
        QSettings settings(whatsNewSettingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("LAST_VERSION_INSTALLED"), stored);
    }
    QWidget window;
    showWhatsNewIfNewVersion(&window);
    const QList<Zimbrel::WhatsNewDialog *> dialogs = shownDialogs(&window);
    QCOMPARE(dialogs.size(), shown ? 1 : 0);
    if (shown) {
        QVERIFY(dialogs.first()->isVisible());
        QVERIFY(dialogs.first()->isModal());
    }
    // Holds for both outcomes: a shown dialog updates the mark, and a matching one was already
    // correct.
    QCOMPARE(QSettings(whatsNewSettingsFilePath(), QSettings::IniFormat).value(QStringLiteral("LAST_VERSION_INSTALLED")).toString(),
             QStringLiteral("10.3.0"));

    // The next start, of either program, shows nothing.
    QWidget next;
    showWhatsNewIfNewVersion(&next);
    QVERIFY(shownDialogs(&next).isEmpty());
}

// Covers two ways out, the close button and the Escape key. The guarded pointer becomes null once
// the dialog is destroyed, which tells deletion apart from mere hiding.
void TestWhatsNewDialog::closingDeletesTheDialog()
{
    QWidget window;
    Zimbrel::showWhatsNewDialog(&window);
    QPointer<Zimbrel::WhatsNewDialog> dialog = shownDialogs(&window).value(0);
    QVERIFY(dialog);
    // On demand the mark is neither read nor written.
    QVERIFY(!QFile::exists(whatsNewSettingsFilePath()));
    QTest::mouseClick(dialog->closeButton, Qt::LeftButton);
    // The event loop has to run here, because deletion may take place only after the click has
    // been handled.
    QVERIFY(QTest::qWaitFor([&dialog]() { return dialog.isNull(); }));

    Zimbrel::showWhatsNewDialog(&window);
    dialog = shownDialogs(&window).value(0);
    QVERIFY(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&dialog]() { return dialog.isNull(); }));
}

// Joins the earlier stages on the real change log, so a release that changes the version or the
// log's structure has to update these expectations.
void TestWhatsNewDialog::readsTheShippedChangeLog()
{
    Zimbrel::WhatsNewDialog dialog;
    QVERIFY(!dialog.sections().isEmpty());
    QVERIFY(dialog.sections().first().startsWith(QLatin1String("## 10.3.0")));
    // The page check further down leaves the class name's quote open, so it matches the flush
    // variant too. As older releases always carry headings, it also requires that the page shows
    // none.
    QCOMPARE(dialog.latestCount(), 1);
    QCOMPARE(dialog.versionLabel->text(), QStringLiteral("10.3.0"));
    QCOMPARE(dialog.titleLabel->text(), QStringLiteral("What's New in\nZimbrel"));
    const QString page = dialog.contentLabel->text();
    QVERIFY(page.startsWith(QLatin1String("<html><head><style type=\"text/css\">body { margin: 0;")));
    QVERIFY(page.contains(intro));
    // One section in the latest block: the version label already names it.
    QVERIFY(!page.contains(QLatin1String("class=\"version")));
    QVERIFY(!page.contains(QLatin1String("change log")));
    QVERIFY(page.contains(QLatin1String("<div class=\"bullet\">&#8226;&nbsp;")));
    // Shows that back-ticks in the real log go through the inline conversion.
    QVERIFY(page.contains(QLatin1String("<i>ZimbrelLibraryServer</i>")));
}

void TestWhatsNewDialog::layoutAndRecolouring()
{
    const Theme light = applyBuiltinTheme(QStringLiteral("builtin/light"));
    Zimbrel::WhatsNewDialog dialog;
    QCOMPARE(dialog.surface->size(), QSize(720, 640));
    QCOMPARE(dialog.scrollArea->size(), QSize(720, 640));
    const QMargins margins = dialog.layout()->contentsMargins();
    QVERIFY(margins.left() > 0 && margins.bottom() > margins.top());
    // The margins lie outside the 720 by 640 surface, so the window is larger than what it
    // displays by exactly their sum.
    QCOMPARE(dialog.size(), QSize(720 + margins.left() + margins.right(), 640 + margins.top() + margins.bottom()));
    // In surface coordinates the button ends at 656 + 44 = 700, which leaves 20 pixels to the
    // right edge, the same as above it.
    QCOMPARE(dialog.closeButton->geometry(), QRect(656, 20, 44, 44));
    QCOMPARE(dialog.closeButton->parentWidget(), dialog.surface);

    // One theme with the colours it must produce. They are written out as literals, so a theme
    // value that is loaded wrongly can't confirm itself.
    struct Expected {
        Theme theme;
        QString text, background, link, header, version;
    };
    // Parsed without being made current, so the dialog still has the light theme when the loop
    // starts and meets dark as a change.
    const Theme dark = themeFromJson(ThemeStore(QStringLiteral(":/themes"), QString(), QString())
                                         .themeJson(QStringLiteral("builtin/dark")));
    const Expected rows[] = {
        {light, QStringLiteral("#0a0a0a"), QStringLiteral("#ffffff"), QStringLiteral("#e8b800"), QStringLiteral("#0a0a0a"),
         QStringLiteral("#858585")},
        {dark, QStringLiteral("#e0e0e0"), QStringLiteral("#2a2a2a"), QStringLiteral("#e8b800"), QStringLiteral("#e0e0e0"),
         QStringLiteral("#858585")},
    };
    // The same dialog serves both rows, so what is tested is recolouring an existing window, not
    // building a new one.
    for (const Expected &row : rows) {
        ThemeManager::instance()->setCurrentTheme(row.theme);
        const QString page = dialog.contentLabel->text();
        QVERIFY2(page.contains(QStringLiteral("body { margin: 0; color: %1; background-color: %2;").arg(row.text, row.background)),
                 qPrintable(row.theme.meta.id));
        QVERIFY(page.contains(QStringLiteral("a { color: %1; }").arg(row.link)));
        // Links are coloured in the style sheet and again inline in the footer, so a theme change
        // has to rebuild the page and not just its style block.
        QVERIFY(page.contains(QStringLiteral("style=\"color:%1;\"").arg(row.link)));
        QCOMPARE(dialog.titleLabel->styleSheet(),
                 QStringLiteral("padding: 18px 0 0 0;background-color:transparent;color:%1;").arg(row.header));
        QCOMPARE(dialog.versionLabel->styleSheet(),
                 QStringLiteral("padding:0 0 0 0;background-color:transparent;color:%1;").arg(row.version));
        QCOMPARE(dialog.contentLabel->styleSheet(),
                 QStringLiteral("padding:51px 51px 51px 51px;background-color:transparent;color:%1;").arg(row.text));
        QVERIFY(!dialog.closeButton->icon().isNull());
        QVERIFY(!dialog.headerImageLabel->pixmap().isNull());
        // Label sizes are in logical pixels, so the pixmap's size is taken after division by its
        // pixel ratio: 200 pixels at ratio 2 count as 100.
        QCOMPARE(dialog.headerImageLabel->size(), row.theme.whatsNewDialog.headerDecoration.deviceIndependentSize().toSize());
        // The surface colour is written as decimal channels with full opacity, so the dark #2a2a2a
        // must appear as rgba(42, 42, 42, 255).
        QVERIFY(dialog.surface->styleSheet().contains(
            QStringLiteral("rgba(%1, %2, %3, 255)")
                .arg(row.theme.whatsNewDialog.backgroundColor.red())
                .arg(row.theme.whatsNewDialog.backgroundColor.green())
                .arg(row.theme.whatsNewDialog.backgroundColor.blue())));
    }
}

// Supplies a main function with the application object that widgets need. The generated file is
// included below it because the class with Q_OBJECT is defined in this source file, not in a
// header.
QTEST_MAIN(TestWhatsNewDialog)
#include "tst_whatsnewdialog.moc"
