/*
 * Tests folder paths and library names, words the refusals and builds small widgets for the
 * library dialogs and their coordinator. Nothing here keeps state or shows a box: a test answers
 * with a bool or a refusal text, and the caller decides whether to display it. A folder is brought
 * to its absolute, cleaned form before it is compared with the registered ones.
 */
#include "librarydialogparts.h"

#include "zimbrellibraries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace LibraryDialogParts {

bool isWritableFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isDir() && info.isWritable();
}

bool isValidLibraryName(const QString &name)
{
    // "." joined into a path names the folder it is joined to.
    if (name.trimmed().isEmpty() || name.trimmed() == QLatin1String(".") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
        return false;
    // Other_Control covers tab and newline as well as NUL; spaces and letters pass.
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString invalidLibraryNameTitle()
{
    return QCoreApplication::translate("LibraryWindow", "Invalid library name");
}

QString invalidLibraryNameText()
{
    return QCoreApplication::translate("LibraryWindow",
                                       "A library name cannot be empty or \".\" and cannot contain \"/\", \"\\\", \"..\" or "
                                       "control characters.");
}

QString absoluteFolderPath(const QString &path)
{
    // QDir treats an empty path as the working folder, so without this return an empty field would
    // turn into a real path.
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString libraryFolderRefusal(const QString &libraryPath, const QString &name, const ZimbrelLibraries &libraries,
                             bool mustBeFree)
{
    const QString path = absoluteFolderPath(libraryPath);
    // Both sides are cleaned the same way, so a typed "/comics/a/.." matches a registered
    // "/comics". The entry called `name` is skipped, which lets a library keep its own folder.
    for (const LibraryEntry &entry : libraries.getLibraries()) {
        if (entry.name != name && absoluteFolderPath(entry.path) == path)
            return QCoreApplication::translate("LibraryWindow", "The folder '%1' is already the library '%2'.")
                .arg(path, entry.name);
    }
    if (mustBeFree && QFileInfo::exists(path + QStringLiteral("/.zimbrellibrary")))
        return QCoreApplication::translate("LibraryWindow",
                                           "The folder '%1' already holds a library. Choose another folder or name.")
            .arg(path);
    return {};
}

QString libraryFolderRefusalTitle()
{
    return QCoreApplication::translate("LibraryWindow", "Folder already used");
}

QPushButton *findButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setText(QString());
    return button;
}

QProgressBar *busyIndicator(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    // Minimum and maximum both at 0 make QProgressBar show movement instead of a percentage.
    bar->setMinimum(0);
    bar->setMaximum(0);
    bar->setTextVisible(false);
    bar->hide();
    return bar;
}

QLabel *imageLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}

}
