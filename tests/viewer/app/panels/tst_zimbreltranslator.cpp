/*
 * Drives the translation pane and its loader against an HTTP server in the same process, so that
 * request, reply and delay are under the test's control. A test fills the stub's answers, points
 * the pane at url(), sets the input and then calls translate() or clicks the search button. The
 * stub records the target and either replies at once or keeps the socket for release(). Both sides
 * need the event loop, so expected changes are awaited with QTRY macros, and the absence of a
 * change is checked after a fixed wait. The pane's labels, buttons and busy indicator are read as
 * its output.
 */
#include "translationloader.h"
#include "translatorspeech.h"
#include "panelfixtures.h"
#include "zimbrelbusywidget.h"
#include "zimbreltranslator.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextEdit>
#include <QTextToSpeech>
#include <QUrlQuery>

namespace {

// A loopback stand-in for the translation service: records each request's target and
// answers by a rule chosen per test (a held request gets no answer until released).
class TranslationStub : public QObject
{
public:
    // A default Answer is an immediate 200 with an empty body.
    struct Answer {
        int status = 200;
        QByteArray body;
        bool hold = false;
    };

    TranslationStub()
    {
        // No port is given, so the system picks a free one. url() reads it back and is meaningful
        // only after this call.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the loop runs
            // until none is left.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    // Raw request targets in order of arrival. The index here is the request number used by
    // answers and release().
    QList<QByteArray> targets;
    QList<Answer> answers; // one per request, in order; the last one repeats

    void release(int request)
    {
        // A request that was never held, or whose socket is already deleted, gives null here and
        // release() does nothing.
        if (QTcpSocket *socket = m_held.value(request))
            reply(socket, answers.value(request));
    }

private:
    // Collects bytes until the request head is complete, since TCP may deliver it in pieces, then
    // records the target and picks the answer.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // An empty line ends the head. A GET has no body, so nothing more needs to be read.
        if (!buffer.contains("\r\n\r\n"))
            return;
        // The request line has the form "GET /get?q=hello HTTP/1.1", so field 1 after splitting at
        // spaces is the target. Spaces in the text arrive as %20 and do not disturb the split.
        const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
        targets << line.split(' ').value(1);
        const int request = int(targets.size()) - 1;
        // With one answer listed, request 2 lies past the end and gets that last answer again.
        // With an empty list it gets the default Answer; calling last() on an empty list is not
        // allowed.
        const Answer answer = answers.value(request, answers.isEmpty() ? Answer() : answers.last());
        if (answer.hold)
            m_held.insert(request, socket);
        else
            reply(socket, answer);
    }

    static void reply(QTcpSocket *socket, const Answer &answer)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: application/json\r\n"
                      + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n"
                      + answer.body);
        // Pending bytes are still sent before the socket closes; the disconnected signal then
        // deletes it.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<int, QPointer<QTcpSocket>> m_held; // the client may have gone
};

// The text goes into the JSON as it stands, so quotes and other special characters must already be
// escaped by the caller.
QByteArray answerWith(const QByteArray &text)
{
    return R"({"responseData":{"translatedText":")" + text + R"("},"responseStatus":200})";
}

// Keeps text and locale in a list instead of speaking, so a test can read them without an audio
// engine.
struct SpeechRecorder : TranslatorSpeech {
    void say(const QString &text, const QLocale &locale) override { said << qMakePair(text, locale); }
    QList<QPair<QString, QLocale>> said;
};

} // namespace

// The translation pane against a loopback service.
class TestZimbrelTranslator : public QObject
{
    Q_OBJECT

private slots:
    // One set of themes lasts from before the first test until after the last;
    // languagesAndStartState takes its expected colours from it.
    void initTestCase() { m_themes = std::make_unique<ViewerThemes>(); }
    void cleanupTestCase() { m_themes.reset(); }
    void languagesAndStartState();
    void requestTargets_data();
    void requestTargets();
    void answers_data();
    void answers();
    void noAnswerTimesOut();
    void laterRequestWinsOverSlowerOlderAnswer();
    void emptyInputSendsNothing();
    void playSpeaksTheLatestInput();
    void realSpeechEngine();
    void dragOnlyFromTheTopStrip();
    void clearReturnsToIdle();

private:
    std::unique_ptr<ViewerThemes> m_themes;
};

void TestZimbrelTranslator::languagesAndStartState()
{
    QWidget view;
    ZimbrelTranslator pane(&view);
    QCOMPARE(pane.fromBox()->count(), 37);
    QCOMPARE(pane.toBox()->count(), 37);
    QCOMPARE(pane.fromBox()->currentText(), QStringLiteral("English"));
    QCOMPARE(pane.fromBox()->currentData().toString(), QStringLiteral("en"));
    QCOMPARE(pane.toBox()->currentText(), QStringLiteral("Spanish"));
    // The entries at 0, 3 and 36, the last of 37, pin the order of the list. The item data holds
    // the code that goes into the request's langpair.
    QCOMPARE(pane.toBox()->itemText(0), QStringLiteral("Arabic"));
    QCOMPARE(pane.toBox()->itemData(3).toString(), QStringLiteral("zh-CN"));
    QCOMPARE(pane.toBox()->itemText(36), QStringLiteral("Vietnamese"));
    QCOMPARE(pane.size(), QSize(400, 479));
    QCOMPARE(pane.busyIndicator()->pos(), QPoint(165, 272));
    // The pane is never shown here, so isVisible() would be false for every child. isHidden()
    // tells the children hidden on purpose from those that would appear with the pane.
    QVERIFY(pane.busyIndicator()->isHidden());
    QVERIFY(pane.headerLabel()->isHidden());
    QVERIFY(pane.resultLabel()->isHidden());
    QVERIFY(pane.speakButton()->isHidden());
    QCOMPARE(pane.inputBox()->height(), 110);
    QCOMPARE(pane.palette().color(QPalette::Window), m_themes->current().translator.backgroundColor);
    // A colour set through a style sheet does not appear in the palette, so its name is looked up
    // in the sheet's text.
    QVERIFY(pane.searchButton()->styleSheet().contains(m_themes->current().translator.inputBackgroundColor.name()));
}

void TestZimbrelTranslator::requestTargets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("target");
    // Qt's network layer always sends the pair's "|" as %7C; the service reads the same pair.
    QTest::addRow("default languages") << "hello" << "English" << "Spanish" << QByteArray("/get?q=hello&langpair=en%7Ces");
    QTest::addRow("spaces and accents") << QStringLiteral("h\u00e9llo w\u00f6rld") << "French" << "German"
                                        << QByteArray("/get?q=h%C3%A9llo%20w%C3%B6rld&langpair=fr%7Cde");
    // Left plain, "&" would end the q value early and "+" could be read as a space, so they must
    // go out as %26 and %2B.
    QTest::addRow("reserved characters") << "a&b=c?d/e|f+g" << "English" << "Japanese"
                                         << QByteArray("/get?q=a%26b%3Dc%3Fd%2Fe%7Cf%2Bg&langpair=en%7Cja");
    QTest::addRow("unreserved kept") << "A-z.0_9~" << "Chinese Traditional" << "English"
                                     << QByteArray("/get?q=A-z.0_9~&langpair=zh-TW%7Cen");
}

void TestZimbrelTranslator::requestTargets()
{
    QFETCH(QString, text);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, target);
    TranslationStub stub;
    stub.answers << TranslationStub::Answer{200, answerWith("ok")};
    QWidget view;
    ZimbrelTranslator pane(&view);
    pane.setServiceUrl(stub.url());
    pane.inputBox()->setPlainText(text);
    // findText gives -1 for an unknown name, which would clear the selection, so the rows must
    // spell the languages just as the box does.
    pane.fromBox()->setCurrentIndex(pane.fromBox()->findText(from));
    pane.toBox()->setCurrentIndex(pane.toBox()->findText(to));
    QTest::mouseClick(pane.searchButton(), Qt::LeftButton);
    // Checked before the event loop runs again, so the indicator must appear within the click
    // itself.
    QVERIFY(!pane.busyIndicator()->isHidden());
    QTRY_COMPARE(stub.targets.size(), 1);
    QCOMPARE(stub.targets.first(), target);
    // Decoding the target must give back the typed text. This checks the encoding independently of
    // the hand-written expectation.
    const QUrlQuery query(QUrl::fromEncoded(target));
    QCOMPARE(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), text);
    // Waits for the reply to be handled, so the request is not still open when the pane is
    // destroyed.
    QTRY_VERIFY(!pane.resultLabel()->isHidden());
}

void TestZimbrelTranslator::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("result"); // empty: the result stays hidden
    QTest::addRow("translation") << 200 << answerWith("hola") << "Translation" << "hola";
    QTest::addRow("escaped text") << 200 << answerWith(R"(\u00a1hola \"t\u00fa\"!)") << "Translation"
                                  << QStringLiteral("\u00a1hola \"t\u00fa\"!");
    QTest::addRow("empty translation") << 200 << answerWith("") << "Service not available" << "";
    QTest::addRow("missing member") << 200 << QByteArray(R"({"responseData":{}})") << "Service not available" << "";
    QTest::addRow("not JSON") << 200 << QByteArray("<html>busy</html>") << "Service not available" << "";
    // The body alone would be a good translation, so the status of 503 must be what causes the
    // failure.
    QTest::addRow("HTTP error") << 503 << answerWith("hola") << "Service not available" << "";
}

void TestZimbrelTranslator::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, header);
    QFETCH(QString, result);
    TranslationStub stub;
    stub.answers << TranslationStub::Answer{status, body};
    QWidget view;
    ZimbrelTranslator pane(&view);
    pane.setServiceUrl(stub.url());
    pane.inputBox()->setPlainText(QStringLiteral("hello"));
    pane.translate();
    // The indicator is hidden after success and failure alike, so it marks the end of the request
    // for every row.
    QTRY_VERIFY(pane.busyIndicator()->isHidden());
    QVERIFY(!pane.headerLabel()->isHidden());
    QCOMPARE(pane.headerLabel()->text(), header);
    QCOMPARE(!pane.resultLabel()->isHidden(), !result.isEmpty());
    QCOMPARE(!pane.speakButton()->isHidden(), !result.isEmpty());
    if (!result.isEmpty())
        QCOMPARE(pane.resultLabel()->text(), result);
}

void TestZimbrelTranslator::noAnswerTimesOut()
{
    TranslationStub stub;
    // The request is accepted and read but held, so the connection stays open and the loader's
    // time limit has to end it.
    stub.answers << TranslationStub::Answer{200, answerWith("late"), true};
    TranslationLoader loader(QStringLiteral("hello"), QStringLiteral("en"), QStringLiteral("es"), stub.url());
    QSignalSpy timeOuts(&loader, &TranslationLoader::timeOut);
    QSignalSpy errors(&loader, &TranslationLoader::error);
    QSignalSpy finished(&loader, &TranslationLoader::requestFinished);
    loader.start();
    QVERIFY(QTest::qWaitFor([&] { return loader.isFinished(); }, TranslationLoader::timeoutMs + 5000));
    // Delivers signals still queued for this thread before they are counted.
    QCoreApplication::processEvents();
    QCOMPARE(timeOuts.count(), 1);
    // Counts cannot be negative, so a sum of 0 means that neither signal was sent.
    QCOMPARE(errors.count() + finished.count(), 0);

    QWidget view;
    ZimbrelTranslator pane(&view);
    pane.setServiceUrl(stub.url());
    pane.inputBox()->setPlainText(QStringLiteral("hello"));
    // This is request 1, since the loader above made request 0. The single answer repeats, so this
    // one is held as well.
    pane.translate();
    QTRY_COMPARE_WITH_TIMEOUT(pane.headerLabel()->text(), QStringLiteral("Service not available"),
                              TranslationLoader::timeoutMs + 5000);
    QVERIFY(!pane.headerLabel()->isHidden());
    QVERIFY(pane.resultLabel()->isHidden());
    // A reply after the time-out changes nothing.
    stub.release(1);
    // The header already shows the expected text, so there is no change to wait for. The pause
    // gives a late reply time to arrive.
    QTest::qWait(200);
    QCOMPARE(pane.headerLabel()->text(), QStringLiteral("Service not available"));
}

void TestZimbrelTranslator::laterRequestWinsOverSlowerOlderAnswer()
{
    TranslationStub stub;
    // Request 0 is held and request 1 is answered at once, which makes the older answer the slower
    // one.
    stub.answers << TranslationStub::Answer{200, answerWith("old"), true} << TranslationStub::Answer{200, answerWith("new")};
    QWidget view;
    ZimbrelTranslator pane(&view);
    pane.setServiceUrl(stub.url());
    pane.inputBox()->setPlainText(QStringLiteral("first"));
    pane.translate();
    // The first request must reach the stub before the second is sent. Otherwise the second could
    // become request 0 and take the held "old" answer.
    QTRY_COMPARE(stub.targets.size(), 1);
    pane.inputBox()->setPlainText(QStringLiteral("second"));
    pane.translate();
    QTRY_COMPARE(pane.resultLabel()->text(), QStringLiteral("new"));
    stub.release(0);
    QTest::qWait(300);
    QCOMPARE(pane.resultLabel()->text(), QStringLiteral("new"));
    QVERIFY(!pane.resultLabel()->isHidden());
    QCOMPARE(pane.headerLabel()->text(), QStringLiteral("Translation"));
}

void TestZimbrelTranslator::emptyInputSendsNothing()
{
    TranslationStub stub;
    QWidget view;
    ZimbrelTranslator pane(&view);
    pane.setServiceUrl(stub.url());
    pane.translate();
    // Leaves time for a request over loopback to show up, had one been sent.
    QTest::qWait(100);
    QVERIFY(stub.targets.isEmpty());
    QVERIFY(pane.busyIndicator()->isHidden());
    QVERIFY(pane.headerLabel()->isHidden());
}

void TestZimbrelTranslator::playSpeaksTheLatestInput()
{
    TranslationStub stub;
    stub.answers << TranslationStub::Answer{200, answerWith("hola")};
    QWidget view;
    ZimbrelTranslator pane(&view);
    pane.setServiceUrl(stub.url());
    auto recorder = std::make_unique<SpeechRecorder>();
    // The pane takes over the recorder below, so this plain pointer is kept for reading what was
    // said. It must not be used after the pane gives the recorder up.
    SpeechRecorder *speech = recorder.get();
    pane.setSpeech(std::move(recorder));
    pane.inputBox()->setPlainText(QStringLiteral("good morning"));
    pane.translate();
    QTRY_VERIFY(!pane.speakButton()->isHidden());
    // Changing the input or languages afterwards does not change what is spoken.
    pane.inputBox()->setPlainText(QStringLiteral("something else"));
    pane.fromBox()->setCurrentIndex(pane.fromBox()->findText(QStringLiteral("German")));
    QTest::mouseClick(pane.speakButton(), Qt::LeftButton);
    QCOMPARE(speech->said.size(), 1);
    QCOMPARE(speech->said.first().first, QStringLiteral("good morning"));
    // The locale is the source language at the time of translate(), English by default, not the
    // German chosen later.
    QCOMPARE(speech->said.first().second.language(), QLocale::English);
}

void TestZimbrelTranslator::realSpeechEngine()
{
    if (!QtTranslatorSpeech::engineAvailable())
        QSKIP("no text-to-speech engine on this system");
    QtTranslatorSpeech speech;
    // Nothing is compared afterwards; the test passes if the call returns normally.
    speech.say(QStringLiteral("hello"), QLocale(QStringLiteral("en")));
}

void TestZimbrelTranslator::dragOnlyFromTheTopStrip()
{
    QWidget view;
    view.resize(1000, 800);
    auto *pane = new ZimbrelTranslator(&view);
    pane->move(100, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // At y = 45 the press lies below the draggable strip, while the press at y = 20 further down
    // lies within it.
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(200, 45));
    QVERIFY(!pane->isDragging());
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(200, 45));

    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(200, 20));
    QVERIFY(pane->isDragging());
    // Built by hand to state that the left button is held during the move. From the press at (200,
    // 20) to (250, 70) is 50 each way, which takes the pane from (100, 100) to (150, 150).
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 70), pane->mapToGlobal(QPointF(250, 70)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &move);
    QCOMPARE(pane->pos(), QPoint(150, 150));
    // The pane has followed the pointer, so the grabbed point is again (200, 20) in its own
    // coordinates.
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(200, 20));
    QVERIFY(!pane->isDragging());
}

void TestZimbrelTranslator::clearReturnsToIdle()
{
    QWidget view;
    ZimbrelTranslator pane(&view);
    // Puts the pane into its result state directly, with no request or stub.
    pane.setTranslation(QStringLiteral("hola"));
    QVERIFY(!pane.resultLabel()->isHidden());
    pane.inputBox()->setPlainText(QStringLiteral("hello"));
    QTest::mouseClick(pane.clearButton(), Qt::LeftButton);
    QVERIFY(pane.headerLabel()->isHidden());
    QVERIFY(pane.resultLabel()->isHidden());
    QVERIFY(pane.speakButton()->isHidden());
    QVERIFY(pane.inputBox()->toPlainText().isEmpty());
    // A failure after clearing must bring back the header alone, without the old result.
    pane.error();
    QCOMPARE(pane.headerLabel()->text(), QStringLiteral("Service not available"));
    QVERIFY(pane.resultLabel()->isHidden());
    // Without a page view to slide it away, the close button hides the pane.
    QTest::mouseClick(pane.closeButton(), Qt::LeftButton);
    QVERIFY(pane.isHidden());
}

QTEST_MAIN(TestZimbrelTranslator)
#include "tst_zimbreltranslator.moc"
