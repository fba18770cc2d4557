#ifndef LIBRARIESCONTROLLERV2_H
#define LIBRARIESCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class LibrariesControllerV2 : public quentra::HttpRequestHandler
{
public:
    LibrariesControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
