// Nor serve HTTP.
#include <httplib.h>
