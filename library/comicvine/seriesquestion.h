/*
 * Holds one yes/no answer in a pair of radio buttons with a question label; callers use it as a
 * single bool or reach the buttons directly, and restyle() receives the theme.
 */
#ifndef SERIESQUESTION_H
#define SERIESQUESTION_H

#include "themable.h"

#include <QWidget>

class QLabel;
class QRadioButton;

// Asks whether the selected comics are one series.
class SeriesQuestion : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit SeriesQuestion(QWidget *parent = nullptr);

    bool getYes() const;
    void setYes(bool yes);
    QRadioButton *yesButton() const { return m_yes; }
    QRadioButton *noButton() const { return m_no; }

protected:
    void restyle(const Theme &theme) override;

private:
    QLabel *m_questionLabel;
    QRadioButton *m_yes;
    QRadioButton *m_no;
};

#endif
