#ifndef OPERATIONTESTSUPPORT_H
#define OPERATIONTESTSUPPORT_H

#include "dialogtestsupport.h"
#include "operationaskers.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStringList>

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
