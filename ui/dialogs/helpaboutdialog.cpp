/*
 * Shows an about page, a help page and a system report in tabs. A loaded page is stored with its
 * colour literals untouched, and updatePages colours a copy of it for display, so the next theme
 * change can still find the literals. Loads and theme changes both end in that one refresh, which
 * skips a page whose text is still empty.
 */
#include "helpaboutdialog.h"

#include "screenheight.h"
#include "whatsnewdialog.h"
#include "zimbrelutils.h"
#include "zimbrelversion.h"

#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#ifndef ZIMBREL_BUILD_NUMBER
#define ZIMBREL_BUILD_NUMBER "260901368"
#endif

namespace {

const QString headingLiteral = QStringLiteral("#302f2d");
const QString linkLiteral = QStringLiteral("#C19441");

// %1 and %2 in one pass, so a version that held "%2" would stay as it is.
QString fillVersion(const QString &page, const QString &version, const QString &build)
{
    QString result;
    result.reserve(page.size() + version.size() + build.size());
    for (qsizetype i = 0; i < page.size(); ++i) {
        const QChar c = page.at(i);
        // The digit must not be followed by another digit: "v%1 (%2)" with version "1.2" and build
        // "77" gives "v1.2 (77)", while "%12" is copied unchanged. The size checks let a lone "%"
        // or a "%1" stand at the very end of the page.
        const bool placeholder = c == QLatin1Char('%') && i + 1 < page.size()
            && (page.at(i + 1) == QLatin1Char('1') || page.at(i + 1) == QLatin1Char('2'))
            && (i + 2 >= page.size() || !page.at(i + 2).isDigit());
        if (placeholder) {
            result += page.at(i + 1) == QLatin1Char('1') ? version : build;
            // Skips the digit; the loop's own step has dealt with the percent sign.
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

QString readUtf8File(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads as empty text, which updatePages does not show.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

}

HelpAboutDialog::HelpAboutDialog(QWidget *parent)
    : QDialog(parent)
    , tabWidget(new QTabWidget)
    , aboutBrowser(new QTextBrowser)
    , helpBrowser(new QTextBrowser)
    , systemInfoBrowser(new QTextBrowser)
    , changelogButton(new QPushButton(tr("Changelog")))
{
    auto *layout = new QVBoxLayout(this);
    // Without this the browser would try to load a web link as its own next page.
    aboutBrowser->setOpenExternalLinks(true);
    helpBrowser->setOpenExternalLinks(true);
    tabWidget->addTab(aboutBrowser, tr("About"));
    tabWidget->addTab(helpBrowser, tr("Help"));
    tabWidget->addTab(systemInfoBrowser, tr("System info"));

    changelogButton->setFlat(true);
    changelogButton->setCursor(Qt::PointingHandCursor);
    tabWidget->setCornerWidget(changelogButton, Qt::TopRightCorner);
    connect(changelogButton, &QPushButton::clicked, this, [this]() { Zimbrel::showWhatsNewDialog(this); });

    layout->addWidget(tabWidget);
    layout->setContentsMargins(1, 3, 1, 1);

    resize(500, int(screenHeightFor(parent) * 0.83));

    const QString info = systemInformation() + QStringLiteral("\nGRAPHIC INFORMATION\n")
        + QStringLiteral("Screen pixel ratio: %1\n").arg(devicePixelRatioF(), 0, 'g');
    systemInfoBrowser->setPlainText(info);

    // Comes last, as restyle needs the button and both page browsers in place.
    watchTheme(this);
}

QString HelpAboutDialog::buildNumber()
{
    return QStringLiteral(ZIMBREL_BUILD_NUMBER);
}

void HelpAboutDialog::loadAboutInformation(const QString &path)
{
    // Version and build don't change while the program runs, so they go in once here; the colours
    // do, so they wait for updatePages.
    m_aboutText = fillVersion(readUtf8File(path), Zimbrel::version(), buildNumber());
    updatePages();
}

void HelpAboutDialog::loadHelp(const QString &path)
{
    m_helpText = readUtf8File(path);
    updatePages();
}

void HelpAboutDialog::updatePages()
{
    // Taken from the inherited theme member, not from restyle's parameter, because a page load
    // gets here without one.
    const QString heading = theme.helpAboutDialog.headingColor.name();
    const QString link = theme.helpAboutDialog.linkColor.name();
    const auto show = [&](const QString &text, QTextBrowser *browser) {
        if (text.isEmpty())
            return;
        QString page = text;
        page.replace(headingLiteral, heading, Qt::CaseInsensitive);
        page.replace(linkLiteral, link, Qt::CaseInsensitive);
        browser->setHtml(page);
        // A refresh puts the reader back at the top of the page.
        browser->moveCursor(QTextCursor::Start);
    };
    show(m_aboutText, aboutBrowser);
    show(m_helpText, helpBrowser);
}

void HelpAboutDialog::restyle(const Theme &theme)
{
    changelogButton->setStyleSheet(
        QStringLiteral("QPushButton { border:none; background:transparent; color:%1; font-family:Arial; "
                       "padding:2px 8px; }QPushButton:hover { text-decoration:underline; }")
            .arg(theme.helpAboutDialog.linkColor.name()));
    // The page colours are part of the HTML, out of the style sheet's reach, so the pages are
    // built anew.
    updatePages();
}
