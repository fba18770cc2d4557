#ifndef ZIMBRELHISTORYCONTROLLER_H
#define ZIMBRELHISTORYCONTROLLER_H

#include "zimbrellibrarysourcecontainer.h"

#include <QList>
#include <QObject>

// The back and forward history of the sources the window showed, each with the comics
// view's state when it was left, so going back restores where the user was. Owned by the
// window; GUI thread only.
class ZimbrelHistoryController : public QObject
{
    Q_OBJECT
public:
    explicit ZimbrelHistoryController(QObject *parent = nullptr);

    int currentIndex() const { return m_currentIndex; }
    QList<ZimbrelLibrarySourceContainer> history() const { return m_history; }

public slots:
    // Back to one entry, the library root.
    void clear();
    void backward(const ContentViewState &currentViewState);
    void forward(const ContentViewState &currentViewState);
    void updateHistory(const ZimbrelLibrarySourceContainer &source);
    void recordViewStateForCurrentEntry(const ContentViewState &state);
    ZimbrelLibrarySourceContainer lastSourceContainer() const;
    ZimbrelLibrarySourceContainer currentSourceContainer() const;

signals:
    void enabledForward(bool enabled);
    void enabledBackward(bool enabled);
    void modelIndexSelected(const ZimbrelLibrarySourceContainer &source);

private:
    QList<ZimbrelLibrarySourceContainer> m_history;
    int m_currentIndex = 0;
};

#endif
