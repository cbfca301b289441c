// Nor open files, which is engine/io's.
#include <fstream>
