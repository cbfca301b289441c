// The top of the engine reaches the web through engine/web.
#include <curl/curl.h>
