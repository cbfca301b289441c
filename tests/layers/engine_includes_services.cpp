// Engine code may not see the services built over it.
#include "services/Analytics.h"
