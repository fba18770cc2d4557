#ifndef FOLDERCONTENTCONTROLLERV2_H
#define FOLDERCONTENTCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class FolderContentControllerV2 : public quentra::HttpRequestHandler
{
public:
    FolderContentControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
