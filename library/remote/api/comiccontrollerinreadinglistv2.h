#ifndef COMICCONTROLLERINREADINGLISTV2_H
#define COMICCONTROLLERINREADINGLISTV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class ComicControllerInReadingListV2 : public quentra::HttpRequestHandler
{
public:
    ComicControllerInReadingListV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
