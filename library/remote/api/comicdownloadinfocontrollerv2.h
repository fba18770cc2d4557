#ifndef COMICDOWNLOADINFOCONTROLLERV2_H
#define COMICDOWNLOADINFOCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class ComicDownloadInfoControllerV2 : public quentra::HttpRequestHandler
{
public:
    ComicDownloadInfoControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
