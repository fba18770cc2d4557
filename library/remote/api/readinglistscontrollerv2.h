#ifndef READINGLISTSCONTROLLERV2_H
#define READINGLISTSCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class ReadingListsControllerV2 : public quentra::HttpRequestHandler
{
public:
    ReadingListsControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
