#ifndef VIEWERLINK_H
#define VIEWERLINK_H

#include <QtGlobal>

// What both ends of the local link between the viewer and a library program share.

// The local endpoint under which a running library program listens for the viewer.
// An address, not a credential: only the user who runs the library may connect.
inline constexpr char viewerLinkEndpointName[] = "fc539cd5-8379-7647-c154-8de9d15870a6";

namespace Zimbrel {

// Where a library comic was opened from; its neighbours are that folder's or list's comics.
// The library ignores the id of a folder source.
struct OpenComicSource {
    enum Kind : quint8 {
        Folder = 0,
        ReadingList = 1,
    };
    Kind kind = Folder;
    qulonglong id = 0;
};

}

#endif
