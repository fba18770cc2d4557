/*
 * Turns the user's list commands into calls on the lists model. Each command on the selected list
 * takes the selection from the callback when it runs and drops out without changes if the row
 * doesn't qualify or the user cancels. The questions go through replaceable askers, so the
 * commands can run without real dialogs.
 */
#include "readinglistmanagementcoordinator.h"

#include "models/comicmodel.h"
#include "models/readinglistmodel.h"

namespace {

int itemType(const QModelIndex &index)
{
    // An invalid index gives 0 here, which is no sign of failure, so callers test isValid() first.
    return index.data(ReadingListModel::ListItemTypeRole).toInt();
}

}

ReadingListManagementCoordinator::ReadingListManagementCoordinator(QWidget *window, ReadingListModel *listsModel,
                                                                   ComicModel *comicsModel,
                                                                   std::function<QModelIndex()> firstSelectedListIndex)
    : QObject(window)
    , window(window)
    , listsModel(listsModel)
    , firstSelectedListIndex(std::move(firstSelectedListIndex))
    , m_askers(OperationAskers().completed())
{
    // These connections join the two models directly; they last as long as both models do, even if
    // the coordinator goes first.
    connect(listsModel, &ReadingListModel::addComicsToFavorites, comicsModel, &ComicModel::addComicsToFavorites);
    connect(listsModel, &ReadingListModel::addComicsToLabel, comicsModel, &ComicModel::addComicsToLabel);
    connect(listsModel, &ReadingListModel::addComicsToReadingList, comicsModel, &ComicModel::addComicsToReadingList);
}

void ReadingListManagementCoordinator::addReadingList()
{
    const QModelIndex index = firstSelectedListIndex();
    // With a top-level list selected the new one goes inside it; with a label, a special list or
    // nothing selected it goes to the top level.
    const bool readingList = index.isValid() && itemType(index) == ReadingListModel::ReadingList;
    // Lists nest two levels deep: a child list holds no lists.
    if (readingList && index.parent().isValid())
        return;
    const std::optional<QString> name = m_askers.textQuestion(window, tr("Add new reading lists"), tr("List name:"), {});
    if (!name)
        return;
    // An empty name is a name: stored as empty text, never as a missing value.
    const QString listName = name->isNull() ? QStringLiteral("") : *name;
    if (readingList)
        listsModel->insertSublist(listName, index);
    else
        listsModel->insertReadingList(listName);
}

void ReadingListManagementCoordinator::addLabel()
{
    if (!askLabel)
        return;
    const auto label = askLabel(window);
    if (!label)
        return;
    // The dialog counts colour rows from 0 and the enum value is one higher: row 0 becomes 1, row
    // 11 becomes 12.
    listsModel->insertLabel(label->first, Zimbrel::LabelColors(label->second + 1));
}

void ReadingListManagementCoordinator::renameCurrentList()
{
    const QModelIndex index = firstSelectedListIndex();
    if (!index.isValid() || itemType(index) == ReadingListModel::SpecialList
        || itemType(index) == ReadingListModel::Separator)
        return;
    const std::optional<QString> name =
        m_askers.textQuestion(window, tr("Rename list name"), tr("List name:"), index.data(Qt::DisplayRole).toString());
    if (!name)
        return;
    listsModel->renameItem(index, *name);
}

void ReadingListManagementCoordinator::deleteCurrentList()
{
    const QModelIndex index = firstSelectedListIndex();
    if (!index.isValid() || itemType(index) == ReadingListModel::SpecialList
        || itemType(index) == ReadingListModel::Separator)
        return;
    const auto answer = m_askers.question(
        window, QMessageBox::Question, tr("Delete list/label"),
        tr("The selected item will be deleted, your comics or folders will NOT be deleted from your disk. Are you sure?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No, {});
    if (answer != QMessageBox::Yes)
        return;
    listsModel->removeItem(index);
    // Emitted after the removal, so whoever picks the next selection sees the model without the
    // deleted row.
    emit currentListReselectionRequested();
}
