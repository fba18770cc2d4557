#include "foldermodelproxy.h"

#include "folderitem.h"
#include "foldermodel.h"

FolderModelProxy::FolderModelProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

FolderModelProxy::~FolderModelProxy()
{
    delete m_searchRoot;
}

void FolderModelProxy::setFilterData(QMap<qulonglong, FolderItem *> *filteredItems, FolderItem *root)
{
    // The proxy's own mapping is rebuilt by invalidate(); a reset of the proxy alone would keep
    // the mapping of the previous filter.
    m_filterEnabled = true;
    delete m_searchRoot;
    m_searchRoot = root;
    m_filteredIds = filteredItems ? *filteredItems : QMap<qulonglong, FolderItem *>();
    invalidate();
}

void FolderModelProxy::clearFilter()
{
    m_filterEnabled = false;
    m_filteredIds.clear();
    invalidate();
}

bool FolderModelProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!m_filterEnabled)
        return true;
    const QModelIndex source = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!source.isValid())
        return false;
    return m_filteredIds.contains(source.data(FolderModel::IdRole).toULongLong());
}
