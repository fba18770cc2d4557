#ifndef TAGINFOCONTROLLERV2_H
#define TAGINFOCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class TagInfoControllerV2 : public quentra::HttpRequestHandler
{
public:
    TagInfoControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
