// A service writes through the engine's files.
#include <fstream>
