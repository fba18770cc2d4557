/*
 * Runs the Comic Vine lookup as a chain of pages in one stacked widget: ask for a series name,
 * choose a series, choose or match issues, then fetch the details and write them. Each network
 * answer arrives as a signal and decides the next page, while m_currentStep remembers what was
 * being waited for, so that a failure can lead back to the right page. Two counters guard against
 * late arrivals: m_requestToken identifies the latest request, m_run the current showing of the
 * dialog. Both are raised when a run starts and when it ends. The detail lookups and the database
 * write run in a worker task that gets copies of its input and posts its outcome back to the GUI
 * thread.
 */
#include "comicvinedialog.h"

#include "apikeystore.h"
#include "busyindicator.h"
#include "comicvineapikey.h"
#include "comicvineclient.h"
#include "comicvinejsonparser.h"
#include "metadatawriter.h"
#include "qslog.h"
#include "responseparser.h"
#include "searchsinglecomic.h"
#include "searchvolume.h"
#include "selectcomic.h"
#include "selectvolume.h"
#include "seriesquestion.h"
#include "sortvolumecomics.h"
#include "titleheader.h"
#include "volumecomicsmodel.h"
#include "volumesmodel.h"
#include "zimbrelbusywidget.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

QString fileNameOf(const ComicDB &comic)
{
    return QFileInfo(comic.path).fileName();
}

// Shared by the message box of queryTimeOut() and the worker's lookUpAndWrite(), so a time-out
// reads the same in both places.
QString timeOutText()
{
    return QStringLiteral("Time out connecting to Comic Vine");
}

// Why an issue detail answer cannot be written: empty when it can.
QString issueDetailProblem(const QByteArray &body)
{
    ResponseParser parser;
    parser.loadJSONResponse(QString::fromUtf8(body));
    if (parser.hasError())
        return parser.errorText();
    // The body is parsed a second time because the parser is only asked for errors and the count,
    // while the shape of "results" matters here too: one issue is an object. If "results" is a
    // list, even with a positive count, there is no issue to read and the answer is refused.
    const QVariantMap answer = QJsonDocument::fromJson(body).toVariant().toMap();
    if (parser.resultCount() <= 0 || answer.value(QStringLiteral("results")).typeId() != QMetaType::QVariantMap)
        return QCoreApplication::translate("ComicVineDialog", "Comic Vine has no information about this issue.");
    return {};
}

} // namespace

// The widgets are created without a parent; the layouts and the stacked widget adopt them below,
// which is what ties their lifetime to the dialog. A new page or button must be added to one of
// these, or nobody deletes it.
ComicVineDialog::ComicVineDialog(QWidget *parent, ApiKeyStore *store)
    : QDialog(parent)
    , m_store(store ? store : &ApiKeyStore::system())
    , m_titleHeader(new TitleHeader)
    , m_skipButton(new QPushButton(tr("skip")))
    , m_backButton(new QPushButton(tr("back")))
    , m_nextButton(new QPushButton(tr("next")))
    , m_searchButton(new QPushButton(tr("search")))
    , m_closeButton(new QPushButton(tr("close")))
    , m_content(new QStackedWidget)
    , m_loadingLabel(new QLabel)
    , m_busyIndicator(new ZimbrelBusyWidget)
    , m_seriesQuestionWidget(new SeriesQuestion)
    , m_searchSingleComicWidget(new SearchSingleComic)
    , m_searchVolumeWidget(new SearchVolume)
    , m_selectVolumeWidget(new SelectVolume)
    , m_selectComicWidget(new SelectComic)
    , m_sortVolumeComicsWidget(new SortVolumeComics)
{
    setModal(true);
    // It shows file names.
    m_loadingLabel->setTextFormat(Qt::PlainText);
    setWindowFlags(windowFlags() | Qt::Window);
    setWindowTitle(tr("Comic Vine Scraper"));

    // Qt does not fire the shortcut of a hidden button, so Backspace goes back only on pages where
    // setButtons() shows this button.
    m_backButton->setShortcut(QKeySequence(Qt::Key_Backspace));
    m_closeButton->setDefault(false);
    // In a dialog, a focused auto-default button becomes the one that Enter presses. Without this,
    // tabbing to close and pressing Enter would end the run instead of pressing the page's default
    // button.
    m_closeButton->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    for (QPushButton *button : { m_skipButton, m_backButton, m_nextButton, m_searchButton, m_closeButton })
        buttons->addWidget(button);

    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->addStretch();
    loadingLayout->addWidget(m_busyIndicator, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    loadingLayout->addStretch();

    // The loading page must be added first, because showLoading() selects it by index 0. The other
    // pages are selected by pointer, so their order is free.
    m_content->addWidget(loading);
    m_content->addWidget(m_seriesQuestionWidget);
    m_content->addWidget(m_searchSingleComicWidget);
    m_content->addWidget(m_searchVolumeWidget);
    m_content->addWidget(m_selectVolumeWidget);
    m_content->addWidget(m_selectComicWidget);
    m_content->addWidget(m_sortVolumeComicsWidget);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 16, 26, 11);
    layout->addWidget(m_titleHeader);
    layout->addWidget(m_content, 1);
    layout->addLayout(buttons);

    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_nextButton, &QPushButton::clicked, this, &ComicVineDialog::goNext);
    connect(m_backButton, &QPushButton::clicked, this, &ComicVineDialog::goBack);
    connect(m_searchButton, &QPushButton::clicked, this, &ComicVineDialog::search);
    connect(m_skipButton, &QPushButton::clicked, this, &ComicVineDialog::goToNextComic);
    connect(m_selectVolumeWidget, &SelectVolume::loadPage, this, &ComicVineDialog::searchVolume);
    // The page number sent along is ignored by getVolumeComicsInfo(), which asks for all issues of
    // the volume at once.
    connect(m_selectComicWidget, &SelectComic::loadPage, this,
            qOverload<const QString &, int>(&ComicVineDialog::getVolumeComicsInfo));
    connect(m_sortVolumeComicsWidget, &SortVolumeComics::loadPage, this,
            qOverload<const QString &, int>(&ComicVineDialog::getVolumeComicsInfo));

    watchTheme(this);
}

ComicVineDialog::~ComicVineDialog()
{
    // The tasks post back to this dialog: it must outlive them.
    for (QFuture<void> &task : m_tasks)
        task.waitForFinished();
}

// Half the screen height, but at least 529, with a width of 1.65 times that. A 2560x1440 screen
// gives 1188x720; a 768 pixel high one gives 384, raised to 529, and so 872 wide. On an upright
// 1080x1920 screen the width would be 1584, more than the screen has, so the minimum size is used.
QSize ComicVineDialog::sizeHint() const
{
    QScreen *screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return minimumSizeHint();
    const int height = qMax(529, int(screen->size().height() * 0.5));
    const int width = int(height * 1.65);
    if (width > screen->size().width())
        return minimumSizeHint();
    return { width, height };
}

QSize ComicVineDialog::minimumSizeHint() const
{
    return { 872, 529 };
}

// The first non-blank text wins, in the order volume, series, alternate series. The values are
// trimmed first, so a tag of only spaces counts as missing. Without any of them the name of the
// comic's folder is the best guess at a series.
QString ComicVineDialog::searchTextForComic(const ComicDB &comic)
{
    for (const QVariant &value : { comic.info.volume, comic.info.series, comic.info.alternateSeries }) {
        const QString text = value.toString().trimmed();
        if (!text.isEmpty())
            return text;
    }
    return comic.getParentFolderName();
}

QString ComicVineDialog::subtitleForComic(const ComicDB &comic)
{
    const QString title = comic.info.title.toString();
    return title.isEmpty() ? fileNameOf(comic) : title;
}

// Starts a new run, so setComics() and the library path must have been set before. QWidget::show()
// is not virtual: a call through a QWidget or QDialog pointer shows the window but does not start
// a run.
void ComicVineDialog::show()
{
    QDialog::show();
    ++m_run;
    ++m_requestToken;
    // Drops the handles of finished tasks so the list does not grow with each run. Tasks of an
    // earlier run that are still working stay in it, since the destructor has to wait for them.
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(), [](const QFuture<void> &task) { return task.isFinished(); }),
                  m_tasks.end());
    // The key comes from the store later; a search asked for before that waits for it.
    m_connection = ComicVineConnection();
    m_connectionPending = true;
    m_pendingSearch.reset();
    // Copied for the callback below: if the dialog is closed, or closed and shown again, before
    // the key arrives, m_run has moved on and the old run's answer must not fill the new run's
    // connection.
    const quint64 run = m_run;
    ComicVineApiKey::currentConnection(*m_store, this, [this, run](const ComicVineConnection &connection) {
        if (run != m_run)
            return;
        m_connection = connection;
        // Must be cleared before the parked search is started below; otherwise searchVolume()
        // would only park it again.
        m_connectionPending = false;
        m_selectVolumeWidget->setConnection(m_connection);
        m_selectComicWidget->setConnection(m_connection);
        // The exchange empties m_pendingSearch before the search starts, so one parked query is
        // sent once.
        if (const std::optional<VolumeSearchQuery> query = std::exchange(m_pendingSearch, std::nullopt))
            searchVolume(*query);
    });

    m_currentIndex = 0;
    m_seriesQuestionWidget->setYes(true);
    m_searchSingleComicWidget->clean();
    m_searchVolumeWidget->clean();
    m_currentVolumeSearchQuery = VolumeSearchQuery();

    if (m_comics.isEmpty())
        return;
    if (m_comics.size() == 1) {
        m_mode = OneComic;
        m_titleHeader->setSubTitle(subtitleForComic(m_comics.first()));
        showSearchSingleComic(searchTextForComic(m_comics.first()));
    } else {
        m_titleHeader->setSubTitle(tr("%1 comics selected").arg(m_comics.size()));
        showSeriesQuestion();
    }
}

// Every page except the loading page is shown through here, which also brings back the buttons
// that showLoading() hid. m_mode must be set before the call, as it decides whether skip is
// visible. Passing the step together with the page keeps goBack() in line with what the user sees.
void ComicVineDialog::setButtons(LookupStep step, QWidget *page, bool back, bool next, bool search,
                                 QPushButton *defaultButton)
{
    m_currentStep = step;
    m_content->setCurrentWidget(page);
    m_backButton->setVisible(back);
    m_nextButton->setVisible(next);
    m_searchButton->setVisible(search);
    m_closeButton->setVisible(true);
    m_skipButton->setVisible(m_mode == ComicByComic);
    for (QPushButton *button : { m_skipButton, m_backButton, m_nextButton, m_searchButton, m_closeButton })
        button->setDefault(button == defaultButton);
}

void ComicVineDialog::showSeriesQuestion()
{
    setButtons(AskingInput, m_seriesQuestionWidget, false, true, false, m_nextButton);
}

void ComicVineDialog::showSearchSingleComic(const QString &volume)
{
    m_searchSingleComicWidget->setVolumeInfo(volume);
    setButtons(AskingInput, m_searchSingleComicWidget, false, false, true, m_searchButton);
}

void ComicVineDialog::showSearchVolume(const QString &volume)
{
    m_searchVolumeWidget->setVolumeInfo(volume);
    setButtons(AskingInput, m_searchVolumeWidget, false, false, true, m_searchButton);
}

void ComicVineDialog::showSelectVolume()
{
    setButtons(ChoosingSeries, m_selectVolumeWidget, true, true, false, m_nextButton);
}

// Fills the series page from a fresh answer. The overload without an argument only returns to the
// list that is already loaded, which is how back, failed issue lists and time-outs reach it
// without a new request.
void ComicVineDialog::showSelectVolume(const QString &json)
{
    showSelectVolume();
    auto *model = new VolumesModel;
    model->load(json);
    m_selectVolumeWidget->load(model, m_currentVolumeSearchQuery, json);
}

void ComicVineDialog::showIssuePage()
{
    setButtons(ChoosingIssue, m_selectComicWidget, true, true, false, m_nextButton);
}

bool ComicVineDialog::issueListFailed(const QString &json)
{
    ResponseParser parser;
    parser.loadJSONResponse(json);
    if (!parser.hasError())
        return false;
    showError(QStringLiteral("Error connecting to ComicVine"), parser.errorText());
    showSelectVolume();
    return true;
}

// The answer is checked before the page is touched: on a service error issueListFailed() has
// already gone back to the series list, and showing the issue page afterwards would undo that.
void ComicVineDialog::showSelectComic(const QString &json)
{
    if (issueListFailed(json))
        return;
    showIssuePage();
    auto *model = new VolumeComicsModel;
    model->load(json);
    m_selectComicWidget->load(model, m_currentVolumeId, json);
}

void ComicVineDialog::showSortPage()
{
    setButtons(MatchingIssues, m_sortVolumeComicsWidget, true, true, false, m_nextButton);
}

void ComicVineDialog::showSortVolumeComics(const QString &json)
{
    if (issueListFailed(json))
        return;
    showSortPage();
    m_sortVolumeComicsWidget->setData(m_comics, json, m_currentVolumeId);
}

// Leaves only close to press, so no second request can be started from the buttons while one is
// running. m_currentStep is not changed here; callers that start a request set it themselves, and
// during an import it keeps the step of the page the import was started from.
void ComicVineDialog::showLoading(const QString &message)
{
    m_loadingLabel->setText(message);
    m_content->setCurrentIndex(0);
    m_backButton->hide();
    m_nextButton->hide();
    m_searchButton->hide();
    m_skipButton->hide();
    m_closeButton->show();
}

void ComicVineDialog::setLoadingMessage(const QString &message)
{
    m_loadingLabel->setText(message);
}

void ComicVineDialog::goNext()
{
    m_selectVolumeWidget->clearFilter();
    QWidget *page = m_content->currentWidget();
    if (page == m_seriesQuestionWidget) {
        if (m_seriesQuestionWidget->getYes()) {
            // Set before showSearchVolume(), because setButtons() reads the mode for the skip
            // button, and search() and goBack() later choose their page by it.
            m_mode = WholeSeries;
            showSearchVolume(m_comics.first().getParentFolderName());
        } else {
            m_mode = ComicByComic;
            m_currentStep = StepNone;
            const ComicDB &comic = m_comics.at(m_currentIndex);
            m_titleHeader->setSubTitle(
                tr("comic %1 of %2 - %3").arg(m_currentIndex + 1).arg(m_comics.size()).arg(subtitleForComic(comic)));
            showLoading(tr("Looking for volume..."));
            // The first comic is searched for at once, by exact match and from page 1. The
            // following ones stop at the search page with the text filled in, see goToNextComic().
            searchVolume({ searchTextForComic(comic), 1, true });
        }
    } else if (page == m_selectVolumeWidget) {
        const QString id = m_selectVolumeWidget->getSelectedVolumeInfo().id;
        // Nothing is selected, so the page stays as it is.
        if (id.isEmpty())
            return;
        m_currentVolumeId = id;
        getVolumeComicsInfo(m_currentVolumeId, 1);
    } else if (page == m_sortVolumeComicsWidget) {
        const QList<std::pair<ComicDB, QString>> pairs = m_sortVolumeComicsWidget->getMatchingInfo();
        showLoading();
        importSeriesMetadata(pairs, m_selectVolumeWidget->getSelectedVolumeInfo());
    } else if (page == m_selectComicWidget) {
        const QString issueId = m_selectComicWidget->getSelectedComicId();
        if (issueId.isEmpty())
            return;
        showLoading();
        importComicMetadata(issueId, m_selectVolumeWidget->getSelectedVolumeInfo());
    }
}

// Chooses the target by step, not by visible page, because it is also called after a failed
// search, when the loading page is showing. In that case the step is one of the searching ones and
// the default branch leads to the search page, with the last query's text to correct.
void ComicVineDialog::goBack()
{
    m_selectVolumeWidget->clearFilter();
    switch (m_currentStep) {
    case ChoosingIssue:
        // One by one, back leads to this comic's series list as it does for a single comic.
        showSelectVolume();
        break;
    case MatchingIssues:
        showSelectVolume();
        break;
    default:
        if (m_mode == WholeSeries)
            showSearchVolume(m_currentVolumeSearchQuery.volume);
        else
            showSearchSingleComic(m_currentVolumeSearchQuery.volume);
        break;
    }
}

void ComicVineDialog::search()
{
    // The search page for one comic serves both OneComic and ComicByComic, so only WholeSeries
    // needs to be told apart.
    if (m_mode == WholeSeries)
        launchSearchVolume();
    else
        launchSearchComic();
}

void ComicVineDialog::launchSearchVolume()
{
    showLoading(tr("Looking for volume..."));
    searchVolume({ m_searchVolumeWidget->getVolumeInfo(), 1, m_searchVolumeWidget->getExactMatch() });
}

void ComicVineDialog::launchSearchComic()
{
    showLoading(tr("Looking for volume..."));
    searchVolume({ m_searchSingleComicWidget->getVolumeInfo(), 1, m_searchSingleComicWidget->getExactMatch() });
}

// Tokens only grow: newClient() takes the next one, and show() and done() raise the counter
// without handing it out. If request 4 is still open when request 5 is made, the answer to 4 no
// longer matches and is dropped.
bool ComicVineDialog::isCurrent(quint64 token)
{
    if (token == m_requestToken)
        return true;
    emit staleAnswerDropped();
    return false;
}

// The counterpart of isCurrent() for worker tasks, which belong to a run and not to a single
// request.
bool ComicVineDialog::isCurrentRun(quint64 run)
{
    if (run == m_run)
        return true;
    emit staleAnswerDropped();
    return false;
}

// Makes the client and wires up its failures and clean-up; the caller connects the result signal
// it expects, with the returned token, and only then starts the request. Creating a client makes
// all earlier requests stale, so one is made only when it is going to be used.
ComicVineClient *ComicVineDialog::newClient(quint64 *token)
{
    auto *client = new ComicVineClient(m_connection);
    *token = ++m_requestToken;
    const quint64 mine = *token;
    // The client has no parent and disposes of itself. deleteLater() only posts an event, so the
    // handlers connected after it still run while the client exists.
    connect(client, &ComicVineClient::finished, client, &QObject::deleteLater);
    connect(client, &ComicVineClient::timeOut, client, &QObject::deleteLater);
    connect(client, &ComicVineClient::timeOut, this, [this, mine] {
        if (isCurrent(mine))
            queryTimeOut();
    });
    connect(client, &ComicVineClient::failed, this, [this, mine](const QString &message) {
        if (isCurrent(mine))
            clientRefused(message);
    });
    return client;
}

void ComicVineDialog::searchVolume(const VolumeSearchQuery &query)
{
    showLoading(tr("Looking for volume..."));
    m_currentVolumeSearchQuery = query;
    // Without the key no request can be made yet. The query is parked, a later one replacing it,
    // and the callback in show() sends it. The step is set as if the search were under way, so the
    // wizard's state reads the same while it waits.
    if (m_connectionPending) {
        m_currentStep = query.exactMatch ? SearchingExactSeries : SearchingSeries;
        m_pendingSearch = query;
        return;
    }

    quint64 token = 0;
    ComicVineClient *client = newClient(&token);
    connect(client, &ComicVineClient::searchResult, this, [this, token](const QString &json) {
        if (isCurrent(token))
            processClientResults(json);
    });
    if (query.exactMatch) {
        m_currentStep = SearchingExactSeries;
        client->searchExactVolume(query.volume, query.page);
    } else {
        m_currentStep = SearchingSeries;
        client->search(query.volume, query.page);
    }
}

// Used for the first fetch and for the list pages' reload requests. The mode is read when the
// answer arrives: WholeSeries goes on to matching all comics with issues, the other modes to
// choosing one issue.
void ComicVineDialog::getVolumeComicsInfo(const QString &vID, int)
{
    showLoading(tr("Retrieving volume info..."));
    m_currentStep = FetchingIssues;

    quint64 token = 0;
    ComicVineClient *client = newClient(&token);
    connect(client, &ComicVineClient::volumeComicsInfo, this, [this, token](const QString &json) {
        if (!isCurrent(token))
            return;
        if (m_mode == WholeSeries)
            showSortVolumeComics(json);
        else
            showSelectComic(json);
    });
    QLOG_TRACE() << vID;
    client->getAllVolumeComicsInfo(vID);
}

void ComicVineDialog::processClientResults(const QString &string)
{
    ResponseParser parser;
    parser.loadJSONResponse(string);
    // m_currentStep is still a searching step here, so goBack() ends on the search page of the
    // current mode.
    if (parser.hasError()) {
        showError(QStringLiteral("Error connecting to ComicVine"), parser.errorText());
        goBack();
        return;
    }
    // Finding nothing is not an error: the user returns to the search page, with the text kept for
    // another try, and no message is shown.
    if (parser.resultCount() != 0)
        showSelectVolume(string);
    else if (m_mode == WholeSeries)
        showSearchVolume(m_currentVolumeSearchQuery.volume);
    else
        showSearchSingleComic(m_currentVolumeSearchQuery.volume);
}

// Reached only for the latest request, as newClient() checks the token first. The loading page has
// no way back of its own, so the step decides where to go: a timed-out search returns to the
// search page, a timed-out issue list to the series list, which is still loaded.
void ComicVineDialog::queryTimeOut()
{
    m_askers.completed().message(this, DialogAskers::MessageKind::Warning, QStringLiteral("Comic Vine error"),
                                 timeOutText());
    switch (m_currentStep) {
    case StepNone:
    case SearchingSeries:
    case SearchingExactSeries:
        if (m_mode == WholeSeries)
            showSearchVolume(m_currentVolumeSearchQuery.volume);
        else
            showSearchSingleComic(m_currentVolumeSearchQuery.volume);
        break;
    case FetchingIssues:
        showSelectVolume();
        break;
    default:
        break;
    }
}

void ComicVineDialog::clientRefused(const QString &message)
{
    showError(QStringLiteral("Error connecting to ComicVine"), message);
    // goBack() would treat FetchingIssues as its default case and throw the user back to the
    // search page, although the chosen series list is still there.
    if (m_currentStep == FetchingIssues)
        showSelectVolume();
    else
        goBack();
}

void ComicVineDialog::showError(const QString &title, const QString &text)
{
    m_askers.completed().message(nullptr, DialogAskers::MessageKind::Critical, title, text);
}

// Serves the skip button as well as a finished import. With 3 comics the indexes are 0 to 2: from
// 1 it moves on to "comic 3 of 3", from 2 it ends the run. The mode stays ComicByComic, and the
// next comic's search waits for the user.
void ComicVineDialog::goToNextComic()
{
    if (m_mode == OneComic || m_currentIndex >= m_comics.size() - 1) {
        finishLater();
        return;
    }
    ++m_currentIndex;
    const ComicDB &comic = m_comics.at(m_currentIndex);
    m_titleHeader->setSubTitle(
        tr("comic %1 of %2 - %3").arg(m_currentIndex + 1).arg(m_comics.size()).arg(subtitleForComic(comic)));
    showSearchSingleComic(searchTextForComic(comic));
}

// Closes from the event loop, after the handler that decided it has returned. The user may close
// or reopen the dialog in between, so the run is checked again; otherwise accept() would end a run
// that has just begun.
void ComicVineDialog::finishLater()
{
    const quint64 run = m_run;
    QMetaObject::invokeMethod(
        this,
        [this, run] {
            if (!isCurrentRun(run))
                return;
            m_selectVolumeWidget->clearFilter();
            accept();
        },
        Qt::QueuedConnection);
}

// Called on a worker thread, where widgets must not be touched, hence the queued call. A late
// progress text is dropped without staleAnswerDropped(), which is kept for answers and task
// results.
void ComicVineDialog::postLoadingMessage(quint64 run, const QString &message)
{
    QMetaObject::invokeMethod(
        this,
        [this, run, message] {
            if (run == m_run)
                setLoadingMessage(message);
        },
        Qt::QueuedConnection);
}

// Runs on a worker thread and is static so that it cannot reach the dialog's members; what it
// needs comes in as arguments. All lookups are done first and the good ones are written together
// at the end. With 5 pairs of which 2 fail, looked is 5, written is 3 and lookupError holds the
// first of the two reasons.
ComicVineDialog::ImportOutcome ComicVineDialog::lookUpAndWrite(const QList<std::pair<ComicDB, QString>> &pairs,
                                                              const SelectedVolumeInfo &volume,
                                                              const QString &libraryDataPath,
                                                              const ComicVineConnection &connection,
                                                              const std::function<void(const QString &)> &progress,
                                                              const std::function<bool()> &cancelled)
{
    ImportOutcome outcome;
    QList<MetadataWriter::ScrapedComic> updated;
    for (const auto &[comic, issueId] : pairs) {
        // Asked before each lookup. Nothing has been written at this point, so a run left during
        // the lookups changes nothing in the library.
        if (cancelled())
            return outcome;
        ++outcome.looked;
        ComicVineClient client(connection);
        bool error = false;
        bool timedOut = false;
        const QByteArray body = client.getComicDetail(issueId, error, timedOut);
        QString problem;
        if (timedOut) {
            problem = timeOutText();
        } else {
            // The client's own problem text comes first, then the reason found in the body. The
            // general sentence is used only if the request failed and the body gave no reason or
            // was not JSON at all. The literal below has to match the text ResponseParser gives
            // for unreadable JSON, or that case would show the bare parser message.
            problem = issueDetailProblem(body);
            // An HTTP error page says little; the service's own error text says more.
            if (!client.lastProblem().isEmpty())
                problem = client.lastProblem();
            else if (error && (problem.isEmpty() || problem == QLatin1String("Json syntax error")))
                problem = QCoreApplication::translate("ComicVineDialog", "Comic Vine could not be reached.");
        }
        if (!problem.isEmpty()) {
            if (outcome.lookupError.isEmpty())
                outcome.lookupError = problem;
            // One failed comic does not stop the others; it is missing from the write and shows up
            // as the difference between looked and written.
            continue;
        }
        ComicDB result = parseComicInfo(comic, QString::fromUtf8(body), volume, connection);
        // Taken from the id that was asked for, and set after parsing so that it holds whatever
        // the answer contained.
        result.info.comicVineID = issueId;
        updated.append({ comic, result });
        progress(QCoreApplication::translate("ComicVineDialog", "Retrieving tags for : %1").arg(fileNameOf(comic)));
    }
    // With every lookup failed there is nothing to write: written stays 0, writeError stays empty,
    // and lookupError tells the reason.
    if (!updated.isEmpty()) {
        QString writeError;
        if (MetadataWriter::writeComicsInfo(updated, libraryDataPath, &writeError, cancelled))
            outcome.written = int(updated.size());
        else
            outcome.writeError = writeError;
    }
    return outcome;
}

// Everything the task needs is copied on the GUI thread first, because the members may change
// while it runs. Through `this` the task only reads the atomic m_run and posts queued calls; the
// destructor waits for the tasks in m_tasks, so a task must be appended there to be covered.
void ComicVineDialog::importSeriesMetadata(const QList<std::pair<ComicDB, QString>> &pairs,
                                           const SelectedVolumeInfo &volume)
{
    const quint64 run = m_run;
    const QString dataPath = m_libraryDataPath;
    const ComicVineConnection connection = m_connection;
    m_tasks.append(QtConcurrent::run([this, run, pairs, volume, dataPath, connection] {
        const ImportOutcome outcome = lookUpAndWrite(pairs, volume, dataPath, connection,
                                                     [this, run](const QString &text) { postLoadingMessage(run, text); },
                                                     [this, run] { return m_run != run; });
        QMetaObject::invokeMethod(
            this, [this, run, outcome] { seriesImported(run, outcome); }, Qt::QueuedConnection);
    }));
}

// The same task as for a series, with a list of one pair, so written can only be 0 or 1. The comic
// is picked here, while m_currentIndex still points to it.
void ComicVineDialog::importComicMetadata(const QString &issueId, const SelectedVolumeInfo &volume)
{
    const quint64 run = m_run;
    const QString dataPath = m_libraryDataPath;
    const ComicVineConnection connection = m_connection;
    const QList<std::pair<ComicDB, QString>> pairs { { m_comics.at(m_currentIndex), issueId } };
    m_tasks.append(QtConcurrent::run([this, run, pairs, volume, dataPath, connection] {
        const ImportOutcome outcome = lookUpAndWrite(pairs, volume, dataPath, connection,
                                                     [this, run](const QString &text) { postLoadingMessage(run, text); },
                                                     [this, run] { return m_run != run; });
        QMetaObject::invokeMethod(
            this, [this, run, outcome] { comicImported(run, outcome); }, Qt::QueuedConnection);
    }));
}

// A write error is handled first: written is then 0, and the comparison below would wrongly report
// the comics as failed lookups.
void ComicVineDialog::seriesImported(quint64 run, const ImportOutcome &outcome)
{
    if (!isCurrentRun(run))
        return;
    if (!outcome.writeError.isEmpty()) {
        showError(tr("Comic Vine Scraper"),
                  tr("The information could not be written into the library: %1").arg(outcome.writeError));
        showSortPage();
        return;
    }
    // For 5 comics with 3 written this says "2 of 5". The 3 are already in the library; the page
    // comes back with its matching as it was, and next starts the import again from that matching.
    if (outcome.written < outcome.looked) {
        showError(tr("Comic Vine Scraper"),
                  tr("%1 of %2 comics could not be looked up and were left unchanged: %3")
                      .arg(outcome.looked - outcome.written)
                      .arg(outcome.looked)
                      .arg(outcome.lookupError));
        showSortPage();
        return;
    }
    finishLater();
}

// Both failures lead back to the issue page without reloading it, so the user can pick another
// issue or try again. In ComicByComic the index has not moved yet, so a retry is for the same
// comic.
void ComicVineDialog::comicImported(quint64 run, const ImportOutcome &outcome)
{
    if (!isCurrentRun(run))
        return;
    if (!outcome.writeError.isEmpty() || outcome.written == 0) {
        const QString text = outcome.writeError.isEmpty()
            ? tr("The comic's information could not be looked up: %1").arg(outcome.lookupError)
            : tr("The information could not be written into the library: %1").arg(outcome.writeError);
        showError(tr("Comic Vine Scraper"), text);
        showIssuePage();
        return;
    }
    if (m_mode != OneComic && m_currentIndex < m_comics.size() - 1)
        goToNextComic();
    else
        finishLater();
}

void ComicVineDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    m_selectVolumeWidget->clearFilter();
}

// Accepting, rejecting, Escape and closing the window all pass through here, as QDialog's close
// event rejects. Raising m_run also makes a running task's cancelled() check true. It has to
// happen before QDialog::done(), which emits finished(): a slot that calls show() from there
// starts a new run, and raising the counters afterwards would end it at once.
void ComicVineDialog::done(int result)
{
    // Whatever is still on its way belongs to the run that ends here.
    ++m_run;
    ++m_requestToken;
    QDialog::done(result);
}

void ComicVineDialog::restyle(const Theme &theme)
{
    const MetadataScraperDialogTheme &section = theme.metadataScraperDialog;
    setStyleSheet(section.dialogQSS);
    for (QPushButton *button : { m_skipButton, m_backButton, m_nextButton, m_searchButton, m_closeButton })
        button->setStyleSheet(section.borderedButtonQSS);
    m_loadingLabel->setStyleSheet(section.smallLabelQSS);
    m_busyIndicator->busyIndicator->setColor(section.busyIndicatorColor);
    m_busyIndicator->busyIndicator->update();
}
