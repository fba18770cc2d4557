#ifndef VERSIONCONTROLLER_H
#define VERSIONCONTROLLER_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class VersionController : public quentra::HttpRequestHandler
{
public:
    VersionController() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
