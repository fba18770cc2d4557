#ifndef OPERATIONTESTSUPPORT_H
#define OPERATIONTESTSUPPORT_H

#include "databasemanagement.h"
#include "dialogtestsupport.h"
#include "operationaskers.h"
#include "testsupport.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QList>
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
