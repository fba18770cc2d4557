/*
 * Applies a built-in theme to the running program, plays the user's part in the dialogs'
 * questions, and compares single pixels. A test fills the queues of the script, hands the result
 * of askers() to a widget or dialog, triggers an action, and then reads from the same script what
 * was asked and shown. The queues are read when a question comes, so answers may still be added
 * after the askers were installed.
 */
#ifndef DIALOGTESTSUPPORT_H
#define DIALOGTESTSUPPORT_H

#include "dialogaskers.h"
#include "theme.h"
#include "thememanager.h"
#include "themestore.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>

// Makes a built-in theme of this program's resources the current theme and returns it.
inline Theme applyBuiltinTheme(const QString &id)
{
    // Static, so calls share one folder for the user themes; it is removed when the program ends.
    static QTemporaryDir dir;
    ThemeStore store(QStringLiteral(":/themes"), dir.filePath(QStringLiteral("user")), QString());
    const Theme theme = themeFromJson(store.themeJson(id));
    ThemeManager::instance()->setCurrentTheme(theme);
    return theme;
}

// Answers the dialogs' questions from queues and records every message shown.
struct ScriptedAskers {
    QStringList openAnswers;
    QStringList saveAnswers;
    QStringList directoryAnswers;
    // "caption|filter" of every file or folder question, in order.
    QStringList fileQuestions;
    QStringList messages; // "title|text"
    QList<DialogAskers::MessageKind> messageKinds;
    // An entry of std::nullopt plays a cancelled question, and so does an empty queue.
    QList<std::optional<int>> intAnswers;
    QList<std::optional<double>> doubleAnswers;
    // The value each number question started from, recorded even when the question is then
    // cancelled.
    QList<int> intStarts;
    QList<double> doubleStarts;
    // Colours tried while the colour dialog is open, then the answer.
    QList<QColor> colorsTried;
    // Unlike the queues this is not used up: each later colour question gets the same answer until
    // a test changes it.
    std::optional<QColor> colorAnswer;
    int colorQuestions = 0;

    // The functions capture this object by address, so it must stay in place and outlive whatever
    // holds them.
    DialogAskers askers()
    {
        DialogAskers result;
        result.openFile = [this](QWidget *, const QString &caption, const QString &, const QString &filter) {
            fileQuestions.append(caption + QLatin1Char('|') + filter);
            return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
        };
        result.saveFile = [this](QWidget *, const QString &caption, const QString &, const QString &filter) {
            fileQuestions.append(caption + QLatin1Char('|') + filter);
            return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
        };
        result.openDirectory = [this](QWidget *, const QString &caption, const QString &, const QString &filter) {
            fileQuestions.append(caption + QLatin1Char('|') + filter);
            return directoryAnswers.isEmpty() ? QString() : directoryAnswers.takeFirst();
        };
        result.message = [this](QWidget *, DialogAskers::MessageKind kind, const QString &title, const QString &text) {
            messages.append(title + QLatin1Char('|') + text);
            messageKinds.append(kind);
        };
        result.askInt = [this](QWidget *, const QString &, const QString &, int value, int, int, int) {
            intStarts.append(value);
            return intAnswers.isEmpty() ? std::nullopt : intAnswers.takeFirst();
        };
        result.askDouble = [this](QWidget *, const QString &, const QString &, double value, double, double, int,
                                  double) {
            doubleStarts.append(value);
            return doubleAnswers.isEmpty() ? std::nullopt : doubleAnswers.takeFirst();
        };
        result.askColor = [this](QWidget *, const QString &, const QColor &,
                                 const std::function<void(const QColor &)> &tried) {
            ++colorQuestions;
            // The tried colours are reported before the answer, so a caller's live preview runs
            // while its question is still open.
            for (const QColor &color : colorsTried)
                tried(color);
            return colorAnswer;
        };
        return result;
    }
};

// True when the pixel is the colour within a small tolerance per channel.
inline bool pixelNear(const QImage &image, int x, int y, const QColor &expected, int tolerance = 6)
{
    // Both limits are included: red 100 with tolerance 6 accepts 94 to 106. The point is in image
    // pixels, not in widget coordinates.
    const QColor actual = image.pixelColor(x, y);
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

#endif
