#ifndef QRCODETEXT_H
#define QRCODETEXT_H

#include <QStringList>

// Renders `text` as a QR code (error correction LOW) in block characters, two module
// rows per text row, light modules drawn and dark ones left blank so the code reads
// on dark terminals. Rows carry a quiet zone of 5 columns, 4 rows above.
QStringList qrCodeTextRows(const QString &text);

#endif
