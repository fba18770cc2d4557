#ifndef FOLDERMODELPROXY_H
#define FOLDERMODELPROXY_H

#include <QMap>
#include <QSortFilterProxyModel>

class FolderItem;

// Narrows the folder tree to the folders of a search result (and their ancestors).
class FolderModelProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit FolderModelProxy(QObject *parent = nullptr);
    ~FolderModelProxy() override;

    // Takes root (and its tree); copies the map's entries, the caller deletes the map object.
    void setFilterData(QMap<qulonglong, FolderItem *> *filteredItems, FolderItem *root);
    void clearFilter();
    bool isFilterEnabled() const { return m_filterEnabled; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    FolderItem *m_searchRoot = nullptr;
    QMap<qulonglong, FolderItem *> m_filteredIds;
    bool m_filterEnabled = false;
};

#endif
