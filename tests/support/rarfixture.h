#ifndef RARFIXTURE_H
#define RARFIXTURE_H

#include <QByteArray>
#include <QList>
#include <QString>

// Writes RAR 4 and RAR 5 archives whose entries are stored (not compressed),
// following the public description of both formats: enough for tests that need
// real RAR files, which no free program creates. Names are written as UTF-8.
namespace RarFixture {

struct File {
    QString name;
    QByteArray data;
    bool directory = false;
    // RAR 4 only: the name's bytes as an old packer wrote them, in a legacy
    // code page rather than Unicode; used in place of `name` when set.
    QByteArray legacyName = {};
    // RAR 4 only: this file alone claims a compression it does not use, or its
    // header carries a wrong checksum (readers differ in how far they get then).
    bool claimCompressed = false;
    bool badHeaderCrc = false;
};

struct Options {
    // Declares a compression method the data does not really use; a reader
    // without that decoder must report an unsupported method.
    bool claimCompressed = false;
    // Writes a wrong CRC-32 for the data of every file.
    bool badDataCrc = false;
};

QByteArray rar4(const QList<File> &files, const Options &options = {});
QByteArray rar5(const QList<File> &files, const Options &options = {});

}

#endif
