/*
 * Builds the create, add and rename dialogs and turns what is typed into signals. Each edit of a
 * field runs nameSetted() or pathSetted(), which switch the accept button by a cheap rule; the
 * click then runs the full checks in create(), add() or rename(), and the request is emitted only
 * if they pass. Create and add share their layout and enabling rules through the free functions at
 * the top. Images and icons are set in restyle(), and each close() empties the fields for the next
 * use.
 */
#include "librarydialogs.h"

#include "librarydialogparts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace LibraryDialogParts;

namespace {

// Shared enabling rule of the create and add dialogs' accept button.
void followName(QPushButton *accept, const QLineEdit *path, const QString &text)
{
    // A name typed while the folder is still empty leaves the button as it is, which is off: it
    // starts off, and followPath() turns it off for an empty folder. With both filled the folder
    // must exist, so the name "A" with a path to a file keeps the button off.
    if (text.isEmpty())
        accept->setEnabled(false);
    else if (!path->text().isEmpty())
        accept->setEnabled(QFileInfo(path->text()).isDir());
}

void followPath(QPushButton *accept, const QLineEdit *name, const QString &text)
{
    // A good folder with no name yet changes nothing; the button is off then because followName()
    // disabled it, and it comes on once a name is typed.
    if (QFileInfo(text).isDir()) {
        if (!name->text().isEmpty())
            accept->setEnabled(true);
    } else {
        accept->setEnabled(false);
    }
}

void choosePath(const DialogAskers &askers, QWidget *parent, QLineEdit *path, const QLineEdit *name,
                QPushButton *accept)
{
    Q_UNUSED(parent)
    const QString folder = askers.openDirectory(nullptr, QStringLiteral("Comics directory"), QStringLiteral("."), {});
    if (folder.isEmpty()) {
        accept->setEnabled(false);
        return;
    }
    // textChanged fires only when the text differs, so picking the folder already in the field
    // does not reach followPath(). The test below enables the button in that case as well.
    path->setText(folder);
    if (!name->text().isEmpty())
        accept->setEnabled(true);
}

// The name row over the folder row with its find button.
QGridLayout *nameAndFolderRows(const QString &nameText, const QString &folderText, QLineEdit *name, QLineEdit *path,
                               QPushButton *find)
{
    auto *nameLabel = new QLabel(nameText);
    nameLabel->setBuddy(name);
    auto *pathLabel = new QLabel(folderText);
    pathLabel->setBuddy(path);
    auto *grid = new QGridLayout;
    grid->addWidget(nameLabel, 0, 0);
    // The name spans columns 1 and 2, so it is as wide as the folder field and its find button
    // together.
    grid->addWidget(name, 0, 1, 1, 2);
    grid->addWidget(pathLabel, 1, 0);
    grid->addWidget(path, 1, 1);
    grid->addWidget(find, 1, 2);
    return grid;
}

void refuseName(const DialogAskers &askers)
{
    askers.message(nullptr, DialogAskers::MessageKind::Critical, invalidLibraryNameTitle(), invalidLibraryNameText());
}

// The picture on the left of everything else.
QHBoxLayout *besideImage(QWidget *dialog, QLabel *image, QLayout *content)
{
    // Giving the layout the dialog as parent installs it, and the widgets created without a parent
    // in the rows become children of the dialog, which deletes them.
    auto *outer = new QHBoxLayout(dialog);
    outer->addWidget(image);
    outer->addLayout(content, 1);
    return outer;
}

}

CreateLibraryDialog::CreateLibraryDialog(QWidget *parent)
    : QDialog(parent)
    , m_askers(DialogAskers().completed())
{
    setWindowTitle(tr("Create new library"));
    setModal(true);
    m_image = imageLabel();
    m_name = new QLineEdit;
    m_path = new QLineEdit;
    m_find = findButton();
    m_accept = new QPushButton(tr("Create"));
    m_accept->setEnabled(false);
    auto *cancel = new QPushButton(tr("Cancel"));

    QGridLayout *grid = nameAndFolderRows(tr("Library Name : "), tr("Comics folder : "), m_name, m_path, m_find);

    auto *note = new QLabel(tr("Create a library could take several minutes. You can stop the process and update "
                               "the library later for completing the task."));
    note->setWordWrap(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(note);
    buttons->addStretch();
    buttons->addWidget(m_accept);
    buttons->addWidget(cancel);

    auto *content = new QVBoxLayout;
    content->addLayout(grid);
    content->addLayout(buttons);
    besideImage(this, m_image, content);

    connect(m_path, &QLineEdit::textChanged, this, &CreateLibraryDialog::pathSetted);
    connect(m_name, &QLineEdit::textChanged, this, &CreateLibraryDialog::nameSetted);
    connect(m_accept, &QPushButton::clicked, this, &CreateLibraryDialog::create);
    // Qt calls slots in the order they were connected: cancelCreate goes out first, then close()
    // clears the fields.
    connect(cancel, &QPushButton::clicked, this, &CreateLibraryDialog::cancelCreate);
    connect(cancel, &QPushButton::clicked, this, &CreateLibraryDialog::close);
    connect(m_find, &QPushButton::clicked, this, &CreateLibraryDialog::findPath);
    // restyle() dereferences m_image and m_find, so the theme is watched only after both exist.
    watchTheme(this);
}

// Checks the folder, then the name, then duplicates, and stops at the first failure with the
// dialog open and the fields kept for correction.
void CreateLibraryDialog::create()
{
    const QString path = m_path->text();
    if (!isWritableFolder(path)) {
        m_askers.message(nullptr, DialogAskers::MessageKind::Critical, tr("Path not found"),
                         tr("The selected path does not exist or is not a valid path. Be sure that you have write "
                            "access to this folder"));
        return;
    }
    const QString name = m_name->text();
    if (!isValidLibraryName(name)) {
        refuseName(m_askers);
        return;
    }
    if (m_libraries.contains(name)) {
        emit libraryExists(name);
        return;
    }
    // The values are held in locals because close() clears the fields. For "/comics/" the signal
    // carries the source "/comics" and the target "/comics/.zimbrellibrary".
    const QString source = QDir::cleanPath(path);
    emit createLibrary(source, source + QStringLiteral("/.zimbrellibrary"), name);
    close();
}

void CreateLibraryDialog::findPath()
{
    choosePath(m_askers, this, m_path, m_name, m_accept);
}

void CreateLibraryDialog::close()
{
    m_path->clear();
    m_name->clear();
    m_accept->setEnabled(false);
    QDialog::close();
}

void CreateLibraryDialog::setDataAndStart(const QString &name, const QString &path)
{
    // The library made again is the one registered under this name: the coordinator checks
    // that its folder is the same.
    m_libraries.remove(name);
    m_path->setText(path);
    m_name->setText(name);
    // This class's own open() would replace m_libraries and bring the removed name back, and
    // create() would then stop at libraryExists.
    QDialog::open();
    create();
}

void CreateLibraryDialog::nameSetted(const QString &text)
{
    followName(m_accept, m_path, text);
}

void CreateLibraryDialog::pathSetted(const QString &text)
{
    followPath(m_accept, m_name, text);
}

void CreateLibraryDialog::open(const ZimbrelLibraries &libraries)
{
    // create() compares names with the libraries as handed over at this opening.
    m_libraries = libraries;
    QDialog::open();
}

void CreateLibraryDialog::restyle(const Theme &theme)
{
    m_image->setPixmap(theme.dialogIcons.newLibrary);
    m_find->setIcon(theme.dialogIcons.findFolderIcon);
}

AddLibraryDialog::AddLibraryDialog(QWidget *parent)
    : QDialog(parent)
    , m_askers(DialogAskers().completed())
{
    setWindowTitle(tr("Add an existing library"));
    setModal(true);
    m_image = imageLabel();
    m_name = new QLineEdit;
    m_path = new QLineEdit;
    m_find = findButton();
    m_accept = new QPushButton(tr("Add"));
    m_accept->setEnabled(false);
    auto *cancel = new QPushButton(tr("Cancel"));

    QGridLayout *grid = nameAndFolderRows(tr("Library name : "), tr("Comics folder : "), m_name, m_path, m_find);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_accept);
    buttons->addWidget(cancel);

    auto *content = new QVBoxLayout;
    content->addLayout(grid);
    content->addStretch();
    content->addLayout(buttons);
    besideImage(this, m_image, content);

    connect(m_path, &QLineEdit::textChanged, this, &AddLibraryDialog::pathSetted);
    connect(m_name, &QLineEdit::textChanged, this, &AddLibraryDialog::nameSetted);
    connect(m_accept, &QPushButton::clicked, this, &AddLibraryDialog::add);
    connect(cancel, &QPushButton::clicked, this, &AddLibraryDialog::close);
    connect(m_find, &QPushButton::clicked, this, &AddLibraryDialog::findPath);
    watchTheme(this);
}

// Checks the name alone; whether the folder holds a library and whether the name is taken is left
// to the receiver of addLibrary. The dialog does not close itself, so the typed values remain if
// the request is refused.
void AddLibraryDialog::add()
{
    const QString name = m_name->text();
    if (!isValidLibraryName(name)) {
        refuseName(m_askers);
        return;
    }
    emit addLibrary(QDir::cleanPath(m_path->text()), name);
}

void AddLibraryDialog::findPath()
{
    choosePath(m_askers, this, m_path, m_name, m_accept);
}

void AddLibraryDialog::close()
{
    m_path->clear();
    m_name->clear();
    m_accept->setEnabled(false);
    QDialog::close();
}

void AddLibraryDialog::nameSetted(const QString &text)
{
    followName(m_accept, m_path, text);
}

void AddLibraryDialog::pathSetted(const QString &text)
{
    followPath(m_accept, m_name, text);
}

void AddLibraryDialog::restyle(const Theme &theme)
{
    m_image->setPixmap(theme.dialogIcons.openLibrary);
    m_find->setIcon(theme.dialogIcons.findFolderIcon);
}

RenameLibraryDialog::RenameLibraryDialog(QWidget *parent)
    : QDialog(parent)
    , m_askers(DialogAskers().completed())
{
    setWindowTitle(tr("Rename current library"));
    setModal(true);
    m_image = imageLabel();
    m_name = new QLineEdit;
    m_accept = new QPushButton(tr("Rename"));
    m_accept->setEnabled(false);
    auto *cancel = new QPushButton(tr("Cancel"));

    auto *label = new QLabel(tr("New Library Name : "));
    label->setBuddy(m_name);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_name);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_accept);
    buttons->addWidget(cancel);
    auto *content = new QVBoxLayout;
    content->addLayout(row);
    content->addStretch();
    content->addLayout(buttons);
    besideImage(this, m_image, content);

    connect(m_name, &QLineEdit::textChanged, this, &RenameLibraryDialog::nameSetted);
    connect(m_accept, &QPushButton::clicked, this, &RenameLibraryDialog::rename);
    connect(cancel, &QPushButton::clicked, this, &RenameLibraryDialog::close);
    watchTheme(this);
}

void RenameLibraryDialog::rename()
{
    const QString name = m_name->text();
    if (!isValidLibraryName(name)) {
        refuseName(m_askers);
        return;
    }
    emit renameLibrary(name);
}

void RenameLibraryDialog::close()
{
    // Clearing a filled field emits textChanged, and nameSetted() then turns the button off, so no
    // separate setEnabled() is needed.
    m_name->clear();
    QDialog::close();
}

void RenameLibraryDialog::nameSetted(const QString &name)
{
    // A blank or otherwise refused name still enables the button; rename() reports it on the
    // click.
    m_accept->setEnabled(!name.isEmpty());
}

void RenameLibraryDialog::restyle(const Theme &theme)
{
    m_image->setPixmap(theme.dialogIcons.editLibrary);
}
