#ifndef HELPABOUTDIALOG_H
#define HELPABOUTDIALOG_H

#include "themable.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QTabWidget;
class QTextBrowser;

// The help window of both GUI programs: the about page, the quick-start help page and a
// plain report on the system, with a "Changelog" button that opens the release notes.
// Pages keep their two colour literals and are recoloured from them at each theme change.
// Owned by the main window; GUI thread only.
class HelpAboutDialog : public QDialog, public Themable
{
    Q_OBJECT
public:
    explicit HelpAboutDialog(QWidget *parent = nullptr);

    // The build number filled into the about page beside the version.
    static QString buildNumber();

    QTabWidget *tabWidget;
    QTextBrowser *aboutBrowser;
    QTextBrowser *helpBrowser;
    QTextBrowser *systemInfoBrowser;
    QPushButton *changelogButton;

public slots:
    void loadAboutInformation(const QString &path);
    void loadHelp(const QString &path);

protected:
    void restyle(const Theme &theme) override;

private:
    void updatePages();

    QString m_aboutText;
    QString m_helpText;
};

#endif
