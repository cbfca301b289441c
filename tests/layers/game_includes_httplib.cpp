// The game may not serve or fetch HTTP itself.
#include <httplib.h>
