#ifndef TAGCONTENTCONTROLLERV2_H
#define TAGCONTENTCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class TagContentControllerV2 : public quentra::HttpRequestHandler
{
public:
    TagContentControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
