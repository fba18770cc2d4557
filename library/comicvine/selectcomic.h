#ifndef SELECTCOMIC_H
#define SELECTCOMIC_H

#include "comicvineconnection.h"
#include "themable.h"

#include <QModelIndex>
#include <QWidget>

class QLabel;
class ScraperCoverLabel;
class ScraperDetailsPane;
class ScraperResultsPaginator;
class ScraperScrollLabel;
class ScraperTableView;
class VolumeComicsModel;

// The issues of the chosen series, with the cover and description of the one clicked.
// Owns the issues model it is given. GUI thread.
class SelectComic : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit SelectComic(QWidget *parent = nullptr);
    ~SelectComic() override;

    void setConnection(const ComicVineConnection &connection) { m_connection = connection; }
    // Takes the model over, deleting the one before; selects the first row.
    void load(VolumeComicsModel *model, const QString &volumeId, const QString &json);
    QString getSelectedComicId();

    ScraperTableView *table() const { return m_tableComics; }
    VolumeComicsModel *comicsModel() const { return m_model; }
    ScraperResultsPaginator *paginator() const { return m_paginator; }
    ScraperCoverLabel *coverLabel() const;
    ScraperScrollLabel *descriptionLabel() const;

signals:
    void loadPage(const QString &volumeId, int page);

public slots:
    void loadComicInfo(const QModelIndex &mi);
    void setCover(const QByteArray &bytes);
    void setDescription(const QString &jsonDetail);

private slots:
    void loadNextPage();
    void loadPreviousPage();

protected:
    void restyle(const Theme &theme) override;

private:
    ComicVineConnection m_connection;
    QLabel *m_label;
    ScraperTableView *m_tableComics;
    VolumeComicsModel *m_model = nullptr;
    ScraperResultsPaginator *m_paginator;
    ScraperDetailsPane *m_details;
    QString m_volumeId;
};

#endif
