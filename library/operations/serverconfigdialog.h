#ifndef SERVERCONFIGDIALOG_H
#define SERVERCONFIGDIALOG_H

#include "themable.h"

#include <QDialog>
#include <QSettings>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// Switches the program's HTTP server on and off, sets its port and shows the address a
// mobile reader scans as a QR code, with the web interface's link. The truth is the
// process-wide server and the settings file: the dialog rereads both on every show.
// GUI thread only.
class ServerConfigDialog : public QDialog, public Themable
{
    Q_OBJECT
public:
    explicit ServerConfigDialog(QWidget *parent = nullptr);

public slots:
    void generateQR();
    void generateQR(const QString &serverAddress);
    void regenerateQR(const QString &address);
    void enableServer(int status);
    void updatePort();

protected:
    void showEvent(QShowEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    QString currentWebInterfaceUrl() const;
    void updateWebInterfaceLink();
    void setServerControlsEnabled(bool enabled);
    void updateSetPortButton();
    bool serverListens() const;
    QString serverPort() const;

    QSettings m_settings;
    QString m_note;
    QLabel *m_background = nullptr;
    QLabel *m_qr = nullptr;
    QLabel *m_scanLabel = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_addressLabel = nullptr;
    QLabel *m_portLabel = nullptr;
    QComboBox *m_addresses = nullptr;
    QLineEdit *m_port = nullptr;
    QPushButton *m_setPort = nullptr;
    QFrame *m_card = nullptr;
    QLabel *m_link = nullptr;
    QPushButton *m_copyLink = nullptr;
    QPushButton *m_openWebUi = nullptr;
    QCheckBox *m_enable = nullptr;
    QLabel *m_noteLabel = nullptr;
};

#endif
