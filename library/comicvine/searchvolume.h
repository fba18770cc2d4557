#ifndef SEARCHVOLUME_H
#define SEARCHVOLUME_H

#include "searchsinglecomic.h"

// The series search for several comics that form one series.
class SearchVolume : public SearchSingleComic
{
    Q_OBJECT
public:
    explicit SearchVolume(QWidget *parent = nullptr);
};

#endif
