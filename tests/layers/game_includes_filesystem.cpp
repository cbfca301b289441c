// Nor walk folders.
#include <filesystem>
