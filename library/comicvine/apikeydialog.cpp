/*
 * Lets the user enter, replace and store a Comic Vine API key. The constructor builds the form and
 * then asks the store for a key already kept, which arrives later and fills the field if that is
 * still empty. Accept hands the text to ComicVineApiKey::save(), and the dialog closes only when
 * that reports success. On failure it stays open with the text in place.
 */
#include "apikeydialog.h"

#include "apikeystore.h"
#include "comicvineapikey.h"
#include "comicvineconnection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

ApiKeyDialog::ApiKeyDialog()
    : ApiKeyDialog(ApiKeyStore::system())
{
}

ApiKeyDialog::ApiKeyDialog(ApiKeyStore &store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_acceptButton(new QPushButton(tr("Accept"), this))
    , m_cancelButton(new QPushButton(tr("Cancel"), this))
    , m_edit(new QLineEdit(this))
    , m_settings(ComicVineApiKey::openSettings())
{
    auto *info = new QLabel(tr("Before you can connect to Comic Vine, you need your own API key. Please, get one free ")
                                + QStringLiteral("<a href=\"%1\">%2</a>").arg(comicVineApiKeyPageUrl, tr("here")),
                            this);
    info->setWordWrap(true);
    info->setOpenExternalLinks(true);

    m_edit->setPlaceholderText(tr("Paste here your Comic Vine API key"));
    m_edit->setEchoMode(QLineEdit::Password);
    // Connected before the look-up below, so a key filled in by its answer enables Accept just as
    // typing does.
    connect(m_edit, &QLineEdit::textChanged, this, &ApiKeyDialog::enableAccept);

    // The empty field has sent no textChanged yet, so the starting state is set by hand.
    m_acceptButton->setDisabled(true);
    connect(m_acceptButton, &QPushButton::clicked, this, &ApiKeyDialog::saveApiKey);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_acceptButton);
    buttons->addWidget(m_cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(m_edit);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(400, 150);

    // Only offered here: the old setting is moved once the user accepts. A key typed meanwhile wins.
    ComicVineApiKey::lookUp(m_store, m_settings, ComicVineApiKey::Migration::Keep, this,
                            [this](const ComicVineApiKey::LookUp &found) {
                                if (!found.key.isEmpty() && m_edit->text().isEmpty())
                                    m_edit->setText(found.key);
                            });
}

ApiKeyDialog::~ApiKeyDialog() = default;

void ApiKeyDialog::enableAccept(const QString &text)
{
    // Spaces alone count as empty, matching save(), which trims the key and refuses a blank one.
    m_acceptButton->setEnabled(!text.trimmed().isEmpty());
}

void ApiKeyDialog::saveApiKey()
{
    // Button and field stay locked until the answer comes, so no second save can be clicked and
    // the text cannot be edited under a pending write.
    m_acceptButton->setEnabled(false);
    m_edit->setEnabled(false);
    ComicVineApiKey::save(m_store, m_settings, m_edit->text(), this, [this](bool saved, const QString &error) {
        m_edit->setEnabled(true);
        // Unlocking the field sends no textChanged, so Accept is worked out again from the text.
        enableAccept(m_edit->text());
        if (saved) {
            accept();
            return;
        }
        const DialogAskers askers = m_askers.completed();
        askers.message(this, DialogAskers::MessageKind::Critical, tr("Comic Vine API key"),
                       tr("The key could not be kept in the system's credential store, so it was not saved: %1")
                           .arg(error));
    });
}
