/*
 * Holds one JSON document and shows it as a small form and a tree. A value row carries its key
 * path and, if it can be edited, a flag for its kind; an edit picks its question by the flag,
 * updates the row, writes the value at the path and emits the whole document. A flash takes the
 * same route with a temporary value and puts the old one back on release. Loading a file swaps the
 * document and rebuilds the form and the rows, so row pointers don't outlive a load.
 */
#include "themeeditordialog.h"

#include "themejson.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

const QString metaKey = QStringLiteral("meta");
const QString jsonFilter = QStringLiteral("JSON files (*.json);;All files (*)");

// Tells whether a number can be cast to int without loss, which editItem relies on: 3.0 passes,
// 2.5 fails, and 3e9 fails for being above INT_MAX.
bool isIntegral(double value)
{
    return std::floor(value) == value && value >= double(INT_MIN) && value <= double(INT_MAX);
}

// Six significant digits, for display: 0.1234567 reads 0.123457. The document keeps the full
// number.
QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

QString integralOrNumberText(double value)
{
    // Below 1e15 a whole double fits qint64 with room to spare, so 1234567 is shown in full and
    // not as 1.23457e+06. The bound also keeps infinity out of the cast.
    if (std::floor(value) == value && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return numberText(value);
}

}

QString humanizeThemeKey(const QString &key)
{
    QString label;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (i > 0 && c.isUpper()) {
            // A capital opens a word when it follows a lower-case letter or comes before one. In
            // "HTMLColor" the T, M and L have capitals on both sides and stay joined, while the C
            // is followed by "o" and gets the space.
            const bool lowerBefore = key.at(i - 1).isLower();
            const bool lowerAfter = i + 1 < key.size() && key.at(i + 1).isLower();
            if (lowerBefore || lowerAfter)
                label += QLatin1Char(' ');
        }
        label += label.isEmpty() ? c.toUpper() : c.toLower();
    }
    return label;
}

void setJsonValueAtPath(QJsonObject &object, const QStringList &path, const QJsonValue &value)
{
    if (path.isEmpty())
        return;
    if (path.size() == 1) {
        object.insert(path.first(), value);
        return;
    }
    // QJsonObject hands out copies, so the child is changed on its own and must be inserted again
    // at this level; without that the change would be lost. The recursion does so for all levels
    // of the path.
    QJsonObject child = object.value(path.first()).toObject();
    setJsonValueAtPath(child, path.mid(1), value);
    object.insert(path.first(), child);
}

QJsonValue jsonValueAtPath(const QJsonObject &object, const QStringList &path)
{
    if (path.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonValue value = object.value(path.first());
    // A missing key yields Undefined, which is not an object, so the next round ends the walk. The
    // last key may hold any kind of value.
    for (qsizetype i = 1; i < path.size(); ++i) {
        if (!value.isObject())
            return QJsonValue(QJsonValue::Undefined);
        value = value.toObject().value(path.at(i));
    }
    return value;
}

QString themeEditorColorText(const QColor &color)
{
    // QColor's string constructor reads both forms, taking eight digits as alpha first. editItem
    // and endFlash depend on that to get the colour back from text.
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb).toUpper();
    return color.name(QColor::HexArgb).toUpper();
}

ThemeEditorDialog::ThemeEditorDialog(const QJsonObject &params, QWidget *parent)
    : QDialog(parent)
    , tree(new QTreeWidget)
    , searchField(new QLineEdit)
    , idLabel(new QLabel)
    , displayNameEdit(new QLineEdit)
    , variantBox(new QComboBox)
    , expandButton(new QPushButton(QStringLiteral("+")))
    , collapseButton(new QPushButton(QStringLiteral("-")))
    , flashButton(new QPushButton(QStringLiteral("i")))
    , saveButton(new QPushButton(tr("Save and apply")))
    , exportButton(new QPushButton(tr("Export to file...")))
    , loadButton(new QPushButton(tr("Load from file...")))
    , closeButton(new QPushButton(tr("Close")))
    , m_document(normalizeThemeJsonObject(params))
    , m_askers(DialogAskers().completed())
{
    setWindowTitle(tr("Theme Editor"));
    resize(520, 700);

    auto *topRow = new QHBoxLayout;
    expandButton->setToolTip(tr("Expand all"));
    collapseButton->setToolTip(tr("Collapse all"));
    flashButton->setToolTip(tr("Hold to flash the selected value in the UI (magenta / toggled / 0↔10). "
                               "Releases restore the original."));
    // Keyboard focus stays where it was, so pressing this button does not end an edit in the name
    // field.
    flashButton->setFocusPolicy(Qt::NoFocus);
    for (QPushButton *button : {expandButton, collapseButton, flashButton}) {
        button->setFixedWidth(28);
        topRow->addWidget(button);
    }
    topRow->addStretch();
    searchField->setPlaceholderText(tr("Search…"));
    searchField->setClearButtonEnabled(true);
    topRow->addWidget(searchField);
    // Pressed and released are used in place of clicked, as the flash lasts while the button is
    // held.
    connect(flashButton, &QPushButton::pressed, this, &ThemeEditorDialog::startFlash);
    connect(flashButton, &QPushButton::released, this, &ThemeEditorDialog::endFlash);

    auto *infoBox = new QGroupBox(tr("Theme info"));
    auto *form = new QFormLayout(infoBox);
    idLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The order matters: fillMetaForm selects light as index 0 and dark as index 1. The label is
    // translated, while the item data is what goes into the document.
    variantBox->addItem(tr("Light"), QStringLiteral("light"));
    variantBox->addItem(tr("Dark"), QStringLiteral("dark"));
    form->addRow(tr("ID:"), idLabel);
    form->addRow(tr("Display name:"), displayNameEdit);
    form->addRow(tr("Variant:"), variantBox);
    // Runs before the connections below, so setting the variant box here neither writes to the
    // document nor announces it.
    fillMetaForm();
    // textEdited fires for typing but not for setText, so fillMetaForm does not write back through
    // it. The name is stored at each keystroke and announced when the edit ends, by Enter or loss
    // of focus.
    connect(displayNameEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { writeMeta(QStringLiteral("displayName"), text); });
    connect(displayNameEdit, &QLineEdit::editingFinished, this, &ThemeEditorDialog::announce);
    connect(variantBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        writeMeta(QStringLiteral("variant"), variantBox->itemData(index).toString());
        announce();
    });

    tree->setColumnCount(2);
    tree->setHeaderLabels({tr("Parameter"), tr("Value")});
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    tree->setAlternatingRowColors(true);
    rebuildTree();

    connect(expandButton, &QPushButton::clicked, tree, &QTreeWidget::expandAll);
    connect(collapseButton, &QPushButton::clicked, tree, &QTreeWidget::collapseAll);
    connect(searchField, &QLineEdit::textChanged, this, &ThemeEditorDialog::filter);
    // The clicked column is dropped, so a double-click on the name edits the value too.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { editItem(item); });

    auto *bottomRow = new QHBoxLayout;
    bottomRow->addWidget(saveButton);
    bottomRow->addWidget(exportButton);
    bottomRow->addWidget(loadButton);
    bottomRow->addStretch();
    bottomRow->addWidget(closeButton);
    connect(saveButton, &QPushButton::clicked, this, [this]() { emit saveToLibraryRequested(m_document); });
    connect(exportButton, &QPushButton::clicked, this, &ThemeEditorDialog::exportToFile);
    connect(loadButton, &QPushButton::clicked, this, &ThemeEditorDialog::loadFromFile);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(topRow);
    layout->addWidget(infoBox);
    layout->addWidget(tree);
    layout->addLayout(bottomRow);
}

void ThemeEditorDialog::setAskers(const DialogAskers &askers)
{
    m_askers = askers.completed();
}

void ThemeEditorDialog::setThemeId(const QString &id)
{
    writeMeta(QStringLiteral("id"), id);
    idLabel->setText(id);
}

void ThemeEditorDialog::announce()
{
    emit themeJsonChanged(m_document);
}

void ThemeEditorDialog::writeMeta(const QString &key, const QJsonValue &value)
{
    // A copy, so it has to be inserted again after the change. A missing meta starts as an empty
    // object.
    QJsonObject meta = m_document.value(metaKey).toObject();
    meta.insert(key, value);
    m_document.insert(metaKey, meta);
}

void ThemeEditorDialog::fillMetaForm()
{
    const QJsonObject meta = m_document.value(metaKey).toObject();
    idLabel->setText(meta.value(QLatin1String("id")).toString());
    displayNameEdit->setText(meta.value(QLatin1String("displayName")).toString());
    const QJsonValue variant = meta.value(QLatin1String("variant"));
    // A missing or non-string variant is shown as dark, and so is any text other than "light".
    const QString text = variant.isString() ? variant.toString() : QStringLiteral("dark");
    variantBox->setCurrentIndex(text == QLatin1String("light") ? 0 : 1);
}

void ThemeEditorDialog::rebuildTree()
{
    // Deletes all rows, so m_flashItem must not point at one here: it is still null in the
    // constructor, and loadFromFile clears it first.
    tree->clear();
    fillTree(nullptr, m_document, {});
    tree->expandAll();
}

// Adds a row for each key of object and calls itself for nested objects, with path growing by one
// key per level. A null parent means top level.
void ThemeEditorDialog::fillTree(QTreeWidgetItem *parent, const QJsonObject &object, const QStringList &path)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        // Only the top-level meta belongs to the form; a key of that name deeper down is an
        // ordinary row.
        if (path.isEmpty() && key == metaKey)
            continue;
        const QStringList childPath = path + QStringList{key};
        const QJsonValue value = it.value();
        auto *item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, humanizeThemeKey(key));
        // Section rows get no PathRole. That absence is how editItem, filter and startFlash tell
        // them from value rows.
        if (value.isObject()) {
            QFont font = item->font(0);
            font.setBold(true);
            item->setFont(0, font);
            item->setFlags(Qt::ItemIsEnabled);
            fillTree(item, value.toObject(), childPath);
            continue;
        }
        item->setData(0, PathRole, childPath);
        // A string counts as a colour when isHexColor accepts it. The flag is set once, at build
        // time, and later edits trust it.
        const bool color = value.isString() && isHexColor(value.toString());
        item->setData(0, ColorRole, color);
        if (color) {
            showSwatch(item, QColor(value.toString()));
            item->setText(1, value.toString());
            item->setToolTip(1, tr("Double-click to edit color"));
        } else if (value.isBool()) {
            item->setData(0, BoolRole, true);
            showBool(item, value.toBool());
            item->setToolTip(1, tr("Double-click to toggle"));
        } else if (value.isDouble()) {
            item->setData(0, NumberRole, true);
            item->setText(1, numberText(value.toDouble()));
            item->setToolTip(1, tr("Double-click to edit value"));
        } else {
            // Plain strings, arrays and null end here without a kind flag: the row can be found
            // and filtered, but a double-click or a flash leaves it alone. For arrays and null,
            // toString gives an empty text.
            item->setText(1, value.toString());
        }
    }
}

QTreeWidgetItem *ThemeEditorDialog::itemForPath(const QStringList &path) const
{
    // Goes through the rows one by one. A section's stored path reads as an empty list, so the
    // path of a section finds nothing.
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        if ((*it)->data(0, PathRole).toStringList() == path)
            return *it;
    }
    return nullptr;
}

void ThemeEditorDialog::writeAt(QTreeWidgetItem *item, const QJsonValue &value)
{
    // Changes the document alone; the row's text and the call to announce are up to the caller.
    setJsonValueAtPath(m_document, item->data(0, PathRole).toStringList(), value);
}

void ThemeEditorDialog::applyColor(QTreeWidgetItem *item, const QColor &color)
{
    // The same text goes into the row and the document, since editItem and startFlash read the
    // current colour from the row.
    const QString text = themeEditorColorText(color);
    item->setText(1, text);
    showSwatch(item, color);
    writeAt(item, text);
}

void ThemeEditorDialog::showSwatch(QTreeWidgetItem *item, const QColor &color)
{
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
    QPixmap swatch(side, side);
    swatch.fill(color);
    item->setIcon(1, QIcon(swatch));
}

void ThemeEditorDialog::showBool(QTreeWidgetItem *item, bool value)
{
    item->setText(1, value ? tr("true") : tr("false"));
}

void ThemeEditorDialog::showNumber(QTreeWidgetItem *item, double value)
{
    item->setText(1, integralOrNumberText(value));
}

void ThemeEditorDialog::editItem(QTreeWidgetItem *item)
{
    // Section rows have no path and so nothing to edit.
    if (item == nullptr || item->data(0, PathRole).toStringList().isEmpty())
        return;
    const QString label = item->text(0);
    const QString title = tr("Edit: %1").arg(label);
    if (item->data(0, ColorRole).toBool()) {
        const QColor initial(item->text(1));
        // The callback applies and announces each colour it is given while the question is still
        // open, so the preview follows the choice.
        const std::optional<QColor> chosen = m_askers.askColor(this, title, initial, [this, item](const QColor &color) {
            applyColor(item, color);
            announce();
        });
        // No answer means cancelled: the initial colour goes back in, undoing whatever the
        // callback wrote, and is announced like a choice.
        applyColor(item, chosen.value_or(initial));
        announce();
    } else if (item->data(0, BoolRole).toBool()) {
        // The state is read from the shown word, so this must compare with the same translated
        // "true" that showBool writes.
        const bool value = !(item->text(1) == tr("true"));
        showBool(item, value);
        writeAt(item, value);
        announce();
    } else if (item->data(0, NumberRole).toBool()) {
        // The document's number, not the six digits the row shows.
        const double current = jsonValueAtPath(m_document, item->data(0, PathRole).toStringList()).toDouble();
        // JSON does not tell 2 from 2.0, so a whole value in int range is asked for as an int and
        // one like 2.5 as a double.
        if (isIntegral(current)) {
            const std::optional<int> value = m_askers.askInt(this, title, label, int(current), INT_MIN, INT_MAX, 1);
            if (!value)
                return;
            item->setText(1, QString::number(*value));
            writeAt(item, *value);
        } else {
            const std::optional<double> value =
                m_askers.askDouble(this, title, label, current, -1000000000.0, 1000000000.0, 4, 1.0);
            if (!value)
                return;
            // The row rounds and the document does not: 1234.5678 is shown as 1234.57 and stored
            // in full.
            item->setText(1, numberText(*value));
            writeAt(item, *value);
        }
        // Shared by both number questions; a cancelled one has returned before this, so nothing is
        // announced for it.
        announce();
    }
}

void ThemeEditorDialog::filter(const QString &text)
{
    // Decides whether a row stays visible, hides or shows it, and returns the answer so that a
    // section can follow its children. It is a std::function because the lambda calls itself.
    const std::function<bool(QTreeWidgetItem *)> judge = [&](QTreeWidgetItem *item) -> bool {
        bool shown = false;
        if (item->data(0, PathRole).isValid()) {
            shown = item->text(0).contains(text, Qt::CaseInsensitive) || item->text(1).contains(text, Qt::CaseInsensitive);
        } else if (item->text(0).contains(text, Qt::CaseInsensitive)) {
            for (int i = 0; i < item->childCount(); ++i)
                item->child(i)->setHidden(false);
            shown = true;
        } else {
            // The call stands before "|| shown" on purpose. The other way round, the first match
            // would cut the rest short, and later siblings would keep the hidden state of an
            // earlier search.
            for (int i = 0; i < item->childCount(); ++i)
                shown = judge(item->child(i)) || shown;
        }
        item->setHidden(!shown);
        return shown;
    };
    const std::function<void(QTreeWidgetItem *)> showAll = [&](QTreeWidgetItem *item) {
        item->setHidden(false);
        for (int i = 0; i < item->childCount(); ++i)
            showAll(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        // An empty text is contained in every title, so judge would stop at the first sections;
        // showAll goes down through all levels.
        if (text.isEmpty())
            showAll(item);
        else
            judge(item);
    }
    // Opens collapsed sections so that matches inside them can be seen.
    if (!text.isEmpty())
        tree->expandAll();
}

void ThemeEditorDialog::startFlash()
{
    QTreeWidgetItem *item = tree->currentItem();
    // A second start during a flash is refused, because it would save the flash value as the
    // original.
    if (item == nullptr || m_flashItem != nullptr)
        return;
    const QStringList path = item->data(0, PathRole).toStringList();
    if (path.isEmpty())
        return;
    if (item->data(0, ColorRole).toBool()) {
        m_flashValue = item->text(1);
        // Written as "#FA00FA" to row and document alike, so the preview shows it through the
        // usual announcement.
        applyColor(item, QColor(250, 0, 250));
    } else if (item->data(0, BoolRole).toBool()) {
        const bool value = item->text(1) == tr("true");
        m_flashValue = value;
        showBool(item, !value);
        writeAt(item, !value);
    } else if (item->data(0, NumberRole).toBool()) {
        const double value = jsonValueAtPath(m_document, path).toDouble();
        // Keeps the JSON value itself, not the rounded text of the row, so the release restores
        // the exact number.
        m_flashValue = jsonValueAtPath(m_document, path);
        // The flash value differs from the real one in all cases: 3 becomes 0, while 0 and -2
        // become 10.
        const double shown = value > 0 ? 0 : 10;
        showNumber(item, shown);
        writeAt(item, shown);
    } else {
        // Rows without a kind flag are not flashed. m_flashItem stays null, so the release that
        // follows does nothing.
        return;
    }
    m_flashItem = item;
    announce();
}

void ThemeEditorDialog::endFlash()
{
    QTreeWidgetItem *item = m_flashItem;
    // No flash is running, for instance after a press on a section or on a plain string.
    if (item == nullptr)
        return;
    m_flashItem = nullptr;
    if (item->data(0, ColorRole).toBool()) {
        // The colour returns in the form themeEditorColorText gives it, so "#c19441" comes back as
        // "#C19441".
        applyColor(item, QColor(m_flashValue.toString()));
    } else if (item->data(0, BoolRole).toBool()) {
        showBool(item, m_flashValue.toBool());
        writeAt(item, m_flashValue);
    } else {
        showNumber(item, m_flashValue.toDouble());
        writeAt(item, m_flashValue);
    }
    m_flashValue = QJsonValue::Null;
    announce();
}

void ThemeEditorDialog::exportToFile()
{
    const QString id = m_document.value(metaKey).toObject().value(QLatin1String("id")).toString();
    // An empty or built-in id is swapped for a fresh user/ one, so the exported theme does not
    // pass for a built-in one.
    if (id.isEmpty() || id.startsWith(QLatin1String("builtin/")))
        setThemeId(QStringLiteral("user/") + QUuid::createUuid().toString(QUuid::WithoutBraces));

    const QString path = m_askers.saveFile(this, tr("Save theme"), QString(), jsonFilter);
    if (path.isEmpty())
        return;
    // QSaveFile writes beside the target and replaces it on commit, so a failed export leaves an
    // existing file as it was.
    QSaveFile file(path);
    // Unbuffered, so a short write shows in write's result: a buffered flush that
    // stops part way (a full disk, a size limit) would still let commit succeed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        m_askers.message(this, DialogAskers::MessageKind::Warning, tr("Save failed"),
                         tr("Could not open file for writing:\n%1").arg(path));
        return;
    }
    const QByteArray bytes = QJsonDocument(normalizeThemeJsonObject(m_document)).toJson(QJsonDocument::Indented);
    const bool written = file.write(bytes) == bytes.size();
    if (!written)
        file.cancelWriting();
    // After a short write the commit is skipped and the partial data is dropped; otherwise commit
    // itself can still fail, and both cases share the one message.
    if (!written || !file.commit())
        m_askers.message(this, DialogAskers::MessageKind::Warning, tr("Save failed"),
                         tr("Could not write file:\n%1\n\n%2").arg(path, file.errorString()));
}

void ThemeEditorDialog::loadFromFile()
{
    // All checks come before the first change, so a cancelled or failed load leaves document, form
    // and rows as they were.
    const QString path = m_askers.openFile(this, tr("Load theme"), QString(), jsonFilter);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_askers.message(this, DialogAskers::MessageKind::Warning, tr("Load failed"),
                         tr("Could not open file:\n%1").arg(path));
        return;
    }
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        m_askers.message(this, DialogAskers::MessageKind::Warning, tr("Load failed"),
                         tr("Invalid JSON:\n%1").arg(error.errorString()));
        return;
    }
    // Valid JSON can still be something else at the top, such as the array [1, 2].
    if (!json.isObject()) {
        m_askers.message(this, DialogAskers::MessageKind::Warning, tr("Load failed"), tr("Expected a JSON object."));
        return;
    }
    // A held flash belongs to the old document and its rows, which go now.
    m_flashItem = nullptr;
    m_flashValue = QJsonValue::Null;
    m_document = normalizeThemeJsonObject(json.object());
    // Needs the new document in place: setting the variant box can fire its handler, which writes
    // the variant into m_document and announces it.
    fillMetaForm();
    rebuildTree();
    announce();
}
