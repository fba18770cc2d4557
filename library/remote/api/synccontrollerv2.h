#ifndef SYNCCONTROLLERV2_H
#define SYNCCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class SyncControllerV2 : public quentra::HttpRequestHandler
{
public:
    SyncControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
