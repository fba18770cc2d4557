#ifndef COMICVINETESTSUPPORT_H
#define COMICVINETESTSUPPORT_H

// Answers in the shapes the Comic Vine service uses, an in-memory key store, recorded message
// boxes and the settings that point the scraper at the fake service. Header-only, shared by
// this folder's tests.

#include "apikeystore.h"
#include "comicvineapikey.h"
#include "comicvineconnection.h"
#include "dialogaskers.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSettings>
#include <QPointer>
#include <QString>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace CvTest {

inline const QString testKey = QStringLiteral("k3y0123456789abcdef0123456789abcdef01234");

// {"error": "OK", "limit": .., "offset": .., "number_of_page_results": .., "number_of_total_results": ..,
//  "status_code": 1, "results": [..]}
inline QByteArray listAnswer(const QJsonArray &results, int total, int offset = 0, int limit = 100)
{
    QJsonObject answer {
        { QStringLiteral("error"), QStringLiteral("OK") },
        { QStringLiteral("limit"), limit },
        { QStringLiteral("offset"), offset },
        { QStringLiteral("number_of_page_results"), results.size() },
        { QStringLiteral("number_of_total_results"), total },
        { QStringLiteral("status_code"), 1 },
        { QStringLiteral("results"), results },
    };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// A detail answer: "results" is the one object.
inline QByteArray detailAnswer(const QJsonObject &result)
{
    QJsonObject answer {
        { QStringLiteral("error"), QStringLiteral("OK") },
        { QStringLiteral("limit"), 1 },
        { QStringLiteral("offset"), 0 },
        { QStringLiteral("number_of_page_results"), 1 },
        { QStringLiteral("number_of_total_results"), 1 },
        { QStringLiteral("status_code"), 1 },
        { QStringLiteral("results"), result },
    };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

inline QByteArray errorAnswer(int statusCode, const QString &error)
{
    QJsonObject answer {
        { QStringLiteral("error"), error },
        { QStringLiteral("limit"), 0 },
        { QStringLiteral("offset"), 0 },
        { QStringLiteral("number_of_page_results"), 0 },
        { QStringLiteral("number_of_total_results"), 0 },
        { QStringLiteral("status_code"), statusCode },
        { QStringLiteral("results"), QJsonArray() },
    };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

inline QJsonObject volume(int id, const QString &name, const QString &year, int issues, const QString &publisher,
                          const QString &coverUrl, const QString &deck = QString())
{
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("start_year"), year },
        { QStringLiteral("count_of_issues"), issues },
        { QStringLiteral("publisher"), QJsonObject { { QStringLiteral("id"), 10 }, { QStringLiteral("name"), publisher } } },
        { QStringLiteral("image"), QJsonObject { { QStringLiteral("medium_url"), coverUrl } } },
        { QStringLiteral("deck"), deck.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(deck) },
    };
}

inline QJsonObject issueRow(int id, const QString &number, const QJsonValue &name, const QString &coverUrl)
{
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("issue_number"), number },
        { QStringLiteral("name"), name },
        { QStringLiteral("image"), QJsonObject { { QStringLiteral("medium_url"), coverUrl } } },
    };
}

inline QJsonObject credit(const QString &name, const QString &role = QString(), int id = 0)
{
    QJsonObject entry { { QStringLiteral("name"), name }, { QStringLiteral("id"), id } };
    if (!role.isNull())
        entry.insert(QStringLiteral("role"), role);
    return entry;
}

// A real picture of the given size, as the service's image server sends it.
inline QByteArray picture(int width, int height, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// What an unfriendly service sends, for the hostile tests (with the fake's reply kinds:
// Held is the slow answer, NeverEnds the one that never completes).
namespace Hostile {

// An answer of `size` bytes that is valid JSON: one result whose name is a run of "x".
inline QByteArray hugeAnswer(qsizetype size)
{
    QByteArray answer = R"({"error":"OK","status_code":1,"limit":100,"offset":0,"number_of_total_results":1,)"
                        R"("results":[{"id":1,"start_year":"1991","count_of_issues":1,"name":")";
    const QByteArray end = R"("}]})";
    answer += QByteArray(qMax<qsizetype>(0, size - answer.size() - end.size()), 'x');
    return answer + end;
}

// Page 2147483648 of a search: offset at the integer limit with a limit of 1.
inline QByteArray offsetAtIntegerLimit()
{
    return listAnswer({}, 5, std::numeric_limits<int>::max(), 1);
}

// Markup that would fetch `imageUrl`, show a picture, a link and big text if it were drawn.
inline QString markup(const QString &imageUrl)
{
    return QStringLiteral("<img src=\"%1\" width=\"200\" height=\"200\"><a href=\"%1\">link</a><font size=7>BIG</font>")
        .arg(imageUrl);
}

// A series whose id is missing and one whose id is empty.
inline QJsonArray volumesWithoutIds(const QString &coverUrl)
{
    QJsonObject missing = volume(0, QStringLiteral("No Id"), QStringLiteral("1991"), 1, QStringLiteral("P"), coverUrl);
    missing.remove(QStringLiteral("id"));
    QJsonObject empty = volume(0, QStringLiteral("Empty Id"), QStringLiteral("1992"), 1, QStringLiteral("P"), coverUrl);
    empty.insert(QStringLiteral("id"), QString());
    return { missing, empty };
}

} // namespace Hostile

// The scraper's settings in the (isolated) settings file: the fake service's address.
inline void pointSettingsAt(const QString &baseUrl)
{
    const std::unique_ptr<QSettings> settings = ComicVineApiKey::openSettings();
    settings->setValue(comicVineBaseUrlSetting, baseUrl);
    settings->sync();
}

inline ComicVineConnection connectionTo(const QString &baseUrl, const QString &key = testKey)
{
    ComicVineConnection connection;
    connection.baseUrl = baseUrl;
    connection.userAgent = defaultComicVineUserAgent;
    connection.apiKey = key;
    return connection;
}

// The credential store of a test: a key in memory, or a store that is not there at all. It
// answers as the system's does, through the event loop after the call returned; with `hold`
// the answers wait until answerHeld(), as they do while a keyring asks for its password.
class MemoryKeyStore : public ApiKeyStore
{
public:
    void readKey(QObject *context, ReadDone done) override
    {
        ++reads;
        later(context, [this, done] {
            ReadResult result;
            if (!available) {
                result.status = ReadStatus::Unavailable;
                result.error = QStringLiteral("no credential service");
            } else if (hasKey) {
                result.status = ReadStatus::Found;
                result.key = key;
            }
            done(result);
        });
    }
    void writeKey(const QString &value, QObject *context, WriteDone done) override
    {
        ++writes;
        later(context, [this, value, done] {
            if (!available) {
                done(false, QStringLiteral("no credential service"));
                return;
            }
            key = value;
            hasKey = true;
            done(true, QString());
        });
    }
    // Sends the held answers, in the order they were asked for.
    void answerHeld()
    {
        const auto answers = std::exchange(held, {});
        for (const auto &[context, answer] : answers) {
            if (context)
                QMetaObject::invokeMethod(context, answer, Qt::QueuedConnection);
        }
    }

    bool available = true;
    bool hasKey = false;
    bool hold = false;
    QString key;
    int reads = 0;
    int writes = 0;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> held;

private:
    void later(QObject *context, std::function<void()> answer)
    {
        if (hold)
            held.append({ QPointer<QObject>(context), std::move(answer) });
        else
            QMetaObject::invokeMethod(context, std::move(answer), Qt::QueuedConnection);
    }
};

// The answers of the key calls, waited for in the event loop (as a caller gets them).
template <typename Answer, typename Call>
Answer answerOf(Call call)
{
    QObject context;
    std::optional<Answer> answer;
    call(&context, [&answer](const Answer &value) { answer = value; });
    QTest::qWaitFor([&answer] { return answer.has_value(); }, 60000);
    return answer.value_or(Answer {});
}

inline ComicVineApiKey::LookUp lookUpNow(ApiKeyStore &store, std::shared_ptr<QSettings> settings,
                                         ComicVineApiKey::Migration migration)
{
    return answerOf<ComicVineApiKey::LookUp>([&](QObject *context, auto done) {
        ComicVineApiKey::lookUp(store, settings, migration, context, done);
    });
}

inline bool hasKeyNow(ApiKeyStore &store)
{
    return answerOf<bool>([&](QObject *context, auto done) { ComicVineApiKey::findKey(store, context, done); });
}

inline ComicVineConnection connectionNow(ApiKeyStore &store)
{
    return answerOf<ComicVineConnection>(
        [&](QObject *context, auto done) { ComicVineApiKey::currentConnection(store, context, done); });
}

inline ApiKeyStore::ReadResult readNow(ApiKeyStore &store)
{
    return answerOf<ApiKeyStore::ReadResult>([&](QObject *context, auto done) { store.readKey(context, done); });
}

// Writes and saves: whether it worked, and else why.
inline std::pair<bool, QString> writeNow(ApiKeyStore &store, const QString &key)
{
    return answerOf<std::pair<bool, QString>>([&](QObject *context, auto done) {
        store.writeKey(key, context, [done](bool written, const QString &error) { done({ written, error }); });
    });
}

inline std::pair<bool, QString> saveNow(ApiKeyStore &store, std::shared_ptr<QSettings> settings, const QString &key)
{
    return answerOf<std::pair<bool, QString>>([&](QObject *context, auto done) {
        ComicVineApiKey::save(store, settings, key, context,
                              [done](bool saved, const QString &error) { done({ saved, error }); });
    });
}

// Message boxes as the user would have seen them.
struct Message {
    DialogAskers::MessageKind kind;
    QString title;
    QString text;
};

inline DialogAskers::MessageAsker recordingAsker(QList<Message> *messages)
{
    return [messages](QWidget *, DialogAskers::MessageKind kind, const QString &title, const QString &text) {
        messages->append({ kind, title, text });
    };
}

} // namespace CvTest

#include "libraryfixtures.h"

#include <QApplication>

// A widget test main with an isolated environment and the library programs' application name.
#define ZIMBREL_COMICVINE_WIDGET_TEST_MAIN(TestObject)                                                     \
    int main(int argc, char *argv[])                                                                        \
    {                                                                                                       \
        LibraryFixtures::IsolatedEnvironment environment;                                                   \
        QApplication app(argc, argv);                                                                       \
        QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));                            \
        TestObject test;                                                                                    \
        return QTest::qExec(&test, argc, argv);                                                             \
    }

#endif
