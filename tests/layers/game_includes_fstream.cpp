// The game may not open files: the engine's files and store do.
#include <fstream>
