#ifndef SEARCHSINGLECOMIC_H
#define SEARCHSINGLECOMIC_H

#include "themable.h"

#include <QWidget>

class QLabel;
class ScraperCheckBox;
class ScraperLineEdit;

// The search field of a series search, for one comic (SearchSingleComic) or for a series of
// comics (SearchVolume, which differs in its label only).
class SearchSingleComic : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit SearchSingleComic(QWidget *parent = nullptr);

    QString getVolumeInfo() const;
    bool getExactMatch() const;
    void setVolumeInfo(const QString &volume);
    void setExactMatch(bool exact);
    void clean();

    ScraperLineEdit *searchEdit() const { return m_volumeEdit; }
    ScraperCheckBox *exactMatchBox() const { return m_exactMatchCheckBox; }

protected:
    SearchSingleComic(const QString &labelText, QWidget *parent);
    void restyle(const Theme &theme) override;

private:
    QLabel *m_label;
    ScraperLineEdit *m_volumeEdit;
    ScraperCheckBox *m_exactMatchCheckBox;
};

#endif
