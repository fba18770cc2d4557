#ifndef READINGLISTCONTENTCONTROLLERV2_H
#define READINGLISTCONTENTCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class ReadingListContentControllerV2 : public quentra::HttpRequestHandler
{
public:
    ReadingListContentControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
