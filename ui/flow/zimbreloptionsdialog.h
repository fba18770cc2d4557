#ifndef ZIMBRELOPTIONSDIALOG_H
#define ZIMBRELOPTIONSDIALOG_H

#include <QDialog>

class QPushButton;
class QSettings;
class QVBoxLayout;
class Zimbrel3DFlowConfigWidget;

// Base of both programs' options dialogs: owns the cover-flow settings widget, the Save and
// Cancel buttons and the shortcuts page, and writes every flow change at once into the
// settings given to restoreOptions (not owned), reporting it with optionsChanged. Derived
// dialogs place these parts in their own layouts. GUI thread only.
class ZimbrelOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ZimbrelOptionsDialog(QWidget *parent = nullptr);

    Zimbrel3DFlowConfigWidget *flowConfig;
    QPushButton *acceptButton;
    QPushButton *cancelButton;
    QWidget *shortcutsPage;
    QVBoxLayout *shortcutsLayout;

signals:
    void optionsChanged();
    void editShortcuts();

public slots:
    virtual void restoreOptions();
    virtual void restoreOptions(QSettings *settings);
    virtual void saveOptions();

protected slots:
    virtual void savePerformance(int value);
    virtual void saveUseVSync(int b);
    virtual void saveXRotation(int value);
    virtual void saveYPosition(int value);
    virtual void saveCoverDistance(int value);
    virtual void saveCentralDistance(int value);
    virtual void saveZoomLevel(int value);
    virtual void saveYCoverOffset(int value);
    virtual void saveZCoverOffset(int value);
    virtual void saveCoverRotation(int value);
    virtual void saveFadeOutDist(int value);
    virtual void saveLightStrength(int value);
    virtual void saveMaxAngle(int value);
    virtual void loadConfig();
    virtual void setClassicConfig();
    virtual void setStripeConfig();
    virtual void setOverlappedStripeConfig();
    virtual void setModernConfig();
    virtual void setRouletteConfig();
    virtual void saveFlowParameters();

protected:
    QSettings *settings = nullptr;

private:
    void setPresetConfig(int flowType);
    void saveCustom(const char *key, int value);
};

#endif
