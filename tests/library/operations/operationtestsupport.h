#ifndef OPERATIONTESTSUPPORT_H
#define OPERATIONTESTSUPPORT_H

#include "databasemanagement.h"
#include "dialogtestsupport.h"
#include "operationaskers.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>

// The dialog's button showing `text`.
inline QPushButton *buttonWithText(QWidget &dialog, const QString &text)
{
    const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
    for (QPushButton *candidate : buttons) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// The edit whose label reads `label`.
inline QLineEdit *editLabelled(QWidget &dialog, const QString &label)
{
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    for (QLabel *candidate : labels) {
        if (candidate->text() == label)
            return qobject_cast<QLineEdit *>(candidate->buddy());
    }
    return nullptr;
}

// The rows of the library at `root`, read with the sqlite3 program.
struct LibraryRows {
    QString root;

    QString sql(const QString &query) const { return TestSupport::sqlite(libraryDatabaseFilePath(root), query); }
    qulonglong folderId(const QString &path) const
    {
        return sql(QStringLiteral("SELECT id FROM folder WHERE path = '%1'").arg(path)).toULongLong();
    }
    qulonglong comicId(const QString &path) const
    {
        return sql(QStringLiteral("SELECT id FROM comic WHERE path = '%1'").arg(path)).toULongLong();
    }
};

// A stand-in program that records its arguments, one per NUL-ended record, in the file named by
// the environment variable RECORD_FILE, and moves the record into place only once it is complete.
inline QString argumentRecorder(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n"
                 "out=\"$RECORD_FILE\"\n"
                 "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > \"$out.part\"\n"
                 "mv \"$out.part\" \"$out\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The arguments the stand-in was started with.
inline QStringList recordedArguments(const QString &file)
{
    QFile record(file);
    if (!record.open(QIODevice::ReadOnly))
        return { QStringLiteral("<nothing recorded>") };
    QStringList arguments;
    const QList<QByteArray> parts = record.readAll().split('\0');
    for (int i = 0; i + 1 < parts.size(); ++i)
        arguments << QString::fromUtf8(parts.at(i));
    return arguments;
}

// Answers the message boxes the program really shows, as a user would: each box shown takes the
// next choice, is recorded as "title|text|button, button, ..." (the buttons' texts as shown,
// without their mnemonic marks, the default one in `defaults`) and gets the button reading that
// choice clicked. A box without
// such a button is closed by its escape button, or rejected. Live while the boxes are shown.
class RealBoxAnswerer : public QObject
{
public:
    explicit RealBoxAnswerer(QStringList choices)
        : m_choices(std::move(choices))
    {
        qApp->installEventFilter(this);
    }
    ~RealBoxAnswerer() override { qApp->removeEventFilter(this); }

    QStringList boxes;
    // The text of each box's default button, empty when it has none.
    QStringList defaults;

    // The buttons box `index` showed, in alphabetical order (their order on screen is the
    // platform's).
    QStringList buttonsOf(int index) const
    {
        QStringList buttons = boxes.value(index).section(QLatin1Char('|'), 2).split(QStringLiteral(", "));
        buttons.sort();
        return buttons;
    }
    // "title|text" of box `index`.
    QString questionOf(int index) const { return boxes.value(index).section(QLatin1Char('|'), 0, 1); }

    static QString shownText(const QString &text)
    {
        QString plain = text;
        return plain.remove(QLatin1Char('&'));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show && !box->property("answeredByTest").toBool()) {
            box->setProperty("answeredByTest", true);
            // Answered from the box's own event loop, once it runs.
            QMetaObject::invokeMethod(
                this, [this, target = QPointer<QMessageBox>(box)] { answer(target); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void answer(QMessageBox *box)
    {
        if (!box)
            return;
        QStringList texts;
        const QList<QAbstractButton *> buttons = box->buttons();
        for (QAbstractButton *button : buttons)
            texts << shownText(button->text());
        boxes << box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') + texts.join(QStringLiteral(", "));
        defaults << (box->defaultButton() ? shownText(box->defaultButton()->text()) : QString());
        const QString choice = m_choices.isEmpty() ? QString() : m_choices.takeFirst();
        for (QAbstractButton *button : buttons) {
            if (shownText(button->text()) == choice) {
                button->click();
                return;
            }
        }
        if (box->escapeButton())
            box->escapeButton()->click();
        else
            box->reject();
    }

    QStringList m_choices;
};

// Answers the operations' boxes from queues and records each one as "title|text"; a box with no
// queued answer takes its default button (custom questions: Cancel).
struct ScriptedOperationAskers {
    ScriptedAskers files;
    QList<QMessageBox::StandardButton> answers;
    QList<int> customAnswers;
    QStringList boxes;
    QStringList details;
    QList<QMessageBox::Icon> icons;
    QList<QMessageBox::StandardButton> defaults;

    // Forgets the boxes shown so far.
    void clearBoxes()
    {
        boxes.clear();
        details.clear();
        icons.clear();
        defaults.clear();
    }

    OperationAskers askers()
    {
        OperationAskers result;
        result.files = files.askers();
        result.question = [this](QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text,
                                 OperationAskers::Buttons, OperationAskers::Button defaultButton,
                                 const QString &detail) {
            boxes.append(title + QLatin1Char('|') + text);
            details.append(detail);
            icons.append(icon);
            defaults.append(defaultButton);
            return answers.isEmpty() ? defaultButton : answers.takeFirst();
        };
        result.customQuestion = [this](QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text,
                                       const OperationAskers::CustomButtons &) {
            boxes.append(title + QLatin1Char('|') + text);
            details.append(QString());
            icons.append(icon);
            defaults.append(QMessageBox::NoButton);
            return customAnswers.isEmpty() ? -1 : customAnswers.takeFirst();
        };
        return result;
    }
};

#endif
