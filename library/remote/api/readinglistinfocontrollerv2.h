#ifndef READINGLISTINFOCONTROLLERV2_H
#define READINGLISTINFOCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class ReadingListInfoControllerV2 : public quentra::HttpRequestHandler
{
public:
    ReadingListInfoControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
