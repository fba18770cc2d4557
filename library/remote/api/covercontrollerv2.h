#ifndef COVERCONTROLLERV2_H
#define COVERCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class CoverControllerV2 : public quentra::HttpRequestHandler
{
public:
    CoverControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
