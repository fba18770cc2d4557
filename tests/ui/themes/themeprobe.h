#ifndef THEMEPROBE_H
#define THEMEPROBE_H

#include "themable.h"

#include <QStringList>
#include <QWidget>

// A themed widget that remembers the ids it was styled with and applies one style sheet.
class ThemeProbe : public QWidget, public Themable
{
public:
    explicit ThemeProbe(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        watchTheme(this);
    }
    QStringList styledIds;
    QString toolButtonQSS;

protected:
    void restyle(const Theme &theme) override
    {
        styledIds.append(theme.meta.id);
        toolButtonQSS = theme.metadataScraperDialog.toolButtonQSS;
        setStyleSheet(theme.mainToolbar.toolButtonQSS);
    }
};

#endif
