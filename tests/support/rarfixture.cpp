/*
 * Builds RAR archives in memory, byte by byte, as a signature, a main block, one header per file
 * followed by its raw data, and an end block. rar4() and rar5() assemble the fields, while
 * rar4Block() and rar5Block() add the size and checksum in front. Integers go through putLe() at a
 * fixed width or putVint() at a variable one. The options falsify single fields and leave the
 * stored data intact.
 */
#include "rarfixture.h"

#include "testsupport.h"

namespace {

void putLe(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
// Testing after the first pass makes zero one byte instead of none.
void putVint(QByteArray &out, quint64 value)
{
    do {
        quint8 byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out.append(char(byte));
    } while (value);
}

// 2020-01-01 12:00:00 as a DOS date and time.
constexpr quint32 dosTime = (quint32(2020 - 1980) << 25) | (1u << 21) | (1u << 16) | (12u << 11);

// The size counts the whole header: 2 bytes of CRC, 1 of type, 2 of flags, 2 of size, then the
// fields, so 6 bytes of fields give 13. The CRC keeps the low 16 bits of a CRC-32 over everything
// after itself.
QByteArray rar4Block(quint8 type, quint16 flags, const QByteArray &fields, bool badCrc = false)
{
    QByteArray body;
    body.append(char(type));
    putLe(body, flags, 2);
    putLe(body, quint64(7 + fields.size()), 2);
    body.append(fields);
    QByteArray block;
    putLe(block, (TestSupport::crc32(body) ^ (badCrc ? 0x5555u : 0u)) & 0xFFFF, 2);
    block.append(body);
    return block;
}

// The size counts only the header that follows it, but the CRC covers the size bytes too, so they
// must be joined before it is computed.
QByteArray rar5Block(const QByteArray &header)
{
    QByteArray sized;
    putVint(sized, quint64(header.size()));
    sized.append(header);
    QByteArray block;
    putLe(block, TestSupport::crc32(sized), 4);
    block.append(sized);
    return block;
}

}

QByteArray RarFixture::rar4(const QList<File> &files, const Options &options)
{
    // The explicit length keeps the final zero byte, which a plain C string would lose.
    QByteArray out("Rar!\x1A\x07\x00", 7);
    out.append(rar4Block(0x73, 0, QByteArray(6, '\0')));
    for (const File &file : files) {
        const QByteArray name = file.legacyName.isEmpty() ? file.name.toUtf8() : file.legacyName;
        const QByteArray data = file.directory ? QByteArray() : file.data;
        QByteArray fields;
        putLe(fields, quint64(data.size()), 4); // packed size
        putLe(fields, quint64(data.size()), 4); // unpacked size
        fields.append(char(3));                 // host: Unix
        putLe(fields, options.badDataCrc ? TestSupport::crc32(data) ^ 0x5A5A5A5Au : TestSupport::crc32(data), 4);
        putLe(fields, dosTime, 4);
        fields.append(char(29));                                  // version needed
        fields.append(char(options.claimCompressed || file.claimCompressed ? 0x33 : 0x30)); // method
        putLe(fields, quint64(name.size()), 2);
        putLe(fields, file.directory ? 040755 : 0100644, 4);
        fields.append(name);
        // 0x8000 says that data follows the header; a directory sets it too, with a packed size of
        // 0.
        quint16 flags = 0x8000;
        if (file.directory)
            flags |= 0x00E0;
        out.append(rar4Block(0x74, flags, fields, file.badHeaderCrc));
        out.append(data);
    }
    out.append(rar4Block(0x7B, 0x4000, QByteArray()));
    return out;
}

QByteArray RarFixture::rar5(const QList<File> &files, const Options &options)
{
    QByteArray out("Rar!\x1A\x07\x01\x00", 8);
    QByteArray main;
    putVint(main, 1); // main archive header
    putVint(main, 0); // header flags
    putVint(main, 0); // archive flags
    out.append(rar5Block(main));
    for (const File &file : files) {
        const QByteArray name = file.name.toUtf8();
        const QByteArray data = file.directory ? QByteArray() : file.data;
        QByteArray header;
        putVint(header, 2);    // file header
        putVint(header, 0x02); // data area present
        putVint(header, quint64(data.size()));
        // This flag must agree with the CRC below, written for files only; otherwise a reader
        // would misplace every later field.
        putVint(header, file.directory ? 0x01 : 0x04); // directory / CRC present
        putVint(header, quint64(data.size()));        // unpacked size
        putVint(header, file.directory ? 040755 : 0100644);
        if (!file.directory)
            putLe(header, options.badDataCrc ? TestSupport::crc32(data) ^ 0x5A5A5A5Au : TestSupport::crc32(data), 4);
        // The method sits above the low seven bits, so 3 is shifted to 0x180 and takes two bytes;
        // 0 means stored.
        putVint(header, options.claimCompressed ? (3u << 7) : 0); // compression information
        putVint(header, 1);                                      // host: Unix
        putVint(header, quint64(name.size()));
        header.append(name);
        out.append(rar5Block(header));
        out.append(data);
    }
    QByteArray end;
    putVint(end, 5);
    putVint(end, 0);
    putVint(end, 0);
    out.append(rar5Block(end));
    return out;
}
