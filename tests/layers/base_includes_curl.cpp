// Nor curl, which is engine/web's.
#include <curl/curl.h>
