#ifndef COMICVINECLIENT_H
#define COMICVINECLIENT_H

#include "comicvineconnection.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// The requests of the Comic Vine web API. One HttpWorker thread per request; the asynchronous
// slots are called on the GUI thread and answer there by signal (an answer signal, then
// finished(); or timeOut() alone). The synchronous ones block the calling worker task.
// Without a key or with an address that is not accepted nothing is sent: the asynchronous
// forms emit failed() then finished(), the synchronous ones report an error.
// Request addresses carry the key: they are never logged. An answer longer than
// maximumAnswerSize is not read (failed(), or an error for the synchronous forms), and an id that
// is not a decimal number is never put into a request.
class ComicVineClient : public QObject
{
    Q_OBJECT
public:
    explicit ComicVineClient(const ComicVineConnection &connection, QObject *parent = nullptr);

    const ComicVineConnection &connection() const { return m_connection; }

    // Far above any real answer or cover of the service, far below what would hurt to hold.
    static constexpr qint64 maximumAnswerSize = 16 * 1024 * 1024;
    // Why the last synchronous fetch failed, for the user; empty after one that worked.
    QString lastProblem() const { return m_lastProblem; }
    // The service's ids are decimal numbers; anything else is refused before a request is built.
    static bool isServiceId(const QString &id);
    static QString tooLargeText();

signals:
    void searchResult(const QString &json);
    void seriesDetail(const QString &json);
    void comicDetail(const QString &json);
    void seriesCover(const QByteArray &image);
    void comicCover(const QByteArray &image);
    void volumeComicsInfo(const QString &json);
    void timeOut();
    void finished();
    // A request that was refused before anything was sent; the text is for the user.
    void failed(const QString &message);

public slots:
    void search(const QString &query, int page = 1);
    void searchExactVolume(const QString &query, int page = 1);
    void getSeriesDetail(const QString &id);
    void getSeriesCover(const QString &url);
    void getVolumeComicsInfo(const QString &idVolume, int page = 1);
    void getAllVolumeComicsInfo(const QString &idVolume);
    QByteArray getComicDetail(const QString &id, bool &outError, bool &outTimeout);
    void getComicDetailAsync(const QString &id);
    void getComicCover(const QString &url);
    QByteArray getStoryArcDetail(const QString &id, bool &outError, bool &outTimeout);

protected slots:
    void proccessVolumesSearchData(const QByteArray &data);
    void proccessSeriesDetailData(const QByteArray &data);
    void processVolumeComicsInfo(const QByteArray &data);
    void proccessComicDetailData(const QByteArray &data);

private:
    using BodySlot = void (ComicVineClient::*)(const QByteArray &);
    void startRequest(const QString &templateText, const QString &first, const QString &second, BodySlot slot);
    void startIdRequest(const QString &templateText, const QString &id, const QString &second, BodySlot slot);
    void startCover(const QString &url, void (ComicVineClient::*coverSignal)(const QByteArray &));
    QByteArray fetchNow(const QString &templateText, const QString &id, bool &outError, bool &outTimeout);
    void refuseLater(const QString &message);

    ComicVineConnection m_connection;
    QString m_lastProblem;
};

// Fills a request template: %1 and %2 in one pass (so text placed there is never read as a
// placeholder), each value percent-encoded as UTF-8, then the service address and the key.
QString comicVineRequestUrl(const QString &templateText, const ComicVineConnection &connection,
                            const QString &first, const QString &second = QString());

#endif
