#ifndef COMICFULLINFOCONTROLLERV2_H
#define COMICFULLINFOCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class ComicFullinfoController_v2 : public quentra::HttpRequestHandler
{
public:
    ComicFullinfoController_v2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
