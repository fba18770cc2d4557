#ifndef TITLEHEADER_H
#define TITLEHEADER_H

#include "themable.h"

#include <QWidget>

class QLabel;

// The wizard's heading: a title ("SEARCH") above a subtitle naming the comics looked up.
class TitleHeader : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit TitleHeader(QWidget *parent = nullptr);

    QString title() const;
    QString subTitle() const;

public slots:
    void setTitle(const QString &title);
    void setSubTitle(const QString &title);
    void showButtons(bool show);

protected:
    void restyle(const Theme &theme) override;

private:
    QLabel *m_mainTitleLabel;
    QLabel *m_subTitleLabel;
};

#endif
