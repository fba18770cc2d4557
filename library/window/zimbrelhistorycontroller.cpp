/*
 * Keeps the visited sources in a list with an index to the current one. A new visit cuts what lies
 * ahead and appends; a step stores the view state being left, moves the index and emits the target
 * for the receiver to load. The list stays empty until clear() or updateHistory() fills it.
 */
#include "zimbrelhistorycontroller.h"

ZimbrelHistoryController::ZimbrelHistoryController(QObject *parent)
    : QObject(parent)
{
}

void ZimbrelHistoryController::clear()
{
    m_currentIndex = 0;
    m_history.clear();
    m_history.append({ QModelIndex(), ZimbrelLibrarySourceContainer::Folder, {} });
    emit enabledBackward(false);
    emit enabledForward(false);
}

// Rebuilds the list and works out where the current entry lands. With root, A, B, A and the last
// one current, a gone B leaves root, A and index 1.
void ZimbrelHistoryController::dropGoneEntries()
{
    if (!m_resolver)
        return;
    QList<ZimbrelLibrarySourceContainer> kept;
    int current = 0;
    for (int i = 0; i < m_history.size(); ++i) {
        ZimbrelLibrarySourceContainer entry = m_history.at(i);
        const bool isCurrent = i == m_currentIndex;
        // The current entry is where the user is, even when its source went meanwhile.
        if (!m_resolver(entry) && !isCurrent)
            continue;
        if (!kept.isEmpty() && kept.last().sameEntry(entry)) {
            if (isCurrent) {
                // The current entry replaces its twin, so its own view state is the one kept.
                kept.last() = entry;
                current = int(kept.size()) - 1;
            }
            continue;
        }
        kept.append(entry);
        if (isCurrent)
            current = int(kept.size()) - 1;
    }
    // Nothing was dropped, so the index still holds; only the refreshed model indexes are taken
    // over.
    if (kept.size() == m_history.size()) {
        m_history = kept;
        return;
    }
    m_history = kept;
    m_currentIndex = current;
    emit enabledBackward(m_currentIndex > 0);
    emit enabledForward(m_currentIndex < m_history.size() - 1);
}

void ZimbrelHistoryController::backward(const ContentViewState &currentViewState)
{
    dropGoneEntries();
    if (m_currentIndex > 0 && m_currentIndex < m_history.size()) {
        // The state belongs to the entry being left, so it is stored before the index moves.
        m_history[m_currentIndex].viewState = currentViewState;
        --m_currentIndex;
        emit modelIndexSelected(m_history.at(m_currentIndex));
        emit enabledForward(true);
    }
    if (m_currentIndex == 0)
        emit enabledBackward(false);
}

void ZimbrelHistoryController::forward(const ContentViewState &currentViewState)
{
    dropGoneEntries();
    if (m_currentIndex < m_history.size() - 1) {
        m_history[m_currentIndex].viewState = currentViewState;
        ++m_currentIndex;
        emit modelIndexSelected(m_history.at(m_currentIndex));
        emit enabledBackward(true);
    }
    if (m_currentIndex == m_history.size() - 1)
        emit enabledForward(false);
}

void ZimbrelHistoryController::updateHistory(const ZimbrelLibrarySourceContainer &source)
{
    // The root is never stacked on the initial root.
    if (!source.sourceModelIndex.isValid() && m_history.size() == 1)
        return;
    // From A in root, A, B, a visit to C gives root, A, C.
    if (m_currentIndex < m_history.size() - 1)
        m_history.erase(m_history.begin() + m_currentIndex + 1, m_history.end());
    if (m_history.isEmpty() || !m_history.at(m_currentIndex).sameEntry(source)) {
        m_history.append(source);
        emit enabledBackward(true);
        m_currentIndex = int(m_history.size()) - 1;
    }
    emit enabledForward(false);
}

void ZimbrelHistoryController::recordViewStateForCurrentEntry(const ContentViewState &state)
{
    if (!m_history.isEmpty() && m_currentIndex < m_history.size())
        m_history[m_currentIndex].viewState = state;
}

// This is the newest entry, which differs from the current one after a step back.
ZimbrelLibrarySourceContainer ZimbrelHistoryController::lastSourceContainer() const
{
    return m_history.isEmpty() ? ZimbrelLibrarySourceContainer() : m_history.last();
}

ZimbrelLibrarySourceContainer ZimbrelHistoryController::currentSourceContainer() const
{
    return m_currentIndex < m_history.size() ? m_history.at(m_currentIndex) : ZimbrelLibrarySourceContainer();
}
