#ifndef ZIMBRELHISTORYCONTROLLER_H
#define ZIMBRELHISTORYCONTROLLER_H

#include "zimbrellibrarysourcecontainer.h"

#include <QList>
#include <QObject>

#include <functional>

// The back and forward history of the sources the window showed, each with the comics
// view's state when it was left, so going back restores where the user was. Owned by the
// window; GUI thread only. A step back or forward first drops the entries whose source is
// gone (a deleted folder or list), as the resolver tells.
class ZimbrelHistoryController : public QObject
{
    Q_OBJECT
public:
    explicit ZimbrelHistoryController(QObject *parent = nullptr);

    int currentIndex() const { return m_currentIndex; }
    QList<ZimbrelLibrarySourceContainer> history() const { return m_history; }

    // Finds an entry's source in the models as they are now, updating its index; false when
    // the source is gone. Without a resolver every entry is taken as it was stored.
    using Resolver = std::function<bool(ZimbrelLibrarySourceContainer &)>;
    void setResolver(Resolver resolver) { m_resolver = std::move(resolver); }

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
    // Drops the entries other than the current one whose source is gone, and an entry that
    // then repeats the one before it.
    void dropGoneEntries();

    Resolver m_resolver;
    QList<ZimbrelLibrarySourceContainer> m_history;
    int m_currentIndex = 0;
};

#endif
