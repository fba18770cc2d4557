#ifndef SCRAPERDETAILSPANE_H
#define SCRAPERDETAILSPANE_H

#include <QByteArray>
#include <QString>
#include <QWidget>

class QGridLayout;
class ScraperCoverLabel;
class ScraperScrollLabel;

// The column beside a results table: the cover of the row clicked above its description.
class ScraperDetailsPane : public QWidget
{
    Q_OBJECT
public:
    explicit ScraperDetailsPane(QWidget *parent = nullptr);

    ScraperCoverLabel *coverLabel() const { return m_cover; }
    ScraperScrollLabel *descriptionLabel() const { return m_description; }

    void showLoading();
    void showNothingFound();
    // A description that was refused before it came (no usable id, an answer too large).
    void showDescriptionUnavailable(const QString &text);
    void setCover(const QByteArray &bytes);
    // Shows a detail answer's description (or `unavailable`); returns the description shown, or
    // a null text when the answer had none or was no JSON.
    QString setDescription(const QString &jsonDetail, const QString &unavailable);

    // The pages' grid: this pane in column 0, the table above the paginator in column 1.
    QGridLayout *gridWith(QWidget *table, QWidget *paginator);

private:
    ScraperCoverLabel *m_cover;
    ScraperScrollLabel *m_description;
};

#endif
