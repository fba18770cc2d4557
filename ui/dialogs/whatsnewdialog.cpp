/*
 * Turns the bundled change log into a styled page in a fixed-size modal window. The log is cut
 * into version sections, the leading ones that share a major and minor number count as the latest,
 * and the rest go under a heading for previous versions. The dialog reads the log once, when it is
 * built, but makes the page again at each restyle, because the colours are written into the HTML.
 * A version kept in a shared settings file decides whether showWhatsNewIfNewVersion opens the
 * window.
 */
#include "whatsnewdialog.h"

#include "zimbrelutils.h"
#include "zimbrelversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString changeLogPath = QStringLiteral(":/files/CHANGELOG.md");
const QString versionKey = QStringLiteral("LAST_VERSION_INSTALLED");
const QString versionHeading = QStringLiteral("## ");

QString translated(const char *text)
{
    return QCoreApplication::translate("WhatsNewDialog", text);
}

QString footerHtml(const QString &linkColor)
{
    // The single arg call fills all four links, as arg replaces every occurrence of the same
    // marker.
    return QStringLiteral(
               "<p>Thank you for updating Zimbrel. The suite is made by a few people in their spare time; if it "
               "keeps your collection in order, you can help it go on as a "
               "<a href=\"https://www.zimbrel.org/support/patron\" style=\"color:%1;\">patron</a> or with a "
               "<a href=\"https://www.zimbrel.org/support/donate\" style=\"color:%1;\">donation</a>. "
               "To read your libraries away from the desk, try the mobile readers for "
               "<a href=\"https://www.zimbrel.org/mobile/ios\" style=\"color:%1;\">iOS</a> and "
               "<a href=\"https://www.zimbrel.org/mobile/android\" style=\"color:%1;\">Android</a>.</p>")
        .arg(linkColor);
}

QFont arialFont(qreal pointSize, int weight)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

}

// Cuts the log at lines that start with "## ". "Intro", "## 10.3", "* a", "## 10.2" gives two
// sections, "## 10.3" with its bullet and "## 10.2"; the intro is dropped because no section is
// open yet. A "### " line does not cut, as its third character is not a space.
QStringList releaseNoteSections(const QString &changeLog)
{
    QStringList sections;
    QString current;
    const QStringList lines = changeLog.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(versionHeading)) {
            if (!current.trimmed().isEmpty())
                sections.append(current.trimmed());
            current = line;
        } else if (!current.isEmpty()) {
            current += QLatin1Char('\n') + line;
        }
    }
    // The last section has no heading after it to close it, so it is added here.
    if (!current.trimmed().isEmpty())
        sections.append(current.trimmed());
    return sections;
}

QString releaseNoteVersionKey(const QString &section)
{
    const QString firstLine = section.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!firstLine.startsWith(versionHeading))
        return {};
    const QString word = firstLine.mid(versionHeading.size()).section(QLatin1Char(' '), 0, 0);
    const QStringList parts = word.split(QLatin1Char('.'));
    if (parts.size() >= 2)
        return parts.at(0) + QLatin1Char('.') + parts.at(1);
    return word;
}

int releaseNoteLatestCount(const QStringList &sections)
{
    if (sections.isEmpty())
        return 0;
    const QString key = releaseNoteVersionKey(sections.first());
    int count = 0;
    // Counts the leading run only: 10.3.1, 10.3.0, 10.2.4 gives 2. The log has to list the newest
    // version first for this to be the latest release.
    while (count < sections.size() && releaseNoteVersionKey(sections.at(count)) == key)
        ++count;
    return count;
}

// Backticks switch italics on and off, and the other characters are escaped one at a time: "a
// `b<c`" becomes "a <i>b&lt;c</i>".
QString releaseNoteInlineHtml(const QString &text)
{
    QString html;
    bool italic = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('`')) {
            html += italic ? QStringLiteral("</i>") : QStringLiteral("<i>");
            italic = !italic;
        } else {
            html += QString(c).toHtmlEscaped();
        }
    }
    return html;
}

QString releaseNoteSectionHtml(const QString &section, bool showVersionHeading, bool firstOfBlock)
{
    QString pieces;
    // Stays false until the first subheading, which therefore gets no extra space above it; later
    // ones in the section do.
    bool hadSubheading = false;
    const QStringList lines = section.split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        // Indentation is dropped, so a nested bullet is set like a top-level one.
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(versionHeading)) {
            if (showVersionHeading)
                pieces += QStringLiteral("<div class=\"%1\">%2</div>")
                              .arg(firstOfBlock ? QStringLiteral("version version-flush") : QStringLiteral("version"),
                                   releaseNoteInlineHtml(line.mid(3)));
        } else if (line.startsWith(QLatin1String("### "))) {
            // The class names here must match the style rules in notesPage.
            pieces += QStringLiteral("<div class=\"section%1\">%2</div>")
                          .arg(hadSubheading ? QStringLiteral(" section-spaced") : QString(),
                               releaseNoteInlineHtml(line.mid(4)));
            hadSubheading = true;
        } else if (line.startsWith(QLatin1String("* "))) {
            pieces += QStringLiteral("<div class=\"bullet\">&#8226;&nbsp;%1</div>").arg(releaseNoteInlineHtml(line.mid(2)));
        } else {
            pieces += QStringLiteral("<div class=\"paragraph\">%1</div>").arg(releaseNoteInlineHtml(line));
        }
    }
    return QStringLiteral("<div class=\"entry\">%1</div>").arg(pieces);
}

QString releaseNotesBody(const QStringList &sections, int latestCount, const QString &linkColor)
{
    if (sections.isEmpty())
        return QStringLiteral("<div class=\"intro\">%1</div>")
            .arg(translated("Release notes are not available.").toHtmlEscaped());
    // Keeps both loops below inside the list, whatever count the caller passes.
    latestCount = qBound(0, latestCount, int(sections.size()));
    QString latest = QStringLiteral("<div class=\"latest\">");
    // A lone latest section goes without its version heading; with two or more, the headings are
    // needed to tell them apart. The first one is set flush, with no margin above.
    for (int i = 0; i < latestCount; ++i)
        latest += releaseNoteSectionHtml(sections.at(i), latestCount > 1, i == 0);
    latest += QStringLiteral("</div>");
    // All three values go into one arg call, so a "%3" within the notes is left as text. Chained
    // calls would take it for the footer's marker.
    QString body = QStringLiteral("<div class=\"intro\">%1</div>%2<div class=\"footer\">%3</div>")
                       .arg(QStringLiteral("Zimbrel 10.3 brings a much better library navigation experience!"),
                            latest, footerHtml(linkColor));
    if (sections.size() > latestCount) {
        body += QStringLiteral("<div class=\"previous-title\">%1</div><div class=\"previous\">")
                    .arg(translated("Previous versions").toHtmlEscaped());
        for (int i = latestCount; i < sections.size(); ++i)
            body += releaseNoteSectionHtml(sections.at(i), true, i == latestCount);
        body += QStringLiteral("</div>");
    }
    return body;
}

namespace Zimbrel {

WhatsNewDialog::WhatsNewDialog(QWidget *parent)
    : RoundedCornersDialog(parent)
    , headerImageLabel(new QLabel)
    , titleLabel(new QLabel)
    , versionLabel(new QLabel)
    , contentLabel(new QLabel)
    , closeButton(new QPushButton(surface))
    , scrollArea(new QScrollArea)
{
    scrollArea->setStyleSheet(QStringLiteral("background-color:transparent;border:none;"));
    // Bars of zero size are out of sight, yet the area can still be scrolled with the wheel.
    scrollArea->horizontalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar {height:0px;}"));
    scrollArea->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar {width:0px;}"));
    scrollArea->setContentsMargins(0, 0, 0, 0);
    auto *surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    surfaceLayout->addWidget(scrollArea);

    auto *content = new QFrame;
    content->setStyleSheet(QStringLiteral("background-color:transparent;border:none;"));
    auto *grid = new QGridLayout(content);
    grid->addItem(new QSpacerItem(0, 50, QSizePolicy::Minimum, QSizePolicy::Minimum), 0, 0);
    grid->addWidget(headerImageLabel, 1, 0, Qt::AlignHCenter | Qt::AlignTop);
    titleLabel->setText(QStringLiteral("What's New in\nZimbrel"));
    titleLabel->setFont(arialFont(34, 800));
    titleLabel->setAlignment(Qt::AlignCenter);
    // Shares its grid cell with the header picture, so the title lies over it.
    grid->addWidget(titleLabel, 1, 0, Qt::AlignHCenter | Qt::AlignTop);
    versionLabel->setText(Zimbrel::version());
    versionLabel->setFont(arialFont(12, 400));
    versionLabel->setAlignment(Qt::AlignCenter);
    grid->addWidget(versionLabel, 2, 0, Qt::AlignHCenter | Qt::AlignTop);
    contentLabel->setFont(arialFont(15, 300));
    contentLabel->setTextFormat(Qt::RichText);
    contentLabel->setWordWrap(true);
    contentLabel->setOpenExternalLinks(true);
    contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(contentLabel, 3, 0);
    grid->setRowStretch(3, 1);
    scrollArea->setWidget(content);
    scrollArea->setWidgetResizable(true);

    closeButton->setFlat(true);
    closeButton->setStyleSheet(QStringLiteral("background-color:transparent;"));
    closeButton->setIconSize(QSize(44, 44));
    closeButton->setFixedSize(44, 44);
    // 656 plus the button's 44 is 700, which leaves 20 pixels to the right edge of the 720 wide
    // surface, the same as above it.
    closeButton->move(656, 20);
    // It floats over the notes, which were laid out after it: without this they take its clicks.
    closeButton->raise();
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    const QSize surfaceSize(720, 640);
    scrollArea->setFixedSize(surfaceSize);
    surface->setFixedSize(surfaceSize);
    QMargins margins;
    // An effect such as a shadow paints outside the surface, and the window must leave room or it
    // would be cut off. A reach of 10.5 pixels on one side gives a margin of 11 there, and an
    // effect that stays inside gives 0. Without an effect all margins are 0.
    if (QGraphicsEffect *effect = surface->graphicsEffect()) {
        const QRectF rect(QPointF(0, 0), QSizeF(surfaceSize));
        const QRectF bound = effect->boundingRectFor(rect);
        const auto reach = [](qreal amount) { return qMax(0, int(std::ceil(amount))); };
        margins = QMargins(reach(rect.left() - bound.left()), reach(rect.top() - bound.top()),
                           reach(bound.right() - rect.right()), reach(bound.bottom() - rect.bottom()));
    }
    // This class sets no layout on the dialog itself, so the base class must have done so by now.
    layout()->setContentsMargins(margins);
    setFixedSize(surfaceSize.width() + margins.left() + margins.right(),
                 surfaceSize.height() + margins.top() + margins.bottom());
    setModal(true);

    QFile file(changeLogPath);
    // If the log can't be opened the list stays empty, and releaseNotesBody puts a short notice in
    // place of the notes.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        m_sections = releaseNoteSections(QString::fromUtf8(file.readAll()));
    m_latestCount = releaseNoteLatestCount(m_sections);

    // Comes after the sections are read and counted, because restyle builds the page from them.
    watchTheme(this);
}

QString WhatsNewDialog::notesPage() const
{
    // Reads the three colour members, so restyle has to set them before it calls this. As in
    // releaseNotesBody, one arg call keeps percent signs in the notes from being taken for
    // markers.
    return QStringLiteral(
               "<html><head><style type=\"text/css\">body { margin: 0; color: %1; background-color: %2; "
               "font-family: Arial; font-size: 14.5pt; font-weight: 300; line-height: 1.3; }"
               ".intro { margin-bottom: 32px; }.version { font-size: 20pt; font-weight: 700; margin-top: 48px; "
               "margin-bottom: 20px; }.version-flush { margin-top: 0; }.section { font-size: 16pt; "
               "font-weight: 700; margin-bottom: 8px; }.section-spaced { margin-top: 24px; }"
               ".bullet { margin-bottom: 4px; }.paragraph { margin-bottom: 12px; }.footer { margin-top: 32px; "
               "margin-bottom: 64px; }.previous-title { font-size: 24pt; font-weight: 700; "
               "margin-bottom: 20px; }a { color: %3; }</style></head><body>%4</body></html>")
        .arg(m_contentTextColor, m_backgroundColor, m_linkColor,
             releaseNotesBody(m_sections, m_latestCount, m_linkColor));
}

void WhatsNewDialog::restyle(const Theme &theme)
{
    const WhatsNewDialogTheme &section = theme.whatsNewDialog;
    setBackgroundColor(section.backgroundColor);
    headerImageLabel->setPixmap(section.headerDecoration);
    // Uses the logical size: a picture 1440 pixels wide with a pixel ratio of 2 takes 720 in the
    // layout.
    headerImageLabel->setFixedSize(section.headerDecoration.deviceIndependentSize().toSize());
    titleLabel->setStyleSheet(QStringLiteral("padding: 18px 0 0 0;background-color:transparent;color:%1;")
                                  .arg(section.headerTextColor.name()));
    versionLabel->setStyleSheet(QStringLiteral("padding:0 0 0 0;background-color:transparent;color:%1;")
                                    .arg(section.versionTextColor.name()));
    m_contentTextColor = section.contentTextColor.name();
    m_backgroundColor = section.backgroundColor.name();
    contentLabel->setStyleSheet(QStringLiteral("padding:51px 51px 51px 51px;background-color:transparent;color:%1;")
                                    .arg(m_contentTextColor));
    m_linkColor = section.linkColor.name();
    contentLabel->setText(notesPage());
    closeButton->setIcon(QIcon(section.closeButton));
}

void showWhatsNewDialog(QWidget *parent)
{
    auto *dialog = new WhatsNewDialog(parent);
    // show returns at once, so the dialog can't be a local object; it deletes itself after it is
    // closed.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->show();
}

}

QString whatsNewSettingsFilePath()
{
    return QDir(sharedDataFolderPath()).filePath(QStringLiteral("ZimbrelCommon.ini"));
}

void showWhatsNewIfNewVersion(QWidget *parent)
{
    QSettings settings(whatsNewSettingsFilePath(), QSettings::IniFormat);
    const QString version = Zimbrel::version();
    // A missing key reads as an empty string, so a first run shows the window too. The test is for
    // equality, so going back to an older version also counts as a change.
    if (settings.value(versionKey).toString() == version)
        return;
    Zimbrel::showWhatsNewDialog(parent);
    // Stored as soon as the window is up, without waiting for it to be closed, so the same version
    // does not bring it up again on the next call.
    settings.setValue(versionKey, version);
    settings.sync();
}
