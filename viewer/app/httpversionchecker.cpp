/*
 * Decides whether a version check is due, fetches the published version text and signals when it
 * is newer than the built-in one. startIfDue reads the settings and arms a delayed fetch; the
 * received bytes arrive through dataReady, are decoded as UTF-8 and compared. The question box and
 * applyAnswer are separate static steps that the window joins up, and the interval applyAnswer
 * stores is what the next checkIsDue reads.
 */
#include "httpversionchecker.h"

#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVersionNumber>

namespace {
// The maker's own addresses; overridable through the settings.
const char *const makerVersionFile = "https://zimbrel.app/version.txt";
const char *const makerDownloadPage = "https://zimbrel.app/";
} // namespace

QString HttpVersionChecker::versionFileUrl(const QSettings *settings)
{
    const QString url = settings ? settings->value(QStringLiteral("VERSION_CHECK_URL")).toString() : QString();
    return url.isEmpty() ? QLatin1String(makerVersionFile) : url;
}

QUrl HttpVersionChecker::downloadPageUrl(const QSettings *settings)
{
    const QString url = settings ? settings->value(QStringLiteral("DOWNLOAD_PAGE_URL")).toString() : QString();
    return QUrl(url.isEmpty() ? QLatin1String(makerDownloadPage) : url);
}

HttpVersionChecker::HttpVersionChecker(const QString &url)
    : HttpWorker(url, QLatin1String(userAgent))
{
    connect(this, &HttpWorker::dataReady, this, qOverload<const QByteArray &>(&HttpVersionChecker::checkNewVersion));
}

bool HttpVersionChecker::checkIsDue(const QSettings &settings, const QDate &today)
{
    // A missing or unreadable date comes back invalid and counts as due, so a first start checks
    // at once.
    const QDate last = settings.value(QStringLiteral("LAST_VERSION_CHECK")).toDate();
    if (!last.isValid())
        return true;
    const int interval = settings.value(QStringLiteral("NUM_DAYS_BETWEEN_VERSION_CHECKS"), 1).toInt();
    // With a last check on 1 March and an interval of 14, the next one is due from 15 March on.
    return last.daysTo(today) >= interval;
}

std::unique_ptr<HttpVersionChecker> HttpVersionChecker::startIfDue(QSettings *settings, const QDate &today)
{
    if (settings == nullptr || !checkIsDue(*settings, today))
        return nullptr;
    auto checker = std::make_unique<HttpVersionChecker>(versionFileUrl(settings));
    HttpVersionChecker *started = checker.get();
    // The checker is the timer's context object, so destroying it within the 100 ms cancels the
    // call and the raw pointer is not used afterwards.
    QTimer::singleShot(100, started, [started] { started->get(); });
    // Written before any answer: a failed fetch waits for the next interval too.
    settings->setValue(QStringLiteral("LAST_VERSION_CHECK"), today);
    return checker;
}

std::unique_ptr<QMessageBox> HttpVersionChecker::newVersionQuestion()
{
    auto box = std::make_unique<QMessageBox>();
    box->setText(tr("There is a new version available"));
    box->setInformativeText(tr("Do you want to download the new version?"));
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore);
    box->setDefaultButton(QMessageBox::Yes);
    // The buttons only get new texts; applyAnswer still tells them apart by their standard button
    // values.
    box->button(QMessageBox::Ignore)->setText(tr("Remind me in 14 days"));
    box->button(QMessageBox::No)->setText(tr("Not now"));
    box->setWindowFlags(Qt::WindowStaysOnTopHint);
    box->setModal(true);
    return box;
}

void HttpVersionChecker::applyAnswer(QSettings *settings, int answer, const std::function<void(const QUrl &)> &open)
{
    switch (answer) {
    case QMessageBox::Yes:
        open(downloadPageUrl(settings));
        break;
    case QMessageBox::No:
        settings->setValue(QStringLiteral("NUM_DAYS_BETWEEN_VERSION_CHECKS"), 1);
        break;
    case QMessageBox::Ignore:
        settings->setValue(QStringLiteral("NUM_DAYS_BETWEEN_VERSION_CHECKS"), 14);
        break;
    default:
        break;
    }
}

void HttpVersionChecker::checkNewVersion(const QByteArray &data)
{
    checkNewVersion(QString::fromUtf8(data));
}

bool HttpVersionChecker::checkNewVersion(const QString &sourceContent)
{
    const QVersionNumber current = QVersionNumber::fromString(QLatin1String(builtInVersion));
    const QString text = sourceContent.trimmed();
    qsizetype parsedUpTo = 0;
    const QVersionNumber published = QVersionNumber::fromString(text, &parsedUpTo);
    // The whole trimmed text must be one version of exactly three segments: "10.4.0" passes, while
    // "10.4", "10.4.0-beta" and an HTML error page are ignored.
    const bool accepted = !text.isEmpty() && parsedUpTo == text.size() && published.segmentCount() == 3;
    if (accepted && !current.isNull() && published > current) {
        emit newVersionDetected();
        return true;
    }
    return false;
}
