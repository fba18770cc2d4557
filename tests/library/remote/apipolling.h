#ifndef APIPOLLING_H
#define APIPOLLING_H

#include "apitestclient.h"

#include <QDeadlineTimer>
#include <QTest>

// A reader's page loop: asks again while the server answers 412, as the protocol says, and keeps
// the reasons it saw so a test can check their order.
struct PagePoll {
    ApiReply reply;
    QList<QByteArray> waits; // reasons of the 412 replies, in order
};

inline PagePoll pollPage(quint16 port, const QByteArray &target, const QByteArray &requestId, int timeoutMs = 20000)
{
    PagePoll poll;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        poll.reply = ApiTestClient::get(port, target, requestId);
        if (poll.reply.status != 412 || deadline.hasExpired())
            return poll;
        poll.waits.append(poll.reply.reason);
        QTest::qWait(2);
    }
}

// True when the waits run "opening file"* then "loading page"*, never back.
inline bool waitsInOrder(const QList<QByteArray> &waits)
{
    bool loading = false;
    for (const QByteArray &reason : waits) {
        if (reason == "loading page")
            loading = true;
        else if (reason != "opening file" || loading)
            return false;
    }
    return true;
}

#endif
