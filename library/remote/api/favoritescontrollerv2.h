#ifndef FAVORITESCONTROLLERV2_H
#define FAVORITESCONTROLLERV2_H

#include "httprequesthandler.h"


// Answers one API request; constructed per request on the connection thread.
class FavoritesControllerV2 : public quentra::HttpRequestHandler
{
public:
    FavoritesControllerV2() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
};

#endif
