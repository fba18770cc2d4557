/*
 * Defines the shared pointer, which starts out null at program start.
 */
#include "remoteupdatecoordinator.h"

std::atomic<LibrariesUpdateCoordinator *> librariesUpdateCoordinator { nullptr };
