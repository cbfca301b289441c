// Where the tests find the game's resources, their own data and the programs they run; defined in the build's
// generated TestPaths.cpp and included by every test file (tests/CMakeLists.txt).
#pragma once

namespace haymaw_test_paths {
extern const char* const kResourceDir;
extern const char* const kTestData;
extern const char* const kConfigServerBinary;
extern const char* const kGameBinary;
}  // namespace haymaw_test_paths

#define HAYMAW_RESOURCE_DIR (::haymaw_test_paths::kResourceDir)
#define HAYMAW_TEST_DATA (::haymaw_test_paths::kTestData)
#define HAYMAW_CONFIG_SERVER_BINARY (::haymaw_test_paths::kConfigServerBinary)
#define HAYMAW_GAME_BINARY (::haymaw_test_paths::kGameBinary)
