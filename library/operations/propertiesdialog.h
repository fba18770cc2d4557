#ifndef PROPERTIESDIALOG_H
#define PROPERTIESDIALOG_H

#include "comicdb.h"
#include "operationaskers.h"

#include <QDialog>
#include <QImage>
#include <QList>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class ZimbrelFieldEdit;
class ZimbrelFieldPlainTextEdit;

namespace Zimbrel {
class CoverLabel;
}

// Edits the metadata of library comics: one at a time through the comics of a view
// (sequential editing, with the cover chosen from the comic's pages or an image file), or many
// at once (an editor shows a value only where all comics agree; what the user types goes to
// every comic). Writes through the library database in one transaction per save. GUI thread
// only; covers are extracted synchronously.
class PropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PropertiesDialog(QWidget *parent = nullptr);
    void setAskers(const OperationAskers &askers) { m_askers = askers.completed(); }

    QSize sizeHint() const override;

    // The library's data folder and root, set by the caller before each fill.
    QString databasePath;
    QString basePath;

    // The size a comic's hash records, as shown ("1.00Mb"); sizes of 2 GiB and more too.
    static QString sizeText(const QString &hash);
    // Blurs the rectangle of the image with four exponential passes.
    static QImage blurredImage(const QImage &image, const QRect &rectangle);

    QList<ComicDB> comics;
    int currentComicIndex = 0;
    bool sequentialEditing = false;
    bool coverChanged = false;
    bool comicsUpdated = false;
    QImage customCover;

signals:
    void coverChangedSignal(const ComicDB &comic);

public slots:
    void setComicsForSequentialEditing(int currentComicIndex, const QList<ComicDB> &comics);
    void setComics(const QList<ComicDB> &comics);
    void save();
    // False, after telling the user, when the database refused the changes.
    bool updateComics();
    void saveAndOpenPrevious();
    void saveAndOpenNext();
    void saveAndClose();
    bool close();
    void loadNextCover();
    void loadPreviousCover();
    void resetCover();
    void loadCustomCoverImage();
    void loadCustomCoverImageFromPath(const QString &path);
    void setCoverPage(int pageNumber);
    void setMultipleCover();
    void updateCoverBoxForMultipleComics();

protected:
    void closeEvent(QCloseEvent *event) override;

public:
    // The editors, in tab order; tests and the window's accessibility reach them by name.
    ZimbrelFieldEdit *series, *title, *numberEdit, *countEdit, *volumeEdit, *storyArcEdit, *arcNumberEdit,
        *arcCountEdit, *alternateSeriesEdit, *alternateNumberEdit, *alternateCountEdit, *seriesGroupEdit, *genereEdit;
    QLabel *sizeLabel, *comicVineLink;
    ZimbrelFieldPlainTextEdit *synopsis, *characters, *teams, *locations;
    ZimbrelFieldEdit *mainCharacterOrTeam;
    ZimbrelFieldPlainTextEdit *writer, *penciller, *inker, *colorist, *letterer, *coverArtist, *editor, *imprint;
    ZimbrelFieldEdit *dayEdit, *monthEdit, *yearEdit, *publisherEdit, *formatEdit, *ageRatingEdit, *languageEdit;
    QCheckBox *colorCheck;
    QComboBox *typeCombo;
    ZimbrelFieldPlainTextEdit *review, *notes, *tags;
    ZimbrelFieldEdit *coverPageEdit;
    QTabWidget *tabs;
    QLabel *coverPageNumberLabel;
    QToolButton *previousCoverButton, *nextCoverButton, *resetCoverButton, *customCoverButton;
    QPushButton *previousButton, *nextButton;
    Zimbrel::CoverLabel *cover;

private:
    QWidget *buildGeneralTab();
    QWidget *buildPlotTab();
    QWidget *buildAuthorsTab();
    QWidget *buildPublishingTab();
    QWidget *buildNotesTab();
    QWidget *buildCoverBar();
    void loadEditorsFromComic(const ComicDB &comic);
    void updateNavigationButtons();
    void setPerComicFieldsDisabled(bool disabled);
    void showCover(const QImage &image, bool blurred = false);
    QString comicFilePath(const ComicDB &comic) const;
    QString coverFilePath(const ComicDB &comic) const;
    // Extracts page `page` of the comic; writes it as its cover file when `target` is set.
    QImage extractCover(const ComicDB &comic, int page, const QString &target, std::pair<int, int> *size = nullptr) const;
    QList<int> scope() const;
    void resetEditors();
    // Writes the covers of the change the database just took and tells who shows them.
    void writePendingCovers();

    OperationAskers m_askers;
    // Covers of the comics at these indexes, for after the commit.
    QList<std::pair<int, QImage>> m_pendingCovers;
};

#endif
