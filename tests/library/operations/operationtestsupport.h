#ifndef OPERATIONTESTSUPPORT_H
#define OPERATIONTESTSUPPORT_H

#include "dialogtestsupport.h"
#include "operationaskers.h"

#include <QList>
#include <QStringList>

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
