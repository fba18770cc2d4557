/*
 * Declares a dialog whose state passes through a plan, a run and an undo, each with its own thread
 * and worker pointer. A preview request leaves through buildRequested with the pattern, base,
 * overrides and a generation number, and a plan comes back through planBuilt with a number of its
 * own. The plan, the overrides and the two running flags are shared between these stages, and
 * callers can read them through the inline getters. Work on other threads reaches the widgets only
 * through slots, since Qt widgets may be touched on the GUI thread alone.
 */
#ifndef ORGANIZEFILESDIALOG_H
#define ORGANIZEFILESDIALOG_H

#include "organizetypes.h"
#include "planner.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSettings;
class QStackedWidget;
class QThread;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace OrganizeFiles {
class MoveWorker;
class PlanWorker;
class UndoWorker;
}

// The modal dialog that renames comic files in place or moves them into folders by a pattern:
// a live preview planned on a worker thread, manual corrections, the run with its progress,
// the results and undo of the run. The coordinator sets the two callbacks before exec() and
// reads libraryChanged afterwards. GUI thread; the workers report through queued signals.
class OrganizeFilesDialog : public QDialog
{
    Q_OBJECT
public:
    // Item data roles start above Qt::UserRole because Qt keeps the lower values for itself, such
    // as display text and check state.
    enum Roles {
        SourcePathRole = Qt::UserRole + 1,
        ExtensionRole = Qt::UserRole + 2,
        FolderPathRole = Qt::UserRole + 3,
    };
    // QStackedWidget numbers pages from 0 in the order they are added, so using these values as
    // indexes requires adding the pages in this same order.
    enum Page { PreparingPage = 0, FormatPage = 1, ProgressPage = 2, ResultsPage = 3 };

    OrganizeFilesDialog(const OrganizeFiles::DialogContext &context, QSettings *settings, QWidget *parent = nullptr);
    ~OrganizeFilesDialog() override;

    // Calling an empty std::function throws std::bad_function_call, so this and undoRunner need a
    // target before anything invokes them.
    OrganizeFiles::DatabaseUpdater databaseUpdater;
    OrganizeFiles::UndoRunner undoRunner;
    // Asks for a preset name; nothing when cancelled. Empty: the real input dialog.
    std::function<std::optional<QString>(QWidget *)> presetNameAsker;
    bool libraryChanged = false;

    QString effectiveBase() const;
    // Returns a reference into the dialog, so it must not be kept after the dialog is destroyed.
    const OrganizeFiles::DialogContext &context() const { return m_context; }
    // Returns a copy that later builds do not alter. Before the first plan it is empty while
    // isBuildPending() is true, which tells "not planned yet" from "nothing to move".
    QList<OrganizeFiles::PlannedMove> currentPlan() const { return m_plan; }
    OrganizeFiles::Overrides overrides() const { return m_overrides; }
    bool isBuildPending() const { return m_buildPending; }
    // Covers moves and undo only; a preview being planned does not count as busy.
    bool isBusy() const { return m_moveRunning || m_undoRunning; }

public slots:
    // QDialog sends Escape here, and its own reject() goes on to done(), so a rule about closing
    // during a run has to hold on both paths and in closeEvent().
    void reject() override;
    void done(int result) override;

signals:
    // The generation identifies the request: if 4 and then 5 are sent, a plan arriving with 4 can
    // be recognised as outdated.
    void buildRequested(const QString &pattern, const QString &base, const OrganizeFiles::Overrides &overrides,
                        qulonglong generation);
    // A plan was accepted and shown.
    void previewUpdated(qulonglong generation);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void patternEdited();
    void scheduleBuild();
    void startBuild();
    void planBuilt(const QList<OrganizeFiles::PlannedMove> &moves, qulonglong buildGeneration);
    // QTreeWidget emits this signal for changes made by code as well as by the user, hence the
    // m_populating flag.
    void itemChanged(QTreeWidgetItem *item, int column);
    void removeSelectedItems();
    void resetOverrides();
    void updateSelectionState();
    void saveCurrentPatternAsPreset();
    void wrapSelectionInOptionalGroup();
    void showFormatHelp();
    void startMove();
    // Inside the body the parameter done hides the dialog's done() method.
    void moveProgress(int done, int total, const QString &currentFile);
    void showUpdatingLibrary();
    void moveFinished();
    void undo();
    void undoProgress(int done, int total, const QString &currentFile);
    void undoFinished();
    void copyFailures();

private:
    QWidget *buildPreparingPage();
    QWidget *buildFormatPage();
    QWidget *buildProgressPage();
    QWidget *buildResultsPage();
    QMenu *buildInsertMenu();
    void insertIntoPattern(const QString &text);
    void updateBaseLabel();
    void immediateBuild();
    void populatePreview();
    void updateSummary();
    void applyEdit(QTreeWidgetItem *item);
    QString rowPath(QTreeWidgetItem *item) const;
    void collectComicRows(QTreeWidgetItem *item, QList<QTreeWidgetItem *> *rows) const;
    bool folderExists(const QString &absolute);
    QString presetsKey() const;
    QString patternKey() const;
    QString defaultPattern() const;
    QList<OrganizeFiles::PatternPreset> loadPresets() const;
    void savePresets(const QList<OrganizeFiles::PatternPreset> &presets);
    void rebuildPresetsMenu();
    void saveSettings();
    void showFailures(const QList<OrganizeFiles::FileFailure> &failures);
    void showResults(const QList<OrganizeFiles::FileMove> &moves, const QList<OrganizeFiles::FileFailure> &failures, bool undo);
    QString displayPath(const QString &path) const;
    // False for any mode other than OrganizeIntoFolders, so a newly added mode would be handled as
    // not organizing.
    bool organizeMode() const { return m_context.mode == OrganizeFiles::OrganizeIntoFolders; }

    OrganizeFiles::DialogContext m_context;
    // Kept as a plain pointer, so the settings object must stay alive for as long as the dialog
    // uses it.
    QSettings *m_settings;

    QStackedWidget *m_stack = nullptr;
    QLineEdit *m_patternEdit = nullptr;
    QLabel *m_patternError = nullptr;
    QMenu *m_presetsMenu = nullptr;
    QWidget *m_baseToggle = nullptr;
    QPushButton *m_selectedFolderButton = nullptr;
    QPushButton *m_libraryRootButton = nullptr;
    QButtonGroup *m_baseGroup = nullptr;
    QLabel *m_baseLabel = nullptr;
    QPushButton *m_removeSelected = nullptr;
    QCheckBox *m_showUnchanged = nullptr;
    QLabel *m_overridesLabel = nullptr;
    QPushButton *m_resetChanges = nullptr;
    QTreeWidget *m_preview = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_counts = nullptr;
    QPushButton *m_runButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_resultsLabel = nullptr;
    QTreeWidget *m_resultsTree = nullptr;
    QListWidget *m_failureList = nullptr;
    QPushButton *m_copyFailures = nullptr;
    QPushButton *m_undoButton = nullptr;

    QTimer *m_buildTimer = nullptr;
    // Destroying a QThread that is still running aborts the program, so each thread has to finish
    // before its object goes.
    QThread *m_planThread = nullptr;
    OrganizeFiles::PlanWorker *m_planWorker = nullptr;
    QThread *m_moveThread = nullptr;
    OrganizeFiles::MoveWorker *m_moveWorker = nullptr;
    QThread *m_undoThread = nullptr;
    OrganizeFiles::UndoWorker *m_undoWorker = nullptr;

    OrganizeFiles::Overrides m_overrides;
    QList<OrganizeFiles::PlannedMove> m_plan;
    QHash<QString, QString> m_plannedTargets;
    // Can hold false as well as true. QHash::value() also gives false for an absent key, so a
    // lookup must check for the key to tell "known missing" from "not checked".
    QHash<QString, bool> m_folderCache;
    QString m_lastJournalPath;
    QList<OrganizeFiles::FileMove> m_submittedMoves;
    QList<OrganizeFiles::FileMove> m_doneMoves;
    int m_newFolderCount = 0;
    // quint64 is the same type as the qulonglong in the signals, so the number crosses them
    // without narrowing.
    quint64 m_generation = 0;
    bool m_populating = false;
    bool m_patternValid = true;
    bool m_moveRunning = false;
    bool m_undoRunning = false;
    // Starts true because no plan exists when the dialog is created.
    bool m_buildPending = true;
};

#endif
