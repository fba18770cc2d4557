#ifndef PAGECONTROLLERV2_H
#define PAGECONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class PageControllerV2 : public quentra::HttpRequestHandler
{
public:
    PageControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
