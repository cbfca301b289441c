// The game may not call curl.
#include <curl/curl.h>
