#ifndef READINGLISTMANAGEMENTCOORDINATOR_H
#define READINGLISTMANAGEMENTCOORDINATOR_H

#include "operationaskers.h"

#include <QModelIndex>
#include <QObject>

#include <functional>
#include <optional>
#include <utility>

class ComicModel;
class ReadingListModel;
class QWidget;

// The side bar's list commands: new reading lists (top level or inside a top-level list), new
// labels with a colour, renaming and deleting lists and labels. Comics dropped on a list are
// passed to the comics model. The lists model writes the database. GUI thread only.
class ReadingListManagementCoordinator : public QObject
{
    Q_OBJECT
public:
    ReadingListManagementCoordinator(QWidget *window, ReadingListModel *listsModel, ComicModel *comicsModel,
                                     std::function<QModelIndex()> firstSelectedListIndex);
    void setAskers(const OperationAskers &askers) { m_askers = askers.completed(); }

    // The label dialog: the name and the colour row (0 red ... 11 dark) chosen, or nothing when
    // cancelled. The window supplies it with its add-label dialog.
    std::function<std::optional<std::pair<QString, int>>(QWidget *parent)> askLabel;

signals:
    void currentListReselectionRequested();

public slots:
    void addReadingList();
    void deleteCurrentList();
    void addLabel();
    void renameCurrentList();

private:
    QWidget *window;
    ReadingListModel *listsModel;
    std::function<QModelIndex()> firstSelectedListIndex;
    OperationAskers m_askers;
};

#endif
