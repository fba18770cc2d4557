#ifndef SCRAPERSCROLLLABEL_H
#define SCRAPERSCROLLLABEL_H

#include "themable.h"

#include <QScrollArea>
#include <QUrl>

#include <functional>

class QLabel;

// A scrollable rich-text label for the service's descriptions. Its links lead into the
// service's web site; only links relative to it are opened, through a replaceable opener.
class ScraperScrollLabel : public QScrollArea, protected Themable
{
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QUrl &)>;

    explicit ScraperScrollLabel(QWidget *parent = nullptr);

    QString text() const;
    Qt::Alignment textAlignment() const;
    // Tests replace the desktop's browser; an empty opener restores it.
    static void setLinkOpener(LinkOpener opener);

public slots:
    void setText(const QString &text);
    void setAltText(const QString &text);
    void openLink(const QString &link);

protected:
    void restyle(const Theme &theme) override;

private:
    QLabel *m_textLabel;
};

#endif
