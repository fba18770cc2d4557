#ifndef LIBRARYDIALOGPARTS_H
#define LIBRARYDIALOGPARTS_H

#include <QString>

class QLabel;
class ZimbrelLibraries;
class QProgressBar;
class QPushButton;
class QWidget;

// Pieces the library and package dialogs share.
namespace LibraryDialogParts {

// A folder the program may write into: it exists, is a folder and is writable.
bool isWritableFolder(const QString &path);

// Whether `name` can name a library: library names end up in file paths (packages,
// unpacked catalogues), so separators, "." alone, ".." and control characters are refused.
bool isValidLibraryName(const QString &name);
QString invalidLibraryNameTitle();
QString invalidLibraryNameText();

// The absolute, cleaned form of a folder path as typed (relative to the working folder); empty
// stays empty. The registry only ever holds this form.
QString absoluteFolderPath(const QString &path);
// Why the folder at `libraryPath` cannot become the library `name`: it already holds a library
// (`mustBeFree`), or the registry has it under another name. Empty when it can.
QString libraryFolderRefusal(const QString &libraryPath, const QString &name, const ZimbrelLibraries &libraries,
                             bool mustBeFree);
QString libraryFolderRefusalTitle();

// A find button: no text, the theme's find-folder icon set by the dialog's restyle.
QPushButton *findButton(QWidget *parent = nullptr);
// A busy bar without an end, hidden until work starts.
QProgressBar *busyIndicator(QWidget *parent = nullptr);
// The picture on a dialog's left side.
QLabel *imageLabel(QWidget *parent = nullptr);

}

#endif
