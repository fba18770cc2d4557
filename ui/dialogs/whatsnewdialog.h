#ifndef WHATSNEWDIALOG_H
#define WHATSNEWDIALOG_H

#include "roundedcornersdialog.h"
#include "themable.h"

#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QScrollArea;

namespace Zimbrel {

// The release notes of the running version in a frameless, rounded, modal window, read
// once from the change log resource and rendered again at every theme change because
// the page carries the theme's colours. GUI thread only.
class WhatsNewDialog : public RoundedCornersDialog, public Themable
{
    Q_OBJECT
public:
    explicit WhatsNewDialog(QWidget *parent = nullptr);

    QStringList sections() const { return m_sections; }
    int latestCount() const { return m_latestCount; }
    QString notesPage() const;

    QLabel *headerImageLabel;
    QLabel *titleLabel;
    QLabel *versionLabel;
    QLabel *contentLabel;
    QPushButton *closeButton;
    QScrollArea *scrollArea;

protected:
    void restyle(const Theme &theme) override;

private:
    QStringList m_sections;
    int m_latestCount = 0;
    QString m_linkColor;
    QString m_contentTextColor;
    QString m_backgroundColor;
};

// Shows the dialog without waiting; it deletes itself once closed in any way.
void showWhatsNewDialog(QWidget *parent);

}

// Shows the dialog when the version last shown ("LAST_VERSION_INSTALLED" of
// "ZimbrelCommon.ini" in the shared data folder) is not the running one, then marks it.
void showWhatsNewIfNewVersion(QWidget *parent);
QString whatsNewSettingsFilePath();

// The change log's version sections: the "## " lines with the lines below them, trimmed;
// everything before the first such line is dropped.
QStringList releaseNoteSections(const QString &changeLog);
// How many leading sections share the first one's major.minor key.
int releaseNoteLatestCount(const QStringList &sections);
// "## 10.3.1 (date)" -> "10.3"; "" for a section without a version line.
QString releaseNoteVersionKey(const QString &section);
// HTML-escapes the text; back-ticks open and close italics by turns.
QString releaseNoteInlineHtml(const QString &text);
QString releaseNoteSectionHtml(const QString &section, bool showVersionHeading, bool firstOfBlock);
// The page body: introduction, latest block, footer with links in linkColor, earlier versions.
QString releaseNotesBody(const QStringList &sections, int latestCount, const QString &linkColor);

#endif
