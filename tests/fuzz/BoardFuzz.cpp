// Boards (--board, Config/StartField): a board of tile values or "FILE:LINE: what is wrong".
#include <cstdlib>

#include "Assets/Code/Rules/BoardText.h"
#include "FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto board = Assets::Code::Rules::ParseBoard(FuzzText(data, size), "fuzz.board", error);
    if (!board && error.rfind("fuzz.board:", 0) != 0) std::abort();
    return 0;
}
