#ifndef WEBUITEMPLATES_H
#define WEBUITEMPLATES_H

#include <QString>

// The built-in page templates of the browser interface.
namespace WebUITemplates {

const QString &statusPage();
const QString &libraryBrowserPage();
const QString &settingsPage();

} // namespace WebUITemplates

#endif
