/*
 * Renders the library dialogs one by one in both built-in themes, saves each picture as a PNG and
 * checks that something was drawn and no text is cut. A scanned library of three comics is built
 * once and shared by all rows, since the properties editor needs real comics and covers. Each row
 * picks a maker by name, shows the dialog, grabs it, runs the common checks and then those for its
 * kind. The server row also starts a server, which is published through the global httpServer
 * pointer and taken down again when the row ends.
 */
#include "colorschemesource.h"
#include "coverlabel.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "dialogtestsupport.h"
#include "libraryprogram.h"
#include "networkaddresses.h"
#include "librarydialogs.h"
#include "optionsdialog.h"
#include "packagedialogs.h"
#include "propertiesdialog.h"
#include "scannedlibrary.h"
#include "searchsyntaxdialog.h"
#include "serverconfigdialog.h"
#include "viewstestsupport.h"
#include "zimbrelhttpserver.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Texts that do not fit: a visible label or button narrower than its text needs. Word-wrapped
// and rich-text labels flow into the room they get and are left out.
QStringList clippedTexts(QWidget *dialog)
{
    // Each entry names the text and both widths, for example "Create (60 < 75)", so a failure can
    // be read without opening the picture.
    QStringList clipped;
    const QList<QWidget *> widgets = dialog->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisible())
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // A label in automatic format can hold markup without its format saying RichText, so
            // the text itself is tested as well.
            if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText
                || Qt::mightBeRichText(label->text()))
                continue;
            text = label->text();
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (button->text().isEmpty())
                continue;
            text = button->text();
        } else {
            continue;
        }
        // The size hint is the width the widget asks for under the current style and font, so the
        // check follows the theme and needs no fixed pixel numbers.
        if (widget->width() < widget->sizeHint().width())
            clipped << QStringLiteral("%1 (%2 < %3)").arg(text).arg(widget->width()).arg(widget->sizeHint().width());
    }
    return clipped;
}

// Samples every fourth pixel in both directions, about one in sixteen: a 400 x 300 picture gives
// 100 x 75 = 7500 samples. The result is a lower bound, enough to tell a drawn dialog from a blank
// one.
int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

}

// Each dialog of the library operations on a real X screen in the light and the dark built-in
// theme: pictures for a person to look at, and checks that no text is cut off.
class TestOperationsDialogShots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogs_data();
    void dialogs();

private:
    // The comics of the scanned library's one folder, as the comics view hands them over.
    QList<ComicDB> libraryComics();
    // The size text of a comic as its file on disk gives it.
    QString sizeOnDisk(const ComicDB &comic) const;

    QString m_shots;
    // Holds the library, the settings file and, by default, the pictures; the directory is removed
    // with the test object.
    QTemporaryDir m_dir;
    QString m_library;
    // Owns the server that httpServer points to while the server row runs; empty for the other
    // rows.
    std::unique_ptr<ZimbrelHttpServer> m_server;
};

void TestOperationsDialogShots::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // With the variable set the pictures outlive the run; otherwise they go into the temporary
    // directory and vanish with it.
    m_shots = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR", m_dir.filePath(QStringLiteral("shots")));
    QVERIFY(QDir().mkpath(m_shots));
    // The properties editor is only ever shown filled: a real library of three comics.
    m_library = m_dir.filePath(QStringLiteral("Comics"));
    // The seed ties a comic to its cover: "issue 2" is made with seed 2, and dialogs() later looks
    // for coverColour(2) when that comic is shown.
    for (int seed = 1; seed <= 3; ++seed) {
        QString error;
        QVERIFY2(ScannedLibrary::makeComic(m_library + QStringLiteral("/Series/issue %1.cbz").arg(seed), 3, seed, &error),
                 qPrintable(error));
    }
    QString error;
    QVERIFY2(ScannedLibrary::scan(m_library, &error), qPrintable(error));
    // Stops the run here if the scan missed a comic, because dialogs() indexes this list without
    // checking its size.
    QCOMPARE(libraryComics().size(), 3);
}

QList<ComicDB> TestOperationsDialogShots::libraryComics()
{
    QList<ComicDB> comics;
    {
        // The database handle and the query live in this inner block, so both are gone by the time
        // the list is returned. A missing folder row gives an empty list.
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(m_library));
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT id FROM folder WHERE name = 'Series'")) && query.next())
            comics = DBHelper::getSortedComicsFromParent(query.value(0).toULongLong(), db);
        DataBaseManagement::removeConnection(db);
    }
    return comics;
}

QString TestOperationsDialogShots::sizeOnDisk(const ComicDB &comic) const
{
    // Bytes divided by 1024 * 1024 with two decimals, so 1572864 bytes read "1.50Mb". The comic's
    // path is appended directly and therefore has to start with a slash.
    return QString::number(QFileInfo(m_library + comic.path).size() / 1048576.0, 'f', 2) + QStringLiteral("Mb");
}

void TestOperationsDialogShots::dialogs_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("dialog");
    // Two themes times twelve names make 24 rows. A name added here needs an entry in the makers
    // table of dialogs() too.
    for (const char *theme : {"builtin/light", "builtin/dark"}) {
        for (const char *dialog : {"searchsyntax", "server", "createlibrary", "addlibrary", "renamelibrary",
                                   "exportlibrary", "importlibrary", "exportcomicsinfo", "importcomicsinfo",
                                   "options", "properties", "properties-one"})
            QTest::addRow("%s %s", theme, dialog) << QString::fromLatin1(theme) << QString::fromLatin1(dialog);
    }
}

void TestOperationsDialogShots::dialogs()
{
    QFETCH(QString, theme);
    QFETCH(QString, dialog);
    // The scheme follows from the end of the theme's name; a name that does not end in "dark" is
    // treated as light.
    ColorSchemeSource::instance()->setColorScheme(theme.endsWith(QLatin1String("dark")) ? ColorScheme::Dark
                                                                                         : ColorScheme::Light);
    applyBuiltinTheme(theme);

    // Declared before the dialog, so it is destroyed after it: the options dialog is handed a
    // pointer to this object. The file lies in the temporary directory, away from the user's own
    // settings.
    QSettings settings(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("libraryConfig"));
    // The table holds functions, not dialogs, so a row builds just the dialog it shows. An unknown
    // name would yield an empty std::function, and calling that throws.
    const QHash<QString, std::function<QDialog *()>> makers{
        {QStringLiteral("searchsyntax"), [] { return new SearchSyntaxDialog; }},
        {QStringLiteral("server"),
         [this] {
             // As the window shows it: with its server listening, so the address and code show.
             QSettings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat)
                 .setValue(QStringLiteral("listener/port"), TestSupport::freePort());
             // The port is written to the settings file before the server is constructed and
             // started, so either step finds it there. Picking a free one keeps the test from
             // colliding with a server already running.
             m_server = std::make_unique<ZimbrelHttpServer>();
             // Set before the dialog is constructed, so the dialog can already reach the running
             // server through the global pointer.
             httpServer = m_server.get();
             m_server->start();
             return new ServerConfigDialog;
         }},
        {QStringLiteral("createlibrary"), [] { return new CreateLibraryDialog; }},
        {QStringLiteral("addlibrary"), [] { return new AddLibraryDialog; }},
        {QStringLiteral("renamelibrary"), [] { return new RenameLibraryDialog; }},
        {QStringLiteral("exportlibrary"), [] { return new ExportLibraryDialog; }},
        {QStringLiteral("importlibrary"), [] { return new ImportLibraryDialog; }},
        {QStringLiteral("exportcomicsinfo"), [] { return new ExportComicsInfoDialog; }},
        {QStringLiteral("importcomicsinfo"), [] { return new ImportComicsInfoDialog; }},
        {QStringLiteral("options"),
         [&settings] {
             auto *options = new OptionsDialog;
             options->restoreOptions(&settings);
             return options;
         }},
        {QStringLiteral("properties"),
         [this] {
             auto *properties = new PropertiesDialog;
             properties->databasePath = libraryDataFolderPath(m_library);
             properties->basePath = m_library;
             properties->setComics(libraryComics());
             return properties;
         }},
        {QStringLiteral("properties-one"),
         [this] {
             auto *properties = new PropertiesDialog;
             properties->databasePath = libraryDataFolderPath(m_library);
             properties->basePath = m_library;
             // Index 1 opens the second comic, "issue 2"; the size and cover checks at the end
             // count on that.
             properties->setComicsForSequentialEditing(1, libraryComics());
             return properties;
         }},
    };
    // Declared before the dialog below, so it runs after the dialog is destroyed and the dialog
    // does not outlive its server. It also runs when a failed check returns early, which keeps a
    // dangling httpServer out of the next row.
    const auto stopServer = qScopeGuard([this] {
        httpServer = nullptr;
        m_server.reset();
    });
    std::unique_ptr<QDialog> shown(makers.value(dialog)());
    QVERIFY(shown);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    // Handles events still pending after the window is exposed, so late layout and paint work gets
    // into the picture.
    QCoreApplication::processEvents();
    const QImage shot = shown->grab().toImage();
    // Slashes in the theme name would read as folders, so they become dashes: "options" in
    // "builtin/dark" is saved as "options-builtin-dark.png".
    QVERIFY(shot.save(QDir(m_shots).filePath(dialog + QLatin1Char('-') + QString(theme).replace('/', '-') + QStringLiteral(".png"))));
    // A window that painted nothing but its background has a single colour; any text or frame
    // brings in more.
    QVERIFY2(distinctColours(shot) > 2, "the dialog drew nothing");
    const QStringList clipped = clippedTexts(shown.get());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    // The dialogs with a picture on their left side show the theme's one.
    if (dialog.endsWith(QLatin1String("library")) || dialog.endsWith(QLatin1String("comicsinfo"))) {
        // One label with a picture is enough; the other labels of these dialogs may be plain text.
        bool picture = false;
        const QList<QLabel *> labels = shown->findChildren<QLabel *>();
        for (const QLabel *label : labels)
            picture = picture || !label->pixmap().isNull();
        QVERIFY(picture);
    }
    // The server dialog offers this machine's address with its code to scan.
    if (auto *server = qobject_cast<ServerConfigDialog *>(shown.get())) {
        const QList<QComboBox *> addresses = server->findChildren<QComboBox *>();
        QCOMPARE(addresses.size(), 1);
        // Both sides are truth values, so the row also holds on a machine without such an address:
        // the box must then be empty, and no code may be shown.
        QCOMPARE(addresses.first()->count() > 0, !getGlobalIpAddresses().isEmpty());
        bool code = false;
        // The code is recognised by its shape, a label with a picture that is exactly as wide as
        // it is high.
        for (const QLabel *label : server->findChildren<QLabel *>())
            code = code || (!label->pixmap().isNull() && label->width() == label->height());
        QCOMPARE(code, !getGlobalIpAddresses().isEmpty());
    }
    // The properties editor shows a cover and the size of the comic it was filled from: with
    // several comics the blurred cover of the last one and the size of the first.
    if (auto *properties = qobject_cast<PropertiesDialog *>(shown.get())) {
        const QList<ComicDB> comics = libraryComics();
        // Seeds count from 1 and list indexes from 0. Several comics: cover seed 3, the last
        // comic, and size from index 0. One comic: seed 2 and index 1, both "issue 2".
        const bool several = dialog == QLatin1String("properties");
        const int coverSeed = several ? 3 : 2;
        QCOMPARE(properties->sizeLabel->text(), sizeOnDisk(comics.at(several ? 0 : 1)));
        QVERIFY(!properties->cover->pixmap().isNull());
        // mapTo gives the position in the dialog's logical pixels, while the grabbed image is in
        // device pixels. At a ratio of 2, a cover at (10, 20) of size 100 x 150 is found at (20,
        // 40) with size 200 x 300.
        const QRect coverArea = QRect(properties->cover->mapTo(properties, QPoint(0, 0)), properties->cover->size());
        const QRect shotArea(coverArea.topLeft() * shot.devicePixelRatio(), coverArea.size() * shot.devicePixelRatio());
        // One sixteenth of the area is enough, because a blurred or framed cover does not fill it
        // with its exact colour. For 400 x 576 pixels, more than 14400 have to be near the seed's
        // colour.
        QVERIFY2(ViewsTest::pixelsNear(shot, ViewsTest::coverColour(coverSeed), shotArea) > shotArea.width() * shotArea.height() / 16,
                 "the cover area does not show the comic's cover");
    }
}

QTEST_MAIN(TestOperationsDialogShots)
#include "tst_operationsdialogshots.moc"
