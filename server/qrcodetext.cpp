/*
 * Encodes a text as a QR symbol and packs two module rows into each text row, picking the block
 * character by which of the two modules is light.
 */
#include "qrcodetext.h"

#include <qrcodegen.hpp>

QStringList qrCodeTextRows(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::LOW);
    const int size = code.getSize();
    // getModule answers false outside the symbol, which gives the light quiet zone.
    QStringList rows;
    // For a symbol of size 21, y runs from -4 to 24 and gives 15 rows of 31 columns. QR sizes are
    // odd, so the last symbol row (20) pairs with a light one.
    for (int y = -4; y < size + 4; y += 2) {
        QString row;
        for (int x = -5; x < size + 5; ++x) {
            const bool upper = code.getModule(x, y);
            const bool lower = code.getModule(x, y + 1);
            if (upper && lower)
                row += QLatin1Char(' ');
            else if (!upper && lower)
                row += QChar(0x2580);
            else if (upper && !lower)
                row += QChar(0x2584);
            else
                row += QChar(0x2588);
        }
        rows << row;
    }
    return rows;
}
