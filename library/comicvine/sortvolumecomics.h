#ifndef SORTVOLUMECOMICS_H
#define SORTVOLUMECOMICS_H

#include "comicdb.h"
#include "themable.h"

#include <QList>
#include <QModelIndexList>
#include <QWidget>

#include <utility>

class LocalComicListModel;
class QLabel;
class QWidget;
class ScraperResultsPaginator;
class ScraperTableView;
class ScrapperToolButton;
class VolumeComicsModel;

// The user's comics beside the issues of their series, to be lined up row by row.
// Owns the two models it builds. GUI thread.
class SortVolumeComics : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit SortVolumeComics(QWidget *parent = nullptr);
    ~SortVolumeComics() override;

    void setData(const QList<ComicDB> &comics, const QString &json, const QString &vID);
    // Each comic with the id of the issue beside it; rows without a comic or an issue are left out.
    QList<std::pair<ComicDB, QString>> getMatchingInfo();

    ScraperTableView *comicsTable() const { return m_tableFiles; }
    ScraperTableView *issuesTable() const { return m_tableVolumeComics; }
    LocalComicListModel *localComicsModel() const { return m_localComicsModel; }
    VolumeComicsModel *issuesModel() const { return m_volumeComicsModel; }
    ScraperResultsPaginator *paginator() const { return m_paginator; }
    ScrapperToolButton *moveUpButton() const { return m_moveUpButton; }
    ScrapperToolButton *moveDownButton() const { return m_moveDownButton; }

signals:
    void loadPage(const QString &volumeId, int page);

public slots:
    void synchronizeScroll(int pos);
    void moveUpCL();
    void moveDownCL();
    void removeSelectedComics();
    void restoreAllComics();

private slots:
    void loadNextPage();
    void loadPreviousPage();

protected:
    void restyle(const Theme &theme) override;

private:
    QModelIndexList selectedComicRows() const;

    QLabel *m_label;
    QLabel *m_sortLabel;
    ScraperTableView *m_tableFiles;
    ScraperTableView *m_tableVolumeComics;
    LocalComicListModel *m_localComicsModel = nullptr;
    VolumeComicsModel *m_volumeComicsModel = nullptr;
    ScraperResultsPaginator *m_paginator;
    ScrapperToolButton *m_moveUpButton;
    ScrapperToolButton *m_moveDownButton;
    QString m_currentVolumeId;
};

#endif
