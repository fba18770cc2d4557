#ifndef COMICVINEDIALOG_H
#define COMICVINEDIALOG_H

#include "comicdb.h"
#include "comicvineconnection.h"
#include "dialogaskers.h"
#include "selectedvolumeinfo.h"
#include "themable.h"
#include "volumesearchquery.h"

#include <QDialog>
#include <QFuture>
#include <QList>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

class ApiKeyStore;
class ComicVineClient;
class QLabel;
class QPushButton;
class QStackedWidget;
class SearchSingleComic;
class SearchVolume;
class SelectComic;
class SelectVolume;
class SeriesQuestion;
class SortVolumeComics;
class TitleHeader;
class ZimbrelBusyWidget;

// The wizard that looks the selected comics up on Comic Vine and writes the chosen metadata
// into their library: one comic, several comics of one series, or several comics one by one.
// Reused for every run; show() starts one, accepting or closing ends it, and answers that
// arrive for a run that was left are dropped. Failed lookups and writes are shown and the
// wizard stays where the user can try again. Lives on the GUI thread; the detail lookups and
// the database writes run on the global thread pool and post back to it.
class ComicVineDialog : public QDialog, protected Themable
{
    Q_OBJECT
public:
    enum LookupMode { OneComic = 0, WholeSeries = 1, ComicByComic = 2 };
    enum LookupStep {
        StepNone = 0,
        AskingInput = 1,
        ChoosingIssue = 2,
        ChoosingSeries = 3,
        SearchingSeries = 5,
        SearchingExactSeries = 6,
        MatchingIssues = 7,
        FetchingIssues = 8,
    };

    // The key is looked up in `store` (the system's credential store by default) when a run starts.
    explicit ComicVineDialog(QWidget *parent = nullptr, ApiKeyStore *store = nullptr);
    ~ComicVineDialog() override;

    void setLibraryDataPath(const QString &path) { m_libraryDataPath = path; }
    void setLibraryRootPath(const QString &path) { m_libraryRootPath = path; }
    void setComics(const QList<ComicDB> &comics) { m_comics = comics; }
    // Tests answer the message boxes themselves.
    void setMessageAsker(DialogAskers::MessageAsker asker) { m_askers.message = std::move(asker); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    LookupMode mode() const { return m_mode; }
    LookupStep step() const { return m_currentStep; }
    int currentIndex() const { return m_currentIndex; }
    TitleHeader *titleHeader() const { return m_titleHeader; }
    QStackedWidget *content() const { return m_content; }
    QLabel *loadingLabel() const { return m_loadingLabel; }
    QPushButton *skipButton() const { return m_skipButton; }
    QPushButton *backButton() const { return m_backButton; }
    QPushButton *nextButton() const { return m_nextButton; }
    QPushButton *searchButton() const { return m_searchButton; }
    QPushButton *closeButton() const { return m_closeButton; }
    SeriesQuestion *seriesQuestionPage() const { return m_seriesQuestionWidget; }
    SearchSingleComic *searchSingleComicPage() const { return m_searchSingleComicWidget; }
    SearchVolume *searchVolumePage() const { return m_searchVolumeWidget; }
    SelectVolume *selectVolumePage() const { return m_selectVolumeWidget; }
    SelectComic *selectComicPage() const { return m_selectComicWidget; }
    SortVolumeComics *sortVolumeComicsPage() const { return m_sortVolumeComicsWidget; }

    // The text a comic's series search starts with.
    static QString searchTextForComic(const ComicDB &comic);

public slots:
    void show();

signals:
    // An answer or a task result arrived for a request that is no longer the wizard's
    // (a newer request, or a run that was left) and was dropped.
    void staleAnswerDropped();

protected slots:
    void goNext();
    void goBack();
    void processClientResults(const QString &string);
    void showSeriesQuestion();
    void showSearchSingleComic(const QString &volume = QString());
    void showSearchVolume(const QString &volume = QString());
    void showLoading(const QString &message = QString());
    void search();
    void searchVolume(const VolumeSearchQuery &query);
    void getVolumeComicsInfo(const QString &vID, int page = 1);
    void launchSearchVolume();
    void launchSearchComic();
    void showSelectVolume(const QString &json);
    void showSelectVolume();
    void showSelectComic(const QString &json);
    void showSortVolumeComics(const QString &json);
    void queryTimeOut();
    void setLoadingMessage(const QString &message);
    void goToNextComic();

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    void restyle(const Theme &theme) override;

private:
    struct ImportOutcome {
        int looked = 0;  // comics asked for
        int written = 0;
        QString lookupError; // the first failed lookup's reason
        QString writeError;
    };

    void setButtons(LookupStep step, QWidget *page, bool back, bool next, bool search, QPushButton *defaultButton);
    void showIssuePage();
    void showSortPage();
    // An issue list that is the service's error: said, and back to the series list.
    bool issueListFailed(const QString &json);
    void showError(const QString &title, const QString &text);
    void clientRefused(const QString &message);
    // A client whose answers count only while it is the latest request of this run.
    ComicVineClient *newClient(quint64 *token);
    // True for the latest request of the run; false (and the drop announced) otherwise.
    bool isCurrent(quint64 token);
    bool isCurrentRun(quint64 run);
    void finishLater();
    void importSeriesMetadata(const QList<std::pair<ComicDB, QString>> &pairs, const SelectedVolumeInfo &volume);
    void importComicMetadata(const QString &issueId, const SelectedVolumeInfo &volume);
    void postLoadingMessage(quint64 run, const QString &message);
    void seriesImported(quint64 run, const ImportOutcome &outcome);
    void comicImported(quint64 run, const ImportOutcome &outcome);
    static QString subtitleForComic(const ComicDB &comic);
    static ImportOutcome lookUpAndWrite(const QList<std::pair<ComicDB, QString>> &pairs,
                                        const SelectedVolumeInfo &volume, const QString &libraryDataPath,
                                        const ComicVineConnection &connection,
                                        const std::function<void(const QString &)> &progress,
                                        const std::function<bool()> &cancelled);

    QString m_libraryDataPath;
    QString m_libraryRootPath;
    ApiKeyStore *m_store;
    ComicVineConnection m_connection;
    bool m_connectionPending = false;
    std::optional<VolumeSearchQuery> m_pendingSearch;
    LookupMode m_mode = OneComic;
    LookupStep m_currentStep = StepNone;
    int m_currentIndex = 0;
    // Read by the worker tasks: a run that ended writes nothing.
    std::atomic<quint64> m_run = 0;
    quint64 m_requestToken = 0;
    QList<QFuture<void>> m_tasks;

    TitleHeader *m_titleHeader;
    QPushButton *m_skipButton;
    QPushButton *m_backButton;
    QPushButton *m_nextButton;
    QPushButton *m_searchButton;
    QPushButton *m_closeButton;
    QStackedWidget *m_content;
    QLabel *m_loadingLabel;
    ZimbrelBusyWidget *m_busyIndicator;
    QList<ComicDB> m_comics;

    SeriesQuestion *m_seriesQuestionWidget;
    SearchSingleComic *m_searchSingleComicWidget;
    SearchVolume *m_searchVolumeWidget;
    SelectVolume *m_selectVolumeWidget;
    SelectComic *m_selectComicWidget;
    SortVolumeComics *m_sortVolumeComicsWidget;

    VolumeSearchQuery m_currentVolumeSearchQuery;
    QString m_currentVolumeId;
    DialogAskers m_askers;
};

#endif
