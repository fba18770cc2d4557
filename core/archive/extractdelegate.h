#ifndef EXTRACTDELEGATE_H
#define EXTRACTDELEGATE_H

#include <QByteArray>

// Receives the entries of a many-entry extraction, synchronously, on the
// thread that called CompressedArchive::getAllData. `index` is the entry's
// position in CompressedArchive::getFileNames().
class ExtractDelegate
{
public:
    virtual ~ExtractDelegate() = default;
    virtual void fileExtracted(int index, const QByteArray &rawData) = 0;
    virtual void crcError(int index) = 0;
    virtual void unknownError(int index) = 0;
    // Asked after each delivered entry: false ends the extraction there, and the entries not
    // yet delivered are then reported as nothing (no errors).
    virtual bool wantsMoreEntries() const { return true; }
};

#endif
