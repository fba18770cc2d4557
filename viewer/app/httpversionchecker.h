#ifndef HTTPVERSIONCHECKER_H
#define HTTPVERSIONCHECKER_H

#include "httpworker.h"

#include <QDate>
#include <QMessageBox>
#include <QUrl>

#include <functional>
#include <memory>

class QSettings;

// Fetches the maker's published version file on its own thread and reports a version newer
// than the built-in one with newVersionDetected (on the GUI thread). Runs one fetch; the
// window that starts it owns it. The addresses are settings so tests can point them at a
// local stub.
class HttpVersionChecker : public HttpWorker
{
    Q_OBJECT
public:
    static constexpr const char *builtInVersion = "10.3.0";
    static constexpr const char *userAgent = "Zimbrel - Quillore/10.3.0";

    // The published file's address: VERSION_CHECK_URL of the settings, else the maker's.
    static QString versionFileUrl(const QSettings *settings);
    // The maker's download page: DOWNLOAD_PAGE_URL of the settings, else the maker's.
    static QUrl downloadPageUrl(const QSettings *settings);

    explicit HttpVersionChecker(const QString &url = versionFileUrl(nullptr));

    // Whether LAST_VERSION_CHECK lies at least NUM_DAYS_BETWEEN_VERSION_CHECKS days before today.
    static bool checkIsDue(const QSettings &settings, const QDate &today);
    // When a check is due: a checker whose fetch starts 100 ms later, and LAST_VERSION_CHECK
    // set to today at once; otherwise null.
    static std::unique_ptr<HttpVersionChecker> startIfDue(QSettings *settings, const QDate &today = QDate::currentDate());

    // The question put to the user (Yes, "Not now", "Remind me in 14 days").
    static std::unique_ptr<QMessageBox> newVersionQuestion();
    // Yes opens the download page (through `open`); No sets the interval to 1 day, Ignore to 14.
    static void applyAnswer(QSettings *settings, int answer, const std::function<void(const QUrl &)> &open);

signals:
    void newVersionDetected();

private slots:
    void checkNewVersion(const QByteArray &data);
    bool checkNewVersion(const QString &sourceContent);
};

#endif
