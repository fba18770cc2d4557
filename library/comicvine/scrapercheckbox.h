/*
 * Combines QCheckBox with Themable, inherited as protected so that theming stays out of the public
 * interface.
 */
#ifndef SCRAPERCHECKBOX_H
#define SCRAPERCHECKBOX_H

#include "themable.h"

#include <QCheckBox>

// The wizard's themed check box.
class ScraperCheckBox : public QCheckBox, protected Themable
{
    Q_OBJECT
public:
    ScraperCheckBox(const QString &text, QWidget *parent = nullptr);

protected:
    void restyle(const Theme &theme) override;
};

#endif
