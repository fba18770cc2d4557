#ifndef COMICCOVERREGENERATION_H
#define COMICCOVERREGENERATION_H

#include <QString>

namespace Zimbrel {

// Writes the cover thumbnail of `comicFile` from its page `coverPage` (1-based) to `coverFile`,
// synchronously. Fits DataBaseManagement::CoverRegenerator, so a metadata import can renew the
// covers whose cover page it changed.
void regenerateComicCover(const QString &comicFile, const QString &coverFile, int coverPage);

}

#endif
