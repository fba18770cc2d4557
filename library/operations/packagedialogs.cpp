/*
 * Implements four dialogs that pack or unpack a library's covers and export or import the
 * information about its comics. In each, a chooser fills a path edit and the accept button starts
 * the work once the input is complete. The two cover dialogs check the input and emit a signal,
 * leaving the busy indicator on until close() is called. The comics information is exported
 * directly in the button's handler and imported in an Importer thread. Each close() clears the
 * fields, so the same dialog object can be shown again.
 */
#include "packagedialogs.h"

#include "databasemanagement.h"
#include "librarydialogparts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace LibraryDialogParts;

namespace {

// Looked up under the "LibraryWindow" context and not a dialog's own, so both the context and the
// English text have to match the translation catalogue. Both export dialogs use it.
QString writeProblemTitle()
{
    return QCoreApplication::translate("LibraryWindow", "Problem found while writing");
}

QString writeProblemText()
{
    return QCoreApplication::translate("LibraryWindow",
                                       "The selected path for the output file does not exist or is not a valid "
                                       "path. Be sure that you have write access to this folder");
}

QHBoxLayout *buttonRow(QPushButton *accept, QPushButton *cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(accept);
    row->addWidget(cancel);
    return row;
}

// One labelled edit with its find button.
QHBoxLayout *pathRow(const QString &label, QLineEdit *edit, QPushButton *find)
{
    auto *row = new QHBoxLayout;
    auto *text = new QLabel(label);
    text->setBuddy(edit);
    row->addWidget(text);
    row->addWidget(edit);
    row->addWidget(find);
    return row;
}

// Takes layouts and widgets that have no parent yet. Building the outer layout on the dialog and
// nesting the rest in it makes the dialog their parent, and so their owner. `below` and `busy` may
// be null and are then left out.
void layOut(QDialog *dialog, QLabel *image, QLayout *fields, QWidget *below, QProgressBar *busy, QLayout *buttons)
{
    auto *content = new QVBoxLayout;
    content->addLayout(fields);
    if (below)
        content->addWidget(below);
    content->addStretch();
    if (busy)
        content->addWidget(busy);
    content->addLayout(buttons);
    auto *outer = new QHBoxLayout(dialog);
    outer->addWidget(image);
    outer->addLayout(content, 1);
}

}

// The askers are called below with no test for an empty function, hence completed(). The picture
// and the icon are not set here; they come with restyle().
ExportLibraryDialog::ExportLibraryDialog(QWidget *parent)
    : QDialog(parent)
    , m_askers(DialogAskers().completed())
{
    setWindowTitle(tr("Create covers package"));
    setModal(true);
    m_image = imageLabel();
    m_path = new QLineEdit;
    m_find = findButton();
    m_accept = new QPushButton(tr("Create"));
    m_accept->setEnabled(false);
    auto *cancel = new QPushButton(tr("Cancel"));
    m_busy = busyIndicator();
    layOut(this, m_image, pathRow(tr("Output folder : "), m_path, m_find), nullptr, m_busy, buttonRow(m_accept, cancel));

    connect(m_accept, &QPushButton::clicked, this, &ExportLibraryDialog::exportLibrary);
    connect(cancel, &QPushButton::clicked, this, &ExportLibraryDialog::close);
    connect(cancel, &QPushButton::clicked, this, &QDialog::rejected);
    connect(m_find, &QPushButton::clicked, this, &ExportLibraryDialog::findPath);
    watchTheme(this);
}

// Tests the folder before emitting, as this class does no writing itself. The button is disabled
// before the signal goes out, so a second request cannot be clicked while the first is under way;
// close() hides the busy indicator again.
void ExportLibraryDialog::exportLibrary()
{
    const QString path = m_path->text();
    if (!isWritableFolder(path)) {
        m_askers.message(nullptr, DialogAskers::MessageKind::Critical, writeProblemTitle(), writeProblemText());
        return;
    }
    m_busy->show();
    m_accept->setEnabled(false);
    emit exportPath(QDir::cleanPath(path));
}

void ExportLibraryDialog::findPath()
{
    const QString folder = m_askers.openDirectory(nullptr, tr("Destination directory"), QStringLiteral("."), {});
    if (folder.isEmpty())
        return;
    m_path->setText(folder);
    m_accept->setEnabled(true);
}

// Hides QWidget::close(), which is not virtual: a call through a base class pointer would skip the
// clearing.
void ExportLibraryDialog::close()
{
    m_path->clear();
    m_busy->hide();
    m_accept->setEnabled(false);
    QDialog::close();
}

// Uses m_image and m_find without a test, so both must be created before the first call.
void ExportLibraryDialog::restyle(const Theme &theme)
{
    m_image->setPixmap(theme.dialogIcons.exportLibrary);
    m_find->setIcon(theme.dialogIcons.findFolderIcon);
}

// Name, package and destination are all needed. nameEntered(), findPath() and findDestination()
// each test the whole set before enabling Unpack, so it does not matter which field is filled
// last.
ImportLibraryDialog::ImportLibraryDialog(QWidget *parent)
    : QDialog(parent)
    , m_askers(DialogAskers().completed())
{
    setWindowTitle(tr("Extract a catalog"));
    setModal(true);
    m_image = imageLabel();
    m_name = new QLineEdit;
    m_package = new QLineEdit;
    m_destination = new QLineEdit;
    m_findPackage = findButton();
    m_findDestination = findButton();
    m_accept = new QPushButton(tr("Unpack"));
    m_accept->setEnabled(false);
    auto *cancel = new QPushButton(tr("Cancel"));
    m_busy = busyIndicator();

    auto *grid = new QGridLayout;
    // A row without a find button lets its edit span columns 1 and 2, so that it ends level with
    // the buttons of the other rows.
    const auto addRow = [grid](int row, const QString &text, QLineEdit *edit, QPushButton *find) {
        auto *label = new QLabel(text);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1, 1, find ? 1 : 2);
        if (find)
            grid->addWidget(find, row, 2);
    };
    addRow(0, tr("Library Name : "), m_name, nullptr);
    addRow(1, tr("Package location : "), m_package, m_findPackage);
    addRow(2, tr("Destination folder : "), m_destination, m_findDestination);
    layOut(this, m_image, grid, nullptr, m_busy, buttonRow(m_accept, cancel));

    connect(m_name, &QLineEdit::textChanged, this, &ImportLibraryDialog::nameEntered);
    connect(m_accept, &QPushButton::clicked, this, &ImportLibraryDialog::add);
    connect(cancel, &QPushButton::clicked, this, &ImportLibraryDialog::close);
    connect(m_findPackage, &QPushButton::clicked, this, &ImportLibraryDialog::findPath);
    connect(m_findDestination, &QPushButton::clicked, this, &ImportLibraryDialog::findDestination);
    watchTheme(this);
}

// Refuses first a name that m_libraries already holds, then one that is not valid. Both leave the
// fields as they are, so the user can correct the name. After a request is sent, close() is what
// hides the busy indicator.
void ImportLibraryDialog::add()
{
    const QString name = m_name->text();
    if (m_libraries.contains(name)) {
        emit libraryExists(name);
        return;
    }
    // The name becomes a folder inside the destination.
    if (!isValidLibraryName(name)) {
        m_askers.message(nullptr, DialogAskers::MessageKind::Critical, invalidLibraryNameTitle(),
                         invalidLibraryNameText());
        return;
    }
    m_accept->setEnabled(false);
    m_busy->show();
    emit unpackCLC(QDir::cleanPath(m_package->text()), QDir::cleanPath(m_destination->text()), name);
}

void ImportLibraryDialog::findPath()
{
    const QString file = m_askers.openFile(nullptr, QStringLiteral("Covers Package"), QStringLiteral("."),
                                           tr("Compresed library covers (*.clc)"));
    if (file.isEmpty())
        return;
    m_package->setText(file);
    if (!m_destination->text().isEmpty() && !m_name->text().isEmpty())
        m_accept->setEnabled(true);
}

void ImportLibraryDialog::findDestination()
{
    const QString folder = m_askers.openDirectory(nullptr, QStringLiteral("Folder"), QStringLiteral("."), {});
    if (folder.isEmpty())
        return;
    m_destination->setText(folder);
    if (!m_package->text().isEmpty() && !m_name->text().isEmpty())
        m_accept->setEnabled(true);
}

// Hides instead of calling QDialog::close(), because closeEvent() calls this method and would be
// entered again. hide() sends neither rejected() nor finished().
void ImportLibraryDialog::close()
{
    m_name->clear();
    m_package->clear();
    m_destination->clear();
    m_accept->setEnabled(false);
    m_busy->hide();
    hide();
}

void ImportLibraryDialog::nameEntered()
{
    m_accept->setEnabled(!m_name->text().isEmpty() && !m_package->text().isEmpty()
                         && !m_destination->text().isEmpty());
}

// Dialogs have to be opened through this overload and not QDialog::open(), as the list kept here
// is what add() compares the name with.
void ImportLibraryDialog::open(const ZimbrelLibraries &libs)
{
    m_libraries = libs;
    QDialog::open();
}

// Sends the window's own close button through close(), so that it clears the fields just as Cancel
// does.
void ImportLibraryDialog::closeEvent(QCloseEvent *event)
{
    close();
    event->accept();
}

void ImportLibraryDialog::restyle(const Theme &theme)
{
    m_image->setPixmap(theme.dialogIcons.importLibrary);
    m_findPackage->setIcon(theme.dialogIcons.findFolderIcon);
    m_findDestination->setIcon(theme.dialogIcons.findFolderIcon);
}

// Has a status label and passes null for the busy indicator: the export blocks the event loop
// until it is done, so no animation could run.
ExportComicsInfoDialog::ExportComicsInfoDialog(QWidget *parent)
    : QDialog(parent)
    , m_askers(DialogAskers().completed())
{
    setWindowTitle(tr("Export comics info"));
    setModal(true);
    m_image = imageLabel();
    m_path = new QLineEdit;
    m_find = findButton();
    m_accept = new QPushButton(tr("Create"));
    m_accept->setEnabled(false);
    auto *cancel = new QPushButton(tr("Cancel"));
    m_status = new QLabel;
    m_status->setWordWrap(true);
    layOut(this, m_image, pathRow(tr("Output file : "), m_path, m_find), m_status, nullptr,
           buttonRow(m_accept, cancel));

    connect(m_accept, &QPushButton::clicked, this, &ExportComicsInfoDialog::exportComicsInfo);
    connect(cancel, &QPushButton::clicked, this, &ExportComicsInfoDialog::close);
    connect(cancel, &QPushButton::clicked, this, &QDialog::rejected);
    connect(m_find, &QPushButton::clicked, this, &ExportComicsInfoDialog::findPath);
    watchTheme(this);
}

void ExportComicsInfoDialog::findPath()
{
    QString file = m_askers.saveFile(this, tr("Destination database name"), QStringLiteral("."),
                                     QStringLiteral("*.zdb"));
    if (file.isEmpty())
        return;
    // The test is case-sensitive: "info" becomes "info.zdb", but "info.ZDB" becomes
    // "info.ZDB.zdb".
    if (!file.endsWith(QLatin1String(".zdb")))
        file += QStringLiteral(".zdb");
    m_path->setText(file);
    m_accept->setEnabled(true);
}

// Runs the export on the calling thread. sourceDatabasePath has to be set before the button is
// used.
void ExportComicsInfoDialog::exportComicsInfo()
{
    const QString file = m_path->text();
    // Tests the folder and not the file, which need not exist yet: for "/backup/info.zdb" it looks
    // at "/backup".
    if (file.isEmpty() || !isWritableFolder(QFileInfo(file).absolutePath())) {
        m_askers.message(nullptr, DialogAskers::MessageKind::Critical, writeProblemTitle(), writeProblemText());
        return;
    }
    QString error;
    if (!DataBaseManagement::exportComicsInfo(sourceDatabasePath, file, &error)) {
        // Stay open: the user can pick another file or give up.
        m_status->setText(tr("The comics information could not be exported: %1").arg(error));
        m_askers.message(this, DialogAskers::MessageKind::Critical, tr("Export failed"), m_status->text());
        return;
    }
    close();
}

void ExportComicsInfoDialog::close()
{
    m_path->clear();
    m_status->clear();
    m_accept->setEnabled(false);
    QDialog::close();
}

void ExportComicsInfoDialog::restyle(const Theme &theme)
{
    m_image->setPixmap(theme.dialogIcons.exportComicsInfo);
    m_find->setIcon(theme.dialogIcons.findFolderIcon);
}

// Runs on the worker thread. `source` and `dest` must be set before start(), and `succeeded` and
// `error` may be read only once the thread has finished, since no lock guards them.
void Importer::run()
{
    succeeded = DataBaseManagement::importComicsInfo(source, dest, &error);
}

ImportComicsInfoDialog::ImportComicsInfoDialog(QWidget *parent)
    : QDialog(parent)
    , m_askers(DialogAskers().completed())
{
    setWindowTitle(tr("Import comics info"));
    setModal(true);
    m_image = imageLabel();
    m_path = new QLineEdit;
    m_find = findButton();
    m_accept = new QPushButton(tr("Import"));
    m_accept->setEnabled(false);
    auto *cancel = new QPushButton(tr("Cancel"));
    m_busy = busyIndicator();
    layOut(this, m_image, pathRow(tr("Info database location : "), m_path, m_find), nullptr, m_busy,
           buttonRow(m_accept, cancel));

    connect(m_accept, &QPushButton::clicked, this, &ImportComicsInfoDialog::import);
    connect(cancel, &QPushButton::clicked, this, &ImportComicsInfoDialog::close);
    connect(m_find, &QPushButton::clicked, this, &ImportComicsInfoDialog::findPath);
    watchTheme(this);
}

ImportComicsInfoDialog::~ImportComicsInfoDialog()
{
    // An import still running holds the library's database: let it end before the dialog goes.
    for (Importer *importer : std::as_const(m_running)) {
        // Disconnected first, so that importFinished() is not called for an importer deleted here.
        importer->disconnect(this);
        // Blocks until run() has returned; deleting a QThread that is still running would crash
        // the program.
        importer->wait();
        delete importer;
    }
}

void ImportComicsInfoDialog::findPath()
{
    const QString file = m_askers.openFile(nullptr, QStringLiteral("Comics Info"), QStringLiteral("."),
                                           tr("Comics info file (*.zdb)"));
    if (file.isEmpty())
        return;
    m_path->setText(file);
    m_accept->setEnabled(true);
}

// Starts a new thread for each accepted import. It has no parent: m_running keeps track of it
// until importFinished() or the destructor disposes of it.
void ImportComicsInfoDialog::import()
{
    m_busy->show();
    m_accept->setEnabled(false);
    auto *importer = new Importer;
    importer->source = m_path->text();
    importer->dest = destinationDatabasePath;
    m_running.append(importer);
    // Connected before start(), so that a very short import cannot finish unheard. With `this` as
    // context the lambda runs in the dialog's thread, where widgets may be touched.
    connect(importer, &QThread::finished, this, [this, importer] { importFinished(importer); });
    importer->start();
}

void ImportComicsInfoDialog::importFinished(Importer *importer)
{
    // Taken off the list first: from here deleteLater() disposes of the importer, and the
    // destructor must not delete it as well.
    m_running.removeOne(importer);
    const bool succeeded = importer->succeeded;
    const QString error = importer->error;
    importer->deleteLater();
    if (!succeeded) {
        // Keep the chosen file, so the user sees what failed and can try again or cancel.
        m_busy->hide();
        // The path is empty if the dialog was closed while the import ran, and Import then stays
        // disabled.
        m_accept->setEnabled(!m_path->text().isEmpty());
        m_askers.message(this, DialogAskers::MessageKind::Critical, tr("Import failed"),
                         tr("The comics information could not be imported: %1").arg(error));
        return;
    }
    close();
    hide();
}

// Does not stop a running import. If the user cancels during one, this method runs again when the
// import succeeds, with the dialog already hidden. QDialog::close() then emits nothing, so
// finished(0) is sent by hand and its listeners still hear that the import has ended.
void ImportComicsInfoDialog::close()
{
    m_path->clear();
    m_busy->hide();
    m_accept->setEnabled(false);
    // Closing a shown dialog rejects it, which already says finished(0): the window reloads
    // the library once per close.
    const bool wasShown = isVisible();
    QDialog::close();
    if (!wasShown)
        emit finished(0);
}

void ImportComicsInfoDialog::restyle(const Theme &theme)
{
    m_image->setPixmap(theme.dialogIcons.importComicsInfo);
    m_find->setIcon(theme.dialogIcons.findFolderIcon);
}
