#ifndef APPEARANCETABWIDGET_H
#define APPEARANCETABWIDGET_H

#include "dialogaskers.h"
#include "thememeta.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppearanceConfiguration;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QVBoxLayout;
class ThemeEditorDialog;
class ThemeStore;

// The options page on which the user picks the colour-scheme mode and the light, dark and
// fixed themes, imports and removes user themes and opens the theme editor. Edits the
// configuration and the store it is given (neither owned, either may be null); the
// theme manager applies every change. Not themed; GUI thread only.
class AppearanceTabWidget : public QWidget
{
    Q_OBJECT
public:
    using CurrentThemeJson = std::function<QJsonObject()>;
    using ApplyThemeJson = std::function<void(const QJsonObject &)>;

    AppearanceTabWidget(AppearanceConfiguration *configuration, ThemeStore *store, CurrentThemeJson currentThemeJson,
                        ApplyThemeJson applyThemeJson, QWidget *parent = nullptr);

    // Also handed to every editor opened from here.
    void setAskers(const DialogAskers &askers);
    ThemeEditorDialog *editor() const { return m_editor; }

    struct ThemeRow {
        QWidget *widget = nullptr;
        QComboBox *combo = nullptr;
        QPushButton *removeButton = nullptr;
    };

    QVBoxLayout *mainLayout;
    QButtonGroup *modeButtons;
    ThemeRow lightRow;
    ThemeRow darkRow;
    ThemeRow customRow;
    QPushButton *importButton;
    QPushButton *editorButton;

private:
    enum class Slot { Light, Dark, Fixed };

    ThemeRow makeRow(const QString &label);
    void fillCombo(QComboBox *combo, std::optional<ThemeVariant> variant, const QString &id);
    void refreshCombos();
    void updateRemoveButton(const ThemeRow &row);
    void updateRowVisibility();
    void writeSlot(Slot slot, const QString &id);
    void themeChosen(const ThemeRow &row, Slot slot);
    void removeClicked(const ThemeRow &row, Slot slot);
    void importClicked();
    void openEditor();
    void saveFromEditor(const QJsonObject &json);
    void selectStored(const QString &id, const QJsonObject &json);

    AppearanceConfiguration *m_configuration;
    ThemeStore *m_store;
    CurrentThemeJson m_currentThemeJson;
    ApplyThemeJson m_applyThemeJson;
    QPointer<ThemeEditorDialog> m_editor;
    DialogAskers m_askers;
};

// Selects the first item whose data is id; leaves the combo as it was when none has it.
void selectComboData(QComboBox *combo, const QString &id);

#endif
