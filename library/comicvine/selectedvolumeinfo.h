#ifndef SELECTEDVOLUMEINFO_H
#define SELECTEDVOLUMEINFO_H

#include <QString>

// The series (volume) the user chose on the series page, as the metadata mapping needs it.
struct SelectedVolumeInfo {
    QString id;
    int numIssues = 0;
    QString publisher;
    QString description; // the description last shown for it ("description", else "deck")
    QString reserved;
};

#endif
