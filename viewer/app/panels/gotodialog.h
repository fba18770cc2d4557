#ifndef GOTODIALOG_H
#define GOTODIALOG_H

#include "themable.h"

#include <QDialog>

class QIntValidator;
class QLabel;
class QLineEdit;
class QPushButton;

// The small modal dialog in which the reader types a page number: pages count from 1 in
// the edit, goToPage carries the 0-based index. Owned by the page view; GUI thread only.
class GoToDialog : public QDialog, protected Themable
{
    Q_OBJECT
public:
    explicit GoToDialog(QWidget *parent = nullptr);

    QLineEdit *pageEdit() const { return m_pageNumber; }
    QPushButton *goToButton() const { return m_accept; }
    QLabel *totalLabel() const { return m_numPagesLabel; }
    QLabel *imageLabel() const { return m_imgLabel; }

signals:
    void goToPage(unsigned int page);

public slots:
    void goTo();
    void setNumPages(unsigned int numPages);
    void open() override;

protected:
    void restyle(const Theme &theme) override;

private:
    QLabel *m_numPagesLabel;
    QLabel *m_textLabel;
    QLineEdit *m_pageNumber;
    QIntValidator *m_validator;
    QPushButton *m_accept;
    QPushButton *m_cancel;
    QLabel *m_imgLabel;
};

#endif
