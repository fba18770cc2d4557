#ifndef OPTIONSDIALOG_H
#define OPTIONSDIALOG_H

#include "translations.h"
#include "zimbreloptionsdialog.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTimeEdit;
class ZimbrelSettingsWidget;

// The library manager's options: language, tray, the Comic Vine key, metadata import, what
// counts as recent, the external reader, the update schedule, the grid view and the
// appearance. Every control but the language and the reader command writes its key of the
// settings given to restoreOptions at once; Save writes those two. GUI thread only.
class OptionsDialog : public ZimbrelOptionsDialog
{
    Q_OBJECT
public:
    // The translation folders are a parameter so that tests can point at files they made.
    explicit OptionsDialog(QWidget *parent = nullptr, const QStringList &translationFolders = translationDirectories());

    // Makes the Comic Vine key dialog; the window supplies it, as that dialog belongs to the
    // scraper.
    std::function<QDialog *(QWidget *parent)> apiKeyDialogFactory;

    // (code, display name) of the library manager's translations found in `folders`.
    static QList<QPair<QString, QString>> availableTranslations(const QString &prefix,
                                                                const QStringList &folders = translationDirectories());

    ZimbrelSettingsWidget *sections = nullptr;
    QComboBox *languageCombo = nullptr;
    QCheckBox *closeToTray = nullptr;
    QCheckBox *startToTray = nullptr;
    QCheckBox *importComicInfoXml = nullptr;
    QSlider *recentDays = nullptr;
    QLabel *recentDaysLabel = nullptr;
    QLineEdit *readerCommand = nullptr;
    QCheckBox *updateAtStartup = nullptr;
    QCheckBox *updatePeriodically = nullptr;
    QComboBox *updateInterval = nullptr;
    QCheckBox *updateAtTime = nullptr;
    QTimeEdit *updateTime = nullptr;
    QCheckBox *compareModifiedDate = nullptr;
    QCheckBox *useBackgroundImage = nullptr;
    QLabel *opacityLabel = nullptr;
    QSlider *opacitySlider = nullptr;
    QLabel *blurLabel = nullptr;
    QSlider *blurSlider = nullptr;
    QCheckBox *useCoverAsBackground = nullptr;
    QCheckBox *mixFoldersAndComics = nullptr;
    QCheckBox *startComicsOnNewRow = nullptr;
    QCheckBox *displayGlobalContinueReading = nullptr;
    QCheckBox *displayContinueReading = nullptr;

    using ZimbrelOptionsDialog::restoreOptions;

public slots:
    void restoreOptions(QSettings *settings) override;
    void saveOptions() override;
    void editApiKey();

private slots:
    void useBackgroundImageCheckClicked(bool checked);
    void backgroundImageOpacitySliderChanged(int value);
    void backgroundImageBlurRadiusSliderChanged(int value);
    void useCurrentComicCoverCheckClicked(bool checked);
    void numDaysToConsiderRecentChanged(int value);
    void resetToDefaults();

private:
    QWidget *createGeneralTab(const QStringList &translationFolders);
    QWidget *createLibrariesTab();
    QWidget *createGridViewTab();
    QWidget *createAppearanceTab();
    void showBackgroundControls(bool visible);
    // Writes `key` through the kept settings, and says so when `announce` is set.
    void write(const char *key, const QVariant &value, bool announce);
    // A check box that writes its key whenever the user clicks it.
    QCheckBox *writingCheckBox(const QString &text, const char *key, bool announce, QWidget *parent);
};

#endif
