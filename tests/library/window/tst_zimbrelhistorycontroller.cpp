/*
 * Checks how the controller's list of visited sources grows, shrinks and is walked, and that each
 * entry gets back the view state recorded when it was left. Every test builds its own controller,
 * while the model indexes come from two item models filled once in initTestCase() and left
 * unchanged, so the indexes stay valid throughout. Signal spies are the second source of evidence
 * beside the getters: they show which source was selected and whether back and forward are
 * possible.
 */
#include "zimbrelhistorycontroller.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Sets every field that sameState() compares. The current comic differs from the anchor so that
// mixing up the two shows: stateAt(10, 3) has anchor 10 in row 3 and current comic 11.
ContentViewState stateAt(qulonglong comic, int row)
{
    ContentViewState state;
    state.hasAnchor = 1;
    state.anchorComicId = comic;
    state.anchorRow = row;
    state.anchorOffset = 7;
    state.anchorRowExtent = 40;
    state.hasCurrent = 1;
    state.currentComicId = comic + 1;
    return state;
}

// A field added to ContentViewState must be added here and in stateAt() too, or a state that loses
// it still passes.
bool sameState(const ContentViewState &a, const ContentViewState &b)
{
    return a.hasAnchor == b.hasAnchor && a.anchorComicId == b.anchorComicId && a.anchorRow == b.anchorRow
        && a.anchorOffset == b.anchorOffset && a.anchorRowExtent == b.anchorRowExtent && a.hasCurrent == b.hasCurrent
        && a.currentComicId == b.currentComicId;
}

}

// The history of visited sources, driven as the navigation drives it: record the state of the
// entry being left, then add the new source.
class TestZimbrelHistoryController : public QObject
{
    Q_OBJECT

private:
    QStandardItemModel m_folders;
    QStandardItemModel m_lists;

    // Rows run from 0 to 3; another row gives an invalid index, which these tests use for the
    // root.
    QModelIndex folder(int row) { return m_folders.index(row, 0); }
    QModelIndex list(int row) { return m_lists.index(row, 0); }

    static void visit(ZimbrelHistoryController &history, const QModelIndex &index, ZimbrelLibrarySourceContainer::Type type,
                      const ContentViewState &leaving = {})
    {
        // Must come before updateHistory(), which makes the new source current: recorded
        // afterwards, the state would land on the wrong entry.
        history.recordViewStateForCurrentEntry(leaving);
        history.updateHistory({ index, type, {} });
    }

private slots:
    void initTestCase()
    {
        // Lets the spies keep the container as a QVariant, from which value<>() takes it back.
        qRegisterMetaType<ZimbrelLibrarySourceContainer>();
        for (int i = 0; i < 4; ++i) {
            m_folders.appendRow(new QStandardItem(QStringLiteral("folder %1").arg(i)));
            m_lists.appendRow(new QStandardItem(QStringLiteral("list %1").arg(i)));
        }
    }

    void clearLeavesTheRoot()
    {
        ZimbrelHistoryController history;
        visit(history, folder(0), ZimbrelLibrarySourceContainer::Folder);
        // Created after the visit, so the counts below cover clear() alone.
        QSignalSpy backward(&history, &ZimbrelHistoryController::enabledBackward);
        QSignalSpy forward(&history, &ZimbrelHistoryController::enabledForward);
        history.clear();
        QCOMPARE(history.history().size(), 1);
        QCOMPARE(history.currentIndex(), 0);
        const ZimbrelLibrarySourceContainer root = history.currentSourceContainer();
        QVERIFY(!root.sourceModelIndex.isValid());
        QCOMPARE(root.type, ZimbrelLibrarySourceContainer::Folder);
        QVERIFY(sameState(root.viewState, ContentViewState()));
        // The comparison above only sets one default state against another; this pins the actual
        // value of an unset row.
        QCOMPARE(root.viewState.anchorRow, -1);
        QCOMPARE(backward.size(), 1);
        QCOMPARE(backward.first().first().toBool(), false);
        QCOMPARE(forward.size(), 1);
        QCOMPARE(forward.first().first().toBool(), false);
    }

    void rootIsNotStackedOnTheRoot()
    {
        ZimbrelHistoryController history;
        history.clear();
        QSignalSpy forward(&history, &ZimbrelHistoryController::enabledForward);
        // Equals the entry that clear() left: an invalid index of type Folder.
        history.updateHistory({ QModelIndex(), ZimbrelLibrarySourceContainer::Folder, {} });
        QCOMPARE(history.history().size(), 1);
        QCOMPARE(forward.size(), 0);
    }

    void sameSourceTwiceIsOneEntry()
    {
        ZimbrelHistoryController history;
        history.clear();
        visit(history, folder(1), ZimbrelLibrarySourceContainer::Folder);
        // A different view state does not make a different source: the list stays at root and
        // folder 1.
        visit(history, folder(1), ZimbrelLibrarySourceContainer::Folder, stateAt(5, 2));
        QCOMPARE(history.history().size(), 2);
        QCOMPARE(history.currentIndex(), 1);
        // The same index as a list is another entry.
        visit(history, folder(1), ZimbrelLibrarySourceContainer::List);
        QCOMPARE(history.history().size(), 3);
    }

    void backAndForwardRestoreStates()
    {
        ZimbrelHistoryController history;
        history.clear();
        QSignalSpy selected(&history, &ZimbrelHistoryController::modelIndexSelected);
        QSignalSpy backward(&history, &ZimbrelHistoryController::enabledBackward);
        QSignalSpy forward(&history, &ZimbrelHistoryController::enabledForward);

        visit(history, folder(0), ZimbrelLibrarySourceContainer::Folder);           // A
        // The entries are now the root, A and L, with L current at index 2.
        visit(history, list(2), ZimbrelLibrarySourceContainer::List, stateAt(10, 3)); // leaving A at comic 10
        QCOMPARE(backward.last().first().toBool(), true);

        // The state passed in belongs to the entry being left, and the signal carries the one
        // stored for the entry being entered.
        history.backward(stateAt(20, 6)); // leaving L at comic 20
        QCOMPARE(selected.size(), 1);
        ZimbrelLibrarySourceContainer shown = selected.last().first().value<ZimbrelLibrarySourceContainer>();
        QCOMPARE(shown.sourceModelIndex, folder(0));
        QCOMPARE(shown.type, ZimbrelLibrarySourceContainer::Folder);
        QVERIFY(sameState(shown.viewState, stateAt(10, 3)));
        QCOMPARE(forward.last().first().toBool(), true);

        // A's state is replaced by (11, 4), while L returns with the (20, 6) that backward()
        // stored.
        history.forward(stateAt(11, 4));
        shown = selected.last().first().value<ZimbrelLibrarySourceContainer>();
        QCOMPARE(shown.sourceModelIndex, list(2));
        QCOMPARE(shown.type, ZimbrelLibrarySourceContainer::List);
        QVERIFY(sameState(shown.viewState, stateAt(20, 6)));
        QCOMPARE(forward.last().first().toBool(), false);

        // Back twice reaches the root, where back is no longer possible.
        history.backward({});
        // Leaves A for the root, from index 1 to 0.
        history.backward(stateAt(11, 4));
        QCOMPARE(history.currentIndex(), 0);
        QCOMPARE(backward.last().first().toBool(), false);
        QVERIFY(!selected.last().first().value<ZimbrelLibrarySourceContainer>().sourceModelIndex.isValid());
        // Beyond either end nothing is selected.
        const qsizetype before = selected.size();
        history.backward({});
        QCOMPARE(selected.size(), before);
    }

    void newSourceAfterBackDropsForwardEntries()
    {
        ZimbrelHistoryController history;
        history.clear();
        visit(history, folder(0), ZimbrelLibrarySourceContainer::Folder);
        visit(history, folder(1), ZimbrelLibrarySourceContainer::Folder);
        visit(history, folder(2), ZimbrelLibrarySourceContainer::Folder);
        // Four entries with index 3 current; two steps back make folder 0 current at index 1.
        history.backward({});
        history.backward({});
        QCOMPARE(history.currentIndex(), 1);
        QSignalSpy forward(&history, &ZimbrelHistoryController::enabledForward);
        visit(history, list(0), ZimbrelLibrarySourceContainer::List);
        // Folders 1 and 2 are gone: root, folder 0 and list 0 remain.
        QCOMPARE(history.history().size(), 3);
        QCOMPARE(history.lastSourceContainer().sourceModelIndex, list(0));
        QCOMPARE(history.currentIndex(), 2);
        QCOMPARE(forward.last().first().toBool(), false);
        // Already at the last entry, so the index must not move.
        history.forward({});
        QCOMPARE(history.currentIndex(), 2);
    }

    void goingBackToTheCurrentEntryDropsOnlyTheTail()
    {
        ZimbrelHistoryController history;
        history.clear();
        visit(history, folder(0), ZimbrelLibrarySourceContainer::Folder);
        visit(history, folder(1), ZimbrelLibrarySourceContainer::Folder);
        history.backward({});
        // Selecting the entry already current drops what came after it and adds nothing.
        visit(history, folder(0), ZimbrelLibrarySourceContainer::Folder);
        // Of root, folder 0 and folder 1, only folder 1 was dropped.
        QCOMPARE(history.history().size(), 2);
        QCOMPARE(history.currentSourceContainer().sourceModelIndex, folder(0));
    }
};

// Item models and their indexes need no GUI application, so a core application is enough.
QTEST_GUILESS_MAIN(TestZimbrelHistoryController)
#include "tst_zimbrelhistorycontroller.moc"
