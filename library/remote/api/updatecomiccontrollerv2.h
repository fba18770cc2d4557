#ifndef UPDATECOMICCONTROLLERV2_H
#define UPDATECOMICCONTROLLERV2_H

#include "httprequesthandler.h"

// Stores the reading progress a remote reader reports for one comic. The mapper reads the three
// fields after service() to tell the rest of the program which comic changed.
class UpdateComicControllerV2 : public quentra::HttpRequestHandler
{
public:
    UpdateComicControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;

    bool error = true;
    qulonglong libraryId = 0;
    qulonglong comicId = 0;
};

#endif
