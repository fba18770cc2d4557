#ifndef SCRAPERRESULTSPAGINATOR_H
#define SCRAPERRESULTSPAGINATOR_H

#include "themable.h"

#include <QWidget>

class QLabel;
class QToolButton;

// "Number of volumes found : 42", "page 2 of 3" and the arrows to the pages beside it.
class ScraperResultsPaginator : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit ScraperResultsPaginator(QWidget *parent = nullptr);

    void refresh(const QString &json);
    void setItemWord(const QString &word) { m_customLabel = word; }
    int getCurrentPage() const { return m_currentPage; }
    // The pages the arrows lead to; 0 when there is none (worked out without wrapping round).
    int nextPage() const;
    int previousPage() const;

    QLabel *countLabel() const { return m_numElements; }
    QLabel *pageLabel() const { return m_pageLabel; }
    QToolButton *nextButton() const { return m_nextPage; }
    QToolButton *previousButton() const { return m_previousPage; }

signals:
    void loadNextPage();
    void loadPreviousPage();

protected:
    void restyle(const Theme &theme) override;

private:
    QString m_customLabel;
    QToolButton *m_nextPage;
    QToolButton *m_previousPage;
    QLabel *m_numElements;
    QLabel *m_pageLabel;
    int m_currentPage = 1;
    int m_pageCount = 1;
};

#endif
