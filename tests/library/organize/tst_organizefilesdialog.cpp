/*
 * Drives the organize/rename dialog through its real widgets, looked up by object name, and
 * compares what a user would see with the plan, the overrides, the settings, the files on disk and
 * the library database. Tests work in a temporary directory made by init(); their comics come from
 * comic(), which touches files below root(), or from a small library built by makeLibrary(). Plans
 * are made on another thread, so a test has to wait for previewUpdated, isBuildPending() or the
 * run button before it reads the tree. Tests that start a run install the databaseUpdater and
 * undoRunner callbacks first and then wait for the results page.
 */
#include "journalwriter.h"
#include "organizefilesdialog.h"
#include "organizefixtures.h"
#include "organizelibraryupdate.h"
#include "segmenteditdelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

using namespace OrganizeFiles;
using namespace OrganizeFixtures;

namespace {

// Gives null unless a descendant has both this object name and type T. The names passed here are
// thus a contract with the dialog: renaming a widget there means renaming it here.
template <typename T>
T *child(QObject *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

// Compares the whole text of column 0 at any depth, because comics sit below folder rows. Null
// means no such row, which the absence checks rely on. With several matches the first one wins, so
// tests look for texts that are unique in their tree.
QTreeWidgetItem *findRow(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.first();
}

// Looks only at the menu's own entries and does not descend into submenus; a submenu is found
// through the action that opens it, as with "Remove preset". The text has to match in full,
// trailing dots included.
QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Whether some pixel of `image` inside `rect` is within `tolerance` of `colour` on every channel.
bool hasColour(const QImage &image, const QRect &rect, const QColor &colour, int tolerance = 40)
{
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops. The rectangle has to lie within the image.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Smoothed text blends with its background, so an exact match could miss it. With the
            // default tolerance of 40, (192, 57, 43) accepts red 152 to 232, green 17 to 97 and
            // blue 3 to 83.
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance
                && qAbs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

}

// Qt Test runs the private slots as tests in the order declared here, except init() and cleanup(),
// which it calls around each of them, and the _data() slots, which supply the rows for the slot of
// the same name. Helpers therefore belong in the plain private section.
class tst_OrganizeFilesDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void preparingThenFormat_data();
    void preparingThenFormat();
    void invalidPatterns_data();
    void invalidPatterns();
    void fastTypingShowsOnlyTheNewestPlan();
    void editsInRandomOrderEndOnTheNewestPlan();
    void folderRowEditRetargetsItsComics();
    void segmentEditorKeepsTheExtension();
    void renameEditKeepsTheFolderOnDisk();
    void removedAndUnchangedRows();
    void runResultsFailureCopyAndUndo();
    void runOutcomes_data();
    void runOutcomes();
    void failedUndoCanBeTriedAgain();
    void escapeRefusedDuringARun();
    void presetsAreSavedAndReplaced();
    void optionalGroupAndInsertMenu();
    void formatHelpFollowsTheMode();

private:
    // A subfolder of the temporary directory, so that settings.ini and the screenshots, written
    // beside it, do not become part of the library. It has no trailing slash; the paths appended
    // to it bring their own.
    QString root() const { return m_dir->path() + "/lib"; }
    std::unique_ptr<OrganizeFilesDialog> open(Mode mode, const QList<ComicEntry> &comics, const QString &baseFolder = {},
                                              QSettings *settings = nullptr);
    // `relative` starts with "/", or with "-/" for a comic that is to have no file on disk.
    ComicEntry comic(quint64 id, const QString &relative, const Metadata &meta);
    void screenshot(QWidget *widget, const QString &name);
    // Owns the directory of the current test. The dialogs are locals of the test functions, so
    // they are gone before cleanup() deletes it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_OrganizeFilesDialog::init()
{
    // Also runs before each data row, so files left by one row cannot turn up in the plan of the
    // next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(root()));
}

void tst_OrganizeFilesDialog::cleanup()
{
    m_dir.reset();
}

// "/in/a.cbz" creates the file and describes it. "-/in/gone.cbz" creates nothing, and mid(1) drops
// the dash, so the entry points to root() + "/in/gone.cbz", where no file is.
ComicEntry tst_OrganizeFilesDialog::comic(quint64 id, const QString &relative, const Metadata &meta)
{
    if (!relative.startsWith('-'))
        touch(root() + relative);
    return entry(id, root() + (relative.startsWith('-') ? relative.mid(1) : relative), meta);
}

// Returns without waiting for the first plan, so the preparing page is still current and callers
// do their own waiting. The dialog has to be shown here, since isVisible() on its child widgets is
// false as long as the window is hidden.
std::unique_ptr<OrganizeFilesDialog> tst_OrganizeFilesDialog::open(Mode mode, const QList<ComicEntry> &comics,
                                                                   const QString &baseFolder, QSettings *settings)
{
    DialogContext context;
    context.mode = mode;
    context.libraryPath = root();
    context.baseFolder = baseFolder;
    context.comics = comics;
    auto dialog = std::make_unique<OrganizeFilesDialog>(context, settings, nullptr);
    dialog->show();
    return dialog;
}

// Without ZIMBREL_SCREENSHOT_DIR the pictures go into the temporary directory and vanish with it.
// A failing QVERIFY marks the test as failed but returns only from this helper; the calling test
// goes on.
void tst_OrganizeFilesDialog::screenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR", m_dir->path() + "/shots");
    QDir().mkpath(folder);
    QVERIFY(widget->grab().save(folder + "/" + name + ".png"));
}

// The mode travels as an int and is cast back with Mode(mode): 1 organizes into folders, 0 renames
// in place. Only the first two header texts are compared.
void tst_OrganizeFilesDialog::preparingThenFormat_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("runText");
    QTest::addColumn<QStringList>("headers");
    QTest::addRow("organize") << 1 << "Organize files" << "Move files" << QStringList { "New location", "Moved from", "" };
    QTest::addRow("rename") << 0 << "Rename files" << "Rename files" << QStringList { "New name", "Renamed from", "" };
}

void tst_OrganizeFilesDialog::preparingThenFormat()
{
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QString, runText);
    QFETCH(QStringList, headers);
    // One comic with series and number, one without a series, and one whose file does not exist:
    // the three cases the status column and the counts have to tell apart.
    auto dialog = open(Mode(mode), { comic(1, "/in/a.cbz", { "Batman", "1" }), comic(2, "/in/b.cbz", { "", "2" }),
                                       comic(3, "-/in/gone.cbz", { "Batman", "3" }) });
    auto *pages = child<QStackedWidget>(dialog.get(), "organizePages");
    // Read straight after open(), before the event loop has had a turn in which the planner's
    // answer could be delivered.
    QCOMPARE(pages->currentIndex(), int(OrganizeFilesDialog::PreparingPage));
    QCOMPARE(dialog->windowTitle(), title);
    QTRY_COMPARE(pages->currentIndex(), int(OrganizeFilesDialog::FormatPage));
    auto *run = child<QPushButton>(dialog.get(), "runButton");
    QCOMPARE(run->text(), runText);
    QVERIFY(run->isEnabled());
    auto *tree = child<QTreeWidget>(dialog.get(), "previewTree");
    QCOMPARE(tree->headerItem()->text(0), headers.at(0));
    QCOMPARE(tree->headerItem()->text(1), headers.at(1));
    const QString batman = "Batman #001.cbz"; // the title is optional and has no fallback there
    // None of the comics has a publisher, so the top folder in organize mode is the fallback name.
    // In rename mode the rows hang below the folder they already have on disk.
    QVERIFY(findRow(tree, mode == 1 ? "Unknown Publisher" : "in"));
    QTreeWidgetItem *gone = findRow(tree, "gone.cbz");
    QVERIFY(gone);
    // A comic without a file stays listed but is disabled, so it can be neither selected nor
    // edited.
    QVERIFY(!(gone->flags() & Qt::ItemIsEnabled));
    QCOMPARE(gone->text(2), QString("x file not found"));
    const QString counts = child<QLabel>(dialog.get(), "countsLabel")->text();
    // Only the start is compared, because organize mode appends the number of new folders. The
    // missing comic is not counted among the two that move.
    QVERIFY2(counts.startsWith(mode == 1 ? "2 will move \u00B7 0 unchanged \u00B7 1 missing" : "2 will be renamed \u00B7 0 unchanged \u00B7 1 missing"),
        qPrintable(counts));
    if (mode == 1) {
        // The three folders are "Unknown Publisher" and, below it, "Batman" and "Unknown Series".
        // The folder shared by both comics counts once.
        QVERIFY2(counts.endsWith(" \u00B7 3 new folder(s)"), qPrintable(counts));
        QCOMPARE(findRow(tree, "Unknown Publisher")->text(2), QString("new folder"));
        // The fallback series name still yields a usable target, so the comic moves; its status
        // merely points out that metadata was lacking.
        QTreeWidgetItem *noSeries = findRow(tree, "Unknown Series #002.cbz");
        QVERIFY(noSeries);
        QCOMPARE(noSeries->text(2), QString("? no metadata"));
        QCOMPARE(noSeries->text(1), QDir::toNativeSeparators("in/b.cbz"));
        QCOMPARE(child<QLabel>(dialog.get(), "summaryLabel")->text(),
            QString("2 file(s) will move into %1. This changes your files on disk. You can undo it afterwards.")
                .arg(QDir::toNativeSeparators(root())));
        QCOMPARE(findRow(tree, batman)->parent()->text(0), QString("Batman"));
    } else {
        QVERIFY(findRow(tree, batman));
        QCOMPARE(findRow(tree, batman)->text(1), QString("a.cbz"));
        // Rename mode: folder rows are bold but neither editable nor marked new.
        QTreeWidgetItem *in = findRow(tree, "in");
        QVERIFY(in->font(0).bold());
        QVERIFY(!(in->flags() & Qt::ItemIsEditable));
        QCOMPARE(in->text(2), QString());
    }
    screenshot(dialog.get(), QString("format-%1").arg(QTest::currentDataTag()));
    // The missing comic's status is drawn in the error colour of the tree's palette.
    const QColor errorColour = tree->palette().color(QPalette::Base).lightness() >= 128 ? QColor(192, 57, 43) : QColor(224, 108, 90);
    // This shows only which colour the item was given. The pixel checks below show that it is also
    // what gets painted, since a style could draw a disabled row differently.
    QCOMPARE(gone->foreground(2).color(), errorColour);
    // The viewport is grabbed rather than the whole tree because visualItemRect() is in viewport
    // coordinates.
    const QImage picture = tree->viewport()->grab().toImage();
    QRect cell = tree->visualItemRect(gone);
    // Moves only the left edge, narrowing the row's rectangle to the status column so that colour
    // elsewhere in the row cannot satisfy the check.
    cell.setLeft(tree->header()->sectionPosition(2));
    QVERIFY(hasColour(picture, cell, errorColour));
    // A tighter tolerance than in the positive check, so that ordinary text or selection colours
    // somewhat near the error colour are not taken for it.
    QVERIFY(!hasColour(picture, tree->visualItemRect(findRow(tree, batman)), errorColour, 20));
}

// An empty message marks a pattern that has to be accepted; the others have to produce exactly
// this text.
void tst_OrganizeFilesDialog::invalidPatterns_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("message");
    const QString slash = "A filename format cannot contain \"/\". Use Organize files to move comics into folders.";
    QTest::addRow("rename slash") << 0 << "{series}/{number}" << slash;
    QTest::addRow("rename backslash") << 0 << "{series}\\{number}" << slash;
    // This pattern has two faults in rename mode, an unknown field and a slash. Expecting the
    // slash text fixes which check comes first.
    QTest::addRow("slash wins over a bad field") << 0 << "{Series}/x" << slash;
    // The message lists the unusable pieces in pattern order, separated by spaces: the field name
    // with a capital letter, the number format 0x and the "<" that is never closed. The slash is
    // not among them, as it is allowed in this mode.
    QTest::addRow("bad field") << 1 << "{Series}/{number:0x}<" << "This format cannot be used: {Series} {number:0x} <";
    QTest::addRow("organize slash is fine") << 1 << "{series}/{number}" << "";
}

void tst_OrganizeFilesDialog::invalidPatterns()
{
    QFETCH(int, mode);
    QFETCH(QString, pattern);
    QFETCH(QString, message);
    auto dialog = open(Mode(mode), { comic(1, "/a.cbz", { "Batman", "1" }) });
    // Both spies are attached before the event loop runs, so the signal for the first plan cannot
    // slip past `shown`.
    QSignalSpy requests(dialog.get(), &OrganizeFilesDialog::buildRequested);
    QSignalSpy shown(dialog.get(), &OrganizeFilesDialog::previewUpdated);
    QVERIFY(shown.wait(30000));
    auto *edit = child<QLineEdit>(dialog.get(), "patternEdit");
    auto *error = child<QLabel>(dialog.get(), "patternError");
    auto *run = child<QPushButton>(dialog.get(), "runButton");
    // The baseline for the later check that an unusable pattern asks for no plan.
    const int before = int(requests.size());
    edit->setText(pattern);
    if (message.isEmpty()) {
        QVERIFY(error->isHidden());
        // setText() reports the change synchronously, so the button has to be off by now.
        // Otherwise a click could run the old plan under the new pattern.
        QVERIFY(!run->isEnabled()); // until the new plan is in
        QTRY_VERIFY(run->isEnabled());
        return;
    }
    QCOMPARE(error->text(), message);
    QVERIFY(error->isVisible());
    QVERIFY(!run->isEnabled());
    // Pending means that the shown plan does not belong to the current text, not just that an
    // answer is outstanding: no request is made here, yet it stays true.
    QVERIFY(dialog->isBuildPending());
    // No plan is asked for an unusable pattern, and the shown one stays.
    QCoreApplication::processEvents();
    // The pass through the event loop above gives a request that was merely queued the chance to
    // show up in the count.
    QCOMPARE(int(requests.size()), before);
    QVERIFY(findRow(child<QTreeWidget>(dialog.get(), "previewTree"), "Batman #001.cbz"));
    // The error has to vanish at once, while the button comes back only when the plan for the new
    // text has arrived.
    edit->setText("{series}");
    QVERIFY(error->isHidden());
    QTRY_VERIFY(run->isEnabled());
}

// Holds the planner's thread with a semaphore to force the order that fast typing produces only by
// chance: an answer that is already out of date when it arrives.
void tst_OrganizeFilesDialog::fastTypingShowsOnlyTheNewestPlan()
{
    auto dialog = open(OrganizeIntoFolders, { comic(1, "/a.cbz", { "Batman", "1" }), comic(2, "/b.cbz", { "Robin", "2" }) });
    QSignalSpy shown(dialog.get(), &OrganizeFilesDialog::previewUpdated);
    QSignalSpy requests(dialog.get(), &OrganizeFilesDialog::buildRequested);
    QVERIFY(shown.wait(30000));
    // Drops the first plan's signal, so that the count at the end covers only what typing caused.
    shown.clear();

    // The planner's thread is held, so the plan for the first text is still out when typing goes on.
    auto *planThread = dialog->findChild<QThread *>();
    // Relies on the planner's thread being a child object of the dialog and the only QThread found
    // there.
    QVERIFY(planThread);
    auto *blocker = new QObject;
    // A queued call runs in the thread its receiver lives in, so moving this object is what lets
    // the lambda below block the planner's thread and not the test's.
    blocker->moveToThread(planThread);
    QSemaphore gate;
    QSemaphore holding;
    // `holding` reports that the thread really is parked. Without that wait the first request
    // could be planned before the gate closes, and no outdated answer would arise. The lambda uses
    // both semaphores by reference, so the gate has to be released before this function ends.
    QMetaObject::invokeMethod(blocker, [&] { holding.release(); gate.acquire(); }, Qt::QueuedConnection);
    QVERIFY(holding.tryAcquire(1, 30000));

    auto *edit = child<QLineEdit>(dialog.get(), "patternEdit");
    edit->setText("{series} one");
    // The dialog's first request went out inside open(), before this spy was attached, so the one
    // for "one" is counted as number 1.
    QTRY_COMPARE_WITH_TIMEOUT(int(requests.size()), 1, 30000);
    // No event is handled between these two edits. The final count of 2 shows that "two" never
    // became a request of its own.
    edit->setText("{series} two");
    edit->setText("{series} three");
    gate.release();
    QTRY_COMPARE_WITH_TIMEOUT(int(requests.size()), 2, 30000);
    // wait() only notices signals emitted after it was called. The loop above may already have
    // delivered the plan, in which case wait() times out and the size check decides.
    QVERIFY(shown.wait(30000) || shown.size() == 1);
    QTRY_VERIFY(!dialog->isBuildPending());
    // Only the answer to the last request was shown; the first one came and was dropped.
    QCOMPARE(int(shown.size()), 1);
    // Argument 3 of buildRequested is the number of the request, and previewUpdated passes back
    // the number of the plan now shown. Equal numbers prove that the shown plan answers the last
    // request.
    QCOMPARE(shown.first().first().toULongLong(), requests.last().at(3).toULongLong());
    QCOMPARE(requests.last().at(0).toString(), QString("{series} three"));
    auto *tree = child<QTreeWidget>(dialog.get(), "previewTree");
    QVERIFY(findRow(tree, "Batman three.cbz"));
    QVERIFY(!findRow(tree, "Batman one.cbz"));
    // The pattern has no slash, so the target is a bare file name relative to the base, with the
    // comic's own extension added.
    QCOMPARE(dialog->currentPlan().first().target, QString("Batman three.cbz"));
    // The object lives in the planner's thread, so it must not be deleted directly from here.
    // deleteLater() hands the deletion to that thread, which still runs because the dialog goes
    // out of scope later.
    blocker->deleteLater();
}

void tst_OrganizeFilesDialog::editsInRandomOrderEndOnTheNewestPlan()
{
    // Pattern edits, removals and resets arrive at random moments against the planner's thread;
    // whatever the interleaving, what is shown at the end is the plan of the last request.
    const quint32 seed = QRandomGenerator::global()->generate();
    // Printed so that a failing sequence of steps can be repeated by setting this seed by hand.
    // The timing of the planner's thread still differs from run to run.
    qInfo() << "seed" << seed;
    QRandomGenerator random(seed);
    QList<ComicEntry> comics;
    // For i = 41 this gives /in/f1/c41.cbz with series S7, number 1 and title T41. Even numbers
    // get no title, so optional parts drop out for half the comics. Comics 0 and 34 are both S0
    // without a title, so a pattern without a number gives them the same name and the plan has to
    // deal with duplicates.
    for (int i = 0; i < 300; ++i)
        comics.append(comic(quint64(i + 1), QString("/in/f%1/c%2.cbz").arg(i % 10).arg(i),
            { QString("S%1").arg(i % 17), QString::number(i % 40), i % 2 ? QString("T%1").arg(i) : QString() }));
    // A base folder other than the library root, so that the two base buttons stand for different
    // bases.
    auto dialog = open(OrganizeIntoFolders, comics, root() + "/in");
    auto *edit = child<QLineEdit>(dialog.get(), "patternEdit");
    auto *tree = child<QTreeWidget>(dialog.get(), "previewTree");
    auto *toRoot = child<QPushButton>(dialog.get(), "organizeBaseRight");
    auto *toFolder = child<QPushButton>(dialog.get(), "organizeBaseLeft");
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBuildPending(), 30000);
    // The last pattern is unusable on purpose. It puts the dialog into its error state with no
    // request under way, and later steps have to lead out of it.
    const QStringList patterns { "{series}/{number:000}", "{series}<-{title}>", "{publisher}/{series} {number:00}",
        "{series}/{series}< #{number:000}>< - {title}>", "{title}", "{Series" };
    for (int step = 0; step < 120; ++step) {
        // Values 3 to 5 fall to the default case, so about half the steps edit the pattern and the
        // rest is split between removing, switching the base and resetting.
        switch (random.bounded(6)) {
        case 0:
            // The guard is needed because a plan with everything removed leaves no rows to choose
            // from. The rows may belong to an older plan than the one being worked on, which is
            // part of what is tested.
            if (tree->topLevelItemCount() > 0) {
                tree->clearSelection();
                tree->topLevelItem(int(random.bounded(quint32(tree->topLevelItemCount()))))->setSelected(true);
                child<QPushButton>(dialog.get(), "removeSelected")->click();
            }
            break;
        case 1:
            (random.bounded(2) ? toRoot : toFolder)->click();
            break;
        case 2:
            child<QPushButton>(dialog.get(), "resetChanges")->click();
            break;
        default:
            edit->setText(patterns.at(int(random.bounded(quint32(patterns.size())))));
            break;
        }
        // Events are handled after about one step in three, so changes pile up in between and
        // answers arrive at varying points of the sequence.
        if (random.bounded(3) == 0)
            QCoreApplication::processEvents();
    }
    // Ends on a usable pattern whatever the last random step was; with an unusable one the dialog
    // would stay pending and the wait below would time out.
    edit->setText("{series}/{number:000}< {title}>");
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBuildPending(), 60000);
    // A second planner, called directly in this thread with the dialog's final pattern, base and
    // overrides, supplies the expected result. No signals or request numbers are involved, so a
    // difference points to an outdated plan being shown.
    Planner planner(comics, dialog->effectiveBase(), OrganizeIntoFolders);
    const QList<PlannedMove> expected = planner.plan(edit->text(), dialog->overrides());
    const QList<PlannedMove> shown = dialog->currentPlan();
    // Has to come before the loop, which uses the same index in both lists.
    QCOMPARE(shown.size(), expected.size());
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown.at(i).target, expected.at(i).target);
        QCOMPARE(shown.at(i).status, expected.at(i).status);
    }
}

void tst_OrganizeFilesDialog::folderRowEditRetargetsItsComics()
{
    QVERIFY(touch(root() + "/Batman/Batman #003.cbz"));
    // Comics 1 and 2 move into the Batman folder, 3 is already there, 4 will be removed from the
    // list, 5 has no file and 6 belongs to another folder. An edit of the folder row has to treat
    // these cases differently.
    auto dialog = open(OrganizeIntoFolders, {
                                                comic(1, "/a.cbz", { "Batman", "1" }),
                                                comic(2, "/b.cbz", { "Batman", "2" }),
                                                comic(3, "/Batman/Batman #003.cbz", { "Batman", "3" }),
                                                comic(4, "/c.cbz", { "Batman", "4" }),
                                                comic(5, "-/Batman/Batman #005.cbz", { "Batman", "5" }),
                                                comic(6, "/r.cbz", { "Robin", "1" }),
                                            });
    auto *edit = child<QLineEdit>(dialog.get(), "patternEdit");
    // Replaces the default pattern by one with a single folder level, so that the row "Batman"
    // stands for the first part of the targets.
    edit->setText("{series}/{series} #{number:000}");
    QTRY_VERIFY(!dialog->isBuildPending());
    auto *tree = child<QTreeWidget>(dialog.get(), "previewTree");
    // Take c out of the run first: its override is kept and re-targeted too.
    QTreeWidgetItem *c = findRow(tree, "Batman #004.cbz");
    QVERIFY(c);
    // The remove button acts on the selection, so anything selected earlier has to be cleared
    // first.
    tree->clearSelection();
    c->setSelected(true);
    child<QPushButton>(dialog.get(), "removeSelected")->click();
    QTRY_VERIFY(!dialog->isBuildPending());
    QVERIFY(!findRow(tree, "Batman #004.cbz"));

    // The match is exact, so this finds the folder and not its comics, whose rows read "Batman
    // #001.cbz" and so on.
    QTreeWidgetItem *folder = findRow(tree, "Batman");
    QVERIFY(folder);
    QVERIFY(folder->flags() & Qt::ItemIsEditable);
    tree->editItem(folder, 0);
    QLineEdit *editor = nullptr;
    // The delegate's editor is a child of the viewport and may not exist right after editItem(),
    // so the lookup, with its assignment, is repeated until it succeeds.
    QTRY_VERIFY((editor = tree->viewport()->findChild<QLineEdit *>()) != nullptr);
    QCOMPARE(editor->text(), QString("Batman")); // a folder is edited whole
    editor->setText("Bats: Year One");
    // Attached before the key press, so the signal cannot be missed.
    QSignalSpy closed(tree->itemDelegate(), &QAbstractItemDelegate::closeEditor);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(closed.size(), 1); // the delegate commits on its own queued call
    QTRY_VERIFY(!dialog->isBuildPending());

    const Overrides overrides = dialog->overrides();
    // Only the folder part of the target changes; the file name keeps "Batman" because it comes
    // from the metadata. The colon is replaced by "_", as it would be in a generated name.
    QCOMPARE(overrides.value(root() + "/a.cbz").target, QString("Bats_ Year One/Batman #001.cbz"));
    QCOMPARE(overrides.value(root() + "/b.cbz").target, QString("Bats_ Year One/Batman #002.cbz"));
    // This comic was already in the right place, but it has to follow the renamed folder like its
    // neighbours.
    QCOMPARE(overrides.value(root() + "/Batman/Batman #003.cbz").target, QString("Bats_ Year One/Batman #003.cbz"));
    QCOMPARE(overrides.value(root() + "/c.cbz").target, QString("Bats_ Year One/Batman #004.cbz"));
    // The new target has to be merged into the existing override. Replacing the override would
    // lose this mark and bring the comic back into the run.
    QVERIFY(overrides.value(root() + "/c.cbz").removed);
    // A comic without a file cannot be moved, so the folder edit makes no override for it even
    // though its row sits in that folder.
    QVERIFY(!overrides.contains(root() + "/Batman/Batman #005.cbz"));
    QVERIFY(!overrides.contains(root() + "/r.cbz"));
    QVERIFY(findRow(tree, "Bats_ Year One"));
    QCOMPARE(findRow(tree, "Batman #001.cbz")->parent()->text(0), QString("Bats_ Year One"));
    QCOMPARE(findRow(tree, "Batman #001.cbz")->text(2), QString("edited"));
    auto *overridesLabel = child<QLabel>(dialog.get(), "overridesLabel");
    // Comics 1 to 4. The last of them is both removed and given a new target but counts as one
    // change.
    QCOMPARE(overridesLabel->text(), QString("4 manual change(s) kept"));
    QVERIFY(overridesLabel->isVisible());

    // Drops edits and removals together, and the next plan comes from the pattern alone.
    child<QPushButton>(dialog.get(), "resetChanges")->click();
    QTRY_VERIFY(!dialog->isBuildPending());
    QVERIFY(dialog->overrides().isEmpty());
    QVERIFY(!findRow(tree, "Bats_ Year One"));
    QVERIFY(overridesLabel->isHidden());
}

void tst_OrganizeFilesDialog::segmentEditorKeepsTheExtension()
{
    auto dialog = open(OrganizeIntoFolders, { comic(1, "/a.cbz", { "Batman", "1" }) });
    auto *edit = child<QLineEdit>(dialog.get(), "patternEdit");
    edit->setText("{series}/{series} #{number:000}");
    QTRY_VERIFY(!dialog->isBuildPending());
    auto *tree = child<QTreeWidget>(dialog.get(), "previewTree");
    QTreeWidgetItem *row = findRow(tree, "Batman #001.cbz");
    QVERIFY(row);
    // The extension is kept in its own role, which lets the editor leave it out and the dialog add
    // it back afterwards.
    QCOMPARE(row->data(0, OrganizeFilesDialog::ExtensionRole).toString(), QString(".cbz"));
    QCOMPARE(row->data(0, OrganizeFilesDialog::SourcePathRole).toString(), root() + "/a.cbz");

    // Failing QTRY macros return without a value, so the lambda has to be void and hands the
    // editor's first text back through a pointer. Such a return leaves only the lambda, not the
    // test.
    auto commit = [&](QTreeWidgetItem *item, const QString &text, QString *shownFirst) {
        tree->editItem(item, 0);
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = tree->viewport()->findChild<QLineEdit *>()) != nullptr);
        *shownFirst = editor->text();
        editor->setText(text);
        QSignalSpy closed(tree->itemDelegate(), &QAbstractItemDelegate::closeEditor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(closed.size(), 1);
    };
    QString shown;
    // Typing only what sanitising removes leaves the row as it was, with no override.
    commit(row, " ... ", &shown);
    // The editor offers the name without ".cbz".
    QCOMPARE(shown, QString("Batman #001"));
    QCOMPARE(row->text(0), QString("Batman #001.cbz"));
    QVERIFY(dialog->overrides().isEmpty());

    // The typed ".cbr" is taken as part of the name and the real extension is added after it, so
    // an edit cannot change the file type: "New: Name.cbr" becomes "New_ Name.cbr.cbz". The new
    // plan rebuilds the rows, which is why `row` is looked up again before the next edit.
    commit(row, "New: Name.cbr", &shown);
    QTRY_VERIFY(!dialog->isBuildPending());
    QCOMPARE(dialog->overrides().value(root() + "/a.cbz").target, QString("Batman/New_ Name.cbr.cbz"));
    QVERIFY(findRow(tree, "New_ Name.cbr.cbz"));

    // Editing back to exactly the planned target adds nothing new.
    row = findRow(tree, "New_ Name.cbr.cbz");
    commit(row, "New_ Name.cbr", &shown);
    QCOMPARE(shown, QString("New_ Name.cbr"));
    // The one entry is the override from the previous edit.
    QCOMPARE(dialog->overrides().size(), 1);

    // Only the name column has an editor.
    SegmentEditDelegate delegate;
    QStyleOptionViewItem option;
    const QModelIndex column1 = tree->model()->index(0, 1);
    QVERIFY(!delegate.createEditor(tree->viewport(), option, column1));
}

void tst_OrganizeFilesDialog::renameEditKeepsTheFolderOnDisk()
{
    // Folders whose names the pattern language would clean: in rename mode they are the ones on
    // disk, and a renamed comic stays in them.
    auto dialog = open(RenameInPlace, { comic(1, "/Night Owl: Year One/..Old/a.cbz", { "Owl", "1" }) });
    QTRY_VERIFY(!dialog->isBuildPending());
    auto *tree = child<QTreeWidget>(dialog.get(), "previewTree");
    QTreeWidgetItem *row = findRow(tree, "Owl #001.cbz");
    QVERIFY(row);
    // The row shows the folder name as it is on disk, leading dots included.
    QCOMPARE(row->parent()->text(0), QString("..Old"));
    tree->editItem(row, 0);
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = tree->viewport()->findChild<QLineEdit *>()) != nullptr);
    // Only this new name is cleaned; the colon in the folder's name has to survive in the target
    // checked below.
    editor->setText("Owl: First");
    QSignalSpy closed(tree->itemDelegate(), &QAbstractItemDelegate::closeEditor);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(closed.size(), 1);
    QTRY_VERIFY(!dialog->isBuildPending());
    QCOMPARE(dialog->overrides().value(root() + "/Night Owl: Year One/..Old/a.cbz").target,
        QString("Night Owl: Year One/..Old/Owl_ First.cbz"));
    // Checks the absolute paths a run would work with. A cleaned folder name here would move the
    // comic into a different, new folder instead of renaming it where it is.
    const QList<FileMove> moves = fileMovesFor(dialog->currentPlan(), dialog->effectiveBase());
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves.first().to, root() + "/Night Owl: Year One/..Old/Owl_ First.cbz");
}

void tst_OrganizeFilesDialog::removedAndUnchangedRows()
{
    // With "{series}" the first comic keeps its name Batman.cbz and counts as unchanged, while
    // x.cbz becomes Robin.cbz.
    auto dialog = open(RenameInPlace, { comic(1, "/Batman.cbz", { "Batman", "" }), comic(2, "/x.cbz", { "Robin", "" }) });
    auto *edit = child<QLineEdit>(dialog.get(), "patternEdit");
    edit->setText("{series}");
    QTRY_VERIFY(!dialog->isBuildPending());
    auto *tree = child<QTreeWidget>(dialog.get(), "previewTree");
    // Unchanged comics are hidden until the checkbox is set.
    QVERIFY(!findRow(tree, "Batman.cbz"));
    auto *show = child<QCheckBox>(dialog.get(), "showUnchanged");
    QSignalSpy requests(dialog.get(), &OrganizeFilesDialog::buildRequested);
    show->setChecked(true);
    QCOMPARE(int(requests.size()), 0); // refiltered, not planned again
    QVERIFY(findRow(tree, "Batman.cbz"));
    QCOMPARE(findRow(tree, "Batman.cbz")->text(2), QString("= already here"));
    tree->clearSelection();
    findRow(tree, "Robin.cbz")->setSelected(true);
    // value(0) gives null when the tree has no actions, so the next line can fail cleanly instead
    // of reading past the end of the list.
    QAction *remove = tree->actions().value(0);
    QVERIFY(remove);
    QCOMPARE(remove->text(), QString("Remove from list"));
    QCOMPARE(remove->shortcut(), QKeySequence(QKeySequence::Delete));
    remove->trigger();
    QTRY_VERIFY(!dialog->isBuildPending());
    QCOMPARE(child<QLabel>(dialog.get(), "summaryLabel")->text(), QString("Nothing would be renamed with this format."));
    // A removed comic gets a count of its own and is not added to the unchanged ones. With nothing
    // left to rename the run button has to be off.
    QCOMPARE(child<QLabel>(dialog.get(), "countsLabel")->text(), QString("0 will be renamed \u00B7 1 unchanged \u00B7 1 removed"));
    QVERIFY(!child<QPushButton>(dialog.get(), "runButton")->isEnabled());
}

// Goes through a whole run with the real database update and undo: two comics move, one fails, the
// failure is copied, and the undo has to restore files and tables to where they began.
void tst_OrganizeFilesDialog::runResultsFailureCopyAndUndo()
{
    QVERIFY(makeLibrary(root(), { { "/in/a.cbz", { "Batman", "1", "", "DC" } }, { "/in/b.cbz", { "Batman", "2", "", "DC" } },
                                    { "/in/c.cbz", { "Robin", "1", "", "DC" } } }));
    // The ids and parent ids are part of the snapshot, so an undo that deletes and re-creates rows
    // with the right paths would still be noticed.
    const QString rowsBefore = sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id");
    const QString foldersBefore = sql(root(), "SELECT id, path, parentId FROM folder ORDER BY id");
    DialogContext context;
    context.mode = OrganizeIntoFolders;
    context.libraryPath = root();
    context.baseFolder = root() + "/in";
    context.comics = libraryEntries(root());
    QSettings settings(m_dir->path() + "/settings.ini", QSettings::IniFormat);
    // The group stays open while the dialog uses this object, so the keys it reads and writes land
    // in libraryConfig.
    settings.beginGroup("libraryConfig");
    // Makes the dialog start with the given folder as its base, not the library root.
    settings.setValue("ORGANIZE_FILES_RELATIVE_TO_ROOT", false);
    // Declared after the settings it points to, so it is destroyed before them.
    OrganizeFilesDialog dialog(context, &settings, nullptr);
    // A copy for the callbacks to hold, so that they do not reach into the test object from
    // whatever thread the dialog calls them on.
    const QString libraryRoot = root();
    dialog.databaseUpdater = [libraryRoot](const QList<FileMove> &done, const QList<QString> &removed, const QString &journal,
                                 QString *error) { return updateLibraryDatabase(done, removed, libraryRoot, journal, {}, {}, error); };
    dialog.undoRunner = [libraryRoot](const QString &journal, QList<FileFailure> *failures, QString *error,
                            const ProgressFunction &progress, const std::function<void()> &updating) {
        return undoLastRun(libraryRoot, journal, failures, error, progress, updating);
    };
    dialog.show();
    auto *run = child<QPushButton>(&dialog, "runButton");
    QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), 30000);
    QCOMPARE(dialog.effectiveBase(), root() + "/in");
    QVERIFY(child<QPushButton>(&dialog, "organizeBaseLeft")->isChecked());
    // One file goes away after the plan was made: its move fails.
    QVERIFY(QFile::remove(root() + "/in/c.cbz"));
    run->click();
    auto *pages = child<QStackedWidget>(&dialog, "organizePages");
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), int(OrganizeFilesDialog::ResultsPage), 60000);

    const QStringList lines = child<QLabel>(&dialog, "resultsLabel")->text().split('\n');
    QCOMPARE(lines, QStringList({ QString("2 file(s) moved into %1.").arg(QDir::toNativeSeparators(root() + "/in")),
                        "1 file(s) could not be moved." }));
    // Set although one comic failed: the two moves that worked have changed the library.
    QVERIFY(dialog.libraryChanged);
    auto *results = child<QTreeWidget>(&dialog, "resultsTree");
    QVERIFY(results->isVisible());
    QCOMPARE(results->headerItem()->text(0), QString("Final location"));
    // Moved comics come first and failures last, so the failed one has index 2.
    QCOMPARE(results->topLevelItemCount(), 3);
    // The paths are relative to the library root and not to the chosen base, hence the leading
    // "in".
    QCOMPARE(results->topLevelItem(0)->text(0), QDir::toNativeSeparators("in/DC/Batman/Batman #001.cbz"));
    QCOMPARE(results->topLevelItem(0)->text(1), QDir::toNativeSeparators("in/a.cbz"));
    QCOMPARE(results->topLevelItem(0)->text(2), QString("Moved"));
    QTreeWidgetItem *failed = results->topLevelItem(2);
    // For a failed comic the first column still names where it should have gone.
    QCOMPARE(failed->text(0), QDir::toNativeSeparators("in/DC/Robin/Robin #001.cbz"));
    QVERIFY2(failed->text(2).startsWith("Failed: "), qPrintable(failed->text(2)));
    // On a dark base the results tree uses a lighter red than the preview tree does; on a light
    // base they are the same.
    const QColor failureColour = results->palette().color(QPalette::Base).lightness() >= 128 ? QColor(192, 57, 43) : QColor(255, 123, 114);
    QCOMPARE(failed->foreground(0).color(), failureColour);
    auto *copy = child<QPushButton>(&dialog, "copyFailures");
    QVERIFY(copy->isVisible());
    // The results tree already carries the reasons, so the separate list stays hidden.
    QVERIFY(child<QListWidget>(&dialog, "failureList")->isHidden());
    copy->click();
    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(copied.startsWith(QDir::toNativeSeparators(root() + "/in/c.cbz") + " \u2014 "), qPrintable(copied));
    // Lines are separated, not ended, by a newline, so a single failure contains none.
    QCOMPARE(copied.count('\n'), 0);

    // What the window shows: the failed row in the failure colour, the moved rows in the normal one.
    screenshot(&dialog, "results-after-run");
    const QImage picture = results->viewport()->grab().toImage();
    const QRect failedRow = results->visualItemRect(failed);
    QVERIFY(hasColour(picture, failedRow, failureColour));
    QVERIFY(!hasColour(picture, results->visualItemRect(results->topLevelItem(0)), failureColour, 20));

    // Files and database agree for the moved comics.
    QCOMPARE(sql(root(), "SELECT path FROM comic ORDER BY path"),
        QString("/in/DC/Batman/Batman #001.cbz\n/in/DC/Batman/Batman #002.cbz\n/in/c.cbz"));

    auto *undo = child<QPushButton>(&dialog, "undoButton");
    QVERIFY(undo->isEnabled());
    undo->click();
    // The results page was already current before the click, so this can succeed before the undo
    // has got going. The wait for isBusy() below is the one that sees it end.
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), int(OrganizeFilesDialog::ResultsPage), 60000);
    QTRY_VERIFY(!dialog.isBusy());
    QCOMPARE(child<QLabel>(&dialog, "resultsLabel")->text(), QString("Everything was moved back."));
    QCOMPARE(results->headerItem()->text(0), QString("Restored location"));
    // Only the two comics that had moved are listed, as the failed one has nothing to go back
    // from.
    QCOMPARE(results->topLevelItemCount(), 2);
    QCOMPARE(results->topLevelItem(0)->text(0), QDir::toNativeSeparators("in/a.cbz"));
    QCOMPARE(results->topLevelItem(0)->text(2), QString("Restored"));
    QVERIFY(copy->isHidden());
    QVERIFY(!undo->isEnabled());
    QCOMPARE(sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
    QCOMPARE(sql(root(), "SELECT id, path, parentId FROM folder ORDER BY id"), foldersBefore);
    QVERIFY(QFile::exists(root() + "/in/a.cbz"));
    // The undo also has to remove the folders the run had created.
    QVERIFY(!QFileInfo::exists(root() + "/in/DC"));
    screenshot(&dialog, "results-after-undo");

    child<QPushButton>(&dialog, "finishButton")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(settings.value("ORGANIZE_FILES_RELATIVE_TO_ROOT").toBool(), false);
}

void tst_OrganizeFilesDialog::runOutcomes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("undoOffered");
    QTest::addColumn<bool>("changed");
    // The files have been renamed but the database has not followed. The undo therefore has to
    // stay available, and the library does not count as changed.
    QTest::addRow("database update fails") << "database"
                                           << QStringList { "2 file(s) renamed.", "The library database could not be updated: disk on fire",
                                                  "Use Undo to move the files back, or update the library to make it match the files." }
                                           << true << false;
    // The record for the undo is written before the first move, so a failure there stops the run
    // with no file touched. The test fills in %1, as it contains the temporary path.
    QTest::addRow("journal cannot be opened") << "journal"
                                              << QStringList { "Nothing was moved.", "The record this run could be undone from could not be written, so the run did not start: %1" }
                                              << false << false;
    // The run succeeds, but without a callback there is nothing the undo button could call.
    QTest::addRow("no undo callback") << "no undo" << QStringList { "2 file(s) renamed." } << false << true;
}

void tst_OrganizeFilesDialog::runOutcomes()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, lines);
    QFETCH(bool, undoOffered);
    QFETCH(bool, changed);
    auto dialog = open(RenameInPlace, { comic(1, "/a.cbz", { "Batman", "1" }), comic(2, "/b.cbz", { "Batman", "2" }) });
    // Stands in for the database update and reports failure, with a text, only in the "database"
    // row.
    dialog->databaseUpdater = [fault](const QList<FileMove> &, const QList<QString> &, const QString &, QString *error) {
        if (fault == "database")
            *error = "disk on fire";
        return fault != "database";
    };
    // Never called in this test; its mere presence is what lets the dialog offer an undo.
    if (fault != "no undo")
        dialog->undoRunner = [](const QString &, QList<FileFailure> *, QString *, const ProgressFunction &,
                                 const std::function<void()> &) { return true; };
    if (fault == "journal") {
        // An ordinary file sits where the journal folder belongs, so the folder cannot be created.
        QVERIFY(touch(journalFolderPath(root()), "in the way"));
        lines.last() = lines.last().arg(QString("%1 could not be created").arg(QDir::toNativeSeparators(journalFolderPath(root()))));
    }
    auto *run = child<QPushButton>(dialog.get(), "runButton");
    QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), 30000);
    run->click();
    auto *pages = child<QStackedWidget>(dialog.get(), "organizePages");
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), int(OrganizeFilesDialog::ResultsPage), 30000);
    QCOMPARE(child<QLabel>(dialog.get(), "resultsLabel")->text().split('\n'), lines);
    QCOMPARE(child<QPushButton>(dialog.get(), "undoButton")->isEnabled(), undoOffered);
    QCOMPARE(dialog->libraryChanged, changed);
    // With nothing moved there are no rows to show, so the tree is hidden, though its header is
    // set all the same.
    QCOMPARE(child<QTreeWidget>(dialog.get(), "resultsTree")->isVisible(), fault != "journal");
    QCOMPARE(child<QTreeWidget>(dialog.get(), "resultsTree")->headerItem()->text(0), QString("Final name"));
    // After the run the dialog never offers a second one.
    QVERIFY(!run->isEnabled());
}

// An undo that gets stuck halfway has to keep its journal and stay available, and a second attempt
// has to finish the job.
void tst_OrganizeFilesDialog::failedUndoCanBeTriedAgain()
{
    QVERIFY(makeLibrary(root(), { { "/a.cbz", { "Batman", "1" } }, { "/b.cbz", { "Robin", "1" } } }));
    auto dialog = open(RenameInPlace, libraryEntries(root()));
    const QString libraryRoot = root();
    dialog->databaseUpdater = [libraryRoot](const QList<FileMove> &done, const QList<QString> &removed, const QString &journal,
                                  QString *error) { return updateLibraryDatabase(done, removed, libraryRoot, journal, {}, {}, error); };
    dialog->undoRunner = [libraryRoot](const QString &journal, QList<FileFailure> *failures, QString *error,
                             const ProgressFunction &progress, const std::function<void()> &updating) {
        return undoLastRun(libraryRoot, journal, failures, error, progress, updating);
    };
    auto *run = child<QPushButton>(dialog.get(), "runButton");
    QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), 30000);
    run->click();
    auto *pages = child<QStackedWidget>(dialog.get(), "organizePages");
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), int(OrganizeFilesDialog::ResultsPage), 30000);
    // Someone puts a file where a comic has to go back: that one cannot move back.
    QVERIFY(touch(root() + "/a.cbz", "someone else's"));
    auto *undo = child<QPushButton>(dialog.get(), "undoButton");
    undo->click();
    // isBusy() has to be true by the time click() returns, or this wait would end before the undo
    // has begun.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 30000);
    QCOMPARE(pages->currentIndex(), int(OrganizeFilesDialog::ResultsPage));
    QCOMPARE(child<QLabel>(dialog.get(), "resultsLabel")->text(), QString("The undo did not finish: 1 file(s) could not be moved back"));
    auto *results = child<QTreeWidget>(dialog.get(), "resultsTree");
    QCOMPARE(results->topLevelItemCount(), 2);
    // Restored comics are listed before failed ones, so b.cbz comes first although a.cbz precedes
    // it by name.
    QCOMPARE(results->topLevelItem(0)->text(0), QString("b.cbz"));
    QCOMPARE(results->topLevelItem(0)->text(2), QString("Restored"));
    QCOMPARE(results->topLevelItem(1)->text(0), QString("a.cbz"));
    // For a comic that could not go back, the second column shows the name it still has.
    QCOMPARE(results->topLevelItem(1)->text(1), QString("Batman #001.cbz"));
    QVERIFY(results->topLevelItem(1)->text(2).startsWith("Undo failed: "));
    QVERIFY(child<QPushButton>(dialog.get(), "copyFailures")->isVisible());
    QVERIFY(undo->isEnabled());
    QVERIFY(dialog->libraryChanged);

    // Once the way is clear the same journal undoes the rest.
    QVERIFY(QFile::remove(root() + "/a.cbz"));
    // The second attempt goes through the same journal although b.cbz is already back, so a move
    // undone earlier must not count as a failure.
    undo->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 30000);
    QCOMPARE(child<QLabel>(dialog.get(), "resultsLabel")->text(), QString("Everything was moved back."));
    // The full list is compared, so a leftover under either new name would be noticed.
    QCOMPARE(filesOnDisk(root()), QStringList({ "/a.cbz", "/b.cbz" }));
    QVERIFY(!undo->isEnabled());
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
}

void tst_OrganizeFilesDialog::escapeRefusedDuringARun()
{
    auto dialog = open(RenameInPlace, { comic(1, "/a.cbz", { "Batman", "1" }) });
    // Stops the run inside the database step, a known point at which the dialog is busy, for as
    // long as the test needs.
    QSemaphore gate;
    dialog->databaseUpdater = [&gate](const QList<FileMove> &, const QList<QString> &, const QString &, QString *) {
        // Blocks its thread while the test keeps handling events, so the dialog has to call the
        // updater outside the GUI thread.
        gate.acquire();
        return true;
    };
    auto *run = child<QPushButton>(dialog.get(), "runButton");
    QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), 30000);
    run->click();
    auto *label = child<QLabel>(dialog.get(), "progressLabel");
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString("Updating the library..."), 30000);
    // A progress bar whose minimum and maximum are both 0 shows a busy indicator, as this step has
    // no countable progress.
    QCOMPARE(child<QProgressBar>(dialog.get(), "progressBar")->maximum(), 0);
    // The key, reject() and close() are three separate ways out of a dialog, and a run in progress
    // has to refuse them all.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    dialog->reject();
    dialog->close();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isBusy());
    gate.release();
    auto *pages = child<QStackedWidget>(dialog.get(), "organizePages");
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), int(OrganizeFilesDialog::ResultsPage), 30000);
    QVERIFY(QFile::exists(root() + "/Batman #001.cbz"));
    // Once the run is over the same key has to work again.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
}

void tst_OrganizeFilesDialog::presetsAreSavedAndReplaced()
{
    QSettings settings(m_dir->path() + "/settings.ini", QSettings::IniFormat);
    settings.beginGroup("libraryConfig");
    // Stores a preset with a blank name, which the dialog has to leave out of its menu.
    settings.beginWriteArray("ORGANIZE_FILES_PATH_PRESETS");
    settings.setArrayIndex(0);
    settings.setValue("name", "");
    settings.setValue("pattern", "{series}");
    settings.endArray();
    auto dialog = open(OrganizeIntoFolders, { comic(1, "/a.cbz", { "Batman", "1" }) }, {}, &settings);
    QString answer;
    // Takes the place of the name prompt. It reads `answer` by reference, so the text set just
    // before an action is triggered is what the dialog gets.
    dialog->presetNameAsker = [&answer](QWidget *) { return std::optional<QString>(answer); };
    auto *edit = child<QLineEdit>(dialog.get(), "patternEdit");
    QCOMPARE(edit->text(), QString("{publisher}/{series}/{series}< #{number:000}>< - {title}>"));
    QMenu *menu = child<QPushButton>(dialog.get(), "presetsButton")->menu();
    QVERIFY(menu);
    QVERIFY(!menuAction(menu, "Remove preset")); // the nameless entry is skipped
    auto save = [&](const QString &name, const QString &pattern) {
        edit->setText(pattern);
        answer = name;
        menuAction(menu, "Save current format as preset...")->trigger();
    };
    save("Mine", "{series}");
    save("Other", "{series}/{number}");
    // Surrounding spaces are trimmed, so this replaces the first "Mine". The new entry goes to the
    // end, which leaves "Other" first and the size at 2.
    save("  Mine  ", "{series}/{title}");
    settings.sync();
    QSettings file(m_dir->path() + "/settings.ini", QSettings::IniFormat);
    QCOMPARE(file.value("libraryConfig/ORGANIZE_FILES_PATH_PRESETS/size").toInt(), 2);
    // QSettings numbers array elements from 1 in its keys, so index 0 is stored as ".../1/name".
    // The second object has no group open and needs the full key.
    QCOMPARE(file.value("libraryConfig/ORGANIZE_FILES_PATH_PRESETS/1/name").toString(), QString("Other"));
    QCOMPARE(file.value("libraryConfig/ORGANIZE_FILES_PATH_PRESETS/2/name").toString(), QString("Mine"));
    QCOMPARE(file.value("libraryConfig/ORGANIZE_FILES_PATH_PRESETS/2/pattern").toString(), QString("{series}/{title}"));
    // The menu: user presets, their removal, the built-in ones, then the two commands.
    QStringList texts;
    // Separators are written as "-" so that the comparison also fixes where the groups begin and
    // end.
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? "-" : action->text());
    QCOMPARE(texts, QStringList({ "Other", "Mine", "Remove preset", "-", "Publisher / Series / Series #Number - Title",
                        "Publisher / Imprint / Series / Series #Number - Title", "Series / Series #Number",
                        "Publisher / Series / Series #Number (Year)", "Series / original file name", "-",
                        "Save current format as preset...", "Reset to default format" }));
    menuAction(menu, "Other")->trigger();
    QCOMPARE(edit->text(), QString("{series}/{number}"));
    menuAction(menu, "Reset to default format")->trigger();
    QCOMPARE(edit->text(), QString("{publisher}/{series}/{series}< #{number:000}>< - {title}>"));
    answer = "   ";
    menuAction(menu, "Save current format as preset...")->trigger(); // an empty name stores nothing
    // The submenu lists the user's presets in menu order, so its first entry removes "Other".
    menuAction(menu, "Remove preset")->menu()->actions().first()->trigger();
    // Waits because the menu may be rebuilt only after trigger() has returned.
    QTRY_VERIFY(!menuAction(menu, "Other"));
    settings.sync();
    // One entry left shows both that "Other" is gone from the file and that the blank name added
    // nothing.
    QCOMPARE(QSettings(m_dir->path() + "/settings.ini", QSettings::IniFormat).value("libraryConfig/ORGANIZE_FILES_PATH_PRESETS/size").toInt(), 1);

    // Closing saves the pattern while it is usable.
    edit->setText("{series}");
    dialog->reject();
    QCOMPARE(settings.value("ORGANIZE_FILES_PATH_PATTERN").toString(), QString("{series}"));
    QCOMPARE(settings.value("ORGANIZE_FILES_SHOW_UNCHANGED").toBool(), false);
}

void tst_OrganizeFilesDialog::optionalGroupAndInsertMenu()
{
    auto dialog = open(OrganizeIntoFolders, { comic(1, "/a.cbz", { "Batman", "1" }) });
    auto *edit = child<QLineEdit>(dialog.get(), "patternEdit");
    QMenu *insert = child<QPushButton>(dialog.get(), "insertButton")->menu();
    QCOMPARE(insert->actions().first()->text(), QString("{publisher}"));
    // Index 12 fixes the place of this field in the list, so adding or moving a field before it
    // means adjusting the number.
    QCOMPARE(insert->actions().at(12)->text(), QString("{filename}"));
    QAction *optional = menuAction(insert, "Optional part < >");
    QCOMPARE(optional->toolTip(), QString("Disappears completely when the fields inside it are empty."));

    edit->setText("{series}");
    // "{series}" has 8 characters, so this is the end of the text. The inserted "<>" takes
    // positions 8 and 9, and cursor position 9 lies between the brackets, ready for a field.
    edit->setCursorPosition(8);
    optional->trigger();
    QCOMPARE(edit->text(), QString("{series}<>"));
    QCOMPARE(edit->cursorPosition(), 9);
    menuAction(insert, "{title}")->trigger();
    QCOMPARE(edit->text(), QString("{series}<{title}>"));

    edit->setText("{series} {title}");
    // Skips "{series} " with its 9 characters and selects the 7 of "{title}". A selection is
    // wrapped rather than replaced, and the cursor ends behind the closing bracket: 9 + 1 + 7 + 1
    // = 18.
    edit->setSelection(9, 7);
    optional->trigger();
    QCOMPARE(edit->text(), QString("{series} <{title}>"));
    QCOMPARE(edit->cursorPosition(), 18);
    // A field, unlike the optional part, replaces the selection, here the 8 characters of
    // "{series}".
    edit->setSelection(0, 8);
    menuAction(insert, "Padded number {number:000}")->trigger();
    QCOMPARE(edit->text(), QString("{number:000} <{title}>"));
}

void tst_OrganizeFilesDialog::formatHelpFollowsTheMode()
{
    for (const Mode mode : { OrganizeIntoFolders, RenameInPlace }) {
        auto dialog = open(mode, { comic(1, "/a.cbz", { "Batman", "1" }) });
        // trigger() has to return with the help still open, so the dialog must show it without
        // running a nested event loop.
        menuAction(child<QPushButton>(dialog.get(), "insertButton")->menu(), "Format help...")->trigger();
        // A QPointer turns null when its object is deleted, which the end of the loop uses to see
        // that closing the help also frees it.
        QPointer<QDialog> help = child<QDialog>(dialog.get(), "formatHelp");
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible());
        QCOMPARE(help->windowModality(), Qt::WindowModal);
        QVERIFY(help->width() >= 540); // the examples' fixed-width lines may ask for more
        QStringList titles;
        // findChildren() returns siblings in the order they were added to their parent, so this
        // also fixes the order of the sections.
        for (QGroupBox *box : help->findChildren<QGroupBox *>())
            titles << box->title();
        QCOMPARE(titles, QStringList({ "Fields", "Optional parts", "Numbers", "Folders" }));
        const QList<QLabel *> labels = help->findChildren<QGroupBox *>().last()->findChildren<QLabel *>();
        // The last label of the last section is an example pattern. In rename mode it must not
        // contain a slash, since such a pattern would be refused.
        QCOMPARE(labels.last()->text(), QString(mode == OrganizeIntoFolders ? "{publisher}/{series}/{number:000}" : "{series} #{number:000}"));
        QVERIFY(help->findChildren<QGroupBox *>().first()->findChildren<QLabel *>().last()->text().endsWith(
            "{series} gives \"The Amazing Spider-Man\""));
        if (mode == OrganizeIntoFolders)
            screenshot(help, "format-help");
        help->close();
        QTRY_VERIFY(help.isNull());
    }
}

// Supplies the program's entry point for the test class. The .moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its meta-object code compiled in the same
// unit, after the class definition.
ZIMBREL_LIBRARY_WIDGET_TEST_MAIN(tst_OrganizeFilesDialog)

#include "tst_organizefilesdialog.moc"
