/*
 * Declares the page where the user picks a series from the search results. Callers set the
 * connection, pass each answer to load(), respond to loadPage() with another search, and read the
 * choice back at the end.
 */
#ifndef SELECTVOLUME_H
#define SELECTVOLUME_H

#include "comicvineconnection.h"
#include "selectedvolumeinfo.h"
#include "themable.h"
#include "volumesearchquery.h"

#include <QModelIndex>
#include <QWidget>

class QLabel;
class QSortFilterProxyModel;
class ScraperCoverLabel;
class ScraperDetailsPane;
class ScraperLineEdit;
class ScraperResultsPaginator;
class ScraperScrollLabel;
class ScraperTableView;
class VolumesModel;

// The series found by a search, with the cover and description of the one clicked.
// Owns the volumes model it is given. GUI thread.
class SelectVolume : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit SelectVolume(QWidget *parent = nullptr);
    ~SelectVolume() override;

    // Has to be set before load(), which requests the first row's cover and description at once.
    void setConnection(const ComicVineConnection &connection) { m_connection = connection; }
    // Takes the model over, deleting the one before; sorts by name and selects the first row.
    void load(VolumesModel *model, const VolumeSearchQuery &lastSearch, const QString &json);
    void clearFilter();
    SelectedVolumeInfo getSelectedVolumeInfo();

    ScraperLineEdit *filterEdit() const { return m_filterEdit; }
    ScraperTableView *table() const { return m_tableVolumes; }
    // Its row numbers are those of the table; rows of volumesModel() differ from them once sorted
    // or filtered.
    QSortFilterProxyModel *proxyModel() const { return m_proxyModel; }
    VolumesModel *volumesModel() const { return m_model; }
    ScraperResultsPaginator *paginator() const { return m_paginator; }
    ScraperCoverLabel *coverLabel() const;
    ScraperScrollLabel *descriptionLabel() const;
    QString currentVolumeDescription() const { return m_selectedVolumeDescription; }

signals:
    // Asks for another page of the last search; the table keeps its rows until load() is called
    // with the result.
    void loadPage(const VolumeSearchQuery &query);

public slots:
    void loadVolumeInfo(const QModelIndex &mi);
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
    ScraperLineEdit *m_filterEdit;
    QSortFilterProxyModel *m_proxyModel;
    ScraperTableView *m_tableVolumes;
    // Owned here and deleted by load() or the destructor; null until the first load().
    VolumesModel *m_model = nullptr;
    ScraperResultsPaginator *m_paginator;
    ScraperDetailsPane *m_details;
    // Kept so that the arrows can repeat the search with another page number.
    VolumeSearchQuery m_lastSearch;
    // Holds the description without the styling added for display.
    QString m_selectedVolumeDescription;
};

#endif
