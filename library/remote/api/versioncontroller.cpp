/*
 * Replies to each request with the fixed version text 2.2.
 */
#include "versioncontroller.h"

#include "httpresponse.h"

void VersionController::service(quentra::HttpRequest &, quentra::HttpResponse &response)
{
    response.write("2.2", true);
}
