/*
 * Previews a rename or a move of comics, runs it and offers to undo it, in one modal dialog with
 * four stacked pages. Changes to the pattern, the base folder or a preview row lead to
 * startBuild(), which asks a PlanWorker on its own thread for a plan; planBuilt() drops outdated
 * answers by generation number and redraws the preview. startMove() hands the plan's file moves to
 * a MoveWorker on a second thread, and moveFinished() shows the outcome and keeps the journal path
 * that undo() needs. The results of a move or undo worker are read after its thread has stopped.
 */
#include "organizefilesdialog.h"

#include "moveworker.h"
#include "planworker.h"
#include "segmenteditdelegate.h"
#include "zimbrelbusywidget.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace OrganizeFiles;

namespace {

// Keys in the user's settings. Changing one of these strings loses whatever users have stored
// under it. The pattern and the presets have one key per mode, chosen by patternKey() and
// presetsKey().
const char kFilenamePattern[] = "ORGANIZE_FILES_FILENAME_PATTERN";
const char kPathPattern[] = "ORGANIZE_FILES_PATH_PATTERN";
const char kShowUnchanged[] = "ORGANIZE_FILES_SHOW_UNCHANGED";
const char kRelativeToRoot[] = "ORGANIZE_FILES_RELATIVE_TO_ROOT";
const char kFilenamePresets[] = "ORGANIZE_FILES_FILENAME_PRESETS";
const char kPathPresets[] = "ORGANIZE_FILES_PATH_PRESETS";

const QString kMiddleDot = QStringLiteral(" \u00B7 ");

// Splits light themes from dark ones at the middle of the 0 to 255 lightness range, so that
// warnings and errors get a tone that stays readable on the tree's background.
bool isLight(const QPalette &palette)
{
    return palette.color(QPalette::Base).lightness() >= 128;
}

// Fills column 2 of a row. An invalid colour leaves the default foreground, and an empty tip
// leaves a tooltip set earlier in place, which populatePreview() relies on for rows that carry a
// plan message.
void setStatusCell(QTreeWidgetItem *item, const QString &text, const QColor &colour, const QFont &font, const QString &tip)
{
    item->setText(2, text);
    item->setFont(2, font);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    if (colour.isValid())
        item->setForeground(2, colour);
    if (!tip.isEmpty())
        item->setToolTip(2, tip);
}

} // namespace

// Builds the pages first, then the plan thread, then the timer, and ends by asking for the first
// plan. effectiveBase() reads a button of the format page, so the pages must exist before the
// PlanWorker is created.
OrganizeFilesDialog::OrganizeFilesDialog(const DialogContext &context, QSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_settings(settings)
{
    // Queued signals between threads store copies of their arguments, which Qt can do only for
    // types it knows by name. These two travel to and from the plan worker.
    qRegisterMetaType<QList<OrganizeFiles::PlannedMove>>();
    qRegisterMetaType<OrganizeFiles::Overrides>();

    auto *layout = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("organizePages"));
    layout->addWidget(m_stack);
    // The pages are switched by index (PreparingPage, FormatPage, ProgressPage, ResultsPage), so
    // the order of these calls has to match those values.
    m_stack->addWidget(buildPreparingPage());
    m_stack->addWidget(buildFormatPage());
    m_stack->addWidget(buildProgressPage());
    m_stack->addWidget(buildResultsPage());

    m_planThread = new QThread(this);
    // Created without a parent, because moveToThread() refuses an object that has one. The
    // destructor therefore has to delete it.
    m_planWorker = new PlanWorker(m_context.comics, effectiveBase(), m_context.mode);
    m_planWorker->moveToThread(m_planThread);
    // The queued connection makes build() run on the plan thread. Requests wait in that thread's
    // event queue, so a slow build delays later ones but does not block the window.
    connect(this, &OrganizeFilesDialog::buildRequested, m_planWorker, &PlanWorker::build, Qt::QueuedConnection);
    connect(m_planWorker, &PlanWorker::built, this, &OrganizeFilesDialog::planBuilt, Qt::QueuedConnection);
    m_planThread->start(QThread::InheritPriority);

    m_buildTimer = new QTimer(this);
    // Single shot, and restarted by each further change, so a burst of typing ends in one build.
    m_buildTimer->setSingleShot(true);
    connect(m_buildTimer, &QTimer::timeout, this, &OrganizeFilesDialog::startBuild);

    setModal(true);
    setWindowTitle(organizeMode() ? tr("Organize files") : tr("Rename files"));
    resize(760, 560);
    m_stack->setCurrentIndex(PreparingPage);
    updateBaseLabel();
    // The first build starts without the typing delay. The preparing page stays up until
    // planBuilt() receives its answer.
    startBuild();
}

// Stops the three threads before the dialog's members go away. A worker still in a job is waited
// for, not interrupted, so destruction can block until it has finished.
OrganizeFilesDialog::~OrganizeFilesDialog()
{
    auto stop = [](QThread *thread, QObject *worker) {
        if (thread) {
            thread->quit();
            thread->wait();
        }
        // Deleting a worker from this thread is allowed only because its own thread has ended by
        // now. The thread objects are children of the dialog and go with it.
        delete worker;
    };
    stop(m_planThread, m_planWorker);
    stop(m_moveThread, m_moveWorker);
    stop(m_undoThread, m_undoWorker);
}

// The first page shown. planBuilt() leaves it when the first plan arrives, and nothing leads back
// to it.
QWidget *OrganizeFilesDialog::buildPreparingPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(new ZimbrelBusyWidget, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(tr("Preparing the preview...")), 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// Builds the main page: pattern row, error line, base choice, edit row, preview tree and summary.
// Stored values are set before the matching change signals are connected, since the handlers use
// widgets and a timer that do not exist yet at that point.
QWidget *OrganizeFilesDialog::buildFormatPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *patternRow = new QHBoxLayout;
    auto *patternLabel = new QLabel(organizeMode() ? tr("&Path format:") : tr("&Filename format:"));
    m_patternEdit = new QLineEdit;
    m_patternEdit->setObjectName(QStringLiteral("patternEdit"));
    m_patternEdit->setAccessibleName(organizeMode() ? tr("Path format") : tr("Filename format"));
    patternLabel->setBuddy(m_patternEdit);
    QString pattern = defaultPattern();
    // Without a settings object the dialog still works: the built-in defaults apply here and
    // below, and nothing is stored.
    if (m_settings)
        pattern = m_settings->value(patternKey(), pattern).toString();
    m_patternEdit->setText(pattern);
    connect(m_patternEdit, &QLineEdit::textChanged, this, &OrganizeFilesDialog::patternEdited);
    auto *insertButton = new QPushButton(tr("Insert"));
    insertButton->setObjectName(QStringLiteral("insertButton"));
    // Push buttons in a dialog are auto-default, so Return could press this one when it has the
    // focus. Switching that off leaves Return to the run button.
    insertButton->setAutoDefault(false);
    insertButton->setMenu(buildInsertMenu());
    auto *presetsButton = new QPushButton(tr("Presets"));
    presetsButton->setObjectName(QStringLiteral("presetsButton"));
    presetsButton->setAutoDefault(false);
    m_presetsMenu = new QMenu(presetsButton);
    presetsButton->setMenu(m_presetsMenu);
    rebuildPresetsMenu();
    patternRow->addWidget(patternLabel);
    patternRow->addWidget(m_patternEdit, 1);
    patternRow->addWidget(insertButton);
    patternRow->addWidget(presetsButton);
    layout->addLayout(patternRow);

    m_patternError = new QLabel;
    m_patternError->setObjectName(QStringLiteral("patternError"));
    m_patternError->setWordWrap(true);
    m_patternError->hide();
    layout->addWidget(m_patternError);

    // The base toggle exists in both modes; only organize mode shows its row.
    m_baseToggle = new QWidget;
    auto *toggleLayout = new QHBoxLayout(m_baseToggle);
    toggleLayout->setSpacing(0);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    m_selectedFolderButton = new QPushButton(tr("selected folder"));
    m_selectedFolderButton->setObjectName(QStringLiteral("organizeBaseLeft"));
    m_selectedFolderButton->setToolTip(QDir::toNativeSeparators(m_context.baseFolder));
    m_libraryRootButton = new QPushButton(tr("library root"));
    m_libraryRootButton->setObjectName(QStringLiteral("organizeBaseRight"));
    m_libraryRootButton->setToolTip(QDir::toNativeSeparators(m_context.libraryPath));
    m_baseGroup = new QButtonGroup(m_baseToggle);
    // Exclusive means that checking one button unchecks the other, so the state of
    // m_libraryRootButton alone tells which base is chosen.
    m_baseGroup->setExclusive(true);
    for (QPushButton *button : { m_selectedFolderButton, m_libraryRootButton }) {
        button->setCheckable(true);
        button->setAutoDefault(false);
        m_baseGroup->addButton(button);
        toggleLayout->addWidget(button);
    }
    m_baseToggle->setStyleSheet(QStringLiteral(
        "QPushButton {  border: 1px solid palette(mid);  padding: 4px 14px;  background-color: palette(button);  "
        "color: palette(button-text);}QPushButton:hover { background-color: palette(midlight); }QPushButton:checked {  "
        "background-color: palette(highlight);  color: palette(highlighted-text);  border-color: palette(highlight);}"
        "QPushButton#organizeBaseLeft {  border-top-left-radius: 4px;  border-bottom-left-radius: 4px;  border-right: none;}"
        "QPushButton#organizeBaseRight {  border-top-right-radius: 4px;  border-bottom-right-radius: 4px;}"));
    // The choice exists only when the dialog was opened with a base folder. Otherwise the library
    // root is checked for good and the toggle is hidden.
    if (!m_context.baseFolder.isEmpty()) {
        const bool root = m_settings ? m_settings->value(kRelativeToRoot, true).toBool() : true;
        m_libraryRootButton->setChecked(root);
        m_selectedFolderButton->setChecked(!root);
        // One connection covers both buttons: a click on either changes the checked state of this
        // one. The new base alters where files go, so the plan is rebuilt as well as the label.
        connect(m_libraryRootButton, &QPushButton::toggled, this, [this] {
            updateBaseLabel();
            immediateBuild();
        });
    } else {
        m_baseToggle->hide();
        m_libraryRootButton->setChecked(true);
    }
    m_baseLabel = new QLabel;
    m_baseLabel->setObjectName(QStringLiteral("baseLabel"));
    // An ignored width keeps a long path from widening the dialog. The label takes the room the
    // row leaves, and updateBaseLabel() shortens the text to fit it.
    m_baseLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_baseLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (organizeMode()) {
        auto *baseRow = new QHBoxLayout;
        baseRow->addWidget(new QLabel(tr("Move into")));
        baseRow->addSpacing(8);
        baseRow->addWidget(m_baseToggle);
        baseRow->addSpacing(12);
        baseRow->addWidget(m_baseLabel, 1);
        layout->addLayout(baseRow);
    } else {
        // No layout adopts the toggle and the label in rename mode, so they get the page as
        // parent. It deletes them with itself, and other methods can go on using the pointers.
        m_baseToggle->setParent(page);
        m_baseToggle->hide();
        m_baseLabel->setParent(page);
        m_baseLabel->hide();
    }

    auto *editRow = new QHBoxLayout;
    m_removeSelected = new QPushButton(tr("Remove selected"));
    m_removeSelected->setObjectName(QStringLiteral("removeSelected"));
    m_removeSelected->setEnabled(false);
    connect(m_removeSelected, &QPushButton::clicked, this, &OrganizeFilesDialog::removeSelectedItems);
    m_showUnchanged = new QCheckBox(tr("Show unchanged"));
    m_showUnchanged->setObjectName(QStringLiteral("showUnchanged"));
    m_showUnchanged->setChecked(m_settings ? m_settings->value(kShowUnchanged, false).toBool() : false);
    // A change of what is shown needs no new plan; the tree is refilled from m_plan. The summary
    // follows because populatePreview() recounts the new folders.
    connect(m_showUnchanged, &QCheckBox::toggled, this, [this] {
        populatePreview();
        updateSummary();
    });
    m_overridesLabel = new QLabel;
    m_overridesLabel->setObjectName(QStringLiteral("overridesLabel"));
    m_overridesLabel->hide();
    m_resetChanges = new QPushButton(tr("Reset changes"));
    m_resetChanges->setObjectName(QStringLiteral("resetChanges"));
    m_resetChanges->hide();
    connect(m_resetChanges, &QPushButton::clicked, this, &OrganizeFilesDialog::resetOverrides);
    editRow->addWidget(m_removeSelected);
    editRow->addWidget(m_showUnchanged);
    editRow->addStretch();
    editRow->addWidget(m_overridesLabel);
    editRow->addWidget(m_resetChanges);
    layout->addLayout(editRow);

    m_preview = new QTreeWidget;
    m_preview->setObjectName(QStringLiteral("previewTree"));
    m_preview->setColumnCount(3);
    m_preview->setHeaderLabels(organizeMode() ? QStringList { tr("New location"), tr("Moved from"), QString() }
                                              : QStringList { tr("New name"), tr("Renamed from"), QString() });
    m_preview->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                               | QAbstractItemView::EditKeyPressed);
    m_preview->setItemDelegate(new SegmentEditDelegate(m_preview));
    m_preview->setUniformRowHeights(true);
    m_preview->setAlternatingRowColors(true);
    m_preview->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Column 1 takes the spare width and column 2 fits its text, so the last section must not
    // stretch as well. Column 0 gets its width in populatePreview().
    m_preview->header()->setStretchLastSection(false);
    m_preview->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_preview->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    connect(m_preview, &QTreeWidget::itemChanged, this, &OrganizeFilesDialog::itemChanged);
    connect(m_preview, &QTreeWidget::itemSelectionChanged, this, &OrganizeFilesDialog::updateSelectionState);
    auto *removeAction = new QAction(tr("Remove from list"), m_preview);
    removeAction->setShortcut(QKeySequence::Delete);
    // Limits the Delete key to moments when the tree itself has the focus. In the pattern field,
    // or in an open cell editor, Delete goes on removing characters.
    removeAction->setShortcutContext(Qt::WidgetShortcut);
    connect(removeAction, &QAction::triggered, this, &OrganizeFilesDialog::removeSelectedItems);
    m_preview->addAction(removeAction);
    // Shows the tree's own actions as its context menu, so the removal action added above serves
    // both the key and the right click.
    m_preview->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(m_preview, 1);

    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("summaryLabel"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    auto *bottomRow = new QHBoxLayout;
    m_counts = new QLabel;
    m_counts->setObjectName(QStringLiteral("countsLabel"));
    m_runButton = new QPushButton(organizeMode() ? tr("Move files") : tr("Rename files"));
    m_runButton->setObjectName(QStringLiteral("runButton"));
    m_runButton->setDefault(true);
    // Stays off until updateSummary() has seen a finished plan with something to move.
    m_runButton->setEnabled(false);
    connect(m_runButton, &QPushButton::clicked, this, &OrganizeFilesDialog::startMove);
    auto *cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &OrganizeFilesDialog::reject);
    bottomRow->addWidget(m_counts);
    bottomRow->addStretch();
    bottomRow->addWidget(m_runButton);
    bottomRow->addWidget(cancel);
    layout->addLayout(bottomRow);
    return page;
}

// Serves the run and the undo alike. The bar shows a count while files move and turns into a busy
// indicator while the library is updated.
QWidget *OrganizeFilesDialog::buildProgressPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressLabel = new QLabel;
    m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
    m_progressLabel->setWordWrap(true);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_progressLabel, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// Filled by moveFinished() after a run and again by undoFinished() after an undo, so its widgets
// must allow being refilled.
QWidget *OrganizeFilesDialog::buildResultsPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_resultsLabel = new QLabel;
    m_resultsLabel->setObjectName(QStringLiteral("resultsLabel"));
    m_resultsLabel->setWordWrap(true);
    m_resultsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_resultsLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(m_resultsLabel);

    m_resultsTree = new QTreeWidget;
    m_resultsTree->setObjectName(QStringLiteral("resultsTree"));
    m_resultsTree->setColumnCount(3);
    m_resultsTree->setRootIsDecorated(false);
    m_resultsTree->setUniformRowHeights(true);
    m_resultsTree->setAlternatingRowColors(true);
    m_resultsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_resultsTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_resultsTree->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_resultsTree->header()->setStretchLastSection(true);
    m_resultsTree->hide();
    layout->addWidget(m_resultsTree, 1);

    m_failureList = new QListWidget;
    m_failureList->setObjectName(QStringLiteral("failureList"));
    // Kept hidden: showFailures() fills this list, and copyFailures() reads the text back from it.
    // What the user sees of a failure is its row in the results tree.
    m_failureList->hide();
    layout->addWidget(m_failureList, 1);

    auto *row = new QHBoxLayout;
    m_copyFailures = new QPushButton(tr("Copy failure details"));
    m_copyFailures->setObjectName(QStringLiteral("copyFailures"));
    m_copyFailures->hide();
    connect(m_copyFailures, &QPushButton::clicked, this, &OrganizeFilesDialog::copyFailures);
    m_undoButton = new QPushButton(tr("Undo"));
    m_undoButton->setObjectName(QStringLiteral("undoButton"));
    m_undoButton->setAutoDefault(false);
    m_undoButton->setEnabled(false);
    connect(m_undoButton, &QPushButton::clicked, this, &OrganizeFilesDialog::undo);
    auto *finish = new QPushButton(tr("Finish"));
    finish->setObjectName(QStringLiteral("finishButton"));
    finish->setDefault(true);
    connect(finish, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(m_copyFailures);
    row->addStretch();
    row->addWidget(m_undoButton);
    row->addWidget(finish);
    layout->addLayout(row);
    return page;
}

// Offers one entry per name from fieldNames(), so a field added there appears here without further
// work. A name such as "series" is inserted as "{series}".
QMenu *OrganizeFilesDialog::buildInsertMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("insertMenu"));
    for (const QString &name : fieldNames()) {
        const QString token = QLatin1Char('{') + name + QLatin1Char('}');
        // The token is captured by value, since the loop variable is gone by the time the action
        // fires.
        connect(menu->addAction(token), &QAction::triggered, this, [this, token] { insertIntoPattern(token); });
    }
    menu->addSeparator();
    QAction *optional = menu->addAction(tr("Optional part < >"));
    optional->setToolTip(tr("Disappears completely when the fields inside it are empty."));
    connect(optional, &QAction::triggered, this, &OrganizeFilesDialog::wrapSelectionInOptionalGroup);
    connect(menu->addAction(tr("Padded number {number:000}")), &QAction::triggered, this,
        [this] { insertIntoPattern(QStringLiteral("{number:000}")); });
    menu->addSeparator();
    connect(menu->addAction(tr("Format help...")), &QAction::triggered, this, &OrganizeFilesDialog::showFormatHelp);
    return menu;
}

// Inserts at the cursor and replaces a selection if there is one. The text change then starts the
// usual validation and build through patternEdited().
void OrganizeFilesDialog::insertIntoPattern(const QString &text)
{
    m_patternEdit->insert(text);
    // Choosing from the menu takes the user away from the field; giving the focus back lets typing
    // go on.
    m_patternEdit->setFocus();
}

// The folder that targets are relative to. The selected folder counts only in organize mode, when
// one was given and "library root" is not checked; otherwise it is the library path. With library
// "/comics" and base folder "/comics/New", unchecking the root button turns target "A/1.cbz" from
// "/comics/A/1.cbz" into "/comics/New/A/1.cbz".
QString OrganizeFilesDialog::effectiveBase() const
{
    const bool useFolder = organizeMode() && !m_context.baseFolder.isEmpty() && m_libraryRootButton
        && !m_libraryRootButton->isChecked();
    return useFolder ? m_context.baseFolder : m_context.libraryPath;
}

// Shortens the middle of the path so that its start and its last folder stay visible. The tooltip
// holds the full path.
void OrganizeFilesDialog::updateBaseLabel()
{
    if (!m_baseLabel)
        return;
    const QString path = QDir::toNativeSeparators(effectiveBase());
    // Before the first layout the label may have no useful width. The minimum of 120 keeps the
    // path from shrinking to almost nothing.
    const int width = qMax(m_baseLabel->width(), 120);
    m_baseLabel->setText(m_baseLabel->fontMetrics().elidedText(path, Qt::ElideMiddle, width));
    m_baseLabel->setToolTip(path);
}

// The shortened text depends on the label's width, so it is computed again for each new size.
void OrganizeFilesDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    updateBaseLabel();
}

// Refuses to close while files are being moved or moved back, because the results and the way to
// undo them are shown by this dialog afterwards.
void OrganizeFilesDialog::closeEvent(QCloseEvent *event)
{
    if (isBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Cancel and Escape end up here and bypass closeEvent(), so the busy check is needed in both
// places.
void OrganizeFilesDialog::reject()
{
    if (isBusy())
        return;
    QDialog::reject();
}

// Accepting and rejecting both pass through here, so the settings are saved whichever way the
// dialog ends.
void OrganizeFilesDialog::done(int result)
{
    saveSettings();
    QDialog::done(result);
}

// Checks each change of the pattern before a build is asked for. A usable pattern goes on to
// scheduleBuild(); an unusable one shows its error, keeps the last preview on screen and blocks
// the run.
void OrganizeFilesDialog::patternEdited()
{
    const QString text = m_patternEdit->text();
    const QStringList offending = validatePattern(text);
    // In rename mode a slash would stand for a folder, and a rename leaves the folders alone. The
    // backslash is refused too. In organize mode validatePattern() alone decides.
    const bool slash = !organizeMode() && (text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\')));
    if (slash || !offending.isEmpty()) {
        m_patternValid = false;
        m_patternError->setText(slash ? tr("A filename format cannot contain \"/\". Use Organize files to move comics into folders.")
                                      : tr("This format cannot be used: %1").arg(offending.join(QLatin1Char(' '))));
        m_patternError->show();
        m_buildPending = true;
        m_runButton->setEnabled(false);
        // Makes a build that is still running outdated, so that its answer cannot reach
        // planBuilt() as current and clear m_buildPending while the pattern is unusable.
        ++m_generation;
        m_buildTimer->stop();
        return;
    }
    m_patternValid = true;
    m_patternError->hide();
    scheduleBuild();
}

// Waits until 300 ms have passed without another change. With keys pressed at 0, 100 and 200 ms
// the build starts at about 500 ms, once. The run button goes off at once, because the plan no
// longer matches the pattern.
void OrganizeFilesDialog::scheduleBuild()
{
    m_buildPending = true;
    m_runButton->setEnabled(false);
    m_buildTimer->start(300);
}

// For single actions such as an edited row or a switched base, where no more input is expected.
// The zero timeout runs after control returns to the event loop, so several calls in one handler
// give one build, and a pending 300 ms wait is replaced.
void OrganizeFilesDialog::immediateBuild()
{
    m_buildPending = true;
    m_runButton->setEnabled(false);
    m_buildTimer->start(0);
}

// Sends a request with the current pattern, base and overrides under a new generation number. The
// overrides travel as a copy, so later edits do not touch a build in progress.
void OrganizeFilesDialog::startBuild()
{
    // planBuilt() takes an active timer as a sign of newer input, so no timer may be left running
    // when a build starts.
    m_buildTimer->stop();
    ++m_generation;
    emit buildRequested(m_patternEdit->text(), effectiveBase(), m_overrides, m_generation);
}

// Takes over a finished plan, unless it is outdated, and redraws everything that depends on it.
void OrganizeFilesDialog::planBuilt(const QList<PlannedMove> &moves, qulonglong buildGeneration)
{
    // If build 4 is still running when the user types, its answer arrives while the timer is
    // active and is dropped. If the timer has already fired, the current generation is 5 and the
    // number 4 no longer matches.
    if (buildGeneration != m_generation || m_buildTimer->isActive())
        return;
    m_plan = moves;
    m_buildPending = false;
    // Remembers the planned target of each source for applyEdit(), which hands it on together with
    // the edited path.
    m_plannedTargets.clear();
    for (const PlannedMove &move : moves)
        m_plannedTargets.insert(move.source, move.target);
    // The order matters: populatePreview() counts the new folders, and updateSummary() prints that
    // count.
    populatePreview();
    updateSummary();
    if (m_stack->currentIndex() == PreparingPage)
        m_stack->setCurrentIndex(FormatPage);
    emit previewUpdated(buildGeneration);
}

// Answers from a cache keyed by absolute path, so a rebuild after each pause in typing does not
// ask the disk again for the same folders. Another base gives other keys and so does not mix with
// earlier answers.
bool OrganizeFilesDialog::folderExists(const QString &absolute)
{
    auto it = m_folderCache.constFind(absolute);
    if (it != m_folderCache.constEnd())
        return it.value();
    const bool exists = QFileInfo(absolute).isDir();
    m_folderCache.insert(absolute, exists);
    return exists;
}

// Redraws the tree from m_plan: filters and sorts the moves, creates a folder row for each leading
// part of a target and a comic row for the last part, then marks each row with its status.
void OrganizeFilesDialog::populatePreview()
{
    // Filling a row emits itemChanged too. While this flag is set the handler returns at once;
    // without it the rows created here would be recorded as manual edits and start further builds.
    m_populating = true;
    m_preview->clear();
    m_newFolderCount = 0;

    const QPalette palette = m_preview->palette();
    // Secondary text uses the palette's disabled colour, while warnings and errors have fixed
    // tones, one set for light and one for dark themes.
    const QColor dim = palette.color(QPalette::Disabled, QPalette::Text);
    const bool light = isLight(palette);
    const QColor warning = light ? QColor(178, 107, 0) : QColor(224, 160, 48);
    const QColor error = light ? QColor(192, 57, 43) : QColor(224, 108, 90);
    QFont statusFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    statusFont.setPointSizeF(m_preview->font().pointSizeF());

    QList<PlannedMove> shown;
    for (const PlannedMove &move : std::as_const(m_plan)) {
        // Removed comics are left out of the tree whatever the checkbox says. They still count in
        // the summary, and "Reset changes" brings them back.
        if (move.status == PlannedMove::Removed)
            continue;
        if (move.status == PlannedMove::Unchanged && !m_showUnchanged->isChecked())
            continue;
        shown.append(move);
    }
    // Sorting by the whole target keeps files of one folder near each other. The sort is stable,
    // so targets that differ only in case keep the plan's order.
    std::stable_sort(shown.begin(), shown.end(), [](const PlannedMove &a, const PlannedMove &b) {
        return a.target.compare(b.target, Qt::CaseInsensitive) < 0;
    });

    const QString base = effectiveBase();
    // Folder rows by their path below the base. The full path is the key, so "A/Extras" and
    // "B/Extras" get a row each although both show "Extras".
    QHash<QString, QTreeWidgetItem *> folders;
    for (const PlannedMove &move : std::as_const(shown)) {
        const QStringList parts = move.target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        QTreeWidgetItem *parent = nullptr;
        QString cumulative;
        // Walks all parts but the last. For "A/B/1.cbz" the cumulative path is "A", then "A/B",
        // and the comic row goes under the second. A target without folders skips the loop and
        // lands at the top level.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            cumulative = cumulative.isEmpty() ? parts.at(i) : cumulative + QLatin1Char('/') + parts.at(i);
            QTreeWidgetItem *folder = folders.value(cumulative);
            if (!folder) {
                folder = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_preview);
                folder->setText(0, parts.at(i));
                // Keeps the path from before any edit. When the user changes the row's text,
                // applyEdit() needs both the old path and the new one.
                folder->setData(0, FolderPathRole, cumulative);
                QFont bold = folder->font(0);
                bold.setBold(true);
                folder->setFont(0, bold);
                // Only organize mode may change folders, so in rename mode the folder rows stay
                // read-only and are not checked on disk.
                if (organizeMode()) {
                    folder->setFlags(folder->flags() | Qt::ItemIsEditable);
                    if (!folderExists(base + QLatin1Char('/') + cumulative)) {
                        // Reached once per folder, since later comics find the row in the hash.
                        // Two comics in the same new folder add 1 to the count, not 2.
                        ++m_newFolderCount;
                        setStatusCell(folder, tr("new folder"), dim, statusFont,
                            tr("This folder does not exist yet. It will be created."));
                    }
                }
                folders.insert(cumulative, folder);
            }
            parent = folder;
        }
        auto *row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_preview);
        const QString name = parts.last();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        row->setText(0, name);
        // The source path marks a row as a comic. applyEdit() and the removal code treat a row
        // without it as a folder.
        row->setData(0, SourcePathRole, move.source);
        // The extension from the last dot on: "Series 1.5.cbz" gives ".cbz". A name without a dot
        // gives an empty string.
        row->setData(0, ExtensionRole, dot < 0 ? QString() : name.mid(dot));
        row->setText(1, organizeMode() ? QDir::toNativeSeparators(QDir(m_context.libraryPath).relativeFilePath(move.source))
                                       : QFileInfo(move.source).fileName());
        row->setForeground(1, dim);
        row->setToolTip(1, QDir::toNativeSeparators(move.source));
        if (!move.message.isEmpty())
            row->setToolTip(2, move.message);
        row->setFlags(row->flags() | Qt::ItemIsEditable);
        switch (move.status) {
        case PlannedMove::Unchanged:
            setStatusCell(row, QStringLiteral("= ") + tr("already here"), dim, statusFont, tr("This file is already in the right place."));
            break;
        case PlannedMove::Renamed:
            setStatusCell(row, QStringLiteral("! ") + tr("name in use"), warning, statusFont, move.message);
            break;
        case PlannedMove::MissingMetadata:
            setStatusCell(row, QStringLiteral("? ") + tr("no metadata"), warning, statusFont, move.message);
            break;
        case PlannedMove::FileNotFound:
            setStatusCell(row, QStringLiteral("x ") + tr("file not found"), error, statusFont,
                tr("This comic is in the library but not on disk. It is skipped."));
            // A comic without a file cannot be moved, so its row can be neither edited nor picked
            // by the user.
            row->setFlags((row->flags() & ~Qt::ItemIsEditable) & ~Qt::ItemIsEnabled);
            break;
        // Ordinary moves need no mark. The exception is one whose target comes from a manual edit.
        default:
            if (move.edited)
                setStatusCell(row, tr("edited"), dim, statusFont, move.message);
            break;
        }
    }

    m_preview->expandAll();
    m_preview->resizeColumnToContents(0);
    const int viewport = m_preview->viewport()->width();
    // Column 0 gets at most three fifths of the visible width, so the old location stays readable.
    // With a viewport of 700 the cap is 420; a column that needs 500 is cut to 420, and one that
    // needs 200 gets 256 with the extra room.
    const int cap = viewport > 0 ? viewport * 3 / 5 : 420;
    m_preview->setColumnWidth(0, qMin(m_preview->columnWidth(0) + 56, cap));
    // Edits by the user count again from here on, so nothing below may change a row.
    m_populating = false;
    // Clearing the tree dropped the selection, so the button is brought into line with it here.
    m_removeSelected->setEnabled(!m_preview->selectedItems().isEmpty());
}

// Counts the plan by status, writes the count line and the summary text, and decides whether the
// run button is available. Needs the folder count of the latest populatePreview().
void OrganizeFilesDialog::updateSummary()
{
    int toMove = 0, unchanged = 0, renamed = 0, removed = 0, missing = 0;
    for (const PlannedMove &move : std::as_const(m_plan)) {
        switch (move.status) {
        case PlannedMove::Unchanged: ++unchanged; break;
        case PlannedMove::Removed: ++removed; break;
        case PlannedMove::FileNotFound: ++missing; break;
        // A comic that gets another name because its own is in use still moves, so it counts
        // twice. Two ordinary moves, one of these and one unchanged comic give "3 will move", "1
        // unchanged" and "1 renamed".
        case PlannedMove::Renamed: ++renamed; ++toMove; break;
        // Comics with missing metadata fall in here as well: they are marked in the preview but
        // still move.
        default: ++toMove; break;
        }
    }
    QStringList parts;
    parts.append(organizeMode() ? tr("%n will move", nullptr, toMove) : tr("%n will be renamed", nullptr, toMove));
    parts.append(tr("%n unchanged", nullptr, unchanged));
    if (renamed > 0)
        parts.append(tr("%n renamed", nullptr, renamed));
    if (removed > 0)
        parts.append(tr("%n removed", nullptr, removed));
    if (missing > 0)
        parts.append(tr("%n missing", nullptr, missing));
    if (m_newFolderCount > 0)
        parts.append(tr("%n new folder(s)", nullptr, m_newFolderCount));
    m_counts->setText(parts.join(kMiddleDot));

    m_overridesLabel->setText(tr("%n manual change(s) kept", nullptr, int(m_overrides.size())));
    m_overridesLabel->setVisible(!m_overrides.isEmpty());
    m_resetChanges->setVisible(!m_overrides.isEmpty());

    if (toMove > 0) {
        m_summary->setText(organizeMode()
                ? tr("%n file(s) will move into %1. This changes your files on disk. You can undo it afterwards.", nullptr, toMove)
                      .arg(QDir::toNativeSeparators(effectiveBase()))
                : tr("%n file(s) will be renamed. The folders do not change. You can undo it afterwards.", nullptr, toMove));
        // A plan with moves is not enough: it must also be current, the pattern must be usable,
        // and no run or undo may be in progress.
        m_runButton->setEnabled(m_patternValid && !isBusy() && !m_buildPending);
    } else {
        m_summary->setText(organizeMode() ? tr("Nothing would move with this format.") : tr("Nothing would be renamed with this format."));
        m_runButton->setEnabled(false);
    }
}

// Reads the path as the tree shows it now, including an edit just made. For "1.cbz" under "B"
// under "A" the folders are "A", "B", outermost first, because each parent is put in front of
// those found before.
QString OrganizeFilesDialog::rowPath(QTreeWidgetItem *item) const
{
    QStringList folders;
    for (QTreeWidgetItem *row = item->parent(); row; row = row->parent())
        folders.prepend(row->text(0));
    return editedRowTarget(folders, item->text(0));
}

// Records an edited row in m_overrides, which goes along with the next build. The tree is not
// corrected here; it is redrawn from the new plan.
void OrganizeFilesDialog::applyEdit(QTreeWidgetItem *item)
{
    const QString source = item->data(0, SourcePathRole).toString();
    if (!source.isEmpty())
        applyComicRowEdit(&m_overrides, source, rowPath(item), m_plannedTargets.value(source));
    else
        applyFolderRowEdit(&m_overrides, m_plan, item->data(0, FolderPathRole).toString(), rowPath(item));
}

// Only column 0 holds editable paths, and changes made by populatePreview() are ignored.
void OrganizeFilesDialog::itemChanged(QTreeWidgetItem *item, int column)
{
    if (m_populating || column != 0)
        return;
    applyEdit(item);
    immediateBuild();
}

// Gathers the comic rows at any depth below an item, but not the item itself.
void OrganizeFilesDialog::collectComicRows(QTreeWidgetItem *item, QList<QTreeWidgetItem *> *rows) const
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        if (child->data(0, SourcePathRole).isValid())
            rows->append(child);
        collectComicRows(child, rows);
    }
}

// Marks the selected comics as removed, and for a selected folder the comic rows below it. The
// files stay where they are. Comics hidden as unchanged have no row and so are not reached through
// their folder.
void OrganizeFilesDialog::removeSelectedItems()
{
    const QList<QTreeWidgetItem *> selected = m_preview->selectedItems();
    if (selected.isEmpty())
        return;
    QList<QTreeWidgetItem *> rows;
    for (QTreeWidgetItem *item : selected) {
        if (item->data(0, SourcePathRole).isValid())
            rows.append(item);
        else
            collectComicRows(item, &rows);
    }
    // A comic selected together with its folder is in the list twice, which does no harm, as the
    // flag is simply set again. The subscript creates a missing override and keeps an existing one
    // with its edited path.
    for (QTreeWidgetItem *row : std::as_const(rows))
        m_overrides[row->data(0, SourcePathRole).toString()].removed = true;
    immediateBuild();
}

// Drops renamed rows, moved rows and removals together, as they share one map. The next plan then
// follows the pattern alone.
void OrganizeFilesDialog::resetOverrides()
{
    m_overrides.clear();
    immediateBuild();
}

void OrganizeFilesDialog::updateSelectionState()
{
    m_removeSelected->setEnabled(!m_preview->selectedItems().isEmpty());
}

QString OrganizeFilesDialog::presetsKey() const
{
    return QLatin1String(organizeMode() ? kPathPresets : kFilenamePresets);
}

QString OrganizeFilesDialog::patternKey() const
{
    return QLatin1String(organizeMode() ? kPathPattern : kFilenamePattern);
}

// The first preset of the mode is the default, so that list must not be empty and its order
// matters.
QString OrganizeFilesDialog::defaultPattern() const
{
    return presets(m_context.mode).first().pattern;
}

// Reads the user's presets for the current mode. Entries without a name or a pattern are skipped,
// so the result can be shorter than the stored array.
QList<PatternPreset> OrganizeFilesDialog::loadPresets() const
{
    QList<PatternPreset> list;
    if (!m_settings)
        return list;
    const int count = m_settings->beginReadArray(presetsKey());
    for (int i = 0; i < count; ++i) {
        m_settings->setArrayIndex(i);
        const PatternPreset preset { m_settings->value(QStringLiteral("name")).toString(),
            m_settings->value(QStringLiteral("pattern")).toString() };
        if (!preset.name.isEmpty() && !preset.pattern.isEmpty())
            list.append(preset);
    }
    // Has to match beginReadArray(), or later reads and writes would go to keys inside the array.
    m_settings->endArray();
    return list;
}

void OrganizeFilesDialog::savePresets(const QList<PatternPreset> &list)
{
    if (!m_settings)
        return;
    // Writing an array replaces only the entries it covers. When a list shrinks from 3 to 2, the
    // third would stay behind in the settings without this.
    m_settings->remove(presetsKey());
    m_settings->beginWriteArray(presetsKey());
    for (int i = 0; i < list.size(); ++i) {
        m_settings->setArrayIndex(i);
        m_settings->setValue(QStringLiteral("name"), list.at(i).name);
        m_settings->setValue(QStringLiteral("pattern"), list.at(i).pattern);
    }
    m_settings->endArray();
}

// Rebuilds the whole menu from the settings: the user's presets, a submenu to remove them, the
// built-in ones, then saving and resetting. Has to be called after each change of the stored list.
void OrganizeFilesDialog::rebuildPresetsMenu()
{
    m_presetsMenu->clear();
    const QList<PatternPreset> user = loadPresets();
    for (const PatternPreset &preset : user)
        connect(m_presetsMenu->addAction(preset.name), &QAction::triggered, this,
            [this, pattern = preset.pattern] { m_patternEdit->setText(pattern); });
    if (!user.isEmpty()) {
        QMenu *remove = m_presetsMenu->addMenu(tr("Remove preset"));
        for (const PatternPreset &preset : user)
            connect(remove->addAction(preset.name), &QAction::triggered, this, [this, name = preset.name] {
                // Loads the list again instead of using the one captured when the menu was built.
                // All presets with this name go, as the name is their only identity.
                QList<PatternPreset> list = loadPresets();
                list.removeIf([&name](const PatternPreset &p) { return p.name == name; });
                savePresets(list);
                // Rebuilt once the menu that triggered this is done with its action.
                QMetaObject::invokeMethod(this, [this] { rebuildPresetsMenu(); }, Qt::QueuedConnection);
            });
        m_presetsMenu->addSeparator();
    }
    for (const PatternPreset &preset : presets(m_context.mode))
        connect(m_presetsMenu->addAction(preset.name), &QAction::triggered, this,
            [this, pattern = preset.pattern] { m_patternEdit->setText(pattern); });
    m_presetsMenu->addSeparator();
    QAction *save = m_presetsMenu->addAction(tr("Save current format as preset..."));
    // Without settings there is nowhere to store a preset.
    save->setEnabled(m_settings != nullptr);
    connect(save, &QAction::triggered, this, &OrganizeFilesDialog::saveCurrentPatternAsPreset);
    connect(m_presetsMenu->addAction(tr("Reset to default format")), &QAction::triggered, this,
        [this] { m_patternEdit->setText(defaultPattern()); });
}

// Asks for a name and stores the current pattern under it. presetNameAsker, when set, answers in
// place of the input box. No answer, or a name of blanks only, changes nothing.
void OrganizeFilesDialog::saveCurrentPatternAsPreset()
{
    std::optional<QString> answer;
    if (presetNameAsker) {
        answer = presetNameAsker(this);
    } else {
        bool ok = false;
        const QString text = QInputDialog::getText(this, tr("Save preset"), tr("Preset name:"), QLineEdit::Normal, QString(), &ok);
        if (ok)
            answer = text;
    }
    if (!answer)
        return;
    const QString name = answer->trimmed();
    if (name.isEmpty())
        return;
    QList<PatternPreset> list = loadPresets();
    // A preset with the same name is replaced, and the new one goes to the end of the list.
    list.removeIf([&name](const PatternPreset &p) { return p.name == name; });
    list.append({ name, m_patternEdit->text() });
    savePresets(list);
    rebuildPresetsMenu();
}

void OrganizeFilesDialog::saveSettings()
{
    if (!m_settings)
        return;
    // An unusable pattern is not stored, so the last usable one is there again when the dialog is
    // next opened.
    if (m_patternValid)
        m_settings->setValue(patternKey(), m_patternEdit->text());
    m_settings->setValue(kShowUnchanged, m_showUnchanged->isChecked());
    // The base choice is stored only where the user had one. Otherwise the forced library root
    // would overwrite the preference from an earlier use.
    if (organizeMode() && !m_context.baseFolder.isEmpty())
        m_settings->setValue(kRelativeToRoot, m_libraryRootButton->isChecked());
}

// Puts < and > around the selection, or an empty pair at the cursor. Positions are read before
// setText(), which drops the selection and moves the cursor.
void OrganizeFilesDialog::wrapSelectionInOptionalGroup()
{
    QString text = m_patternEdit->text();
    if (!m_patternEdit->hasSelectedText()) {
        const int cursor = m_patternEdit->cursorPosition();
        text.insert(cursor, QStringLiteral("<>"));
        m_patternEdit->setText(text);
        // Places the cursor between the two signs, ready for typing.
        m_patternEdit->setCursorPosition(cursor + 1);
    } else {
        const int start = m_patternEdit->selectionStart();
        const int length = int(m_patternEdit->selectedText().size());
        // The closing sign goes in first; the other way round, start + length would be off by one.
        text.insert(start + length, QLatin1Char('>'));
        text.insert(start, QLatin1Char('<'));
        m_patternEdit->setText(text);
        // Two signs were added, so this is just behind the closing one. With " ({year})" selected
        // in "{series} ({year})", start is 8 and length 9; the cursor goes to 19, the end of
        // "{series}< ({year})>".
        m_patternEdit->setCursorPosition(start + length + 2);
    }
    m_patternEdit->setFocus();
}

// Opens the help without blocking, so this method returns while the window is still up. The sample
// results are fixed text and not computed from the pattern code, so they have to be adjusted by
// hand when its behaviour changes.
void OrganizeFilesDialog::showFormatHelp()
{
    auto *help = new QDialog(this);
    help->setObjectName(QStringLiteral("formatHelp"));
    // The help window outlives this call and nothing keeps a pointer to it, so it deletes itself
    // on closing.
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->setWindowTitle(tr("Format help"));
    auto *layout = new QVBoxLayout(help);
    auto addSection = [help, layout](const QString &title, const QString &description, const QString &example) {
        auto *box = new QGroupBox(title, help);
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto *boxLayout = new QVBoxLayout(box);
        auto *text = new QLabel(description);
        text->setWordWrap(true);
        auto *sample = new QLabel(example);
        sample->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        sample->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        sample->setMargin(6);
        sample->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boxLayout->addWidget(text);
        boxLayout->addWidget(sample);
        layout->addWidget(box);
    };
    const auto quote = [](const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); };
    addSection(tr("Fields"),
        tr("Every field is written between braces and is replaced by the metadata of the comic. The Insert menu lists all of them."),
        fieldNames().join(QStringLiteral("  ")) + QLatin1Char('\n')
            + tr("{series} gives %1").arg(quote(QStringLiteral("The Amazing Spider-Man"))));
    addSection(tr("Optional parts"),
        tr("A part written between the signs < and > disappears completely when every field inside it is empty. Use it for "
           "punctuation that belongs to a field, such as brackets or a leading number sign. Text at the start or the end of "
           "a name is trimmed without it."),
        tr("{series} ({year})     with no year gives %1").arg(quote(QStringLiteral("Series ()"))) + QLatin1Char('\n')
            + tr("{series}< ({year})>   with no year gives %1").arg(quote(QStringLiteral("Series"))));
    addSection(tr("Numbers"),
        tr("Write a colon and some zeros to pad the issue number. This keeps the issues in order in a file browser."),
        QStringLiteral("{number}      ") + quote(QStringLiteral("42")) + QLatin1Char('\n') + QStringLiteral("{number:000}  ")
            + quote(QStringLiteral("042")));
    if (organizeMode())
        addSection(tr("Folders"),
            tr("Each part separated by a slash becomes a folder. The last part becomes the file name. The original extension "
               "is always kept."),
            QStringLiteral("{publisher}/{series}/{number:000}"));
    else
        addSection(tr("Folders"),
            tr("A filename format cannot contain a slash. Every comic keeps its current folder. Use Organize into folders to "
               "move comics."),
            QStringLiteral("{series} #{number:000}"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, help);
    connect(buttons, &QDialogButtonBox::rejected, help, &QDialog::close);
    layout->addWidget(buttons);
    help->resize(540, help->sizeHint().height());
    help->open();
}

// Starts the run on a thread of its own. The checks repeat those behind the run button, so that a
// stale plan or a second start cannot get through.
void OrganizeFilesDialog::startMove()
{
    if (m_buildPending || !m_patternValid || m_moveRunning || m_undoRunning)
        return;
    const QString base = QDir::cleanPath(effectiveBase());
    const QList<FileMove> moves = fileMovesFor(m_plan, base);
    // Leaves before any state is changed, so a plan without moves keeps the user on the format
    // page.
    if (moves.isEmpty())
        return;
    saveSettings();
    // Kept for showResults(), which has to find both ends of a move from the one path a failure
    // carries.
    m_submittedMoves = moves;
    m_moveRunning = true;
    m_runButton->setEnabled(false);
    m_progressBar->setRange(0, int(moves.size()));
    m_progressBar->setValue(0);
    m_progressLabel->clear();
    m_stack->setCurrentIndex(ProgressPage);

    // The worker gets all its input before its thread starts. From then on the dialog leaves it
    // alone until finished arrives. It has no parent, as moveToThread() requires.
    m_moveWorker = new MoveWorker;
    m_moveWorker->libraryPath = QDir::cleanPath(m_context.libraryPath);
    m_moveWorker->basePath = base;
    m_moveWorker->moves = moves;
    // A move can leave empty folders behind; a rename keeps files where they are, so there is
    // nothing to prune.
    m_moveWorker->pruneEmptiedFolders = organizeMode();
    // This callback is called from the worker's thread, so it must not touch widgets.
    m_moveWorker->databaseUpdater = databaseUpdater;
    m_moveThread = new QThread(this);
    m_moveWorker->moveToThread(m_moveThread);
    connect(m_moveThread, &QThread::started, m_moveWorker, &MoveWorker::process);
    connect(m_moveWorker, &MoveWorker::progress, this, &OrganizeFilesDialog::moveProgress, Qt::QueuedConnection);
    connect(m_moveWorker, &MoveWorker::updatingLibrary, this, &OrganizeFilesDialog::showUpdatingLibrary, Qt::QueuedConnection);
    connect(m_moveWorker, &MoveWorker::finished, this, &OrganizeFilesDialog::moveFinished, Qt::QueuedConnection);
    m_moveThread->start(QThread::InheritPriority);
}

void OrganizeFilesDialog::moveProgress(int done, int total, const QString &currentFile)
{
    m_progressBar->setRange(0, total);
    m_progressBar->setValue(done);
    m_progressLabel->setText(tr("Moving %1 of %2\n%3").arg(done).arg(total).arg(QDir::toNativeSeparators(currentFile)));
}

void OrganizeFilesDialog::undoProgress(int done, int total, const QString &currentFile)
{
    m_progressBar->setRange(0, total);
    m_progressBar->setValue(done);
    m_progressLabel->setText(tr("Moving back %1 of %2\n%3").arg(done).arg(total).arg(QDir::toNativeSeparators(currentFile)));
}

// A range of 0 to 0 turns the bar into a busy indicator, as this step reports no count. Used by
// the run and by the undo.
void OrganizeFilesDialog::showUpdatingLibrary()
{
    m_progressBar->setRange(0, 0);
    m_progressLabel->setText(tr("Updating the library..."));
}

// Turns the worker's results into the text and rows of the results page, keeps what undo() needs,
// then disposes of worker and thread.
void OrganizeFilesDialog::moveFinished()
{
    m_moveThread->quit();
    // Once the thread has ended nothing else writes to the worker, so its fields can be read here
    // without a lock.
    m_moveThread->wait();
    MoveWorker *worker = m_moveWorker;
    QStringList lines;
    // Without a journal the run did not begin, so no counts are shown, only the reason.
    if (!worker->journalOpenError.isEmpty()) {
        lines << tr("Nothing was moved.")
              << tr("The record this run could be undone from could not be written, so the run did not start: %1").arg(worker->journalOpenError);
    } else {
        const int done = int(worker->doneMoves.size());
        lines << (organizeMode() ? tr("%n file(s) moved into %1.", nullptr, done).arg(QDir::toNativeSeparators(effectiveBase()))
                                 : tr("%n file(s) renamed.", nullptr, done));
        if (!worker->journalWriteError.isEmpty()) {
            lines << tr("The record of this run stopped early, so the run stopped with it: %1").arg(worker->journalWriteError);
            // Moves that neither succeeded nor failed were not reached. Of 10 moves with 6 done
            // and 1 failed, 3 were not tried.
            const int notTried = int(worker->moves.size() - worker->failures.size() - worker->doneMoves.size());
            if (notTried > 0)
                lines << tr("%n file(s) were not moved.", nullptr, notTried);
        }
    }
    // The library counts as changed only when its database followed the files. If that failed, the
    // user is told how to bring the two together again.
    if (!worker->doneMoves.isEmpty()) {
        if (worker->databaseUpdated)
            libraryChanged = true;
        else
            lines << tr("The library database could not be updated: %1").arg(worker->databaseError)
                  << tr("Use Undo to move the files back, or update the library to make it match the files.");
    }
    if (!worker->removedFolders.isEmpty())
        lines << tr("%n empty folder(s) were removed.", nullptr, int(worker->removedFolders.size()));
    if (!worker->failures.isEmpty())
        lines << tr("%n file(s) could not be moved.", nullptr, int(worker->failures.size()));

    showFailures(worker->failures);
    showResults(worker->doneMoves, worker->failures, false);
    m_resultsLabel->setText(lines.join(QLatin1Char('\n')));
    // Copied out before the worker is deleted. undo() needs the journal path, and undoFinished()
    // lists these moves as restored.
    m_lastJournalPath = worker->journalPath;
    m_doneMoves = worker->doneMoves;
    // Undo needs a journal, at least one finished move and a runner supplied by whoever opened the
    // dialog.
    m_undoButton->setEnabled(!m_lastJournalPath.isEmpty() && !m_doneMoves.isEmpty() && undoRunner);

    delete worker;
    m_moveWorker = nullptr;
    m_moveThread->deleteLater();
    m_moveThread = nullptr;
    m_moveRunning = false;
    m_stack->setCurrentIndex(ResultsPage);
}

// Moves the files of the last run back by passing its journal to undoRunner on a new thread.
void OrganizeFilesDialog::undo()
{
    if (m_lastJournalPath.isEmpty() || !undoRunner || m_undoRunning || m_moveRunning)
        return;
    m_undoRunning = true;
    m_undoButton->setEnabled(false);
    // Shows a busy bar until the first progress signal brings a total.
    m_progressBar->setRange(0, 0);
    m_progressBar->setValue(0);
    m_progressLabel->setText(tr("Moving the files back..."));
    m_stack->setCurrentIndex(ProgressPage);

    m_undoWorker = new UndoWorker;
    // Copies the runner and the journal path into the closure, so the worker's thread does not
    // read members of the dialog.
    m_undoWorker->runner = [runner = undoRunner, journal = m_lastJournalPath](QList<FileFailure> *failures, QString *error,
                               const ProgressFunction &progress, const std::function<void()> &updating) {
        return runner(journal, failures, error, progress, updating);
    };
    m_undoThread = new QThread(this);
    m_undoWorker->moveToThread(m_undoThread);
    connect(m_undoThread, &QThread::started, m_undoWorker, &UndoWorker::process);
    connect(m_undoWorker, &UndoWorker::progress, this, &OrganizeFilesDialog::undoProgress, Qt::QueuedConnection);
    connect(m_undoWorker, &UndoWorker::updatingLibrary, this, &OrganizeFilesDialog::showUpdatingLibrary, Qt::QueuedConnection);
    connect(m_undoWorker, &UndoWorker::finished, this, &OrganizeFilesDialog::undoFinished, Qt::QueuedConnection);
    m_undoThread->start(QThread::InheritPriority);
}

// Reports the outcome of an undo. The results are copied out first, so that worker and thread are
// gone before the page is filled.
void OrganizeFilesDialog::undoFinished()
{
    m_undoThread->quit();
    m_undoThread->wait();
    const bool succeeded = m_undoWorker->succeeded;
    const QList<FileFailure> failures = m_undoWorker->failures;
    const QString error = m_undoWorker->error;
    delete m_undoWorker;
    m_undoWorker = nullptr;
    m_undoThread->deleteLater();
    m_undoThread = nullptr;
    m_undoRunning = false;
    // Set after a failure too, since an undo that stopped partway may already have moved some
    // files back.
    libraryChanged = true;

    if (succeeded) {
        // A successful undo may still name comics whose rows left the library meanwhile.
        QStringList lines { tr("Everything was moved back.") };
        if (!failures.isEmpty())
            lines << tr("%n comic(s) are no longer in the library; their files were moved back.", nullptr, int(failures.size()));
        m_resultsLabel->setText(lines.join(QLatin1Char('\n')));
        // The failures are not passed here, because the files did return. They go to
        // showFailures() so that their details can be copied.
        showResults(m_doneMoves, {}, true);
        showFailures(failures);
        m_undoButton->setEnabled(false);
    } else {
        m_resultsLabel->setText(tr("The undo did not finish: %1").arg(error));
        showFailures(failures);
        showResults(m_doneMoves, failures, true);
        // The journal path is still set, so a failed undo can be tried again from the same page.
        m_undoButton->setEnabled(true);
    }
    m_stack->setCurrentIndex(ResultsPage);
}

// Refills the hidden list behind copyFailures() and shows the copy button only when there is
// something to copy.
void OrganizeFilesDialog::showFailures(const QList<FileFailure> &failures)
{
    m_failureList->clear();
    for (const FileFailure &failure : failures)
        m_failureList->addItem(QDir::toNativeSeparators(failure.path) + QStringLiteral(" \u2014 ") + failure.reason);
    m_failureList->hide();
    m_copyFailures->setVisible(!failures.isEmpty());
}

void OrganizeFilesDialog::copyFailures()
{
    QStringList lines;
    for (int i = 0; i < m_failureList->count(); ++i)
        lines.append(m_failureList->item(i)->text());
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// A path as the results show it: relative to the library in organize mode, where the folder
// matters, and the bare file name in rename mode, where it stays the same.
QString OrganizeFilesDialog::displayPath(const QString &path) const
{
    return organizeMode() ? QDir::toNativeSeparators(QDir(m_context.libraryPath).relativeFilePath(path)) : QFileInfo(path).fileName();
}

// Lists the successful moves sorted by where the files are now, then the failures in red. The same
// code serves run and undo; three small functions swap the ends of a move.
void OrganizeFilesDialog::showResults(const QList<FileMove> &moves, const QList<FileFailure> &failures, bool undo)
{
    m_resultsTree->clear();
    if (organizeMode())
        m_resultsTree->setHeaderLabels(undo ? QStringList { tr("Restored location"), tr("Moved back from"), tr("Status") }
                                            : QStringList { tr("Final location"), tr("Previous location"), tr("Status") });
    else
        m_resultsTree->setHeaderLabels(undo ? QStringList { tr("Restored name"), tr("Moved back from"), tr("Status") }
                                            : QStringList { tr("Final name"), tr("Previous name"), tr("Status") });

    // Keyed by cleaned path, so that "a//b.cbz" and "a/b.cbz" compare as equal.
    QHash<QString, QString> failed;
    for (const FileFailure &failure : failures)
        failed.insert(QDir::cleanPath(failure.path), failure.reason);

    // In a run the files went from -> to; in an undo they came back to -> from.
    auto shownPath = [undo](const FileMove &m) { return undo ? m.from : m.to; };
    auto otherPath = [undo](const FileMove &m) { return undo ? m.to : m.from; };
    // A failure names the place the file was to leave. For a move from /in/1.cbz to /out/1.cbz
    // that is /in/1.cbz in a run and /out/1.cbz in an undo.
    auto failurePath = [undo](const FileMove &m) { return undo ? m.to : m.from; };
    QList<FileMove> sorted = moves;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const FileMove &a, const FileMove &b) {
        return shownPath(a).compare(shownPath(b), Qt::CaseInsensitive) < 0;
    });
    const QString status = undo ? tr("Restored") : (organizeMode() ? tr("Moved") : tr("Renamed"));
    for (const FileMove &move : std::as_const(sorted)) {
        // An undo passes all moves of the run, including those that could not be reversed. These
        // are skipped here and get their row in the failure loop.
        if (failed.contains(QDir::cleanPath(failurePath(move))))
            continue;
        auto *item = new QTreeWidgetItem(m_resultsTree);
        item->setText(0, displayPath(shownPath(move)));
        item->setText(1, displayPath(otherPath(move)));
        item->setText(2, status);
        item->setToolTip(0, QDir::toNativeSeparators(shownPath(move)));
        item->setToolTip(1, QDir::toNativeSeparators(otherPath(move)));
        item->setToolTip(2, status);
    }
    const QColor colour = isLight(m_resultsTree->palette()) ? QColor(192, 57, 43) : QColor(255, 123, 114);
    for (const FileFailure &failure : failures) {
        const QString path = QDir::cleanPath(failure.path);
        QString first = failure.path;
        QString second = failure.path;
        bool matched = false;
        // Searches all submitted moves, not just the finished ones, as a move that failed in a run
        // is not among the latter.
        for (const FileMove &move : std::as_const(m_submittedMoves)) {
            if (QDir::cleanPath(failurePath(move)) == path) {
                first = shownPath(move);
                second = otherPath(move);
                matched = true;
                break;
            }
        }
        auto *item = new QTreeWidgetItem(m_resultsTree);
        // A failure that matches no submitted move shows its own full path in both columns.
        item->setText(0, matched ? displayPath(first) : QDir::toNativeSeparators(failure.path));
        item->setText(1, matched ? displayPath(second) : QDir::toNativeSeparators(failure.path));
        const QString text = undo ? tr("Undo failed: %1").arg(failure.reason) : tr("Failed: %1").arg(failure.reason);
        item->setText(2, text);
        item->setToolTip(0, QDir::toNativeSeparators(first));
        item->setToolTip(1, QDir::toNativeSeparators(second));
        item->setToolTip(2, text);
        for (int column = 0; column < 3; ++column)
            item->setForeground(column, colour);
    }
    const bool visible = !moves.isEmpty() || !failures.isEmpty();
    m_resultsTree->setVisible(visible);
    if (visible) {
        // The tree may not have been laid out when it is first shown, so the dialog's width less a
        // margin serves as the lower limit. A dialog 760 wide gives at least 712, so the two path
        // columns get at least 284 each and the status takes the rest.
        const int w = qMax(m_resultsTree->viewport()->width(), width() - 48);
        m_resultsTree->setColumnWidth(0, w * 2 / 5);
        m_resultsTree->setColumnWidth(1, w * 2 / 5);
    }
}
