#ifndef READINGCOMICSCONTROLLERV2_H
#define READINGCOMICSCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class ReadingComicsControllerV2 : public quentra::HttpRequestHandler
{
public:
    ReadingComicsControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
