// Nor start threads: a job or a routine does.
#include <thread>
