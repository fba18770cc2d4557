#ifndef TAGSCONTROLLERV2_H
#define TAGSCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class TagsControllerV2 : public quentra::HttpRequestHandler
{
public:
    TagsControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
