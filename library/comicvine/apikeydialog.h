#ifndef APIKEYDIALOG_H
#define APIKEYDIALOG_H

#include "dialogaskers.h"

#include <QDialog>

#include <memory>

class ApiKeyStore;
class QLineEdit;
class QPushButton;
class QSettings;

// Where the user enters their own Comic Vine key. The key goes into the credential store
// (never into the settings file); a key left in the settings by older versions is offered and,
// once stored, removed from there. When the store cannot take it the user is told and the
// dialog stays open. The store answers later (it may ask the user first): the stored key
// appears in the field when it comes, and Accept waits for the store's answer. GUI thread.
class ApiKeyDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ApiKeyDialog(ApiKeyStore &store, QWidget *parent = nullptr);
    ApiKeyDialog();
    ~ApiKeyDialog() override;

    // Tests answer the failure message themselves.
    void setMessageAsker(DialogAskers::MessageAsker asker) { m_askers.message = std::move(asker); }

    QLineEdit *keyEdit() const { return m_edit; }
    QPushButton *acceptButton() const { return m_acceptButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

public slots:
    void enableAccept(const QString &text);
    void saveApiKey();

private:
    ApiKeyStore &m_store;
    QPushButton *m_acceptButton;
    QPushButton *m_cancelButton;
    QLineEdit *m_edit;
    std::shared_ptr<QSettings> m_settings;
    DialogAskers m_askers;
};

#endif
