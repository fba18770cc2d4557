/*
 * Shows the stored theme selection in three combo rows and writes the user's picks back. The
 * configuration holds the selection and the store holds the themes, so the combos are refilled
 * from both with signals blocked. A later index change, by the user or by code, goes through
 * themeChosen into the configuration. Importing a file and saving from the editor both end in
 * selectStored, which relies on that same signal to make the new theme the chosen one. Edits in an
 * open editor bypass this path and go straight to the apply callback.
 */
#include "appearancetabwidget.h"

#include "appearanceconfiguration.h"
#include "themeeditordialog.h"
#include "themestore.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Ids starting with this mark themes that may be removed; for others the Remove button stays
// disabled and removeClicked returns early.
const QString userPrefix = QStringLiteral("user/");

}

// Moving to a different index emits currentIndexChanged, so on a connected combo whose signals are
// not blocked this also writes the configuration. When the item is already current, nothing is
// emitted and nothing is written.
void selectComboData(QComboBox *combo, const QString &id)
{
    const int index = combo->findData(id);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// Fills the rows from the configuration before connecting any signal, so building the page writes
// nothing back. Widgets created here without a parent get one when their layout is attached. The
// askers are completed at once, so later calls never meet an empty function.
AppearanceTabWidget::AppearanceTabWidget(AppearanceConfiguration *configuration, ThemeStore *store,
                                         CurrentThemeJson currentThemeJson, ApplyThemeJson applyThemeJson,
                                         QWidget *parent)
    : QWidget(parent)
    , mainLayout(new QVBoxLayout(this))
    , modeButtons(new QButtonGroup(this))
    , importButton(new QPushButton(tr("Import theme...")))
    , editorButton(new QPushButton(tr("Open Theme Editor...")))
    , m_configuration(configuration)
    , m_store(store)
    , m_currentThemeJson(std::move(currentThemeJson))
    , m_applyThemeJson(std::move(applyThemeJson))
    , m_askers(DialogAskers().completed())
{
    auto *schemeBox = new QGroupBox(tr("Color scheme"));
    auto *schemeLayout = new QHBoxLayout(schemeBox);
    schemeLayout->addStretch();
    const struct {
        QString text;
        QString icon;
    } modes[] = {
        {tr("System"), QStringLiteral(":/images/appearance_config/theme-mode-system.svg")},
        {tr("Light"), QStringLiteral(":/images/appearance_config/theme-mode-light.svg")},
        {tr("Dark"), QStringLiteral(":/images/appearance_config/theme-mode-dark.svg")},
        {tr("Custom"), QStringLiteral(":/images/appearance_config/theme-mode-custom.svg")},
    };
    modeButtons->setExclusive(true);
    // Ids follow the array order and are cast to and from ThemeMode, so both orders must agree.
    // Dark, the third entry, gets id 2, and a click on it stores ThemeMode(2).
    int id = 0;
    for (const auto &mode : modes) {
        auto *button = new QToolButton;
        button->setText(mode.text);
        button->setIcon(QIcon(mode.icon));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(93, 58));
        button->setMinimumSize(115, 90);
        modeButtons->addButton(button, id++);
        schemeLayout->addWidget(button);
    }
    schemeLayout->addStretch();
    if (m_configuration != nullptr) {
        // A stored mode without a matching button yields null here and leaves every button
        // unchecked.
        if (QAbstractButton *button = modeButtons->button(int(m_configuration->selection().mode)))
            button->setChecked(true);
    }
    mainLayout->addWidget(schemeBox);

    auto *themeBox = new QGroupBox(tr("Theme"));
    auto *themeLayout = new QVBoxLayout(themeBox);
    lightRow = makeRow(tr("Light:"));
    darkRow = makeRow(tr("Dark:"));
    customRow = makeRow(tr("Custom:"));
    for (const ThemeRow *row : {&lightRow, &darkRow, &customRow})
        themeLayout->addWidget(row->widget);
    themeLayout->addWidget(importButton, 0, Qt::AlignRight);
    mainLayout->addWidget(themeBox);

    if (m_configuration != nullptr && m_store != nullptr) {
        refreshCombos();
        updateRowVisibility();
    }

    // idClicked reports clicks only, so checking a button from code does not store a mode.
    connect(modeButtons, &QButtonGroup::idClicked, this, [this](int mode) {
        if (m_configuration == nullptr)
            return;
        m_configuration->setThemeMode(ThemeMode(mode));
        updateRowVisibility();
    });
    // The pointers lead to members of this widget, so the copies captured by the lambdas below
    // stay valid after this local array is gone.
    const std::pair<const ThemeRow *, Slot> rows[] = {
        {&lightRow, Slot::Light}, {&darkRow, Slot::Dark}, {&customRow, Slot::Fixed}};
    for (const auto &[row, slot] : rows) {
        connect(row->combo, &QComboBox::currentIndexChanged, this,
                [this, row = row, slot = slot]() { themeChosen(*row, slot); });
        connect(row->removeButton, &QPushButton::clicked, this,
                [this, row = row, slot = slot]() { removeClicked(*row, slot); });
    }
    connect(importButton, &QPushButton::clicked, this, &AppearanceTabWidget::importClicked);

    auto *editorBox = new QGroupBox(tr("Theme editor"));
    auto *editorLayout = new QVBoxLayout(editorBox);
    editorLayout->addWidget(editorButton);
    connect(editorButton, &QPushButton::clicked, this, &AppearanceTabWidget::openEditor);
    mainLayout->addWidget(editorBox);
    mainLayout->addStretch();
}

void AppearanceTabWidget::setAskers(const DialogAskers &askers)
{
    // Completed before being stored, and passed on to an editor that is already open so that both
    // ask through the same functions.
    m_askers = askers.completed();
    if (m_editor != nullptr)
        m_editor->setAskers(m_askers);
}

AppearanceTabWidget::ThemeRow AppearanceTabWidget::makeRow(const QString &label)
{
    ThemeRow row;
    row.widget = new QWidget;
    auto *layout = new QHBoxLayout(row.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(label);
    // One width for the three labels makes the combos line up.
    text->setFixedWidth(52);
    row.combo = new QComboBox;
    row.combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row.removeButton = new QPushButton(tr("Remove"));
    row.removeButton->setToolTip(tr("Remove this user-imported theme"));
    row.removeButton->setEnabled(false);
    layout->addWidget(text);
    layout->addWidget(row.combo);
    layout->addWidget(row.removeButton);
    return row;
}

// Rebuilds the list and selects id without telling the configuration. Without a variant it lists
// every theme, as the custom row needs. If id is not in the list, the combo shows its first item
// while the configuration still holds id, so a caller that wants them equal must write the slot
// itself.
void AppearanceTabWidget::fillCombo(QComboBox *combo, std::optional<ThemeVariant> variant, const QString &id)
{
    // Unblocked, clear() and the first addItem() would each change the current index, and
    // themeChosen would overwrite the stored choice with an empty id and then with the first
    // theme's.
    const QSignalBlocker blocker(combo);
    combo->clear();
    if (m_store != nullptr) {
        const QList<ThemeStore::ThemeInfo> themes = m_store->availableThemes();
        for (const ThemeStore::ThemeInfo &info : themes) {
            if (!variant || info.variant == *variant)
                combo->addItem(info.displayName, info.id);
        }
    }
    // Refilled, the combo already stands on its first item.
    selectComboData(combo, id);
}

void AppearanceTabWidget::refreshCombos()
{
    if (m_configuration == nullptr)
        return;
    const ThemeSelection selection = m_configuration->selection();
    fillCombo(lightRow.combo, ThemeVariant::Light, selection.lightThemeId);
    fillCombo(darkRow.combo, ThemeVariant::Dark, selection.darkThemeId);
    fillCombo(customRow.combo, std::nullopt, selection.fixedThemeId);
    // The blocked signals did not reach themeChosen, so the buttons are brought up to date here.
    for (const ThemeRow *row : {&lightRow, &darkRow, &customRow})
        updateRemoveButton(*row);
}

void AppearanceTabWidget::updateRemoveButton(const ThemeRow &row)
{
    // An empty combo has no current data, which becomes an empty string and disables the button.
    const QString id = row.combo->currentData().toString();
    row.removeButton->setEnabled(!id.isEmpty() && id.startsWith(userPrefix));
}

void AppearanceTabWidget::updateRowVisibility()
{
    if (m_configuration == nullptr)
        return;
    // Following the system needs a theme for either scheme, so both rows show; Light, Dark and
    // ForcedTheme show one row each.
    const ThemeMode mode = m_configuration->selection().mode;
    lightRow.widget->setVisible(mode == ThemeMode::FollowSystem || mode == ThemeMode::Light);
    darkRow.widget->setVisible(mode == ThemeMode::FollowSystem || mode == ThemeMode::Dark);
    customRow.widget->setVisible(mode == ThemeMode::ForcedTheme);
}

void AppearanceTabWidget::writeSlot(Slot slot, const QString &id)
{
    if (m_configuration == nullptr)
        return;
    switch (slot) {
    case Slot::Light:
        m_configuration->setLightThemeId(id);
        break;
    case Slot::Dark:
        m_configuration->setDarkThemeId(id);
        break;
    case Slot::Fixed:
        m_configuration->setFixedThemeId(id);
        break;
    }
}

void AppearanceTabWidget::themeChosen(const ThemeRow &row, Slot slot)
{
    if (m_configuration == nullptr)
        return;
    writeSlot(slot, row.combo->currentData().toString());
    updateRemoveButton(row);
}

// Deletes the row's current theme and stores whatever the refilled combo then shows. If the slot
// held "user/a" and that theme is gone, fillCombo finds no match, the combo stands on its first
// item, and that item's id replaces "user/a".
void AppearanceTabWidget::removeClicked(const ThemeRow &row, Slot slot)
{
    if (m_store == nullptr)
        return;
    const QString id = row.combo->currentData().toString();
    if (!id.startsWith(userPrefix))
        return;
    // A file that cannot be deleted leaves the theme listed; the row is settled either way.
    (void)m_store->removeUserTheme(id);
    refreshCombos();
    // Needed because the refill was silent; without it the configuration would keep naming the
    // removed theme.
    writeSlot(slot, row.combo->currentData().toString());
    updateRemoveButton(row);
}

// Makes a theme just put in the store the chosen one. The refill must come first, or the combos
// would not yet contain id. The selection then runs with signals on, so themeChosen writes the
// slot. A dark theme goes to the dark slot even while the Light mode hides that row; in
// ForcedTheme mode the custom slot takes it as well.
void AppearanceTabWidget::selectStored(const QString &id, const QJsonObject &json)
{
    refreshCombos();
    selectComboData(readThemeMeta(json).variant == ThemeVariant::Light ? lightRow.combo : darkRow.combo, id);
    if (m_configuration != nullptr && m_configuration->selection().mode == ThemeMode::ForcedTheme)
        selectComboData(customRow.combo, id);
}

void AppearanceTabWidget::importClicked()
{
    const QString path =
        m_askers.openFile(this, tr("Import theme"), QString(), tr("JSON files (*.json);;All files (*)"));
    // An empty path means the user cancelled, so nothing is reported.
    if (path.isEmpty() || m_store == nullptr)
        return;
    QString error;
    const QString id = m_store->importThemeFile(path, &error);
    if (id.isEmpty()) {
        const QString text = error.isEmpty() ? tr("Could not import theme from:\n%1").arg(path)
                                             : tr("Could not import theme from:\n%1\n\n%2").arg(path, error);
        m_askers.message(this, DialogAskers::MessageKind::Warning, tr("Import failed"), text);
        return;
    }
    // The JSON is read back from the store because selectStored needs its variant.
    selectStored(id, m_store->themeJson(id));
}

void AppearanceTabWidget::openEditor()
{
    // Keeps at most one editor. While one is open, it is only brought to the front with its edits
    // intact, and the current theme is not loaded again.
    if (m_editor == nullptr) {
        const QJsonObject json = m_currentThemeJson ? m_currentThemeJson() : QJsonObject();
        if (json.isEmpty()) {
            m_askers.message(this, DialogAskers::MessageKind::Critical, tr("Theme editor error"),
                             tr("The current theme JSON could not be loaded."));
            return;
        }
        m_editor = new ThemeEditorDialog(json, this);
        // Closing deletes the dialog, which resets the QPointer m_editor to null, so the next call
        // builds a new editor from the theme then current.
        m_editor->setAttribute(Qt::WA_DeleteOnClose);
        m_editor->setAskers(m_askers);
        connect(m_editor, &ThemeEditorDialog::themeJsonChanged, this, [this](const QJsonObject &edited) {
            if (m_applyThemeJson)
                m_applyThemeJson(edited);
        });
        connect(m_editor, &ThemeEditorDialog::saveToLibraryRequested, this, &AppearanceTabWidget::saveFromEditor);
    }
    m_editor->show();
    m_editor->raise();
    m_editor->activateWindow();
}

void AppearanceTabWidget::saveFromEditor(const QJsonObject &json)
{
    if (m_store == nullptr)
        return;
    QString error;
    const QString id = m_store->saveUserTheme(json, &error);
    if (id.isEmpty()) {
        // The warning belongs over the editor when there is one. The cast gives both branches a
        // common type.
        m_askers.message(m_editor != nullptr ? static_cast<QWidget *>(m_editor) : this,
                         DialogAskers::MessageKind::Warning, tr("Save failed"), error);
        return;
    }
    selectStored(id, json);
    // Tells the editor the id under which the store saved its theme.
    if (m_editor != nullptr)
        m_editor->setThemeId(id);
}
