#ifndef COMICCONTROLLERV2_H
#define COMICCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class ComicControllerV2 : public quentra::HttpRequestHandler
{
public:
    ComicControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
