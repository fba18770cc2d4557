#ifndef UPDATELIBRARIESCONTROLLERV2_H
#define UPDATELIBRARIESCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class UpdateLibrariesControllerV2 : public quentra::HttpRequestHandler
{
public:
    UpdateLibrariesControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
