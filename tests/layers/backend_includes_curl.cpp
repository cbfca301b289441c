// A back end may not call curl.
#include <curl/curl.h>
