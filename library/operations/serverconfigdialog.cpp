/*
 * Keeps an address list, a QR code and a web link in step with the running HTTP server. Showing
 * the dialog, setting a port, switching the server on and changing the theme lead to generateQR(),
 * which refills the addresses and draws the first one; picking another address goes through
 * regenerateQR(), which redraws just the code. These paths end in updateWebInterfaceLink(). The
 * server has to be started or stopped before they run, because they ask it for its state.
 */
#include "serverconfigdialog.h"

#include "httplistener.h"
#include "networkaddresses.h"
#include "zimbrelhttpserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <qrcodegen.hpp>

#include <cmath>

// Widgets come first, then most connections, then the theme: restyle() dereferences the labels and
// calls generateQR(), so nothing it uses may still be null when watchTheme() runs.
ServerConfigDialog::ServerConfigDialog(QWidget *parent)
    : QDialog(parent)
    , m_settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat)
{
    setWindowTitle(tr("Server connectivity"));
    setFixedSize(770, 595);

    // The left strip is placed by hand, as the window cannot be resized. The QR code and its
    // caption share the strip's centre: 64 + 200 / 2 = 164, about half of 329.
    m_background = new QLabel(this);
    m_background->setGeometry(0, 0, 329, 595);
    m_background->setScaledContents(true);

    m_qr = new QLabel(this);
    m_qr->setGeometry(64, 112, 200, 200);
    m_qr->setScaledContents(true);

    m_scanLabel = new QLabel(tr("Scan to connect"), this);
    m_scanLabel->setGeometry(43, 312, 243, 208);
    m_scanLabel->setAlignment(Qt::AlignCenter);
    m_scanLabel->setWordWrap(true);

    auto *panel = new QWidget(this);
    panel->setGeometry(332, 0, 410, 595);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 48, 0, 43);
    layout->setSpacing(0);

    m_title = new QLabel(tr("Server connectivity"));
    layout->addWidget(m_title);
    layout->addSpacing(7);
    m_description = new QLabel(tr("Devices on this network can reach your library at the address below."));
    m_description->setWordWrap(true);
    layout->addWidget(m_description);
    layout->addSpacing(25);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(7);
    grid->setColumnStretch(0, 9);
    grid->setColumnMinimumWidth(1, 16);
    grid->setColumnStretch(2, 4);
    grid->setColumnMinimumWidth(3, 7);
    m_addressLabel = new QLabel(tr("IP address"));
    m_portLabel = new QLabel(tr("Port"));
    grid->addWidget(m_addressLabel, 0, 0);
    grid->addWidget(m_portLabel, 0, 2);
    m_addresses = new QComboBox;
    m_addresses->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_addresses->setMinimumWidth(100);
    grid->addWidget(m_addresses, 1, 0);
    m_port = new QLineEdit(QStringLiteral("8080"));
    m_port->setSizePolicy(QSizePolicy::Expanding, m_port->sizePolicy().verticalPolicy());
    m_port->setMinimumWidth(55);
    // The validator lets a half-typed number such as 80 stand, so code that uses the text asks
    // hasAcceptableInput() first. Ports below 1024 usually need extra rights.
    m_port->setValidator(new QIntValidator(1024, 65535, m_port));
    grid->addWidget(m_port, 1, 2);
    m_setPort = new QPushButton(tr("Set port"));
    m_setPort->setObjectName(QStringLiteral("primaryButton"));
    grid->addWidget(m_setPort, 1, 4);
    layout->addLayout(grid);
    layout->addSpacing(26);

    m_card = new QFrame;
    m_card->setObjectName(QStringLiteral("connectionCard"));
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(16, 14, 16, 14);
    cardLayout->setSpacing(5);
    auto *section = new QLabel(tr("Web interface").toUpper());
    section->setObjectName(QStringLiteral("sectionLabel"));
    cardLayout->addWidget(section);
    m_link = new QLabel;
    m_link->setObjectName(QStringLiteral("webInterfaceUrl"));
    m_link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardLayout->addWidget(m_link);
    cardLayout->addSpacing(7);
    auto *linkButtons = new QHBoxLayout;
    linkButtons->setContentsMargins(0, 0, 0, 0);
    linkButtons->setSpacing(8);
    linkButtons->addStretch();
    m_copyLink = new QPushButton(tr("Copy link"));
    m_copyLink->setObjectName(QStringLiteral("secondaryButton"));
    m_openWebUi = new QPushButton(tr("Open web UI"));
    m_openWebUi->setObjectName(QStringLiteral("primaryButton"));
    linkButtons->addWidget(m_copyLink);
    linkButtons->addWidget(m_openWebUi);
    cardLayout->addLayout(linkButtons);
    layout->addWidget(m_card);
    layout->addSpacing(25);

    m_enable = new QCheckBox(tr("Enable the server"));
    layout->addWidget(m_enable);
    layout->addStretch();
    m_note = tr("Zimbrel's mobile readers are available for "
                "<a href='https://www.zimbrel.org/mobile/ios'>iOS</a> and "
                "<a href='https://www.zimbrel.org/mobile/android'>Android</a>.");
    m_noteLabel = new QLabel;
    m_noteLabel->setWordWrap(true);
    m_noteLabel->setOpenExternalLinks(true);
    layout->addWidget(m_noteLabel);

    connect(m_addresses, &QComboBox::currentTextChanged, this, &ServerConfigDialog::regenerateQR);
    connect(m_port, &QLineEdit::textChanged, this, &ServerConfigDialog::updateSetPortButton);
    connect(m_setPort, &QPushButton::clicked, this, &ServerConfigDialog::updatePort);
    connect(m_copyLink, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(currentWebInterfaceUrl()); });
    connect(m_openWebUi, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl(currentWebInterfaceUrl())); });

    const bool serverOn = m_settings.value(QStringLiteral("libraryConfig/SERVER_ON"), true).toBool();
    watchTheme(this);
    m_setPort->setMinimumWidth(qMax(m_setPort->sizeHint().width(), 102));
    m_enable->setChecked(serverOn);
    // Connected only after the box has its saved state, otherwise opening the dialog would run
    // enableServer() and start the server again.
    connect(m_enable, &QCheckBox::stateChanged, this, &ServerConfigDialog::enableServer);
    setServerControlsEnabled(serverOn);
    if (serverOn) {
        generateQR();
    } else {
        m_qr->clear();
        updateWebInterfaceLink();
    }
}

bool ServerConfigDialog::serverListens() const
{
    return httpServer && httpServer->listener() && httpServer->listener()->isListening();
}

// The text "-1" stands for no server. QUrl reads port -1 as unset, and input the validator accepts
// can never equal it.
QString ServerConfigDialog::serverPort() const
{
    return httpServer ? httpServer->getPort() : QStringLiteral("-1");
}

// The server or the machine's addresses may have changed while the dialog was hidden.
void ServerConfigDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    generateQR();
}

// Refills the address list and the port from the server, which puts the choice back on the first
// address and discards a port typed but not set.
void ServerConfigDialog::generateQR()
{
    if (!serverListens()) {
        updateWebInterfaceLink();
        return;
    }
    // clear() and addItems() would emit currentTextChanged and run regenerateQR() for passing
    // values; the code is drawn once below instead.
    const QSignalBlocker blocker(m_addresses);
    m_addresses->clear();
    m_addresses->addItems(getGlobalIpAddresses());
    m_port->setText(serverPort());
    if (m_addresses->count() > 0)
        generateQR(m_addresses->itemText(0) + QLatin1Char(':') + serverPort());
    else
        updateWebInterfaceLink();
}

void ServerConfigDialog::generateQR(const QString &serverAddress)
{
    m_qr->clear();
    const QByteArray text = serverAddress.toLocal8Bit();
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(text.constData(), qrcodegen::QrCode::Ecc::LOW);
    const int size = code.getSize();
    // One pixel for each module: a code of the smallest size is 21 by 21 pixels here and is
    // enlarged below.
    QPixmap modules(size, size);
    modules.fill(theme.serverConfigDialog.qrBackgroundColor);
    {
        // The braces end the painter before scaled() reads the pixmap.
        QPainter painter(&modules);
        painter.setPen(theme.serverConfigDialog.qrForegroundColor);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (code.getModule(x, y))
                    painter.drawPoint(x, y);
            }
        }
    }
    // Scaled in device pixels to stay sharp: at a ratio of 1.5 the 200-pixel label gets 300 by 300
    // pixels, still shown as 200. The fast transformation does not blend, which keeps module edges
    // hard.
    const qreal ratio = devicePixelRatioF();
    const QSize target(qRound(m_qr->width() * ratio), qRound(m_qr->height() * ratio));
    QPixmap scaled = modules.scaled(target, Qt::KeepAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(ratio);
    m_qr->setPixmap(scaled);
    updateWebInterfaceLink();
}

void ServerConfigDialog::regenerateQR(const QString &address)
{
    if (serverListens() && !address.isEmpty())
        generateQR(address + QLatin1Char(':') + serverPort());
    else
        updateWebInterfaceLink();
}

// Gives an empty string without an address. QUrl assembles the parts, so an IPv6 address gets the
// brackets it needs before the port.
QString ServerConfigDialog::currentWebInterfaceUrl() const
{
    const QString address = m_addresses->currentText();
    if (address.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address);
    url.setPort(serverPort().toInt());
    url.setPath(QStringLiteral("/webui"));
    return url.toString();
}

void ServerConfigDialog::updateWebInterfaceLink()
{
    const QString url = serverListens() ? currentWebInterfaceUrl() : QString();
    m_link->setText(url.isEmpty() ? QString(QChar(0x2014)) : url);
    m_copyLink->setEnabled(!url.isEmpty());
    m_openWebUi->setEnabled(!url.isEmpty());
}

// Switching on leaves the two link buttons alone, since they depend on whether the server really
// listens, which updateWebInterfaceLink() checks.
void ServerConfigDialog::setServerControlsEnabled(bool enabled)
{
    m_addresses->setEnabled(enabled);
    m_port->setEnabled(enabled);
    m_setPort->setEnabled(enabled && m_port->hasAcceptableInput() && m_port->text() != serverPort());
    if (!enabled) {
        m_copyLink->setEnabled(false);
        m_openWebUi->setEnabled(false);
    }
}

void ServerConfigDialog::updateSetPortButton()
{
    m_setPort->setEnabled(m_enable->isChecked() && m_port->hasAcceptableInput() && m_port->text() != serverPort());
}

void ServerConfigDialog::enableServer(int status)
{
    const bool on = status == Qt::Checked;
    setServerControlsEnabled(on);
    if (on) {
        // Starting comes before generateQR(), which does nothing but update the link while the
        // server is not listening.
        if (httpServer)
            httpServer->start();
        generateQR();
    } else {
        if (httpServer)
            httpServer->stop();
        // Cleared by hand because generateQR() leaves the last code in place when nothing listens.
        m_qr->clear();
        updateWebInterfaceLink();
    }
    m_settings.setValue(QStringLiteral("libraryConfig/SERVER_ON"), on);
    m_settings.sync();
}

// Relies on the Set port button being disabled while the server is off, since the restart below
// would start a stopped server.
void ServerConfigDialog::updatePort()
{
    if (!m_port->hasAcceptableInput()) {
        m_port->setText(serverPort());
        return;
    }
    if (m_port->text() == serverPort())
        return;
    // Saved and synced before the restart, so the new number is in the file by the time the server
    // starts.
    m_settings.setValue(QStringLiteral("listener/port"), m_port->text().toInt());
    m_settings.sync();
    if (httpServer) {
        httpServer->stop();
        httpServer->start();
    }
    generateQR();
}

void ServerConfigDialog::restyle(const Theme &theme)
{
    const ServerConfigDialogTheme &section = theme.serverConfigDialog;
    setStyleSheet(section.dialogQSS);
    m_title->setStyleSheet(section.titleLabelQSS);
    m_scanLabel->setStyleSheet(section.qrMessageLabelQSS);
    m_noteLabel->setStyleSheet(section.propagandaLabelQSS);
    m_description->setStyleSheet(section.textLabelQSS);
    m_addressLabel->setStyleSheet(section.secondaryTextLabelQSS);
    m_portLabel->setStyleSheet(section.secondaryTextLabelQSS);
    m_enable->setStyleSheet(section.checkBoxQSS);

    const QString linkColor = section.linkColor.name();
    // Works on a copy of m_note, because replacing in already styled text would add another style
    // attribute at each theme change.
    QString note = m_note;
    note.replace(QStringLiteral("<a "), QStringLiteral("<a style='color:%1' ").arg(linkColor));
    m_noteLabel->setText(note);
    QPalette palette = m_noteLabel->palette();
    palette.setColor(QPalette::Link, section.linkColor);
    palette.setColor(QPalette::LinkVisited, section.linkColor);
    m_noteLabel->setPalette(palette);

    m_background->setPixmap(section.backgroundDecoration);
    m_background->lower();
    // The theme's colours are painted into the QR pixmap, so it has to be drawn again.
    generateQR();
}
