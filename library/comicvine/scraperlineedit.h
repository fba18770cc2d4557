#ifndef SCRAPERLINEEDIT_H
#define SCRAPERLINEEDIT_H

#include "themable.h"

#include <QLineEdit>

class QLabel;

// A line edit with its label drawn inside it, before the text.
class ScraperLineEdit : public QLineEdit, protected Themable
{
    Q_OBJECT
public:
    explicit ScraperLineEdit(const QString &title, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    QLabel *m_titleLabel;
};

#endif
