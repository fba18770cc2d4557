/*
 * Edits the stored information and cover of one or more comics, either one at a time with previous
 * and next buttons or as a batch where a change goes to all of them. Loading copies a comic into
 * the editors, save() copies modified editors back into the comics list in memory, and
 * updateComics() writes that list to the database in one transaction. Cover images wait in
 * m_pendingCovers until the commit succeeds, so save() must be followed by updateComics(), which
 * empties the queue on success and on failure. The sequentialEditing flag decides through scope()
 * which comics are touched, and coverChanged tells whether a cover has to be written.
 */
#include "propertiesdialog.h"

#include "comicdragdata.h"
#include "coverlabel.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "initialcomicinfoextractor.h"
#include "zimbrelfieldedit.h"
#include "zimbrelfieldplaintextedit.h"
#include "zimbrelutils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// Height in pixels that showCover() scales an ordinary cover to. Together with the width below it
// sets the limit between a page and a wide picture, 440 / 575 or about 0.77.
constexpr int coverHeight = 575;
// A page a little wider than most covers at that height.
constexpr int coverMaxWidth = 440;
const QString barLabelStyle = QStringLiteral("QLabel {color: white; font-weight:bold; font-size:14px;}");

// Returned without a parent. The caller has to install it in a page or a parent layout, which then
// takes ownership.
QFormLayout *wrappedForm()
{
    auto *form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    return form;
}

// A label over its editor, for the tabs of multi-line fields.
QVBoxLayout *labelled(const QString &label, QWidget *editor)
{
    auto *column = new QVBoxLayout;
    column->addWidget(new QLabel(label));
    column->addWidget(editor);
    return column;
}

// Turns a null database value into an empty text, so a missing field and an empty one look the
// same in the editors. The difference survives in the comic because save() skips editors that
// report no modification.
QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

bool isModified(const ZimbrelFieldEdit *edit)
{
    return edit->isModified();
}

// Multi-line editors keep the flag in their document and not in the widget, hence the two
// overloads that let save() ask both kinds the same way.
bool isModified(const ZimbrelFieldPlainTextEdit *edit)
{
    return edit->document()->isModified();
}

// Comic Vine ids are digits; anything else never reaches a link.
bool isComicVineId(const QString &id)
{
    // The empty test is needed because all_of is true for an empty range. Comparing with '0' to
    // '9' also refuses digits of other scripts, which QChar::isDigit would accept.
    return !id.isEmpty() && std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}

// Builds the editors first, because the tab builders below only place widgets that already exist.
// The askers start as a completed default set, so messages can be shown before anyone supplies
// another.
PropertiesDialog::PropertiesDialog(QWidget *parent)
    : QDialog(parent)
    , m_askers(OperationAskers().completed())
{
    // The editors are created as children of the dialog and move under their tab page when a
    // layout takes them. They stay descendants of the dialog, which is what lets resetEditors()
    // find them.
    const auto line = [this] { return new ZimbrelFieldEdit(this); };
    const auto text = [this] { return new ZimbrelFieldPlainTextEdit(this); };
    series = line();
    title = line();
    numberEdit = line();
    countEdit = line();
    volumeEdit = line();
    storyArcEdit = line();
    arcNumberEdit = line();
    arcCountEdit = line();
    alternateSeriesEdit = line();
    alternateNumberEdit = line();
    alternateCountEdit = line();
    seriesGroupEdit = line();
    genereEdit = line();
    synopsis = text();
    characters = text();
    teams = text();
    locations = text();
    mainCharacterOrTeam = line();
    writer = text();
    penciller = text();
    inker = text();
    colorist = text();
    letterer = text();
    coverArtist = text();
    editor = text();
    imprint = text();
    dayEdit = line();
    monthEdit = line();
    yearEdit = line();
    publisherEdit = line();
    formatEdit = line();
    ageRatingEdit = line();
    languageEdit = line();
    review = text();
    notes = text();
    tags = text();
    // Holds the cover page number like the other editors but is never shown.
    coverPageEdit = line();
    // Without this it would appear at the dialog's top left corner, since no layout ever places
    // it.
    coverPageEdit->hide();

    // Validators restrict what is typed, not what setText() puts in, so a stored value outside the
    // range is still shown when a comic is loaded.
    for (ZimbrelFieldEdit *edit : {countEdit, arcCountEdit, alternateCountEdit})
        edit->setValidator(new QIntValidator(0, INT_MAX, edit));
    dayEdit->setValidator(new QIntValidator(1, 31, dayEdit));
    monthEdit->setValidator(new QIntValidator(1, 12, monthEdit));
    yearEdit->setValidator(new QIntValidator(1, 9999, yearEdit));
    // Only a starting range. loadEditorsFromComic() widens it to the page count of a comic that
    // has a stored cover page.
    coverPageEdit->setValidator(new QIntValidator(1, 1, coverPageEdit));

    tabs = new QTabWidget(this);
    tabs->addTab(buildGeneralTab(), tr("General info"));
    tabs->addTab(buildPlotTab(), tr("Plot"));
    tabs->addTab(buildAuthorsTab(), tr("Authors"));
    tabs->addTab(buildPublishingTab(), tr("Publishing"));
    tabs->addTab(buildNotesTab(), tr("Notes"));

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *closeButton = buttons->addButton(QDialogButtonBox::Close);
    QPushButton *saveButton = buttons->addButton(QDialogButtonBox::Save);
    previousButton = buttons->addButton(QStringLiteral("<"), QDialogButtonBox::ActionRole);
    nextButton = buttons->addButton(QStringLiteral(">"), QDialogButtonBox::ActionRole);
    // Goes to the dialog's own close(), which reports earlier saves before closing.
    connect(closeButton, &QPushButton::clicked, this, &PropertiesDialog::close);
    connect(saveButton, &QPushButton::clicked, this, &PropertiesDialog::saveAndClose);
    connect(previousButton, &QPushButton::clicked, this, &PropertiesDialog::saveAndOpenPrevious);
    connect(nextButton, &QPushButton::clicked, this, &PropertiesDialog::saveAndOpenNext);

    cover = new Zimbrel::CoverLabel(this);
    cover->setAlignment(Qt::AlignTop);
    cover->setAcceptDrops(true);
    // A dropped picture takes the same path as one picked with the custom cover button.
    connect(cover, &Zimbrel::CoverLabel::imageDropped, this, &PropertiesDialog::loadCustomCoverImageFromPath);

    auto *panel = new QWidget(this);
    // The panel paints its own background, as a plain QWidget would otherwise let the dialog's
    // show through.
    panel->setAutoFillBackground(true);
    auto *panelLayout = new QGridLayout(panel);
    panelLayout->addWidget(tabs, 0, 0);
    panelLayout->addWidget(buttons, 1, 0, Qt::AlignBottom);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(cover, 0, 0, Qt::AlignTop);
    // Put in the same grid cell as the cover and created after it, so the bar lies on top of the
    // picture's lower edge instead of taking a row of its own.
    layout->addWidget(buildCoverBar(), 0, 0, Qt::AlignBottom);
    layout->addWidget(panel, 0, 1);
    // Extra width goes to the tabs alone. The cover column keeps the width of its picture.
    layout->setColumnStretch(0, 0);
    layout->setColumnStretch(1, 1);

    setModal(true);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

QSize PropertiesDialog::sizeHint() const
{
    return {800, 444};
}

QWidget *PropertiesDialog::buildGeneralTab()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    QFormLayout *form = wrappedForm();
    form->addRow(tr("Series:"), series);
    form->addRow(tr("Title:"), title);
    auto *number = new QHBoxLayout;
    number->addWidget(numberEdit);
    number->addWidget(new QLabel(tr("of:")));
    number->addWidget(countEdit);
    form->addRow(tr("Issue number:"), number);
    form->addRow(tr("Volume:"), volumeEdit);
    // Builds the row shared by story arc and alternate series: a name that takes the spare width,
    // then a number "of" a count. The row has no parent until addRow() adopts it.
    const auto triple = [](ZimbrelFieldEdit *main, const QString &middle, ZimbrelFieldEdit *numberField,
                           ZimbrelFieldEdit *countField) {
        auto *row = new QHBoxLayout;
        main->setMinimumWidth(200);
        row->addWidget(main, 1);
        row->addWidget(new QLabel(middle));
        row->addWidget(numberField);
        row->addWidget(new QLabel(tr("of:")));
        row->addWidget(countField);
        return row;
    };
    form->addRow(tr("Story arc:"), triple(storyArcEdit, tr("Arc number:"), arcNumberEdit, arcCountEdit));
    form->addRow(tr("Alternate series:"),
                 triple(alternateSeriesEdit, tr("alt. number:"), alternateNumberEdit, alternateCountEdit));
    form->addRow(tr("Series Group:"), seriesGroupEdit);
    form->addRow(tr("Genre:"), genereEdit);
    // Placeholder text, replaced by sizeText() each time a comic is loaded.
    sizeLabel = new QLabel(QStringLiteral("size"), page);
    form->addRow(tr("Size:"), sizeLabel);
    column->addLayout(form);
    comicVineLink = new QLabel(tr("Comic Vine link : ..."), page);
    // Lets the label hand a clicked link to the desktop browser. Without it the label would only
    // emit linkActivated.
    comicVineLink->setOpenExternalLinks(true);
    column->addWidget(comicVineLink);
    return page;
}

QWidget *PropertiesDialog::buildPlotTab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(labelled(tr("Synopsis:"), synopsis));
    auto *pair = new QHBoxLayout;
    pair->addLayout(labelled(tr("Characters:"), characters));
    pair->addLayout(labelled(tr("Teams:"), teams));
    layout->addLayout(pair);
    layout->addLayout(labelled(tr("Locations:"), locations));
    layout->addLayout(labelled(tr("Main character or team:"), mainCharacterOrTeam));
    layout->addStretch();
    return page;
}

QWidget *PropertiesDialog::buildAuthorsTab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    // Each entry is one row of two labelled editors, so another pair of credits needs only another
    // entry here. Its loading, comparing and saving have their own tables in the methods below.
    const QList<std::tuple<QString, ZimbrelFieldPlainTextEdit *, QString, ZimbrelFieldPlainTextEdit *>> rows{
        {tr("Writer(s):"), writer, tr("Penciller(s):"), penciller},
        {tr("Inker(s):"), inker, tr("Colorist(s):"), colorist},
        {tr("Letterer(s):"), letterer, tr("Cover Artist(s):"), coverArtist},
        {tr("Editor(s):"), editor, tr("Imprint:"), imprint},
    };
    for (const auto &[leftLabel, left, rightLabel, right] : rows) {
        auto *row = new QHBoxLayout;
        row->addLayout(labelled(leftLabel, left));
        row->addLayout(labelled(rightLabel, right));
        layout->addLayout(row);
    }
    layout->addStretch();
    return page;
}

QWidget *PropertiesDialog::buildPublishingTab()
{
    auto *page = new QWidget(this);
    QFormLayout *form = wrappedForm();
    page->setLayout(form);
    auto *date = new QHBoxLayout;
    date->addWidget(new QLabel(tr("Day:")));
    date->addWidget(dayEdit);
    date->addWidget(new QLabel(tr("Month:")));
    date->addWidget(monthEdit);
    date->addWidget(new QLabel(tr("Year:")));
    date->addWidget(yearEdit);
    form->addRow(date);
    form->addRow(tr("Publisher:"), publisherEdit);
    form->addRow(tr("Format:"), formatEdit);
    colorCheck = new QCheckBox(page);
    // The third state stands for "not known" or "differs between the comics", and save() leaves
    // the colour alone while it is showing.
    colorCheck->setTristate(true);
    form->addRow(tr("Color/BW:"), colorCheck);
    form->addRow(tr("Age rating:"), ageRatingEdit);
    typeCombo = new QComboBox(page);
    // The position in this list is the number stored in the comic's type: "Western Manga" is at
    // index 2, so choosing it stores 2. Reordering or inserting entries would change the meaning
    // of values already in databases, so new ones belong at the end.
    typeCombo->addItems({QStringLiteral("Comic"), QStringLiteral("Manga"), QStringLiteral("Western Manga"),
                         QStringLiteral("Web Comic"), QStringLiteral("4koma")});
    // No selection means no common type, the state save() skips.
    typeCombo->setCurrentIndex(-1);
    form->addRow(tr("Type:"), typeCombo);
    form->addRow(tr("Language (ISO):"), languageEdit);
    return page;
}

QWidget *PropertiesDialog::buildNotesTab()
{
    auto *page = new QWidget(this);
    QFormLayout *form = wrappedForm();
    page->setLayout(form);
    form->addRow(tr("Review:"), review);
    form->addRow(tr("Notes:"), notes);
    form->addRow(tr("Tags:"), tags);
    return page;
}

// Builds the strip of cover controls laid over the picture. Paging buttons and the page number are
// hidden while several comics are edited, but reset and custom cover stay, because both make sense
// for a whole batch.
QWidget *PropertiesDialog::buildCoverBar()
{
    auto *bar = new QWidget(this);
    bar->setFixedHeight(28);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    // An alpha of 200 out of 255 leaves the cover faintly visible behind the bar.
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 200));
    bar->setPalette(palette);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(5, 2, 5, 2);
    layout->setSpacing(0);
    auto *caption = new QLabel(tr("Cover page"), bar);
    caption->setStyleSheet(barLabelStyle);
    layout->addWidget(caption);
    layout->addStretch();

    // Captures the bar by value, so each button gets it as parent and is deleted with it.
    const auto tool = [bar](const char *icon, const QString &tip) {
        auto *button = new QToolButton(bar);
        button->setIcon(QIcon(QString::fromLatin1(icon)));
        button->setToolTip(tip);
        button->setStyleSheet(QStringLiteral("QToolButton {border:none;}"));
        return button;
    };
    previousCoverButton = tool(":/images/metadata_dialog/previousCoverPage.svg", tr("Load previous page as cover"));
    coverPageNumberLabel = new QLabel(QStringLiteral("-"), bar);
    coverPageNumberLabel->setStyleSheet(barLabelStyle);
    nextCoverButton = tool(":/images/metadata_dialog/nextCoverPage.svg", tr("Load next page as cover"));
    resetCoverButton = tool(":/images/metadata_dialog/resetCover.svg", tr("Reset cover to the default image"));
    customCoverButton = tool(":/images/metadata_dialog/loadCustomCover.svg", tr("Load custom cover image"));
    const QList<QWidget *> controls{previousCoverButton, coverPageNumberLabel, nextCoverButton, resetCoverButton,
                                    customCoverButton};
    for (int i = 0; i < controls.size(); ++i) {
        if (i > 0)
            layout->addSpacing(5);
        layout->addWidget(controls[i], 0, Qt::AlignVCenter);
    }
    connect(previousCoverButton, &QToolButton::clicked, this, &PropertiesDialog::loadPreviousCover);
    connect(nextCoverButton, &QToolButton::clicked, this, &PropertiesDialog::loadNextCover);
    connect(resetCoverButton, &QToolButton::clicked, this, &PropertiesDialog::resetCover);
    connect(customCoverButton, &QToolButton::clicked, this, &PropertiesDialog::loadCustomCoverImage);
    return bar;
}

QString PropertiesDialog::comicFilePath(const ComicDB &comic) const
{
    // The two parts are joined as they stand. No separator is added, so one of them has to bring
    // it.
    return basePath + comic.path;
}

QString PropertiesDialog::coverFilePath(const ComicDB &comic) const
{
    return comicCoverFilePath(basePath, comic.info.hash);
}

// The hash carries the file size in bytes, in decimal, after its first 40 characters. With
// "15728640" there, 15728640 / 1048576 gives "15.00Mb". A shorter hash or a tail that is not a
// number gives "0.00Mb".
QString PropertiesDialog::sizeText(const QString &hash)
{
    bool ok = false;
    const qint64 bytes = hash.mid(40).toLongLong(&ok);
    return QString::number((ok ? bytes : 0) / 1048576.0, 'f', 2) + QStringLiteral("Mb");
}

// Blurs by running a smoothing filter along every column and row of the area, each in both
// directions. A single direction would smear the picture one way, and the return pass balances
// that. The cost does not depend on a blur radius, since each pixel is visited four times.
QImage PropertiesDialog::blurredImage(const QImage &source, const QRect &rectangle)
{
    // Four bytes per pixel is what the pointer arithmetic below counts on, and premultiplied
    // colour keeps transparent pixels from bleeding their colour into neighbours. The source is
    // left untouched, because scanLine() detaches a shared image before it is written to.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Clipping keeps the passes inside the image's memory. An area wholly outside it leaves
    // nothing to blur.
    const QRect area = rectangle.intersected(image.rect());
    if (area.isEmpty())
        return image;
    // Runs along one line from `from` to `to`, both included. `fixed` is the column for a vertical
    // pass and the row for a horizontal one, and `step` is 1 or -1.
    const auto pass = [&image](int fixed, int from, int to, int step, bool vertical) {
        const auto pixelAt = [&image, vertical, fixed](int i) -> uchar * {
            const int x = vertical ? fixed : i;
            const int y = vertical ? i : fixed;
            return image.scanLine(y) + x * 4;
        };
        int accumulator[4];
        uchar *first = pixelAt(from);
        // Starts at the first pixel's own value, so the edge does not fade in from black. The
        // shift by 4 keeps four fractional bits, without which small differences would be lost to
        // rounding.
        for (int c = 0; c < 4; ++c)
            accumulator[c] = first[c] << 4;
        // Comparing with `to + step` makes the end inclusive in both directions. A line of a
        // single pixel ends at once.
        for (int i = from + step; i != to + step; i += step) {
            uchar *pixel = pixelAt(i);
            for (int c = 0; c < 4; ++c) {
                // Moves the running value an eighth of the way to the pixel. After 100 the
                // accumulator holds 1600. A following 200 is 3200, so it gains 1600 * 2 / 16 = 200
                // and becomes 1800, which is written back as 112. It stays between 0 and 4080, so
                // the cast below cannot overflow.
                accumulator[c] += ((pixel[c] << 4) - accumulator[c]) * 2 / 16;
                pixel[c] = uchar(accumulator[c] >> 4);
            }
        }
    };
    for (int x = area.left(); x <= area.right(); ++x)
        pass(x, area.top(), area.bottom(), 1, true);
    for (int y = area.top(); y <= area.bottom(); ++y)
        pass(y, area.left(), area.right(), 1, false);
    for (int x = area.left(); x <= area.right(); ++x)
        pass(x, area.bottom(), area.top(), -1, true);
    for (int y = area.top(); y <= area.bottom(); ++y)
        pass(y, area.right(), area.left(), -1, false);
    return image;
}

// Scales a picture to the cover area and shows it. A null image ends up as a null pixmap, which
// empties the label, so a missing cover file does not leave the previous comic's cover on screen.
void PropertiesDialog::showCover(const QImage &image, bool blurred)
{
    // A plain picture (a 1-bit palette file) would otherwise show as noise. A picture wider than
    // a page (a double page, a banner) is fitted to the width of one, so the dialog keeps its size.
    QImage scaled;
    if (!image.isNull()) {
        const QImage scalable = smoothlyScalable(image);
        // Compares width / height with 440 / 575 by cross-multiplying, in 64 bits so huge pictures
        // cannot overflow. At 1000x1500, 575000 is not above 660000, so it becomes 575 high and
        // about 383 wide. At 2000x1500, 1150000 is above 660000, so it becomes 440 wide and 330
        // high.
        scaled = qint64(scalable.width()) * coverHeight > qint64(coverMaxWidth) * scalable.height()
            ? scalable.scaledToWidth(coverMaxWidth, Qt::SmoothTransformation)
            : scalable.scaledToHeight(coverHeight, Qt::SmoothTransformation);
    }
    // Blurring comes after scaling, so its strength on screen is the same for small and large
    // pictures, and there are fewer pixels to work on.
    if (blurred && !scaled.isNull())
        scaled = blurredImage(scaled, scaled.rect());
    cover->setPixmap(QPixmap::fromImage(scaled));
}

// Reads one page of the comic and returns it as an image, giving its full size through `size` when
// the caller passes a pointer. The work is done before it returns, so the caller waits for it.
QImage PropertiesDialog::extractCover(const ComicDB &comic, int page, const QString &target,
                                      std::pair<int, int> *size) const
{
    Zimbrel::InitialComicInfoExtractor extractor(comicFilePath(comic), target, page, false);
    extractor.extract();
    if (size)
        *size = extractor.getOriginalCoverSize();
    return extractor.getCoverImage();
}

// Gives the indexes that save() and updateComics() work on: the current comic alone in sequential
// editing, otherwise the whole list. An index out of range yields an empty list, so both then
// change no comic.
QList<int> PropertiesDialog::scope() const
{
    QList<int> indexes;
    if (sequentialEditing) {
        if (currentComicIndex >= 0 && currentComicIndex < comics.size())
            indexes << currentComicIndex;
    } else {
        for (int i = 0; i < comics.size(); ++i)
            indexes << i;
    }
    return indexes;
}

// Starts one-by-one editing at `index`. The state left by the previous use is cleared first,
// because the dialog is reused and an old coverChanged would make the next save write a cover
// nobody chose.
void PropertiesDialog::setComicsForSequentialEditing(int index, const QList<ComicDB> &list)
{
    sequentialEditing = true;
    coverChanged = false;
    comicsUpdated = false;
    customCover = QImage();
    comics = list;
    currentComicIndex = index;
    // The list is already stored at this point, but with a bad index there is no comic to load and
    // scope() stays empty.
    if (index < 0 || index >= comics.size())
        return;
    loadEditorsFromComic(comics.at(index));
    updateNavigationButtons();
}

void PropertiesDialog::updateNavigationButtons()
{
    previousButton->setVisible(sequentialEditing);
    nextButton->setVisible(sequentialEditing);
    // Disabled at the ends: with three comics, index 0 has no previous and index 2 has no next.
    previousButton->setEnabled(currentComicIndex > 0);
    nextButton->setEnabled(currentComicIndex < comics.size() - 1);
}

// Starts batch editing. The editors are filled from the first comic, then each further comic
// clears those whose value differs from its own, so what is left is common to all of them. An
// editor that was cleared stays empty, whatever the later comics hold.
void PropertiesDialog::setComics(const QList<ComicDB> &list)
{
    sequentialEditing = false;
    coverChanged = false;
    comicsUpdated = false;
    currentComicIndex = 0;
    customCover = QImage();
    comics = list;
    if (comics.isEmpty())
        return;
    loadEditorsFromComic(comics.first());
    updateNavigationButtons();
    if (comics.size() < 2)
        return;
    // These follow the load on purpose, since loadEditorsFromComic() fills the number fields, may
    // show the paging controls, sets the single-comic title and shows a sharp cover.
    updateCoverBoxForMultipleComics();
    setPerComicFieldsDisabled(true);
    setWindowTitle(tr("Edit selected comics information"));
    setMultipleCover();

    // Issue, arc and alternate numbers are missing from this table because they belong to one
    // comic each and have just been disabled.
    const QList<std::pair<ZimbrelFieldEdit *, QVariant ComicInfo::*>> lines{
        {series, &ComicInfo::series},
        {title, &ComicInfo::title},
        {countEdit, &ComicInfo::count},
        {volumeEdit, &ComicInfo::volume},
        {storyArcEdit, &ComicInfo::storyArc},
        {arcCountEdit, &ComicInfo::arcCount},
        {alternateSeriesEdit, &ComicInfo::alternateSeries},
        {alternateCountEdit, &ComicInfo::alternateCount},
        {genereEdit, &ComicInfo::genere},
        {seriesGroupEdit, &ComicInfo::seriesGroup},
        {publisherEdit, &ComicInfo::publisher},
        {formatEdit, &ComicInfo::format},
        {ageRatingEdit, &ComicInfo::ageRating},
        {mainCharacterOrTeam, &ComicInfo::mainCharacterOrTeam},
    };
    const QList<std::pair<ZimbrelFieldPlainTextEdit *, QVariant ComicInfo::*>> texts{
        {writer, &ComicInfo::writer},       {penciller, &ComicInfo::penciller}, {inker, &ComicInfo::inker},
        {colorist, &ComicInfo::colorist},   {letterer, &ComicInfo::letterer},   {coverArtist, &ComicInfo::coverArtist},
        {editor, &ComicInfo::editor},       {imprint, &ComicInfo::imprint},     {synopsis, &ComicInfo::synopsis},
        {characters, &ComicInfo::characters}, {teams, &ComicInfo::teams},     {locations, &ComicInfo::locations},
        {review, &ComicInfo::review},       {notes, &ComicInfo::notes},         {tags, &ComicInfo::tags},
    };
    for (int i = 1; i < comics.size(); ++i) {
        const ComicInfo &info = comics.at(i).info;
        for (const auto &[edit, field] : lines) {
            // A null value counts as a difference even when the editor is empty. Clearing an empty
            // editor then leaves its text as it was.
            const QVariant &value = info.*field;
            if (value.isNull() || value.toString() != edit->text())
                edit->clear();
        }
        for (const auto &[edit, field] : texts) {
            const QVariant &value = info.*field;
            if (value.isNull() || value.toString() != edit->toPlainText())
                edit->clear();
        }
        if (textOf(info.languageISO) != languageEdit->text())
            languageEdit->clear();
        if (info.date.isNull()) {
            dayEdit->clear();
            monthEdit->clear();
            yearEdit->clear();
        } else {
            // Dates are text of the form day/month/year and are compared part by part. With
            // "1/5/2010" and "1/6/2010" the month is cleared while day and year stay.
            const QStringList parts = info.date.toString().split(QLatin1Char('/'));
            if (parts.size() == 3) {
                if (parts[0] != dayEdit->text())
                    dayEdit->clear();
                if (parts[1] != monthEdit->text())
                    monthEdit->clear();
                if (parts[2] != yearEdit->text())
                    yearEdit->clear();
            } else {
                dayEdit->clear();
                monthEdit->clear();
                yearEdit->clear();
            }
        }
        // Once mixed it stays mixed. A partial box counts as not checked here, so a later "true"
        // sets it to partial again and a later "false" leaves it as it is.
        if (info.color.isNull() || info.color.toBool() != (colorCheck->checkState() == Qt::Checked))
            colorCheck->setCheckState(Qt::PartiallyChecked);
        // A null type reads as 0, which matches the index that loading selects for it.
        if (info.type.toInt() != typeCombo->currentIndex())
            typeCombo->setCurrentIndex(-1);
    }
}

// Fills the editors, cover, link and window title from one comic and leaves the editors
// unmodified, so that save() sees just what the user changes afterwards. A custom picture chosen
// for another comic is dropped first, or it would be saved as this one's cover.
void PropertiesDialog::loadEditorsFromComic(const ComicDB &comic)
{
    customCover = QImage();
    const ComicInfo &info = comic.info;
    const QList<std::pair<ZimbrelFieldEdit *, const QVariant *>> lines{
        {series, &info.series},
        {title, &info.title},
        {numberEdit, &info.number},
        {countEdit, &info.count},
        {volumeEdit, &info.volume},
        {storyArcEdit, &info.storyArc},
        {arcNumberEdit, &info.arcNumber},
        {arcCountEdit, &info.arcCount},
        {alternateSeriesEdit, &info.alternateSeries},
        {alternateNumberEdit, &info.alternateNumber},
        {alternateCountEdit, &info.alternateCount},
        {seriesGroupEdit, &info.seriesGroup},
        {genereEdit, &info.genere},
        {mainCharacterOrTeam, &info.mainCharacterOrTeam},
        {publisherEdit, &info.publisher},
        {formatEdit, &info.format},
        {ageRatingEdit, &info.ageRating},
        {languageEdit, &info.languageISO},
    };
    // QLineEdit::setText() also resets the modified flag, so these editors need no second step.
    for (const auto &[edit, value] : lines)
        edit->setText(textOf(*value));
    const QList<std::pair<ZimbrelFieldPlainTextEdit *, const QVariant *>> texts{
        {synopsis, &info.synopsis}, {characters, &info.characters}, {teams, &info.teams},
        {locations, &info.locations}, {writer, &info.writer},       {penciller, &info.penciller},
        {inker, &info.inker},         {colorist, &info.colorist},   {letterer, &info.letterer},
        {coverArtist, &info.coverArtist}, {editor, &info.editor},   {imprint, &info.imprint},
        {review, &info.review},       {notes, &info.notes},         {tags, &info.tags},
    };
    for (const auto &[edit, value] : texts) {
        edit->setPlainText(textOf(*value));
        // Cleared explicitly, so that the text just loaded does not count as an edit and get
        // written back.
        edit->document()->setModified(false);
    }

    // The id goes into the link's HTML, so anything but digits hides the label instead. The label
    // is shown again on the next comic with a usable id.
    const QString vineId = textOf(info.comicVineID);
    if (!isComicVineId(vineId)) {
        comicVineLink->hide();
    } else {
        comicVineLink->setText(tr("Comic Vine link: ")
                               + QStringLiteral("<a style='color: #FFCB00; text-decoration:none; font-weight:bold;' "
                                                "href=\"https://comicvine.gamespot.com/comic/4000-%1/\"> view </a>")
                                     .arg(vineId));
        comicVineLink->show();
    }

    // A comic without a stored cover page shows 1, the page resetCover() goes back to.
    if (info.coverPage.isNull()) {
        coverPageNumberLabel->setText(QStringLiteral("1"));
    } else {
        coverPageEdit->setText(info.coverPage.toString());
        // The cast relies on the constructor having installed a QIntValidator here. Replacing it
        // with another kind of validator would make this undefined behaviour. The qMax keeps the
        // range from turning upside down when the page count is null or 0.
        static_cast<QIntValidator *>(const_cast<QValidator *>(coverPageEdit->validator()))
            ->setRange(1, qMax(1, info.numPages.toInt()));
        coverPageNumberLabel->setText(info.coverPage.toString());
        coverPageNumberLabel->adjustSize();
        previousCoverButton->setEnabled(true);
        nextCoverButton->setEnabled(true);
        coverChanged = false;
        previousCoverButton->show();
        nextCoverButton->show();
        coverPageNumberLabel->show();
        // Paging has to read pages from the comic file, so it is switched off when the file is
        // gone. The rest of the information can still be edited.
        if (!QFileInfo::exists(comicFilePath(comic))) {
            m_askers.warn(this, tr("Not found"), tr("Comic not found. You should update your library."));
            previousCoverButton->setEnabled(false);
            nextCoverButton->setEnabled(false);
        }
    }

    sizeLabel->setText(sizeText(info.hash));

    if (info.date.isNull()) {
        dayEdit->setText(QString());
        monthEdit->setText(QString());
        yearEdit->setText(QString());
    } else {
        const QStringList parts = info.date.toString().split(QLatin1Char('/'));
        if (parts.size() == 3) {
            dayEdit->setText(parts[0]);
            monthEdit->setText(parts[1]);
            yearEdit->setText(parts[2]);
        }
    }
    colorCheck->setCheckState(info.color.isNull() ? Qt::PartiallyChecked
                                                  : (info.color.toBool() ? Qt::Checked : Qt::Unchecked));
    // An unset type is shown as the first entry. save() reads null as 0 too, so leaving the
    // selection alone does not store a type.
    typeCombo->setCurrentIndex(info.type.isNull() ? 0 : info.type.toInt());

    setWindowTitle(tr("Edit comic information"));
    // Uses the stored cover file, not the comic itself, so moving between comics does not have to
    // open each archive.
    showCover(QImage(coverFilePath(comic)));
}

// Shows one cover for the whole selection, that of the last comic, blurred to tell that it stands
// for several.
void PropertiesDialog::setMultipleCover()
{
    if (comics.isEmpty())
        return;
    showCover(QImage(coverFilePath(comics.last())), true);
}

void PropertiesDialog::updateCoverBoxForMultipleComics()
{
    previousCoverButton->hide();
    nextCoverButton->hide();
    coverPageNumberLabel->hide();
}

// Clears the fields in both directions: a number left from the first comic would look common to
// all, and one left after a batch would carry over to the next use.
void PropertiesDialog::setPerComicFieldsDisabled(bool disabled)
{
    for (ZimbrelFieldEdit *edit : {coverPageEdit, numberEdit, arcNumberEdit, alternateNumberEdit}) {
        edit->setDisabled(disabled);
        edit->clear();
    }
}

// Copies the modified editors into the comics that scope() names and marks which ones need
// writing. Nothing reaches the disk here. In sequential editing it also prepares the new cover,
// while covers of a batch are handled in updateComics().
void PropertiesDialog::save()
{
    for (int index : scope()) {
        ComicInfo &info = comics[index].info;
        bool changed = false;
        // For fields where an emptied editor means "no value": the comic gets null. The other
        // helper, `plain`, stores the empty text itself.
        const auto nullWhenEmpty = [&changed](ZimbrelFieldEdit *edit, QVariant &field) {
            if (!isModified(edit))
                return;
            field = edit->text().isEmpty() ? QVariant() : QVariant(edit->text());
            changed = true;
        };
        const auto plain = [&changed](ZimbrelFieldEdit *edit, QVariant &field) {
            if (!isModified(edit))
                return;
            field = edit->text();
            changed = true;
        };
        nullWhenEmpty(series, info.series);
        nullWhenEmpty(title, info.title);
        // In a batch these fields are disabled and would give every comic the same number, so they
        // are left out.
        if (sequentialEditing) {
            nullWhenEmpty(numberEdit, info.number);
            if (isModified(arcNumberEdit) && !arcNumberEdit->text().isEmpty()) {
                info.arcNumber = arcNumberEdit->text();
                changed = true;
            }
            plain(alternateNumberEdit, info.alternateNumber);
        }
        const QList<std::pair<ZimbrelFieldEdit *, QVariant *>> plainLines{
            {countEdit, &info.count},
            {volumeEdit, &info.volume},
            {storyArcEdit, &info.storyArc},
            {arcCountEdit, &info.arcCount},
            {alternateSeriesEdit, &info.alternateSeries},
            {alternateCountEdit, &info.alternateCount},
            {genereEdit, &info.genere},
            {seriesGroupEdit, &info.seriesGroup},
            {publisherEdit, &info.publisher},
            {formatEdit, &info.format},
            {ageRatingEdit, &info.ageRating},
            {languageEdit, &info.languageISO},
            {mainCharacterOrTeam, &info.mainCharacterOrTeam},
        };
        for (const auto &[edit, field] : plainLines)
            plain(edit, *field);
        const QList<std::pair<ZimbrelFieldPlainTextEdit *, QVariant *>> texts{
            {synopsis, &info.synopsis}, {characters, &info.characters}, {teams, &info.teams},
            {locations, &info.locations}, {writer, &info.writer},       {penciller, &info.penciller},
            {inker, &info.inker},         {colorist, &info.colorist},   {letterer, &info.letterer},
            {coverArtist, &info.coverArtist}, {editor, &info.editor},   {imprint, &info.imprint},
            {review, &info.review},       {notes, &info.notes},         {tags, &info.tags},
        };
        for (const auto &[edit, field] : texts) {
            if (isModified(edit)) {
                *field = edit->toPlainText();
                changed = true;
            }
        }
        // The date is a single text field, so a change to one part writes all three editors
        // together. Day 3, month 7 and year 1998 become "3/7/1998".
        if (isModified(dayEdit) || isModified(monthEdit) || isModified(yearEdit)) {
            info.date = dayEdit->text() + QLatin1Char('/') + monthEdit->text() + QLatin1Char('/') + yearEdit->text();
            changed = true;
        }
        if (sequentialEditing && coverChanged) {
            // A custom picture has no page number, so the page becomes null. Otherwise the number
            // comes from the label, which is what the paging methods update.
            info.coverPage = customCover.isNull() ? QVariant(coverPageNumberLabel->text().toInt()) : QVariant();
            changed = true;
        }
        // A definite state is stored without comparing it with the old one, so it marks the comic
        // as changed even when the colour was the same.
        if (colorCheck->checkState() != Qt::PartiallyChecked) {
            info.color = colorCheck->checkState() == Qt::Checked;
            changed = true;
        }
        // -1 means the comics differ and nothing was chosen, so their types are kept.
        if (typeCombo->currentIndex() != -1 && typeCombo->currentIndex() != info.type.toInt()) {
            info.type = typeCombo->currentIndex();
            changed = true;
        }
        // Assigned rather than combined, so a mark left from an earlier save does not cause
        // another write.
        info.edited = changed;
    }

    // What follows concerns the current comic's new cover only.
    if (!sequentialEditing || !coverChanged || currentComicIndex < 0 || currentComicIndex >= comics.size())
        return;
    ComicDB &comic = comics[currentComicIndex];
    ComicInfo &info = comic.info;
    // The cover file is written once the database took the change (updateComics).
    if (!customCover.isNull()) {
        // Size is stored as text and ratio as width over height. A 1200x1800 picture gives
        // "1200x1800" and about 0.67.
        info.originalCoverSize = QStringLiteral("%1x%2").arg(customCover.width()).arg(customCover.height());
        info.coverSizeRatio = float(customCover.width()) / float(customCover.height());
        info.lastTimeCoverSet = QDateTime::currentSecsSinceEpoch();
        info.usesExternalCover = true;
        info.edited = true;
        // Queued by index, not by reference. updateComics() later uses it to find the comic and
        // its cover path.
        m_pendingCovers.append({currentComicIndex, customCover});
    } else {
        std::pair<int, int> size;
        const QImage page = extractCover(comic, info.coverPage.toInt(), QString(), &size);
        // A height of 0 would mean a division by zero, so a page whose size is not known keeps the
        // stored size and ratio.
        if (size.second > 0) {
            info.originalCoverSize = QStringLiteral("%1x%2").arg(size.first).arg(size.second);
            info.coverSizeRatio = float(size.first) / float(size.second);
        }
        info.lastTimeCoverSet = QDateTime::currentSecsSinceEpoch();
        info.usesExternalCover = false;
        info.edited = true;
        m_pendingCovers.append({currentComicIndex, page});
    }
}

// Writes the queued covers once their database rows are committed. A failed file does not stop the
// ones after it, and the user gets one message at the end instead of one per comic.
void PropertiesDialog::writePendingCovers()
{
    bool allWritten = true;
    for (const auto &[index, image] : std::as_const(m_pendingCovers)) {
        if (index < 0 || index >= comics.size())
            continue;
        if (!saveCover(coverFilePath(comics.at(index)), image))
            allWritten = false;
        emit coverChangedSignal(comics.at(index));
    }
    m_pendingCovers.clear();
    if (!allWritten)
        m_askers.warn(this, tr("Invalid cover"), tr("The cover could not be written."));
}

// Writes the comics in scope() within a single transaction, so a batch is stored completely or not
// at all. Returns false after telling the user why, and callers must then stay on the current
// comic, as its edits are not stored.
bool PropertiesDialog::updateComics()
{
    QString error;
    {
        // The inner block ends the life of this handle before cover files are written or a message
        // waits for the user.
        QSqlDatabase db = DataBaseManagement::loadDatabase(databasePath);
        // The tests run in this order, so no transaction is tried on a closed database. Both
        // failures share one message path.
        if (!db.isOpen() || !db.transaction()) {
            error = db.lastError().text();
            if (error.isEmpty())
                error = tr("The library database could not be opened.");
        } else {
            bool ok = true;
            bool wrote = false;
            QString refusal;
            const auto write = [&](ComicInfo &info) {
                // After the first failure no further update is attempted, which keeps that
                // failure's reason in `refusal`. Setting `wrote` regardless does no harm, because
                // it is read only after a commit.
                if (ok && !DBHelper::updateComicInfo(info, db, &refusal))
                    ok = false;
                wrote = true;
            };
            for (int index : scope()) {
                ComicDB &comic = comics[index];
                ComicInfo &info = comic.info;
                if (info.edited)
                    write(info);
                // A batch cover goes to every comic, including those with no other edit. A comic
                // with both is updated twice in the same transaction, the second time with the
                // cover fields added.
                if (!sequentialEditing && coverChanged) {
                    info.coverPage = QVariant();
                    QImage image = customCover;
                    if (!customCover.isNull()) {
                        info.originalCoverSize =
                            QStringLiteral("%1x%2").arg(customCover.width()).arg(customCover.height());
                        info.coverSizeRatio = float(customCover.width()) / float(customCover.height());
                        info.lastTimeCoverSet = QDateTime::currentSecsSinceEpoch();
                        info.usesExternalCover = true;
                    } else {
                        std::pair<int, int> size;
                        // With no custom picture the batch is being reset, so each comic gets its
                        // own first page, not the one shown in the dialog.
                        image = extractCover(comic, 1, QString(), &size);
                        if (size.second > 0) {
                            info.originalCoverSize = QStringLiteral("%1x%2").arg(size.first).arg(size.second);
                            info.coverSizeRatio = float(size.first) / float(size.second);
                        }
                        info.lastTimeCoverSet = QDateTime::currentSecsSinceEpoch();
                        info.usesExternalCover = false;
                    }
                    write(info);
                    m_pendingCovers.append({index, image});
                }
            }
            // The commit is tried only when all updates went through. `comicsUpdated` is set here
            // and not cleared until new comics are loaded, so an earlier successful save is still
            // reported when the dialog closes.
            if (ok && db.commit()) {
                if (wrote)
                    comicsUpdated = true;
            } else {
                // The reason the statement gave ("database or disk is full", "database is
                // locked") says more than the connection's.
                error = refusal.isEmpty() ? db.lastError().text() : refusal;
                // Comes after the error text has been read, since another operation on the
                // connection may replace its last error.
                db.rollback();
                if (error.isEmpty())
                    error = tr("The library database refused the change.");
            }
        }
        // Reached by the success, failure and not-opened branches alike.
        DataBaseManagement::removeConnection(db);
    }
    // Cover files cannot be rolled back, so they are written only now that the rows are committed.
    if (error.isEmpty()) {
        writePendingCovers();
    } else {
        // Nothing was written, no cover file either: the edits stay in the dialog for another
        // try, which works the covers out again.
        m_pendingCovers.clear();
    }
    if (!error.isEmpty()) {
        m_askers.fail(this, tr("Unable to save"), tr("The comic information could not be saved:\n%1").arg(error));
        return false;
    }
    return true;
}

// Saves the current comic and then moves back one. If saving fails it stays, keeping the edits in
// the fields.
void PropertiesDialog::saveAndOpenPrevious()
{
    save();
    if (!updateComics())
        return;
    // Cleared once the cover has been handled, because loading resets this flag only for comics
    // that have a stored cover page. Left set, it would make the next save write a cover for the
    // wrong comic.
    coverChanged = false;
    // At the first comic the save still counts, but there is nowhere to go.
    if (currentComicIndex <= 0)
        return;
    --currentComicIndex;
    loadEditorsFromComic(comics.at(currentComicIndex));
    updateNavigationButtons();
    repaint();
}

void PropertiesDialog::saveAndOpenNext()
{
    save();
    if (!updateComics())
        return;
    coverChanged = false;
    // The last comic is likewise saved and kept on screen. With three comics this returns at index
    // 2.
    if (currentComicIndex >= comics.size() - 1)
        return;
    ++currentComicIndex;
    loadEditorsFromComic(comics.at(currentComicIndex));
    updateNavigationButtons();
    repaint();
}

// Reports `accepted` when anything was written since the comics were set, including saves made
// while stepping through them. If the save fails the dialog stays open.
void PropertiesDialog::saveAndClose()
{
    save();
    if (!updateComics())
        return;
    if (comicsUpdated)
        emit accepted();
    // Calls the base version, because the dialog's own close() would emit `accepted` a second
    // time.
    QDialog::close();
}

// Drops the edits not yet saved, but still tells listeners about comics saved earlier with the
// previous and next buttons. The base close() then leads to closeEvent(), which empties the
// fields.
bool PropertiesDialog::close()
{
    if (comicsUpdated)
        emit accepted();
    return QDialog::close();
}

void PropertiesDialog::loadNextCover()
{
    if (currentComicIndex < 0 || currentComicIndex >= comics.size())
        return;
    const ComicInfo &info = comics.at(currentComicIndex).info;
    int page = coverPageNumberLabel->text().toInt();
    // Wraps around: in a comic of 24 pages, 24 is followed by 1.
    page = page == info.numPages.toInt() ? 1 : page + 1;
    setCoverPage(page);
    // Compared with the stored page, so paging back to it cancels the change. A null stored page
    // reads as 0 and therefore differs from any real page.
    coverChanged = page != info.coverPage.toInt();
}

void PropertiesDialog::loadPreviousCover()
{
    if (currentComicIndex < 0 || currentComicIndex >= comics.size())
        return;
    const ComicInfo &info = comics.at(currentComicIndex).info;
    int page = coverPageNumberLabel->text().toInt();
    // Wraps the other way, from page 1 to the last one.
    page = page == 1 ? info.numPages.toInt() : page - 1;
    setCoverPage(page);
    coverChanged = page != info.coverPage.toInt();
}

// Shows a page as the cover and drops any custom picture, since save() would otherwise prefer that
// picture to the page. It leaves coverChanged to its callers, which differ in when a page counts
// as a change.
void PropertiesDialog::setCoverPage(int pageNumber)
{
    customCover = QImage();
    coverPageNumberLabel->setText(QString::number(pageNumber));
    coverPageNumberLabel->adjustSize();
    if (currentComicIndex >= 0 && currentComicIndex < comics.size())
        showCover(extractCover(comics.at(currentComicIndex), pageNumber, QString()));
    repaint();
}

void PropertiesDialog::resetCover()
{
    if (sequentialEditing) {
        setCoverPage(1);
        // Set even if page 1 is the stored page already, so that the cover is extracted from the
        // comic again on saving.
        coverChanged = true;
        return;
    }
    if (comics.isEmpty())
        return;
    // The preview follows setMultipleCover(): last comic, blurred. It is only shown here, as
    // updateComics() extracts the first page of each comic itself.
    showCover(extractCover(comics.last(), 1, QString()), true);
    customCover = QImage();
    coverChanged = true;
}

void PropertiesDialog::loadCustomCoverImage()
{
    // An empty path from the chooser is ignored by the called method, so the cover then stays as
    // it was.
    loadCustomCoverImageFromPath(selectCustomCoverImage(this, m_askers.files.openFile));
}

// Takes a picture from the file chooser or from a drop on the cover. The decoded image is kept,
// not the path, so the file is not needed again when saving.
void PropertiesDialog::loadCustomCoverImageFromPath(const QString &path)
{
    if (path.isEmpty())
        return;
    customCover = QImage(path);
    coverChanged = true;
    if (customCover.isNull()) {
        m_askers.warn(this, tr("Invalid cover"), tr("The image is invalid."));
        return;
    }
    showCover(customCover);
}

// Returns the fields to a neutral state for the next use of the dialog. The comics list and the
// save flags are not touched, as the methods that set new comics do that.
void PropertiesDialog::resetEditors()
{
    // The search goes through all descendants, so new editors of these two types are emptied
    // without being listed here.
    const QList<ZimbrelFieldEdit *> lines = findChildren<ZimbrelFieldEdit *>();
    for (ZimbrelFieldEdit *edit : lines)
        edit->clear();
    title->setModified(false);
    const QList<ZimbrelFieldPlainTextEdit *> texts = findChildren<ZimbrelFieldPlainTextEdit *>();
    for (ZimbrelFieldPlainTextEdit *edit : texts)
        edit->clear();
    colorCheck->setCheckState(Qt::PartiallyChecked);
    typeCombo->setCurrentIndex(-1);
    // Undoes the disabling done for a batch, so that the number fields can be used when a single
    // comic is opened next.
    setPerComicFieldsDisabled(false);
    tabs->setCurrentIndex(0);
    coverPageEdit->setFocus();
}

// Runs for the buttons and for the window's own close control alike, since QWidget::close() sends
// this event to a visible dialog.
void PropertiesDialog::closeEvent(QCloseEvent *event)
{
    resetEditors();
    QDialog::closeEvent(event);
}
