/*
 * Drives the theme editor through its tree, form fields and buttons, and checks that the row
 * texts, the JSON document and the emitted themeJsonChanged snapshots agree. The dialogs that
 * would ask for a colour, a number or a file, or report an error, are replaced by ScriptedAskers:
 * a test queues answers, installs them with setAskers before the first click, and afterwards reads
 * what was asked. Starting values mostly come from one sample theme, whose keys the tests refer to
 * by path. The export failure test uses POSIX resource limits and signals, so this needs a
 * Unix-like platform.
 */
#include "dialogtestsupport.h"
#include "themeeditordialog.h"
#include "themejson.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <csignal>
#include <sys/resource.h>

// Lets an optional colour be a test data column, where an empty optional stands for a cancelled
// colour dialog. The macro has to be used outside any namespace.
Q_DECLARE_METATYPE(std::optional<QColor>)

namespace {

// Holds one value for each kind of row the tests tell apart: short and translucent colours, a
// boolean, numbers of both signs and zero, a seven-digit number, plain text, an array, a null and
// a nested object. The nested "meta" key checks that this name is special only at the top level.
// QJsonObject sorts its keys, so the tree order is alphabetical by key and not the order written
// here. Adding a key changes the row count in search().
QJsonObject sampleTheme()
{
    const QByteArray text = R"({
        "meta": {"id": "builtin/light", "displayName": "Light", "variant": "light", "targetApp": "ZimbrelLibrary"},
        "sidebar": {
            "backgroundColor": "#abc",
            "textColor": "#80ff0000",
            "useSystemFolderIcons": false,
            "iconSize": 3,
            "opacity": 0.5,
            "big": 1234567,
            "negative": -2,
            "zero": 0,
            "fontName": "Arial",
            "sizes": [1, 2],
            "none": null,
            "nested": {"meta": "deep", "HTMLColor": "#112233"}
        },
        "whatsNewDialog": {"linkColor": "#E8B800"}
    })";
    return QJsonDocument::fromJson(text).object();
}

// Covers the common case of a section and a key. Deeper paths are written out as lists.
QStringList path(const char *section, const char *key)
{
    return {QString::fromLatin1(section), QString::fromLatin1(key)};
}

// The signal's first argument is the whole document, from which one value is picked. The spy must
// hold at least one emission, because last() is not valid on an empty list.
QJsonValue lastValue(const QSignalSpy &spy, const QStringList &at)
{
    return jsonValueAtPath(spy.last().at(0).toJsonObject(), at);
}

// The iterator goes depth first, a parent before its children, and also enters collapsed groups.
// isHidden() reports the item's own flag, so a child under a hidden group would still be listed
// unless the filter hid it as well.
QStringList visibleLabels(QTreeWidget *tree)
{
    QStringList labels;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        if (!(*it)->isHidden())
            labels.append((*it)->text(0));
    }
    return labels;
}

}

class TestThemeEditorDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void keyLabels_data();
    void keyLabels();
    void writingAtPaths_data();
    void writingAtPaths();
    void treeShowsEveryKind();
    void metaForm();
    void colourEditPreviewsEveryTry_data();
    void colourEditPreviewsEveryTry();
    void booleanToggles();
    void numbersEditFromTheDocumentValue_data();
    void numbersEditFromTheDocumentValue();
    void otherRowsDoNothing();
    void flashAndRestore_data();
    void flashAndRestore();
    void search();
    void exportAndLoadBack();
    void failedExportIsReported();
    void loadErrors_data();
    void loadErrors();
    void loadWritesTheBoxVariant();
    void loadWhileFlashing();
    void saveAndSetThemeId();

private:
    // Shared by the tests that write files, so they use different file names.
    QTemporaryDir m_dir;
};

void TestThemeEditorDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// The rows fit one rule: a space goes before a capital that follows a lower-case letter, or that
// is itself followed by one, and then everything but the first letter becomes lower case.
// HTMLColor splits before the C because an o follows it, and Folder1Border splits before the B in
// the same way. In x1Y the Y follows a digit and ends the key, so nothing is split.
void TestThemeEditorDialog::keyLabels_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::addRow("camel case") << "backgroundColor" << "Background color";
    QTest::addRow("digit inside") << "placeholderFolder1BorderColor" << "Placeholder folder1 border color";
    QTest::addRow("leading capitals") << "HTMLColor" << "Html color";
    QTest::addRow("one word") << "red" << "Red";
    QTest::addRow("all capitals") << "ABC" << "Abc";
    QTest::addRow("last capital") << "aB" << "A b";
    QTest::addRow("capital after digit") << "x1Y" << "X1y";
    QTest::addRow("empty") << "" << "";
}

void TestThemeEditorDialog::keyLabels()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(humanizeThemeKey(key), label);
}

void TestThemeEditorDialog::writingAtPaths_data()
{
    QTest::addColumn<QStringList>("at");
    QTest::addColumn<QByteArray>("expected");
    // All rows write 7 into {"a":{"b":1},"s":"x"}. An empty path names no place to write, so the
    // document stays as it is.
    QTest::addRow("empty path") << QStringList{} << QByteArray(R"({"a":{"b":1},"s":"x"})");
    QTest::addRow("top level") << QStringList{"s"} << QByteArray(R"({"a":{"b":1},"s":7})");
    QTest::addRow("inside a section") << QStringList{"a", "c"} << QByteArray(R"({"a":{"b":1,"c":7},"s":"x"})");
    QTest::addRow("missing levels made") << QStringList{"n", "m", "k"} << QByteArray(R"({"a":{"b":1},"n":{"m":{"k":7}},"s":"x"})");
    // The path leads through "s", which holds a string. The string is dropped and an object takes
    // its place, so the old value is lost.
    QTest::addRow("non-object replaced") << QStringList{"s", "k"} << QByteArray(R"({"a":{"b":1},"s":{"k":7}})");
}

void TestThemeEditorDialog::writingAtPaths()
{
    QFETCH(QStringList, at);
    QFETCH(QByteArray, expected);
    QJsonObject object = QJsonDocument::fromJson(R"({"a":{"b":1},"s":"x"})").object();
    setJsonValueAtPath(object, at, 7);
    // Compared as parsed objects, so key order and spacing in the expected text don't matter.
    QCOMPARE(object, QJsonDocument::fromJson(expected).object());
}

void TestThemeEditorDialog::treeShowsEveryKind()
{
    ThemeEditorDialog editor(sampleTheme());
    QCOMPARE(editor.windowTitle(), QStringLiteral("Theme Editor"));
    // The sample has three top-level keys, but "meta" is edited in the form and gets no group.
    QCOMPARE(editor.tree->topLevelItemCount(), 2);
    QCOMPARE(editor.tree->topLevelItem(0)->text(0), QStringLiteral("Sidebar"));
    QCOMPARE(editor.tree->topLevelItem(1)->text(0), QStringLiteral("Whats new dialog"));
    QTreeWidgetItem *group = editor.tree->topLevelItem(0);
    QVERIFY(group->font(0).bold());
    QVERIFY(!(group->flags() & Qt::ItemIsSelectable));
    // A group has no path, which marks it as a row without a value to edit or flash.
    QVERIFY(!group->data(0, ThemeEditorDialog::PathRole).isValid());
    QVERIFY(group->isExpanded());

    // The boolean and number roles are compared as QVariant, because a row of another kind must
    // leave them unset. An unset role and a stored false would look alike through toBool().
    struct Row {
        QStringList at;
        QString text;
        bool color;
        QVariant isBool;
        QVariant isNumber;
        QString tip;
    };
    const QString colorTip = QStringLiteral("Double-click to edit color");
    const QString numberTip = QStringLiteral("Double-click to edit value");
    // "big" is shown with six significant digits, as 1.23457e+06, although the document holds
    // 1234567. Arrays and nulls get a row with empty text and no tooltip. The colour texts are
    // upper case because the document is normalized first, so #abc becomes #ABC.
    const Row rows[] = {
        {path("sidebar", "backgroundColor"), "#ABC", true, {}, {}, colorTip},
        {path("sidebar", "textColor"), "#80FF0000", true, {}, {}, colorTip},
        {path("sidebar", "useSystemFolderIcons"), "false", false, true, {}, "Double-click to toggle"},
        {path("sidebar", "iconSize"), "3", false, {}, true, numberTip},
        {path("sidebar", "opacity"), "0.5", false, {}, true, numberTip},
        {path("sidebar", "big"), "1.23457e+06", false, {}, true, numberTip},
        {path("sidebar", "fontName"), "Arial", false, {}, {}, {}},
        {path("sidebar", "sizes"), "", false, {}, {}, {}},
        {path("sidebar", "none"), "", false, {}, {}, {}},
        {{"sidebar", "nested", "meta"}, "deep", false, {}, {}, {}},
        {{"sidebar", "nested", "HTMLColor"}, "#112233", true, {}, {}, colorTip},
    };
    for (const Row &row : rows) {
        QTreeWidgetItem *item = editor.itemForPath(row.at);
        // Checked before any use, since itemForPath gives null for a path that has no row.
        QVERIFY2(item != nullptr, qPrintable(row.at.join('/')));
        QCOMPARE(item->text(0), humanizeThemeKey(row.at.last()));
        QCOMPARE(item->text(1), row.text);
        QCOMPARE(item->data(0, ThemeEditorDialog::ColorRole).toBool(), row.color);
        QCOMPARE(item->data(0, ThemeEditorDialog::BoolRole), row.isBool);
        QCOMPARE(item->data(0, ThemeEditorDialog::NumberRole), row.isNumber);
        QCOMPARE(item->toolTip(1), row.tip);
        QCOMPARE(!item->icon(1).isNull(), row.color);
    }
    // Showing the tree writes nothing.
    QCOMPARE(editor.document(), normalizeThemeJsonObject(sampleTheme()));
}

void TestThemeEditorDialog::metaForm()
{
    ThemeEditorDialog editor(sampleTheme());
    QCOMPARE(editor.idLabel->text(), QStringLiteral("builtin/light"));
    QCOMPARE(editor.displayNameEdit->text(), QStringLiteral("Light"));
    QCOMPARE(editor.variantBox->currentIndex(), 0);
    QCOMPARE(editor.variantBox->itemData(1).toString(), QStringLiteral("dark"));

    QSignalSpy changed(&editor, &ThemeEditorDialog::themeJsonChanged);
    editor.displayNameEdit->setFocus();
    QTest::keyClicks(editor.displayNameEdit, QStringLiteral(" two"));
    // Typing updates the document at once but announces nothing. The signal waits for
    // editingFinished, so one edit gives one emission and not one per key.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(jsonValueAtPath(editor.document(), {"meta", "displayName"}).toString(), QStringLiteral("Light two"));
    // Emitted directly, in place of pressing Return or moving the focus away.
    emit editor.displayNameEdit->editingFinished();
    QCOMPARE(changed.count(), 1);
    editor.variantBox->setCurrentIndex(1);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(lastValue(changed, {"meta", "variant"}).toString(), QStringLiteral("dark"));

    QJsonObject bare = sampleTheme();
    // The variant is a number here, not text, and the id and name are absent. The fields stay
    // empty and the box falls to index 1, dark.
    bare.insert(QStringLiteral("meta"), QJsonObject{{"variant", 1}});
    ThemeEditorDialog plain(bare);
    QVERIFY(plain.idLabel->text().isEmpty());
    QVERIFY(plain.displayNameEdit->text().isEmpty());
    QCOMPARE(plain.variantBox->currentIndex(), 1);
    // Building the editor doesn't write the box's choice back, so the odd value stays. Loading a
    // file does write it, as loadWritesTheBoxVariant shows.
    QCOMPARE(jsonValueAtPath(plain.document(), {"meta", "variant"}).toInt(), 1);
}

void TestThemeEditorDialog::colourEditPreviewsEveryTry_data()
{
    QTest::addColumn<QStringList>("at");
    QTest::addColumn<QList<QColor>>("tried");
    QTest::addColumn<std::optional<QColor>>("answer");
    QTest::addColumn<QStringList>("previews");

    // The alpha of 128 checks the text form: an opaque colour is written as #RRGGBB, a translucent
    // one as #AARRGGBB, so the second try becomes #800000FF.
    const QList<QColor> tries{QColor(255, 0, 0), QColor(0, 0, 255, 128)};
    // Cancelling sends one more preview that undoes the tries. The opening colour was #ABC and
    // comes back in its long form, #AABBCC.
    QTest::addRow("cancel restores the opening colour")
        << path("sidebar", "backgroundColor") << tries << std::optional<QColor>()
        << QStringList{"#FF0000", "#800000FF", "#AABBCC"};
    // The old colour was translucent. The opaque answer drops the alpha digits and gives #010203.
    QTest::addRow("accepted opaque colour") << path("sidebar", "textColor") << QList<QColor>{}
                                            << std::optional<QColor>(QColor(1, 2, 3)) << QStringList{"#010203"};
    // 64, 16, 32 and 48 are 40, 10, 20 and 30 in hexadecimal, and alpha is written first.
    QTest::addRow("accepted translucent colour") << path("sidebar", "backgroundColor") << tries
                                                 << std::optional<QColor>(QColor(16, 32, 48, 64))
                                                 << QStringList{"#FF0000", "#800000FF", "#40102030"};
    QTest::addRow("cancel keeps alpha of the opening colour")
        << path("sidebar", "textColor") << tries << std::optional<QColor>() << QStringList{"#FF0000", "#800000FF", "#80FF0000"};
}

void TestThemeEditorDialog::colourEditPreviewsEveryTry()
{
    QFETCH(QStringList, at);
    QFETCH(QList<QColor>, tried);
    QFETCH(std::optional<QColor>, answer);
    QFETCH(QStringList, previews);
    ScriptedAskers script;
    script.colorsTried = tried;
    script.colorAnswer = answer;
    ThemeEditorDialog editor(sampleTheme());
    editor.setAskers(script.askers());
    QSignalSpy changed(&editor, &ThemeEditorDialog::themeJsonChanged);
    QTreeWidgetItem *item = editor.itemForPath(at);
    // Emitting the tree's signal replaces a real double click, so the window need not be shown or
    // the row scrolled into view. The handler runs before emit returns.
    emit editor.tree->itemDoubleClicked(item, 0);
    QCOMPARE(script.colorQuestions, 1);
    QStringList seen;
    // Each emission carries its own copy of the document, so the sequence of previews can be read
    // back after the edit has ended.
    for (const QList<QVariant> &emission : std::as_const(changed))
        seen.append(jsonValueAtPath(emission.at(0).toJsonObject(), at).toString());
    QCOMPARE(seen, previews);
    QCOMPARE(item->text(1), previews.last());
    QCOMPARE(jsonValueAtPath(editor.document(), at).toString(), previews.last());
}

void TestThemeEditorDialog::booleanToggles()
{
    ThemeEditorDialog editor(sampleTheme());
    QSignalSpy changed(&editor, &ThemeEditorDialog::themeJsonChanged);
    QTreeWidgetItem *item = editor.itemForPath(path("sidebar", "useSystemFolderIcons"));
    // The sample starts at false, so two double clicks go to true and back. Column 1 is used here
    // and column 0 in the colour and number tests, and both have to work.
    for (const bool expected : {true, false}) {
        emit editor.tree->itemDoubleClicked(item, 1);
        QCOMPARE(item->text(1), expected ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(lastValue(changed, path("sidebar", "useSystemFolderIcons")), QJsonValue(expected));
    }
    QCOMPARE(changed.count(), 2);
}

void TestThemeEditorDialog::numbersEditFromTheDocumentValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("integral");
    QTest::addColumn<double>("start");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("stored");

    QTest::addRow("integer") << "iconSize" << true << 3.0 << QVariant(7) << "7" << 7.0;
    // The question has to start from the document's 1234567. Reading the row text 1.23457e+06 back
    // would start it at 1234570.
    QTest::addRow("seven digits start exact") << "big" << true << 1234567.0 << QVariant(7654321) << "7654321" << 7654321.0;
    // An invalid QVariant means the dialog was cancelled. The row then keeps its six-digit text,
    // since nothing rewrites it.
    QTest::addRow("integer cancelled") << "big" << true << 1234567.0 << QVariant() << "1.23457e+06" << 1234567.0;
    QTest::addRow("decimal") << "opacity" << false << 0.5 << QVariant(0.25) << "0.25" << 0.25;
    QTest::addRow("decimal cancelled") << "opacity" << false << 0.5 << QVariant() << "0.5" << 0.5;
}

void TestThemeEditorDialog::numbersEditFromTheDocumentValue()
{
    QFETCH(QString, key);
    QFETCH(bool, integral);
    QFETCH(double, start);
    QFETCH(QVariant, answer);
    QFETCH(QString, text);
    QFETCH(double, stored);
    ScriptedAskers script;
    // The answer is queued for just one of the two number dialogs. The checks below then show that
    // whole numbers ask for an int and others for a double, with nothing sent to the wrong dialog.
    if (integral)
        script.intAnswers.append(answer.isValid() ? std::optional<int>(answer.toInt()) : std::nullopt);
    else
        script.doubleAnswers.append(answer.isValid() ? std::optional<double>(answer.toDouble()) : std::nullopt);
    ThemeEditorDialog editor(sampleTheme());
    editor.setAskers(script.askers());
    QSignalSpy changed(&editor, &ThemeEditorDialog::themeJsonChanged);
    const QStringList at{QStringLiteral("sidebar"), key};
    QTreeWidgetItem *item = editor.itemForPath(at);
    emit editor.tree->itemDoubleClicked(item, 0);
    if (integral) {
        QCOMPARE(script.intStarts, QList<int>{int(start)});
        QVERIFY(script.doubleStarts.isEmpty());
    } else {
        QCOMPARE(script.doubleStarts, QList<double>{start});
        QVERIFY(script.intStarts.isEmpty());
    }
    QCOMPARE(item->text(1), text);
    QCOMPARE(jsonValueAtPath(editor.document(), at).toDouble(), stored);
    // Unlike colours, numbers have no previews: accepting gives a single emission and cancelling
    // gives none.
    QCOMPARE(changed.count(), answer.isValid() ? 1 : 0);
}

void TestThemeEditorDialog::otherRowsDoNothing()
{
    ScriptedAskers script;
    ThemeEditorDialog editor(sampleTheme());
    editor.setAskers(script.askers());
    QSignalSpy changed(&editor, &ThemeEditorDialog::themeJsonChanged);
    // Plain text, null and array rows can't be edited by double click, and neither can a group,
    // which is tried after the loop.
    for (const QStringList &at : {path("sidebar", "fontName"), path("sidebar", "none"), path("sidebar", "sizes")})
        emit editor.tree->itemDoubleClicked(editor.itemForPath(at), 1);
    emit editor.tree->itemDoubleClicked(editor.tree->topLevelItem(0), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(script.colorQuestions + script.intStarts.size() + script.doubleStarts.size(), 0);
    QCOMPARE(editor.document(), normalizeThemeJsonObject(sampleTheme()));
}

// While the button is held, the value is swapped for one that stands out. Colours become #FA00FA,
// booleans flip, numbers above zero become 0, and zero or negative numbers become 10, so the flash
// differs from the value in all these rows.
void TestThemeEditorDialog::flashAndRestore_data()
{
    QTest::addColumn<QStringList>("at");
    QTest::addColumn<QString>("flashText");
    QTest::addColumn<QJsonValue>("flashValue");
    QTest::addColumn<QString>("afterText");
    QTest::addColumn<QJsonValue>("afterValue");

    QTest::addRow("colour") << path("sidebar", "backgroundColor") << "#FA00FA" << QJsonValue("#FA00FA") << "#AABBCC"
                            << QJsonValue("#AABBCC");
    QTest::addRow("translucent colour") << path("sidebar", "textColor") << "#FA00FA" << QJsonValue("#FA00FA")
                                        << "#80FF0000" << QJsonValue("#80FF0000");
    QTest::addRow("boolean") << path("sidebar", "useSystemFolderIcons") << "true" << QJsonValue(true) << "false"
                             << QJsonValue(false);
    QTest::addRow("positive number") << path("sidebar", "iconSize") << "0" << QJsonValue(0) << "3" << QJsonValue(3);
    QTest::addRow("zero") << path("sidebar", "zero") << "10" << QJsonValue(10) << "0" << QJsonValue(0);
    QTest::addRow("negative number") << path("sidebar", "negative") << "10" << QJsonValue(10) << "-2" << QJsonValue(-2);
    // Restoring writes the row text anew from the full value, so it reads 1234567 and no longer
    // 1.23457e+06.
    QTest::addRow("seven digits come back whole") << path("sidebar", "big") << "0" << QJsonValue(0) << "1234567"
                                                  << QJsonValue(1234567);
    QTest::addRow("decimal") << path("sidebar", "opacity") << "0" << QJsonValue(0) << "0.5" << QJsonValue(0.5);
}

void TestThemeEditorDialog::flashAndRestore()
{
    QFETCH(QStringList, at);
    QFETCH(QString, flashText);
    QFETCH(QJsonValue, flashValue);
    QFETCH(QString, afterText);
    QFETCH(QJsonValue, afterValue);
    ThemeEditorDialog editor(sampleTheme());
    QSignalSpy changed(&editor, &ThemeEditorDialog::themeJsonChanged);
    QTreeWidgetItem *item = editor.itemForPath(at);
    // Flashing acts on the current row, so this has to come before the press.
    editor.tree->setCurrentItem(item);
    // Press and release are sent separately so that the state in between can be checked. Each of
    // them emits once.
    QTest::mousePress(editor.flashButton, Qt::LeftButton);
    QCOMPARE(item->text(1), flashText);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(lastValue(changed, at), flashValue);
    QTest::mouseRelease(editor.flashButton, Qt::LeftButton);
    QCOMPARE(item->text(1), afterText);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(lastValue(changed, at), afterValue);
    QCOMPARE(jsonValueAtPath(editor.document(), at), afterValue);
}

void TestThemeEditorDialog::search()
{
    ThemeEditorDialog editor(sampleTheme());
    QSignalSpy flashes(&editor, &ThemeEditorDialog::themeJsonChanged);
    // Without a value row selected the flash button does nothing.
    editor.tree->setCurrentItem(editor.itemForPath(path("sidebar", "fontName")));
    QTest::mouseClick(editor.flashButton, Qt::LeftButton);
    editor.tree->setCurrentItem(editor.tree->topLevelItem(0));
    QTest::mouseClick(editor.flashButton, Qt::LeftButton);
    // Neither click may emit: "Font name" holds plain text and the second row is a group.
    QCOMPARE(flashes.count(), 0);

    editor.tree->collapseAll();
    editor.searchField->setText(QStringLiteral("COLOR"));
    // The search ignores case. "Nested" and the two groups don't all match themselves but stay
    // visible because a row below them does. Rows with no match, such as "Big", are hidden.
    QCOMPARE(visibleLabels(editor.tree), (QStringList{"Sidebar", "Background color", "Nested", "Html color", "Text color",
                                                      "Whats new dialog", "Link color"}));
    // Everything was collapsed before the search, so the filter has to open the groups that hold
    // its hits.
    QVERIFY(editor.tree->topLevelItem(0)->isExpanded());

    // A matching group shows its own rows.
    editor.searchField->setText(QStringLiteral("whats"));
    // "Link color" doesn't contain the text and is shown because its group does.
    QCOMPARE(visibleLabels(editor.tree), (QStringList{"Whats new dialog", "Link color"}));
    // Values match too.
    editor.searchField->setText(QStringLiteral("arial"));
    QCOMPARE(visibleLabels(editor.tree), (QStringList{"Sidebar", "Font name"}));

    // Collapsing while the filter is still set makes it visible that clearing the field brings
    // rows back without opening groups.
    editor.tree->collapseAll();
    editor.searchField->clear();
    // The 17 rows are 2 groups, 12 entries in the sidebar section, 2 inside "nested" and 1 link
    // colour.
    QCOMPARE(visibleLabels(editor.tree).size(), 17);
    QVERIFY(!editor.tree->topLevelItem(0)->isExpanded());
    QTest::mouseClick(editor.expandButton, Qt::LeftButton);
    QVERIFY(editor.tree->topLevelItem(0)->isExpanded());
    QTest::mouseClick(editor.collapseButton, Qt::LeftButton);
    QVERIFY(!editor.tree->topLevelItem(0)->isExpanded());
}

void TestThemeEditorDialog::exportAndLoadBack()
{
    // An empty answer queue counts as a cancelled file dialog, which is how the first export click
    // below ends.
    ScriptedAskers script;
    ThemeEditorDialog editor(sampleTheme());
    editor.setAskers(script.askers());
    QSignalSpy changed(&editor, &ThemeEditorDialog::themeJsonChanged);

    // Cancelled: a built-in theme still gets its own id first.
    QTest::mouseClick(editor.exportButton, Qt::LeftButton);
    const QString id = jsonValueAtPath(editor.document(), {"meta", "id"}).toString();
    QVERIFY(id.startsWith(QLatin1String("user/")));
    // "user/" has 5 characters, and the unique part has 36: 32 hexadecimal digits and 4 hyphens.
    QCOMPARE(id.size(), 5 + 36);
    QCOMPARE(editor.idLabel->text(), id);
    QCOMPARE(changed.count(), 0);

    const QString file = m_dir.filePath(QStringLiteral("exported.json"));
    script.saveAnswers.append(file);
    QTest::mouseClick(editor.exportButton, Qt::LeftButton);
    QVERIFY(script.messages.isEmpty());
    // The id already belongs to the user's own theme, so a second export keeps it. A new one each
    // time would turn repeated exports into different themes.
    QCOMPARE(jsonValueAtPath(editor.document(), {"meta", "id"}).toString(), id);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // Colours that were not edited keep their short form. #AABBCC would appear only after an edit
    // or a flash had rewritten the value.
    QVERIFY(!text.contains("#AABBCC"));
    QVERIFY(text.contains("\"#ABC\""));
    QVERIFY(text.contains("\"#80FF0000\""));
    QVERIFY(text.contains("\n    "));
    QCOMPARE(QJsonDocument::fromJson(text).object(), editor.document());

    // Starts as dark and without sections, so the light variant and the sidebar rows checked below
    // can only come from the loaded file.
    ThemeEditorDialog other(QJsonObject{{"meta", QJsonObject{{"variant", "dark"}}}});
    other.setAskers(script.askers());
    QSignalSpy loaded(&other, &ThemeEditorDialog::themeJsonChanged);
    script.openAnswers.append(file);
    QTest::mouseClick(other.loadButton, Qt::LeftButton);
    QCOMPARE(other.document(), editor.document());
    QCOMPARE(other.idLabel->text(), id);
    QCOMPARE(other.variantBox->currentIndex(), 0);
    QCOMPARE(loaded.last().at(0).toJsonObject(), editor.document());
    QVERIFY(other.itemForPath(path("sidebar", "big")) != nullptr);
    QVERIFY(other.tree->topLevelItem(0)->isExpanded());
}

void TestThemeEditorDialog::failedExportIsReported()
{
    ScriptedAskers script;
    ThemeEditorDialog editor(sampleTheme());
    editor.setAskers(script.askers());
    const QString noFolder = m_dir.filePath(QStringLiteral("missing/theme.json"));
    const QString limited = m_dir.filePath(QStringLiteral("limited.json"));
    // The two answers are used in order, one per export click: first a folder that doesn't exist,
    // then the file that hits the size limit.
    script.saveAnswers = QStringList{noFolder, limited};
    QTest::mouseClick(editor.exportButton, Qt::LeftButton);

    // A file-size limit makes the write itself fail after the file was opened.
    rlimit before {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit raises SIGXFSZ, which would end the process by default. With the signal
    // ignored, the write returns an error that the editor can report.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // The exported theme is longer than 64 bytes, so the write can't finish. Only the soft limit
    // is lowered, because a process without privileges can't raise its hard limit again.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QTest::mouseClick(editor.exportButton, Qt::LeftButton);
    // Restored before the messages are checked. A failing check returns from the function at once,
    // and the tests after it would then run with the 64-byte limit.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
    signal(SIGXFSZ, previousHandler);

    QCOMPARE(script.messages.size(), 2);
    // The script records a message as title and text joined by a bar.
    QCOMPARE(script.messages.at(0), QStringLiteral("Save failed|Could not open file for writing:\n%1").arg(noFolder));
    // Only the start is compared, because the system's own error text follows the blank line.
    QVERIFY2(script.messages.at(1).startsWith(QStringLiteral("Save failed|Could not write file:\n%1\n\n").arg(limited)),
             qPrintable(script.messages.at(1)));
    // Nothing half-written is left in place.
    QVERIFY(!QFile::exists(limited));
}

void TestThemeEditorDialog::loadErrors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // Empty content means that the file is not created at all. %1 marks where the path goes in the
    // expected message.
    QTest::addRow("missing file") << QByteArray() << "Load failed|Could not open file:\n%1";
    QTest::addRow("invalid JSON") << QByteArray("{\"a\": ") << "Load failed|Invalid JSON:\n";
    QTest::addRow("an array") << QByteArray("[1, 2]") << "Load failed|Expected a JSON object.";
}

void TestThemeEditorDialog::loadErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // The row's name becomes the file name, so the missing-file row can't pick up a file written
    // by another row.
    const QString file = m_dir.filePath(QStringLiteral("%1.json").arg(QTest::currentDataTag()));
    // The inner scope closes the file, so its content is on disk before the editor opens it.
    if (!content.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    ScriptedAskers script;
    script.openAnswers.append(file);
    ThemeEditorDialog editor(sampleTheme());
    editor.setAskers(script.askers());
    QSignalSpy changed(&editor, &ThemeEditorDialog::themeJsonChanged);
    QTest::mouseClick(editor.loadButton, Qt::LeftButton);
    QCOMPARE(script.messages.size(), 1);
    // arg() is called only if there is a marker to fill, since it prints a warning otherwise. The
    // JSON message is compared up to the point where the parser's own text begins.
    QVERIFY2(script.messages.first().startsWith(message.contains(QLatin1String("%1")) ? message.arg(file) : message),
             qPrintable(script.messages.first()));
    QCOMPARE(changed.count(), 0);
    // A failed load must leave the old theme whole, both in the document and in the tree.
    QCOMPARE(editor.document(), normalizeThemeJsonObject(sampleTheme()));
    QCOMPARE(editor.tree->topLevelItemCount(), 2);

    // A cancelled choice asks nothing more.
    QTest::mouseClick(editor.loadButton, Qt::LeftButton);
    QCOMPARE(script.messages.size(), 1);
}

void TestThemeEditorDialog::loadWritesTheBoxVariant()
{
    const QString file = m_dir.filePath(QStringLiteral("novariant.json"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(R"({"meta": {"id": "user/x", "displayName": "X"}, "toolbar": {"color": "#fff"}})");
    // The file object lives on to the end of the test, so it is closed by hand. Otherwise the text
    // could still sit in its buffer when the editor reads the file.
    out.close();
    ScriptedAskers script;
    script.openAnswers.append(file);
    ThemeEditorDialog editor(sampleTheme());
    editor.setAskers(script.askers());
    QCOMPARE(editor.variantBox->currentIndex(), 0);
    QSignalSpy changed(&editor, &ThemeEditorDialog::themeJsonChanged);
    QTest::mouseClick(editor.loadButton, Qt::LeftButton);
    // The file names no variant, so the box goes from light to dark, and the dark value is written
    // into the loaded document.
    QCOMPARE(editor.variantBox->currentIndex(), 1);
    QCOMPARE(jsonValueAtPath(editor.document(), {"meta", "variant"}).toString(), QStringLiteral("dark"));
    QCOMPARE(jsonValueAtPath(editor.document(), {"toolbar", "color"}).toString(), QStringLiteral("#FFF"));
    // This load emits twice, and the last snapshot has to be the one with the variant filled in. A
    // listener that keeps the latest document therefore ends up with a complete one.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(lastValue(changed, {"meta", "variant"}).toString(), QStringLiteral("dark"));
    QCOMPARE(editor.tree->topLevelItemCount(), 1);
}

void TestThemeEditorDialog::loadWhileFlashing()
{
    const QString file = m_dir.filePath(QStringLiteral("other.json"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(R"({"meta": {"variant": "light"}, "sidebar": {"backgroundColor": "#123456"}})");
    out.close();
    ScriptedAskers script;
    script.openAnswers.append(file);
    ThemeEditorDialog editor(sampleTheme());
    editor.setAskers(script.askers());
    editor.tree->setCurrentItem(editor.itemForPath(path("sidebar", "backgroundColor")));
    // The button stays down across the load, so a flash is still waiting to be undone when the
    // document is replaced.
    QTest::mousePress(editor.flashButton, Qt::LeftButton);
    QTest::mouseClick(editor.loadButton, Qt::LeftButton);
    // Attached after the load, so it counts only what the release emits.
    QSignalSpy changed(&editor, &ThemeEditorDialog::themeJsonChanged);
    QTest::mouseRelease(editor.flashButton, Qt::LeftButton);
    // The release must drop the remembered colour. Restoring it would write the old theme's
    // #AABBCC over the #123456 that was just loaded.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(jsonValueAtPath(editor.document(), {"sidebar", "backgroundColor"}).toString(), QStringLiteral("#123456"));
    QCOMPARE(editor.itemForPath(path("sidebar", "backgroundColor"))->text(1), QStringLiteral("#123456"));
}

void TestThemeEditorDialog::saveAndSetThemeId()
{
    ThemeEditorDialog editor(sampleTheme());
    QSignalSpy saved(&editor, &ThemeEditorDialog::saveToLibraryRequested);
    QSignalSpy changed(&editor, &ThemeEditorDialog::themeJsonChanged);
    QTest::mouseClick(editor.saveButton, Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    // Saving hands the current document to whoever listens to the signal. The listener can then
    // give the theme its final id through setThemeId.
    QCOMPARE(saved.first().at(0).toJsonObject(), editor.document());
    editor.setThemeId(QStringLiteral("user/abc"));
    QCOMPARE(editor.idLabel->text(), QStringLiteral("user/abc"));
    QCOMPARE(jsonValueAtPath(editor.document(), {"meta", "id"}).toString(), QStringLiteral("user/abc"));
    // Neither saving nor a new id changes how the theme looks, so no preview is sent. The label
    // and the document still take the new id.
    QCOMPARE(changed.count(), 0);
}

// As the class is declared in this .cpp file, the moc output has to be included after it for its
// signals and slots to link.
QTEST_MAIN(TestThemeEditorDialog)
#include "tst_themeeditordialog.moc"
