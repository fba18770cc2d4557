#ifndef VOLUMESEARCHQUERY_H
#define VOLUMESEARCHQUERY_H

#include <QString>

// One series search: the text, the 1-based result page and whether the name must match exactly.
struct VolumeSearchQuery {
    QString volume;
    int page = 1;
    bool exactMatch = false;
};

#endif
