#ifndef COMICVINEALLVOLUMECOMICSRETRIEVER_H
#define COMICVINEALLVOLUMECOMICSRETRIEVER_H

#include "comicvineconnection.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// Fetches every page of a volume's issue list, one after the other, and hands on one answer
// made of all their results. It asks for no more pages than the first answer's total allows
// and stops when an answer would not move the offset on. GUI thread; delete it after finished().
class ComicVineAllVolumeComicsRetriever : public QObject
{
    Q_OBJECT
public:
    ComicVineAllVolumeComicsRetriever(const ComicVineConnection &connection, const QString &volumeId,
                                      QObject *parent = nullptr);

    void requestPage(qint64 offset);
    // The results of every usable page so far as one answer of page 1 of 1.
    QString mergedResponse() const;

    // The service's page size, whatever limit was asked for.
    static constexpr int pageSize = 100;

signals:
    void allVolumeComicsInfo(const QString &json);
    void finished();
    void timeOut();
    // A page was refused (too large); the text is for the user. finished() follows.
    void failed(const QString &message);

protected slots:
    void appendVolumeComicsInfo(const QByteArray &data);

private:
    void finish();

    ComicVineConnection m_connection;
    QString m_volumeId;
    QList<QByteArray> m_pages;
    qint64 m_lastOffset = -1;
    qint64 m_pageLimit = -1;
};

#endif
