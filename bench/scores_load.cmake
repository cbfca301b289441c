# The world leaderboard's load run (bench/scores_load.cpp): verifications per core and query latency at a million
# stored scores, on loopback. Run by hand, as bench/RESULTS.md says; it needs the PostgreSQL of tools/pg-test.sh
# for the PostgreSQL figures.
pkg_check_modules(BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(BENCH_SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(BENCH_LIBPQ REQUIRED IMPORTED_TARGET libpq)
add_executable(haymaw-scores-load scores_load.cpp)
target_link_libraries(haymaw-scores-load PRIVATE haymaw_scores_service haymaw_config_server haymaw_playback
  PkgConfig::BENCH_HTTPLIB PkgConfig::BENCH_SQLITE3 PkgConfig::BENCH_LIBPQ)
target_compile_definitions(haymaw-scores-load PRIVATE HAYMAW_RESOURCE_DIR="${HAYMAW_RESOURCE_DIR}")
haymaw_layer(haymaw-scores-load apps)
haymaw_warnings(haymaw-scores-load)
