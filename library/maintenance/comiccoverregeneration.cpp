/*
 * Hands the work to a one-off extractor, with its XML reading switched off.
 */
#include "comiccoverregeneration.h"

#include "initialcomicinfoextractor.h"

void Zimbrel::regenerateComicCover(const QString &comicFile, const QString &coverFile, int coverPage)
{
    InitialComicInfoExtractor extractor(comicFile, coverFile, coverPage, false);
    extractor.extract();
}
