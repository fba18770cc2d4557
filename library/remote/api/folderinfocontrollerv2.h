#ifndef FOLDERINFOCONTROLLERV2_H
#define FOLDERINFOCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class FolderInfoControllerV2 : public quentra::HttpRequestHandler
{
public:
    FolderInfoControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
