/*
 * Gives the series search its own prompt; everything else is inherited from SearchSingleComic.
 */
#include "searchvolume.h"

SearchVolume::SearchVolume(QWidget *parent)
    : SearchSingleComic(tr("Please provide some additional information."), parent)
{
}
